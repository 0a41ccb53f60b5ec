#include "ui_fixture.h"

#include "platform/ui/list_columns.h"
#include "platform/ui/list_lines.h"
#include "platform/ui/qt_access.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFont>
#include <QListWidget>
#include <QMouseEvent>
#include <QTableView>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct CtrlEvent {
    int control, event, data1, data2;
};
std::vector<CtrlEvent> events;
int go_answer = 0;

int record(int, int control, int event, int data1, int data2)
{
    events.push_back({control, event, data1, data2});
    return 0;
}

int GoCallback(int panel, int control, int event, void*, int data1, int data2)
{
    events.push_back({control, event, data1, data2});
    return event == EVENT_COMMIT || event == EVENT_LEFT_CLICK ? go_answer : 0;
}

int CountCallback(int panel, int control, int event, void*, int data1, int data2)
{
    return record(panel, control, event, data1, data2);
}

int TickCallback(int panel, int control, int event, void*, int data1, int data2)
{
    // The consent panel's pattern: the first tick stops the timer.
    set_ctrl_attr(panel, control, ATTR_ENABLED, 0);
    return record(panel, control, event, data1, data2);
}

std::vector<CtrlEvent> of_event(int event)
{
    std::vector<CtrlEvent> out;
    for (auto& e : events)
        if (e.event == event)
            out.push_back(e);
    return out;
}

class Controls : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        register_ctrl_callback("GoCallback", GoCallback);
        register_ctrl_callback("CountCallback", CountCallback);
        register_ctrl_callback("TickCallback", TickCallback);
        events.clear();
        go_answer = 0;
        p = load(1);
        display_panel(p);
    }
    int p = 0;
};

}  // namespace

TEST_F(Controls, CommitFromCodeReachesTheCallbackAndOneSwallowsIt)
{
    EXPECT_EQ(call_ctrl_callback(p, 5, EVENT_COMMIT, 7, 8), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, 5);
    EXPECT_EQ(events[0].data1, 7);
    EXPECT_EQ(events[0].data2, 8);
    go_answer = 1;
    EXPECT_EQ(call_ctrl_callback(p, 5, EVENT_COMMIT, 0, 0), 1);
    EXPECT_EQ(call_ctrl_callback(p, 99, EVENT_COMMIT, 0, 0), UI_ERR_BAD_CONTROL);
    EXPECT_EQ(call_ctrl_callback(p, 2, EVENT_COMMIT, 0, 0), 0);  // no callback: nothing swallowed
}

TEST_F(Controls, ARealClickCommitsUnlessTheClickIsSwallowed)
{
    ui_test_click(p, 5);
    EXPECT_EQ(of_event(EVENT_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(of_event(EVENT_COMMIT).size(), 1u);
    events.clear();
    go_answer = 1;  // the click callback swallows the press: the button never fires
    ui_test_click(p, 5);
    EXPECT_EQ(of_event(EVENT_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(of_event(EVENT_COMMIT).size(), 0u);
}

TEST_F(Controls, NumericsKeepRangeExactValuesAndCommitUserInput)
{
    // Initial value, precision and range from the resource file.
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), 100.25);
    int prec = 0;
    get_ctrl_attr(p, 3, ATTR_PRECISION, prec);
    EXPECT_EQ(prec, 3);
    // The value is kept whole; only the display is rounded.
    set_ctrl_val(p, 3, 1234.567891234);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), 1234.567891234);
    set_ctrl_val(p, 3, 1e6);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), 5000);  // clamped to the maximum
    set_ctrl_attr(p, 3, ATTR_MAX_VALUE, 1e7);
    set_ctrl_val(p, 3, 1e6);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), 1e6);

    // Setting from code raises no event; typing does, once, with the new value.
    set_ctrl_val(p, 2, 4);
    EXPECT_TRUE(events.empty());
    ui_test_type(p, 2, "7");
    EXPECT_EQ(ctrl_int(p, 2), 7);
    EXPECT_EQ(of_event(EVENT_COMMIT).size(), 1u);
    ui_test_type(p, 2, "12");  // above the maximum of 10: not taken
    EXPECT_LE(ctrl_int(p, 2), 10);

    EXPECT_EQ(set_ctrl_val(p, 2, "text"), UI_ERR_WRONG_KIND);
    std::string s;
    EXPECT_EQ(get_ctrl_val(p, 3, s), UI_ERR_WRONG_KIND);
}

TEST_F(Controls, GenericAttributes)
{
    int dimmed = 0, visible = 0;
    get_ctrl_attr(p, 10, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);  // from the resource file
    set_ctrl_attr(p, 10, ATTR_DIMMED, 0);
    get_ctrl_attr(p, 10, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    set_ctrl_attr(p, 10, ATTR_VISIBLE, 0);
    get_ctrl_attr(p, 10, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);

    set_ctrl_attr(p, 4, ATTR_TOP, 0);
    set_ctrl_attr(p, 4, ATTR_LEFT, 5);
    set_ctrl_attr(p, 4, ATTR_WIDTH, 77);
    int top = -1, left = -1, width = -1;
    get_ctrl_attr(p, 4, ATTR_TOP, top);
    get_ctrl_attr(p, 4, ATTR_LEFT, left);
    get_ctrl_attr(p, 4, ATTR_WIDTH, width);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(width, 77);

    set_ctrl_attr(p, 5, ATTR_LABEL_TEXT, "__Stop");
    std::string label;
    get_ctrl_attr(p, 5, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "__Stop");

    EXPECT_EQ(ctrl_string(p, 11), "Hello");  // a text message's value is its text
    set_ctrl_val(p, 11, "Zero Out Only Allowed\n for Time Domain Data");
    EXPECT_EQ(ctrl_string(p, 11), "Zero Out Only Allowed\n for Time Domain Data");

    set_ctrl_val(p, 12, 50.0);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 12), 50.0);

    set_ctrl_val(p, 13, "line 1\n");
    append_text_box(p, 13, "line 2\n");
    EXPECT_EQ(ctrl_string(p, 13), "line 1\nline 2\n");

    set_ctrl_attr(p, 4, ATTR_CTRL_MODE, CTRL_INDICATOR);
    int mode = 0;
    get_ctrl_attr(p, 4, ATTR_CTRL_MODE, mode);
    EXPECT_EQ(mode, CTRL_INDICATOR);
}

