/*
 * Exercises the formula search: its element mass table, the tolerance warning and its answers, the
 * hydrogen, DBE and user-element limits, the formula and class texts, the series writer,
 * theoretical masses, and the single and batch searches. Small helpers build count arrays and ion
 * masses. series_list builds a Kendrick list whose middle series is the target, with one
 * neighbouring record on each side that must stay untouched. The fixture resets the program state
 * and the console before each test, so console_count sees only that test's lines. Two checks
 * compare the search against brute force: a full box walk compares compositions as sets, and
 * literal_search must match the search's order and ion masses exactly.
 */
#include "formula/formula_search.h"
#include "formula/formula_state.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "program_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

// isoSpec++.h first: the element tables need its platform definitions.
#include <IsoSpec++/isoSpec++.h>

#include <IsoSpec++/element_tables.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Counts = std::array<std::int32_t, kHitElementCount>;

// Any slot not named here stays zero; u2 fills the slot just after hit_user1, which is the second
// user element.
Counts counts(int c, int h, int n = 0, int o = 0, int s = 0, int p = 0, int u1 = 0, int u2 = 0)
{
    Counts k{};
    k[hit_c] = c;
    k[hit_h] = h;
    k[hit_n] = n;
    k[hit_o] = o;
    k[hit_s] = s;
    k[hit_p] = p;
    k[hit_user1] = u1;
    k[hit_user1 + 1] = u2;
    return k;
}

// The ion mass written out element by element (the search sums in its own order).
double ion_mass(const Counts& k, IonMode mode,
                const ElementMassTable& t = element_mass_table(FormulaSearchSettings{}))
{
    // Neutral C20H30 example: 20·12 + 30·1.007825032 = 270.23475096, with the masses taken from
    // the table.
    double m = k[hit_c] * t[element_c] + k[hit_h] * t[element_h] + k[hit_n] * t[element_n] +
               k[hit_o] * t[element_o] + k[hit_s] * t[element_s] + k[hit_p] * t[element_p];
    for (int u = 0; u < kUserElementCount; ++u)
        m += k[size_t(hit_user1) + size_t(u)] * t[size_t(element_user1) + size_t(u)];
    // A positive ion has lost an electron and a negative ion has gained one; neutral mode leaves
    // the mass unchanged.
    if (mode == IonMode::positive)
        m -= t[element_electron];
    else if (mode == IonMode::negative)
        m += t[element_electron];
    return m;
}

// Only C and H (and whatever a test opens), no user elements, every candidate listed.
FormulaSearchSettings hydrocarbons()
{
    // N, O, S and P are pinned to {0, 0} and every user element is disabled, so only carbon and
    // hydrogen can vary; their ranges keep the defaults.
    FormulaSearchSettings s;
    s.nitrogen = {0, 0};
    s.oxygen = {0, 0};
    s.sulfur = {0, 0};
    s.phosphorus = {0, 0};
    for (UserElementSetting& u : s.users)
        u.enabled = 0;
    s.ion_mode = IonMode::neutral;
    return s;
}

// A status of 0 (the single "No Hit" line) or -1 (quit) yields an empty vector, so callers can
// test for hits with empty().
std::vector<Counts> listed(const SingleSearchResult& r)
{
    std::vector<Counts> out;
    if (r.status > 0)
        for (const FormulaListLine& l : r.list)
            out.push_back(l.counts);
    return out;
}

// Both caps are set high enough not to bind, and candidate index -1 writes nothing, so the empty
// list is never touched.
SingleSearchResult list_search(const FormulaSearchSettings& s, double mass)
{
    KendrickList none;
    return find_masses_single(s, mass, 10000, 10000, -1, none, 0, -1, 0);
}

bool contains(const std::vector<Counts>& v, const Counts& k)
{
    return std::find(v.begin(), v.end(), k) != v.end();
}

// One series of `members` records a CH2 apart from `mz`, after a record of series 0 and before
// one of series 2; the series is number 1.
KendrickList series_list(double mz, int members)
{
    // With members = 4 the array holds six records: index 0 in series 0, indexes 1–4 in series 1
    // spaced kSeriesStep apart from mz, and index 5 in series 2.
    KendrickList list;
    const auto add = [&list](double m, int series) {
        KendrickRecord r;
        r.mz = m;
        r.series = series;
        r.height = 100;
        list.array.push_back(std::move(r));
    };
    // The outside records sit 3.5 away and belong to other series, so a write that crosses a
    // series boundary shows up on them.
    add(mz - 3.5, 0);
    for (int i = 0; i < members; ++i)
        add(mz + i * kSeriesStep, 1);
    add(mz + members * kSeriesStep + 3.5, 2);
    // count must cover every pushed record; the search sees nothing beyond it.
    list.count = int(list.array.size());
    return list;
}

class FormulaSearch : public ::testing::Test {
protected:
    // Resetting before each test, and again after it, keeps one test's settings and globals out of
    // the next; clearing the console lets console_count start at zero.
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
    void TearDown() override { reset_program_state(); }
};

// Counts the lines that contain the needle, not the number of times it occurs.
int console_count(const std::string& needle)
{
    int n = 0;
    for (const std::string& line : console_lines())
        if (line.find(needle) != std::string::npos)
            ++n;
    return n;
}

}  // namespace

TEST_F(FormulaSearch, ElementTableOrderAndFillers)
{
    ElementMassTable t{};
    // FillInMasslist3 returns 0 and fills the fixed table in the slot order listed below; the
    // trailing user slots stay 0.
    EXPECT_EQ(FillInMasslist3(t), 0);
    const double expected[kElementMassCount] = {1.007825032,
                                                12.0,
                                                13.003354838,
                                                14.003074005,
                                                15.994914622,
                                                31.97207069,
                                                33.967866831,
                                                30.973761512,
                                                13.003354838,
                                                33.967866831,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0.00054858};
    for (int i = 0; i < kElementMassCount; ++i)
        EXPECT_DOUBLE_EQ(t[size_t(i)], expected[i]) << i;
    // element_mass_table built from default settings differs from the fixed table in the third
    // user slot, while the single-search start settings leave that slot's mass at 0.
    const ElementMassTable user = element_mass_table(FormulaSearchSettings{});
    EXPECT_DOUBLE_EQ(user[element_user1 + 2], 22.989769);
    EXPECT_DOUBLE_EQ(single_search_start_settings().users[2].mass, 0);
}

