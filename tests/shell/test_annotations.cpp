/*
 * Tests the text annotations a user adds to graph windows through the pop-up (float) menu. In
 * these tests each added text is drawn as one plot on its graph, stored with its x and y in the
 * hidden store list, and shown as a row in the visible text list. The tests check annotation_count
 * against kMaxAnnotations and cover repeats, arrows, removal of the newest, of ticked or
 * highlighted rows and of all, and stale rows of closed windows. They also check how showing the
 * list resizes the parent window. The menu and control callbacks are called directly, with cursor
 * 3 placed where a click would put it.
 */
#include "zoom_window_fixture.h"

#include "panels/text.h"
#include "panels/textlist.h"
#include "shell/annotations.h"

#include <string>
#include <vector>

class Annotations : public ZoomWindows {
protected:
    void TearDown() override
    {
        // The annotation panels are globals that outlive a test; discarding them here makes each
        // test load fresh ones, and is_panel_handle skips a handle that is already gone.
        for (int p : {plottext_panel, textlist_panel, textlist_store_panel})
            if (p > 0 && is_panel_handle(p))
                discard_panel(p);
        ZoomWindows::TearDown();
    }

    int open_window()
    {
        // 200 points cycling through 0 to 6 in the m/z domain; cursor 3 is made free-form so that
        // add_text can put it at exact x, y values that need not lie on a data point.
        const int e = open_record(200, domain_frequency_mz, [](int i) { return float(i % 7); });
        EXPECT_GE(e, 0);
        graph_set_cursor_mode(graph(e), PLOTPANEL_GRAPH, 3, CURSOR_FREE_FORM);
        return e;
    }

    // Counts every plot on the graph, the spectrum trace included, which is why tests compare
    // against a count taken beforehand.
    static int plots(int entry)
    {
        std::vector<int> handles;
        graph_get_plot_handles(graph(entry), PLOTPANEL_GRAPH, handles);
        return static_cast<int>(handles.size());
    }

    // Add Text from the pop-up menu of `entry`'s window with the cross cursor at (x, y).
    static void add_text(int entry, const std::string& text, double x, double y)
    {
        set_active_entry(entry);
        graph_set_cursor(graph(entry), PLOTPANEL_GRAPH, 3, x, y);
        // Add Text opens the text panel; OK then commits the text at the cursor position.
        FloatMenuCallback(float_menubar, FLOATMENU_ADDTEXT, nullptr, graph(entry));
        ASSERT_GT(plottext_panel, 0);
        set_ctrl_val(plottext_panel, PLOTTEXT_TEXT, text);
        call_ctrl_callback(plottext_panel, PLOTTEXT_OK, EVENT_COMMIT, 0, 0);
    }

    // The hidden store list keeps text and coordinates in parallel columns, in the order the
    // annotations were added.
    static std::vector<std::string> store_texts()
    {
        int n = 0;
        get_num_list_items(textlist_store_panel, TEXTLIST_2_TEXT, n);
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            std::string t;
            get_list_value(textlist_store_panel, TEXTLIST_2_TEXT, i, t);
            texts.push_back(t);
        }
        return texts;
    }
    static int visible_rows()
    {
        int n = 0;
        get_num_list_items(textlist_panel, TEXTLIST_LIST, n);
        return n;
    }
};

