#include "formula/ui/calculator_panels.h"

#include "app/wiring.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/petro_panel.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

int visible(int panel)
{
    int v = -1;
    get_panel_attr(panel, ATTR_VISIBLE, v);
    return v;
}

int ctrl_visible(int panel, int control)
{
    int v = -1;
    get_ctrl_attr(panel, control, ATTR_VISIBLE, v);
    return v;
}

double dval(int panel, int control)
{
    double v = 0;
    get_ctrl_val(panel, control, v);
    return v;
}

double ion_mz(int c, int h) { return c * kMassC + h * kMassH - kMassElectron; }

// A hydrocarbon CH2 series per list: C20..C20+n-1 in the odd list, its 13C partners shifted.
KendrickList series_list(const std::vector<int>& series, double first_mz)
{
    KendrickList l;
    for (size_t i = 0; i < series.size(); ++i) {
        KendrickRecord r;
        r.series = series[i];
        r.mz = first_mz + 14.01565 * double(i);
        r.height = 100 + double(i);
        r.rel_abundance = 10;
        r.sn = 40;
        r.peak_index = int(i);
        l.array.push_back(std::move(r));
    }
    number_kendrick_series(l);
    return l;
}

class CalculatorPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_formula();
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
        saved_current = peak_panel_hooks().current;
        peak_panel_hooks().current = [this] {
            PeakCurrentSpectrum c;
            c.spectrum = has_spectrum ? &spectrum : nullptr;
            return c;
        };
        preferences = load_panel(0, "dadereri.uir", PREFTAB);
        ASSERT_TRUE(loaded(preferences));
        for (int page = 0; page < 5; ++page)
            get_panel_handle_from_tab_page(preferences, PREFTAB_TAB, page, preference_pages[page]);
        ASSERT_TRUE(loaded(petroup1_page));
        ASSERT_TRUE(loaded(petroupdat_page));
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        set_ctrl_val(parent_panel, PARENT_PETRO, 1);
    }

    void TearDown() override
    {
        peak_panel_hooks().current = saved_current;
        for (int* p : {&molecal_panel, &molecaluno_panel, &preferences, &parent_panel})
            if (loaded(*p))
                discard_panel(*p);
        close_kendrick_panels();
        reset_program_state();
    }

    void show_lists(KendrickList odd, KendrickList even)
    {
        odd_kendrick = std::move(odd);
        even_kendrick = std::move(even);
        prepare_kendrick_displays();
        fill_kendrick_displays(1);
        ASSERT_TRUE(loaded(kendrick_list_panel));
        ASSERT_TRUE(loaded(petro_table_page));
    }

    int open_batch()
    {
        formulacal_callback(kendrick_list_panel, KENDRICK_FORMLA_CALCULATOR, EVENT_COMMIT, nullptr,
                            0, 0);
        return molecal_panel;
    }

    // The single calculator from a line of the Kendrick list.
    int check_line(int line)
    {
        set_ctrl_index(kendrick_list_panel, KENDRICK_NUMBER, line);
        CheckFormulaCallback(kendrick_list_panel, KENDRICK_CHECKFORMULA, EVENT_COMMIT, nullptr, 0,
                             0);
        return molecaluno_panel;
    }

    // Check Formula of the petroleum panel on the active cell's row of tab page `index`.
    int check_page(int index, int page, int row)
    {
        set_ctrl_val(petro_panel, PETRO_TAB, index);
        if (row > 0)
            set_active_table_cell(page, 2, row, 1);
        return CheckFormulaCallback(petro_panel, PETRO_CHECKFORMULA, EVENT_COMMIT, nullptr, 0, 0);
    }

    ScanParams spectrum;
    bool has_spectrum = true;
    int preferences = -1;
    std::function<PeakCurrentSpectrum()> saved_current;
};

}  // namespace

