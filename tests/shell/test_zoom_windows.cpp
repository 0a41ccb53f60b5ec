#include "zoom_window_fixture.h"

#include "../datafiles/tavix_files.h"
#include "datafiles/tavix_reader.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

float sine(int i) { return static_cast<float>(std::sin(i * 0.01)); }

}  // namespace

// A right drag of 20 pixels or more zooms to the dragged range, whichever way it went; 19
// pixels, or any drag with the quick zoom off, opens the pop-up menu instead.
TEST_F(ZoomWindows, RightDragZoomsFromTwentyPixels)
{
    struct Case {
        const char* what;
        int pixels;  // signed: negative drags to the left
        int quick_zoom;
        bool zooms;
    };
    const Case cases[] = {
        {"20 to the right", 20, 1, true},           {"20 to the left", -20, 1, true},
        {"19 to the right", 19, 1, false},          {"19 to the left", -19, 1, false},
        {"200 with quick zoom off", 200, 0, false},
    };
    for (const Case& c : cases) {
        const int e = open_record(10000, domain_transient, sine);
        ASSERT_GE(e, 0);
        plot_menu_item(e, 16);  // data points
        shell_settings.quick_zoom = c.quick_zoom;
        DataRecord& r = panels[e];
        const double old_min = r.x_min, old_max = r.x_max;
        int left = 0, top = 0, width = 0, height = 0;
        graph_get_plot_area(graph(e), PLOTPANEL_GRAPH, left, top, width, height);
        const int x0 = left + width / 2, x1 = x0 + c.pixels, y = top + height / 2;
        const double v0 = value_at_pixel(e, x0), v1 = value_at_pixel(e, x1);
        PopupResponder popups;
        if (!c.zooms)
            ui_test_choose_in_next_popup_menu(float_menubar, 35);  // Cross Location
        ui_test_mouse_drag(graph(e), PLOTPANEL_GRAPH, x0, y, x1, y, TestMouseButton::right);
        if (c.zooms) {
            EXPECT_DOUBLE_EQ(r.x_min, std::min(v0, v1)) << c.what;
            EXPECT_DOUBLE_EQ(r.x_max, std::max(v0, v1)) << c.what;
            EXPECT_EQ(r.prev_min, old_min) << c.what;
            EXPECT_EQ(popups.log().size(), 0u) << c.what;
        } else {
            EXPECT_EQ(r.x_min, old_min) << c.what;
            EXPECT_EQ(r.x_max, old_max) << c.what;
            EXPECT_EQ(popups.count("Cross Cursor Location"), 1) << c.what;
        }
        EXPECT_EQ(drag_armed, 0) << c.what;
        close_all();
    }
}

// The pop-up menu shows the ticks of the window's own axis and y items.
TEST_F(ZoomWindows, PopUpMenuCopiesTheWindowsTicks)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    plot_menu_item(e, 24);  // relative
    plot_menu_item(e, 28);  // global
    int left = 0, top = 0, width = 0, height = 0;
    graph_get_plot_area(graph(e), PLOTPANEL_GRAPH, left, top, width, height);
    PopupResponder popups;
    ui_test_choose_in_next_popup_menu(float_menubar, 35);
    ui_test_mouse_drag(graph(e), PLOTPANEL_GRAPH, left + 50, top + 20, left + 50, top + 20,
                       TestMouseButton::right);
    ASSERT_EQ(popups.count("Cross Cursor Location"), 1);
    for (auto [item, want] :
         {std::pair{17, 0}, {18, 0}, {19, 1}, {20, 0}, {24, 0}, {25, 1}, {28, 0}, {29, 1}}) {
        int checked = -1;
        get_menu_bar_attr(float_menubar, item, ATTR_CHECKED, checked);
        EXPECT_EQ(checked, want) << "item " << item;
    }
}

