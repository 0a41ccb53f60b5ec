#include "menu_fixture.h"

#include "shell/window_layout.h"

#include <algorithm>
#include <vector>

namespace {

struct Geometry {
    int top, left, height, width;
};

Geometry geometry(int panel)
{
    Geometry g{};
    get_panel_attr(panel, ATTR_TOP, g.top);
    get_panel_attr(panel, ATTR_LEFT, g.left);
    get_panel_attr(panel, ATTR_HEIGHT, g.height);
    get_panel_attr(panel, ATTR_WIDTH, g.width);
    return g;
}

int measure(int panel, int attr)
{
    int v = 0;
    get_panel_attr(panel, attr, v);
    return v;
}

class WindowLayout : public MainMenuFixture {
protected:
    // Outer cell size of a rows x columns grid over the main window, and the window size in it.
    void cell(int rows, int columns, int& cell_h, int& cell_w, int& h, int& w)
    {
        const int model = window(active_panel);
        cell_h = measure(main_window, ATTR_HEIGHT) / rows;
        cell_w = measure(main_window, ATTR_WIDTH) / columns;
        const int frame = measure(model, ATTR_FRAME_THICKNESS);
        h = cell_h - measure(model, ATTR_TITLEBAR_THICKNESS) - measure(model, ATTR_MENU_HEIGHT) -
            2 * frame;
        w = cell_w - 2 * frame;
    }
};

TEST_F(WindowLayout, WindowsFillTheGridColumnByColumn)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(open(domain_transient, AXIS_TIME), i);
    set_active_entry(1);
    int cell_h = 0, cell_w = 0, h = 0, w = 0;
    cell(2, 2, cell_h, cell_w, h, w);
    ASSERT_GT(h, 0);
    TwoByTwo_callback(menubar, 81, nullptr, main_window);
    const Geometry expected[] = {{0, 0, h, w}, {cell_h, 0, h, w}, {0, cell_w, h, w}};
    for (int i = 0; i < 3; ++i) {
        const Geometry g = geometry(window(i));
        EXPECT_EQ(g.top, expected[i].top) << i;
        EXPECT_EQ(g.left, expected[i].left) << i;
        EXPECT_EQ(g.height, h) << i;
        EXPECT_EQ(g.width, w) << i;
    }
    // The entry that was current before is current after.
    EXPECT_EQ(active_panel, 1);
    EXPECT_EQ(active_spectrum, &panels[1].spectrum);
}

TEST_F(WindowLayout, WindowsBeyondTheGridKeepTheirPlaceAndTakeTheCellSize)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(open(domain_transient, AXIS_TIME), i);
    set_active_entry(1);
    std::vector<Geometry> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(geometry(window(i)));
    int cell_h = 0, cell_w = 0, h = 0, w = 0;
    cell(1, 2, cell_h, cell_w, h, w);
    OneByTwo_callback(menubar, 78, nullptr, main_window);
    EXPECT_EQ(geometry(window(0)).left, 0);
    EXPECT_EQ(geometry(window(1)).left, cell_w);
    for (int i = 0; i < 5; ++i) {
        const Geometry g = geometry(window(i));
        EXPECT_EQ(g.height, h) << i;
        EXPECT_EQ(g.width, w) << i;
        if (i >= 2) {
            EXPECT_EQ(g.top, before[i].top) << i;
            EXPECT_EQ(g.left, before[i].left) << i;
        }
    }
    EXPECT_EQ(active_panel, 1);
}

// The current window always gets a cell, the others fill the rest in index order; in the main
// window the cells start under its own "Petroleum mode" box and JPEG button, which stay clear.
TEST_F(WindowLayout, TheCurrentWindowTakesACellUnderTheMainWindowsControls)
{
    const int main_before = parent_panel;
    parent_panel = main_window;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(open(domain_transient, AXIS_TIME), i);
    set_active_entry(3);
    std::vector<Geometry> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(geometry(window(i)));
    OneByTwo_callback(menubar, 78, nullptr, main_window);
    int strip = 0;
    for (int control : {PARENT_PETRO, PARENT_JPEG}) {
        int top = 0, height = 0;
        get_ctrl_attr(main_window, control, ATTR_TOP, top);
        get_ctrl_attr(main_window, control, ATTR_HEIGHT, height);
        strip = std::max(strip, top + height);
    }
    const int cell_w = measure(main_window, ATTR_WIDTH) / 2;
    const Geometry first = geometry(window(0)), current = geometry(window(3));
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(current.left, cell_w);
    for (const Geometry& g : {first, current}) {
        EXPECT_GE(g.top, strip);
        EXPECT_LE(g.top + g.height + measure(window(3), ATTR_TITLEBAR_THICKNESS) +
                      measure(window(3), ATTR_MENU_HEIGHT),
                  measure(main_window, ATTR_HEIGHT));
    }
    for (int i : {1, 2, 4}) {
        EXPECT_EQ(geometry(window(i)).top, before[i].top) << i;
        EXPECT_EQ(geometry(window(i)).left, before[i].left) << i;
    }
    EXPECT_EQ(active_panel, 3);
    parent_panel = main_before;
}