// The batch calculator's ion mode follows the trap voltage (0 counts as negative), goes to the
// single calculator's page too, and without a spectrum stays as the preferences left it.
TEST_F(CalculatorPanels, BatchCalculatorPresetsTheIonModeFromTheTrapVoltage)
{
    show_lists(series_list({0, 0}, 300), {});
    struct Case {
        bool spectrum;
        double voltage;
        int pos;
    };
    set_ctrl_val(petroup1_page, PETROUP1_POS, 1);
    set_ctrl_val(petroup1_page, PETROUP1_NEG, 0);
    for (const Case& c :
         {Case{true, 0.0, 0}, Case{true, 2.5, 1}, Case{true, -3.0, 0}, Case{false, 0.0, 1}}) {
        has_spectrum = c.spectrum;
        spectrum.trap_voltage = c.voltage;
        set_ctrl_val(petroupdat_page, PETROUPDAT_NEU, 1);
        const int panel = open_batch();
        ASSERT_TRUE(loaded(panel));
        EXPECT_EQ(visible(panel), 1);
        EXPECT_EQ(ctrl_int(panel, MOLECAL_POS), c.pos) << c.voltage;
        EXPECT_EQ(ctrl_int(panel, MOLECAL_NEG), 1 - c.pos) << c.voltage;
        EXPECT_EQ(ctrl_int(panel, MOLECAL_NEU), 0);
        if (c.spectrum) {
            EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_POS), c.pos);
            EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_NEG), 1 - c.pos);
            EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_NEU), 0);
        } else {
            EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_NEU), 1) << "no preset to write";
        }
    }
    // Without petroleum mode nothing opens.
    const int before = molecal_panel;
    set_ctrl_val(parent_panel, PARENT_PETRO, 0);
    EXPECT_EQ(open_batch(), before);
    EXPECT_EQ(formulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0), -1);
}

// The unattended variant: one hidden panel however often, the preset mode, no preferences.
TEST_F(CalculatorPanels, BatchVariantLeavesOneHiddenPanel)
{
    spectrum.trap_voltage = 0;
    set_ctrl_val(petroup1_page, PETROUP1_C, 7);
    batchformulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    const int first = molecal_panel;
    ASSERT_TRUE(loaded(first));
    batchformulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(loaded(molecal_panel));
    EXPECT_FALSE(is_panel_handle(first));
    EXPECT_EQ(visible(molecal_panel), 0);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_NEG), 1);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_POS), 0);
    EXPECT_NE(ctrl_int(molecal_panel, MOLECAL_C_MAX), 7);
}