TEST_F(Controls, RingItemsHaveLabelsAndValues)
{
    // The resource selected the item whose value is 3.
    EXPECT_EQ(ctrl_int(p, 6), 3);
    int index = -1;
    get_ctrl_index(p, 6, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(set_ctrl_val(p, 6, 2), UI_OK);
    get_ctrl_index(p, 6, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set_ctrl_val(p, 6, 7), UI_ERR_BAD_VALUE);
    std::string label;
    get_list_label(p, 6, 0, label);
    EXPECT_EQ(label, "None");
    replace_list_item(p, 6, 0, "Blackman", 4.0);
    get_list_label(p, 6, 0, label);
    EXPECT_EQ(label, "Blackman");
    int n = 0;
    get_num_list_items(p, 6, n);
    EXPECT_EQ(n, 3);
}

TEST_F(Controls, ListColumnEscapesRoundTripAndAreDrawnAsColumns)
{
    const std::string row = "\033p30c12\033p100c1234.5678\033p300l99.99";
    ASSERT_EQ(insert_list_item(p, 7, -1, row, 12.0), UI_OK);
    ASSERT_EQ(insert_list_item(p, 7, -1, "plain", 13.0), UI_OK);
    ASSERT_EQ(insert_list_item(p, 7, 0, "first"), UI_OK);
    std::string back;
    ASSERT_EQ(get_list_label(p, 7, 1, back), UI_OK);
    EXPECT_EQ(back, row);
    double v = 0;
    get_list_value(p, 7, 1, v);
    EXPECT_EQ(v, 12.0);
    get_list_value(p, 7, 0, v);
    EXPECT_EQ(v, 0.0);  // no value: its index

    // Drawn: three runs of ink, the first two centred 70 pixels apart, the third starting 270
    // pixels right of the first one's centre (the check box shifts all of them alike).
    std::vector<int> ink = ui_test_list_ink(p, 7, 1);
    struct Run {
        int from, to;
    };
    std::vector<Run> runs;
    for (int x : ink) {
        if (runs.empty() || x - runs.back().to > 12)
            runs.push_back({x, x});
        else
            runs.back().to = x;
    }
    ASSERT_EQ(runs.size(), 3u);
    double c1 = (runs[0].from + runs[0].to) / 2.0;
    double c2 = (runs[1].from + runs[1].to) / 2.0;
    EXPECT_NEAR(c2 - c1, 70, 3);
    EXPECT_NEAR(runs[2].from - c1, 270, 3);
}

// A text that would run into the next column is shortened at the boundary between the two
// instead of being drawn over it; texts that fit are drawn where their anchors put them.
TEST_F(Controls, ListColumnTextStaysInsideItsCell)
{
    const std::vector<ListColumn> cols =
        split_list_columns("\033p20c1\033p115cnote\033p220c1.5\033p295c2.5\033p360c1");
    // Widths as a long text in the second column and a long number in the fourth would have.
    const std::vector<ListCell> cells = list_column_cells(cols, {8, 190, 60, 110, 8}, 400);
    const std::vector<std::pair<int, int>> expected = {
        {0, 65}, {69, 165}, {169, 255}, {259, 351}, {355, 400}};
    ASSERT_EQ(cells.size(), expected.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        EXPECT_EQ(cells[k].left, expected[k].first) << k;
        EXPECT_EQ(cells[k].right, expected[k].second) << k;
    }
    // Texts that fit keep every pixel up to halfway to their neighbour.
    const std::vector<ListCell> apart =
        list_column_cells(split_list_columns("\033p30c12\033p300l99"), {14, 14}, 400);
    EXPECT_EQ(apart[0].right, 166);
    EXPECT_EQ(apart[1].left, 170);

    const std::string row = "\033p20c1\033p115c47.538300, 3641517639.200000\033p220c47.538300"
                            "\033p295c3641517639.200000\033p360c1";
    ASSERT_EQ(insert_list_item(p, 7, -1, row, 1.0), UI_OK);
    const std::vector<int> ink = ui_test_list_ink(p, 7, 0);
    ASSERT_FALSE(ink.empty());
    // The first column is a lone "1" centred on pixel 20: it gives the row's origin.
    int first_to = ink[0];
    for (int x : ink)
        if (x - first_to <= 12)
            first_to = x;
    const double origin = (ink[0] + first_to) / 2.0 - 20;
    for (const int boundary : {167, 257}) {
        const int at = static_cast<int>(origin) + boundary;
        for (int x : ink)
            EXPECT_FALSE(x >= at - 1 && x <= at + 1) << "ink on the boundary at " << boundary;
    }
}

TEST_F(Controls, ListItemsInsertDeleteAndCheckMarks)
{
    for (int i = 0; i < 5; ++i)
        insert_list_item(p, 7, -1, "row " + std::to_string(i), double(i * 10));
    int n = 0;
    get_num_list_items(p, 7, n);
    EXPECT_EQ(n, 5);
    check_list_item(p, 7, 1, 1);
    check_list_item(p, 7, 3, 1);
    int checked = 0;
    get_num_checked_items(p, 7, checked);
    EXPECT_EQ(checked, 2);
    is_list_item_checked(p, 7, 3, checked);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(delete_list_item(p, 7, 1, 2), UI_OK);  // rows 1 and 2
    get_num_list_items(p, 7, n);
    EXPECT_EQ(n, 3);
    std::string label;
    get_list_label(p, 7, 1, label);
    EXPECT_EQ(label, "row 3");
    is_list_item_checked(p, 7, 1, checked);
    EXPECT_EQ(checked, 1);
    int index = -1;
    EXPECT_EQ(get_index_from_value(p, 7, 40.0, index), UI_OK);
    EXPECT_EQ(index, 2);
    set_ctrl_index(p, 7, 2);
    EXPECT_EQ(ctrl_double(p, 7), 40.0);
    EXPECT_EQ(get_list_label(p, 7, 3, label), UI_ERR_BAD_INDEX);
    clear_list(p, 7);
    get_num_list_items(p, 7, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(get_ctrl_index(p, 7, index), UI_OK);
    EXPECT_EQ(index, -1);
}

TEST_F(Controls, TableRowsCellsAndBulkColumnWrites)
{
    std::vector<double> mz(5000);
    for (size_t i = 0; i < mz.size(); ++i)
        mz[i] = 100.0 + 0.5 * double(i);
    ASSERT_EQ(set_table_column_values(p, 8, 2, 1, mz), UI_OK);  // grows the table
    int rows = 0;
    get_num_table_rows(p, 8, rows);
    EXPECT_EQ(rows, 5000);
    std::vector<double> back;
    ASSERT_EQ(get_table_column_values(p, 8, 2, 1, -1, back), UI_OK);
    EXPECT_EQ(back, mz);

    std::vector<double> numbers = {3.4, 1.6, 2.0};
    set_table_column_values(p, 8, 1, 2, numbers);  // int column: rounded
    int k = 0;
    get_table_cell_val(p, 8, 1, 3, k);
    EXPECT_EQ(k, 2);
    set_table_cell_val(p, 8, 3, 4, std::string("C6H12O6"));
    std::string name;
    get_table_cell_val(p, 8, 3, 4, name);
    EXPECT_EQ(name, "C6H12O6");
    EXPECT_EQ(set_table_cell_val(p, 8, 3, 4, 1.0), UI_ERR_WRONG_KIND);
    EXPECT_EQ(set_table_cell_val(p, 8, 4, 1, 1.0), UI_ERR_BAD_INDEX);
    EXPECT_EQ(set_table_cell_val(p, 8, 1, 5001, 1.0), UI_ERR_BAD_INDEX);

    insert_table_rows(p, 8, 1, 2);  // two empty rows on top
    double d = -1;
    get_table_cell_val(p, 8, 2, 1, d);
    EXPECT_EQ(d, 0.0);
    get_table_cell_val(p, 8, 2, 3, d);
    EXPECT_EQ(d, 100.0);
    delete_table_rows(p, 8, 1, 2);
    delete_table_rows(p, 8, 4, -1);
    get_num_table_rows(p, 8, rows);
    EXPECT_EQ(rows, 3);

    set_table_column_attr(p, 8, 2, ATTR_PRECISION, 6);
    int prec = 0;
    get_table_column_attr(p, 8, 2, ATTR_PRECISION, prec);
    EXPECT_EQ(prec, 6);

    // Sorting keeps rows whole.
    set_table_column_values(p, 8, 2, 1, {300.0, 100.0, 200.0});
    set_table_column_values(p, 8, 1, 1, {1, 2, 3});
    sort_table_rows(p, 8, 2, 1, -1, true);
    get_table_column_values(p, 8, 1, 1, 3, back);
    EXPECT_EQ(back, (std::vector<double>{2, 3, 1}));

    set_active_table_cell(p, 8, 2, 3);
    int r = 0, c = 0;
    get_active_table_cell(p, 8, r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 3);
}

TEST_F(Controls, TimerTicksReachTheCallback)
{
    int enabled = 1;
    get_ctrl_attr(p, 9, ATTR_ENABLED, enabled);
    EXPECT_EQ(enabled, 0);  // "disabled" in the resource file
    ui_test_process(30);
    EXPECT_TRUE(of_event(EVENT_TIMER_TICK).empty());
    set_ctrl_attr(p, 9, ATTR_ENABLED, 1);
    ui_test_process(100);
    EXPECT_EQ(of_event(EVENT_TIMER_TICK).size(), 1u);  // the callback stopped it
}

// An indicator too narrow for its number shows it with an exponent and as many digits as fit,
// never cut off; the value itself stays whole, and a wide enough field shows it plainly again.
TEST_F(Controls, NarrowIndicatorsShowLargeNumbersWithAnExponent)
{
    set_ctrl_attr(p, 3, ATTR_MAX_VALUE, 1e20);
    set_ctrl_attr(p, 3, ATTR_CTRL_MODE, CTRL_INDICATOR);
    set_ctrl_attr(p, 3, ATTR_WIDTH, 90);
    const double score = 316036263909.795;
    set_ctrl_val(p, 3, score);
    ui_test_process();
    auto* box = qobject_cast<QAbstractSpinBox*>(ui_control_widget(p, 3));
    ASSERT_NE(box, nullptr);
    const QString shown = box->text();
    EXPECT_TRUE(shown.contains('E')) << shown.toStdString();
    EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->width());
    EXPECT_NEAR(shown.toDouble(), score, score * 1e-3) << shown.toStdString();
    // Focus coming and going does not read the rounded text back into the value.
    box->setFocus();
    ui_test_process();
    box->clearFocus();
    ui_test_process();
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), score);

    set_ctrl_attr(p, 3, ATTR_WIDTH, 300);
    ui_test_process();
    EXPECT_EQ(box->text().toStdString(), "316036263909.795");
    // An editable field keeps the plain form: the user edits what is there.
    set_ctrl_attr(p, 3, ATTR_WIDTH, 90);
    set_ctrl_attr(p, 3, ATTR_CTRL_MODE, CTRL_HOT);
    ui_test_process();
    EXPECT_FALSE(box->text().contains('E'));
}

