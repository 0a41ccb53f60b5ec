#include "formula/ui/assignment_pass.h"

#include "app/wiring.h"
#include "formula/assignment_display.h"
#include "formula/formula_state.h"
#include "formula/isotope_rules.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <string>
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

double ion_mz(int c, int h, int c13 = 0)
{
    return c * kMassC + h * kMassH + c13 * kMass13C - kMassElectron;
}

// A hydrocarbon series C20..C23 in the odd list, its 13C series in the even list.
void make_lists()
{
    const double heights[] = {1000, 2000, 1500, 800};
    KendrickList odd, even;
    for (int i = 0; i < 4; ++i) {
        const int c = 20 + i;
        KendrickRecord p;
        p.mz = ion_mz(c, 2 * c - 9);
        p.height = heights[i];
        p.sn = static_cast<float>(heights[i]);
        p.series = 0;
        p.peak_index = 2 * i;
        odd.array.push_back(std::move(p));
        KendrickRecord k;
        k.mz = ion_mz(c - 1, 2 * c - 9, 1);
        k.height = heights[i] * 0.22;
        k.sn = static_cast<float>(k.height);
        k.series = 0;
        k.peak_index = 2 * i + 1;
        even.array.push_back(std::move(k));
    }
    number_kendrick_series(odd);
    number_kendrick_series(even);
    odd_kendrick = std::move(odd);
    even_kendrick = std::move(even);
}

class AssignmentPass : public ::testing::Test {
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
    }

    void TearDown() override
    {
        assignment_class_check() = nullptr;
        close_kendrick_panels();
        reset_program_state();
    }

    // The lists, their panels and the batch calculator (hydrocarbons only, top-down on).
    void show()
    {
        make_lists();
        prepare_kendrick_displays();
        fill_kendrick_displays(1);
        page = petro_table_page;
        ASSERT_TRUE(loaded(page));
        molecal_panel = load_panel(0, "Formula Calculator.uir", MOLECAL);
        ASSERT_TRUE(loaded(molecal_panel));
        for (int c : {MOLECAL_N_MAX, MOLECAL_O_MAX, MOLECAL_S_MAX, MOLECAL_P_MAX})
            set_ctrl_val(molecal_panel, c, 0);
        set_ctrl_val(molecal_panel, MOLECAL_TOPDOWN, 1);
        display_panel(molecal_panel);
    }

    int rows()
    {
        int n = 0;
        get_num_table_rows(page, KENDRICK2_TABLE, n);
        return n;
    }
    int background(int row)
    {
        int c = -1;
        get_table_cell_attr(page, KENDRICK2_TABLE, 1, row, ATTR_TEXT_BGCOLOR, c);
        return c;
    }
    std::string text(int column, int row)
    {
        std::string v;
        get_table_cell_val(page, KENDRICK2_TABLE, column, row, v);
        return v;
    }

    int page = 0;
};

}  // namespace

// The divider between the blocks goes out once and comes back once, however often asked.
TEST_F(AssignmentPass, DividersTwiceChangeNothing)
{
    show();
    ASSERT_EQ(rows(), 9);
    EXPECT_EQ(background(5), 0x000000);
    int first = -1, row = -1;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(RemoveDividers(0, &first, &row), 0);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(row, 5);
        EXPECT_EQ(rows(), 8);
        EXPECT_NE(background(5), 0x000000);  // the first even record
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(InsertDividers(0, first, row, page, KENDRICK2_TABLE, 0), 0);
        EXPECT_EQ(rows(), 9);
    }
    EXPECT_EQ(background(5), 0x000000);
    int height = 0;
    get_table_row_attr(page, KENDRICK2_TABLE, 5, ATTR_HEIGHT, height);
    // 12 pixels asked; the table does not draw rows lower than its smallest row height.
    EXPECT_GE(height, 12);
    EXPECT_LT(height, 25);
    double peaklist = 0;
    get_table_cell_val(page, KENDRICK2_TABLE, 14, 6, peaklist);
    EXPECT_EQ(peaklist, Even_array[0].peak_index + 1);

    // Without the panels nothing is touched.
    close_kendrick_panels();
    EXPECT_EQ(RemoveDividers(0, &first, &row), 0);
    EXPECT_EQ(InsertDividers(0, first, row, -1, KENDRICK2_TABLE, 0), 0);
}

