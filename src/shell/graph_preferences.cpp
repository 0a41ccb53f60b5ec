// What the graph preferences do to the current window: its trace style, grids, background,
// the graph's own zoom, cursor 4 with its readouts, and the preferred-range zoom.
#include "panels/plotting.h"
#include "platform/base/colours.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/cursor_events.h"
#include "shell/graph_windows.h"
#include "shell/preference_panel.h"
#include "shell/shell_state.h"

namespace {

// The current window's panel, or 0 when there is none.
int current_window()
{
    // A current record whose graph panel is not loaded counts as having no window.
    const DataRecord* current = current_record();
    if (!current)
        return 0;
    const DataRecord& r = *current;
    if (!loaded(r.graph_panel))
        return 0;
    return r.graph_panel;
}

// Plot handle of the active entry's trace, or -1 when no entry is active; callers treat any value
// not above 0 as no trace.
int current_plot() { return active_panel >= 0 ? panels[active_panel].plot_handle : -1; }

// Turning cursor 4 off also makes it transparent and hides its height label and field, so none of
// it stays on screen.
void show_fourth_cursor(int gp, bool on)
{
    graph_set_cursor_enabled(gp, PLOTPANEL_GRAPH, 4, on);
    graph_set_cursor_color(gp, PLOTPANEL_GRAPH, 4, on ? kRed : GRAPH_TRANSPARENT);
    set_ctrl_attr(gp, PLOTPANEL_HLABEL, ATTR_VISIBLE, on ? 1 : 0);
    set_ctrl_attr(gp, PLOTPANEL_HEIGHT, ATTR_VISIBLE, on ? 1 : 0);
}

// Colour, line style and thickness need a drawn trace and are skipped without one; background and
// grid belong to the graph and always apply.
void set_one(int gp, GraphPref what, int value)
{
    const int plot = current_plot();
    switch (what) {
    case GraphPref::color:
        if (plot > 0)
            graph_set_plot_color(gp, PLOTPANEL_GRAPH, plot, value);
        break;
    case GraphPref::linestyle:
        if (plot > 0)
            graph_set_plot_line_style(gp, PLOTPANEL_GRAPH, plot, value);
        break;
    case GraphPref::linethick:
        if (plot > 0)
            graph_set_plot_thickness(gp, PLOTPANEL_GRAPH, plot, value);
        break;
    case GraphPref::bgcolor: graph_set_plot_area_color(gp, PLOTPANEL_GRAPH, value); break;
    // One value drives both grids: any nonzero value turns the x and y grids on together.
    case GraphPref::grid:
        graph_set_grid(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, value != 0);
        graph_set_grid(gp, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, value != 0);
        break;
    }
}

}  // namespace

void connect_graph_preferences()
{
    PreferenceGraphOps& o = preference_graph_ops();
    // Each operation looks up the current window when it is called, so it acts on whichever window
    // is current at that moment.
    o.has_current = [] { return current_window() > 0; };
    // Starts from the stored settings and overwrites them with what the window shows. Grid and
    // zoom/pan are never read back, so they always come from the settings; with no window, the
    // settings come back unchanged.
    o.read = [] {
        GraphPreferenceView v;
        const PreferenceValues& p = shell_settings.pref;
        v = {p.color, p.linestyle, p.linethick, p.bgcolor, p.grid, p.zoompan, p.addcursor};
        const int gp = current_window();
        if (gp <= 0)
            return v;
        const int plot = current_plot();
        if (plot > 0) {
            graph_get_plot_color(gp, PLOTPANEL_GRAPH, plot, v.color);
            graph_get_plot_line_style(gp, PLOTPANEL_GRAPH, plot, v.linestyle);
            graph_get_plot_thickness(gp, PLOTPANEL_GRAPH, plot, v.linethick);
        }
        graph_get_plot_area_color(gp, PLOTPANEL_GRAPH, v.bgcolor);
        graph_get_cursor_enabled(gp, PLOTPANEL_GRAPH, 4, v.addcursor);
        return v;
    };
    // With no current window the view is dropped; trace fields are applied only when a trace
    // exists.
    o.apply = [](const GraphPreferenceView& v) {
        const int gp = current_window();
        if (gp <= 0)
            return;
        set_one(gp, GraphPref::grid, v.grid);
        set_one(gp, GraphPref::color, v.color);
        set_one(gp, GraphPref::linestyle, v.linestyle);
        set_one(gp, GraphPref::linethick, v.linethick);
        set_one(gp, GraphPref::bgcolor, v.bgcolor);
        graph_set_zoom_enabled(gp, PLOTPANEL_GRAPH, v.zoompan != 0);
        show_fourth_cursor(gp, v.addcursor != 0);
    };
    o.set_one = [](GraphPref what, int value) {
        const int gp = current_window();
        if (gp > 0)
            set_one(gp, what, value);
    };
    o.fourth_cursor = [](bool on) {
        const int gp = current_window();
        if (gp > 0)
            show_fourth_cursor(gp, on);
    };
    // When there is no window, short-circuit evaluation leaves lo and hi untouched and the result
    // is false, as it is on a failed graph call.
    o.x_range = [](double& lo, double& hi) {
        const int gp = current_window();
        return gp > 0 && graph_get_axis_range(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi) == 0;
    };
    o.get_cursor = [](int cursor, double& x, double& y) {
        const int gp = current_window();
        return gp > 0 && graph_get_cursor(gp, PLOTPANEL_GRAPH, cursor, x, y) == 0;
    };
    o.set_cursor = [](int cursor, double x, double y) {
        const int gp = current_window();
        if (gp > 0)
            graph_set_cursor(gp, PLOTPANEL_GRAPH, cursor, x, y);
    };
    // Fires the graph control's own callback as a value-changed event, as if a cursor had been
    // moved in the window.
    o.cursors_changed = [] {
        const int gp = current_window();
        if (gp > 0)
            call_ctrl_callback(gp, PLOTPANEL_GRAPH, EVENT_VAL_CHANGED, 0, 0);
    };
    o.zoom_to_armed_range = [] {
        if (current_window() <= 0)
            return;
        // The flag is set before the menu item runs so that the item's handler can read it.
        mass_range_armed = 1;
        plot_menu_item(active_panel, 3);
    };
}