// The graph's own Ctrl-drag zoom becomes the record's visible range on release: the trace is
// redrawn at full detail over the new range, not stretched from the old columns.
TEST_F(ZoomWindows, CtrlDragZoomIsAdopted)
{
    const int e = open_record(100000, domain_transient, sine);
    ASSERT_GE(e, 0);
    plot_menu_item(e, 16);
    DataRecord& r = panels[e];
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    pixel_of(e, 30000, x0, y0);
    pixel_of(e, 40000, x1, y1);
    ui_test_mouse_drag(graph(e), PLOTPANEL_GRAPH, x0, y0 - 40, x1, y0 + 40, TestMouseButton::left,
                       true);
    EXPECT_EQ(axis_zoom_armed, 0);
    const double step = 100000.0 / 600;  // about one pixel of the old view
    EXPECT_NEAR(r.x_min, 30000, 2 * step);
    EXPECT_NEAR(r.x_max, 40000, 2 * step);
    EXPECT_EQ(r.prev_min, 1);
    EXPECT_DOUBLE_EQ(cursor_x(e, 1), r.x_min);
    EXPECT_DOUBLE_EQ(cursor_x(e, 2), r.x_max);
    double lo = 0, hi = 0;
    y_range(e, lo, hi);
    EXPECT_FLOAT_EQ(lo, r.local_y_min);
    EXPECT_FLOAT_EQ(hi, r.local_y_max);
    x_range(e, lo, hi);
    EXPECT_NEAR(lo, r.x_min, 1);
    EXPECT_NEAR(hi, r.x_max, 20);
}

// A 1,048,576-point transient read by the TAVIX reader, zoomed to the cursors at 10 and 12 ms
// in the time view, shows that stretch of the transient with its own y range.
TEST_F(ZoomWindows, TimeViewZoomOfAMillionPointTransient)
{
    ScratchDir dir;
    const int n = 1 << 20;
    std::vector<std::int16_t> counts(n);
    for (int i = 0; i < n; ++i)
        counts[i] = static_cast<std::int16_t>(
            std::lround(12000 * std::sin(i * 0.3) * std::exp(-i / 200000.0)));
    TavixBytes b;
    b.lines({"TAVIX Data File v4", "Data Points: 1048576", "Bandwidth: 2000000",
             "Voltage Scale: 0.001", "Data:"});
    b.samples(counts);
    const std::string path = b.write(dir.file("transient.dat"));
    PopupResponder popups;
    const int e = open_spectrum_path(tavix_opener(), path, parent);
    ASSERT_GE(e, 0);
    DataRecord& r = panels[e];
    ASSERT_EQ(r.axis_mode, AXIS_TIME);
    for (int pass = 0; pass < 2; ++pass) {  // from the whole record, then from Display's home
        set_cursor_x(e, 1, 12);
        set_cursor_x(e, 2, 10);
        call_menu_callback(get_panel_menu_bar(graph(e)), 3, graph(e));
        // 4 points per microsecond at 2 MHz: 10 ms is point 40000.
        EXPECT_DOUBLE_EQ(r.x_min, 40000);
        EXPECT_DOUBLE_EQ(r.x_max, 48000);
        float mn = 0, mx = 0;
        min_max_span(r.spectrum.data.data(), 40000, 48000, &mn, &mx);
        EXPECT_GT(mx - mn, 10.0f);
        double lo = 0, hi = 0;
        y_range(e, lo, hi);
        EXPECT_FLOAT_EQ(lo, mn);
        EXPECT_FLOAT_EQ(hi, mx);
        x_range(e, lo, hi);
        EXPECT_NEAR(lo, 10, 1e-9);
        EXPECT_NEAR(hi, 12, 0.01);
        std::vector<double> xs, ys;
        graph_get_plot_data(graph(e), PLOTPANEL_GRAPH, r.plot_handle, xs, ys);
        ASSERT_FALSE(ys.empty());
        EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), mx);
        call_menu_callback(get_panel_menu_bar(graph(e)), 8, graph(e));
        EXPECT_EQ(r.x_min, 1);
    }
    EXPECT_EQ(popups.log().size(), 0u);
}