// Calculate Formula: the series assigned, the 13C series marked, the list, the table and the
// figures refreshed, the result controls shown.
TEST_F(AssignmentPass, CalculateFormulaRefreshesBothPanels)
{
    show();
    calc_form(molecal_panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(kendrick_groups.size(), 2u);
    EXPECT_EQ(kendrick_groups[1].assigned, -1);
    EXPECT_EQ(Odd_array[1].formula.rfind(",C,21,H,33,", 0), 0u) << Odd_array[1].formula;
    EXPECT_EQ(Even_array[0].confidence, 101);
    EXPECT_DOUBLE_EQ(mass_error_ppm, 1.0);
    EXPECT_EQ(dbe_limit, 100);

    // Table: the divider back in its place, the formulas on both sides of it.
    ASSERT_EQ(rows(), 9);
    EXPECT_EQ(background(5), 0x000000);
    EXPECT_EQ(text(13, 1), Odd_array[0].formula);
    EXPECT_EQ(text(13, 6), Even_array[0].formula);
    EXPECT_EQ(text(13, 6).rfind("#, ", 0), 0u);
    // The first line of each series carries its formula.
    int n = 0;
    get_num_list_items(kendrick_list_panel, KENDRICK_NUMBER, n);
    std::string label;
    get_list_label(kendrick_list_panel, KENDRICK_NUMBER, 0, label);
    EXPECT_NE(label.find(std::string(kFormulaTab) + Odd_array[0].formula), std::string::npos);
    get_list_label(kendrick_list_panel, KENDRICK_NUMBER, n - 4, label);
    EXPECT_NE(label.find(std::string(kFormulaTab) + Even_array[0].formula), std::string::npos);

    double percent = 0, rms = 0;
    get_ctrl_val(petro_panel, PETRO_PERCENT, percent);
    get_ctrl_val(kendrick_list_panel, KENDRICK_RMS, rms);
    EXPECT_DOUBLE_EQ(percent, 100.0);
    EXPECT_LT(rms, 0.01);
    for (int c : {KENDRICK_CHECKFORMULA, KENDRICK_LABEL, KENDRICK_RMS, KENDRICK_PERCENT2})
        EXPECT_EQ(ctrl_visible(kendrick_list_panel, c), 1);
    for (int c : {PETRO_FIXNOHITAUTO, PETRO_MINLIMIT, PETRO_PROCESS, PETRO_SNERROR})
        EXPECT_EQ(ctrl_visible(petro_panel, c), 1);
    EXPECT_EQ(visible(kendrick_list_panel), 1);
    EXPECT_EQ(visible(petro_panel), 1);
    EXPECT_EQ(visible(molecal_panel), 0);

    // Calculate No Hits Formula: the other button back, nothing left to search here.
    calc_form_nohits(molecal_panel, MOLECAL_CALC_NOHITS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_visible(molecal_panel, MOLECAL_CALC_FORM), 1);
    EXPECT_EQ(ctrl_visible(molecal_panel, MOLECAL_CALC_NOHITS), 0);
    EXPECT_EQ(rows(), 9);
    EXPECT_EQ(Even_array[0].confidence, 101);
}

TEST_F(AssignmentPass, ToleranceWarningYesLeavesEverything)
{
    show();
    set_ctrl_val(molecal_panel, MOLECAL_MASS_ACCURACY, 4000.0);  // over 1 u at m/z 280
    {
        PopupResponder popups;
        popups.confirm(1);
        calcform3(1, 0);
        EXPECT_EQ(popups.count(kToleranceWarningText), 1);
        EXPECT_EQ(popups.log().size(), 1u);
    }
    for (const KendrickRecord& r : Odd_array)
        EXPECT_TRUE(r.formula.empty());
    EXPECT_TRUE(kendrick_groups.empty());
    EXPECT_EQ(visible(kendrick_list_panel), 1);
    EXPECT_EQ(visible(petro_panel), 1);
    EXPECT_EQ(visible(molecal_panel), 1);

    // Unattended: no popup, both texts on the standard-I/O window, the pass assigns.
    set_ctrl_val(molecal_panel, MOLECAL_MAX_ITER, 3);
    remote_job_running = 1;
    {
        PopupResponder popups;
        popups.confirm(1);
        calcform3(1, 0);
        EXPECT_TRUE(popups.log().empty());
    }
    remote_job_running = 0;
    int warned = 0;
    for (const std::string& line : console_lines())
        warned += line.find(kToleranceWarningText) != std::string::npos;
    EXPECT_EQ(warned, 1);
    EXPECT_FALSE(Odd_array[0].formula.empty());
}

// A pass over empty lists only refreshes the display; a pass after the lists were rebuilt
// reads no group of the old ones.
TEST_F(AssignmentPass, EmptyListsAndRebuiltLists)
{
    prepare_kendrick_displays();
    fill_kendrick_displays(1);
    page = petro_table_page;
    calcform3(1, 0);
    EXPECT_TRUE(kendrick_groups.empty());
    EXPECT_EQ(rows(), 1);  // the divider alone
    double rms = 0;
    get_ctrl_val(petro_panel, PETRO_RMS, rms);
    EXPECT_EQ(rms, -10000);
    EXPECT_EQ(visible(kendrick_list_panel), 1);

    close_kendrick_panels();
    show();
    calcform3(1, 0);
    ASSERT_FALSE(kendrick_groups.empty());
    ASSERT_EQ(KendrickCalculate(0, nullptr, 0, 0), 0);
    EXPECT_TRUE(kendrick_groups.empty());
    calcform4(1);
    EXPECT_EQ(Odd_count + Even_count, 0);

    // The Close that frees the lists takes the groups too.
    show();
    calcform3(1, 0);
    ASSERT_FALSE(kendrick_groups.empty());
    close_kendrick_panels();
    EXPECT_TRUE(kendrick_groups.empty());
    EXPECT_EQ(Odd_count, 0);
}

TEST_F(AssignmentPass, BatchCalculatorOpensInPetroleumMode)
{
    make_lists();
    prepare_kendrick_displays();
    fill_kendrick_displays(1);
    EXPECT_EQ(formulacal_callback(kendrick_list_panel, KENDRICK_FORMLA_CALCULATOR, EVENT_COMMIT,
                                  nullptr, 0, 0),
              -1);
    EXPECT_FALSE(loaded(molecal_panel));
    petro_mode = 1;
    KendrickCallback(kendrick_list_panel, KENDRICK_FORMLA_CALCULATOR, EVENT_COMMIT, nullptr, 0, 0);
    const int first = molecal_panel;
    ASSERT_TRUE(loaded(first));
    // A second press replaces the panel.
    formulacal_callback(petro_panel, PETRO_FORMLA_CALCULATOR, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(loaded(molecal_panel));
    EXPECT_FALSE(is_panel_handle(first));
    EXPECT_EQ(visible(molecal_panel), 1);
    set_charge(molecal_panel, MOLECAL_NEU, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_NEU), 1);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_POS), 0);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_NEG), 0);
    const int handle = molecal_panel;
    molepanel_callback(handle, EVENT_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(molecal_panel, -1);
    EXPECT_FALSE(is_panel_handle(handle));
}

