/*
 * Checks the batch formula calculator (molecal_panel) and the single-peak calculator
 * (molecaluno_panel), and the search functions that read their settings from whichever of them is
 * loaded. The static_asserts pin the control numbers that other commands set by number. SetUp
 * loads both panels fresh for each test. Tests that discard one set its handle to -1, so the
 * functions fall back to start settings and TearDown skips it. Helpers compute ion masses from
 * element counts, put one odd series and one even record in the Kendrick lists, and read back the
 * single panel's result list as label and value pairs.
 */
#include "formula/ui/formula_calculator.h"

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The control numbers other commands (the remote job, the quick calibration) set by number.
static_assert(MOLECAL == 1 && MOLECALUNO == 1);
static_assert(MOLECAL_C_MIN == 2 && MOLECAL_C_MAX == 21 && MOLECAL_H_MIN == 22 &&
              MOLECAL_H_MAX == 23 && MOLECAL_N_MIN == 24 && MOLECAL_N_MAX == 25 &&
              MOLECAL_O_MIN == 26 && MOLECAL_O_MAX == 27 && MOLECAL_S_MIN == 28 &&
              MOLECAL_S_MAX == 29 && MOLECAL_P_MIN == 30 && MOLECAL_P_MAX == 31);
// The user slots are not in slot order: slot 6 sits at 40 and 41 and slot 5 at 45 and 46, both
// between slots 1 and 2.
static_assert(MOLECAL_USER_MIN_1 == 34 && MOLECAL_USER_MAX_1 == 35 && MOLECAL_USER_MIN_2 == 42 &&
              MOLECAL_USER_MAX_2 == 47 && MOLECAL_USER_MIN_3 == 50 && MOLECAL_USER_MAX_3 == 51 &&
              MOLECAL_USER_MIN_4 == 54 && MOLECAL_USER_MAX_4 == 55 && MOLECAL_USER_MIN_5 == 45 &&
              MOLECAL_USER_MAX_5 == 46 && MOLECAL_USER_MIN_6 == 40 && MOLECAL_USER_MAX_6 == 41);
static_assert(MOLECAL_USER_TEXT_3 == 48 && MOLECAL_USER_MASS_3 == 49 &&
              MOLECAL_USER3_VALENCE == 6 && MOLECAL_USER_TEXT_4 == 52 &&
              MOLECAL_USER_MASS_4 == 53 && MOLECAL_USER4_VALENCE == 3 && MOLECAL_RADICALS == 70 &&
              MOLECAL_TOPDOWN == 68 && MOLECAL_CALC_FORM == 65);
// The single panel keeps the batch panel's element order at lower numbers, its C range ending at
// 15 instead of 21.
static_assert(MOLECALUNO_C_MIN == 2 && MOLECALUNO_C_MAX == 15 && MOLECALUNO_H_MIN == 16 &&
              MOLECALUNO_H_MAX == 17 && MOLECALUNO_N_MIN == 18 && MOLECALUNO_N_MAX == 19 &&
              MOLECALUNO_O_MIN == 20 && MOLECALUNO_O_MAX == 21 && MOLECALUNO_S_MIN == 22 &&
              MOLECALUNO_S_MAX == 23 && MOLECALUNO_P_MIN == 24 && MOLECALUNO_P_MAX == 25);
static_assert(MOLECALUNO_USER_MIN_1 == 28 && MOLECALUNO_USER_MAX_1 == 29 &&
              MOLECALUNO_USER_MIN_2 == 36 && MOLECALUNO_USER_MAX_2 == 41 &&
              MOLECALUNO_USER_MIN_3 == 44 && MOLECALUNO_USER_MAX_3 == 45 &&
              MOLECALUNO_USER_MIN_4 == 48 && MOLECALUNO_USER_MAX_4 == 49 &&
              MOLECALUNO_USER_MIN_5 == 39 && MOLECALUNO_USER_MAX_5 == 40 &&
              MOLECALUNO_USER_MIN_6 == 34 && MOLECALUNO_USER_MAX_6 == 35);
