/*
 * Exercises the deconvolved-spectrum viewer window through the same graph, control and menu calls
 * that a user's actions reach. Each test passes masses and heights to display_mass_domain, then
 * reads back what the window shows: axis range, plotted percentages, cursor readout, saved listing
 * and print calls. The fixture's helpers turn plot coordinates into control-relative mouse presses
 * and read the one plot on the spectrum graph. TearDown closes the viewer and empties the print
 * hook before the base fixture cleans up, so no window or captured lambda carries into the next
 * test.
 */
#include "deconv_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/deconvolved_spectrum.h"
#include "deconv/ui/deconvolved_viewer.h"
#include "panels/deconv.h"
#include "platform/base/text.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Masses 1000.0 .. 1003.0 in steps of 0.25; the tallest (80) at 1000.5, a 40 at 1002.0.
std::vector<double> masses()
{
    std::vector<double> m;
    for (int i = 0; i <= 12; ++i)
        m.push_back(1000.0 + 0.25 * i);
    return m;
}
// Thirteen heights of 10 that pair with masses(): 80 at index 2 (1000.5), 40 at index 8 (1002.0)
// and 20 at index 10 (1002.5). As a percent of 80, each base point draws as 12.5.
std::vector<float> heights()
{
    std::vector<float> h(13, 10.0f);
    h[2] = 80.0f;
    h[8] = 40.0f;
    h[10] = 20.0f;
    return h;
}

class DeconvolvedViewer : public DeconvFixture {
protected:
    void TearDown() override
    {
        close_deconvolved_viewer();
        // The print hook in the resize test captures locals by reference, so resetting it here
        // stops it from being called after those locals are gone.
        deconvolved_print_hook() = {};
        DeconvFixture::TearDown();
    }

    static int viewer() { return deconvolved_view.window; }

    static std::vector<int> plots()
    {
        std::vector<int> p;
        graph_get_plot_handles(viewer(), MAIN_SPECTRUM, p);
        return p;
    }

    // The drawn spectrum: its masses and percentages.
    static void drawn(std::vector<double>& x, std::vector<double>& y)
    {
        const std::vector<int> p = plots();
        // Every test expects exactly one plot. A failed ASSERT here only returns from this helper
        // and leaves x and y as they were.
        ASSERT_EQ(p.size(), 1u);
        graph_get_plot_data(viewer(), MAIN_SPECTRUM, p[0], x, y);
    }

    static void x_range(double& lo, double& hi)
    {
        graph_get_axis_range(viewer(), MAIN_SPECTRUM, GRAPH_X_AXIS, lo, hi);
    }

    static std::string coordinate()
    {
        std::string s;
        get_ctrl_val(viewer(), MAIN_COORDINATE, s);
        return s;
    }

    // A left click on the graph at mass x (half way up), as the user would.
    static void click_at(double x, TestMouseButton button = TestMouseButton::left)
    {
        int px = 0, py = 0, ox = 0, oy = 0;
        // The y of 50.0 is in the graph's percent units. Subtracting the control's origin from the
        // panel pixels gives the offset inside the graph control that the simulated press uses.
        graph_plot_to_panel(viewer(), MAIN_SPECTRUM, x, 50.0, px, py);
        graph_control_origin(viewer(), MAIN_SPECTRUM, ox, oy);
        ui_test_mouse_press(viewer(), MAIN_SPECTRUM, px - ox, py - oy, button);
        ui_test_mouse_release(viewer(), MAIN_SPECTRUM, px - ox, py - oy, button);
    }
    // Pressed at the view's lower bound, so the right click lands inside the range on show.
    static void right_click() { click_at(deconvolved_view.lower, TestMouseButton::right); }
    static double cursor_x()
    {
        double x = 0, y = 0;
        graph_get_cursor(viewer(), MAIN_SPECTRUM, 1, x, y);
        return x;
    }

    void menu_item(int item) { call_menu_callback(get_panel_menu_bar(viewer()), item, viewer()); }

