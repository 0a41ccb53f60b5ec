/*
 * Tests of the Kendrick list panel and the petroleum panel that holds its table page. Each test
 * fills both panels through the fixture's show with odd and even record lists, then fires the
 * panel callbacks directly and reads back labels, checks, control attributes, popups and console
 * lines. KendrickLabels adds a plot window and points the peak panels' current-spectrum hook at
 * it, so that labels can be drawn on its graph. Fixture state such as list, petro_panel,
 * odd_kendrick and even_kendrick is shared with the code under test and is read after each
 * callback.
 */
#include "formula/ui/kendrick_panels.h"

#include "kendrick_fixture.h"

#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/petro_panel.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "panels/plotting.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the control's ATTR_VISIBLE, or -1 if the read leaves it unset, so a failed read cannot
// pass as hidden (0) or shown (1).
int visible(int panel, int control)
{
    int v = -1;
    get_ctrl_attr(panel, control, ATTR_VISIBLE, v);
    return v;
}

class KendrickPanels : public KendrickFixture {
protected:
    // Sends EVENT_COMMIT for the control to KendrickCallback as if it came from the list panel,
    // and returns the callback's result.
    int commit(int control) { return KendrickCallback(list, control, EVENT_COMMIT, nullptr, 0, 0); }
};

TEST_F(KendrickPanels, FillShowsTheListTheTableAndOnlyTheKendrickPage)
{
    // Odd records hold series 0, 0, 1 from m/z 300 and peak index 0; even records hold series 0, 1
    // from m/z 301 and peak index 10.
    show(with_series({0, 0, 1}, 300, 0), with_series({0, 1}, 301, 10));
    const std::vector<std::string> l = list_labels(list, KENDRICK_NUMBER);
    // Odd lines come first, then the separator at index 5, then the even lines; index 2 is a blank
    // break line where the odd series number changes.
    ASSERT_EQ(l.size(), 9u);  // o o | o | * e | e
    EXPECT_EQ(l[5], kKendrickSeparator);
    EXPECT_TRUE(l[2].empty());
    int rows = 0;
    get_num_table_rows(petro_table_page, KENDRICK2_TABLE, rows);
    // The table has one row per record plus one dividing row: 3 odd + 1 + 2 even = 6.
    EXPECT_EQ(rows, 6);
    int colour = -1, height = -1;
    // Row 4 is the dividing row between the odd rows 1 to 3 and the even rows 5 to 6, so its cell
    // and its height are checked here.
    get_table_cell_attr(petro_table_page, KENDRICK2_TABLE, 7, 4, ATTR_TEXT_BGCOLOR, colour);
    get_table_row_attr(petro_table_page, KENDRICK2_TABLE, 4, ATTR_HEIGHT, height);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(height, 25);
    // Rows 3 and 6, where series 1 begins in each list, must be taller than the plain 25-pixel
    // row.
    for (int row : {3, 6}) {
        get_table_row_attr(petro_table_page, KENDRICK2_TABLE, row, ATTR_HEIGHT, height);
        EXPECT_EQ(height, 55) << row;
    }
    double v = 0;
    // Column 14 shows a record's peak index as a one-based number: even record 0 has peak index
    // 10, so its value is 11.
    get_table_cell_val(petro_table_page, KENDRICK2_TABLE, 14, 5, v);
    EXPECT_EQ(v, 11) << "the peak-list number of even record 0";
    // Pages 0 to 3 are hidden (their tabs gone) until the petroleum processing shows them.
    const int pages[] = {carbon_page, class_page, dbe_page, petro_page3, petro_table_page};
    // Only the last entry, the table page, may be visible after a fill.
    for (int i = 0; i < 5; ++i) {
        int on = -1;
        get_panel_attr(pages[i], ATTR_VISIBLE, on);
        EXPECT_EQ(on, i == 4 ? 1 : 0) << i;
    }
    // Showing a hidden page must still work after the fill, or the petroleum processing could not
    // reveal it later.
    set_panel_attr(class_page, ATTR_VISIBLE, 1);
    int on = -1;
    get_panel_attr(class_page, ATTR_VISIBLE, on);
    EXPECT_EQ(on, 1);
    const auto lines = console_lines();
    std::string all;
    // Messages may be split across console lines, so they are joined before each is searched for.
    for (const auto& s : lines)
        all += s;
    EXPECT_NE(all.find("Kendrick Table Prep done."), std::string::npos);
    EXPECT_NE(all.find("Odd Tables filled done."), std::string::npos);
}