static_assert(MOLECALUNO_USER_TEXT_3 == 42 && MOLECALUNO_USER_MASS_3 == 43 &&
              MOLECALUNO_USER3_VALENCE == 6 && MOLECALUNO_USER_TEXT_4 == 46 &&
              MOLECALUNO_USER_MASS_4 == 47 && MOLECALUNO_USER4_VALENCE == 3 &&
              MOLECALUNO_RADICALS == 66 && MOLECALUNO_CALC_FORM == 64);
// Controls that only the single panel has, among them the result list (95) and the
// theoretical-mass display (112).
static_assert(MOLECALUNO_MASS_ACCURACY == 50 && MOLECALUNO_NEG == 51 && MOLECALUNO_NEU == 53 &&
              MOLECALUNO_SORT == 54 && MOLECALUNO_POS == 55 && MOLECALUNO_RECAL_2 == 60 &&
              MOLECALUNO_RECAL_3 == 61 && MOLECALUNO_RECAL == 62 && MOLECALUNO_FORMULA == 95 &&
              MOLECALUNO_MZ == 96 && MOLECALUNO_OP_INDEX == 103 && MOLECALUNO_KENINDEX == 104 &&
              MOLECALUNO_ODDEVEN == 105 && MOLECALUNO_QUICK == 107 && MOLECALUNO_HIDE == 108 &&
              MOLECALUNO_PROCESSED == 109 && MOLECALUNO_PROCESS == 110 &&
              MOLECALUNO_UPMASS == 111 && MOLECALUNO_THEORMASS == 112);

namespace {

// Carbon counts as exactly 12; a positive ion loses one electron mass and a negative ion gains
// one, so C20H32N positive is 240 + 32·kMassH + kMassN − kMassElectron.
double ion_mass(int c, int h, int n, IonMode mode)
{
    double m = c * 12.0 + h * kMassH + n * kMassN;
    if (mode == IonMode::positive)
        m -= kMassElectron;
    else if (mode == IonMode::negative)
        m += kMassElectron;
    return m;
}

// One odd series of two records a CH2 apart and one even record.
void make_lists(double mz)
{
    // The second odd record sits one series step above the first, so a search gives it one CH2
    // more; the even record is 1 above and is expected to stay unassigned.
    for (int i = 0; i < 2; ++i) {
        KendrickRecord r;
        r.mz = mz + i * kSeriesStep;
        r.series = 0;
        odd_kendrick.array.push_back(std::move(r));
    }
    odd_kendrick.count = 2;
    KendrickRecord e;
    e.mz = mz + 1;
    e.series = 0;
    even_kendrick.array.push_back(std::move(e));
    even_kendrick.count = 1;
}

// Label and value of each item in the single panel's formula list, in list order.
std::vector<std::pair<std::string, double>> result_list()
{
    std::vector<std::pair<std::string, double>> out;
    int n = 0;
    get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, n);
    for (int i = 0; i < n; ++i) {
        std::string label;
        double value = 0;
        get_list_label(molecaluno_panel, MOLECALUNO_FORMULA, i, label);
        get_list_value(molecaluno_panel, MOLECALUNO_FORMULA, i, value);
        out.emplace_back(label, value);
    }
    return out;
}

// Only carbon, hydrogen and nitrogen on a calculator.
void organic_only(int panel, int n_max, int o_max, int s_max, const int* users)
{
    const int n = panel == molecal_panel ? MOLECAL_N_MAX : MOLECALUNO_N_MAX;
    const int o = panel == molecal_panel ? MOLECAL_O_MAX : MOLECALUNO_O_MAX;
    const int s = panel == molecal_panel ? MOLECAL_S_MAX : MOLECALUNO_S_MAX;
    set_ctrl_val(panel, n, n_max);
    set_ctrl_val(panel, o, o_max);
    set_ctrl_val(panel, s, s_max);
    for (int u = 0; u < 6; ++u)
        set_ctrl_val(panel, users[u], 0);
}

constexpr int kMolecalIsotopes[6] = {MOLECAL_ISOTOPE_1, MOLECAL_ISOTOPE_2, MOLECAL_ISOTOPE_3,
                                     MOLECAL_ISOTOPE_4, MOLECAL_ISOTOPE_5, MOLECAL_ISOTOPE_6};
