#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "formula/formula_state.h"
#include "formula/isotope_rules.h"
#include "formula/kendrick_assignment.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "program_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Counts = std::array<std::int32_t, kHitElementCount>;

Counts counts(int c, int h, int s = 0, int u1 = 0, int u2 = 0)
{
    Counts k{};
    k[hit_c] = c;
    k[hit_h] = h;
    k[hit_s] = s;
    k[hit_user1] = u1;
    k[hit_user1 + 1] = u2;
    return k;
}

// Positive-ion m/z of a composition under the start values' table.
double ion_mz(const Counts& k)
{
    const ElementMassTable t = element_mass_table(FormulaSearchSettings{});
    return k[hit_c] * t[element_c] + k[hit_h] * t[element_h] + k[hit_s] * t[element_s] +
           k[hit_user1] * t[element_user1] + k[hit_user1 + 1] * t[element_user1 + 1] -
           t[element_electron];
}

struct Rec {
    double mz;
    int series;
    double height;
    double sn;
};

// A list of records as the analysis leaves them: by series, then m/z.
KendrickList make_list(const std::vector<Rec>& recs)
{
    KendrickList list;
    int series = -1;
    for (const Rec& r : recs) {
        KendrickRecord k;
        k.mz = r.mz;
        k.series = r.series;
        k.height = r.height;
        k.sn = static_cast<float>(r.sn);
        list.array.push_back(std::move(k));
        series = std::max(series, r.series);
    }
    list.count = static_cast<int>(list.array.size());
    list.series_count = std::max(series + 1, 1);
    return list;
}

// Hydrocarbons only (13C and 34S named but not searched), positive ions, 1 ppm.
AssignmentPassSettings hydrocarbon_pass(int topdown)
{
    AssignmentPassSettings s;
    FormulaSearchSettings& f = s.search;
    f.nitrogen = {0, 0};
    f.oxygen = {0, 0};
    f.sulfur = {0, 0};
    f.phosphorus = {0, 0};
    f.users[0].enabled = 0;
    f.users[1].enabled = 0;
    f.users[2].enabled = 0;
    f.topdown = topdown;
    return s;
}

// A hydrocarbon series C20..C23 (odd list, series `series`) with the heights given, S/N =
// height, and its 13C series at 0.22 of them.
std::vector<Rec> parent_series(int series, const std::vector<double>& heights, int first_c = 20)
{
    std::vector<Rec> out;
    for (size_t i = 0; i < heights.size(); ++i) {
        const int c = first_c + static_cast<int>(i);
        out.push_back({ion_mz(counts(c, 2 * c - 9)), series, heights[i], heights[i]});
    }
    return out;
}
std::vector<Rec> c13_series(int series, const std::vector<double>& heights, int first_c = 20)
{
    std::vector<Rec> out;
    for (size_t i = 0; i < heights.size(); ++i) {
        const int c = first_c + static_cast<int>(i);
        const double h = heights[i] * 0.22;
        out.push_back({ion_mz(counts(c - 1, 2 * c - 9, 0, 1)), series, h, h});
    }
    return out;
}

int console_count(const std::string& needle)
{
    int n = 0;
    for (const std::string& line : console_lines())
        if (line.find(needle) != std::string::npos)
            ++n;
    return n;
}

// What a pass leaves in a record, for comparing two passes.
std::string outcome(const KendrickRecord& r)
{
    std::string s = r.formula + "|" + r.class_text + "|" + std::to_string(r.assigned) + "|" +
                    std::to_string(r.confidence) + "|" + std::to_string(r.ppm_error);
    for (int f : r.isotope_flags)
        s += "|" + std::to_string(f);
    return s;
}

class KendrickAssignment : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
    void TearDown() override { reset_program_state(); }
};

}  // namespace

TEST_F(KendrickAssignment, GroupsRankedByLargestHeight)
{
    const KendrickList odd = make_list(
        {{300.0, 0, 5, 1}, {314.0, 0, 9, 1}, {328.0, 0, 9, 1}, {301.5, 1, 3, 1}, {302.5, 2, 0, 1}});
    const KendrickList even = make_list({{400.0, 0, 9, 1}, {410.0, 1, -2, 1}, {420.0, 2, 7, 1}});
    std::vector<KendrickGroup> g;
    ASSERT_EQ(RankKendrickGroups(odd, even, g), 0);
    // Equal heights: odd before even; no height above 0: left out.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].odd, 1);
    EXPECT_EQ(g[0].series_number, 0);
    EXPECT_EQ(g[0].first, 0);
    EXPECT_EQ(g[0].last, 2);
    EXPECT_EQ(g[0].most_abundant, 1);  // the first of the two tallest
    EXPECT_DOUBLE_EQ(g[0].height_sum, 23);
    EXPECT_EQ(g[1].odd, 0);
    EXPECT_EQ(g[1].series_number, 0);
    EXPECT_EQ(g[2].odd, 0);
    EXPECT_EQ(g[2].series_number, 2);
    EXPECT_EQ(g[2].first, 2);
    EXPECT_EQ(g[3].odd, 1);
    EXPECT_EQ(g[3].series_number, 1);
    for (const KendrickGroup& k : g)
        EXPECT_EQ(k.assigned, 0);

    // A list without records reports one series, but has no group.
    KendrickList empty;
    empty.series_count = 1;
    empty.series_starts = {0, -1};
    ASSERT_EQ(RankKendrickGroups(empty, even, g), 0);
    EXPECT_EQ(g.size(), 2u);
    ASSERT_EQ(RankKendrickGroups(empty, empty, g), 0);
    EXPECT_TRUE(g.empty());
}