TEST_F(KendrickPanels, SyntheticListFillsEveryLineAndRowFromItsRecord)
{
    // A synthetic spectrum gives a realistic mix of series in place of hand-built records.
    const SyntheticPetroleum p = make_synthetic_petroleum(2000);
    KendrickList odd, even;
    // The lists are computed by kendrick_calculate from the synthetic rows, and 0 means success.
    ASSERT_EQ(kendrick_calculate(p.rows, int(p.rows.size()), p.spectrum, 0, KendrickGrouping{}, odd,
                                 even),
              0);
    show(std::move(odd), std::move(even));
    const std::vector<std::string> l = list_labels(list, KENDRICK_NUMBER);
    const auto& lines = kendrick_record_lines();
    // kendrick_record_lines maps each (odd flag, record index) key to its list line, so there is
    // one entry per record and none for break or separator lines.
    ASSERT_EQ(int(lines.size()), Odd_count + Even_count);
    for (const auto& [key, line] : lines) {
        const KendrickList& k = key.first ? odd_kendrick : even_kendrick;
        const KendrickRecord& r = k.array[size_t(key.second)];
        // Each label must match kendrick_list_label for that record, with a one-based number and
        // the odd flag taken from the key.
        EXPECT_EQ(l[size_t(line)],
                  kendrick_list_label(r, key.second + 1, key.first == 1, kendrick_mz_decimals));
        int value = -1;
        // The list item's value carries the record's peak index, which Locate and other commands
        // read back.
        get_list_value(list, KENDRICK_NUMBER, line, value);
        EXPECT_EQ(value, r.peak_index);
    }
    std::vector<double> mz;
    // Reads column 2 from row 1 to the last row (-1), one m/z per table row.
    get_table_column_values(petro_table_page, KENDRICK2_TABLE, 2, 1, -1, mz);
    ASSERT_EQ(int(mz.size()), Odd_count + Even_count + 1);
    for (int i = 0; i < Odd_count; ++i)
        EXPECT_DOUBLE_EQ(mz[size_t(i)], Odd_array[size_t(i)].mz);
    // Even rows start one past Odd_count, because row Odd_count is the dividing row.
    for (int i = 0; i < Even_count; ++i)
        EXPECT_DOUBLE_EQ(mz[size_t(Odd_count + 1 + i)], Even_array[size_t(i)].mz);
}

TEST_F(KendrickPanels, SeriesSelectionAndBreakLines)
{
    show(with_series({0, 0, 1, 1}, 300, 0), with_series({1, 1}, 301, 10));
    // o0 o0 | o1 o1 * e1 e1: the last odd series ends at the separator.
    set_ctrl_index(list, KENDRICK_NUMBER, 4);
    KendrickCallback(list, KENDRICK_NUMBER, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{3, 4}));
    set_ctrl_index(list, KENDRICK_NUMBER, 0);
    // A second left double-click adds series 0 and keeps series 1 checked.
    KendrickCallback(list, KENDRICK_NUMBER, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{0, 1, 3, 4}));
    set_ctrl_index(list, KENDRICK_NUMBER, 3);
    KendrickCallback(list, KENDRICK_NUMBER, EVENT_RIGHT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{0, 1}));
    // A check mark on a break or the separator goes at once.
    for (int line : {2, 5}) {
        check_list_item(list, KENDRICK_NUMBER, line, 1);
        set_ctrl_index(list, KENDRICK_NUMBER, line);
        // The commit on the checked line is what clears a mark placed on a line that has no
        // record.
        commit(KENDRICK_NUMBER);
        EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{0, 1})) << line;
    }
    // The break is blank, but the separator line has a label; this is how the two kinds of
    // non-record lines differ.
    EXPECT_EQ(IsListRowLabelBlank(list, KENDRICK_NUMBER, 2), 1);
    EXPECT_EQ(IsListRowLabelBlank(list, KENDRICK_NUMBER, 5), 0);
}