    std::string folder() const
    {
        // The process id in the name keeps concurrent test runs apart. create_directories does
        // nothing when the folder already exists, so every call returns the same existing path.
        const fs::path f =
            fs::temp_directory_path() / ("tavix_deconv_viewer_" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f.string();
    }
};

TEST_F(DeconvolvedViewer, ShowsTheWholeSpectrumInPercentOfItsTallestPoint)
{
    display_mass_domain(masses(), heights());
    ASSERT_GT(viewer(), 0);
    EXPECT_TRUE(visible(viewer()));
    std::string title;
    get_panel_attr(viewer(), ATTR_TITLE, title);
    EXPECT_EQ(title, "Deconvolved Spectrum");
    std::string xname, yname;
    graph_get_axis_label(viewer(), MAIN_SPECTRUM, GRAPH_X_AXIS, xname);
    graph_get_axis_label(viewer(), MAIN_SPECTRUM, GRAPH_Y_AXIS, yname);
    EXPECT_EQ(xname, "Mass");
    EXPECT_EQ(yname, "Abundance");

    double lo = 0, hi = 0;
    x_range(lo, hi);
    // The first display adds a margin of 1.0 to each side of 1000.0..1003.0.
    EXPECT_DOUBLE_EQ(lo, 999.0);
    EXPECT_DOUBLE_EQ(hi, 1004.0);
    std::vector<double> x, y;
    drawn(x, y);
    EXPECT_EQ(x, masses());
    ASSERT_EQ(y.size(), 13u);
    // A percentage is the height over the tallest height, times 100: 80 gives 100, 40 gives 50 and
    // 10 gives 12.5.
    EXPECT_DOUBLE_EQ(y[2], 100.0);
    EXPECT_DOUBLE_EQ(y[8], 50.0);
    EXPECT_DOUBLE_EQ(y[0], 12.5);
    int colour = 0;
    graph_get_plot_color(viewer(), MAIN_SPECTRUM, plots()[0], colour);
    EXPECT_EQ(colour, 0xFF0000);
    // The cursor starts on the tallest point; the readout follows it: "Mass %9.3f,  %d%%".
    EXPECT_EQ(coordinate(), "Mass  1000.500,  100%");
    click_at(1002.0);
    double cx = 0, cy = 0;
    graph_get_cursor(viewer(), MAIN_SPECTRUM, 1, cx, cy);
    // The readout reflects the cursor's actual position, which can differ slightly from 1002.0, so
    // only the prefix is checked below.
    EXPECT_EQ(coordinate(), coordinate_text(cx, cy));
    EXPECT_NE(coordinate().find("Mass  1002.0"), std::string::npos) << coordinate();

    // A new spectrum replaces it in the same window.
    const int window = viewer();
    std::vector<double> m = {2000.0, 2001.0, 2002.0};
    display_mass_domain(m, {1.0f, 4.0f, 2.0f});
    // The window handle is reused, not created again.
    EXPECT_EQ(viewer(), window);
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 1999.0);
    drawn(x, y);
    // Heights 1, 4 and 2 over the tallest, 4, give 25, 100 and 50.
    EXPECT_EQ(y, (std::vector<double>{25.0, 100.0, 50.0}));

