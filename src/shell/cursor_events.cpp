#include "shell/cursor_events.h"

#include "panels/plotting.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/cursor_readouts.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <cstdlib>

namespace {

double cursor_x(int panel, int cursor)
{
    double x = 0, y = 0;
    graph_get_cursor(panel, PLOTPANEL_GRAPH, cursor, x, y);
    return x;
}

void show_cross(int panel)
{
    double x = 0, y = 0;
    graph_get_cursor(panel, PLOTPANEL_GRAPH, 3, x, y);
    set_ctrl_val(panel, PLOTPANEL_CROSS, cross_readout(x, y));
}

// Mouse position of an event as panel coordinates, and whether it lies inside the window.
bool panel_position(int panel, int control, int data1, int data2, int* px, int* py)
{
    int ox = 0, oy = 0;
    graph_control_origin(panel, control, ox, oy);
    *px = ox + data2;
    *py = oy + data1;
    int width = 0, height = 0;
    get_panel_attr(panel, ATTR_WIDTH, width);
    get_panel_attr(panel, ATTR_HEIGHT, height);
    return *px >= 0 && *px <= width && *py >= 0 && *py <= height;
}

// The mouse acts on the window it is over: its entry becomes current, as focus would make it.
void make_window_current(int panel)
{
    const int entry = entry_of_panel(panel);
    if (entry >= 0 && entry != active_panel)
        set_active_entry(entry);
}

int pop_up_menu()
{
    if (float_menubar <= 0 || !is_menu_item(float_menubar, 3))
        float_menubar = load_menu_bar(0, "plotting.uir", FLOATMENU);
    return float_menubar;
}

// The pop-up menu shows the ticks of the window's own axis and y items.
void copy_ticks(int plot_menu, int float_menu)
{
    static const int pairs[][2] = {{15, 17}, {16, 18}, {17, 19}, {18, 20},
                                   {23, 24}, {24, 25}, {27, 28}, {28, 29}};
    for (const auto& p : pairs) {
        int checked = 0;
        if (plot_menu > 0)
            get_menu_bar_attr(plot_menu, p[0], ATTR_CHECKED, checked);
        set_menu_bar_attr(float_menu, p[1], ATTR_CHECKED, checked);
    }
}

void right_release(int panel, int control, int data1, int data2)
{
    int px = 0, py = 0;
    if (!panel_position(panel, control, data1, data2, &px, &py)) {
        // A press whose release falls outside the window starts nothing: a later zoom-in from
        // the menu must use the cursors, not this half drag.
        drag_armed = 0;
        return;
    }
    make_window_current(panel);
    const int plot_menu = get_panel_menu_bar(panel);
    if (shell_settings.quick_zoom && drag_armed &&
        std::abs(drag_start_pixel - px) >= kQuickZoomPixels) {
        GetIndexFromMouse(panel, control, data2, &drag_end_value);
        PlotMenuCallback(plot_menu, 3, nullptr, panel);
        drag_armed = 0;
        return;
    }
    const int menu = pop_up_menu();
    drag_armed = 0;
    if (menu <= 0)
        return;
    copy_ticks(plot_menu, menu);
    run_popup_menu(menu, 0, panel, py, px);
}

// After the graph's own Ctrl-drag zoom: its x range becomes the record's visible range.
void adopt_graph_zoom(int panel, int control)
{
    make_window_current(panel);
    double lo = 0, hi = 0, x = 0, y1 = 0, y2 = 0;
    graph_get_axis_range(panel, control, GRAPH_X_AXIS, lo, hi);
    graph_get_cursor(panel, control, 1, x, y1);
    graph_get_cursor(panel, control, 2, x, y2);
    graph_set_cursor(panel, control, 1, lo, y1);
    graph_set_cursor(panel, control, 2, hi, y2);
    PlotMenuCallback(get_panel_menu_bar(panel), 3, nullptr, panel);
    axis_zoom_armed = 0;
}

}  // namespace

void GetIndexFromMouse(int panel, int control, int x, double* out)
{
    double amin = 0, amax = 0;
    int left = 0, top = 0, width = 0, height = 0;
    graph_get_axis_range(panel, control, GRAPH_X_AXIS, amin, amax);
    graph_get_plot_area(panel, control, left, top, width, height);
    *out = axis_value_at(amin, amax, left, width, x);
}

void refresh_cursor_readouts(int panel)
{
    if (!loaded(panel))
        return;
    double cx = 0, cy = 0;
    graph_get_cursor(panel, PLOTPANEL_GRAPH, 3, cx, cy);
    const CursorReadouts r = cursor_readouts(cursor_x(panel, 1), cursor_x(panel, 2), cx, cy);
    set_ctrl_val(panel, PLOTPANEL_ZOOM, r.zoom);
    set_ctrl_val(panel, PLOTPANEL_ZOOM_DIFFERENCE, r.difference);
    set_ctrl_val(panel, PLOTPANEL_RESOLUTION, r.resolving_power);
    set_ctrl_val(panel, PLOTPANEL_CROSS, r.cross);
    int height_on = 0;
    graph_get_cursor_enabled(panel, PLOTPANEL_GRAPH, 4, height_on);
    if (height_on) {
        double hx = 0, hy = 0;
        graph_get_cursor(panel, PLOTPANEL_GRAPH, 4, hx, hy);
        set_ctrl_val(panel, PLOTPANEL_HEIGHT, readout_number(hy));
    }
}

int GraphCallback(int panel, int control, int event, void* callback_data, int event_data1,
                  int event_data2)
{
    (void)callback_data;
    // A graph in a window of its own (an error plot, say) only zooms itself: the readouts,
    // the pop-up menu and the zoom belong to spectrum windows.
    if (entry_of_panel(panel) < 0)
        return 0;
    switch (event) {
    case EVENT_COMMIT: show_cross(panel); break;
    case EVENT_VAL_CHANGED: refresh_cursor_readouts(panel); break;
    case EVENT_LEFT_CLICK:
        // The graph's own zoom is about to run; its range is adopted on the release.
        if (graph_mouse_ctrl_down(panel, control) == 1)
            axis_zoom_armed = 1;
        break;
    case EVENT_RIGHT_CLICK: {
        int px = 0, py = 0;
        if (!panel_position(panel, control, event_data1, event_data2, &px, &py))
            break;
        drag_start_pixel = px;
        GetIndexFromMouse(panel, control, event_data2, &drag_start_value);
        drag_armed = 1;
        break;
    }
    case EVENT_RIGHT_MOUSE_UP: right_release(panel, control, event_data1, event_data2); break;
    case EVENT_LEFT_MOUSE_UP:
        if (axis_zoom_armed == 1)
            adopt_graph_zoom(panel, control);
        break;
    default: break;
    }
    return 0;
}
