/*
 * Tests the writers that put formulas, DBE, class and ppm errors from the odd and even Kendrick
 * lists onto the Kendrick list panel and the petroleum table, along with the figures and helpers
 * around them. Each test builds lists from compact Rec entries and shows them through the Kendrick
 * fixture. The table's divider row between the odd and even blocks is then removed, a writer runs,
 * and labels, list values and cells are read back. Table rows hold the odd records first and then
 * the even ones, so row <= Odd_count picks the odd array.
 */
#include "formula/ui/assignment_panels.h"

#include "kendrick_fixture.h"

#include "app/wiring.h"
#include "formula/assignment_display.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One record to build: its series, assigned value, ppm error and formula. Unassigned records
// default to a 1000 ppm error and "No Hit".
struct Rec {
    int series;
    int assigned = 0;
    double ppm = 1000;
    const char* formula = "No Hit";
    double step = 14.01565;  // m/z above the record before it in the same series
};

// A numbered list: each series' members rise by their step from base + series.
KendrickList list_of(const std::vector<Rec>& recs, double base, int first_peak)
{
    KendrickList l;
    double mz = base;
    for (size_t i = 0; i < recs.size(); ++i) {
        KendrickRecord r;
        r.series = recs[i].series;
        // A series' first record sits at base + series, and each following record adds its step.
        // With base 301, series 0 runs 301, 315.01565, and so on; a 28.0313 step skips one
        // 14.01565 position.
        mz = i > 0 && recs[i].series == recs[i - 1].series ? mz + recs[i].step
                                                           : base + recs[i].series;
        r.mz = mz;
        r.rel_abundance = 10;
        r.height = 100;
        r.peak_index = first_peak + int(i);
        r.assigned = recs[i].assigned;
        r.ppm_error = recs[i].ppm;
        r.formula = recs[i].formula;
        // Any nonzero assigned value gets class ",HC" and DBE 5, and the rest get "," and DBE 0.
        // The table checks read these values back.
        r.class_text = recs[i].assigned ? ",HC" : ",";
        r.dbe = recs[i].assigned ? 5.0 : 0;
        l.array.push_back(std::move(r));
    }
    // The finished list goes through number_kendrick_series before it is returned.
    number_kendrick_series(l);
    return l;
}

std::vector<std::string> labels(int panel)
{
    // Reads the labels of the KENDRICK_NUMBER list control, in line order.
    int n = 0;
    get_num_list_items(panel, KENDRICK_NUMBER, n);
    std::vector<std::string> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        get_list_label(panel, KENDRICK_NUMBER, i, out[static_cast<size_t>(i)]);
    return out;
}

std::vector<int> values(int panel)
{
    // Reads the integer values of the same control's lines, which the formula passes must leave
    // unchanged.
    int n = 0;
    get_num_list_items(panel, KENDRICK_NUMBER, n);
    std::vector<int> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        get_list_value(panel, KENDRICK_NUMBER, i, out[static_cast<size_t>(i)]);
    return out;
}

int formulas_in(const std::string& label)
{
    // Counts kFormulaTab occurrences, one per formula appended to a label, so a pass that appended
    // again would show 2.
    int n = 0;
    for (size_t at = label.find(kFormulaTab); at != std::string::npos;
         at = label.find(kFormulaTab, at + 1))
        ++n;
    return n;
}

class AssignmentPanels : public KendrickFixture {
protected:
    // Loads and fills the panels, then takes the divider row out as the passes do.
    void show(KendrickList odd, KendrickList even)
    {
        ASSERT_NO_FATAL_FAILURE(KendrickFixture::show(std::move(odd), std::move(even)));
        page = petro_table_page;
        // Deleting row Odd_count + 1 leaves the even records directly after the odd ones, from row
        // Odd_count + 1 onward.
        delete_table_rows(page, KENDRICK2_TABLE, Odd_count + 1, 1);
    }

    double cell(int column, int row)
    {
        // -12345 and "?" remain only if the cell read fails.
        double v = -12345;
        get_table_cell_val(page, KENDRICK2_TABLE, column, row, v);
        return v;
    }
    std::string text(int column, int row)
    {
        std::string v = "?";
        get_table_cell_val(page, KENDRICK2_TABLE, column, row, v);
        return v;
    }
    // Colour and boldness of a cell: {colour, bold}.
    std::pair<int, int> mark(int column, int row)
    {
        // -1 remains for either attribute whose read fails.
        int colour = -1, bold = -1;
        get_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_COLOR, colour);
        get_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_BOLD, bold);
        return {colour, bold};
    }

    int page = 0;
};