// Quit asks first; No keeps the panel. The ion-mode boxes go to the batch page.
TEST_F(CalculatorPanels, QuitAsksAndIonModeReachesThePage)
{
    const int panel = open_batch();
    ASSERT_TRUE(loaded(panel));
    set_charge(panel, MOLECAL_NEU, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_NEU), 1);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_POS) + ctrl_int(panel, MOLECAL_NEG), 0);
    EXPECT_EQ(ctrl_int(petroup1_page, PETROUP1_NEU), 1);
    EXPECT_EQ(ctrl_int(petroup1_page, PETROUP1_POS) + ctrl_int(petroup1_page, PETROUP1_NEG), 0);

    PopupResponder popups;
    popups.confirm(0);
    quit_callback(panel, MOLECAL_QUIT, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(molecal_panel, panel);
    EXPECT_EQ(popups.last().title, "Quit TAVIX Analysis");
    EXPECT_EQ(popups.last().text, "Are you sure to quit TAVIX Formula Calculator?");
    popups.confirm(1);
    quit_callback(panel, MOLECAL_QUIT, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(molecal_panel, -1);
    EXPECT_FALSE(is_panel_handle(panel));
}

// Save panel settings carries maxima, ion mode, tolerance and radicals into the next opening
// of the same calculator only; PROCESSED is saved but never restored.
TEST_F(CalculatorPanels, SavedSettingsCarryIntoTheSameCalculatorOnly)
{
    show_lists(series_list({0, 0, 0}, ion_mz(20, 31)), {});
    has_spectrum = false;
    int panel = open_batch();
    ASSERT_TRUE(loaded(panel));
    const int single_c = ctrl_int(petroupdat_page, PETROUPDAT_C);
    set_ctrl_val(panel, MOLECAL_C_MAX, 33);
    set_ctrl_val(panel, MOLECAL_S_MAX, 3);
    set_ctrl_val(panel, MOLECAL_USER_MAX_2, 1);
    set_charge(panel, MOLECAL_NEU, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(panel, MOLECAL_MASS_ACCURACY, 2.75);
    set_ctrl_val(panel, MOLECAL_RADICALS, 1);
    set_ctrl_val(panel, MOLECAL_SAVEELEMENTS, 1);
    calc_form(panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);

    panel = open_batch();
    EXPECT_EQ(ctrl_int(panel, MOLECAL_C_MAX), 33);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_S_MAX), 3);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_USER_MAX_2), 1);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_NEU), 1);
    EXPECT_DOUBLE_EQ(dval(panel, MOLECAL_MASS_ACCURACY), 2.75);
    EXPECT_EQ(ctrl_int(panel, MOLECAL_RADICALS), 1);
    EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_C), single_c) << "the other page is kept";

    // Without Save panel settings a Calculate leaves the page alone.
    set_ctrl_val(panel, MOLECAL_C_MAX, 44);
    calc_form(panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(open_batch(), MOLECAL_C_MAX), 33);

    // The single calculator: its own page, from its Calculate and its Close.
    int single = check_line(0);
    ASSERT_TRUE(loaded(single));
    EXPECT_EQ(ctrl_int(single, MOLECALUNO_C_MAX), single_c);
    set_ctrl_val(single, MOLECALUNO_C_MAX, 25);
    set_ctrl_val(single, MOLECALUNO_SAVEELEMENTS, 1);
    set_ctrl_val(single, MOLECALUNO_PROCESSED, 1);
    calc_form_single(single, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(petroupdat_page, PETROUPDAT_PROCESSED), 1);
    set_ctrl_val(single, MOLECALUNO_H_MAX, 55);
    Close_calc_form_single(single, MOLECALUNO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    single = check_line(0);
    EXPECT_EQ(ctrl_int(single, MOLECALUNO_C_MAX), 25);
    EXPECT_EQ(ctrl_int(single, MOLECALUNO_H_MAX), 55);
    EXPECT_EQ(ctrl_int(single, MOLECALUNO_PROCESSED), 0) << "follows the Processed page";
    EXPECT_EQ(ctrl_int(petroup1_page, PETROUP1_C), 33);
}