// The exact-zoom panel clamps its limits into the axis and shows the clamped values: a lower
// limit beyond the right end becomes the right end minus 1, the upper the right end.
TEST_F(ZoomWindows, ExactZoomBeyondTheRightEnd)
{
    const int e = open_record(65536, domain_transient, sine);
    ASSERT_GE(e, 0);
    plot_menu_item(e, 16);
    DataRecord& r = panels[e];
    set_cursor_x(e, 1, 900);
    set_cursor_x(e, 2, 300);
    call_menu_callback(get_panel_menu_bar(graph(e)), 11, graph(e));  // Exact...
    const int mz = manual_zoom_panel();
    double lower = 0, upper = 0;
    get_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, lower);
    get_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, upper);
    EXPECT_EQ(lower, 300);
    EXPECT_EQ(upper, 900);
    int visible = 0;
    get_panel_attr(mz, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);

    double amin = 0, amax = 0;
    x_range(e, amin, amax);
    // OK moves the cursors to typed values inside the view, swapped into order, and zooms
    // nothing.
    const double shown_min = r.x_min;
    set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, 2000.0);
    set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, 1000.0);
    ui_test_click(mz, MANUALZOOM_OK);
    EXPECT_DOUBLE_EQ(cursor_x(e, 1), 1000);
    EXPECT_DOUBLE_EQ(cursor_x(e, 2), 2000);
    EXPECT_EQ(r.x_min, shown_min);
    get_panel_attr(mz, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, 90000.0);
    set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, 70000.0);
    ui_test_click(mz, MANUALZOOM_ZOOM);
    get_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, lower);
    get_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, upper);
    EXPECT_DOUBLE_EQ(lower, amax - 1);
    EXPECT_DOUBLE_EQ(upper, amax);
    EXPECT_DOUBLE_EQ(r.prev_min, 1);  // the zoom started from the home range
    EXPECT_DOUBLE_EQ(r.x_min, amax - 1);
    EXPECT_LE(r.x_max, 65534);
    EXPECT_DOUBLE_EQ(cursor_x(e, 1), amax - 1);
    EXPECT_DOUBLE_EQ(cursor_x(e, 2), amax);

    // OK only places the cursors; Cancel hides the panel.
    set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, 5000.0);
    set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, 6000.0);
    const double before = r.x_min;
    ui_test_click(mz, MANUALZOOM_OK);
    EXPECT_EQ(r.x_min, before);
    ui_test_click(mz, MANUALZOOM_CANCEL);
    get_panel_attr(mz, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);

    // Opened again, the keyboard is at its first limit, not at the Cancel button pressed last:
    // typed limits go to the field.
    call_menu_callback(get_panel_menu_bar(graph(e)), 11, graph(e));
    ui_test_process(10);
    EXPECT_EQ(ui_test_focus_control(mz), MANUALZOOM_LEFT_CURSOR);
}

// In All applies the current window's two cursor values to every window, each in its own
// unit: m/z in one, kHz in the other, even when the first had to clamp them.
TEST_F(ZoomWindows, InAllAcrossMassAndFrequencyWindows)
{
    const int narrow = open_spectrum(17);
    const int mass = open_spectrum(17);
    const int freq = open_spectrum(18);
    ASSERT_EQ(freq, 2);
    // The first window shows only up to about 156 m/z, so 200 is clamped there.
    panels[narrow].home_min = 20000;
    Set_Global_MinMax(&panels[narrow]);
    set_active_entry(mass);
    set_cursor_x(mass, 1, 200);
    set_cursor_x(mass, 2, 100);
    call_menu_callback(get_panel_menu_bar(graph(mass)), 4, graph(mass));
    EXPECT_EQ(active_panel, mass);
    const ScanParams& s = panels[mass].spectrum;
    EXPECT_NEAR(panels[mass].x_min, mass_topt(200, s), 1e-6);
    EXPECT_NEAR(panels[mass].x_max, mass_topt(100, s), 1e-6);
    EXPECT_NEAR(panels[freq].x_min, freq_topt(100e3, s), 1e-6);
    EXPECT_NEAR(panels[freq].x_max, freq_topt(200e3, s), 1e-6);
    double lo = 0, hi = 0;
    x_range(freq, lo, hi);
    EXPECT_NEAR(lo, 100, 0.05);
    EXPECT_NEAR(hi, 200, 0.05);
    EXPECT_LT(panels[narrow].x_min, panels[narrow].x_max);
    EXPECT_GE(panels[narrow].x_min, 20000 - 1);
}