TEST_F(Controls, NumbersShowAndReadWithAPointUnderACommaLocale)
{
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");  // set by ui_start after Qt started
    std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    set_ctrl_val(p, 3, 1.5);
    auto* box = qobject_cast<QAbstractSpinBox*>(ui_control_widget(p, 3));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "1.500");
    ui_test_type(p, 3, "2.25");
    EXPECT_DOUBLE_EQ(ctrl_double(p, 3), 2.25);
    set_table_column_values(p, 8, 2, 1, {1234.5});
    auto* table = qobject_cast<QTableView*>(ui_control_widget(p, 8));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->index(0, 1).data().toString().toStdString(), "1234.5000");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(Controls, TableCellColoursAndRowHeightsMoveWithTheirRows)
{
    insert_table_rows(p, 8, -1, 3);
    set_table_column_values(p, 8, 2, 1, {3.0, 1.0, 2.0});
    // A grey divider row of 25 pixels, as the class tables draw them.
    for (int col = 1; col <= 3; ++col)
        set_table_cell_attr(p, 8, col, 1, ATTR_TEXT_BGCOLOR, 0xC0C0C0);
    set_table_cell_attr(p, 8, 2, 2, ATTR_TEXT_COLOR, 0xFF0000);
    set_table_row_attr(p, 8, 1, ATTR_HEIGHT, 25);
    int v = 0;
    get_table_row_attr(p, 8, 1, ATTR_HEIGHT, v);
    EXPECT_EQ(v, 25);
    // A thin divider keeps its height, below the style's usual least row height.
    set_table_row_attr(p, 8, 3, ATTR_HEIGHT, 12);
    get_table_row_attr(p, 8, 3, ATTR_HEIGHT, v);
    EXPECT_EQ(v, 12);
    sort_table_rows(p, 8, 2, 1, -1, true);  // row 1 (3.0) goes last, row 2 (1.0) first
    get_table_cell_attr(p, 8, 3, 3, ATTR_TEXT_BGCOLOR, v);
    EXPECT_EQ(v, 0xC0C0C0);
    get_table_cell_attr(p, 8, 2, 1, ATTR_TEXT_COLOR, v);
    EXPECT_EQ(v, 0xFF0000);
    insert_table_rows(p, 8, 1, 1);
    get_table_cell_attr(p, 8, 2, 2, ATTR_TEXT_COLOR, v);
    EXPECT_EQ(v, 0xFF0000);
    get_table_cell_attr(p, 8, 2, 1, ATTR_TEXT_BGCOLOR, v);
    EXPECT_EQ(v, 0xFFFFFF);  // a new row has the table's own colours

    // A dimmed cell stays empty, cannot be edited and moves with its row as well.
    set_table_cell_attr(p, 8, 1, 2, ATTR_DIMMED, 1);
    insert_table_rows(p, 8, 1, 1);
    get_table_cell_attr(p, 8, 1, 3, ATTR_DIMMED, v);
    EXPECT_EQ(v, 1);
    get_table_cell_attr(p, 8, 1, 2, ATTR_DIMMED, v);
    EXPECT_EQ(v, 0);
    auto* table = qobject_cast<QTableView*>(ui_control_widget(p, 8));
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->model()->flags(table->model()->index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(table->model()->flags(table->model()->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(table->model()->index(2, 0).data().toString().toStdString(), "");
}

TEST_F(Controls, RowHeightsSetInOneCallEqualThoseSetRowByRow)
{
    // Two tables alike, one written row by row, the other in one call.
    const int q = load(1);
    std::vector<int> rows;
    for (int r = 3; r <= 2000; r += 7)
        rows.push_back(r);
    for (int panel : {p, q})
        insert_table_rows(panel, 8, -1, 2000);
    for (int r : rows)
        set_table_row_attr(p, 8, r, ATTR_HEIGHT, 55);
    ASSERT_EQ(set_table_rows_attr(q, 8, rows, ATTR_HEIGHT, 55), UI_OK);
    for (int r = 1; r <= 2000; ++r) {
        int one = 0, bulk = 0;
        get_table_row_attr(p, 8, r, ATTR_HEIGHT, one);
        get_table_row_attr(q, 8, r, ATTR_HEIGHT, bulk);
        ASSERT_EQ(bulk, one) << "row " << r;
    }
    auto* a = qobject_cast<QTableView*>(ui_control_widget(p, 8));
    auto* b = qobject_cast<QTableView*>(ui_control_widget(q, 8));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->rowViewportPosition(1500), a->rowViewportPosition(1500));
    // A row out of range refuses the whole call.
    EXPECT_EQ(set_table_rows_attr(q, 8, {2, 2001}, ATTR_HEIGHT, 30), UI_ERR_BAD_INDEX);
    int h = 0;
    get_table_row_attr(q, 8, 2, ATTR_HEIGHT, h);
    EXPECT_NE(h, 30);
    EXPECT_EQ(set_table_rows_attr(q, 8, {2}, ATTR_WIDTH, 30), UI_ERR_WRONG_KIND);
}

TEST_F(Controls, TextColumnsAreWrittenAndReadWhole)
{
    const std::vector<std::string> names = {"C20H30", "", "N1 O1", "HC"};
    insert_table_rows(p, 8, -1, 1);
    ASSERT_EQ(set_table_column_texts(p, 8, 3, 2, names), UI_OK);  // grows the table
    int rows = 0;
    get_num_table_rows(p, 8, rows);
    EXPECT_EQ(rows, 5);
    std::string one;
    get_table_cell_val(p, 8, 3, 4, one);
    EXPECT_EQ(one, "N1 O1");
    std::vector<std::string> back;
    ASSERT_EQ(get_table_column_texts(p, 8, 3, 1, -1, back), UI_OK);
    EXPECT_EQ(back, (std::vector<std::string>{"", "C20H30", "", "N1 O1", "HC"}));
    // Texts go to text columns only, numbers to number columns only.
    EXPECT_EQ(set_table_column_texts(p, 8, 2, 1, names), UI_ERR_WRONG_KIND);
    EXPECT_EQ(get_table_column_texts(p, 8, 1, 1, -1, back), UI_ERR_WRONG_KIND);
    EXPECT_EQ(set_table_column_values(p, 8, 3, 1, {1.0}), UI_ERR_WRONG_KIND);
    EXPECT_EQ(set_table_column_texts(p, 8, 3, 7, names), UI_ERR_BAD_INDEX);
    EXPECT_EQ(get_table_column_texts(p, 8, 3, 2, 5, back), UI_ERR_BAD_INDEX);
}

TEST_F(Controls, BoldCellsAndCellRangesKeepToTheirRows)
{
    insert_table_rows(p, 8, -1, 4);
    set_table_column_values(p, 8, 2, 1, {4.0, 3.0, 2.0, 1.0});
    ASSERT_EQ(set_table_cell_attr(p, 8, 3, 1, ATTR_TEXT_BOLD, 1), UI_OK);
    // A black row across the table, as a divider.
    ASSERT_EQ(set_table_cell_range_attr(p, 8, 1, 2, -1, 1, ATTR_TEXT_BGCOLOR, 0), UI_OK);
    ASSERT_EQ(set_table_cell_range_attr(p, 8, 2, 3, 1, 2, ATTR_TEXT_BOLD, 1), UI_OK);
    auto* table = qobject_cast<QTableView*>(ui_control_widget(p, 8));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->model()->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(table->model()->index(0, 1).data(Qt::FontRole).isValid());
    sort_table_rows(p, 8, 2, 1, -1, true);  // the rows turn round
    auto attr = [&](int col, int row, int a) {
        int v = -1;
        get_table_cell_attr(p, 8, col, row, a, v);
        return v;
    };
    EXPECT_EQ(attr(3, 4, ATTR_TEXT_BOLD), 1);
    EXPECT_EQ(attr(3, 1, ATTR_TEXT_BOLD), 0);
    for (int col = 1; col <= 3; ++col)
        EXPECT_EQ(attr(col, 3, ATTR_TEXT_BGCOLOR), 0) << col;
    EXPECT_EQ(attr(1, 2, ATTR_TEXT_BGCOLOR), 0xFFFFFF);
    EXPECT_EQ(attr(2, 1, ATTR_TEXT_BOLD), 1);
    EXPECT_EQ(attr(2, 2, ATTR_TEXT_BOLD), 1);
    EXPECT_EQ(attr(2, 3, ATTR_TEXT_BOLD), 0);
    ASSERT_EQ(set_table_cell_attr(p, 8, 3, 4, ATTR_TEXT_BOLD, 0), UI_OK);
    EXPECT_EQ(attr(3, 4, ATTR_TEXT_BOLD), 0);
    EXPECT_EQ(set_table_cell_range_attr(p, 8, 2, 3, 2, 3, ATTR_TEXT_BOLD, 1), UI_ERR_BAD_INDEX);
    EXPECT_EQ(set_table_cell_range_attr(p, 8, 1, 1, 1, 1, ATTR_HEIGHT, 1), UI_ERR_WRONG_KIND);
}

TEST_F(Controls, ManyListItemsInOneCallEqualThemOneByOne)
{
    const int q = load(1);
    for (int panel : {p, q}) {
        insert_list_item(panel, 7, -1, "first", 1.0);
        insert_list_item(panel, 7, -1, "last", 2.0);
    }
    std::vector<std::string> labels;
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
        labels.push_back(i % 5 ? "\033p18c" + std::to_string(i) + "\033p80c" + std::to_string(i * 2)
                               : std::string());
        values.push_back(100.0 + i);
    }
    for (size_t i = 0; i < labels.size(); ++i)
        insert_list_item(p, 7, 1 + int(i), labels[i], values[i]);
    ASSERT_EQ(insert_list_items(q, 7, 1, labels, values), UI_OK);
    int n = 0;
    get_num_list_items(q, 7, n);
    ASSERT_EQ(n, 302);
    for (int i = 0; i < n; ++i) {
        std::string a, b;
        double va = 0, vb = 0;
        int ca = -1, cb = -1;
        get_list_label(p, 7, i, a);
        get_list_label(q, 7, i, b);
        get_list_value(p, 7, i, va);
        get_list_value(q, 7, i, vb);
        is_list_item_checked(p, 7, i, ca);
        is_list_item_checked(q, 7, i, cb);
        ASSERT_EQ(b, a) << i;
        ASSERT_EQ(vb, va) << i;
        ASSERT_EQ(cb, ca) << i;
    }
    EXPECT_EQ(check_list_item(q, 7, 150, 1), UI_OK);  // the new items take check marks
    int index = -1;
    get_ctrl_index(q, 7, index);
    EXPECT_EQ(index, 0);
    // Items without values read their index; a value per label or none at all.
    ASSERT_EQ(insert_list_items(q, 7, -1, {"a", "b"}, {}), UI_OK);
    double v = -1;
    get_list_value(q, 7, 303, v);
    EXPECT_EQ(v, 303.0);
    EXPECT_EQ(insert_list_items(q, 7, 0, {"a", "b"}, {1.0}), UI_ERR_BAD_VALUE);
    EXPECT_EQ(insert_list_items(q, 7, 400, {"a"}, {}), UI_ERR_BAD_INDEX);
    EXPECT_EQ(insert_list_items(q, 6, -1, {"Welch", "Blackman"}, {4.0, 5.0}), UI_OK);  // a ring
    EXPECT_EQ(set_ctrl_val(q, 6, 5), UI_OK);
    EXPECT_EQ(ctrl_int(q, 6), 5);
    EXPECT_EQ(insert_list_items(q, 2, -1, {"a"}, {}), UI_ERR_WRONG_KIND);
}

namespace {
std::vector<int> list_commits;
int list_commit(int, int, int event, void*, int data1, int)
{
    if (event == EVENT_COMMIT)
        list_commits.push_back(data1);
    return 0;
}
}  // namespace

TEST_F(Controls, ListItemsShowPlainTextAndReportTheUsersCheckMarks)
{
    const std::string columns = "\033p10lC20H30\033p200r12.5";
    ASSERT_EQ(insert_list_items(p, 7, -1, {columns, "plain"}, {1.0, 2.0}), UI_OK);
    auto* l = qobject_cast<QListWidget*>(ui_control_widget(p, 7));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->item(0)->text().toStdString(), list_label_plain(columns));
    EXPECT_EQ(l->item(1)->text().toStdString(), "plain");
    list_commits.clear();
    install_ctrl_callback(p, 7, list_commit, nullptr);
    // What a click on the check box does.
    l->model()->setData(l->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(list_commits, std::vector<int>{1});
    int on = 0;
    is_list_item_checked(p, 7, 1, on);
    EXPECT_EQ(on, 1);
    // Changes from code raise no event.
    set_list_label(p, 7, 1, "renamed");
    check_list_item(p, 7, 0, 1);
    EXPECT_EQ(l->item(1)->text().toStdString(), "renamed");
    EXPECT_EQ(list_commits.size(), 1u);
    // A number cell may hold NaN, which is not an empty cell.
    insert_table_rows(p, 8, -1, 1);
    set_table_cell_val(p, 8, 2, 1, std::nan(""));
    double v = 0;
    get_table_cell_val(p, 8, 2, 1, v);
    EXPECT_TRUE(std::isnan(v));
    auto* table = qobject_cast<QTableView*>(ui_control_widget(p, 8));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->index(0, 1).data().toString().toStdString(), "nan");
    EXPECT_EQ(table->model()->index(0, 0).data().toString().toStdString(), "");
}

