#include "formula/ui/petro_commands.h"

#include "app/wiring.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "formula/ui/assignment_panels.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/eye_chart.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/petro_panel.h"
#include "formula/ui/petro_process.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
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

int attr(int panel, int control, int which)
{
    int v = -1;
    get_ctrl_attr(panel, control, which, v);
    return v;
}

int rows_of(int page)
{
    int n = -1;
    get_num_table_rows(page, 2, n);
    return n;
}

// A hydrocarbon ion, [CcHh]+.
double ion_mz(int c, int h) { return c * kMassC + h * kMassH - kMassElectron; }

// One record of a CH2 series from C20H31+ on: assigned ('a') as a hydrocarbon, or not ('u').
KendrickRecord member(int series, int step, char kind, double shift)
{
    KendrickRecord r;
    r.series = series;
    r.mz = ion_mz(20 + step, 31 + 2 * step) + shift;
    r.height = 100 - step;
    r.rel_abundance = 50 - step;
    r.sn = 30;
    r.peak_index = step;
    if (kind == 'a') {
        r.assigned = 1;
        r.dbe = 5;
        r.ppm_error = 0.1;
        r.class_text = ",HC";
        r.formula = ",C," + std::to_string(20 + step) + ",H," + std::to_string(31 + 2 * step) + ",";
        r.hit = std::make_unique<FormulaHit>();
        r.hit->counts = {20 + step, 31 + 2 * step};
    } else {
        r.formula = "No Hit";
        r.class_text = ",";
    }
    return r;
}

// "au|u": series 0 assigned then unassigned, series 1 one unassigned member.
KendrickList list_of(const std::string& runs, double shift)
{
    KendrickList l;
    int series = 0, step = 0;
    for (char c : runs) {
        if (c == '|') {
            ++series;
            continue;
        }
        l.array.push_back(member(series, step++, c, shift));
    }
    number_kendrick_series(l);
    return l;
}

int divider_rows()
{
    int rows = 0, dividers = 0;
    get_num_table_rows(petro_table_page, KENDRICK2_TABLE, rows);
    for (int r = 1; r <= rows; ++r) {
        int colour = -1;
        get_table_cell_attr(petro_table_page, KENDRICK2_TABLE, 1, r, ATTR_TEXT_BGCOLOR, colour);
        dividers += colour == 0;
    }
    return dividers;
}

// The steps a user takes in the calculators the walk opens, one per calculator, run from the
// event loop the walk keeps running; the record each calculator was opened on.
struct WalkScript {
    std::deque<std::function<void(int)>> steps;
    std::vector<std::pair<int, int>> offered;  // parity, record
    std::vector<int> hide_flags;
};

void pump(const std::shared_ptr<WalkScript>& s)
{
    if (s->steps.empty())
        return;
    const int calc = molecaluno_panel;
    if (loaded(calc) && calc_single_done == 0) {
        s->offered.emplace_back(ctrl_int(calc, MOLECALUNO_ODDEVEN),
                                ctrl_int(calc, MOLECALUNO_KENINDEX));
        s->hide_flags.push_back(ctrl_int(calc, MOLECALUNO_HIDE));
        auto step = std::move(s->steps.front());
        s->steps.pop_front();
        step(calc);
    }
    if (!s->steps.empty())
        ui_post([s] { pump(s); });
}

class PetroCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_formula();
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }

    void TearDown() override
    {
        if (script)
            script->steps.clear();
        ui_test_process();
        for (int* p : {&molecal_panel, &eye_chart_panel})
            if (loaded(*p))
                discard_panel(*p);
        close_kendrick_panels();
        reset_program_state();
    }

    // The panels as an assignment pass leaves them: unassigned rows without a DBE.
    void show(KendrickList odd, KendrickList even)
    {
        odd_kendrick = std::move(odd);
        even_kendrick = std::move(even);
        prepare_kendrick_displays();
        fill_kendrick_displays(1);
        ASSERT_TRUE(loaded(petro_table_page));
        int first = 0, row = 0;
        RemoveDividers(0, &first, &row);
        display_formula(0, 0.0);
        display_error();
        InsertDividers(0, first, row, petro_table_page, KENDRICK2_TABLE, 0);
        display_panel(petro_panel);
    }

    void walk(std::vector<std::function<void(int)>> steps)
    {
        script = std::make_shared<WalkScript>();
        for (auto& s : steps)
            script->steps.push_back(std::move(s));
        ui_post([s = script] { pump(s); });
        ui_test_click(petro_panel, PETRO_FIXNOHITMAN);
    }

    std::shared_ptr<WalkScript> script;
};