// The tolerance warning: asked at 1 u and above, answered by the responder, given by a caller,
// or, unattended, printed while the search runs as after No.
TEST_F(FormulaSearch, ToleranceWarningAtOneDalton)
{
    FormulaSearchSettings s = hydrocarbons();
    s.max_iter = 5;
    s.radicals = 1;
    {
        PopupResponder popups;
        // 999 ppm at m/z 1000 is 0.999 u, just below the 1 u threshold, so no confirm is shown.
        s.mass_accuracy = 999;
        KendrickList list = series_list(1000, 1);
        EXPECT_GE(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), 0);
        EXPECT_EQ(popups.count(kToleranceWarningText), 0);
    }
    {
        PopupResponder popups;
        // The queued answer 1 quits: find_masses returns -1 before writing anything, so every
        // record keeps its empty formula, null hit, assigned 0 and theoretical mass -1.
        popups.confirm(1);  // Yes: quit
        s.mass_accuracy = 1000;
        KendrickList list = series_list(1000, 3);
        EXPECT_EQ(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), -1);
        // The confirm must be the only popup when the answer is to quit.
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.log()[0].kind, "confirm");
        EXPECT_EQ(popups.log()[0].title, kToleranceWarningTitle);
        for (const KendrickRecord& r : list.array) {
            EXPECT_EQ(r.formula, "");
            EXPECT_EQ(r.hit, nullptr);
            EXPECT_EQ(r.assigned, 0);
            EXPECT_EQ(r.theoretical_mass, -1);
        }
    }
    {
        PopupResponder popups;
        // Answer 0 is followed by the slow-technique message with the batch text, and the search
        // then runs and writes a formula.
        popups.confirm(0);  // No: the message, then the search
        KendrickList list = series_list(1000, 1);
        EXPECT_GT(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), 0);
        ASSERT_EQ(popups.log().size(), 2u);
        EXPECT_EQ(popups.log()[1].kind, "message");
        EXPECT_EQ(popups.log()[1].title, kSlowTechniqueTitle);
        EXPECT_EQ(popups.log()[1].text, kSlowTechniqueBatchText);
        EXPECT_NE(list.array[1].formula, "No Hit");
    }
    {
        PopupResponder popups;
        popups.confirm(0);
        // The single search shows its own text; a second search answered with quit returns status
        // -1 and an empty list.
        const SingleSearchResult r = list_search(s, 1000);
        EXPECT_GT(r.status, 0);
        EXPECT_EQ(popups.last().text, kSlowTechniqueSingleText);
        popups.confirm(1);
        const SingleSearchResult quit = list_search(s, 1000);
        EXPECT_EQ(quit.status, -1);
        EXPECT_TRUE(quit.list.empty());
    }
    {
        // A given answer asks nothing.
        PopupResponder popups;
        // A preset answer skips the confirm: quit leaves the record unwritten, and search runs on
        // the same list; no popup is logged either way.
        s.tolerance_answer = ToleranceAnswer::quit;
        KendrickList list = series_list(1000, 1);
        EXPECT_EQ(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), -1);
        EXPECT_EQ(list.array[1].formula, "");
        s.tolerance_answer = ToleranceAnswer::search;
        EXPECT_GT(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), 0);
        EXPECT_TRUE(popups.log().empty());
    }
    {
        // Unattended: both texts on the standard-I/O window, no popup, the search runs.
        PopupResponder popups;
        // The queued Yes is never consumed because unattended mode asks nothing; each text is
        // printed to the console once and the search goes ahead.
        popups.confirm(1);
        s.tolerance_answer = ToleranceAnswer::ask;
        s.reporter.unattended = 1;
        KendrickList list = series_list(1000, 1);
        EXPECT_GT(find_masses(s, 1000, list, 1, 1, 10000, 10000, 0), 0);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_EQ(console_count(kToleranceWarningText), 1);
        EXPECT_EQ(console_count(kSlowTechniqueBatchText), 1);
    }
}

// The solved hydrogen count must lie in the range asked for, the extra hydrogen included.
TEST_F(FormulaSearch, HydrogenRange)
{
    FormulaSearchSettings s = hydrocarbons();
    s.show_all = 1;
    // Carbon is pinned at 3, so each case depends only on the hydrogen range.
    s.carbon = {3, 3};
    const double c3h3 = ion_mass(counts(3, 3), IonMode::neutral);
    const double c3h4 = ion_mass(counts(3, 4), IonMode::neutral);
    struct Case {
        int h_min, h_max;
        double mass;
        bool found;
    };
    const Case cases[] = {
        {0, 200, c3h3, true},
        {5, 200, c3h3, false},         // needs h = 3
        {4, 200, c3h3 + 1e-6, false},  // solved h = 3 = H_min - 1, in tolerance
        {0, 3, c3h4 - 1e-6, false},    // one more hydrogen: H_max + 1
        {0, 4, c3h4 - 1e-6, true},
        {0, -1, ion_mass(counts(3, 150), IonMode::neutral), true},  // -1: unbounded
        {0, 2, c3h3, false},
    };
    for (const Case& c : cases) {
        // The search solves hydrogen as the floor of the remaining mass over H, or one more. At
        // c3h4 − 1e-6 the floor is 3, which is out of tolerance, so 4 is tried, and 4 fails when
        // H_max is 3.
        s.hydrogen = {c.h_min, c.h_max};
        const std::vector<Counts> got = listed(list_search(s, c.mass));
        EXPECT_EQ(!got.empty(), c.found) << c.h_min << ".." << c.h_max << " at " << c.mass;
        for (const Counts& k : got) {
            EXPECT_GE(k[hit_h], c.h_min);
            // Hydrogen maximum -1 has no upper bound, so only the minimum is checked then.
            if (c.h_max != -1)
                EXPECT_LE(k[hit_h], c.h_max);
        }
    }
}

TEST_F(FormulaSearch, DbeRadicalsAndCeiling)
{
    FormulaSearchSettings s = hydrocarbons();
    struct Case {
        Counts k;
        int radicals, ceiling;
        bool accepted;
    };
    // DBE is C − H/2 + N/2 + 1: C3H3 gives 2.5 and C1H5 gives -0.5, both half-integers that need
    // radicals on; C10H8 gives 7, which passes a ceiling of 7 but not 6.
    const Case cases[] = {
        {counts(3, 3), 0, 100, false},                                // DBE 2.5
        {counts(3, 3), 1, 100, true},  {counts(1, 5), 1, 100, true},  // DBE -0.5
        {counts(1, 5), 0, 100, false}, {counts(10, 8), 0, 6, false},  // DBE 7
        {counts(10, 8), 0, 7, true},
    };
    for (const Case& c : cases) {
        s.radicals = c.radicals;
        s.dbe = c.ceiling;
        const std::vector<Counts> got = listed(list_search(s, ion_mass(c.k, IonMode::neutral)));
        EXPECT_EQ(contains(got, c.k), c.accepted)
            << "C" << c.k[hit_c] << "H" << c.k[hit_h] << " radicals " << c.radicals;
    }
    // The ion mode's offset: [C10H9]+ is even-electron, DBE 7.
    s.ion_mode = IonMode::positive;
    s.radicals = 0;
    s.dbe = 100;
    // Neutral C10H9 would give 6.5; the listed 7.0 shows the positive mode's half-unit offset,
    // which makes the ion even-electron, so it is accepted with radicals off.
    const SingleSearchResult r = list_search(s, ion_mass(counts(10, 9), IonMode::positive));
    ASSERT_GT(r.status, 0);
    EXPECT_EQ(r.list[0].counts, counts(10, 9));
    EXPECT_DOUBLE_EQ(r.list[0].dbe, 7.0);
}