TEST_F(Controls, VisibleLinesSizeListsAndTables)
{
    for (int control : {7, 8}) {
        int lines = 0, h4 = 0, h9 = 0;
        ASSERT_EQ(set_ctrl_attr(p, control, ATTR_VISIBLE_LINES, 4), UI_OK);
        get_ctrl_attr(p, control, ATTR_VISIBLE_LINES, lines);
        EXPECT_EQ(lines, 4) << control;
        get_ctrl_attr(p, control, ATTR_HEIGHT, h4);
        ASSERT_EQ(set_ctrl_attr(p, control, ATTR_VISIBLE_LINES, 9), UI_OK);
        get_ctrl_attr(p, control, ATTR_VISIBLE_LINES, lines);
        EXPECT_EQ(lines, 9) << control;
        get_ctrl_attr(p, control, ATTR_HEIGHT, h9);
        EXPECT_EQ((h9 - h4) % 5, 0) << control;  // five more lines of one height
        EXPECT_GT(h9 - h4, 5 * 8) << control;
        EXPECT_EQ(set_ctrl_attr(p, control, ATTR_VISIBLE_LINES, 0), UI_ERR_BAD_VALUE);
    }
    // The list's lines are its items' lines: as many show as it says.
    for (int i = 0; i < 30; ++i)
        insert_list_item(p, 7, -1, "row " + std::to_string(i), double(i));
    int lines = 0;
    get_ctrl_attr(p, 7, ATTR_VISIBLE_LINES, lines);
    EXPECT_EQ(lines, 9);
    auto* l = qobject_cast<QListWidget*>(ui_control_widget(p, 7));
    ASSERT_NE(l, nullptr);
    ui_test_process();
    const QRect ninth = l->visualItemRect(l->item(8));
    const QRect tenth = l->visualItemRect(l->item(9));
    EXPECT_LE(ninth.bottom(), l->viewport()->height());
    EXPECT_GT(tenth.bottom(), l->viewport()->height());
    int unused = 0;
    EXPECT_EQ(get_ctrl_attr(p, 3, ATTR_VISIBLE_LINES, unused), UI_ERR_WRONG_KIND);
}