constexpr int kUnoIsotopes[6] = {MOLECALUNO_ISOTOPE_1, MOLECALUNO_ISOTOPE_2, MOLECALUNO_ISOTOPE_3,
                                 MOLECALUNO_ISOTOPE_4, MOLECALUNO_ISOTOPE_5, MOLECALUNO_ISOTOPE_6};

// Compares field by field every setting the searches read, streaming the user slot index with any
// failure.
void expect_same(const FormulaSearchSettings& a, const FormulaSearchSettings& b)
{
    const auto same_range = [](const ElementRange& x, const ElementRange& y) {
        return x.min == y.min && x.max == y.max;
    };
    EXPECT_TRUE(same_range(a.carbon, b.carbon));
    EXPECT_TRUE(same_range(a.hydrogen, b.hydrogen));
    EXPECT_TRUE(same_range(a.nitrogen, b.nitrogen));
    EXPECT_TRUE(same_range(a.oxygen, b.oxygen));
    EXPECT_TRUE(same_range(a.sulfur, b.sulfur));
    EXPECT_TRUE(same_range(a.phosphorus, b.phosphorus));
    for (size_t u = 0; u < 6; ++u) {
        EXPECT_EQ(a.users[u].symbol, b.users[u].symbol) << u;
        EXPECT_DOUBLE_EQ(a.users[u].mass, b.users[u].mass) << u;
        EXPECT_EQ(a.users[u].min, b.users[u].min) << u;
        EXPECT_EQ(a.users[u].max, b.users[u].max) << u;
        EXPECT_EQ(a.users[u].valence, b.users[u].valence) << u;
        EXPECT_EQ(a.users[u].enabled, b.users[u].enabled) << u;
    }
    EXPECT_DOUBLE_EQ(a.mass_accuracy, b.mass_accuracy);
    EXPECT_EQ(a.max_iter, b.max_iter);
    EXPECT_EQ(a.dbe, b.dbe);
    EXPECT_EQ(a.radicals, b.radicals);
    EXPECT_EQ(a.show_all, b.show_all);
    EXPECT_EQ(a.multi_usr_elements, b.multi_usr_elements);
    EXPECT_EQ(a.topdown, b.topdown);
    EXPECT_DOUBLE_EQ(a.a, b.a);
    EXPECT_DOUBLE_EQ(a.b, b.b);
    EXPECT_DOUBLE_EQ(a.c, b.c);
    EXPECT_EQ(a.ion_mode, b.ion_mode);
    EXPECT_EQ(a.sort, b.sort);
    EXPECT_EQ(a.ignore_overs, b.ignore_overs);
}

class FormulaCalculator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_formula();
    }

    // The panels are loaded into the globals the code under test reads; failing to load ends the
    // test in SetUp.
    void SetUp() override
    {
        reset_program_state();
        console_clear();
        molecal_panel = load_panel(0, "Formula Calculator.uir", MOLECAL);
        molecaluno_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
        ASSERT_GT(molecal_panel, 0);
        ASSERT_GT(molecaluno_panel, 0);
    }

    void TearDown() override
    {
        // Handles set to -1 by tests that discarded a panel early are skipped.
        if (molecal_panel > 0)
            discard_panel(molecal_panel);
        if (molecaluno_panel > 0)
            discard_panel(molecaluno_panel);
        reset_program_state();
    }
};

}  // namespace