using Offered = std::vector<std::pair<int, int>>;

// Min Number 2: the second member of a run is offered; Assign No Hit clears its series and the
// walk goes on from the same row, so the member below it comes next; a one-member series is
// skipped; the Close button ends the walk and brings the panels back.
TEST_F(PetroCommands, ManualWalkAssignNoHitThenClose)
{
    show(list_of("auu|u", 0), list_of("au", 0.5));
    ASSERT_EQ(ctrl_int(petro_panel, PETRO_MINLIMIT), 2);
    walk({[](int calc) {
              EXPECT_EQ(visible(petro_panel), 0);
              EXPECT_EQ(visible(calc), 1);
              EXPECT_DOUBLE_EQ(ctrl_int(calc, MOLECALUNO_OP_INDEX), 0);
              double mz = 0;
              get_ctrl_val(calc, MOLECALUNO_MZ, mz);
              EXPECT_DOUBLE_EQ(mz, Odd_array[1].mz);
              ui_test_click(calc, MOLECALUNO_ASSIGN_NOHIT);
          },
          [](int calc) { ui_test_click(calc, MOLECALUNO_CLOSE); },
          [](int) { ADD_FAILURE() << "the walk went on after Close"; }});
    EXPECT_EQ(script->offered, (Offered{{1, 1}, {1, 2}}));
    EXPECT_EQ(script->hide_flags, (std::vector<int>{1, 1}));
    EXPECT_EQ(nohit_walk_active, 0);
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_EQ(visible(petro_panel), 1);
    // Assign No Hit took the whole series, the assigned first member too.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(Odd_array[size_t(i)].assigned, 0) << i;
        EXPECT_EQ(Odd_array[size_t(i)].formula, "No Hit") << i;
    }
    EXPECT_EQ(Even_array[0].assigned, 1);
    std::string console;
    for (const std::string& line : console_lines())
        console += line;
    for (const char* line :
         {"Cleared assigned to kendrick array.", "Cleared remove formulas from panel.",
          "Cleared display formulas.", "Cleared display errors.", "Cleared insert dividers."})
        EXPECT_NE(console.find(line), std::string::npos) << line;
    EXPECT_EQ(divider_rows(), 1);
    EXPECT_EQ(rows_of(petro_table_page), Odd_count + Even_count + 1);
}

// Update writes the chosen candidate and the walk goes on across the divider, where the run
// counts from 1 again; the close box ends it.
TEST_F(PetroCommands, ManualWalkUpdateThenCloseBox)
{
    show(list_of("au|u", 0), list_of("au", 0.5));
    walk({[](int calc) {
              int count = 0;
              get_num_list_items(calc, MOLECALUNO_FORMULA, count);
              ASSERT_EQ(attr(calc, MOLECALUNO_UPDATE_KENDRICK, ATTR_VISIBLE), 1);
              std::string first;
              get_list_label(calc, MOLECALUNO_FORMULA, 0, first);
              ASSERT_EQ(first.find("No Hit"), std::string::npos)
                  << "the exact hydrocarbon mass has candidates";
              set_ctrl_index(calc, MOLECALUNO_FORMULA, 0);
              ui_test_click(calc, MOLECALUNO_UPDATE_KENDRICK);

              EXPECT_EQ(visible(kendrick_list_panel), 1) << "HIDE brings the list back";
              EXPECT_EQ(visible(petro_panel), 0) << "the walk shows it when it ends";
          },
          [](int calc) { ui_test_close_panel(calc); }});
    EXPECT_EQ(script->offered, (Offered{{1, 1}, {0, 1}}));
    EXPECT_NE(Odd_array[1].assigned, 0);
    EXPECT_FALSE(std::isnan(Odd_array[1].dbe));
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_EQ(visible(petro_panel), 1);
    EXPECT_EQ(nohit_walk_active, 0);
    EXPECT_EQ(divider_rows(), 1);
    double rms = 0;
    get_ctrl_val(petro_panel, PETRO_RMS, rms);
    EXPECT_NE(rms, 0.0) << "Update shows the figures";
}