TEST_F(FormulaSearch, FormulaAndClassTexts)
{
    FormulaCandidate c;
    c.user[0].symbol = "13C";
    c.user[1].symbol = "34S";
    c.user[2].symbol = "Na";
    c.user[3].symbol = "??";
    c.user[4].symbol = "ABCDEFG";
    c.user[5].symbol = "X";
    // Twenty commas: four absent pairs for N, O, S and P (eight commas) plus six absent user pairs
    // (twelve commas).
    const std::string empty_rest(20, ',');  // N, O, S, P and six users absent
    struct Case {
        int cc, h, n, u1, u3, u4, u5;
        std::string formula, klass;
    };
    // User fields are padded with spaces after their comma. The class lists heteroatoms and user
    // elements, each with its count and a trailing space. "HC" stands alone or is followed by user
    // elements. An all-zero candidate produces 24 commas and an empty class.
    const Case cases[] = {
        {20, 30, 0, 0, 0, 0, 0, "C,20,H,30," + empty_rest, "HC"},
        {20, 30, 1, 0, 0, 0, 0, "C,20,H,30,N,1," + std::string(18, ','), "N1 "},
        {5, 8, 0, 0, 0, 0, 0, "C,5,H,8," + empty_rest, "HC"},
        {150, 1200, 12, 0, 0, 0, 0, "C,150,H,1200,N,12," + std::string(18, ','), "N12 "},
        {12000, 2, 0, 0, 0, 0, 0, "C,12000,H,2," + empty_rest, "HC"},
        {20, 30, 0, 1, 0, 0, 0,
         "C,20,H,30," + std::string(8, ',') + "13C,1, " + std::string(10, ','), "HC13C1 "},
        {20, 30, 1, 1, 0, 0, 0,
         "C,20,H,30,N,1," + std::string(6, ',') + "13C,1, " + std::string(10, ','), "N1 13C1 "},
        {20, 30, 0, 0, 1, 0, 0,
         "C,20,H,30," + std::string(12, ',') + "Na,1,  " + std::string(6, ','), "Na1 "},
        // The placeholder is written like any symbol; a long symbol keeps its count and comma.
        {20, 30, 0, 0, 0, 2, 0, "C,20,H,30," + std::string(14, ',') + "??,2,  " + ",,,,", "??2 "},
        {20, 30, 0, 0, 0, 0, 3, "C,20,H,30," + std::string(16, ',') + "ABCDEFG,3," + ",,",
         "ABCDEFG3 "},
        {0, 0, 0, 0, 0, 0, 0, std::string(24, ','), ""},
    };
    for (const Case& k : cases) {
        // Carbon and hydrogen are read from current, the rest from best; user[1] is never set and
        // stays 0 throughout.
        c.c.current = k.cc;
        c.h.current = k.h;
        c.n.best = k.n;
        c.user[0].best = k.u1;
        c.user[2].best = k.u3;
        c.user[3].best = k.u4;
        c.user[4].best = k.u5;
        std::string formula, klass;
        BuildFormula(formula, c, klass);
        EXPECT_EQ(formula, k.formula);
        EXPECT_EQ(klass, k.klass);
    }
    // Carbon and hydrogen come from the current counts, the others from the best ones.
    c = FormulaCandidate{};
    c.c.best = 9;
    c.c.current = 20;
    c.h.current = 30;
    c.o.current = 4;
    c.o.best = 2;
    for (UserCountBlock& u : c.user)
        u.symbol = "??";
    std::string formula, klass;
    BuildFormula(formula, c, klass);
    // Carbon best 9 and oxygen current 4 are ignored, so the text shows C 20 and O 2.
    EXPECT_EQ(formula, "C,20,H,30,,,O,2," + std::string(16, ','));
    EXPECT_EQ(klass, "O2 ");
}

// Markers, shifts, masses and the console lines of the series writer.
TEST_F(FormulaSearch, SeriesWriter)
{
    const ElementMassTable t = element_mass_table(FormulaSearchSettings{});
    FormulaCandidate c;
    for (UserCountBlock& u : c.user)
        u.symbol = "??";
    // The candidate is C20H31N with DBE 6, at the positive-ion mass of the peak placed as member
    // 2.
    c.c.best = 20;
    c.h.best = 31;
    c.n.best = 1;
    c.best_dbe = 6;
    const double mz = ion_mass(counts(20, 31, 1), IonMode::positive);
    struct Marker {
        int kind, odd;
        const char* text;
    };
    // Kind 1 gives ",", 100 gives "*", 200 gives "#" and 400 gives "#*". On an even series (odd 0)
    // the prefixed kinds gain a space after the comma, while kind 1 does not.
    const Marker markers[] = {{1, 1, ","},    {1, 0, ","},     {100, 1, "*,"},  {100, 0, "*, "},
                              {200, 1, "#,"}, {200, 0, "#, "}, {400, 1, "#*,"}, {400, 0, "#*, "}};
    for (const Marker& m : markers) {
        KendrickList list = series_list(mz - kSeriesStep, 4);  // the peak is member 2 of 4
        SeriesHit how;
        how.marker_kind = m.kind;
        how.confidence = 50;
        how.assigned = 3;
        assign_single_hit(list, m.odd, 2, c, how, t);
        // Each member j is shifted by n = j − 2 CH2 units from the peak: member 1 becomes C19H29N,
        // member 4 becomes C22H37N. The DBE, class, assigned count and confidence are the same on
        // every member.
        for (int j = 1; j <= 4; ++j) {
            const KendrickRecord& r = list.array[size_t(j)];
            const int n = j - 2;
            ASSERT_NE(r.hit, nullptr);
            EXPECT_EQ(r.hit->counts, counts(20 + n, 31 + 2 * n, 1));
            EXPECT_EQ(r.formula.rfind(m.text, 0), 0u) << r.formula;
            EXPECT_EQ(r.formula.substr(std::string(m.text).size(), 10),
                      "C," + std::to_string(20 + n) + ",H," + std::to_string(31 + 2 * n) + ",");
            EXPECT_EQ(r.class_text, ",N1 ");
            EXPECT_EQ(r.assigned, 3);
            EXPECT_EQ(r.confidence, 50);
            EXPECT_EQ(r.dbe, 6);
            // Each member's theoretical mass is its own shifted positive-ion mass, and the ppm
            // error is taken against that member's m/z.
            EXPECT_NEAR(r.theoretical_mass,
                        ion_mass(counts(20 + n, 31 + 2 * n, 1), IonMode::positive), 1e-9);
            EXPECT_NEAR(r.ppm_error, (r.mz - r.theoretical_mass) / r.theoretical_mass * 1e6, 1e-9);
        }
        EXPECT_EQ(list.array[0].hit, nullptr);  // other series untouched
        EXPECT_EQ(list.array[5].hit, nullptr);
    }
    // The global class text carries no leading comma, whereas each record's class_text does.
    EXPECT_EQ(last_class_text, "N1 ");
    EXPECT_EQ(console_count("Overlimit"), 0);

    // Members below a small formula: carbon 1 is reported, a negative count gives No Hit.
    c.c.best = 2;
    c.h.best = 5;
    c.n.best = 0;
    KendrickList list = series_list(100 - 3 * kSeriesStep, 4);
    SeriesHit how;
    assign_single_hit(list, 1, 4, c, how, t);  // carbon -1, 0, 1, 2
    // The negative carbon count becomes No Hit with all-zero counts, class "," and zero assigned
    // and confidence.
    EXPECT_EQ(list.array[1].formula, "No Hit");
    EXPECT_EQ(list.array[1].assigned, 0);
    EXPECT_EQ(list.array[1].confidence, 0);
    EXPECT_EQ(list.array[1].hit->counts, Counts{});
    EXPECT_EQ(list.array[1].class_text, ",");
    EXPECT_EQ(list.array[2].hit->counts, counts(0, 1));
    EXPECT_EQ(list.array[3].hit->counts[hit_c], 1);
    // Carbon 0 and carbon 1 are still written, but each one logs an error line together with a
    // Location3354 line, which is why that line appears twice.
    EXPECT_EQ(console_count("Error : Oddarray 2 has a carbon count of 0"), 1);
    EXPECT_EQ(console_count("Error : Oddarray 3 has a carbon count of 1"), 1);
    EXPECT_EQ(console_count("Location3354"), 2);
    // A default SeriesHit writes the "," marker and confidence 100.
    EXPECT_EQ(list.array[4].formula, ",C,2,H,5," + std::string(20, ','));
    EXPECT_EQ(list.array[4].confidence, 100);
    // The masses lie far from these m/z values.
    EXPECT_EQ(console_count("Overlimit error : Odd_array 4 ppm error equals"), 1);

    // No Hit: every member cleared, theoretical masses left as they were.
    list.array[2].theoretical_mass = 77;
    // A hit of 0 turns every member of the series into No Hit but leaves theoretical masses
    // untouched, which is why the 77 planted beforehand survives.
    how.hit = 0;
    how.confidence = 0;
    how.assigned = 0;
    assign_single_hit(list, 0, 2, c, how, t);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(list.array[size_t(j)].formula, "No Hit");
        EXPECT_EQ(list.array[size_t(j)].class_text, ",");
        EXPECT_EQ(list.array[size_t(j)].hit->counts, Counts{});
    }
    EXPECT_EQ(list.array[2].theoretical_mass, 77);
    // An index outside the list writes nothing.
    assign_single_hit(list, 0, 99, c, how, t);
    assign_single_hit(list, 0, -1, c, how, t);
}

