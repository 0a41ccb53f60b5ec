// The first steps a user takes with the graph windows, through the real widgets: which window
// the commands act on, the windows' close boxes, where the cursors are after open, Process and
// zoom, and how tiled and cascaded windows fit the main window.
#include "menu_fixture.h"
#include "platform/ui/layout_check.h"

#include "../datafiles/tavix_files.h"
#include "shell/process_menu.h"
#include "shell/window_layout.h"

#include <cmath>
#include <numbers>

namespace {

class CurrentWindow : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        static bool registered = false;
        if (!registered) {
            register_process_callbacks();
            registered = true;
        }
    }

    // A transient with one tone, as the data station writes it.
    std::string transient(const std::string& name, int points = 2048)
    {
        std::vector<float> samples(static_cast<std::size_t>(points));
        for (int j = 0; j < points; ++j)
            samples[static_cast<std::size_t>(j)] =
                static_cast<float>(10.0 + std::cos(2 * std::numbers::pi * 300.0 * j / 2048.0));
        return TavixBytes()
            .lines({"TAVIX Data File v4", "Bandwidth: 1000000", "Storage Type: float",
                    "Data Points: " + std::to_string(points), "Data:"})
            .samples(samples)
            .write(dir.file(name));
    }

    // File > Open > Halvoran File... answered with `path`.
    int open_from_menu(PopupResponder& popups, const std::string& path)
    {
        popups.file(path);
        menu(PARENTMENU_FILE_OPEN_TAVIX);
        return active_panel;
    }

    static int highlighted(int entry)
    {
        int on = -1;
        get_panel_attr(panels[entry].graph_panel, ATTR_TITLE_HIGHLIGHTED, on);
        return on;
    }

    static void click_graph(int entry)
    {
        const int gp = panels[entry].graph_panel;
        ui_test_mouse_press(gp, PLOTPANEL_GRAPH, 200, 100, TestMouseButton::left);
        ui_test_mouse_release(gp, PLOTPANEL_GRAPH, 200, 100, TestMouseButton::left);
        ui_test_process(10);
    }

    static double cursor_x(int entry, int cursor)
    {
        double x = 0, y = 0;
        graph_get_cursor(panels[entry].graph_panel, PLOTPANEL_GRAPH, cursor, x, y);
        return x;
    }

    static void x_range(int entry, double& lo, double& hi)
    {
        graph_get_axis_range(panels[entry].graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
    }

    ScratchDir dir;
};

}  // namespace

TEST_F(CurrentWindow, TheWindowJustOpenedIsTheOneCommandsActOn)
{
    PopupResponder popups;
    const int a = open_from_menu(popups, transient("a.dat"));
    ASSERT_GE(a, 0);
    click_graph(a);
    EXPECT_EQ(active_panel, a);

    const int b = open_from_menu(popups, transient("b.dat"));
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    // The file dialog took the focus away; when it gives it back, it must not land on A.
    ui_test_dialog_round_trip(main_window);
    EXPECT_EQ(active_panel, b);
    EXPECT_EQ(highlighted(b), 1);
    EXPECT_EQ(highlighted(a), 0);

    popups.clear_log();
    menu(PARENTMENU_PROCESS_PROCESS);
    EXPECT_EQ(popups.count("Not Allowed"), 0) << popups.last().text;
    EXPECT_EQ(panels[b].spectrum.domain, domain_frequency_mz);
    EXPECT_EQ(panels[a].spectrum.domain, domain_transient);

    // A click in the other window makes it the current one, marked as such.
    click_graph(a);
    EXPECT_EQ(active_panel, a);
    EXPECT_EQ(highlighted(a), 1);
    EXPECT_EQ(highlighted(b), 0);
    ui_test_dialog_round_trip(main_window);
    EXPECT_EQ(active_panel, a);
}

TEST_F(CurrentWindow, CloseBoxesCloseWhatTheirWindowsShow)
{
    PopupResponder popups;
    const int a = open_from_menu(popups, transient("a.dat"));
    const int b = open_from_menu(popups, transient("b.dat"));
    ASSERT_GE(b, 0);
    // The close box of the window that is not current closes that window's spectrum.
    ui_test_close_panel(panels[a].graph_panel);
    ui_test_process(10);
    EXPECT_EQ(panels[a].in_use, 0);
    EXPECT_EQ(panels[b].in_use, 1);
    EXPECT_EQ(active_panel, b);
    EXPECT_EQ(highlighted(b), 1);

    // The processing options close by their box as by Cancel.
    menu(PARENTMENU_PROCESS_OPTIONS);
    const int options = process_panel();
    int visible = 0;
    get_panel_attr(options, ATTR_VISIBLE, visible);
    ASSERT_EQ(visible, 1);
    ui_test_close_panel(options);
    get_panel_attr(options, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);

    ui_test_close_panel(panels[b].graph_panel);
    ui_test_process(10);
    EXPECT_EQ(panels[b].in_use, 0);
    EXPECT_EQ(active_panel, -1);
}