// Closing the petroleum panel during the walk takes the calculator and the tables with it: the
// walk ends instead of waiting on them.
TEST_F(PetroCommands, ClosingThePetroleumPanelEndsTheWalk)
{
    show(list_of("au", 0), {});
    walk({[](int) { ui_test_close_panel(petro_panel); },
          [](int) { ADD_FAILURE() << "the walk went on without its panel"; }});
    EXPECT_EQ(script->offered.size(), 1u);
    EXPECT_EQ(petro_panel, -1);
    EXPECT_EQ(molecaluno_panel, -1);
    EXPECT_EQ(nohit_walk_active, 0);
}

// Nothing to offer: the walk ends at once, a one-member series and the first members never
// count; the panel is back.
TEST_F(PetroCommands, WalkWithNothingToOfferReturnsAtOnce)
{
    show(list_of("ua|u|aa", 0), list_of("u", 0.5));
    walk({[](int) { ADD_FAILURE() << "nothing should be offered"; }});
    EXPECT_TRUE(script->offered.empty());
    EXPECT_EQ(visible(petro_panel), 1);
    EXPECT_EQ(molecaluno_panel, -1);
    int row = 1;
    EXPECT_EQ(FindNoHitSeries(petro_table_page, KENDRICK2_TABLE, &row, 2), 1);
    EXPECT_EQ(row, 0);
}

// With the petroleum tables processed, Assign No Hit and Update empty them and hide the eye
// chart (Process Petro on: they are built again); the divider stays single.
TEST_F(PetroCommands, ChangesClearOrRebuildTheProcessedTables)
{
    show(list_of("aa|aa", 0), list_of("aa", 0.5));
    ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_GT(rows_of(carbon_page), 0);
    CallEyePanel_Callback(petro_panel, PETRO_MAKEEYECHART, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(loaded(eye_chart_panel));

    // Assign No Hit, processed, no reprocessing: empty tables, hidden pages.
    ASSERT_TRUE(open_single_calculator(1, 0, 4));
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESSED, 1);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESS, 0);
    ui_test_click(molecaluno_panel, MOLECALUNO_ASSIGN_NOHIT);
    EXPECT_EQ(calc_single_done, 1);
    for (int page : {carbon_page, class_page, dbe_page, petro_page3}) {
        EXPECT_EQ(rows_of(page), 0);
        EXPECT_EQ(visible(page), 0);
    }
    EXPECT_EQ(visible(eye_chart_panel), 0);
    EXPECT_EQ(attr(petro_panel, PETRO_PROCESS, ATTR_DIMMED), 0);
    EXPECT_EQ(attr(petro_panel, PETRO_MAKEEYECHART, ATTR_DIMMED), 1);
    EXPECT_EQ(divider_rows(), 1);
    EXPECT_EQ(Odd_array[0].assigned, 0);
    EXPECT_EQ(Odd_array[2].assigned, 1);

    // Assign No Hit with Process Petro on: built again, the NaN rows included.
    ASSERT_TRUE(open_single_calculator(0, 1, 4));
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESSED, 1);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESS, 1);
    ui_test_click(molecaluno_panel, MOLECALUNO_ASSIGN_NOHIT);
    EXPECT_GT(rows_of(carbon_page), 0);
    EXPECT_EQ(visible(carbon_page), 1);
    EXPECT_EQ(attr(petro_panel, PETRO_MAKEEYECHART, ATTR_DIMMED), 0);
    EXPECT_EQ(divider_rows(), 1);

    // Update outside the walk (opened by Check Formula): the calculator goes, the panels
    // come back, and the tables are rebuilt.
    ASSERT_TRUE(open_single_calculator(1, 1, 4));
    const int calc = molecaluno_panel;
    set_ctrl_val(calc, MOLECALUNO_MASS_ACCURACY, 5.0);
    calc_form_single(calc, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_index(calc, MOLECALUNO_FORMULA, 0);
    set_ctrl_val(calc, MOLECALUNO_PROCESSED, 1);
    set_ctrl_val(calc, MOLECALUNO_PROCESS, 1);
    CallEyePanel_Callback(petro_panel, PETRO_MAKEEYECHART, EVENT_COMMIT, nullptr, 0, 0);
    ui_test_click(calc, MOLECALUNO_UPDATE_KENDRICK);
    EXPECT_NE(Odd_array[1].assigned, 0);
    EXPECT_EQ(visible(calc), 0);
    EXPECT_EQ(visible(petro_panel), 1);
    EXPECT_EQ(visible(kendrick_list_panel), 1);
    EXPECT_EQ(visible(eye_chart_panel), 0);
    EXPECT_GT(rows_of(carbon_page), 0);
    EXPECT_EQ(visible(petro_page3), 1);
    EXPECT_EQ(divider_rows(), 1);
    EXPECT_EQ(rows_of(petro_table_page), Odd_count + Even_count + 1);
}