TEST_F(FormulaSearch, TheoreticalMassByIonMode)
{
    const ElementMassTable t = element_mass_table(FormulaSearchSettings{});
    KendrickRecord r;
    r.mz = 300;
    // An unassigned record yields -1.
    EXPECT_EQ(CalculateTheorMass(r, IonMode::positive, t), -1);  // not assigned
    r.assigned = 1;
    r.hit = std::make_unique<FormulaHit>();
    r.hit->counts = counts(20, 30, 1, 2, 1, 1, 1, 1);
    r.hit->counts[hit_user1 + 2] = 1;
    // The sum includes the first two user slots and the third one at 22.989769, as
    // element_mass_table sets it.
    const double neutral = 20 * 12.0 + 30 * kMassH + kMassN + 2 * kMassO + kMassS + kMassP +
                           kMass13C + kMass34S + 22.989769;
    EXPECT_NEAR(CalculateTheorMass(r, IonMode::neutral, t), neutral, 1e-9);
    EXPECT_NEAR(CalculateTheorMass(r, IonMode::positive, t), neutral - kMassElectron, 1e-9);
    EXPECT_NEAR(CalculateTheorMass(r, IonMode::negative, t), neutral + kMassElectron, 1e-9);
    // The last call, in negative mode, is the one stored in the record, and the ppm error against
    // m/z 300 is computed from it.
    EXPECT_NEAR(r.theoretical_mass, neutral + kMassElectron, 1e-9);
    EXPECT_NEAR(r.ppm_error, (300 - r.theoretical_mass) / r.theoretical_mass * 1e6, 1e-9);
}

// Monoisotopic ion masses against IsoSpec's element table, in the three modes.
TEST_F(FormulaSearch, IonMassesMatchIsoSpec)
{
    // Linear scan of IsoSpec's table by symbol and rounded mass number; -1 marks an isotope that
    // is not found.
    const auto isospec_mass = [](const char* symbol, int mass_number) {
        for (size_t i = 0; i < ISOSPEC_NUMBER_OF_ISOTOPIC_ENTRIES; ++i)
            if (std::string(IsoSpec::elem_table_symbol[i]) == symbol &&
                int(std::lround(IsoSpec::elem_table_massNo[i])) == mass_number)
                return IsoSpec::elem_table_mass[i];
        return -1.0;
    };
    const double electron = 0.000548579909;
    const double masses[8] = {isospec_mass("C", 12), isospec_mass("H", 1),  isospec_mass("N", 14),
                              isospec_mass("O", 16), isospec_mass("S", 32), isospec_mass("P", 31),
                              isospec_mass("C", 13), isospec_mass("S", 34)};
    const Counts formulas[] = {counts(20, 31, 1),
                               counts(35, 60, 0, 2),
                               counts(18, 25, 0, 0, 1),
                               counts(40, 50, 1, 1, 2, 1),
                               counts(29, 40, 0, 0, 0, 0, 1),
                               counts(30, 52, 0, 0, 1, 0, 0, 1),
                               counts(1, 4),
                               counts(90, 120, 4, 5, 3)};
    const ElementMassTable t = element_mass_table(FormulaSearchSettings{});
    for (const Counts& k : formulas) {
        double neutral = 0;
        // Adds the first eight count slots with the masses in the order C, H, N, O, S, P, 13C,
        // 34S, which matches the counts() arguments.
        for (int i = 0; i < 8; ++i)
            neutral += k[size_t(i)] * masses[i];
        KendrickRecord r;
        r.assigned = 1;
        r.mz = neutral;
        r.hit = std::make_unique<FormulaHit>();
        r.hit->counts = k;
        // A tolerance of 1e-5 u absorbs the small differences between the program's table values
        // and IsoSpec's.
        EXPECT_NEAR(CalculateTheorMass(r, IonMode::positive, t), neutral - electron, 1e-5);
        EXPECT_NEAR(CalculateTheorMass(r, IonMode::neutral, t), neutral, 1e-5);
        EXPECT_NEAR(CalculateTheorMass(r, IonMode::negative, t), neutral + electron, 1e-5);
    }
}

// A plain nested loop over a small box finds exactly what the search lists.
TEST_F(FormulaSearch, ListsExactlyTheInToleranceCompositionsOfABox)
{
    // The box is C 0–40, H 0–80, N 0–2, O 0–4, S 0–2. max_iter 0 leaves the listing uncapped, and
    // the fixed seed 11 makes every trial repeat exactly.
    FormulaSearchSettings s;
    s.carbon = {0, 40};
    s.hydrogen = {0, 80};
    s.nitrogen = {0, 2};
    s.oxygen = {0, 4};
    s.sulfur = {0, 2};
    s.phosphorus = {0, 0};
    for (UserElementSetting& u : s.users)
        u.enabled = 0;
    s.show_all = 1;
    s.max_iter = 0;
    std::mt19937_64 rng(11);
    const ElementMassTable t = element_mass_table(s);
    int nonempty = 0;
    for (IonMode mode : {IonMode::positive, IonMode::negative, IonMode::neutral}) {
        s.ion_mode = mode;
        for (int trial = 0; trial < 20; ++trial) {
            // Half the masses are real compositions (then shifted within 2 ppm), half anywhere.
            double mass = 0;
            if (trial % 2 == 0) {
                const Counts k = counts(int(rng() % 41), int(rng() % 81), int(rng() % 3),
                                        int(rng() % 5), int(rng() % 3));
                mass = ion_mass(k, mode, t);
                // (rng() % 4001 − 2000)·1e-9 lies between −2e-6 and +2e-6, a shift of at most 2
                // ppm.
                mass *= 1 + (double(rng() % 4001) - 2000.0) * 1e-9;
            } else {
                mass = 80 + double(rng() % 500000) / 1000.0;
            }
            if (mass < 20)
                continue;
            // Every third trial uses 5 ppm and the others 1 ppm; at m/z 300 and 5 ppm the window
            // is ±0.0015 u.
            s.mass_accuracy = trial % 3 == 0 ? 5.0 : 1.0;
            const double tol = mass * s.mass_accuracy / 1e6;
            std::set<Counts> expected;
            for (int c = 0; c <= 40; ++c)
                for (int h = 0; h <= 80; ++h)
                    for (int n = 0; n <= 2; ++n)
                        for (int o = 0; o <= 4; ++o)
                            for (int su = 0; su <= 2; ++su) {
                                const Counts k = counts(c, h, n, o, su);
                                // The inclusive ≤ sets the boundary rule the search must share.
                                if (std::fabs(mass - ion_mass(k, mode, t)) <= tol)
                                    expected.insert(k);
                            }
            const std::vector<Counts> got = listed(list_search(s, mass));
            const std::set<Counts> got_set(got.begin(), got.end());
            // Comparing the list size with the set size catches a composition listed twice, which
            // the set comparison alone would hide.
            EXPECT_EQ(got.size(), got_set.size()) << "a composition listed twice at " << mass;
            EXPECT_EQ(got_set, expected) << "at m/z " << mass;
            nonempty += !expected.empty();
        }
    }
    // More than 20 of the 60 trials must contain some composition, so the equality is not passing
    // on empty sets alone.
    EXPECT_GT(nonempty, 20);
}