TEST_F(Controls, ListLineHeightSetsTheLinesAndTheirCount)
{
    for (int i = 0; i < 30; ++i)
        insert_list_item(p, 7, -1, "row " + std::to_string(i), double(i));
    int h = -1;
    get_list_line_height(p, 7, h);
    EXPECT_EQ(h, 0);
    ASSERT_EQ(set_list_line_height(p, 7, 11), UI_OK);
    get_list_line_height(p, 7, h);
    EXPECT_EQ(h, 11);
    int h4 = 0, h9 = 0, lines = 0;
    set_ctrl_attr(p, 7, ATTR_VISIBLE_LINES, 4);
    get_ctrl_attr(p, 7, ATTR_HEIGHT, h4);
    set_ctrl_attr(p, 7, ATTR_VISIBLE_LINES, 9);
    get_ctrl_attr(p, 7, ATTR_HEIGHT, h9);
    EXPECT_EQ(h9 - h4, 5 * 11);
    get_ctrl_attr(p, 7, ATTR_VISIBLE_LINES, lines);
    EXPECT_EQ(lines, 9);
    auto* l = qobject_cast<QListWidget*>(ui_control_widget(p, 7));
    ASSERT_NE(l, nullptr);
    ui_test_process();
    EXPECT_EQ(l->visualItemRect(l->item(1)).top() - l->visualItemRect(l->item(0)).top(), 11);
    EXPECT_EQ(set_list_line_height(p, 7, -1), UI_ERR_BAD_VALUE);
    EXPECT_EQ(set_list_line_height(p, 8, 11), UI_ERR_WRONG_KIND);
}