// Automatic fixing needs the batch calculator: without it a message and nothing hidden; with
// it the calculator in its No-Hit mode.
TEST_F(PetroCommands, AutomaticFixingShowsTheCalculatorInNoHitMode)
{
    show(list_of("au", 0), {});
    PopupResponder popups;
    ui_test_click(petro_panel, PETRO_FIXNOHITAUTO);
    EXPECT_EQ(popups.count("Open the Formula Calculator first."), 1);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(visible(petro_panel), 1);

    batchformulacal_callback(petro_panel, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(loaded(molecal_panel));
    set_ctrl_attr(petro_panel, PETRO_PROCESS, ATTR_DIMMED, 1);
    ui_test_click(petro_panel, PETRO_FIXNOHITAUTO);
    EXPECT_EQ(visible(petro_panel), 0);
    EXPECT_EQ(visible(molecal_panel), 1);
    EXPECT_EQ(attr(molecal_panel, MOLECAL_CALC_FORM, ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(molecal_panel, MOLECAL_CALC_NOHITS, ATTR_VISIBLE), 1);
    EXPECT_EQ(attr(molecal_panel, MOLECAL_CONTINUE, ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(petro_panel, PETRO_PROCESS, ATTR_DIMMED), 0);
    EXPECT_EQ(visible(petro_page3), 0);
}

// The ion-mode boxes of both preference pages keep exactly one on.
TEST_F(PetroCommands, IonModeBoxesKeepExactlyOneOn)
{
    const int preferences = load_panel(0, "dadereri.uir", PREFTAB);
    ASSERT_TRUE(loaded(preferences));
    for (int index : {3, 4}) {
        int page = -1;
        get_panel_handle_from_tab_page(preferences, PREFTAB_TAB, index, page);
        ASSERT_TRUE(loaded(page));
        const int boxes[] = {PETROUP1_NEG, PETROUP1_NEU, PETROUP1_POS};
        const auto press = [page](int box, int value) {
            set_ctrl_val(page, box, value);
            call_ctrl_callback(page, box, EVENT_COMMIT, 0, 0);
        };
        for (int box : boxes) {
            press(box, 1);  // switched on: the others go off
            for (int other : boxes)
                EXPECT_EQ(ctrl_int(page, other), other == box ? 1 : 0) << index << box << other;
            press(box, 0);  // switched off: back on
            EXPECT_EQ(ctrl_int(page, box), 1);
        }
    }
    discard_panel(preferences);
}

}  // namespace