// Zoom Full All, Display, Last, Set to Current and Reset through the pop-up menu's items.
TEST_F(ZoomWindows, FullLastSetToCurrentAndReset)
{
    const int a = open_record(5000, domain_transient, sine);
    const int b = open_record(5000, domain_transient, sine);
    for (int e : {a, b}) {
        set_active_entry(e);
        plot_menu_item(e, 16);
        set_cursor_x(e, 1, 1000);
        set_cursor_x(e, 2, 2000);
        plot_menu_item(e, 3);
    }
    FloatMenuCallback(float_menubar, 6, nullptr, graph(b));  // Zoom Full All
    for (int e : {a, b}) {
        EXPECT_EQ(panels[e].x_min, 1);
        EXPECT_EQ(panels[e].prev_min, 1000);
    }
    EXPECT_EQ(active_panel, b);
    FloatMenuCallback(float_menubar, 5, nullptr, graph(b));  // Last
    EXPECT_EQ(panels[b].x_min, 1000);
    FloatMenuCallback(float_menubar, 5, nullptr, graph(b));
    EXPECT_EQ(panels[b].x_min, 1);
    FloatMenuCallback(float_menubar, 5, nullptr, graph(b));

    // Set to Current: the home range follows, with its y extremes, and nothing is redrawn.
    DataRecord& r = panels[b];
    r.spectrum.data[1500] = 40;
    const int plot = r.plot_handle;
    FloatMenuCallback(float_menubar, 11, nullptr, graph(b));
    EXPECT_EQ(r.home_min, 1000);
    EXPECT_EQ(r.home_max, 2000);
    EXPECT_EQ(r.y_max, 40);
    EXPECT_EQ(r.plot_handle, plot);
    set_cursor_x(b, 1, 1200);
    set_cursor_x(b, 2, 1300);
    FloatMenuCallback(float_menubar, 3, nullptr, graph(b));
    FloatMenuCallback(float_menubar, 10, nullptr, graph(b));  // Full > Display: the new home
    EXPECT_EQ(r.x_min, 1000);
    EXPECT_EQ(r.x_max, 2000);
    FloatMenuCallback(float_menubar, 12, nullptr, graph(b));  // Reset
    EXPECT_EQ(r.home_min, 1);
    EXPECT_EQ(r.home_max, 4999);
}

// In an m/z view the first pan moves by one view width, and later pans by the same amount
// even after the window was resized; the point view refuses to pan.
TEST_F(ZoomWindows, PanButtonsKeepTheirStep)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    DataRecord& r = panels[e];
    set_cursor_x(e, 1, 300);
    set_cursor_x(e, 2, 320);
    plot_menu_item(e, 3);
    double L = 0, R = 0;
    x_range(e, L, R);
    const double width = R - L;
    PopupResponder popups;
    ui_test_click(graph(e), PLOTPANEL_MOVE_LEFT);
    EXPECT_DOUBLE_EQ(r.pan_offset, width);
    double lo = 0, hi = 0;
    x_range(e, lo, hi);
    const double point_mz = 300.0 / 10000;  // one point is about 0.03 m/z here
    EXPECT_NEAR(lo, L - width, 2 * point_mz);
    EXPECT_NEAR(hi, L, 2 * point_mz);

    set_panel_attr(graph(e), ATTR_WIDTH, 500);
    Plot_Panel_Callback(graph(e), EVENT_PANEL_SIZE, nullptr, 0, 0);
    ui_test_click(graph(e), PLOTPANEL_MOVE_LEFT);
    x_range(e, lo, hi);
    EXPECT_NEAR(lo, L - 2 * width, 3 * point_mz);
    ui_test_click(graph(e), PLOTPANEL_MOVE_RIGHT);
    x_range(e, lo, hi);
    EXPECT_NEAR(hi, L, 3 * point_mz);
    EXPECT_EQ(popups.log().size(), 0u);

    // Far below the data the left pan is refused and nothing moves.
    set_cursor_x(e, 1, 53);
    set_cursor_x(e, 2, 80);
    plot_menu_item(e, 3);
    const double before = r.x_min;
    ui_test_click(graph(e), PLOTPANEL_MOVE_LEFT);
    EXPECT_EQ(popups.last().title, "Zoom Error");
    EXPECT_EQ(popups.last().text, "Can Not Zoom Any Further - Reached End of Data");
    EXPECT_EQ(r.x_min, before);

    plot_menu_item(e, 16);
    ui_test_click(graph(e), PLOTPANEL_MOVE_RIGHT);
    EXPECT_EQ(popups.last().text, "Panning function only for Mass and Frequency at this time");
}

// The readouts under the graph follow the cursors: range, width, resolving power, cross and,
// with the fourth cursor on, its height.
TEST_F(ZoomWindows, ReadoutsFollowTheCursors)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    const int gp = graph(e);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, 501.8, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 500.2, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 3, 600.5, 1.25);
    graph_set_cursor_enabled(gp, PLOTPANEL_GRAPH, 4, true);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 4, 700, 2.5);
    call_ctrl_callback(gp, PLOTPANEL_GRAPH, EVENT_VAL_CHANGED, 0, 0);
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_ZOOM), "500.200000 - 501.800000");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_ZOOM_DIFFERENCE), "1.600000");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_RESOLUTION), "313");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_CROSS), "600.500000 , 1.250000");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_HEIGHT), "2.500000");

    // A released cursor updates the cross readout; every redraw refreshes all of them.
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 3, 610, 0.5);
    call_ctrl_callback(gp, PLOTPANEL_GRAPH, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_CROSS), "610.000000 , 0.500000");
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 501.8, 0);
    Update_Display(&panels[e]);
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_RESOLUTION), "");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_ZOOM_DIFFERENCE), "0.000000");
}

