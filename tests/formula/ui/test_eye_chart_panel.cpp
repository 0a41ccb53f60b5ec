/*
 * Checks the eye chart window that the Petro panel's make-eye-chart button opens from the
 * carbon-number table. SetUp puts one odd Kendrick record in place and prepares the Kendrick
 * displays, so the carbon-number and class pages are loaded, and sets dbe_limit to 10. table()
 * fills the carbon-number table, open() presses the button through its callback, and redraw()
 * turns a class button on, runs its callback and then the Redraw callback. The tests check which
 * class button is on, the MAXCN, MAXDBE and ORIGIN values, and how many plots the graph holds.
 * TearDown discards the chart and closes the Kendrick panels.
 */
#include "formula/ui/eye_chart.h"

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/eyechart.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One table row, reduced to the four columns the chart reads; cls holds the class text in the form
// of the class column, such as ",N1 ".
struct Row {
    double abundance, dbe;
    const char* cls;
    int carbons;
};

// A drawn chart holds one plot; a cleared one holds none.
int plots_of(int panel)
{
    std::vector<int> plots;
    graph_get_plot_handles(panel, EYECHART_GRAPH, plots);
    return int(plots.size());
}

// Starts at -1, so an unread value is never mistaken for 0.
double value(int panel, int control)
{
    double v = -1;
    get_ctrl_val(panel, control, v);
    return v;
}

class EyeChartPanel : public ::testing::Test {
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
        // One odd record so prepare_kendrick_displays has data to build its pages from; the assert
        // below needs carbon_page loaded.
        odd_kendrick.array.resize(1);
        odd_kendrick.count = 1;
        prepare_kendrick_displays();
        ASSERT_TRUE(loaded(carbon_page));
        // Set after the displays are prepared; the first test looks for this value in the console
        // line the chart prints.
        dbe_limit = 10;
    }

    void TearDown() override
    {
        if (loaded(eye_chart_panel))
            discard_panel(eye_chart_panel);
        close_kendrick_panels();
        reset_program_state();
    }

    // The carbon-number table as Process Petro leaves it (only the columns the chart reads).
    void table(const std::vector<Row>& rows)
    {
        // Deleting from row 1 with count -1 empties the table, so an empty rows vector leaves it
        // with no rows at all.
        delete_table_rows(carbon_page, CARBONNUM_TABLE, 1, -1);
        if (rows.empty())
            return;
        // Rows are appended at the end and addressed 1-based; columns 3, 4, 7 and 9 hold
        // abundance, DBE, class and carbon number.
        insert_table_rows(carbon_page, CARBONNUM_TABLE, -1, int(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = int(i) + 1;
            set_table_cell_val(carbon_page, CARBONNUM_TABLE, 3, r, rows[i].abundance);
            set_table_cell_val(carbon_page, CARBONNUM_TABLE, 4, r, rows[i].dbe);
            set_table_cell_val(carbon_page, CARBONNUM_TABLE, 7, r, std::string(rows[i].cls));
            set_table_cell_val(carbon_page, CARBONNUM_TABLE, 9, r, rows[i].carbons);
        }
    }

    int open()
    {
        EXPECT_EQ(
            CallEyePanel_Callback(petro_panel, PETRO_MAKEEYECHART, EVENT_COMMIT, nullptr, 0, 0), 0);
        return eye_chart_panel;
    }

    // The button is set on before its callback runs, as a click would leave it; the return is
    // Redraw's, -1 when the class has no rows.
    int redraw(int panel, int button)
    {
        set_ctrl_val(panel, button, 1);
        call_ctrl_callback(panel, button, EVENT_COMMIT, 0, 0);
        return Redraw_callback(panel, EYECHART_REDRAW, EVENT_COMMIT, nullptr, 0, 0);
    }
};