// The panels start with the start values the searches use without them.
TEST_F(FormulaCalculator, PanelsStartWithTheStartValues)
{
    // The batch panel's values equal a default FormulaSearchSettings, and the single panel's equal
    // the single-search start settings.
    expect_same(molecal_search_settings(), FormulaSearchSettings{});
    expect_same(molecaluno_search_settings(), single_search_start_settings());
    EXPECT_EQ(ctrl_string(molecal_panel, MOLECAL_USER_TEXT_3), "Na");
    EXPECT_DOUBLE_EQ(ctrl_double(molecal_panel, MOLECAL_ASSIGN_SN), 10.0);
    EXPECT_DOUBLE_EQ(ctrl_double(molecaluno_panel, MOLECALUNO_UPMASS), 2000.0);
    EXPECT_DOUBLE_EQ(ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS), -1.0);
    std::string title;
    get_panel_attr(molecal_panel, ATTR_TITLE, title);
    EXPECT_EQ(title, "Molecular Formula Calculator");

    // What the panel holds at the moment of the call counts.
    set_ctrl_val(molecal_panel, MOLECAL_USER_MASS_2, 34.5);
    set_ctrl_val(molecal_panel, MOLECAL_NEU, 1);
    set_ctrl_val(molecal_panel, MOLECAL_POS, 0);
    set_ctrl_val(molecal_panel, MOLECAL_TOPDOWN, 1);
    set_ctrl_val(molecal_panel, MOLECAL_USER_TEXT_4, "");
    const FormulaSearchSettings s = molecal_search_settings();
    EXPECT_EQ(s.ion_mode, IonMode::neutral);
    EXPECT_EQ(s.topdown, 1);
    ElementMassTable t{};
    // FillInMasslist reads the batch panel, where the second user slot now holds 34.5.
    EXPECT_EQ(FillInMasslist(t), 0);
    EXPECT_DOUBLE_EQ(t[element_user1 + 1], 34.5);
    // FillInMasslist2 reads the single panel, whose second slot still holds kMass34S and whose
    // third reads 0.
    EXPECT_EQ(FillInMasslist2(t), 0);
    EXPECT_DOUBLE_EQ(t[element_user1 + 1], kMass34S);
    EXPECT_DOUBLE_EQ(t[element_user1 + 2], 0);
}

TEST_F(FormulaCalculator, BatchSearchFromThePanel)
{
    // Nitrogen up to 1, no oxygen, sulfur or isotope slots, so C20H32N is the formula the batch
    // search should give the first record.
    organic_only(molecal_panel, 1, 0, 0, kMolecalIsotopes);
    const double mz = ion_mass(20, 32, 1, IonMode::positive);
    make_lists(mz);
    EXPECT_EQ(find_masses(mz, 0, 1.0, 1, 10000, 10000, 1, 0), 1);
    const KendrickRecord& r = odd_kendrick.array[0];
    // The 18 trailing commas are the empty fields after the three filled elements in the formula
    // text.
    EXPECT_EQ(r.formula, ",C,20,H,32,N,1," + std::string(18, ','));
    EXPECT_EQ(odd_kendrick.array[1].formula.substr(0, 11), ",C,21,H,34,");
    EXPECT_EQ(r.class_text, ",N1 ");
    EXPECT_NEAR(r.theoretical_mass, mz, 1e-9);
    EXPECT_EQ(even_kendrick.array[0].formula, "");

    // The panel's ion mode, not the flag, is the mode of the search and of the written mass.
    set_ctrl_val(molecal_panel, MOLECAL_POS, 0);
    set_ctrl_val(molecal_panel, MOLECAL_NEU, 1);
    // Radicals allowed, so the neutral C20H31N with its odd hydrogen count can be found; the
    // written mass is the neutral one.
    set_ctrl_val(molecal_panel, MOLECAL_RADICALS, 1);
    const double neutral = ion_mass(20, 31, 1, IonMode::neutral);
    odd_kendrick.array[0].mz = neutral;
    EXPECT_EQ(find_masses(neutral, 0, 1.0, 1, 10000, 10000, 1, 0), 1);
    EXPECT_NEAR(odd_kendrick.array[0].theoretical_mass, neutral, 1e-9);

    // Without the panel: the start values, and the mode of the flag.
    discard_panel(molecal_panel);
    // Marks the panel gone so TearDown does not discard it a second time.
    molecal_panel = -1;
    const double negative = ion_mass(20, 29, 0, IonMode::negative);
    odd_kendrick.array[0].mz = negative;
    // At least one hit, since without the panel the start settings bound the search.
    EXPECT_GE(find_masses(negative, 0, 1.0, 1, 10000, 10000, 0, 0), 1);
    EXPECT_NEAR(odd_kendrick.array[0].theoretical_mass, negative, 1e-9);
}