// The single calculator from list lines: breaks and the separator open nothing; a record line
// opens it on that record with Op-Index 4, where the user last moved it; its close box and its
// Close end a waiting No-Hit walk, a reopening by the program does not.
TEST_F(CalculatorPanels, SingleCalculatorFromTheListLines)
{
    show_lists(series_list({0, 1}, 300), series_list({0}, 301));
    EXPECT_EQ(check_line(1), -1);  // the break between the odd series
    EXPECT_EQ(check_line(4), -1);  // the separator
    bool printed = false;
    for (const std::string& line : console_lines())
        printed = printed || line.find("CheckFormulaCallBack") != std::string::npos;
    EXPECT_TRUE(printed);
    int panel = check_line(5);  // even record 1
    ASSERT_TRUE(loaded(panel));
    EXPECT_DOUBLE_EQ(dval(panel, MOLECALUNO_MZ), 301);
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_ODDEVEN), 0);
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_KENINDEX), 0);
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_OP_INDEX), 4);
    // A move is remembered for the next opening (the offscreen window system places shown
    // windows itself, so the place asked at opening is not read back here).
    set_panel_pos(panel, 140, 220);
    molepanel_single_callback(panel, EVENT_PANEL_MOVE, nullptr, 0, 0);
    EXPECT_EQ(molecaluno_top, 140);
    EXPECT_EQ(molecaluno_left, 220);
    molepanel_single_callback(panel, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(molecaluno_top, 140);
    panel = check_line(2);  // odd record 2
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_KENINDEX), 1);
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_ODDEVEN), 1);
    EXPECT_EQ(calc_single_done + nohit_walk_stop, 0) << "a reload is no close";

    set_panel_pos(panel, 170, 260);  // moved without a move report
    molepanel_single_callback(panel, EVENT_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(molecaluno_top, 170);
    EXPECT_EQ(molecaluno_left, 260);
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_FALSE(is_panel_handle(panel));
    EXPECT_EQ(calc_single_done, 1);
    EXPECT_EQ(nohit_walk_stop, 1);
    calc_single_done = nohit_walk_stop = 0;
    panel = check_line(0);
    Close_calc_form_single(panel, MOLECALUNO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_EQ(calc_single_done, 1);
    EXPECT_EQ(nohit_walk_stop, 1);
}

// From the petroleum panel: the Kendrick table's record rows open, its divider row and an
// empty table do not; the processed table finds the row's record inside its series; any other
// page refuses with -5.
TEST_F(CalculatorPanels, SingleCalculatorFromThePetroleumPages)
{
    show_lists(series_list({0, 0, 1, 1}, 300), series_list({0, 0, 0}, 301));
    const int table = petro_table_page;
    // Rows 1-4 odd, 5 the divider, 6-8 even.
    EXPECT_EQ(check_page(4, table, 5), 0);
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_EQ(check_page(4, table, 7), 0);
    ASSERT_TRUE(loaded(molecaluno_panel));
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_KENINDEX), 1);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_ODDEVEN), 0);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_OP_INDEX), 4);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_PROCESSED), 0);
    Close_calc_form_single(molecaluno_panel, MOLECALUNO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);

    for (int page_index : {0, 1, 2})
        EXPECT_EQ(check_page(page_index, -1, 0), -5);

    // A processed table as the petroleum processing writes it (m/z in 2, parity in 8, series
    // in 11): the last odd record, an m/z nothing has, a series past the list.
    const int processed = petro_page3;
    set_panel_attr(processed, ATTR_VISIBLE, 1);
    insert_table_rows(processed, 2, -1, 3);
    const struct {
        double mz;
        int parity, series;
    } rows[] = {{Odd_array[3].mz, 1, 1}, {Odd_array[3].mz + 0.001, 1, 1}, {Odd_array[0].mz, 1, 7}};
    for (int r = 0; r < 3; ++r) {
        set_table_cell_val(processed, 2, 2, r + 1, rows[r].mz);
        set_table_cell_val(processed, 2, 8, r + 1, rows[r].parity);
        set_table_cell_val(processed, 2, 11, r + 1, rows[r].series);
    }
    EXPECT_EQ(check_page(3, processed, 1), 0);
    ASSERT_TRUE(loaded(molecaluno_panel));
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_KENINDEX), 3);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_ODDEVEN), 1);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_PROCESSED), 1);
    Close_calc_form_single(molecaluno_panel, MOLECALUNO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(check_page(3, processed, 2), 0);
    EXPECT_EQ(check_page(3, processed, 3), 0);
    EXPECT_EQ(molecaluno_panel, -1);

    // An empty Kendrick table.
    delete_table_rows(table, KENDRICK2_TABLE, 1, -1);
    EXPECT_EQ(check_page(4, table, 0), 0);
    EXPECT_EQ(molecaluno_panel, -1);
}