// Black and not bold: the look of a cell without a mark.
const std::pair<int, int> kPlain{0x000000, 0};

}  // namespace

// Each series' first line gets its formula, in the three layouts of the list; every line keeps
// its value; a second pass replaces instead of adding; removing restores the labels exactly.
TEST_F(AssignmentPanels, FormulasGoOnEachSeriesFirstLine)
{
    struct Case {
        const char* name;
        std::vector<Rec> odd, even;
    };
    // Three layouts: series in both lists, a single odd series, and an empty odd list.
    const Case cases[] = {
        {"both blocks",
         {{0, 1, 0.1, "C,20,"}, {0, 1, 0.1, "C,21,"}, {1, 0}, {2, 1, 0.2, "C,30,"}},
         {{0, 1, 0.3, "C,19,"}, {1, 0}, {1, 0}}},
        {"one odd series",
         {{0, 1, 0.1, "C,20,"}, {0, 1, 0.1, "C,21,"}},
         {{0, 0}, {1, 1, 0.2, "C,9,"}}},
        {"no odd records", {}, {{0, 1, 0.3, "C,19,"}, {1, 0}, {2, 1, 0.2, "C,7,"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd records start from m/z 301 and peak row 0; even records start from 300 and peak row
        // 50.
        show(list_of(c.odd, 301.0, 0), list_of(c.even, 300.0, 50));
        const std::vector<std::string> before = labels(list);
        const std::vector<int> values_before = values(list);

        // Two passes: the second must replace the first pass's formula, which formulas_in checks
        // below.
        display_formula(0, 0);
        display_formula(0, 0);
        const std::vector<std::string> after = labels(list);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(values(list), values_before);
        int firsts = 0;
        // kendrick_record_lines maps (odd list?, record index) to a list line. Only a record that
        // starts its series gets the tab and formula appended.
        for (const auto& [key, line] : kendrick_record_lines()) {
            const KendrickList& l = key.first ? odd_kendrick : even_kendrick;
            const KendrickRecord& r = l.array[size_t(key.second)];
            const bool first =
                key.second == 0 || l.array[size_t(key.second) - 1].series != r.series;
            const std::string& label = after[size_t(line)];
            if (first) {
                ++firsts;
                EXPECT_EQ(label, before[size_t(line)] + kFormulaTab + r.formula);
                EXPECT_EQ(formulas_in(label), 1);
            } else {
                EXPECT_EQ(label, before[size_t(line)]);
            }
        }
        // One formula per series. With no odd records, the odd series count is taken as 0.
        EXPECT_EQ(firsts,
                  int(c.odd.empty() ? 0 : odd_kendrick.series_count) + even_kendrick.series_count);
        // Table: DBE, class and formula of every record, shown.
        const int n = Odd_count + Even_count;
        // Table columns 11, 12 and 13 hold DBE, class and formula for every row.
        for (int row = 1; row <= n; ++row) {
            const KendrickRecord& r = row <= Odd_count ? Odd_array[size_t(row - 1)]
                                                       : Even_array[size_t(row - 1 - Odd_count)];
            EXPECT_EQ(cell(11, row), r.dbe);
            EXPECT_EQ(text(12, row), r.class_text);
            EXPECT_EQ(text(13, row), r.formula);
        }
        int shown = 0;
        get_ctrl_attr(page, KENDRICK2_TABLE, ATTR_VISIBLE, shown);
        EXPECT_EQ(shown, 1);

        // remove_formulas_frompanel returns 0 and brings back the labels and values exactly as
        // they were before the passes.
        EXPECT_EQ(remove_formulas_frompanel(), 0);
        EXPECT_EQ(labels(list), before);
        EXPECT_EQ(values(list), values_before);
        close_kendrick_panels();
    }
}

TEST_F(AssignmentPanels, TimingLinesWhenAsked)
{
    show(list_of({{0, 1, 0.1, "C,20,"}}, 301.0, 0), list_of({{0, 1, 0.1, "C,19,"}}, 300.0, 5));
    // With 1 as its first argument, display_formula writes three timing lines to the console. The
    // joined lines are searched for each prefix.
    display_formula(1, Timer());
    std::string all;
    for (const std::string& l : console_lines())
        all += l;
    for (const char* line : {"display_formula odds done = ", "display_formula evens done = ",
                             "Kendrick2_Table done = "})
        EXPECT_NE(all.find(line), std::string::npos) << line;
}

TEST_F(AssignmentPanels, ErrorsShowAssignedRecordsWithTheirMarks)
{
    // Rows: 1 at 0.5 ppm; 2 at 1.0 after a skipped position; 3 an isotopologue at -1.5; 4 No Hit;
    // then the even record at row 5 with 3.0.
    show(list_of({{0, 1, 0.5, "C,20,"},
                  {0, 1, 1.0, "C,22,", 28.0313},  // a gap below it; ppm on the tolerance
                  {0, -1, -1.5, "C,23,"},         // isotopologue beyond the tolerance
                  {1, 0}},                        // No Hit
                 301.0, 0),
         list_of({{0, 2, 3.0, "C,21,"}}, 300.0, 10));
    display_formula(0, 0);
    EXPECT_EQ(text(13, 4), "No Hit");
    // display_error blanks the No-Hit row's formula and writes NaN for its DBE and ppm. Assigned
    // records, isotopologues included, keep their formula, DBE and error.
    display_error();
    EXPECT_EQ(text(13, 4), "");
    EXPECT_TRUE(std::isnan(cell(11, 4)));
    EXPECT_TRUE(std::isnan(cell(16, 4)));
    EXPECT_EQ(text(13, 3), "C,23,");
    EXPECT_EQ(cell(16, 3), -1.5);
    EXPECT_EQ(cell(11, 3), 5.0);
    EXPECT_EQ(cell(16, 5), 3.0);

    const std::pair<int, int> dark_red{kErrorMarkColor, 1}, red{kGapMarkColor, 1};
    // Column 16 turns dark red and bold only when the error's size exceeds the 1 ppm tolerance:
    // 0.5 and 1.0 stay plain, while -1.5 and 3.0 are marked. Column 13 turns red and bold on the
    // record after a gap.
    EXPECT_EQ(mark(16, 1), kPlain);
    EXPECT_EQ(mark(16, 2), kPlain);  // exactly the tolerance (no calculator: 1 ppm)
    EXPECT_EQ(mark(16, 3), dark_red);
    EXPECT_EQ(mark(16, 5), dark_red);
    EXPECT_EQ(mark(13, 2), red);
    EXPECT_EQ(mark(13, 1), kPlain);
    EXPECT_EQ(mark(13, 3), kPlain);

    // A record assigned anew loses the mark it had.
    Odd_array[2].ppm_error = 0.2;
    display_error();
    EXPECT_EQ(mark(16, 3), kPlain);
    EXPECT_EQ(mark(16, 5), dark_red);
}

// With only the single calculator loaded, its tolerance judges the errors; the batch
// calculator's wins while it is loaded.
TEST_F(AssignmentPanels, ToleranceOfTheLoadedCalculator)
{
    // Only the single calculator is loaded, at 0.4 ppm, so the 0.5 ppm record is marked bold. Once
    // the batch calculator is loaded at 0.6 ppm, its tolerance applies and the record is plain.
    show(list_of({{0, 1, 0.5, "C,20,"}}, 301.0, 0), KendrickList{});
    molecaluno_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
    ASSERT_GT(molecaluno_panel, 0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_MASS_ACCURACY, 0.4);
    display_error();
    EXPECT_EQ(mark(16, 1).second, 1);

    molecal_panel = load_panel(0, "Formula Calculator.uir", MOLECAL);
    ASSERT_GT(molecal_panel, 0);
    set_ctrl_val(molecal_panel, MOLECAL_MASS_ACCURACY, 0.6);
    display_error();
    EXPECT_EQ(mark(16, 1), kPlain);
}

TEST_F(AssignmentPanels, FiguresGoOnBothPanels)
{
    // Two assigned records among four: 0.3 and -0.4 ppm.
    show(list_of({{0, 1, 0.3, "C,20,"}, {0, -1, -0.4, "C,21,"}, {1, 0}}, 301.0, 0),
         list_of({{0, 0}}, 300.0, 10));
    double largest = 0;
    // RMS over the assigned records is sqrt((0.09 + 0.16) / 2) = sqrt(0.125). The largest error
    // keeps its sign, -0.4.
    EXPECT_NEAR(Calculate_RMS_Error(&largest), std::sqrt(0.25 / 2), 1e-12);
    EXPECT_EQ(largest, -0.4);
    EXPECT_EQ(ctrl_int(petro_panel, PETRO_ASSIGNED), 2);

    show_assignment_figures();
    // Both panels get the same figures. The 50 percent is 2 assigned of 4 records. The second
    // percentage leaves out single-member series (odd series 1 and even series 0), leaving 2 of 2
    // for 100.
    for (const auto& [panel, rms, outlier, percent, percent2] :
         {std::tuple{kendrick_list_panel, KENDRICK_RMS, KENDRICK_RMS_OUTLIER, KENDRICK_PERCENT,
                     KENDRICK_PERCENT2},
          std::tuple{petro_panel, PETRO_RMS, PETRO_RMS_OUTLIER, PETRO_PERCENT, PETRO_PERCENT2}}) {
        EXPECT_NEAR(ctrl_double(panel, rms), std::sqrt(0.25 / 2), 1e-3);
        EXPECT_NEAR(ctrl_double(panel, outlier), -0.4, 1e-3);
        EXPECT_NEAR(ctrl_double(panel, percent), 50.0, 1e-3);
        EXPECT_NEAR(ctrl_double(panel, percent2), 100.0, 1e-3);  // the single members left out
    }

    // Nothing assigned: -10000 and a largest error of 0.
    for (KendrickRecord& r : Odd_array)
        r.assigned = 0;
    // With nothing assigned, the RMS comes back as -10000 and the largest error is reset to 0 from
    // the 7 set here.
    largest = 7;
    EXPECT_EQ(Calculate_RMS_Error(&largest), -10000);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(ctrl_int(petro_panel, PETRO_ASSIGNED), 0);
    show_assignment_figures();
    EXPECT_EQ(ctrl_double(petro_panel, PETRO_RMS_OUTLIER), 0);
}

// The cell-by-cell writer: rows at index + series + 1 in a table with a divider per series;
// rows past the table are skipped.
TEST_F(AssignmentPanels, CellByCellWriterUsesTheDividedRows)
{
    // Odd records are series 0 once and series 1 twice. Rows come from index + series + 1, giving
    // 1, 3 and 4.
    show(list_of({{0, 1, 2.0, "C,20,"}, {1, 1, 0.1, "C,30,"}, {1, 0}}, 301.0, 0),
         list_of({{0, 1, 0.2, "C,19,"}, {0, 1, 0.3, "C,20,", 28.0313}}, 300.0, 10));
    // Odd: rows 1, 3, 4 (a divider at 2); the odd block and its dividers end at row 5; even at
    // 6, 7.
    delete_table_rows(page, KENDRICK2_TABLE, 1, -1);
    // Six empty rows. The second even record's row 7 lies past the table and is skipped without
    // adding a row.
    insert_table_rows(page, KENDRICK2_TABLE, 1, 6);  // row 7 is past the table
    display_error2();
    EXPECT_EQ(text(13, 1), "C,20,");
    // Row 1's 2.0 ppm exceeds the 1 ppm tolerance.
    EXPECT_EQ(mark(16, 1).first, kErrorMarkColor);
    EXPECT_EQ(text(13, 3), "C,30,");
    EXPECT_EQ(text(13, 4), "");
    EXPECT_TRUE(std::isnan(cell(16, 4)));
    // Row 2 is the divider between the odd series; it keeps its blank text and 0.
    EXPECT_EQ(text(13, 2), "");  // the divider untouched
    EXPECT_EQ(cell(16, 2), 0.0);
    EXPECT_EQ(text(13, 6), "C,19,");
    int rows = 0;
    get_num_table_rows(page, KENDRICK2_TABLE, rows);
    EXPECT_EQ(rows, 6);
}

TEST_F(AssignmentPanels, BlankLinesOfTheList)
{
    // Odd series are 0, 1, 1, 2 and even series are 0, 1. A large argument counts every blank
    // line, four here, and 0 counts none.
    show(list_of({{0}, {1}, {1}, {2}}, 301.0, 0), list_of({{0}, {1}}, 300.0, 10));
    // o | o o | o | * e | e
    EXPECT_EQ(GetBlankLines(3), 1);
    EXPECT_EQ(GetBlankLines(100), 4);
    EXPECT_EQ(GetBlankLines(0), 0);
}

TEST_F(AssignmentPanels, QuitCallbackDiscardsItsPanelAndEndsTheLoop)
{
    isotope_calculator_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
    const int panel = isotope_calculator_panel;
    ASSERT_GT(panel, 0);
    // A commit leaves the panel in place. A close discards it, sets isotope_calculator_panel to -1
    // and ends the user-interface loop, so RunUserInterface returns 0 at once.
    EXPECT_EQ(QuitCallback(panel, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_TRUE(is_panel_handle(panel));
    EXPECT_EQ(QuitCallback(panel, EVENT_CLOSE, nullptr, 0, 0), 0);
    EXPECT_FALSE(is_panel_handle(panel));
    EXPECT_EQ(isotope_calculator_panel, -1);
    EXPECT_EQ(RunUserInterface(), 0);  // returns at once
}