TEST_F(FormulaSearch, UserElementRules)
{
    // The first two user elements are enabled with maxima 2 and 1 alongside up to two sulfurs.
    FormulaSearchSettings s = hydrocarbons();
    s.show_all = 1;
    s.sulfur = {0, 2};
    s.users[0].enabled = 1;
    s.users[1].enabled = 1;
    s.users[0].max = 2;
    s.users[1].max = 1;
    // Both isotopes in one formula only without the one-element rule.
    const double both = ion_mass(counts(20, 30, 0, 0, 1, 0, 1, 1), IonMode::neutral);
    EXPECT_TRUE(contains(listed(list_search(s, both)), counts(20, 30, 0, 0, 1, 0, 1, 1)));
    // With multi_usr_elements set, no listed formula may contain both user elements.
    s.multi_usr_elements = 1;
    for (const Counts& k : listed(list_search(s, both)))
        EXPECT_FALSE(k[hit_user1] != 0 && k[hit_user1 + 1] != 0);
    s.multi_usr_elements = 0;

    // More 13C than carbon: listed only with SHOW_ALL, with score -1, and never the batch best.
    const Counts over = counts(1, 4, 0, 0, 0, 0, 2);
    const double mass = ion_mass(over, IonMode::neutral);
    const SingleSearchResult all = list_search(s, mass);
    bool seen = false;
    for (const FormulaListLine& l : all.list)
        if (l.counts == over) {
            seen = true;
            EXPECT_EQ(l.score, -1);
        }
    EXPECT_TRUE(seen);
    KendrickList list = series_list(mass, 1);
    // The batch search may pick some other composition, but never this one.
    find_masses(s, mass, list, 1, 1, 10000, 10000, 0);
    if (list.array[1].hit)
        EXPECT_NE(list.array[1].hit->counts, over);
    s.show_all = 0;
    s.radicals = 1;
    EXPECT_FALSE(contains(listed(list_search(s, mass)), over));

    // Caps lower the maxima; a disabled element or one of mass 0 is not searched.
    s.radicals = 1;
    const double one13c = ion_mass(counts(19, 30, 0, 0, 0, 0, 1), IonMode::neutral);
    KendrickList none;
    // A third argument of 0 removes the one-13C composition that 10000 allows.
    EXPECT_TRUE(contains(listed(find_masses_single(s, one13c, 10000, 10000, -1, none, 0, -1, 0)),
                         counts(19, 30, 0, 0, 0, 0, 1)));
    EXPECT_FALSE(contains(listed(find_masses_single(s, one13c, 0, 10000, -1, none, 0, -1, 0)),
                          counts(19, 30, 0, 0, 0, 0, 1)));
    s.users[0].enabled = 0;
    EXPECT_FALSE(contains(listed(list_search(s, one13c)), counts(19, 30, 0, 0, 0, 0, 1)));
    s.users[0].enabled = 1;
    // An enabled element with mass 0 is skipped rather than searched, so the 13C composition is
    // still listed.
    s.users[3] = {"Zz", 0, 0, -1, 2, 1};  // enabled, mass 0, automatic maximum
    EXPECT_TRUE(contains(listed(list_search(s, one13c)), counts(19, 30, 0, 0, 0, 0, 1)));
}

// Score, ties, the top-down rule, hit counting and the three outcomes of the batch search.
TEST_F(FormulaSearch, BatchBestAndOutcomes)
{
    FormulaSearchSettings s = hydrocarbons();
    // Radicals are allowed so odd-hydrogen candidates are accepted; oxygen up to 3 makes room for
    // the ketone.
    s.radicals = 1;
    // O counts as a heteroatom in positive mode only.
    s.oxygen = {0, 3};
    const Counts ketone = counts(10, 10, 0, 2);
    for (IonMode mode : {IonMode::positive, IonMode::negative}) {
        s.ion_mode = mode;
        const SingleSearchResult r = list_search(s, ion_mass(ketone, mode));
        bool seen = false;
        for (const FormulaListLine& l : r.list)
            if (l.counts == ketone) {
                seen = true;
                EXPECT_NEAR(l.score, mode == IonMode::positive ? 160 : 0, 0.01);
            }
        EXPECT_TRUE(seen);
    }

    // Equal scores (no mass-error weight): the first candidate, with the most carbon, wins.
    s.ion_mode = IonMode::neutral;
    s.oxygen = {0, 0};
    s.a = 0;
    // s.a = 0 removes the mass-error weight; the wide window yields several equally scored
    // candidates.
    s.mass_accuracy = 2000;  // 0.6 u at m/z 300
    s.tolerance_answer = ToleranceAnswer::search;
    const double mass = 300;
    const SingleSearchResult all = list_search(s, mass);
    // Status counts the candidates, so a value above 1 means there is a tie to break.
    ASSERT_GT(all.status, 1);
    int top_carbon = 0;
    for (const FormulaListLine& l : all.list)
        top_carbon = std::max(top_carbon, int(l.counts[hit_c]));
    KendrickList list = series_list(mass, 1);
    s.verbose = 1;
    // The batch result must equal the number of candidates; the best has the most carbon and is
    // marked "*,", with assigned equal to that count and confidence 50.
    const int hits = find_masses(s, mass, list, 1, 1, 10000, 10000, 0);
    EXPECT_EQ(hits, all.status);
    ASSERT_NE(list.array[1].hit, nullptr);
    EXPECT_EQ(list.array[1].hit->counts[hit_c], top_carbon);
    EXPECT_EQ(list.array[1].formula.rfind("*,", 0), 0u);
    EXPECT_EQ(list.array[1].assigned, hits);
    EXPECT_EQ(list.array[1].confidence, 50);
    // Verbose mode prints the chosen carbon number once.
    EXPECT_EQ(console_count("Carbon number = " + std::to_string(top_carbon)), 1);

    // One hit: confidence 100, marker ",", assigned 1; a zero cap makes it a several-hit write.
    s.a = 50;
    s.mass_accuracy = 1;
    const double c20h30 = ion_mass(counts(20, 30), IonMode::neutral);
    list = series_list(c20h30, 2);
    EXPECT_EQ(find_masses(s, c20h30, list, 1, 1, 10000, 10000, 0), 1);
    EXPECT_EQ(list.array[1].formula, ",C,20,H,30," + std::string(20, ','));
    EXPECT_EQ(list.array[2].formula, ",C,21,H,32," + std::string(20, ','));
    EXPECT_EQ(list.array[1].confidence, 100);
    EXPECT_EQ(list.array[1].assigned, 1);
    // A cap of 0 in the sixth argument still finds one hit but writes it with the several-hit
    // confidence of 50.
    EXPECT_EQ(find_masses(s, c20h30, list, 1, 1, 0, 10000, 0), 1);
    EXPECT_EQ(list.array[1].confidence, 50);

    // No admissible composition: the series is marked No Hit.
    s.carbon = {25, 100};
    EXPECT_EQ(find_masses(s, c20h30, list, 1, 1, 10000, 10000, 0), 0);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(list.array[size_t(j)].formula, "No Hit");
        EXPECT_EQ(list.array[size_t(j)].assigned, 0);
        EXPECT_EQ(list.array[size_t(j)].confidence, 0);
    }
}