TEST_F(KendrickAssignment, TestPeakBySignalToNoise)
{
    const KendrickList list = make_list(
        {{300, 0, 10, 4}, {314, 0, 20, 12}, {328, 0, 90, 6}, {342, 0, 50, 80}, {356, 0, 5, 3}});
    std::vector<KendrickGroup> g;
    RankKendrickGroups(list, KendrickList{}, g);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(assignment_test_peak(list, g[0], 0), 0);    // the first member
    EXPECT_EQ(assignment_test_peak(list, g[0], 10), 1);   // the first reaching 10
    EXPECT_EQ(assignment_test_peak(list, g[0], 12), 1);   // reaching, not passing
    EXPECT_EQ(assignment_test_peak(list, g[0], 100), 2);  // none: the most abundant
    EXPECT_EQ(assignment_test_peak(list, g[0], 50), 2);   // the walk ends at the most abundant
}

// The top-down rule: a series found runs the isotope rules, which mark its 13C series in the
// other list; that series is then passed over. Without it every series is searched.
TEST_F(KendrickAssignment, TopDownMarksIsotopologueSeries)
{
    const std::vector<double> heights = {1000, 2000, 1500, 800};
    std::vector<Rec> even_recs = c13_series(0, heights);
    even_recs.push_back({333.2345, 1, 50, 50});
    KendrickList odd = make_list(parent_series(0, heights));
    KendrickList even = make_list(even_recs);
    std::vector<KendrickGroup> groups;
    AssignmentPassSettings s = hydrocarbon_pass(1);
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);

    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].assigned, 1);
    EXPECT_EQ(groups[1].assigned, -1);  // the 13C series
    EXPECT_EQ(console_count("Ken_rank 1 ALREADY assigned."), 1);
    for (int i = 0; i < 4; ++i) {
        const KendrickRecord& p = odd.array[size_t(i)];
        ASSERT_NE(p.hit, nullptr);
        EXPECT_EQ(p.hit->counts, counts(20 + i, 31 + 2 * i));
        EXPECT_EQ(p.confidence, 100);
        EXPECT_EQ(p.isotope_flags[flag_13c], 1);  // visible at every member's S/N
        EXPECT_EQ(p.isotope_flags[flag_2x13c], 1);
        EXPECT_EQ(p.isotope_flags[flag_34s], 0);  // no sulfur: no 34S stages
        EXPECT_EQ(p.isotope_flags[flag_34s_13c], 0);

        const KendrickRecord& c = even.array[size_t(i)];
        ASSERT_NE(c.hit, nullptr);
        EXPECT_EQ(c.hit->counts, counts(19 + i, 31 + 2 * i, 0, 1));
        EXPECT_EQ(c.confidence, 101);
        EXPECT_EQ(c.assigned, -1);
        EXPECT_EQ(c.formula.rfind("#, ", 0), 0u) << c.formula;  // one match, even list
        EXPECT_NE(c.class_text.find("13C1"), std::string::npos) << c.class_text;
        EXPECT_LT(std::abs(c.ppm_error), 0.01);
    }
    // The 13C peak of the most abundant member was the one found.
    EXPECT_EQ(even.array[1].isotope_flags[flag_13c], kAssigned13C);
    EXPECT_EQ(console_count("S34"), 0);
    EXPECT_EQ(console_count("2C13 isotope of mz"), 4);  // looked for, none there

    // A second press gives the same result (and not a search of the 13C series).
    std::vector<std::string> first;
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array)
            first.push_back(outcome(r));
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
    std::vector<std::string> second;
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array)
            second.push_back(outcome(r));
    EXPECT_EQ(first, second);

    // Without the top-down rule every group is searched and no rule runs.
    console_clear();
    s = hydrocarbon_pass(0);
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
    EXPECT_EQ(console_count("ALREADY"), 0);
    EXPECT_EQ(console_count("isotope of mz"), 0);
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array) {
            EXPECT_FALSE(r.formula.empty());  // searched: a formula or No Hit
            EXPECT_NE(r.confidence, 101);
            EXPECT_EQ(r.isotope_flags, (std::array<std::int32_t, 4>{}));
        }
    EXPECT_EQ(groups[0].assigned, 1);
}