namespace {

int list_right_click(int panel, int control, int event, void*, int data1, int data2)
{
    // The Kendrick list's rule: a right click makes the item under the mouse current.
    if (event == EVENT_RIGHT_CLICK) {
        int index = -1;
        get_list_index_at(panel, control, data1, data2, index);
        if (index >= 0)
            set_ctrl_index(panel, control, index);
    }
    return 0;
}

int discard_own_panel(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        discard_panel(panel);
    return 0;
}

}  // namespace

TEST_F(Controls, RightClickPositionFindsTheListItem)
{
    for (int i = 0; i < 5; ++i)
        insert_list_item(p, 7, -1, "row " + std::to_string(i), double(i));
    install_ctrl_callback(p, 7, list_right_click, nullptr);
    QListWidget* l = qobject_cast<QListWidget*>(ui_control_widget(p, 7));
    ASSERT_NE(l, nullptr);
    QRect r = l->visualItemRect(l->item(3));
    QPoint in_view = r.center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(in_view),
                      l->viewport()->mapToGlobal(QPointF(in_view)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &press);
    int index = -1;
    get_ctrl_index(p, 7, index);
    EXPECT_EQ(index, 3);
    get_list_index_at(p, 7, 1000, 5, index);
    EXPECT_EQ(index, -1);
}