TEST_F(Annotations, AddTextPlotsItAtTheCrossCursorAndListsIt)
{
    const int e = open_window();
    const int before = plots(e);
    add_text(e, "peak A", 20.0, 3.5);
    EXPECT_EQ(plots(e), before + 1);
    ASSERT_EQ(annotation_count, 1);
    EXPECT_EQ(store_texts(), std::vector<std::string>{"peak A"});
    double x = 0, y = 0;
    get_list_value(textlist_store_panel, TEXTLIST_2_X_POINT, 0, x);
    get_list_value(textlist_store_panel, TEXTLIST_2_Y_POINT, 0, y);
    EXPECT_DOUBLE_EQ(x, 20.0);
    EXPECT_DOUBLE_EQ(y, 3.5);
    std::string row;
    get_list_label(textlist_panel, TEXTLIST_LIST, 0, row);
    // Each field is preceded by an escape that sets its column, so the row reads: number 1, the
    // text, x and y with six decimals, and the window number, which is the entry plus one.
    EXPECT_EQ(row, "\033p20c1\033p115cpeak A\033p220c20.000000\033p295c3.500000\033p360c" +
                       std::to_string(e + 1));
    int visible = 0;
    get_panel_attr(textlist_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
}

// A repeat of x, y and text is taken off again, whichever window it was drawn in.
TEST_F(Annotations, SameTextAtTheSamePositionIsKeptOnce)
{
    const int a = open_window();
    const int b = open_window();
    const int plots_a = plots(a), plots_b = plots(b);
    add_text(a, "M+H", 50.0, 2.0);
    add_text(a, "M+H", 50.0, 2.0);
    add_text(b, "M+H", 50.0, 2.0);
    // Only the first add counts: the second, in the same window, and the third, in another window,
    // are both taken as repeats, so b gets no plot.
    EXPECT_EQ(annotation_count, 1);
    EXPECT_EQ(store_texts().size(), 1u);
    EXPECT_EQ(visible_rows(), 1);
    EXPECT_EQ(plots(a), plots_a + 1);
    EXPECT_EQ(plots(b), plots_b);
    // Another text at that spot, or the same text elsewhere, is a new annotation.
    add_text(a, "M+Na", 50.0, 2.0);
    add_text(a, "M+H", 51.0, 2.0);
    EXPECT_EQ(annotation_count, 3);
}

TEST_F(Annotations, RemovePreviousTakesTheNewestInWhicheverWindow)
{
    const int a = open_window();
    const int b = open_window();
    const int plots_a = plots(a), plots_b = plots(b);
    add_text(a, "one", 10, 1);
    add_text(b, "two", 10, 1);
    set_active_entry(a);
    // The newest, "two", is removed from window b although a's menu was used.
    FloatMenuCallback(float_menubar, FLOATMENU_REMOVEPREVIOUS, nullptr, graph(a));
    EXPECT_EQ(plots(b), plots_b);
    EXPECT_EQ(plots(a), plots_a + 1);
    EXPECT_EQ(store_texts(), std::vector<std::string>{"one"});
    FloatMenuCallback(float_menubar, FLOATMENU_REMOVEALL, nullptr, graph(a));
    EXPECT_EQ(annotation_count, 0);
    EXPECT_EQ(plots(a), plots_a);
    EXPECT_EQ(visible_rows(), 0);
    // Nothing left: nothing happens.
    FloatMenuCallback(float_menubar, FLOATMENU_REMOVEPREVIOUS, nullptr, graph(a));
    EXPECT_EQ(annotation_count, 0);
}

TEST_F(Annotations, RemovingTheSecondOfThreeKeepsHandlesAndRowsAligned)
{
    const int e = open_window();
    add_text(e, "first", 10, 1);
    add_text(e, "second", 20, 1);
    add_text(e, "third", 30, 1);
    // annotations[] holds plot handles in the order of adding; removing the middle one must shift
    // the third down rather than leave a gap.
    const int first = annotations[0], third = annotations[2];
    // Ticks row 1, "second"; Remove takes the ticked rows.
    check_list_item(textlist_panel, TEXTLIST_LIST, 1, 1);
    call_ctrl_callback(textlist_panel, TEXTLIST_REMOVE, EVENT_COMMIT, 0, 0);
    ASSERT_EQ(annotation_count, 2);
    EXPECT_EQ(annotations[0], first);
    EXPECT_EQ(annotations[1], third);
    EXPECT_EQ(store_texts(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(visible_rows(), 2);
    std::vector<int> handles;
    graph_get_plot_handles(graph(e), PLOTPANEL_GRAPH, handles);
    FloatMenuCallback(float_menubar, FLOATMENU_REMOVEPREVIOUS, nullptr, graph(e));
    EXPECT_EQ(store_texts(), std::vector<std::string>{"first"});
    std::vector<int> after;
    graph_get_plot_handles(graph(e), PLOTPANEL_GRAPH, after);
    // Exactly one plot goes, and it is the handle that belonged to "third", while "first" stays.
    EXPECT_EQ(after.size() + 1, handles.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), third), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), first), 1);

    // Without ticks, Remove takes the highlighted row.
    add_text(e, "again", 40, 1);
    set_ctrl_index(textlist_panel, TEXTLIST_LIST, 0);
    call_ctrl_callback(textlist_panel, TEXTLIST_REMOVE, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(store_texts(), std::vector<std::string>{"again"});
}

// The entry of a closed window may hold another window now: the old row must not reach it.
TEST_F(Annotations, RowOfAClosedWindowIsDroppedWithoutTouchingItsSuccessor)
{
    const int e = open_window();
    add_text(e, "old", 10, 1);
    {
        PopupResponder quiet;
        set_active_entry(e);
        Close_Active_Spectrum();
    }
    const int again = open_window();
    // The test needs the freed entry to be reused, and the assertion stops it if the table hands
    // out another slot.
    ASSERT_EQ(again, e);
    add_text(again, "new", 10, 1);
    const int plots_now = plots(again);
    // Ticks the stale row "old", whose window has been closed.
    check_list_item(textlist_panel, TEXTLIST_LIST, 0, 1);
    call_ctrl_callback(textlist_panel, TEXTLIST_REMOVE, EVENT_COMMIT, 0, 0);
    // The new window keeps all its plots, although it sits in the same entry at the same x, y.
    EXPECT_EQ(plots(again), plots_now);
    EXPECT_EQ(store_texts(), std::vector<std::string>{"new"});
    ASSERT_EQ(annotation_count, 1);
    // Removing the newest still takes "new" from the reopened window, so its plot handle was kept
    // intact.
    FloatMenuCallback(float_menubar, FLOATMENU_REMOVEPREVIOUS, nullptr, graph(again));
    EXPECT_EQ(plots(again), plots_now - 1);
}