TEST_F(FormulaSearch, TopDownRule)
{
    FormulaSearchSettings s = hydrocarbons();
    s.users[0].enabled = 1;
    s.users[0].max = 1;
    // Top-down excludes the first user element from the batch search; a final argument of 1 lifts
    // that exclusion.
    s.topdown = 1;
    const Counts iso = counts(19, 30, 0, 0, 0, 0, 1);
    const double mass = ion_mass(iso, IonMode::neutral);
    s.radicals = 1;
    KendrickList list = series_list(mass, 1);
    // Top-down: no 13C in the batch search; ignored, the isotopologue is found.
    EXPECT_EQ(find_masses(s, mass, list, 1, 1, 10000, 10000, 0), 0);
    EXPECT_EQ(find_masses(s, mass, list, 1, 1, 10000, 10000, 1), 1);
    EXPECT_EQ(list.array[1].hit->counts, iso);
    // The isotopologue is written with isotope code 1.
    EXPECT_EQ(list.array[1].isotope_code, 1);
    EXPECT_EQ(list.array[1].formula.rfind(",C,19,H,30,", 0), 0u);

    // A best that cannot be shifted onto a lower member of an odd series is dropped.
    s.users[0].enabled = 0;
    const Counts small = counts(3, 8);
    const double m = ion_mass(small, IonMode::neutral);
    // Shifting C3H8 down four CH2 from member 5 would leave it without carbon, so on an odd series
    // the best is dropped.
    KendrickList series = series_list(m - 4 * kSeriesStep, 5);  // four members below
    EXPECT_EQ(find_masses(s, m, series, 5, 1, 10000, 10000, 0), 0);
    EXPECT_EQ(series.array[5].formula, "No Hit");
    EXPECT_EQ(find_masses(s, m, series, 5, 0, 10000, 10000, 0), 1);  // even: no test
    FormulaCandidate c;
    c.c.current = 3;
    c.h.current = 8;
    // The check returns -1 when shifting to the series' lower members is impossible. From member 3
    // at two steps lower, C1 remains and it returns 0. On an even series (last argument 0) it
    // returns 0.
    EXPECT_EQ(CheckForIncompatibleKendrickMembers(c, 5, m, series, 1), -1);
    EXPECT_EQ(CheckForIncompatibleKendrickMembers(c, 3, m - 2 * kSeriesStep, series, 1), 0);
    EXPECT_EQ(CheckForIncompatibleKendrickMembers(c, 5, m, series, 0), 0);
}

TEST_F(FormulaSearch, IterationCap)
{
    FormulaSearchSettings s;
    s.show_all = 1;
    // A 50 ppm window at m/z 400 is ±0.02 u, wide enough for more than twenty candidates with the
    // default ranges.
    s.mass_accuracy = 50;
    s.max_iter = 0;
    const int all = list_search(s, 400).status;
    ASSERT_GT(all, 20);
    s.max_iter = 7;
    const SingleSearchResult capped = list_search(s, 400);
    // A cap of 7 stops after seven candidates, and they are the first seven of the uncapped
    // listing.
    EXPECT_EQ(capped.status, 7);
    s.max_iter = 0;
    const SingleSearchResult full = list_search(s, 400);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(capped.list[size_t(i)].counts, full.list[size_t(i)].counts);
    // A negative cap lists everything, just as 0 does.
    s.max_iter = -3;
    EXPECT_EQ(list_search(s, 400).status, all);
}

// List lines, No Hit, sorting, and assign mode with its markers and numbering.
TEST_F(FormulaSearch, SinglePeakListAndAssign)
{
    FormulaSearchSettings s;
    s.ion_mode = IonMode::positive;
    FormulaCandidate c;
    for (UserCountBlock& u : c.user)
        u.symbol = "??";
    c.c.current = 20;
    c.h.current = 31;
    c.n.best = 1;
    // The label holds the ppm rounded to four places (−0.12346 becomes −0.1235), then the class,
    // the formula and the DBE with six places, each behind its own escape field. value holds
    // |ppm|, and building the line also updates last_class_text.
    const FormulaListLine line = formula_list_line(c, -0.12346, 6);
    EXPECT_EQ(line.label, "\033p1l-0.1235\033p80lN1 \033p220lC,20,H,31,N,1," +
                              std::string(18, ',') + "\033p500l6.000000 ");
    EXPECT_DOUBLE_EQ(line.value, 0.12346);
    EXPECT_EQ(last_class_text, "N1 ");

    // No composition fits m/z 3.5: status 0 and a single "No Hit" line whose value is 1.0.
    const SingleSearchResult none = list_search(s, 3.5);
    EXPECT_EQ(none.status, 0);
    ASSERT_EQ(none.list.size(), 1u);
    EXPECT_EQ(none.list[0].label, "No Hit");
    EXPECT_EQ(none.list[0].value, 1.0);

    s.mass_accuracy = 10;
    const double mass = ion_mass(counts(24, 33, 1, 1), IonMode::positive);
    const SingleSearchResult listed_result = list_search(s, mass);
    ASSERT_GT(listed_result.status, 1);
    for (const FormulaListLine& l : listed_result.list)
        EXPECT_DOUBLE_EQ(l.value, std::fabs(l.ppm));

    std::vector<FormulaListLine> sorted = listed_result.list;
    // After sorting by ascending |ppm|, each value holds that line's index in the unsorted list,
    // which is how the loop finds the original line.
    sort_single_lines(sorted);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const FormulaListLine& before = listed_result.list[size_t(sorted[i].value)];
        EXPECT_EQ(before.label, sorted[i].label);
        if (i > 0)
            EXPECT_LE(std::fabs(listed_result.list[size_t(sorted[i - 1].value)].ppm),
                      std::fabs(before.ppm));
    }
    std::vector<FormulaListLine> one = {listed_result.list[0]};
    sort_single_lines(one);
    EXPECT_EQ(one[0].value, 0);
    // ErrorCompare is a three-way comparison returning -1, 0 or 1.
    EXPECT_EQ(ErrorCompare(1, 2), -1);
    EXPECT_EQ(ErrorCompare(2, 2), 0);
    EXPECT_EQ(ErrorCompare(3, 2), 1);

    // Assign candidate 1 (search order) into the series; marker by listed hits.
    for (int listed_hits : {1, 4}) {
        KendrickList list = series_list(mass, 2);
        // Candidate 1 in search order is written to series member 1. The record takes that
        // candidate's counts, mass and score, with assigned 1. A nonzero first user count selects
        // the "#" marker, and more than one listed hit adds "*".
        const SingleSearchResult r =
            find_masses_single(s, mass, 10000, 10000, 1, list, 1, 1, listed_hits);
        EXPECT_EQ(r.status, listed_result.status);
        EXPECT_NEAR(r.theoretical_mass, listed_result.list[1].mass, 1e-9);
        const KendrickRecord& rec = list.array[1];
        ASSERT_NE(rec.hit, nullptr);
        EXPECT_EQ(rec.hit->counts, listed_result.list[1].counts);
        EXPECT_EQ(rec.assigned, 1);
        EXPECT_DOUBLE_EQ(rec.confidence, listed_result.list[1].score);
        const bool isotope = rec.hit->counts[hit_user1] != 0;
        const std::string marker =
            isotope ? (listed_hits == 1 ? "#," : "#*,") : (listed_hits == 1 ? "," : "*,");
        EXPECT_EQ(rec.formula.substr(0, marker.size()), marker);
        EXPECT_EQ(rec.formula.substr(marker.size(), 2), "C,");
    }
    // Candidate 0 is written with assigned 1 too; a score of 0 stays a hit.
    s.a = 0;
    s.b = 0;
    s.c = 0;
    KendrickList list = series_list(mass, 1);
    find_masses_single(s, mass, 10000, 10000, 0, list, 0, 1, 1);
    EXPECT_EQ(list.array[1].confidence, 0);
    EXPECT_EQ(list.array[1].assigned, 1);
    EXPECT_NE(list.array[1].formula, "No Hit");
    EXPECT_GT(list.array[1].theoretical_mass, 0);
}