TEST_F(KendrickPanels, FindAndNextWalkTheSeriesAndTheMassLimitsHideNext)
{
    show(with_series({0, 0, 0, 1, 1}, 300, 0), with_series({0, 0}, 301, 10));
    // Sums: odd 0: 10+11+12 = 33, odd 1: 13+14 = 27, even 0: 10+11 = 21.
    set_ctrl_val(list, KENDRICK_MINSERIES, 1);
    // Find Max checks the series with the largest abundance sum, shows that sum and reveals Next.
    commit(KENDRICK_FINDMAX);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(ctrl_double(list, KENDRICK_CURR_K_ABUN), 33);
    EXPECT_EQ(visible(list, KENDRICK_NEXTMAX), 1);
    commit(KENDRICK_NEXTMAX);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{4, 5}));
    EXPECT_EQ(ctrl_int(list, KENDRICK_CURR_GROUPNUM), 1);
    // The third series, even series 0 (sum 21), lies past a break and the separator, so its lines
    // are 8 and 9.
    commit(KENDRICK_NEXTMAX);
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{8, 9}));
    // MINSERIES 3 leaves odd series 0 alone; a window counts only its members.
    set_ctrl_val(list, KENDRICK_MINSERIES, 3);
    set_ctrl_val(list, KENDRICK_LOWMASS, 310.0);
    set_ctrl_val(list, KENDRICK_HIMASS, 330.0);
    // Changing either mass limit hides Next, so a walk begun under the old limits cannot go on
    // under the new ones.
    KendrickMassRange_callback(list, KENDRICK_LOWMASS, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(visible(list, KENDRICK_NEXTMAX), 0);
    commit(KENDRICK_FINDMAX);
    // Records sit 14 apart from m/z 300, so a window of 310 to 330 holds only records 1 and 2.
    EXPECT_EQ(checked_lines(list, KENDRICK_NUMBER), (std::vector<int>{1, 2}));  // m/z 314 and 328
    // Only the members inside the window are summed: 11 + 12 = 23.
    EXPECT_DOUBLE_EQ(ctrl_double(list, KENDRICK_CURR_K_ABUN), 23);
    set_ctrl_val(list, KENDRICK_LOWMASS, 0.5);
    // A low limit of 0.5 makes Find Max reset both limits to -1.
    commit(KENDRICK_FINDMAX);
    EXPECT_DOUBLE_EQ(ctrl_double(list, KENDRICK_LOWMASS), -1);
    EXPECT_DOUBLE_EQ(ctrl_double(list, KENDRICK_HIMASS), -1);
}