TEST_F(FormulaCalculator, SinglePeakListAndAssign)
{
    // Nitrogen up to 2 and show-all on give more than one candidate in the list; -1 as the sixth
    // argument lists candidates instead of assigning one.
    organic_only(molecaluno_panel, 2, 0, 0, kUnoIsotopes);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_SHOW_ALL, 1);
    const double mz = ion_mass(20, 32, 1, IonMode::positive);
    make_lists(mz);
    const int found = find_masses_single(mz, 200.0, 10000, 10000, 1, -1, 1, 0, 0);
    ASSERT_GT(found, 1);
    const auto unsorted = result_list();
    ASSERT_EQ(int(unsorted.size()), found);
    // Each label starts with the same leading sequence and contains the formula part; every value
    // is non-negative.
    for (const auto& [label, value] : unsorted) {
        EXPECT_EQ(label.rfind("\033p1l", 0), 0u);
        EXPECT_NE(label.find("\033p220lC,"), std::string::npos);
        EXPECT_GE(value, 0);
    }

    // Sorted by |ppm|: the values become the positions before the sort.
    clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_SORT, 1);
    EXPECT_EQ(find_masses_single(mz, 200.0, 10000, 10000, 1, -1, 1, 0, 0), found);
    const auto sorted = result_list();
    ASSERT_EQ(sorted.size(), unsorted.size());
    double last = -1;
    // Each sorted value indexes the unsorted list, and the unsorted values must not fall along the
    // sorted order: if the exact formula sat at position 3 unsorted, the first sorted item carries
    // value 3.
    for (const auto& [label, value] : sorted) {
        const auto& before = unsorted[size_t(std::lround(value))];
        EXPECT_EQ(before.first, label);
        EXPECT_GE(before.second, last);
        last = before.second;
    }
    EXPECT_NE(sorted.front().first.find("C,20,H,32,N,1,"), std::string::npos);  // the exact one

    // Assign mode writes the chosen candidate and shows its mass.
    const int chosen = int(std::lround(sorted.front().second));
    clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
    EXPECT_EQ(find_masses_single(mz, 200.0, 10000, 10000, 1, chosen, 1, 0, found), found);
    EXPECT_TRUE(result_list().empty());
    EXPECT_NEAR(ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS), mz, 1e-6);
    EXPECT_EQ(odd_kendrick.array[0].formula.substr(0, 17), "*,C,20,H,32,N,1,,");
    // The assigned field holds the chosen position, or 1 when the position is 0.
    EXPECT_EQ(odd_kendrick.array[0].assigned, chosen == 0 ? 1 : chosen);

    // Nothing found: the one item "No Hit", value 1.
    clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
    // No formula fits 5.5 within 1.0, so nothing is counted but a single "No Hit" item with value
    // 1 is listed.
    EXPECT_EQ(find_masses_single(5.5, 1.0, 10000, 10000, 1, -1, 1, 0, 0), 0);
    const auto none = result_list();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].first, "No Hit");
    EXPECT_EQ(none[0].second, 1.0);

    // One item sorted keeps its place with value 0; WriteFormulatoPanel appends a line.
    clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
    FormulaCandidate c;
    for (UserCountBlock& u : c.user)
        u.symbol = "??";
    c.c.current = 6;
    c.h.current = 7;
    WriteFormulatoPanel(c, -2.5, 4);
    ASSERT_EQ(result_list().size(), 1u);
    EXPECT_EQ(result_list()[0].first, "\033p1l-2.5000\033p80lHC\033p220lC,6,H,7," +
                                          std::string(20, ',') + "\033p500l4.000000 ");
    // The item's value is 2.5, the size of the ppm error; after SortSingleFormCalc it becomes the
    // item's position, 0.
    EXPECT_EQ(result_list()[0].second, 2.5);
    EXPECT_EQ(SortSingleFormCalc(), 0);
    EXPECT_EQ(result_list()[0].second, 0);
}