TEST_F(Controls, ACallbackMayDiscardItsOwnPanel)
{
    install_ctrl_callback(p, 5, discard_own_panel, nullptr);
    ui_test_click(p, 5);
    EXPECT_FALSE(is_panel_handle(p));
    ui_test_process();  // the widgets go now; nothing may touch them afterwards
    loaded.clear();
}

TEST_F(Controls, KnobsKeepExactValuesWithinTheirRange)
{
    EXPECT_DOUBLE_EQ(ctrl_double(p, 14), 1.0);
    set_ctrl_val(p, 14, 0.123456789);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 14), 0.123456789);
    set_ctrl_val(p, 14, 10.0);
    EXPECT_DOUBLE_EQ(ctrl_double(p, 14), 3.14159);
    EXPECT_EQ(set_ctrl_val(p, 15, 1.0), UI_ERR_WRONG_KIND);  // a decoration has no value
    EXPECT_EQ(set_ctrl_val(p, 14, std::nan("")), UI_ERR_BAD_VALUE);
}

namespace {

// Numerics whose ranges leave out the boxes' starting value of 0, so building them moves the
// value, each bound to a callback that records every event.
constexpr const char* range_uir = R"uir(
panel 1 RANGES
  title "Ranges"
  width 300  height 200
  control 2 POINTS numeric_int
    top 10 left 10  min 1  max 100  value 2
    callback CountCallback
  end
  control 3 SCALE numeric
    top 40 left 10  min 2.5  max 50  precision 2
    callback CountCallback
  end
  control 4 SHIFT numeric
    top 70 left 10  min -9  max -1
    callback CountCallback
  end
end
)uir";

}  // namespace

TEST_F(Controls, LoadingAPanelAndSettingRangesFromCodeRaiseNoValueEvents)
{
    ui_register_resource("ranges.uir", range_uir);
    events.clear();
    int r = load_panel(0, "ranges.uir", 1);
    ASSERT_GT(r, 0);
    loaded.push_back(r);
    display_panel(r);
    ui_test_process();
    EXPECT_TRUE(of_event(EVENT_VAL_CHANGED).empty());
    EXPECT_TRUE(of_event(EVENT_COMMIT).empty());
    EXPECT_EQ(ctrl_int(r, 2), 2);
    EXPECT_DOUBLE_EQ(ctrl_double(r, 3), 2.5);
    EXPECT_DOUBLE_EQ(ctrl_double(r, 4), -1);

    // Ranges that push the value out, precision and increment, all set from code.
    set_ctrl_attr(r, 2, ATTR_MIN_VALUE, 50);
    set_ctrl_attr(r, 2, ATTR_MAX_VALUE, 60);
    set_ctrl_attr(r, 3, ATTR_MAX_VALUE, 2.75);
    set_ctrl_attr(r, 3, ATTR_MIN_VALUE, 2.6);
    set_ctrl_attr(r, 3, ATTR_PRECISION, 5);
    set_ctrl_attr(r, 3, ATTR_INCREMENT, 0.01);
    set_ctrl_attr(r, 4, ATTR_MAX_VALUE, -5.0);
    set_ctrl_val(r, 4, -7.0);
    set_ctrl_val(r, 2, 1000);
    ui_test_process();
    EXPECT_TRUE(of_event(EVENT_VAL_CHANGED).empty());
    EXPECT_TRUE(of_event(EVENT_COMMIT).empty());
    EXPECT_EQ(ctrl_int(r, 2), 60);
    EXPECT_DOUBLE_EQ(ctrl_double(r, 3), 2.6);
    EXPECT_DOUBLE_EQ(ctrl_double(r, 4), -7);

    // The user's own change still reaches the callback.
    events.clear();
    ui_test_type(r, 2, "55");
    EXPECT_EQ(ctrl_int(r, 2), 55);
    EXPECT_EQ(of_event(EVENT_VAL_CHANGED).size(), 1u);
    EXPECT_EQ(of_event(EVENT_COMMIT).size(), 1u);
}

namespace {

// A numeric with no range in its resource: any value a double holds up to 1e300 either way.
constexpr const char* open_range_uir = R"uir(
panel 1 OPEN
  title "Open"
  width 300  height 200
  control 2 LEVEL numeric
    top 10 left 10  precision 3
    callback CountCallback
  end
end
)uir";

}  // namespace

TEST_F(Controls, UnboundedNumericsKeepExtremeValuesAndRefuseTypedOnesBeyondTheirBounds)
{
    ui_register_resource("open_range.uir", open_range_uir);
    int r = load_panel(0, "open_range.uir", 1);
    ASSERT_GT(r, 0);
    loaded.push_back(r);
    display_panel(r);
    ui_test_process();
    double lo = 0, hi = 0;
    get_ctrl_attr(r, 2, ATTR_MIN_VALUE, lo);
    get_ctrl_attr(r, 2, ATTR_MAX_VALUE, hi);
    EXPECT_EQ(lo, -1e300);
    EXPECT_EQ(hi, 1e300);
    // Values from code are kept whole at both ends of the scale, and clamped to the bounds.
    for (double v : {1e-300, -3.0e-17, 123456.789012345678, 9.99e299, -1e300}) {
        set_ctrl_val(r, 2, v);
        EXPECT_EQ(ctrl_double(r, 2), v);
    }
    set_ctrl_val(r, 2, 1e305);
    EXPECT_EQ(ctrl_double(r, 2), 1e300);
    set_ctrl_val(r, 2, -1e305);
    EXPECT_EQ(ctrl_double(r, 2), -1e300);

    // Typed values: taken inside the bounds, refused beyond them.
    set_ctrl_val(r, 2, 1.0);
    events.clear();
    ui_test_type(r, 2, "2.5e-301");
    EXPECT_EQ(ctrl_double(r, 2), 2.5e-301);
    EXPECT_EQ(of_event(EVENT_COMMIT).size(), 1u);
    ui_test_type(r, 2, "5e300");
    EXPECT_EQ(ctrl_double(r, 2), 2.5e-301);
    ui_test_type(r, 2, "-2e300");
    EXPECT_EQ(ctrl_double(r, 2), 2.5e-301);
    // Bounds set from code then hold for typed values too.
    set_ctrl_attr(r, 2, ATTR_MAX_VALUE, 10.0);
    ui_test_type(r, 2, "11");
    EXPECT_EQ(ctrl_double(r, 2), 2.5e-301);
    ui_test_type(r, 2, "9.75");
    EXPECT_EQ(ctrl_double(r, 2), 9.75);
}