// A list read from a peak-list file holds no S/N (every member reads 12.0), so the top-down
// rule cannot tell isotopologues from parents: a pass with the rule on says so, once.
TEST_F(KendrickAssignment, TopDownOnAListWithoutSnSaysSoOnce)
{
    const struct {
        int topdown;
        bool without_sn;
        int unattended;
        int popups, lines;
    } cases[] = {
        {1, true, 0, 1, 0},
        {1, true, 1, 0, 1},  // a remote job: a line of the standard-I/O window instead
        {1, false, 0, 0, 0},
        {0, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topdown * 100 + c.without_sn * 10 + c.unattended);
        const std::vector<double> heights = {1000, 2000, 1500, 800};
        KendrickList odd = make_list(parent_series(0, heights));
        KendrickList even = make_list(c13_series(0, heights));
        std::vector<KendrickGroup> groups;
        AssignmentPassSettings s = hydrocarbon_pass(c.topdown);
        s.list_without_sn = c.without_sn;
        s.search.reporter.unattended = c.unattended;
        console_clear();
        PopupResponder popups;
        ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_EQ(groups.size(), 2u);
        EXPECT_EQ(popups.count("holds no S/N"), c.popups);
        EXPECT_EQ(console_count("holds no S/N"), c.lines);
        EXPECT_EQ(popups.log().size(), static_cast<size_t>(c.popups));
    }
}

TEST_F(KendrickAssignment, VisibilityTests)
{
    // 20 carbons: at S/N 20 (cut-off 0.15) the all-12C and one-13C compositions stay, at S/N
    // 10 (0.3) only the first.
    EXPECT_EQ(check_c13_isotope(20, 20, 3.0, 400), 1);
    EXPECT_EQ(check_c13_isotope(20, 10, 3.0, 400), 0);
    EXPECT_EQ(check_2c13_isotope(20, 20, 3.0, 400), 0);
    EXPECT_EQ(check_2c13_isotope(20, 1000, 3.0, 400), 1);
    EXPECT_EQ(check_s34_isotope(1, 100, 3.0, 400), 1);  // 34S at 0.042 > 0.03
    EXPECT_EQ(check_s34_isotope(1, 50, 3.0, 400), 0);
    EXPECT_EQ(check_s34_c13_isotope(1, 20, 6462, 3.0, 400), 0);
    EXPECT_EQ(check_s34_c13_isotope(1, 20, 6464, 3.0, 400), 1);
    // Nothing to see without atoms or without an S/N.
    for (double sn : {0.0, -50.0}) {
        EXPECT_EQ(check_c13_isotope(20, sn, 3.0, 400), 0);
        EXPECT_EQ(check_s34_c13_isotope(1, 20, sn, 3.0, 400), 0);
    }
    EXPECT_EQ(check_c13_isotope(0, 1e6, 3.0, 400), 0);
    EXPECT_EQ(check_s34_isotope(0, 1e6, 3.0, 400), 0);
    EXPECT_EQ(check_s34_c13_isotope(0, 20, 1e6, 3.0, 400), 0);

    // The 13C walk ends at the first member whose 13C peak cannot be seen.
    std::vector<Rec> recs = parent_series(0, {100, 300, 200});
    recs[0].sn = 20;
    recs[1].sn = 20;
    recs[2].sn = 10;
    KendrickList odd = make_list(recs);
    KendrickList even;
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(hydrocarbon_pass(1), odd, even, groups), PassResult::done);
    EXPECT_EQ(odd.array[1].isotope_flags[flag_13c], 1);   // most abundant, S/N 20
    EXPECT_EQ(odd.array[2].isotope_flags[flag_13c], -1);  // S/N 10: the walk ends
    EXPECT_EQ(odd.array[0].isotope_flags[flag_13c], 0);   // never tested
    EXPECT_EQ(console_count("C13 isotope of mz"), 2);     // both flagged ones looked for
}

// A member without an S/N gets one from the noise of the analysed spectrum around it; without
// that spectrum it stays without, and its isotopologues are not expected.
TEST_F(KendrickAssignment, RecomputedSignalToNoise)
{
    ScanParams spectrum;
    Set_Default_Parameters(&spectrum);
    spectrum.domain = domain_frequency;
    spectrum.points = 1 << 18;
    spectrum.data.resize(size_t(spectrum.points));
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(10.0, 2.0);
    for (float& v : spectrum.data)
        v = static_cast<float>(gauss(rng));

    std::vector<Rec> recs = parent_series(0, {300, 600, 400});
    for (Rec& r : recs)
        r.sn = 0;
    const KendrickList fixture = make_list(recs);
    double noise = 0;
    const double baseline = CalculateNoise(&spectrum, fixture.array[1].mz, &noise, 100.0);
    ASSERT_GT(noise, 0);
    EXPECT_DOUBLE_EQ(CalculateSN(fixture.array[1], &spectrum), (600 - baseline) / noise);
    EXPECT_EQ(CalculateSN(fixture.array[1], nullptr), 0);
    ScanParams flat = spectrum;
    std::fill(flat.data.begin(), flat.data.end(), 10.0f);
    EXPECT_EQ(CalculateSN(fixture.array[1], &flat), 0);  // no noise width: no S/N

    AssignmentPassSettings s = hydrocarbon_pass(1);
    s.noise_spectrum = &spectrum;
    KendrickList odd = make_list(recs), even;
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
    EXPECT_FLOAT_EQ(odd.array[1].sn, float((600 - baseline) / noise));
    EXPECT_EQ(odd.array[1].isotope_flags[flag_13c], 1);  // S/N of about 200

    s.noise_spectrum = nullptr;
    KendrickList alone = make_list(recs);
    ASSERT_EQ(full_assignment_pass(s, alone, even, groups), PassResult::done);
    EXPECT_EQ(alone.array[1].sn, 0);
    EXPECT_EQ(alone.array[1].isotope_flags[flag_13c], -1);
    EXPECT_EQ(alone.array[1].isotope_flags[flag_2x13c], 0);
}