TEST_F(KendrickPanels, SearchStepsThroughMatchesOnce)
{
    show(with_series({0, 1, 2}, 300, 0), {});
    set_list_label(list, KENDRICK_NUMBER, 0,
                   list_labels(list, KENDRICK_NUMBER)[0] + "\033p500lC20H40");
    set_list_label(list, KENDRICK_NUMBER, 4,
                   list_labels(list, KENDRICK_NUMBER)[4] + "\033p500lc20h42");
    set_ctrl_val(list, KENDRICK_STRING, "C20");
    // A changed string restarts the search from the top.
    k_string_callback(list, KENDRICK_STRING, EVENT_VAL_CHANGED, nullptr, 0, 0);
    int index = -1;
    for (int expected : {0, 4}) {
        k_search_callback(list, KENDRICK_K_SEARCH, EVENT_COMMIT, nullptr, 0, 0);
        get_ctrl_index(list, KENDRICK_NUMBER, index);
        EXPECT_EQ(index, expected);
        EXPECT_EQ(ctrl_int(list, KENDRICK_SEARCHED), expected);
    }
    // A press after the last match finds nothing more and dims the button, so the matches are
    // visited only once.
    k_search_callback(list, KENDRICK_K_SEARCH, EVENT_COMMIT, nullptr, 0, 0);
    int dimmed = 0;
    get_ctrl_attr(list, KENDRICK_K_SEARCH, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);
    // Changing the string again enables the button and clears the last match to -1.
    k_string_callback(list, KENDRICK_STRING, EVENT_VAL_CHANGED, nullptr, 0, 0);
    get_ctrl_attr(list, KENDRICK_K_SEARCH, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    EXPECT_EQ(ctrl_int(list, KENDRICK_SEARCHED), -1);
}

TEST_F(KendrickPanels, ResizeSnapsToTheSmallestHeight)
{
    show(with_series({0}, 300, 0), {});
    // A size of 400 by 700 is below the smallest allowed, so the callback must enlarge it.
    set_panel_size(list, 400, 700);
    // The callback snaps the panel to 497 by 864 and lays out the list and the bottom controls
    // from the new height.
    Kendrick_Callback(list, EVENT_PANEL_SIZE, nullptr, 0, 0);
    int h = 0, w = 0, top = 0, lines = 0;
    get_panel_attr(list, ATTR_HEIGHT, h);
    get_panel_attr(list, ATTR_WIDTH, w);
    EXPECT_EQ(h, 497);
    EXPECT_EQ(w, 864);
    get_ctrl_attr(list, KENDRICK_NUMBER, ATTR_VISIBLE_LINES, lines);
    EXPECT_EQ(lines, 27);
    get_ctrl_attr(list, KENDRICK_CLOSE, ATTR_TOP, top);
    // The Close button stays 35 pixels above the bottom edge.
    EXPECT_EQ(top, 497 - 35);
    // At 800 the list grows to 50 visible lines and the label row sits 72 pixels above the bottom.
    set_panel_size(list, 800, 864);
    Kendrick_Callback(list, EVENT_PANEL_SIZE, nullptr, 0, 0);
    get_ctrl_attr(list, KENDRICK_NUMBER, ATTR_VISIBLE_LINES, lines);
    EXPECT_EQ(lines, 50);
    get_ctrl_attr(list, KENDRICK_LABEL, ATTR_TOP, top);
    EXPECT_EQ(top, 800 - 72);
}

// At every height the list shows the lines the height calls for, between its headings and the
// captions of the row below it (16 pixels above the controls at height - 72).
TEST_F(KendrickPanels, ResizedListStaysBetweenItsHeadingsAndTheRowBelow)
{
    show(with_series({0, 0, 0}, 300, 0), with_series({0}, 301, 10));
    int headings_bottom = 0;
    // The lower bottom edge of the two headings is the highest point the list may start at.
    for (int c : {KENDRICK_HEAD_ABUN, KENDRICK_HEAD_CLASS}) {
        int t = 0, ch = 0;
        get_ctrl_attr(list, c, ATTR_TOP, t);
        get_ctrl_attr(list, c, ATTR_HEIGHT, ch);
        headings_bottom = std::max(headings_bottom, t + ch);
    }
    // Heights include the smallest (497), values just above it and odd values in between, so that
    // rounding to whole lines is covered.
    for (int requested : {497, 500, 501, 515, 550, 600, 703, 800, 1000}) {
        set_panel_size(list, requested, 864);
        Kendrick_Callback(list, EVENT_PANEL_SIZE, nullptr, 0, 0);
        int lines = 0, top = 0, height = 0;
        get_ctrl_attr(list, KENDRICK_NUMBER, ATTR_VISIBLE_LINES, lines);
        get_ctrl_attr(list, KENDRICK_NUMBER, ATTR_TOP, top);
        get_ctrl_attr(list, KENDRICK_NUMBER, ATTR_HEIGHT, height);
        // kendrick_panel_fit gives the line count that each requested height calls for.
        EXPECT_EQ(lines, kendrick_panel_fit(requested).lines) << requested;
        EXPECT_GE(top, headings_bottom) << requested;
        EXPECT_LE(top + height, requested - 72 - 16) << requested;
    }
}

TEST_F(KendrickPanels, LabelsNeedTheAnalysedSpectrumAndPetroLabelsOffRemoves)
{
    show(with_series({0}, 300, 0), {});
    // PopupResponder records each popup in place of showing it, so the count can be read
    // afterwards.
    PopupResponder popups;
    commit(KENDRICK_LABEL);
    // Labels Off on the petroleum panel is sent through KendrickCallback with that panel's handle,
    // and it also needs an analysed spectrum.
    KendrickCallback(petro_panel, PETRO_KILL_LABEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(popups.count("No Spectrum Chosen"), 2);
    EXPECT_EQ(visible(list, KENDRICK_KILL_LABEL), 0) << "nothing was drawn";
}

// A spectrum window that the peak panels take for the current spectrum.
class KendrickLabels : public KendrickPanels {
protected:
    // The base SetUp runs first, so that the fixture's panels exist before the hook is replaced.
    void SetUp() override
    {
        KendrickPanels::SetUp();
        // The old hook is kept so that TearDown can restore it for later tests.
        saved_ = peak_panel_hooks().current;
        window = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(window, 0);
        // The lambda reads spectrum, axis_mode and window at call time, so a test can change
        // axis_mode after SetUp and have the next command see it.
        peak_panel_hooks().current = [this] {
            PeakCurrentSpectrum c;
            c.spectrum = &spectrum;
            c.axis_mode = axis_mode;
            c.graph_panel = window;
            return c;
        };
    }
    void TearDown() override
    {
        // The hook is restored before the window is discarded, so it never hands out a handle to a
        // discarded panel.
        peak_panel_hooks().current = saved_;
        discard_panel(window);
        KendrickPanels::TearDown();
    }
    // Every annotation of the window's graph, in the order drawn.
    std::vector<GraphAnnotation> annotations()
    {
        // The handles are read first and each annotation is then read by its handle, in the order
        // the handles come.
        std::vector<int> handles;
        graph_get_annotation_handles(window, PLOTPANEL_GRAPH, handles);
        std::vector<GraphAnnotation> out(handles.size());
        for (size_t i = 0; i < handles.size(); ++i)
            graph_get_annotation(window, PLOTPANEL_GRAPH, handles[i], out[i]);
        return out;
    }

    ScanParams spectrum;
    int window = 0;
    int axis_mode = AXIS_MASS;
    std::function<PeakCurrentSpectrum()> saved_;
};

TEST_F(KendrickLabels, CaptionsColoursAndOffsetsFollowTheAssignment)
{
    KendrickList odd = with_series({0, 0, 1, 1}, 300, 0);
    KendrickList even = with_series({0, 0, 1, 1}, 301, 10);
    // Values 0, 1, 2 and -1 are each given to record i of both lists, so that every caption and
    // colour case shows up once per list.
    const int assigned[] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i) {
        odd.array[size_t(i)].assigned = even.array[size_t(i)].assigned = assigned[i];
        // Only the odd records get class text; the even captions come from the assignment alone.
        odd.array[size_t(i)].class_text = "N" + std::to_string(i) + " ,";
        odd.array[size_t(i)].height = even.array[size_t(i)].height = 100.0 * (i + 1);
    }
    show(std::move(odd), std::move(even));
    // Labels are drawn only when kendrick_source is the spectrum the current-spectrum hook
    // returns.
    kendrick_source = &spectrum;
    commit(KENDRICK_LABEL);
    // After drawing, Label is hidden and Labels Off is shown, so only one of the two buttons is
    // offered at a time.
    EXPECT_EQ(visible(list, KENDRICK_LABEL), 0);
    EXPECT_EQ(visible(list, KENDRICK_KILL_LABEL), 1);
    const std::vector<GraphAnnotation> a = annotations();
    // One annotation per record, the four odd ones first and then the four even ones.
    ASSERT_EQ(a.size(), 8u);
    struct Expected {
        const char* caption;
        int color;
    };
    // An odd record shows "No Hit" for 0 and its class text otherwise; the even record shows
    // Single, Multiple or Isotope for 1, 2 and -1; the colour depends only on the assignment.
    const Expected odd_expected[] = {
        {"No Hit", 0x000000}, {"N1 ,", 0xFF0000}, {"N2 ,", 0xFF00FF}, {"N3 ,", 0x0000FF}};
    const Expected even_expected[] = {
        {"No Hit", 0x000000}, {"Single", 0xFF0000}, {"Multiple", 0xFF00FF}, {"Isotope", 0x0000FF}};
    for (size_t i = 0; i < 4; ++i) {
        const GraphAnnotation& o = a[i];
        const GraphAnnotation& e = a[i + 4];
        EXPECT_EQ(o.caption, odd_expected[i].caption) << i;
        EXPECT_EQ(o.color, odd_expected[i].color) << i;
        EXPECT_EQ(e.caption, even_expected[i].caption) << i;
        EXPECT_EQ(e.color, even_expected[i].color) << i;
        // Each label points at its record's m/z and height; the odd labels sit 10 pixels higher
        // than the even ones.
        EXPECT_EQ(o.x, odd_kendrick.array[i].mz);
        EXPECT_EQ(o.y, odd_kendrick.array[i].height);
        EXPECT_EQ(e.x, even_kendrick.array[i].mz);
        EXPECT_EQ(std::make_pair(o.dx, o.dy), std::make_pair(10, -10));
        EXPECT_EQ(std::make_pair(e.dx, e.dy), std::make_pair(10, 0));
        EXPECT_EQ(o.bg_color, GRAPH_TRANSPARENT);
        EXPECT_TRUE(o.line);
    }
    // Drawing again leaves one label per record; the spectrum's own plots stay.
    const double x[] = {300, 400};
    const double y[] = {1, 2};
    // A plain plot is added so that redrawing can be checked not to remove plots that aren't
    // labels.
    graph_plot_xy(window, PLOTPANEL_GRAPH, x, y, 2, 0);
    commit(KENDRICK_LABEL);
    EXPECT_EQ(annotations().size(), 8u);

    // Labels Off on either panel removes them and brings Label back.
    commit(KENDRICK_KILL_LABEL);
    EXPECT_TRUE(annotations().empty());
    EXPECT_EQ(visible(list, KENDRICK_LABEL), 1);
    EXPECT_EQ(visible(list, KENDRICK_KILL_LABEL), 0);
    // Label on the petroleum panel draws the same eight labels through VarovOrodrickCallback.
    VarovOrodrickCallback(petro_panel, PETRO_LABEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(annotations().size(), 8u);
    KendrickCallback(petro_panel, PETRO_KILL_LABEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(annotations().empty());
    EXPECT_EQ(visible(list, KENDRICK_LABEL), 1);
    std::vector<int> plots;
    // The one plot added above is still there after every draw and removal.
    EXPECT_EQ(graph_get_plot_handles(window, PLOTPANEL_GRAPH, plots), 1);
}

TEST_F(KendrickLabels, RefusedOnAnotherSpectrumOrAPointsAxis)
{
    show(with_series({0, 0}, 300, 0), with_series({0}, 301, 5));
    PopupResponder popups;
    ScanParams other;
    // A source other than the current spectrum is refused with an "Operator Error" popup.
    kendrick_source = &other;
    commit(KENDRICK_LABEL);
    EXPECT_EQ(popups.count("Operator Error"), 1);
    kendrick_source = &spectrum;
    // A graph in points in place of m/z is refused with its own message, and nothing is drawn.
    axis_mode = AXIS_POINT;
    commit(KENDRICK_LABEL);
    EXPECT_EQ(popups.count("show the graph in m/z"), 1);
    EXPECT_TRUE(annotations().empty());
    EXPECT_EQ(visible(list, KENDRICK_KILL_LABEL), 0);
    axis_mode = AXIS_MASS;
    commit(KENDRICK_LABEL);
    // Two odd and one even record give 3 labels.
    EXPECT_EQ(annotations().size(), 3u);
    // Labels Off on another spectrum leaves them where they are.
    kendrick_source = &other;
    // Labels Off is refused with another "Operator Error" while the source is another spectrum,
    // and the labels stay.
    commit(KENDRICK_KILL_LABEL);
    EXPECT_EQ(annotations().size(), 3u);
    EXPECT_EQ(popups.count("Operator Error"), 2);
}

TEST_F(KendrickPanels, CloseFreesTheListsOnlyWithTheBatchCalculatorOpen)
{
    show(with_series({0, 0}, 300, 0), with_series({0}, 301, 5));
    // Closing from the petroleum panel discards both panels and resets their handles to -1 but
    // keeps the records.
    VarovOrodrickCallback(petro_panel, PETRO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(kendrick_list_panel, -1);
    EXPECT_EQ(petro_panel, -1);
    EXPECT_EQ(Odd_count, 2);
    show(with_series({0, 0}, 300, 0), with_series({0}, 301, 5));
    // With the batch calculator open, closing the list also discards the calculator and empties
    // both lists.
    molecal_panel = load_panel(0, "Formula Calculator.uir", MOLECAL);
    ASSERT_GT(molecal_panel, 0);
    Kendrick_Callback(list, EVENT_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(molecal_panel, -1);
    EXPECT_EQ(kendrick_list_panel, -1);
    EXPECT_EQ(Odd_count, 0);
    EXPECT_EQ(Even_count, 0);
}

TEST_F(KendrickPanels, CalibrationRebuildsOnlyWhileTheListIsOpen)
{
    int calls = 0;
    auto& hooks = kendrick_display_hooks();
    const auto saved = hooks;
    // The wrapper counts calls and still runs the saved prepare, so the rebuild goes on as usual.
    hooks.prepare = [&] {
        ++calls;
        saved.prepare();
    };
    // With no list open, the calibration rebuild must not prepare a display.
    calibration_hooks().rebuild_kendrick();
    EXPECT_EQ(calls, 0);
    show(with_series({0}, 300, 0), {});
    // With the list open, one rebuild prepares once and puts a new list panel in place of the old
    // one.
    calibration_hooks().rebuild_kendrick();
    EXPECT_EQ(calls, 1);
    EXPECT_GT(kendrick_list_panel, 0) << "the analysis was built again";
    EXPECT_NE(kendrick_list_panel, list);
    hooks = saved;
}

TEST_F(KendrickPanels, UncheckAllPLUnchecksThePeakRowsOfTheLines)
{
    ASSERT_TRUE(load_peak_panels());
    // Six peak rows numbered 1 to 6 are filled into the peak panels and all checked.
    std::vector<PeakValueRow> rows(6);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].number = int(i) + 1;
        rows[i].visible = "row";
        rows[i].number_label = std::to_string(i + 1);
    }
    fill_peak_panels(peak_values_panel, peaklist2_panel, rows);
    for (int i = 0; i < 6; ++i)
        check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, i, 1);
    // The two odd records have peak indices 1 and 2.
    show(with_series({0, 0}, 300, 1), {});
    // UncheckAllPL(2) unchecks the peak rows of the records' peaks, 1 and 2, and leaves rows 0 and
    // 3 to 5 checked.
    UncheckAllPL(2);
    EXPECT_EQ(checked_lines(peaklist2_panel, PEAKLIST2_NUMBER), (std::vector<int>{0, 3, 4, 5}));
    // Locate makes the record's peak current in the peak list.
    set_ctrl_index(list, KENDRICK_NUMBER, 1);
    // Locate makes the selected record's peak, index 2, the current peak-list row.
    commit(KENDRICK_LOCATE);
    int index = -1;
    get_ctrl_index(peaklist2_panel, PEAKLIST2_NUMBER, index);
    EXPECT_EQ(index, 2);
    // A line whose peak lies past the peak list's rows (a newer search) locates nothing, and
    // neither do a break line or the separator.
    const int peaks = peaklist2_panel;
    set_ctrl_index(peaks, PEAKLIST2_NUMBER, 0);
    // New records: odd peaks 5 and 6 with a break between them, then the separator and the even
    // peak 9; the six peak rows stay.
    show(with_series({0, 1}, 300, 5), with_series({0}, 301, 9));
    // The list is made active so the loop can check that a refused Locate leaves it active.
    set_active_panel(list);
    for (int line : {1, 2, 4, 5}) {  // break, peak 6, separator, peak 9
        set_ctrl_index(list, KENDRICK_NUMBER, line);
        commit(KENDRICK_LOCATE);
        get_ctrl_index(peaks, PEAKLIST2_NUMBER, index);
        EXPECT_EQ(index, 0) << line;
        EXPECT_EQ(get_active_panel(), list) << line;
    }
    set_ctrl_index(list, KENDRICK_NUMBER, 0);
    commit(KENDRICK_LOCATE);
    get_ctrl_index(peaks, PEAKLIST2_NUMBER, index);
    EXPECT_EQ(index, 5) << "a line inside the rows still locates";
    discard_peak_panels();
}

TEST_F(KendrickPanels, PetroPanelHoldsItsWidthAndCloseBoxTakesBothPanels)
{
    show(with_series({0}, 300, 0), {});
    const int petro = petro_panel;
    // 500 by 900 is below the petroleum panel's smallest size, so the callback snaps it to 665 by
    // 1175.
    set_panel_size(petro, 500, 900);
    Petropanel_callback(petro, EVENT_PANEL_SIZE, nullptr, 0, 0);
    int h = 0, w = 0, top = 0, tab_h = 0;
    get_panel_attr(petro, ATTR_HEIGHT, h);
    get_panel_attr(petro, ATTR_WIDTH, w);
    EXPECT_EQ(h, 665);
    EXPECT_EQ(w, 1175);
    get_ctrl_attr(petro, PETRO_TAB, ATTR_HEIGHT, tab_h);
    EXPECT_EQ(tab_h, 535);
    set_panel_size(petro, 800, 1175);
    Petropanel_callback(petro, EVENT_PANEL_SIZE, nullptr, 0, 0);
    get_ctrl_attr(petro, PETRO_TAB, ATTR_HEIGHT, tab_h);
    EXPECT_EQ(tab_h, 800 - 135);
    // Expected tops of the bottom controls once the panel is 800 tall.
    const std::pair<int, int> tops[] = {{PETRO_CLOSE, 765},        {PETRO_FORMLA_CALCULATOR, 765},
                                        {PETRO_FIXNOHITAUTO, 728}, {PETRO_MINLIMIT, 728},
                                        {PETRO_LABEL, 728},        {PETRO_RMS, 732},
                                        {PETRO_SNERROR, 765},      {PETRO_ASSIGNED, 697}};
    for (const auto& [control, expected] : tops) {
        get_ctrl_attr(petro, control, ATTR_TOP, top);
        EXPECT_EQ(top, expected) << control;
    }
    int table_h = 0;
    get_ctrl_attr(petro_table_page, KENDRICK2_TABLE, ATTR_HEIGHT, table_h);
    // The table page's table must grow with the tab and stay at least 14 pixels short of the tab's
    // height.
    EXPECT_GT(table_h, 497) << "the table grows with the tab";
    EXPECT_LE(table_h + 14, tab_h);

    EXPECT_EQ(SavePetroCallback(petro, PETRO_SAVE, EVENT_COMMIT, nullptr, 0, 0), 0);
    // The close event returns 1 and discards both the petroleum and the list panel, resetting both
    // handles.
    EXPECT_EQ(Petropanel_callback(petro, EVENT_CLOSE, nullptr, 0, 0), 1);
    EXPECT_EQ(petro_panel, -1);
    EXPECT_EQ(kendrick_list_panel, -1);
    EXPECT_FALSE(is_panel_handle(petro));
    EXPECT_FALSE(is_panel_handle(list));
}

TEST_F(KendrickPanels, PetroCheckShowsTheCalculatorButtonInPetroleumMode)
{
    // The petroleum-mode switch lives on the parent panel, so that panel must be loaded first.
    parent_panel = load_panel(0, "dadereri.uir", PARENT);
    ASSERT_GT(parent_panel, 0);
    show(with_series({0}, 300, 0), {});
    // With petroleum mode off, the petroleum check hides the formula-calculator button; with it
    // on, it shows the button.
    set_ctrl_val(parent_panel, PARENT_PETRO, 0);
    petrocheck_callback(petro_panel, PETRO_PETROCHECK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(visible(petro_panel, PETRO_FORMLA_CALCULATOR), 0);
    set_ctrl_val(parent_panel, PARENT_PETRO, 1);
    petrocheck_callback(petro_panel, PETRO_PETROCHECK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(visible(petro_panel, PETRO_FORMLA_CALCULATOR), 1);
    discard_panel(parent_panel);
    parent_panel = -1;
}

TEST_F(KendrickPanels, CheckFormula2OpensTheSingleCalculatorOnARecordLine)
{
    show(with_series({0, 1}, 300, 0), with_series({0}, 301, 5));
    set_ctrl_index(list, KENDRICK_NUMBER, 1);  // the break between the odd series
    // On a break or the separator no calculator opens and molecaluno_panel stays -1.
    CheckFormulaCallback2(list, 0, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_index(list, KENDRICK_NUMBER, 4);  // the separator
    CheckFormulaCallback2(list, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(molecaluno_panel, -1);
    set_ctrl_index(list, KENDRICK_NUMBER, 5);  // even record 1
    CheckFormulaCallback2(list, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_GT(molecaluno_panel, 0);
    const int first = molecaluno_panel;
    double mz = 0;
    int parity = -1, index = -1, op = -1;
    // The calculator receives the record's m/z, a parity of 0 for even or 1 for odd, its
    // zero-based Kendrick index and an OP index of 0.
    get_ctrl_val(molecaluno_panel, MOLECALUNO_MZ, mz);
    get_ctrl_val(molecaluno_panel, MOLECALUNO_ODDEVEN, parity);
    get_ctrl_val(molecaluno_panel, MOLECALUNO_KENINDEX, index);
    get_ctrl_val(molecaluno_panel, MOLECALUNO_OP_INDEX, op);
    EXPECT_DOUBLE_EQ(mz, 301);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(op, 0);
    set_ctrl_index(list, KENDRICK_NUMBER, 2);  // odd record 2
    // Odd record 2, zero-based index 1, opens a new calculator with parity 1.
    CheckFormulaCallback2(list, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(is_panel_handle(first)) << "a fresh calculator replaces the old one";
    get_ctrl_val(molecaluno_panel, MOLECALUNO_KENINDEX, index);
    get_ctrl_val(molecaluno_panel, MOLECALUNO_ODDEVEN, parity);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(parity, 1);
}

}  // namespace