namespace {

// A status panel as the daemons have: read-only texts first, buttons after them.
constexpr const char* status_uir = R"uir(
panel 1 STATUS
  title "Status"
  width 300  height 200
  control 2 CURRENT string
    label "Current"  top 20 left 10  indicator
  end
  control 3 COUNT numeric_int
    label "Count"  top 60 left 10  indicator
  end
  control 4 LOG textbox
    top 100 left 10  indicator
  end
  control 5 EXIT button
    label "Exit"  top 160 left 10
  end
end
)uir";

}  // namespace

// Read-only texts and numbers are no stops of the Tab chain: the window's first focus goes to
// its first control that takes input, and a read-only field is focused only by a click (to copy
// its text). Made editable, a field takes the focus as before.
TEST_F(Controls, ReadOnlyFieldsTakeTheFocusOnlyByAClick)
{
    ui_register_resource("status.uir", status_uir);
    const int s = load_panel(0, "status.uir", 1);
    ASSERT_GT(s, 0);
    loaded.push_back(s);
    display_panel(s);
    ui_test_process(10);
    EXPECT_EQ(QApplication::focusWidget(), ui_control_widget(s, 5));
    for (int c : {2, 3, 4}) {
        const Qt::FocusPolicy policy = ui_control_widget(s, c)->focusPolicy();
        EXPECT_FALSE(policy & Qt::TabFocus) << c;
        EXPECT_TRUE(policy & Qt::ClickFocus) << c;
    }

    // The editable fields of the main test panel, switched to read-only and back.
    for (int c : {3, 4, 13}) {
        QWidget* w = ui_control_widget(p, c);
        const Qt::FocusPolicy editable = w->focusPolicy();
        EXPECT_TRUE(editable & Qt::TabFocus) << c;
        set_ctrl_attr(p, c, ATTR_CTRL_MODE, CTRL_INDICATOR);
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << c;
        set_ctrl_attr(p, c, ATTR_CTRL_MODE, CTRL_HOT);
        EXPECT_EQ(w->focusPolicy(), editable) << c;
    }
}

// Every control call answers a bad panel, a missing control and a control of another kind the
// same way, in that order; a call on one item checks the item's index before the kind of list.
TEST_F(Controls, CallsReportBadPanelThenMissingControlThenWrongKind)
{
    int n = 0, page = 0;
    std::string text;
    struct Case {
        const char* call;
        std::function<int(int panel, int control)> run;
        int other_kind;  // a control of the test panel that the call does not serve
    };
    const std::vector<Case> cases = {
        {"append_text_box", [](int pn, int c) { return append_text_box(pn, c, "x"); }, 2},
        {"clear_list", [](int pn, int c) { return clear_list(pn, c); }, 8},
        {"get_num_list_items", [&](int pn, int c) { return get_num_list_items(pn, c, n); }, 4},
        {"get_num_checked_items", [&](int pn, int c) { return get_num_checked_items(pn, c, n); },
         6},
        {"get_list_index_at", [&](int pn, int c) { return get_list_index_at(pn, c, 1, 1, n); }, 6},
        {"set_list_line_height", [](int pn, int c) { return set_list_line_height(pn, c, 12); }, 6},
        {"get_num_table_rows", [&](int pn, int c) { return get_num_table_rows(pn, c, n); }, 7},
        {"get_table_column_attr",
         [&](int pn, int c) { return get_table_column_attr(pn, c, 1, ATTR_WIDTH, n); }, 7},
        {"set_table_cell_attr",
         [](int pn, int c) { return set_table_cell_attr(pn, c, 1, 1, ATTR_TEXT_BOLD, 1); }, 7},
        {"get_panel_handle_from_tab_page",
         [&](int pn, int c) { return get_panel_handle_from_tab_page(pn, c, 0, page); }, 6},
        {"get_ctrl_val (text)", [&](int pn, int c) { return get_ctrl_val(pn, c, text); }, 2},
        {"set_ctrl_attr (check mode)",
         [](int pn, int c) { return set_ctrl_attr(pn, c, ATTR_CHECK_MODE, 1); }, 6},
    };
    const int gone = p + 1000;
    ASSERT_FALSE(is_panel_handle(gone));
    for (const Case& k : cases) {
        EXPECT_EQ(k.run(gone, k.other_kind), UI_ERR_BAD_PANEL) << k.call;
        EXPECT_EQ(k.run(p, 99), UI_ERR_BAD_CONTROL) << k.call;
        EXPECT_EQ(k.run(p, k.other_kind), UI_ERR_WRONG_KIND) << k.call;
    }
    // Check marks are for list boxes; a ring's item is looked for first.
    int checked = 0;
    EXPECT_EQ(check_list_item(p, 6, 99, 1), UI_ERR_BAD_INDEX);
    EXPECT_EQ(check_list_item(p, 6, 0, 1), UI_ERR_WRONG_KIND);
    EXPECT_EQ(is_list_item_checked(p, 6, 0, checked), UI_ERR_WRONG_KIND);
}