TEST_F(Annotations, ArrowsUseTheirGlyphsAndNames)
{
    const int e = open_window();
    struct Case {
        int item;
        const char* name;
    };
    // Each arrow is listed under its name; x steps 5, 15, 25, 35, so no two share a position and
    // none is dropped as a repeat.
    const Case cases[] = {{FLOATMENU_ARROW_LEFT, "Left Arrow"},
                          {FLOATMENU_ARROW_RIGHT, "Right Arrow"},
                          {FLOATMENU_ARROW_DOWN, "Down Arrow"},
                          {FLOATMENU_ARROW_UP, "Up Arrow"}};
    std::vector<std::string> names;
    double x = 5;
    for (const Case& c : cases) {
        graph_set_cursor(graph(e), PLOTPANEL_GRAPH, 3, x, 2);
        x += 10;
        FloatMenuCallback(float_menubar, c.item, nullptr, graph(e));
        names.push_back(c.name);
    }
    EXPECT_EQ(store_texts(), names);
    EXPECT_EQ(annotation_count, 4);
}

TEST_F(Annotations, TheHundredAndFirstIsRefused)
{
    const int e = open_window();
    PopupResponder popups;
    for (int i = 0; i < kMaxAnnotations; ++i)
        add_text(e, "t" + std::to_string(i), i, 1);
    ASSERT_EQ(annotation_count, kMaxAnnotations);
    // Up to the limit no pop-up appears; the one over it raises exactly one message and adds
    // neither plot nor row.
    EXPECT_EQ(popups.log().size(), 0u);
    const int before = plots(e);
    add_text(e, "one too many", 150, 1);
    EXPECT_EQ(annotation_count, kMaxAnnotations);
    EXPECT_EQ(plots(e), before);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(store_texts().size(), static_cast<size_t>(kMaxAnnotations));
}

// The list widens the main window only when it does not fit beside the graph window.
TEST_F(Annotations, ShowingTheListWidensANarrowMainWindowOnce)
{
    // The list sizes the window named by parent_panel, so the test aims it at the fixture's parent
    // and sets it back to -1 at the end.
    parent_panel = parent;
    const int e = open_window();
    int graph_width = 0;
    get_panel_attr(graph(e), ATTR_WIDTH, graph_width);

    // Wide enough for both windows: showing and hiding the list must neither change the parent's
    // width nor move the list.
    set_panel_size(parent, 500, graph_width + 2000);
    updateTextList();  // loads the list where it starts
    int top0 = 0, left0 = 0;
    get_panel_attr(textlist_panel, ATTR_TOP, top0);
    get_panel_attr(textlist_panel, ATTR_LEFT, left0);
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWLIST, nullptr, graph(e));
    int width = 0, top = 0, left = 0;
    get_panel_attr(parent, ATTR_WIDTH, width);
    EXPECT_EQ(width, graph_width + 2000);
    get_panel_attr(textlist_panel, ATTR_TOP, top);
    get_panel_attr(textlist_panel, ATTR_LEFT, left);
    EXPECT_EQ(top, top0);
    EXPECT_EQ(left, left0);
    FloatMenuCallback(float_menubar, FLOATMENU_HIDELIST, nullptr, graph(e));
    get_panel_attr(parent, ATTR_WIDTH, width);
    EXPECT_EQ(width, graph_width + 2000);

    // Now only as wide as the graph, so the list does not fit: showing it widens the parent by the
    // list's width and places the list 20 to the right of the graph.
    set_panel_size(parent, 500, graph_width);
    int list_width = 0;
    get_panel_attr(textlist_panel, ATTR_WIDTH, list_width);
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWLIST, nullptr, graph(e));
    get_panel_attr(parent, ATTR_WIDTH, width);
    EXPECT_EQ(width, graph_width + list_width);
    get_panel_attr(textlist_panel, ATTR_LEFT, left);
    EXPECT_EQ(left, graph_width + 20);
    // Shown again while placed: no second widening.
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWLIST, nullptr, graph(e));
    get_panel_attr(parent, ATTR_WIDTH, width);
    EXPECT_EQ(width, graph_width + list_width);
    // Close gives the width back and keeps the height.
    set_panel_size(parent, 640, width);
    call_ctrl_callback(textlist_panel, TEXTLIST_CLOSE, EVENT_COMMIT, 0, 0);
    int height = 0, visible = 1;
    get_panel_attr(parent, ATTR_WIDTH, width);
    get_panel_attr(parent, ATTR_HEIGHT, height);
    get_panel_attr(textlist_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(width, graph_width);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(visible, 0);
    parent_panel = -1;
}