// The single search lists its candidates; the writers' hit number follows the order the list
// had when it was filled, whatever SORT says later; one line sorted keeps value 0.
TEST_F(CalculatorPanels, SingleSearchAndTheHitNumberOfALine)
{
    show_lists(series_list({0}, ion_mz(20, 31)), {});
    const int panel = check_line(0);
    ASSERT_TRUE(loaded(panel));
    set_charge2(panel, MOLECALUNO_POS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(panel, MOLECALUNO_NEG) + ctrl_int(panel, MOLECALUNO_NEU), 0);
    set_ctrl_val(panel, MOLECALUNO_MASS_ACCURACY, 20.0);
    set_ctrl_val(panel, MOLECALUNO_SORT, 1);
    dbe_limit = 0;
    calc_form_single(panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    int count = 0;
    get_num_list_items(panel, MOLECALUNO_FORMULA, count);
    ASSERT_GE(count, 2);
    EXPECT_EQ(dbe_limit, ctrl_int(panel, MOLECALUNO_DBE));
    EXPECT_EQ(ctrl_visible(panel, MOLECALUNO_UPDATE_KENDRICK), 1);
    EXPECT_EQ(ctrl_visible(panel, MOLECALUNO_ASSIGN_NOHIT), 1);
    std::vector<int> sorted_hits;
    sorted_hits.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        sorted_hits.push_back(single_list_hit(i));
    set_ctrl_val(panel, MOLECALUNO_SORT, 0);
    for (int i = 0; i < count; ++i) {
        double value = -1;
        get_list_value(panel, MOLECALUNO_FORMULA, i, value);
        EXPECT_EQ(single_list_hit(i), static_cast<int>(value));
        EXPECT_EQ(single_list_hit(i), sorted_hits[size_t(i)]);
    }
    EXPECT_EQ(single_list_hit(count), -1);

    // Unsorted listing: positions, even with SORT switched on afterwards.
    calc_form_single(panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(panel, MOLECALUNO_SORT, 1);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(single_list_hit(i), i);

    // One line: sorting leaves it with value 0.
    clear_list(panel, MOLECALUNO_FORMULA);
    insert_list_item(panel, MOLECALUNO_FORMULA, -1, "only", 3.5);
    SortSingleFormCalc();
    std::string label;
    double value = -1;
    get_list_label(panel, MOLECALUNO_FORMULA, 0, label);
    get_list_value(panel, MOLECALUNO_FORMULA, 0, value);
    EXPECT_EQ(label, "only");
    EXPECT_EQ(value, 0.0);

    // Quick mode shows the recalibration controls instead.
    set_ctrl_val(panel, MOLECALUNO_QUICK, 1);
    calc_form_single(panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_visible(panel, MOLECALUNO_RECAL), 1);
    EXPECT_EQ(ctrl_visible(panel, MOLECALUNO_UPMASS), 1);
}

// The synthetic petroleum list through both calculators: the full pass and the No-Hit pass from
// the Formula Calculator, then Check Formula on an assigned series lists the formula the pass
// wrote.
TEST_F(CalculatorPanels, SyntheticListThroughBothCalculators)
{
    const SyntheticPetroleum p = make_synthetic_petroleum(2000);
    KendrickList odd, even;
    ASSERT_EQ(kendrick_calculate(p.rows, int(p.rows.size()), p.spectrum, 0, KendrickGrouping{}, odd,
                                 even),
              0);
    show_lists(std::move(odd), std::move(even));
    spectrum.trap_voltage = 1;
    const int panel = open_batch();
    ASSERT_TRUE(loaded(panel));
    set_ctrl_val(panel, MOLECAL_TOPDOWN, 1);
    calc_form(panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_FALSE(kendrick_groups.empty());
    int assigned = 0;
    for (const KendrickRecord& r : Odd_array)
        assigned += r.assigned > 0;
    EXPECT_GT(assigned, 0);
    calc_form_nohits(panel, MOLECAL_CALC_NOHITS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_visible(panel, MOLECAL_CALC_FORM), 1);
    EXPECT_EQ(ctrl_visible(panel, MOLECAL_CALC_NOHITS), 0);

    // The most abundant assigned odd record, from its row of the Kendrick table.
    int record = -1;
    for (int i = 0; i < Odd_count; ++i) {
        const KendrickRecord& r = Odd_array[size_t(i)];
        if (r.assigned > 0 && r.hit && (record < 0 || r.height > Odd_array[size_t(record)].height))
            record = i;
    }
    ASSERT_GE(record, 0);
    EXPECT_EQ(check_page(4, petro_table_page, record + 1), 0);
    const int single = molecaluno_panel;
    ASSERT_TRUE(loaded(single));
    EXPECT_DOUBLE_EQ(dval(single, MOLECALUNO_MZ), Odd_array[size_t(record)].mz);
    calc_form_single(single, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    int count = 0;
    get_num_list_items(single, MOLECALUNO_FORMULA, count);
    // The record keeps the formula behind a leading comma.
    std::string formula = Odd_array[size_t(record)].formula;
    ASSERT_EQ(formula.rfind(",C,", 0), 0u) << formula;
    formula.erase(0, 1);
    bool listed = false;
    for (int i = 0; i < count; ++i) {
        std::string label;
        get_list_label(single, MOLECALUNO_FORMULA, i, label);
        listed = listed || label.find("\033p220l" + formula + "\033p500l") != std::string::npos;
    }
    EXPECT_TRUE(listed) << formula;
}