TEST_F(KendrickAssignment, LocatingAnIsotopologue)
{
    KendrickList list = make_list({{400.000, 0, 10, 1},
                                   {400.0004, 1, 10, 1},
                                   {399.9997, 2, 10, 1},
                                   {400.0020, 3, 10, 1},  // outside the window
                                   {400.0001, 4, 50, 1},  // higher than the parent
                                   {400.0000, 5, 10, 1}});
    list.array[5].assigned = 1;  // assigned: never matched
    const MzIndex index = make_mz_index(list);
    for (const MzIndex* ix : {static_cast<const MzIndex*>(nullptr), &index}) {
        double target = 400.0;
        std::vector<int> matches;
        int best = -1;
        EXPECT_EQ(LocateKendrickMass(target, list, 0.0016, matches, list.count, best, 20, ix), 3);
        EXPECT_EQ(matches, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(best, 0);
        EXPECT_DOUBLE_EQ(target, 400.0);
        // Strict window ends; nothing found leaves the outputs alone.
        target = 400.0030;
        best = 7;
        EXPECT_EQ(LocateKendrickMass(target, list, 0.0010, matches, list.count, best, 20, ix), 0);
        EXPECT_EQ(best, 7);
        EXPECT_DOUBLE_EQ(target, 400.0030);
        // Only the first `count` records.
        target = 400.0004;
        EXPECT_EQ(LocateKendrickMass(target, list, 0.0002, matches, 1, best, 20, ix), 0);
        // A taller peak is never the isotopologue.
        target = 400.0001;
        EXPECT_EQ(LocateKendrickMass(target, list, 0.00005, matches, list.count, best, 20, ix), 0);
        EXPECT_EQ(LocateKendrickMass(target, list, 0.00005, matches, list.count, best, 51, ix), 1);
        EXPECT_EQ(best, 4);
    }

    // Two unassigned peaks inside the 13C window: the nearer is written, marked "#*".
    const std::vector<double> heights = {1000, 2000, 1500};
    std::vector<Rec> even_recs = c13_series(0, heights);
    const double c13 = even_recs[1].mz;
    even_recs.erase(even_recs.begin() + 1);
    even_recs.push_back({c13 * (1 + 0.6e-6), 1, 300, 300});
    even_recs.push_back({c13 * (1 - 0.2e-6), 2, 200, 200});
    KendrickList odd = make_list(parent_series(0, heights));
    KendrickList even = make_list(even_recs);
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(hydrocarbon_pass(1), odd, even, groups), PassResult::done);
    const KendrickRecord& nearer = even.array[3];
    EXPECT_EQ(nearer.confidence, 101);
    EXPECT_EQ(nearer.formula.rfind("#*, ", 0), 0u) << nearer.formula;
    EXPECT_EQ(nearer.isotope_flags[flag_13c], kAssigned13C);
    EXPECT_EQ(console_count("Found 2 C13 matches"), 1);
    EXPECT_NE(even.array[2].confidence, 101);  // the farther one was searched as its own
}