// Neutral mode searches and writes without an electron.
TEST_F(FormulaSearch, NeutralModeHasNoElectron)
{
    FormulaSearchSettings s = hydrocarbons();
    s.nitrogen = {0, 1};
    // A 0.5 ppm window leaves only C30H51N, whose neutral mass must be stored with a ppm error of
    // about zero and no Overlimit line.
    s.mass_accuracy = 0.5;
    const Counts k = counts(30, 51, 1);
    const double mass = ion_mass(k, IonMode::neutral);
    KendrickList list = series_list(mass, 1);
    ASSERT_EQ(find_masses(s, mass, list, 1, 1, 10000, 10000, 0), 1);
    EXPECT_EQ(list.array[1].hit->counts, k);
    EXPECT_NEAR(list.array[1].theoretical_mass, mass, 1e-9);
    EXPECT_NEAR(list.array[1].ppm_error, 0, 1e-6);
    EXPECT_EQ(console_count("Overlimit"), 0);
}

// Every monoisotopic peak of the synthetic petroleum list has its formula among the candidates.
TEST_F(FormulaSearch, SyntheticListFormulasAmongCandidates)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(2000);
    FormulaSearchSettings s;  // the start values, positive ions
    int checked = 0;
    for (const PetroleumPeak& p : list.peaks) {
        if (p.kind != peak_mono)
            continue;
        // Reads one digit after each N, O or S letter of the class name.
        int n = 0, o = 0, su = 0;
        for (size_t i = 0; i + 1 < p.class_name.size(); ++i) {
            const int count = p.class_name[i + 1] - '0';
            if (p.class_name[i] == 'N')
                n = count;
            else if (p.class_name[i] == 'O')
                o = count;
            else if (p.class_name[i] == 'S')
                su = count;
        }
        // Adds a proton to the neutral hydrogen count for the positive start settings; for
        // example, class N1 with C20 and DBE 6 gives 40 + 2 + 1 − 12 + 1 = 32.
        const int h = 2 * p.carbons + 2 + n - 2 * p.dbe + 1;
        const std::vector<Counts> got = listed(list_search(s, p.measured_mz));
        EXPECT_TRUE(contains(got, counts(p.carbons, h, n, o, su)))
            << p.class_name << " DBE " << p.dbe << " C" << p.carbons << " at " << p.measured_mz;
        ++checked;
    }
    // More than 400 monoisotopic peaks must be checked, so the loop cannot pass on a near-empty
    // list.
    EXPECT_GT(checked, 400);
}

namespace {

// The search written out as a plain nest for settings whose ranges are all given (hydrogen's
// maximum may be -1): carbon falling, then N, O, S, P and the user elements rising, hydrogen
// solved as the floor of what is left or one more, each level stopped once its running sum
// leaves no room for the minima inside it. Every in-tolerance composition with its ion mass, in
// the order reached.
std::vector<std::pair<Counts, double>> literal_search(const FormulaSearchSettings& s, double mass)
{
    std::vector<std::pair<Counts, double>> out;
    const ElementMassTable t = element_mass_table(s);
    // At m/z 300 and 1 ppm, tol is 0.0003 u.
    const double tol = mass * s.mass_accuracy / 1000000;
    struct Element {
        int slot, min, max;
        double mass;
    };
    std::vector<Element> nest = {{hit_n, s.nitrogen.min, s.nitrogen.max, t[element_n]},
                                 {hit_o, s.oxygen.min, s.oxygen.max, t[element_o]},
                                 {hit_s, s.sulfur.min, s.sulfur.max, t[element_s]},
                                 {hit_p, s.phosphorus.min, s.phosphorus.max, t[element_p]}};
    // A disabled user element, or one of mass 0, gets the range {0, 0} and so becomes a fixed
    // element that is never iterated.
    for (int u = 0; u < kUserElementCount; ++u) {
        const UserElementSetting& us = s.users[size_t(u)];
        const double m = t[size_t(element_user1) + size_t(u)];
        const bool on = us.enabled && m > 0;
        nest.push_back({hit_user1 + u, on ? us.min : 0, on ? us.max : 0, m});
    }
    // Carbon starts at the most carbons the upper mass allows: m/z 300 with tol 0.0003 gives
    // floor(300.0003 / 12) = 25, limited further by carbon.max.
    const int c_start = std::min(s.carbon.max, int(std::floor((mass + tol) / 12.0)));
    if (c_start < s.carbon.min)
        return out;
    const double h_min = s.hydrogen.min;
    // Hydrogen maximum -1 becomes a bound large enough never to bind.
    const double h_max = s.hydrogen.max == -1 ? 1000000 : s.hydrogen.max;
    double base = s.ion_mode == IonMode::positive   ? -t[element_electron]
                  : s.ion_mode == IonMode::negative ? t[element_electron]
                                                    : 0.0;
    Counts start{};
    double inner_min = 0;
    // Elements pinned at max == min are folded into base once. The minima of the varying elements
    // go into inner_min, so each level knows how much mass must still be left for the levels
    // inside it.
    for (const Element& e : nest) {
        start[size_t(e.slot)] = e.min;
        if (e.max == e.min)
            base += e.min * e.mass;
        else
            inner_min += e.min * e.mass;
    }
    const double h_floor = h_min * t[element_h];
    // This is the highest carbon-plus-fixed sum that still leaves room for every varying minimum
    // and the minimum hydrogen.
    const double c_limit = mass + tol - inner_min - h_floor;
    std::vector<Element> levels;
    std::vector<double> limits;
    for (const Element& e : nest) {
        if (e.max == e.min)
            continue;
        // A level's own minimum is removed from inner_min before its limit is taken, so each limit
        // reserves room only for the deeper levels.
        inner_min -= e.min * e.mass;
        levels.push_back(e);
        limits.push_back(mass + tol - inner_min - h_floor);
    }
    Counts k = start;
    bool stop = false;
    const auto solve = [&](double q) {
        const double mh = t[element_h];
        // floor gives the largest hydrogen count that does not overshoot; the floor plus one is
        // tried next, because the target may lie just above an integer count.
        double h = std::floor((mass - q) / mh);
        // If even one more hydrogen stays below h_min, or the floor already exceeds h_max, neither
        // choice can be in range.
        if (h + 1 < h_min || h > h_max)
            return;
        double candidate = q + h * mh;
        if (std::fabs(mass - candidate) > tol) {
            h += 1;
            candidate = q + h * mh;
            if (std::fabs(mass - candidate) > tol)
                return;
        }
        if (h < 0 || h < h_min || h > h_max)
            return;
        int users = 0;
        for (int u = 0; u < kUserElementCount; ++u)
            users += s.users[size_t(u)].enabled && k[size_t(hit_user1) + size_t(u)] != 0;
        if (s.multi_usr_elements && users > 1)
            return;
        k[hit_h] = int(h);
        out.emplace_back(k, candidate);
        // Stops every level once max_iter entries exist; max_iter 0 or below never stops.
        stop = s.max_iter > 0 && int(out.size()) == s.max_iter;
    };
    const std::function<void(size_t, double)> level = [&](size_t l, double run) {
        if (l == levels.size()) {
            solve(run);
            return;
        }
        for (int x = levels[l].min; x <= levels[l].max && !stop; ++x) {
            const double r = run + x * levels[l].mass;
            // Raising x only increases r, so the first value past the limit ends this level.
            if (r > limits[l])
                break;
            k[size_t(levels[l].slot)] = x;
            level(l + 1, r);
        }
    };
    for (int c = c_start; c >= s.carbon.min && !stop; --c) {
        const double run = base + c * 12.0;
        // A lower carbon count lowers run, so the loop continues instead of stopping.
        if (run > c_limit)
            continue;
        k[hit_c] = c;
        level(0, run);
    }
    return out;
}

}  // namespace

