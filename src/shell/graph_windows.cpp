#include "shell/graph_windows.h"

#include "panels/plotting.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/cursor_events.h"
#include "shell/settings_state.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

int screen_view_count = 0;
std::vector<double> screen_view_x;
std::vector<float> screen_view_y;
int style_from_settings = 1;

namespace {

constexpr const char* plotting_file = "plotting.uir";

void set_text(int panel, int control, const std::string& text)
{
    set_ctrl_val(panel, control, text);
}

void tick_only(int menu_bar, int item, std::initializer_list<int> group)
{
    if (menu_bar <= 0)
        return;
    for (int other : group)
        set_menu_bar_attr(menu_bar, other, ATTR_CHECKED, other == item ? 1 : 0);
}

// Graph height, and the rows of readouts under it, for a window of the given client size.
void layout_window(int panel)
{
    int height = 0, width = 0, h7 = 0;
    get_panel_attr(panel, ATTR_HEIGHT, height);
    get_panel_attr(panel, ATTR_WIDTH, width);
    get_ctrl_attr(panel, PLOTPANEL_ZOOM, ATTR_HEIGHT, h7);
    // Control positions are measured under the menu bar already, so it takes no room here.
    const int menu = 0;
    const int graph_height = std::max(40, height - 40 - menu - h7);
    set_ctrl_attr(panel, PLOTPANEL_GRAPH, ATTR_HEIGHT, graph_height);
    set_ctrl_attr(panel, PLOTPANEL_GRAPH, ATTR_WIDTH, width);
    const int base = graph_height + menu + 2;
    auto top = [&](std::initializer_list<int> controls, int at) {
        for (int c : controls)
            set_ctrl_attr(panel, c, ATTR_TOP, at);
    };
    top({4, 5, 6, 7, 13}, base + 5);
    top({2, 3}, base + 10);
    top({8, 9, 10, 11, 14}, base + 20);
    top({15, 18, 19, 20, 21, 22, 25}, base + 35);
    top({16}, base - 25);
    top({17}, base - 29);
}

void set_mouse_events(int panel, bool on)
{
    if (on)
        EnableExtendedMouseEvents(panel, PLOTPANEL_GRAPH, 0.1);
    else
        DisableExtendedMouseEvents(panel, PLOTPANEL_GRAPH);
}

void redraw_unless(DataRecord* rec, void* callback_data)
{
    if (callback_data == nullptr)
        Update_Display(rec);
}

}  // namespace

void register_graph_window_callbacks()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    register_panel_callback("Plot_Panel_Callback", Plot_Panel_Callback);
    register_menu_callback("PlotMenuCallback", PlotMenuCallback);
    register_menu_callback("FloatMenuCallback", FloatMenuCallback);
    register_ctrl_callback("GraphCallback", GraphCallback);
    register_ctrl_callback("MoveGraph", MoveGraph);
    register_ctrl_callback("ManualZoomRange", ManualZoomRange);
    register_ctrl_callback("ManualZoomCallback", ManualZoomCallback);
    register_ctrl_callback("CurrentZoom_callback", CurrentZoom_callback);
}

GraphWindowHooks& graph_window_hooks()
{
    static GraphWindowHooks hooks;
    return hooks;
}

int graph_width(const DataRecord* rec)
{
    int width = 0;
    if (rec->graph_panel > 0)
        graph_get_width(rec->graph_panel, PLOTPANEL_GRAPH, width);
    return width > 0 ? width : 800;
}