// Sulfur: the 34S series in the same list, the 34S+13C series in the other.
TEST_F(KendrickAssignment, SulfurIsotopologues)
{
    const std::vector<double> heights = {50000, 100000, 60000};
    std::vector<Rec> odd_recs, even_recs;
    for (size_t i = 0; i < heights.size(); ++i) {
        const int c = 20 + int(i);
        const double h = heights[i];
        odd_recs.push_back({ion_mz(counts(c, 2 * c - 9, 1)), 0, h, h});
        odd_recs.push_back({ion_mz(counts(c, 2 * c - 9, 0, 0, 1)), 1, 0.04 * h, 0.04 * h});
        even_recs.push_back({ion_mz(counts(c - 1, 2 * c - 9, 0, 1, 1)), 0, 0.009 * h, 0.009 * h});
    }
    std::stable_sort(odd_recs.begin(), odd_recs.end(),
                     [](const Rec& a, const Rec& b) { return a.series < b.series; });
    KendrickList odd = make_list(odd_recs);
    KendrickList even = make_list(even_recs);
    AssignmentPassSettings s = hydrocarbon_pass(1);
    s.search.sulfur = {0, 1};
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
    for (int i = 0; i < 3; ++i) {
        const int c = 20 + i;
        const KendrickRecord& p = odd.array[size_t(i)];
        ASSERT_NE(p.hit, nullptr);
        EXPECT_EQ(p.hit->counts, counts(c, 2 * c - 9, 1));
        EXPECT_EQ(p.isotope_flags[flag_34s], 1);
        EXPECT_EQ(p.isotope_flags[flag_34s_13c], 1);
        const KendrickRecord& s34 = odd.array[size_t(3) + size_t(i)];
        ASSERT_NE(s34.hit, nullptr);
        EXPECT_EQ(s34.hit->counts, counts(c, 2 * c - 9, 0, 0, 1));
        EXPECT_EQ(s34.confidence, 102);
        EXPECT_EQ(s34.assigned, -1);
        EXPECT_EQ(s34.formula.rfind("#,", 0), 0u) << s34.formula;  // odd list: no blank
        EXPECT_NE(s34.class_text.find("34S1"), std::string::npos) << s34.class_text;
        const KendrickRecord& both = even.array[size_t(i)];
        ASSERT_NE(both.hit, nullptr);
        EXPECT_EQ(both.hit->counts, counts(c - 1, 2 * c - 9, 0, 1, 1));
        EXPECT_EQ(both.confidence, 102);
    }
    for (const KendrickGroup& g : groups)
        EXPECT_NE(g.assigned, 0);
}