// Stands for a row that has no DBE, as after Assign No Hit.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(EyeChartPanel, OpensOnTheFirstClassAndRedrawsTheChosenOne)
{
    // The N1 rows have carbons 25, 26 and 27 and DBEs 3.5, 4 and 12; the expected maxima 27 and 4
    // count the third row's carbons but not its DBE of 12, which is above dbe_limit 10.
    table({{40, 3.5, ",N1 ", 25},
           {20, 4, ",N1 ", 26},
           {30, 12, ",N1 ", 27},  // above the DBE limit
           {10, 2, ",HC", 30},
           {5, 6, ",O1 S1 ", 33}});  // the last class, one row
    console_clear();
    const int panel = open();
    ASSERT_TRUE(loaded(panel));
    int shown = 0;
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ctrl_int(panel, EYECHART_N1), 1) << "the drawn class's button is on";
    EXPECT_EQ(ctrl_int(panel, EYECHART_HC) + ctrl_int(panel, EYECHART_ALL), 0);
    EXPECT_EQ(value(panel, EYECHART_MAXCN), 27);
    EXPECT_EQ(value(panel, EYECHART_MAXDBE), 4);
    EXPECT_EQ(value(panel, EYECHART_ORIGIN), 0);
    EXPECT_EQ(plots_of(panel), 1);
    bool printed = false;
    // Looks for a line that starts with this text anywhere in the console output.
    for (const std::string& line : console_lines())
        printed = printed || line.find("globale dbe limit = 10 and dbe_limit = 10") == 0;
    EXPECT_TRUE(printed);

    // The last class (the sulfur-oxygen button picks the class the search writes).
    EXPECT_EQ(redraw(panel, EYECHART_SO1), 0);
    EXPECT_EQ(ctrl_int(panel, EYECHART_N1), 0);
    EXPECT_EQ(value(panel, EYECHART_MAXCN), 33);
    EXPECT_EQ(value(panel, EYECHART_MAXDBE), 6);
    EXPECT_EQ(plots_of(panel), 1);

    // A class that does not occur: the message, and the old drawing gone.
    PopupResponder popups;
    // S3 has no rows: -1, the two-part message, and the graph cleared.
    EXPECT_EQ(redraw(panel, EYECHART_S3), -1);
    EXPECT_EQ(popups.count("No matching class found."), 1);
    EXPECT_EQ(popups.last().text, "Please try a different class.");
    EXPECT_EQ(plots_of(panel), 0);

    // Everything: every row.
    EXPECT_EQ(redraw(panel, EYECHART_ALL), 0);
    EXPECT_EQ(value(panel, EYECHART_MAXCN), 33);
    EXPECT_EQ(value(panel, EYECHART_MAXDBE), 6);
    EXPECT_EQ(value(panel, EYECHART_ORIGIN), 0);
}