// The warning through the popups, and unattended through the standard-I/O window.
TEST_F(FormulaCalculator, ToleranceWarningFromThePanels)
{
    // A tolerance of 1000 triggers the warning in both searches.
    make_lists(1000);
    {
        PopupResponder popups;
        popups.confirm(1);
        // The confirm answer of 1 stops the batch search at -1 with nothing written.
        EXPECT_EQ(find_masses(1000, 0, 1000, 1, 10000, 10000, 1, 0), -1);
        EXPECT_EQ(popups.count(kToleranceWarningText), 1);
        EXPECT_EQ(odd_kendrick.array[0].formula, "");
        popups.confirm(1);
        EXPECT_EQ(find_masses_single(1000, 1000, 10000, 10000, 1, -1, 1, 0, 0), -1);
        EXPECT_TRUE(result_list().empty());
    }
    {
        PopupResponder popups;
        // With a remote job running there is no popup: the search runs with MAX_ITER 3, fills the
        // list and writes one console line with the slow-technique text.
        remote_job_running = 1;
        set_ctrl_val(molecaluno_panel, MOLECALUNO_MAX_ITER, 3);
        EXPECT_GE(find_masses_single(1000, 1000, 10000, 10000, 1, -1, 1, 0, 0), 0);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_FALSE(result_list().empty());
        int lines = 0;
        for (const std::string& l : console_lines())
            lines += l.find(kSlowTechniqueSingleText) != std::string::npos;
        EXPECT_EQ(lines, 1);
    }
}

// The table of a written hit: the batch calculator's while it is loaded.
TEST_F(FormulaCalculator, TheoreticalMassTable)
{
    // A hit of C20 plus one atom in the third user slot; hydrogen is left at its default.
    KendrickRecord r;
    r.assigned = 1;
    r.mz = 300;
    r.hit = std::make_unique<FormulaHit>();
    r.hit->counts[hit_c] = 20;
    r.hit->counts[hit_user1 + 2] = 1;
    set_ctrl_val(molecal_panel, MOLECAL_USER_MASS_3, 23.0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_USER_MASS_3, 24.0);
    // With the batch panel loaded its slot-3 mass 23 is used: 240 + 23 = 263.
    EXPECT_NEAR(CalculateTheorMass(r, IonMode::neutral), 263.0, 1e-9);
    discard_panel(molecal_panel);
    molecal_panel = -1;
    // Only the single panel left, so its 24 is used: 264.
    EXPECT_NEAR(CalculateTheorMass(r, IonMode::neutral), 264.0, 1e-9);
    discard_panel(molecaluno_panel);
    molecaluno_panel = -1;
    // With neither panel the slot adds nothing, and the integer modes 1 and 0 subtract and add one
    // electron mass.
    EXPECT_NEAR(CalculateTheorMass(r, 1), 240.0 - kMassElectron, 1e-9);
    EXPECT_NEAR(CalculateTheorMass(r, 0), 240.0 + kMassElectron, 1e-9);

    // The writer of the isotope rules: confidence 101, marker "#," on the odd list.
    make_lists(241.0);
    FormulaCandidate c;
    for (UserCountBlock& u : c.user)
        u.symbol = "??";
    c.user[0].symbol = "13C";
    c.c.best = 19;
    c.h.best = 30;
    c.user[0].best = 1;
    // A C19H30 candidate with one 13C for the first odd record, assigned with confidence 101.
    assign_single_hit(0, c, 1, 101.0, 200, 1.0, IonMode::positive, -1);
    // The formula text starts with "#," and the 13C slot does not appear in the first 20
    // characters.
    EXPECT_EQ(odd_kendrick.array[0].formula.substr(0, 20), "#,C,19,H,30,,,,,,,,,");
    EXPECT_EQ(odd_kendrick.array[0].confidence, 101.0);
    EXPECT_EQ(odd_kendrick.array[0].assigned, -1);
    EXPECT_EQ(odd_kendrick.array[0].isotope_code, 1);
    // The second odd record, one series step up, gets 20 carbons, one more than the first.
    EXPECT_EQ(odd_kendrick.array[1].hit->counts[hit_c], 20);
}
