#include "zoom_window_fixture.h"

#include "shell/preference_panel.h"

// With AUTOLOAD off a new window gets a red trace on white; the preferences' own view goes to
// the current window's graph, cursor 4 with its two readouts included.
TEST_F(ZoomWindows, PreferencesReachTheCurrentWindow)
{
    EXPECT_FALSE(preference_graph_ops().has_current());
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    const int gp = graph(e);
    EXPECT_TRUE(preference_graph_ops().has_current());
    shell_settings.autoload = 0;
    SetGraphAttribute(0);
    int color = 0, area = 0;
    graph_get_plot_color(gp, PLOTPANEL_GRAPH, panels[e].plot_handle, color);
    graph_get_plot_area_color(gp, PLOTPANEL_GRAPH, area);
    EXPECT_EQ(color, 0xFF0000);
    EXPECT_EQ(area, 0xFFFFFF);

    GraphPreferenceView v;
    v.color = 0x0000FF;
    v.linethick = 3;
    v.bgcolor = 0x101010;
    v.addcursor = 1;
    preference_graph_ops().apply(v);
    const GraphPreferenceView shown = preference_graph_ops().read();
    EXPECT_EQ(shown.color, 0x0000FF);
    EXPECT_EQ(shown.linethick, 3);
    EXPECT_EQ(shown.bgcolor, 0x101010);
    EXPECT_EQ(shown.addcursor, 1);
    int visible = 0, cursor_color = 0;
    get_ctrl_attr(gp, PLOTPANEL_HEIGHT, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    graph_get_cursor_color(gp, PLOTPANEL_GRAPH, 4, cursor_color);
    EXPECT_EQ(cursor_color, 0xFF0000);
    preference_graph_ops().fourth_cursor(false);
    get_ctrl_attr(gp, PLOTPANEL_HLABEL, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
}

// The preferred m/z range: the next zoom-in goes to LEFTRANGE..RIGHTRANGE whatever the
// cursors say, and the cursors then mark the new view.
TEST_F(ZoomWindows, PreferredMassRangeZoom)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    shell_settings.pref.leftrange = 300;
    shell_settings.pref.rightrange = 320;
    set_cursor_x(e, 1, 1000);
    set_cursor_x(e, 2, 2000);
    EXPECT_EQ(doMassRange(), 1);
    const ScanParams& s = panels[e].spectrum;
    EXPECT_NEAR(panels[e].x_min, mass_topt(320, s), 1e-6);
    EXPECT_NEAR(panels[e].x_max, mass_topt(300, s), 1e-6);
    EXPECT_EQ(mass_range_armed, 0);
    double lo = 0, hi = 0;
    x_range(e, lo, hi);
    EXPECT_DOUBLE_EQ(cursor_x(e, 1), lo);
    EXPECT_DOUBLE_EQ(cursor_x(e, 2), hi);
}

// A double click on the zoom readout opens the exact-zoom panel with the cursors' range and
// ends the pan step.
TEST_F(ZoomWindows, DoubleClickOnTheZoomReadoutOpensExactZoom)
{
    const int e =
        open_record(5000, domain_transient, [](int i) { return static_cast<float>(i % 7); });
    ASSERT_GE(e, 0);
    plot_menu_item(e, 16);
    panels[e].pan_offset = 12;
    set_cursor_x(e, 1, 900);
    set_cursor_x(e, 2, 300);
    const int mz = manual_zoom_panel();
    hide_panel(mz);
    ui_test_double_click(graph(e), PLOTPANEL_ZOOM);
    int visible = 0;
    get_panel_attr(mz, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    double lower = 0, upper = 0;
    get_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, lower);
    get_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, upper);
    EXPECT_EQ(lower, 300);
    EXPECT_EQ(upper, 900);
    EXPECT_EQ(panels[e].pan_offset, 0);
    hide_panel(mz);
}