// The search lists what the plain nest reaches, composition for composition, with the same ion
// masses, in the same order: on a petroleum list under the batch start values and under wider
// settings, at masses whose candidates lie on the tolerance's very edge and at tolerances wide
// enough that the search walks carbon as the nest does.
TEST_F(FormulaSearch, SameCompositionsInTheSameOrderAsThePlainNest)
{
    // Takes every 50th peak of a seeded list, then 12.0, a mass between compositions, and a large
    // 2500.
    const SyntheticPetroleum petroleum = make_synthetic_petroleum(2000, 5);
    std::vector<double> masses;
    for (size_t i = 0; i < petroleum.peaks.size(); i += 50)
        masses.push_back(petroleum.peaks[i].measured_mz);
    masses.push_back(12.0);
    masses.push_back(150.5);
    masses.push_back(2500.0);

    struct Case {
        const char* name;
        std::function<void(FormulaSearchSettings&)> adjust;
    };
    const Case cases[] = {
        {"start values", [](FormulaSearchSettings&) {}},
        {"13C and 34S, negative",
         [](FormulaSearchSettings& s) {
             s.ion_mode = IonMode::negative;
             s.users[0].max = 1;
             s.users[1].max = 1;
         }},
        {"P, Na, one user element, neutral, 3 ppm",
         [](FormulaSearchSettings& s) {
             s.ion_mode = IonMode::neutral;
             s.phosphorus = {0, 1};
             s.users[2].enabled = 1;
             s.users[2].max = 1;
             s.multi_usr_elements = 1;
             s.mass_accuracy = 3;
         }},
        {"minima above zero, hydrogen unbounded",
         [](FormulaSearchSettings& s) {
             s.carbon = {10, 80};
             s.hydrogen = {6, -1};
             s.nitrogen = {1, 3};
             s.oxygen = {2, 2};
             s.mass_accuracy = 5;
         }},
        {"0.2 ppm, capped at 3",
         [](FormulaSearchSettings& s) {
             s.mass_accuracy = 0.2;
             s.max_iter = 3;
         }},
        {"1000 ppm, few heteroatoms (carbon walked)",
         [](FormulaSearchSettings& s) {
             s.mass_accuracy = 1000;
             s.nitrogen = {0, 1};
             s.oxygen = {0, 2};
             s.sulfur = {0, 1};
         }},
    };
    int compared = 0, edge_in = 0, edge_out = 0;
    for (const Case& c : cases) {
        FormulaSearchSettings s;
        s.show_all = 1;
        s.max_iter = 0;
        // Preset to search, because 1000 ppm at m/z 2500 is 2.5 u and would otherwise raise the 1
        // u warning.
        s.tolerance_answer = ToleranceAnswer::search;
        // Pins the first two user elements at zero unless a case raises their maxima.
        s.users[0].min = s.users[0].max = 0;
        s.users[1].min = s.users[1].max = 0;
        c.adjust(s);
        // The list's masses, then masses that put the first composition of a few of them on
        // either edge of the tolerance, and a few steps of the last digit to each side.
        std::vector<std::pair<double, Counts>> tried;
        tried.reserve(masses.size());
        for (const double mass : masses)
            tried.emplace_back(mass, Counts{});
        for (size_t i = 0; i < masses.size(); i += 8) {
            const std::vector<std::pair<Counts, double>> some = literal_search(s, masses[i]);
            if (some.empty())
                continue;
            const double ion = some.front().second;
            for (const double sign : {-1.0, 1.0}) {
                // Solves mass·(1 ± ppm/1e6) = ion, which puts the first composition exactly on the
                // lower or upper tolerance edge.
                double edge = ion / (1 + sign * s.mass_accuracy / 1000000);
                // Starting two steps below the edge and taking five steps of the last digit upward
                // makes the tried masses straddle the boundary.
                for (int step = 0; step < 2; ++step)
                    edge = std::nextafter(edge, 0.0);
                for (int step = 0; step < 5; ++step) {
                    tried.emplace_back(edge, some.front().first);
                    edge = std::nextafter(edge, 1e9);
                }
            }
        }
        for (size_t t = 0; t < tried.size(); ++t) {
            const double mass = tried[t].first;
            const std::vector<std::pair<Counts, double>> expected = literal_search(s, mass);
            const SingleSearchResult got = list_search(s, mass);
            // Masses are compared with exact equality, so the search must sum base, carbon,
            // element levels and hydrogen in the same order the nest does.
            ASSERT_EQ(got.status, int(expected.size())) << c.name << " at m/z " << mass;
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(got.list[i].counts, expected[i].first) << c.name << " at m/z " << mass;
                ASSERT_EQ(got.list[i].mass, expected[i].second) << c.name << " at m/z " << mass;
            }
            compared += int(expected.size());
            // The edges are reached: at some of those masses the composition is kept, at
            // others it is not.
            if (t >= masses.size()) {
                const bool kept =
                    std::any_of(expected.begin(), expected.end(),
                                [&](const auto& hit) { return hit.first == tried[t].second; });
                edge_in += kept;
                edge_out += !kept;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    // Both counts must exceed 10, which proves the edge masses really fall on both sides of the
    // tolerance.
    EXPECT_GT(edge_in, 10);
    EXPECT_GT(edge_out, 10);
}