TEST_F(CurrentWindow, CursorsFollowTheAxisAndZoomInShowsTheTrace)
{
    PopupResponder popups;
    // The m/z view shows up to the HIGHMASS of the site settings, as the program ships them.
    const double highmass = shell_settings.highmass_setting;
    shell_settings.highmass_setting = 3000;
    const int e = open_from_menu(popups, transient("a.dat", 16384));
    ASSERT_GE(e, 0);
    double lo = 0, hi = 0;
    x_range(e, lo, hi);
    // A new window spreads its range cursors over the trace.
    EXPECT_NEAR(cursor_x(e, 1), lo + (hi - lo) / 3, (hi - lo) * 1e-6);
    EXPECT_NEAR(cursor_x(e, 2), lo + 2 * (hi - lo) / 3, (hi - lo) * 1e-6);

    menu(PARENTMENU_PROCESS_PROCESS);
    ASSERT_EQ(panels[e].axis_mode, AXIS_MASS);
    x_range(e, lo, hi);
    for (int c : {1, 2, 3}) {
        EXPECT_GE(cursor_x(e, c), lo) << c;
        EXPECT_LE(cursor_x(e, c), hi) << c;
    }
    // The readouts follow the cursors that moved.
    std::string zoom;
    get_ctrl_val(panels[e].graph_panel, PLOTPANEL_ZOOM, zoom);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%f - %f", std::min(cursor_x(e, 1), cursor_x(e, 2)),
                  std::max(cursor_x(e, 1), cursor_x(e, 2)));
    EXPECT_EQ(zoom, expected);

    // Zoom > In, the obvious first move, shows the part of the trace between the cursors.
    const double c1 = cursor_x(e, 1), c2 = cursor_x(e, 2);
    const int gp = panels[e].graph_panel;
    PlotMenuCallback(get_panel_menu_bar(gp), PLOTMENU_ZOOM_IN, nullptr, gp);
    x_range(e, lo, hi);
    EXPECT_NEAR(lo, std::min(c1, c2), std::fabs(c2 - c1) * 0.05);
    EXPECT_NEAR(hi, std::max(c1, c2), std::fabs(c2 - c1) * 0.05);
    EXPECT_GT(panels[e].x_max - panels[e].x_min, 10);
    shell_settings.highmass_setting = highmass;
}

TEST_F(CurrentWindow, TiledWindowsKeepMostOfTheirHeightForThePlot)
{
    PopupResponder popups;
    for (int i = 0; i < 12; ++i)
        ASSERT_GE(open_from_menu(popups, transient("t" + std::to_string(i) + ".dat")), 0);
    for (auto [rows, columns] : {std::pair{3, 3}, std::pair{4, 3}, std::pair{1, 1}}) {
        SetPanelLayout(rows, columns);
        for (int i = 0; i < 12; ++i) {
            const int gp = panels[i].graph_panel;
            int height = 0, width = 0, graph = 0;
            get_panel_attr(gp, ATTR_HEIGHT, height);
            get_panel_attr(gp, ATTR_WIDTH, width);
            get_ctrl_attr(gp, PLOTPANEL_GRAPH, ATTR_HEIGHT, graph);
            EXPECT_GE(graph * 10, height * 6) << rows << " x " << columns << " window " << i;
            // A readout is in the window whole, or not in it at all.
            for (int c : {2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 20, 21, 25}) {
                int top = 0, left = 0, w = 0, h = 0;
                get_ctrl_attr(gp, c, ATTR_TOP, top);
                get_ctrl_attr(gp, c, ATTR_LEFT, left);
                get_ctrl_attr(gp, c, ATTR_WIDTH, w);
                get_ctrl_attr(gp, c, ATTR_HEIGHT, h);
                if (top >= height)
                    continue;
                EXPECT_LE(top + h, height) << "control " << c;
                EXPECT_LE(left + w, width) << "control " << c;
            }
            // A label shows whole, and only beside its field.
            for (auto [label, field] : {std::pair{4, 7}, std::pair{5, 6}, std::pair{8, 9},
                                        std::pair{13, 14}, std::pair{25, 15}, std::pair{20, 21}}) {
                int label_top = 0, field_top = 0;
                get_ctrl_attr(gp, label, ATTR_TOP, label_top);
                get_ctrl_attr(gp, field, ATTR_TOP, field_top);
                if (label_top < height) {
                    EXPECT_LT(field_top, height) << "label " << label << " without its field";
                }
            }
            // The window's number sits in the graph's corner on purpose.
            std::vector<std::string> problems = panel_layout_problems(gp);
            std::erase_if(problems, [](const std::string& p) {
                return p.find("control 12 overlaps") != std::string::npos &&
                       p.ends_with("control 16");
            });
            EXPECT_EQ(problems, std::vector<std::string>{})
                << rows << " x " << columns << " window " << i;
        }
    }
}

TEST_F(CurrentWindow, ACascadeStaysWithinTheMainWindow)
{
    PopupResponder popups;
    int main_height = 0, main_width = 0;
    get_panel_attr(main_window, ATTR_HEIGHT, main_height);
    get_panel_attr(main_window, ATTR_WIDTH, main_width);
    int first_top = -1, last_top = -1;
    for (int i = 0; i < 20; ++i) {
        const int e = open_from_menu(popups, transient("c" + std::to_string(i) + ".dat"));
        ASSERT_GE(e, 0);
        const int gp = panels[e].graph_panel;
        int top = 0, left = 0, h = 0, w = 0, title = 0, menu_h = 0, frame = 0;
        get_panel_attr(gp, ATTR_TOP, top);
        get_panel_attr(gp, ATTR_LEFT, left);
        get_panel_attr(gp, ATTR_HEIGHT, h);
        get_panel_attr(gp, ATTR_WIDTH, w);
        get_panel_attr(gp, ATTR_TITLEBAR_THICKNESS, title);
        get_panel_attr(gp, ATTR_MENU_HEIGHT, menu_h);
        get_panel_attr(gp, ATTR_FRAME_THICKNESS, frame);
        EXPECT_GE(top, 0) << i;
        EXPECT_LE(top + h + title + menu_h + 2 * frame, main_height) << i;
        EXPECT_LE(left + w + 2 * frame, main_width) << i;
        if (i == 0)
            first_top = top;
        last_top = top;
    }
    // After the wrap a window starts again near the top left.
    EXPECT_LT(last_top, first_top + 20 * 19);
}