int Initialize_Display(DataRecord* rec, int parent_panel)
{
    register_graph_window_callbacks();
    const int n = rec->spectrum.points;
    rec->plot_handle = -1;
    rec->x_min = rec->home_min = rec->prev_min = 1;
    rec->x_max = rec->home_max = rec->prev_max = n - 1;
    rec->axis_mode = AXIS_TIME;
    rec->relative_y = 0;
    rec->global_y_scale = 0;
    Set_Global_MinMax(rec);
    rec->local_y_min = rec->y_min;
    rec->local_y_max = rec->y_max;

    const int panel = load_panel(parent_panel, plotting_file, PLOTPANEL);
    if (panel <= 0) {
        MessagePopup("Graph Error", "The graph window could not be created.");
        return -1;
    }
    rec->graph_panel = panel;
    EnableExtendedMouseEvents(panel, PLOTPANEL_GRAPH, 0.1);
    // Cursors 1 and 2 bound a range, 3 is the cross, 4 the optional height cursor.
    graph_set_cursor_count(panel, PLOTPANEL_GRAPH, 4);
    graph_set_cursor_enabled(panel, PLOTPANEL_GRAPH, 4, shell_settings.pref.addcursor != 0);
    // Cascade each index 20 pixels down and 16 across.
    const int index = static_cast<int>(rec - panels);
    set_panel_pos(panel, 50 + 20 * index, 4 + 16 * index);
    layout_window(panel);
    display_panel(panel);
    set_panel_attr(panel, ATTR_TITLE, rec->spectrum.path);
    graph_set_axis_label(panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, axis_label(AXIS_TIME));
    set_text(panel, PLOTPANEL_POINTS, std::to_string(n));
    // A placeholder of the first two points, drawn transparent, until the first redraw.
    if (rec->spectrum.data.size() >= 2) {
        const double x[2] = {0, 1};
        rec->plot_handle = graph_plot_xy(panel, PLOTPANEL_GRAPH, x, rec->spectrum.data.data(), 2,
                                         GRAPH_TRANSPARENT, PLOT_THIN_LINE);
    }
    graph_set_plot_area_color(panel, PLOTPANEL_GRAPH, GRAPH_TRANSPARENT);
    // The window stays empty until the first redraw.
    rec->in_use = 1;
    return 0;
}

int Set_Plot_Attributes(const DataRecord& rec, float* y, int count)
{
    const YRange range = scale_plot_values(rec, y, count);
    if (rec.graph_panel > 0) {
        graph_set_axis_range(rec.graph_panel, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, range.low, range.high);
        graph_set_autoscale(rec.graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS);
    }
    return 0;
}

int Update_Display(DataRecord* rec)
{
    const int panel = rec->graph_panel;
    const int width = graph_width(rec);
    const int index = static_cast<int>(rec - panels);
    if (panel > 0) {
        set_text(panel, PLOTPANEL_NUMBER, std::to_string(index));
        set_ctrl_val(panel, PLOTPANEL_PMASS, rec->spectrum.parent_mass);
    }
    ShellSettings& st = shell_settings;
    if (!style_from_settings && panel > 0 && rec->plot_handle > 0) {
        // Each window keeps its own trace style; a new window takes the one redrawn last.
        int color = 0, line_style = 0, thickness = 1, area = 0;
        if (graph_get_plot_color(panel, PLOTPANEL_GRAPH, rec->plot_handle, color) == 0 &&
            graph_get_plot_line_style(panel, PLOTPANEL_GRAPH, rec->plot_handle, line_style) == 0 &&
            graph_get_plot_thickness(panel, PLOTPANEL_GRAPH, rec->plot_handle, thickness) == 0 &&
            graph_get_plot_area_color(panel, PLOTPANEL_GRAPH, area) == 0) {
            st.pref.color = color;
            st.pref.linestyle = line_style;
            st.pref.linethick = thickness;
            st.pref.bgcolor = area;
        }
    }
    if (panel > 0 && rec->plot_handle > 0)
        graph_delete_plot(panel, PLOTPANEL_GRAPH, rec->plot_handle, DELETE_DELAYED);
    rec->plot_handle = -1;

    screen_view_count = build_display_trace(rec, width, screen_view_x, screen_view_y);
    Set_Plot_Attributes(*rec, screen_view_y.data(), screen_view_count);
    if (panel > 0) {
        rec->plot_handle =
            graph_plot_xy(panel, PLOTPANEL_GRAPH, screen_view_x.data(), screen_view_y.data(),
                          screen_view_count, st.pref.color, PLOT_THIN_LINE);
        if (rec->plot_handle > 0) {
            graph_set_plot_line_style(panel, PLOTPANEL_GRAPH, rec->plot_handle, st.pref.linestyle);
            graph_set_plot_thickness(panel, PLOTPANEL_GRAPH, rec->plot_handle, st.pref.linethick);
        }
        graph_set_plot_area_color(panel, PLOTPANEL_GRAPH, st.pref.bgcolor);
    }
    if (rec->axis_mode == AXIS_POINT)
        style_from_settings = 0;
    // The graph's own callback refreshes the cursor readouts.
    if (panel > 0)
        call_ctrl_callback(panel, PLOTPANEL_GRAPH, EVENT_VAL_CHANGED, 0, 0);
    return 0;
}