// The class filter is asked only by a filtered pass; the calculator's own button never asks it.
TEST_F(AssignmentPass, ClassCheckOnlyForAFilteredPass)
{
    show();
    std::vector<std::string> asked;
    assignment_class_check() = [&asked](const std::string& class_text) {
        asked.push_back(class_text);
        return class_text == "HC" ? -8 : 1;
    };
    calc_form(molecal_panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(asked.empty());
    const std::string unfiltered = Odd_array[1].formula;
    EXPECT_EQ(unfiltered.rfind(",C,21,H,33,", 0), 0u) << unfiltered;

    calcform3(1, 1);
    EXPECT_FALSE(asked.empty());
    for (const std::string& c : asked)
        EXPECT_EQ(c, "HC");
    // Only hydrocarbons are searched here: the rejected series is No Hit, and so is the 13C
    // series the isotope rules no longer mark.
    for (const KendrickRecord& r : Odd_array)
        EXPECT_EQ(r.formula, "No Hit");
    EXPECT_EQ(kendrick_groups[0].assigned, 0);
    EXPECT_NE(Even_array[0].confidence, 101);

    // Without a filter to ask, a filtered pass is the plain one.
    assignment_class_check() = nullptr;
    calcform3(1, 1);
    EXPECT_EQ(Odd_array[1].formula, unfiltered);
}