// The chart opens on the class the Class table lists first (its dividers are empty rows), even
// when the carbon-number table, ordered with the isotopologues counted, starts with another.
TEST_F(EyeChartPanel, OpensOnTheClassTheClassTableListsFirst)
{
    // The carbon-number table begins with O10, but the class table lists O9 first, so O9's single
    // row gives the maxima 19 and 7.
    table({{30, 8, ",O10 ", 21}, {20, 9, ",O10 ", 22}, {40, 7, ",O9 ", 19}, {10, 6, ",O8 ", 18}});
    ASSERT_TRUE(loaded(class_page));
    // The empty strings are the divider rows, which the chart skips when it looks for the first
    // class.
    const std::vector<std::string> listed = {",O9 ", "", ",O10 ", "", ",O8 "};
    delete_table_rows(class_page, CLASS_TABLE, 1, -1);
    insert_table_rows(class_page, CLASS_TABLE, -1, int(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i)
        set_table_cell_val(class_page, CLASS_TABLE, 1, int(i) + 1, listed[i]);
    const int panel = open();
    ASSERT_TRUE(loaded(panel));
    EXPECT_EQ(ctrl_int(panel, EYECHART_O9), 1);
    EXPECT_EQ(ctrl_int(panel, EYECHART_O8), 0);
    EXPECT_EQ(value(panel, EYECHART_MAXCN), 19);
    EXPECT_EQ(value(panel, EYECHART_MAXDBE), 7);
}

TEST_F(EyeChartPanel, ClassButtonsKeepOneChoice)
{
    table({{1, 1, ",HC", 20}});
    const int panel = open();
    ASSERT_TRUE(loaded(panel));
    EXPECT_EQ(ctrl_int(panel, EYECHART_HC), 1);
    ui_test_click(panel, EYECHART_O2);
    int on = 0;
    // Counts the buttons that are on over every control number from EYECHART_ALL through 33.
    for (int c = EYECHART_ALL; c <= 33; ++c)
        on += ctrl_int(panel, c);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(ctrl_int(panel, EYECHART_O2), 1);
    ui_test_click(panel, EYECHART_O2);  // pressing the one that is on leaves it on
    EXPECT_EQ(ctrl_int(panel, EYECHART_O2), 1);
    // Everything is one of the exclusive choices too: turning it on turns O2 off.
    ui_test_click(panel, EYECHART_ALL);
    EXPECT_EQ(ctrl_int(panel, EYECHART_O2), 0);
    EXPECT_EQ(ctrl_int(panel, EYECHART_ALL), 1);

    // A double-click on the map names the point; the value stays.
    ui_test_double_click(panel, EYECHART_GRAPH);
    std::string label;
    get_ctrl_attr(panel, EYECHART_ORIGIN, ATTR_LABEL_TEXT, label);
    // The label must carry coordinates from the click, not the start text with 0,0.
    EXPECT_EQ(label.rfind("Value at ", 0), 0u) << label;
    EXPECT_NE(label, "Value at 0,0");
    EXPECT_EQ(value(panel, EYECHART_ORIGIN), 0);

    // The close box discards it.
    ui_test_close_panel(panel);
    EXPECT_FALSE(is_panel_handle(panel));
    EXPECT_EQ(eye_chart_panel, -1);
}

// Rows without a DBE (after Assign No Hit) and rows out of the map: Everything draws what it
// can; an empty table draws an empty map, with no button on.
TEST_F(EyeChartPanel, RowsItCannotPlaceAndAnEmptyTable)
{
    // Row 1 is the No-Hit class "," with a NaN DBE and 40 carbons; the others are HC with DBEs 2,
    // -1 and 2 and carbons 20, 21 and 0.
    table({{50, NaN, ",", 40}, {3, 2, ",HC", 20}, {4, -1, ",HC", 21}, {6, 2, ",HC", 0}});
    const int first = open();
    // The chart opens on the No-Hit class, which has no button, so HC stays off.
    EXPECT_EQ(ctrl_int(first, EYECHART_HC), 0) << "no button for the No-Hit class";
    EXPECT_EQ(redraw(first, EYECHART_ALL), 0);
    // 21 comes from the DBE -1 row while the 40 carbons of the NaN row are left out; MAXDBE is the
    // 2 of the HC rows.
    EXPECT_EQ(value(first, EYECHART_MAXCN), 21);
    EXPECT_EQ(value(first, EYECHART_MAXDBE), 2);
    EXPECT_EQ(value(first, EYECHART_ORIGIN), 0);

    // With the table emptied, a second press opens a new window whose maxima are 0 and whose
    // buttons are all off.
    table({});
    const int second = open();
    ASSERT_TRUE(loaded(second));
    EXPECT_NE(first, second) << "each press opens another chart";
    EXPECT_TRUE(loaded(first));
    EXPECT_EQ(value(second, EYECHART_MAXCN), 0);
    EXPECT_EQ(value(second, EYECHART_MAXDBE), 0);
    int on = 0;
    for (int c = EYECHART_ALL; c <= 33; ++c)
        on += ctrl_int(second, c);
    EXPECT_EQ(on, 0);
    // TearDown discards only eye_chart_panel, which now names the second window, so the first is
    // discarded here.
    discard_panel(first);
}

}  // namespace