void plot_menu_item(int entry, int item, void* callback_data)
{
    if (!record_in_use(entry))
        return;
    const int panel = panels[entry].graph_panel;
    PlotMenuCallback(get_panel_menu_bar(panel), item, callback_data, panel);
}

void PlotMenuCallback(int menu_bar, int item, void* callback_data, int panel)
{
    if (!record_in_use(active_panel))
        return;
    DataRecord* rec = &panels[active_panel];
    set_wait_cursor(true);
    const int gp = rec->graph_panel;
    switch (item) {
    case PLOTMENU_ZOOM_IN: {  // In: to the preferred range, the dragged range or the cursors
        double lo = 0, hi = 0;
        if (mass_range_armed) {
            mass_range_armed = 0;
            lo = shell_settings.pref.leftrange;
            hi = shell_settings.pref.rightrange;
        } else if (drag_armed) {
            drag_armed = 0;
            lo = drag_start_value;
            hi = drag_end_value;
        } else {
            double y = 0;
            graph_get_cursor(gp, PLOTPANEL_GRAPH, 1, lo, y);
            graph_get_cursor(gp, PLOTPANEL_GRAPH, 2, hi, y);
        }
        zoom_to_range(rec, std::min(lo, hi), std::max(lo, hi));
        redraw_unless(rec, callback_data);
        break;
    }
    case PLOTMENU_ZOOM_INALL:  // In All
        CurrentZoom_callback(manual_zoom_panel(), MANUALZOOM_CURRENT, EVENT_COMMIT, nullptr, 0, 0);
        break;
    case PLOTMENU_ZOOM_LAST:  // Last
        zoom_last(rec);
        redraw_unless(rec, callback_data);
        break;
    case PLOTMENU_ZOOM_FULL_SETCURRENT:  // Full > Set to Current: no redraw
        zoom_set_current(rec);
        break;
    case PLOTMENU_ZOOM_EXACT:  // Exact...
        ManualZoomRange(gp, PLOTPANEL_ZOOM, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
        break;
    case PLOTMENU_ZOOM_FULL_DISPLAY:  // Full > Display
        zoom_display(rec);
        redraw_unless(rec, callback_data);
        break;
    case PLOTMENU_ZOOM_FULL_RESET:  // Full > Reset
        zoom_reset(rec);
        redraw_unless(rec, callback_data);
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_TIME:
    case PLOTMENU_ATTRIBUTES_XAXIS_POINT:
    case PLOTMENU_ATTRIBUTES_XAXIS_MZ:
    case PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY:
    case PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST:
    case PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH: {
        const bool reload =
            item == PLOTMENU_ATTRIBUTES_XAXIS_TIME && rec->spectrum.domain == domain_stick_list;
        if (reload && !graph_window_hooks().reload_lcms_scan) {
            rec->pan_offset = 0;
            MessagePopup("Not Available",
                         "Showing a chromatogram scan against time is not available yet.");
            break;
        }
        const int old_mode = rec->axis_mode;
        const AxisItemResult res = apply_axis_item(rec, item, shell_settings.highmass_setting);
        if (!res.accepted) {
            MessagePopup(res.title, res.text);
            break;
        }
        if (res.reload_scan) {
            if (graph_window_hooks().reload_lcms_scan(rec) != 0) {
                rec->spectrum.domain = domain_stick_list;
                rec->axis_mode = old_mode;
                break;
            }
            reset_ranges_after_reload(rec);
        }
        tick_only(menu_bar, item,
                  {PLOTMENU_ATTRIBUTES_XAXIS_TIME, PLOTMENU_ATTRIBUTES_XAXIS_POINT,
                   PLOTMENU_ATTRIBUTES_XAXIS_MZ, PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY,
                   PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST, PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH});
        if (gp > 0)
            graph_set_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, axis_label(rec->axis_mode));
        Update_Display(rec);
        break;
    }
    case PLOTMENU_ATTRIBUTES_YAXIS_ABSOLUTE:
    case PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE:
        rec->relative_y = item == PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE;
        tick_only(menu_bar, item,
                  {PLOTMENU_ATTRIBUTES_YAXIS_ABSOLUTE, PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE});
        if (gp > 0) {
            graph_set_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_Y_AXIS,
                                 item == PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE ? "Relative Signal"
                                                                            : "Absolute Signal");
            graph_set_axis_format(gp, PLOTPANEL_GRAPH, GRAPH_Y_AXIS,
                                  item == PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE
                                      ? AXIS_FORMAT_FLOATING
                                      : AXIS_FORMAT_SCIENTIFIC);
        }
        Update_Display(rec);
        break;
    case PLOTMENU_ATTRIBUTES_YSCALE_LOCAL:
    case PLOTMENU_ATTRIBUTES_YSCALE_GLOBAL:
        rec->global_y_scale = item == PLOTMENU_ATTRIBUTES_YSCALE_GLOBAL;
        tick_only(menu_bar, item,
                  {PLOTMENU_ATTRIBUTES_YSCALE_LOCAL, PLOTMENU_ATTRIBUTES_YSCALE_GLOBAL});
        Update_Display(rec);
        break;
    default: break;
    }
    set_wait_cursor(false);
    (void)panel;
}