TEST_F(KendrickAssignment, NoHitPass)
{
    const auto lists = [] {
        std::vector<Rec> recs = parent_series(0, {100, 300, 200});  // 3 members
        for (const Rec& r : parent_series(1, {100, 200, 400, 300}, 30))
            recs.push_back(r);
        return recs;
    };
    KendrickList odd = make_list(lists());
    KendrickList even;
    std::vector<KendrickGroup> groups;
    // Before any full pass there is no table.
    EXPECT_EQ(no_hit_assignment_pass(hydrocarbon_pass(0), odd, even, groups), PassResult::no_table);
    EXPECT_TRUE(odd.array[0].formula.empty());

    // A full pass that finds nothing, then the No-Hit pass with the full ranges.
    AssignmentPassSettings none = hydrocarbon_pass(1);
    none.search.carbon = {0, 5};
    ASSERT_EQ(full_assignment_pass(none, odd, even, groups), PassResult::done);
    for (const KendrickRecord& r : odd.array)
        EXPECT_EQ(r.formula, "No Hit");
    AssignmentPassSettings s = hydrocarbon_pass(1);  // the top-down rule is not read
    s.min_limit = 3;
    ASSERT_EQ(no_hit_assignment_pass(s, odd, even, groups), PassResult::done);
    EXPECT_EQ(console_count("Not enough members to assign."), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(odd.array[size_t(i)].formula, "No Hit");
    for (int i = 3; i < 7; ++i) {
        ASSERT_NE(odd.array[size_t(i)].hit, nullptr);
        EXPECT_EQ(odd.array[size_t(i)].hit->counts[hit_c], 30 + i - 3);
    }
    EXPECT_EQ(groups[0].odd, 1);
    EXPECT_EQ(groups[0].series_number, 1);
    EXPECT_EQ(groups[0].assigned, 1);
    for (const KendrickRecord& r : odd.array)
        EXPECT_EQ(r.isotope_flags, (std::array<std::int32_t, 4>{}));

    // A series given a formula by hand (its group not marked) keeps it.
    ASSERT_EQ(full_assignment_pass(none, odd, even, groups), PassResult::done);
    FormulaCandidate hand;
    hand.c.best = 21;
    hand.h.best = 33;
    SeriesHit how;
    assign_single_hit(odd, 1, 1, hand, how, element_mass_table(s.search));
    const std::string fixed = odd.array[0].formula;
    s.min_limit = 1;
    ASSERT_EQ(no_hit_assignment_pass(s, odd, even, groups), PassResult::done);
    EXPECT_EQ(odd.array[0].formula, fixed);
    EXPECT_EQ(odd.array[0].hit->counts[hit_c], 20);
    EXPECT_EQ(odd.array[4].hit->counts[hit_c], 31);  // the other series was searched

    // Groups of lists built before: nothing read past the lists, nothing assigned.
    KendrickList rebuilt = make_list(parent_series(0, {100, 300}));
    ASSERT_EQ(no_hit_assignment_pass(s, rebuilt, even, groups), PassResult::done);
    for (const KendrickRecord& r : rebuilt.array)
        EXPECT_TRUE(r.formula.empty());
}

TEST_F(KendrickAssignment, ToleranceWarningOncePerPass)
{
    const auto build = [](KendrickList& odd, KendrickList& even) {
        odd = make_list(parent_series(0, {100, 300, 200}, 40));
        even = make_list(parent_series(0, {50, 60}, 45));
    };
    AssignmentPassSettings s = hydrocarbon_pass(0);
    s.search.mass_accuracy = 2000;  // 1.1 u at m/z 560
    s.search.max_iter = 3;
    KendrickList odd, even;
    std::vector<KendrickGroup> groups;
    {
        build(odd, even);
        std::vector<KendrickGroup> before(1);
        before[0].series_number = 7;
        groups = before;
        PopupResponder popups;
        popups.confirm(1);  // Yes: quit
        EXPECT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::quit);
        EXPECT_EQ(popups.count(kToleranceWarningText), 1);
        EXPECT_EQ(popups.log().size(), 1u);
        for (const KendrickList* l : {&odd, &even})
            for (const KendrickRecord& r : l->array)
                EXPECT_TRUE(r.formula.empty());
        ASSERT_EQ(groups.size(), 1u);  // the table of the last pass stays
        EXPECT_EQ(groups[0].series_number, 7);
    }
    {
        build(odd, even);
        PopupResponder popups;
        popups.confirm(0);  // No: every search runs, nothing more asked
        EXPECT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_EQ(popups.count(kToleranceWarningText), 1);
        EXPECT_EQ(popups.count(kSlowTechniqueBatchText), 1);
        EXPECT_EQ(popups.log().size(), 2u);
        for (const KendrickList* l : {&odd, &even})
            for (const KendrickRecord& r : l->array)
                EXPECT_FALSE(r.formula.empty());
        // The No-Hit pass asks its own once.
        for (KendrickGroup& g : groups)
            g.assigned = 0;
        clear_assignments(odd);
        clear_assignments(even);
        popups.clear_log();
        popups.confirm(0);
        s.min_limit = 1;
        EXPECT_EQ(no_hit_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_EQ(popups.count(kToleranceWarningText), 1);
        EXPECT_EQ(popups.log().size(), 2u);
    }
    {
        build(odd, even);
        PopupResponder popups;
        popups.confirm(1);
        s.search.reporter.unattended = 1;  // a remote job: no popup, the pass assigns
        console_clear();
        EXPECT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_EQ(console_count(kToleranceWarningText), 1);
        EXPECT_EQ(console_count(kSlowTechniqueBatchText), 1);
        EXPECT_FALSE(odd.array[0].formula.empty());
    }
    {
        // Below 1 u nothing is asked.
        build(odd, even);
        PopupResponder popups;
        s.search.reporter.unattended = 0;
        s.search.mass_accuracy = 1;
        EXPECT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_TRUE(popups.log().empty());
    }
}

TEST_F(KendrickAssignment, EmptyListsAndRarelyUsedMembers)
{
    KendrickList odd, even;
    odd.series_count = even.series_count = 1;
    odd.series_starts = even.series_starts = {0, -1};
    std::vector<KendrickGroup> groups(2);
    EXPECT_EQ(full_assignment_pass(hydrocarbon_pass(1), odd, even, groups), PassResult::done);
    EXPECT_TRUE(groups.empty());
    const ElementMassTable t = element_mass_table(FormulaSearchSettings{});
    // A list without records reports one series: nothing is read.
    EXPECT_EQ(isotope_rules(odd, even, 1.0, t), 0);

    // Each finder locates its own target.
    const double mz = ion_mz(counts(20, 31, 1));
    KendrickList l = make_list({{c13_target(mz, t), 0, 5, 5},
                                {c13x2_target(mz, t), 1, 5, 5},
                                {s34_target(mz, t), 2, 5, 5},
                                {s34_c13_target(mz, t), 3, 5, 5}});
    using Finder = int (*)(const KendrickList&, double, double, double, const ElementMassTable&,
                           std::vector<int>&, int&, double&);
    const Finder finders[] = {find_c13_isotope, find_2c13_isotope, find_s34_isotope,
                              find_s34_c13_isotope};
    for (int k = 0; k < 4; ++k) {
        std::vector<int> matches;
        int best = -1;
        double target = 0;
        EXPECT_EQ(finders[k](l, mz, 1.0, 10, t, matches, best, target), 1);
        EXPECT_EQ(best, k);
    }
    EXPECT_NEAR(c13_target(mz, t) - mz, 1.003354838, 1e-9);
    EXPECT_NEAR(s34_c13_target(mz, t) - mz, 1.995796141 + 1.003354838, 1e-8);

    // Each writer writes its atoms and marks the group it wrote.
    KendrickList parents = make_list({{mz, 0, 100, 100}, {1, 1, 1, 1}, {2, 2, 1, 1}});
    FormulaCandidate cand;
    cand.c.best = 20;
    cand.h.best = 31;
    cand.s.best = 1;
    assign_single_hit(parents, 1, 0, cand, SeriesHit{}, t);
    KendrickList others = make_list({{3, 0, 1, 1}, {4, 1, 1, 1}});
    std::vector<KendrickGroup> g;
    RankKendrickGroups(parents, others, g);
    IsotopeRuleContext ctx = make_isotope_context(hydrocarbon_pass(1), parents, others, g);
    EXPECT_EQ(assign_2c13_isotope(ctx, 1, 0, 1, 1.0, 2), 0);
    EXPECT_EQ(parents.array[1].hit->counts, counts(18, 31, 1, 2));
    EXPECT_EQ(parents.array[1].formula.rfind("#*,C", 0), 0u) << parents.array[1].formula;
    EXPECT_EQ(assign_s34_isotope(ctx, 1, 0, 2, 2.0, 1), 0);
    EXPECT_EQ(parents.array[2].hit->counts, counts(20, 31, 0, 0, 1));
    EXPECT_EQ(assign_s34_c13_isotope(ctx, 0, 0, 1, 4.0, 1), 0);
    EXPECT_EQ(others.array[1].hit->counts, counts(19, 31, 0, 1, 1));
    EXPECT_EQ(others.array[1].confidence, 102);
    EXPECT_EQ(assign_c13_isotope(ctx, 0, 0, 0, 3.0, 1), 3);  // the rank of its group
    EXPECT_EQ(others.array[0].hit->counts, counts(19, 31, 1, 1));
    EXPECT_EQ(others.array[0].isotope_flags[flag_13c], kAssigned13C);
    EXPECT_EQ(others.array[0].confidence, 101);
    ASSERT_EQ(g.size(), 5u);
    for (size_t k = 0; k < g.size(); ++k)
        EXPECT_EQ(g[k].assigned, k == 0 ? 0 : -1);

    // The 13C flag inside the window only.
    KendrickList m = make_list({{401.0033548, 0, 1, 1}, {401.0045, 0, 1, 1}, {401.0034, 1, 1, 1}});
    EXPECT_EQ(match_c13_isotope(m, 0, 1, 400.0, 1.0), 1);
    EXPECT_EQ(m.array[0].isotope_flags[flag_13c], kAssigned13C);
    EXPECT_EQ(m.array[1].isotope_flags[flag_13c], 0);
    EXPECT_EQ(m.array[2].isotope_flags[flag_13c], 0);  // outside the range given

    for (int (*stub)() :
         {verify_c13_coverage, verify_2c13_coverage, verify_s34_coverage, verify_s34_c13_coverage,
          match_2c13_isotope, match_s34_isotope, match_s34_c13_isotope})
        EXPECT_EQ(stub(), 1);
    EXPECT_EQ(assign_no_hit(), 0);

    // The rank of the group holding a record, or -1.
    std::vector<KendrickGroup> ranked;
    RankKendrickGroups(make_list({{1, 0, 1, 1}, {2, 1, 5, 1}, {3, 1, 4, 1}}), KendrickList{},
                       ranked);
    EXPECT_EQ(SetKenrankAssigned(1, 2, ranked, int(ranked.size())), 0);
    EXPECT_EQ(ranked[0].assigned, -1);
    EXPECT_EQ(SetKenrankAssigned(0, 0, ranked, int(ranked.size())), -1);
    EXPECT_EQ(SetKenrankAssigned(1, 0, ranked, 1), -1);

    // No spectrum, no S/N.
    EXPECT_EQ(CalculateSN(KendrickRecord{}, nullptr), 0);
}

// The synthetic petroleum list with the start values and the top-down rule: the monoisotopic
// peaks get their generated formulas, and the 13C series of the series whose 13C peaks the
// rules expect are marked as such instead of being searched.
TEST_F(KendrickAssignment, SyntheticPetroleumList)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(2000);
    KendrickList odd, even;
    ASSERT_EQ(
        kendrick_calculate(list.rows, int(list.rows.size()), list.spectrum, -1, {}, odd, even), 0);
    AssignmentPassSettings s;
    s.search.topdown = 1;
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);

    std::vector<const KendrickRecord*> by_row(list.peaks.size(), nullptr);
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array)
            by_row[size_t(r.peak_index)] = &r;
    const auto generated = [](const PetroleumPeak& p) {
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
        Counts k = counts(p.carbons, 2 * p.carbons + 2 + n - 2 * p.dbe + 1, su);
        k[hit_n] = n;
        k[hit_o] = o;
        return k;
    };
    const auto carries = [](const KendrickRecord* r, Counts k) {
        return r && r->assigned > 0 && r->hit && r->hit->counts == k;
    };
    int mono = 0, mono_right = 0, low = 0, low_right = 0;
    // Parent of each 13C peak: the monoisotopic peak of the same ion.
    std::map<std::tuple<int, int>, size_t> mono_of;  // (series, carbons) -> row
    for (size_t i = 0; i < list.peaks.size(); ++i) {
        const PetroleumPeak& p = list.peaks[i];
        if (p.kind != peak_mono)
            continue;
        mono_of[{p.series, p.carbons}] = i;
        const bool right = carries(by_row[i], generated(p));
        ++mono;
        mono_right += right;
        if (p.measured_mz < 600) {
            ++low;
            low_right += right;
        }
    }
    int expected13c = 0, marked13c = 0, as_13c = 0, all13c = 0, all_marked = 0;
    for (size_t i = 0; i < list.peaks.size(); ++i) {
        const PetroleumPeak& p = list.peaks[i];
        if (p.kind != peak_13c)
            continue;
        const KendrickRecord* r = by_row[i];
        // An isotopologue series, never searched. A 13C peak that an isotopologue of another
        // series overlaps within the tolerance (N1 13C and S1 34S, say) may be written as that.
        const bool marked = r->assigned == -1 && (r->confidence == 101 || r->confidence == 102);
        ++all13c;
        all_marked += marked;
        const auto parent = mono_of.find({p.series, p.carbons});
        if (parent == mono_of.end())
            continue;
        const KendrickRecord* pr = by_row[parent->second];
        if (pr->isotope_flags[flag_13c] != 1 || !carries(pr, generated(list.peaks[parent->second])))
            continue;
        ++expected13c;
        marked13c += marked;
        as_13c += marked && r->confidence == 101;
        EXPECT_TRUE(marked) << p.class_name << " DBE " << p.dbe << " C" << p.carbons << " 13C at "
                            << p.measured_mz << ": " << r->formula;
    }
    std::printf("monoisotopic: %d of %d carry their formula (%d of %d below m/z 600); 13C: %d of "
                "%d expected marked (%d as 13C), %d of %d in all\n",
                mono_right, mono, low_right, low, marked13c, expected13c, as_13c, all_marked,
                all13c);
    EXPECT_GE(low_right, 0.95 * low);
    EXPECT_GT(expected13c, 50);
}