    // Fewer than two points clear the graph; nothing old stays over data it no longer shows.
    display_mass_domain({}, {});
    EXPECT_TRUE(plots().empty());
    EXPECT_TRUE(deconvolved_view.masses.empty());
    // A single point also counts as fewer than two and leaves the graph empty.
    display_mass_domain({5000.0}, {3.0f});
    EXPECT_TRUE(plots().empty());
    // A spectrum of heights 0 draws 0 %.
    display_mass_domain(m, {0.0f, 0.0f, 0.0f});
    drawn(x, y);
    EXPECT_EQ(y, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(DeconvolvedViewer, MarkAndRightClickZoomAndSaveListsThePointsInside)
{
    display_mass_domain(masses(), heights());
    // Before the cursor moved: the whole spectrum with margins of 0.5.
    right_click();
    double lo = 0, hi = 0;
    x_range(lo, hi);
    // 999.5..1003.5 is 1000.0 - 0.5 up to 1003.0 + 0.5.
    EXPECT_DOUBLE_EQ(lo, 999.5);
    EXPECT_DOUBLE_EQ(hi, 1003.5);

    // The first move sets the mark, the second moves the cursor; the right click zooms between.
    click_at(1001.5);
    const double mark = cursor_x();
    click_at(1002.6);
    const double end = cursor_x();
    // Clicks land near the requested mass but not exactly on it, so the later checks use the
    // cursor values read back rather than 1001.5 and 1002.6.
    ASSERT_NEAR(mark, 1001.5, 0.05);
    ASSERT_NEAR(end, 1002.6, 0.05);
    right_click();
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, mark);
    EXPECT_DOUBLE_EQ(hi, end);
    std::vector<double> x, y;
    drawn(x, y);
    EXPECT_DOUBLE_EQ(y[8], 100.0);  // 40 is the tallest inside
    EXPECT_DOUBLE_EQ(y[10], 50.0);
    // Points outside the zoom are still drawn, scaled against the tallest point inside, so 80 over
    // 40 shows as 200.
    EXPECT_DOUBLE_EQ(y[2], 200.0);

    // The saved listing: the points strictly inside, with their stored heights.
    const std::string path = folder() + "/zoomed.txt";
    {
        PopupResponder popups;
        popups.file(path, VAL_NEW_FILE_SELECTED);
        menu_item(MAINMENU_FILE_SAVESPEC);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Save File");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    char head[64];
    // The header prints both ends with %8.2f, so a mark near 1001.5 shows as " 1001.50".
    std::snprintf(head, sizeof head, "From %8.2f to %8.2f.\r\n", mark, end);
    std::string expected = head + path + "\r\nSave File\r\n Peak Location    Peak Height\r\n\r\n";
    // Only masses strictly between mark and end are listed. With the end near 1002.6 that covers
    // 1001.75 through 1002.5, and 1001.5 only if the mark fell just below it.
    for (int i = 0; i < 13; ++i) {
        const double m = masses()[i];
        if (m > mark && m < end) {
            char line[64];
            std::snprintf(line, sizeof line, " %10.5f       %9.4f\r\n", m, heights()[i]);
            expected += line;
        }
    }
    EXPECT_EQ(text.str(), expected);
    EXPECT_NE(expected.find("1002.00000         40.0000"), std::string::npos);

    // A range of 0.05 is refused and only clears the mark: the next move sets a new one.
    click_at(1002.0);
    click_at(1002.05);
    // The lower bound before the refused zoom, which the zoom must leave unchanged.
    const double before_lo = deconvolved_view.lower;
    right_click();
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, before_lo);
    EXPECT_EQ(deconvolved_view.mark_set, 0);
    click_at(1002.3);
    EXPECT_EQ(deconvolved_view.mark_set, 1);
    EXPECT_NEAR(deconvolved_view.mark, 1002.3, 0.05);

    // A file that cannot be written is reported.
    PopupResponder popups;
    popups.file(folder() + "/missing/x.txt", VAL_NEW_FILE_SELECTED);
    menu_item(MAINMENU_FILE_SAVESPEC);
    ASSERT_EQ(popups.log().size(), 2u);
    EXPECT_NE(popups.last().text.find("could not be written"), std::string::npos);
    fs::remove_all(folder());
}

TEST_F(DeconvolvedViewer, CloseAndExitDiscardTheWindowAndTheNextSpectrumMakesAFreshOne)
{
    display_mass_domain(masses(), heights());
    int first = viewer();
    // The close box discards the panel: the handle is no longer valid and the stored masses are
    // dropped.
    ui_test_close_panel(first);
    EXPECT_EQ(viewer(), 0);
    EXPECT_FALSE(is_panel_handle(first));
    EXPECT_TRUE(deconvolved_view.masses.empty());

    // A display after a close creates a new, visible window.
    display_mass_domain(masses(), heights());
    ASSERT_GT(viewer(), 0);
    EXPECT_TRUE(visible(viewer()));
    std::vector<double> x, y;
    drawn(x, y);
    EXPECT_EQ(x.size(), 13u);
    first = viewer();
    menu_item(MAINMENU_FILE_EXIT);
    EXPECT_EQ(viewer(), 0);
    EXPECT_FALSE(is_panel_handle(first));
}

TEST_F(DeconvolvedViewer, ResizeKeepsTheGraphFillingTheWindowAndPrintTakesTheGraph)
{
    display_mass_domain(masses(), heights());
    // As the user drags the frame: the size changes, then the panel hears of it.
    set_panel_size(viewer(), 600, 900);
    call_panel_callback(viewer(), EVENT_PANEL_SIZE, 0, 0);
    int h = 0, w = 0, top = 0, readout = 0;
    get_ctrl_attr(viewer(), MAIN_SPECTRUM, ATTR_HEIGHT, h);
    get_ctrl_attr(viewer(), MAIN_SPECTRUM, ATTR_WIDTH, w);
    get_ctrl_attr(viewer(), MAIN_SPECTRUM, ATTR_TOP, top);
    get_ctrl_attr(viewer(), MAIN_COORDINATE, ATTR_TOP, readout);
    // A 600 by 900 panel gives a graph 500 high and 892 wide, with the readout below the graph's
    // bottom edge.
    EXPECT_EQ(h, 500);
    EXPECT_EQ(w, 892);
    EXPECT_GT(readout, top + h);

    int printed_panel = 0, printed_control = 0;
    // The hook receives the panel and control that the menu asks to print, and returns the status.
    // A status of 0 brings no popup.
    deconvolved_print_hook() = [&](int panel, int control) {
        printed_panel = panel;
        printed_control = control;
        return 0;
    };
    PopupResponder popups;
    menu_item(MAINMENU_FILE_PRINT);
    EXPECT_EQ(printed_panel, viewer());
    EXPECT_EQ(printed_control, MAIN_SPECTRUM);
    EXPECT_TRUE(popups.log().empty());
    // A negative status makes the viewer show a printing-error popup.
    deconvolved_print_hook() = [](int, int) { return -20; };
    menu_item(MAINMENU_FILE_PRINT);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Printing Error");
}

}  // namespace