TEST_F(WindowLayout, LayoutPanelFromTheViewMenu)
{
    ASSERT_EQ(open(domain_transient, AXIS_TIME), 0);
    ASSERT_EQ(open(domain_transient, AXIS_TIME), 1);
    const int layout = page_layout_panel_handle();
    PopupResponder popups;
    menu(PARENTMENU_VIEW_PAGE_CUSTOM);
    EXPECT_EQ(measure(layout, ATTR_VISIBLE), 1);

    // Custom grid: 3 rows, 1 column.
    set_ctrl_val(layout, PAGELAYOUT_ROWS, 3);
    set_ctrl_val(layout, PAGELAYOUT_COLUMNS, 1);
    int cell_h = 0, cell_w = 0, h = 0, w = 0;
    cell(3, 1, cell_h, cell_w, h, w);
    ui_test_click(layout, PAGELAYOUT_CUSTOM);
    EXPECT_EQ(geometry(window(1)).top, cell_h);
    EXPECT_EQ(geometry(window(1)).width, w);
    EXPECT_EQ(measure(layout, ATTR_VISIBLE), 0);

    // A fixed grid button: 1 x 1 makes both windows the whole area, the first in the corner.
    menu(PARENTMENU_VIEW_PAGE_CUSTOM);
    cell(1, 1, cell_h, cell_w, h, w);
    ui_test_click(layout, PAGELAYOUT_ONEBYONE);
    EXPECT_EQ(geometry(window(0)).top, 0);
    EXPECT_EQ(geometry(window(0)).left, 0);
    EXPECT_EQ(geometry(window(1)).height, h);
    EXPECT_EQ(geometry(window(1)).width, w);

    // Close and the close box hide the panel.
    menu(PARENTMENU_VIEW_PAGE_CUSTOM);
    ui_test_click(layout, PAGELAYOUT_CLOSE);
    EXPECT_EQ(measure(layout, ATTR_VISIBLE), 0);
    menu(PARENTMENU_VIEW_PAGE_CUSTOM);
    ui_test_close_panel(layout);
    EXPECT_EQ(measure(layout, ATTR_VISIBLE), 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(WindowLayout, NoSpectrumOnlyHidesThePanel)
{
    const int layout = page_layout_panel_handle();
    display_panel(layout);
    EXPECT_EQ(SetPanelLayout(2, 2), 0);
    EXPECT_EQ(measure(layout, ATTR_VISIBLE), 0);
    EXPECT_EQ(active_panel, -1);
}

// Whatever the grid shows, the window in front is the current spectrum's, and the menu acts on
// that one: a current window left beyond the cells, or placed before others, comes to the front.
TEST_F(WindowLayout, TheCurrentWindowIsInFrontAfterEveryGrid)
{
    struct Case {
        int windows, current, rows, columns;
    };
    const Case cases[] = {
        {2, 1, 1, 1},  // the current one beyond the only cell
        {5, 3, 1, 2},  // beyond the grid, among others left over
        {3, 0, 1, 2},  // placed first, a later window placed after it
        {3, 2, 2, 2},  // placed last: in front already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windows << " windows, current " << c.current << ", "
                                        << c.rows << " x " << c.columns);
        close_all();
        for (int i = 0; i < c.windows; ++i)
            ASSERT_EQ(open(domain_transient, AXIS_TIME), i);
        set_active_entry(c.current);
        SetPanelLayout(c.rows, c.columns);
        ui_test_process(10);
        EXPECT_EQ(active_panel, c.current);
        EXPECT_EQ(ui_test_front_child(main_window), window(c.current));
        EXPECT_EQ(get_active_panel(), window(c.current));
        // The menu acts on the window in front.
        PopupResponder popups;
        menu(PARENTMENU_PROCESS_PROCESS);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        for (int i = 0; i < c.windows; ++i)
            EXPECT_EQ(panels[i].spectrum.domain == domain_transient, i != c.current) << i;
    }
}

}  // namespace