// The class check of a filtered pass. At 10 ppm the middle member of a C29..C31 series has
// three candidates, best first: C30H51 (HC), C27H55S (S1), C25H51N2O2 (N2 O2). A rejected class
// is passed over for the next best; with every class rejected the series is No Hit.
TEST_F(KendrickAssignment, ClassCheckPassesOverRejectedCandidates)
{
    const auto settings = [] {
        AssignmentPassSettings s = hydrocarbon_pass(0);
        s.search.nitrogen = {0, 2};
        s.search.oxygen = {0, 2};
        s.search.sulfur = {0, 2};
        s.search.mass_accuracy = 10;
        return s;
    };
    // The middle member is the test peak: the first one's S/N is below the pass's 10.
    const auto fixture = [] { return make_list(parent_series(0, {5, 300, 200}, 29)); };
    const auto pass = [&](const std::function<bool(const std::string&)>& check) {
        AssignmentPassSettings s = settings();
        s.search.class_check = check;
        KendrickList odd = fixture(), even;
        std::vector<KendrickGroup> groups;
        EXPECT_EQ(full_assignment_pass(s, odd, even, groups), PassResult::done);
        EXPECT_EQ(groups.size(), 1u);
        return std::make_pair(std::move(odd), groups.empty() ? -9 : groups[0].assigned);
    };

    // Without a check, and with one that accepts everything, the same bytes.
    std::vector<std::string> seen;
    const auto [plain, plain_hits] = pass(nullptr);
    const auto [all, all_hits] = pass([&seen](const std::string& c) {
        seen.push_back(c);
        return true;
    });
    EXPECT_EQ(plain_hits, 3);
    EXPECT_EQ(all_hits, 3);
    for (size_t i = 0; i < plain.array.size(); ++i)
        EXPECT_EQ(outcome(plain.array[i]), outcome(all.array[i]));
    EXPECT_EQ(seen, (std::vector<std::string>{"HC", "S1 ", "N2 O2 "}));  // the classes asked

    const struct {
        std::vector<std::string> rejected;
        int hits;
        Counts written;  // of the middle member; all zero: No Hit
        std::string class_text;
    } cases[] = {
        {{"HC"}, 2, counts(27, 55, 1), ",S1 "},
        {{"S1 "}, 2, counts(30, 51), ",HC"},
        {{"HC", "S1 "},
         1,
         [] {
             Counts k = counts(25, 51);
             k[hit_n] = 2;
             k[hit_o] = 2;
             return k;
         }(),
         ",N2 O2 "},
        {{"HC", "S1 ", "N2 O2 "}, 0, Counts{}, ","},
    };
    for (const auto& c : cases) {
        const auto [odd, hits] = pass([&c](const std::string& cls) {
            return std::find(c.rejected.begin(), c.rejected.end(), cls) == c.rejected.end();
        });
        SCOPED_TRACE(c.class_text);
        EXPECT_EQ(hits, c.hits);
        const KendrickRecord& mid = odd.array[1];
        EXPECT_EQ(mid.class_text, c.class_text);
        if (c.hits == 0) {
            for (const KendrickRecord& r : odd.array) {
                EXPECT_EQ(r.formula, "No Hit");
                EXPECT_EQ(r.assigned, 0);
            }
            continue;
        }
        ASSERT_NE(mid.hit, nullptr);
        EXPECT_EQ(mid.hit->counts, c.written);
        // One accepted candidate is a sure hit, several a guess.
        EXPECT_EQ(mid.confidence, c.hits == 1 ? 100 : 50);
        // The series follows its member.
        ASSERT_NE(odd.array[0].hit, nullptr);
        EXPECT_EQ(odd.array[0].hit->counts[hit_c], c.written[hit_c] - 1);
    }
}