// Zoomexact zooms to an m/z pair in the window's unit and makes it the home range.
TEST_F(ZoomWindows, ZoomExactByView)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    DataRecord& r = panels[e];
    const ScanParams& s = r.spectrum;
    Zoomexact(858, 855, &r, e);
    EXPECT_EQ(r.first_mass_view, 0);
    EXPECT_NEAR(r.x_min, mass_topt(858, s), 1e-6);
    EXPECT_NEAR(r.x_max, mass_topt(855, s), 1e-6);
    EXPECT_EQ(r.home_min, r.x_min);
    EXPECT_EQ(r.home_max, r.x_max);

    plot_menu_item(e, 10);  // Reset
    plot_menu_item(e, 16);
    Zoomexact(858, 855, &r, e);
    EXPECT_EQ(r.x_min, std::floor(SMass_toPt(858, s)));
    EXPECT_EQ(r.x_max, std::floor(SMass_toPt(855, s)));

    // Other views zoom to x from 1 to 2 (ms in the time view).
    const int t = open_record(65536, domain_transient, sine);
    set_active_entry(t);
    Zoomexact(858, 855, &panels[t], t);
    EXPECT_DOUBLE_EQ(panels[t].x_min, 2000);
    EXPECT_DOUBLE_EQ(panels[t].x_max, 4000);
    EXPECT_EQ(panels[t].home_min, 2000);
}

// A profile spectrum with its own m/z axis is drawn from 2000 columns, in the window and in the
// buffers the data server reads, not point by point: the spike stays in the trace, the zoom
// cursors bound the next range in m/z, and a range of 4000 samples or fewer is drawn point by
// point.
TEST_F(ZoomWindows, OwnAxisSpectrumIsDrawnFromColumns)
{
    constexpr int n = 100000;
    OpenerSpec o = tavix_opener();
    o.display = OpenDisplay::plot_menu_item;
    o.display_item = PLOTMENU_ATTRIBUTES_XAXIS_MZ;
    o.reader = [](const std::string& path, ScanParams* s) {
        Set_Default_Parameters(s);
        s->path = path;
        s->points = n;
        s->domain = domain_explicit_mz;
        s->data.resize(n);
        s->x_axis.resize(n);
        for (int i = 0; i < n; ++i) {
            s->x_axis[i] = 400.0 + 0.01 * i;
            s->data[i] = static_cast<float>(2 + std::sin(i * 0.05));
        }
        s->data[54321] = 40.0f;
        return 0;
    };
    PopupResponder popups;
    const int e = open_spectrum_path(o, "/data/profile.mzML", parent);
    ASSERT_GE(e, 0);
    DataRecord& r = panels[e];
    ASSERT_EQ(r.axis_mode, AXIS_EXPLICIT_MASS);
    std::vector<double> xs, ys;
    graph_get_plot_data(graph(e), PLOTPANEL_GRAPH, r.plot_handle, xs, ys);
    EXPECT_EQ(xs.size(), 4000u);
    EXPECT_EQ(screen_view_count, 4000);
    EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 40.0);
    EXPECT_EQ(*std::max_element(screen_view_y.begin(), screen_view_y.end()), 40.0f);

    set_cursor_x(e, 1, 900.0);
    set_cursor_x(e, 2, 920.0);
    call_menu_callback(get_panel_menu_bar(graph(e)), PLOTMENU_ZOOM_IN, graph(e));
    graph_get_plot_data(graph(e), PLOTPANEL_GRAPH, r.plot_handle, xs, ys);
    ASSERT_FALSE(xs.empty());
    EXPECT_LT(xs.size(), 4000u);
    EXPECT_NEAR(xs.front(), 900.0, 0.011);
    EXPECT_NEAR(xs.back(), 920.0, 0.011);
    call_menu_callback(get_panel_menu_bar(graph(e)), PLOTMENU_ZOOM_LAST, graph(e));
    EXPECT_EQ(screen_view_count, 4000);
    EXPECT_EQ(popups.log().size(), 0u);
}