int Plot_Panel_Callback(int panel, int event, void* callback_data, int data1, int data2)
{
    switch (event) {
    case EVENT_PANEL_SIZE: {
        // The window that was resized is laid out and redrawn, whichever is current.
        layout_window(panel);
        const int entry = entry_of_panel(panel);
        if (entry >= 0)
            Update_Display(&panels[entry]);
        break;
    }
    case EVENT_GOT_FOCUS: {
        const int entry = entry_of_panel(panel);
        if (entry < 0)
            break;
        set_active_entry(entry);
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].graph_panel >= 1 && is_panel_handle(panels[i].graph_panel))
                set_mouse_events(panels[i].graph_panel, i == entry);
        break;
    }
    case EVENT_LOST_FOCUS:
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].graph_panel >= 1 && is_panel_handle(panels[i].graph_panel))
                set_mouse_events(panels[i].graph_panel, false);
        break;
    default: break;
    }
    return 0;
}

void discard_graph_window(DataRecord* rec)
{
    if (rec->graph_panel > 0 && is_panel_handle(rec->graph_panel)) {
        set_mouse_events(rec->graph_panel, false);
        discard_panel(rec->graph_panel);
    }
}

void show_graph_window(DataRecord* rec)
{
    if (rec->graph_panel > 0 && is_panel_handle(rec->graph_panel))
        display_panel(rec->graph_panel);
}

void set_graph_mouse_events(DataRecord* rec, bool on)
{
    if (rec->graph_panel > 0 && is_panel_handle(rec->graph_panel))
        set_mouse_events(rec->graph_panel, on);
}
