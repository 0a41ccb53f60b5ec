#include "shell/graph_windows.h"

#include "panels/plotting.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/annotations.h"
#include "shell/cursor_events.h"
#include "shell/shell_state.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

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

// The readouts under the graph, in three rows (the pan buttons ride with the first), and their
// places in the resource file, taken from the first window before any layout moved them.
struct ReadoutRow {
    int row;     // 1 to 3
    int offset;  // top below the graph
    std::vector<int> controls;
};
const std::vector<ReadoutRow>& readout_rows()
{
    static const std::vector<ReadoutRow> rows = {{1, 5, {4, 5, 6, 7, 13}},
                                                 {1, 10, {2, 3}},
                                                 {2, 20, {8, 9, 10, 11, 14}},
                                                 {3, 35, {15, 20, 21, 25}}};
    return rows;
}
// The text labels of the readouts and the fields they name.
const std::vector<std::pair<int, int>>& readout_labels()
{
    static const std::vector<std::pair<int, int>> labels = {{4, 7},   {5, 6},   {8, 9},  {10, 11},
                                                            {13, 14}, {25, 15}, {20, 21}};
    return labels;
}
bool is_readout_label(int control)
{
    for (const auto& [label, field] : readout_labels())
        if (label == control)
            return true;
    return false;
}
// The space under the graph that 0 to 3 rows take: three rows are the block of the original
// layout.
constexpr int kRowSpace[] = {2, 26, 41, 56};
constexpr int kMinReadoutWidth = 40;

struct ControlPlace {
    int left = 0, width = 0;
};
std::map<int, ControlPlace>& resource_places()
{
    static std::map<int, ControlPlace> places;
    return places;
}

void remember_resource_places(int panel)
{
    auto& places = resource_places();
    if (!places.empty())
        return;
    for (const ReadoutRow& row : readout_rows())
        for (int c : row.controls) {
            ControlPlace p;
            get_ctrl_attr(panel, c, ATTR_LEFT, p.left);
            get_ctrl_attr(panel, c, ATTR_WIDTH, p.width);
            places[c] = p;
        }
}

struct PhasingPlace {
    int control, width;
};
constexpr PhasingPlace kPhasingLeft[] = {{PLOTPANEL_CTERM, 96}, {PLOTPANEL_DROP, 116}};
constexpr PhasingPlace kPhasingRight[] = {
    {PLOTPANEL_SCORE, 222}, {PLOTPANEL_CHIRP_A, 96}, {PLOTPANEL_CHIRP_B, 82}};
// The height of their row.
constexpr int kPhasingRow = 18;

// True once a phasing run has shown its texts in the window.
bool phasing_results_shown(int panel)
{
    auto shown = [panel](const PhasingPlace& p) {
        int visible = 0;
        get_ctrl_attr(panel, p.control, ATTR_VISIBLE, visible);
        return visible != 0;
    };
    return std::any_of(std::begin(kPhasingLeft), std::end(kPhasingLeft), shown) ||
           std::any_of(std::begin(kPhasingRight), std::end(kPhasingRight), shown);
}

// The texts of a phasing run (hidden until a run shows them) have a row of their own under the
// graph, so that the axis title stays readable: the constant and the drop at the left, the score
// and the chirp's A and B at the right edge. A text that would reach into the other group stays
// out of view.
void layout_phasing_results(int panel, int width, int top, int hidden_top)
{
    constexpr int gap = 4;
    int left = 4;
    for (const PhasingPlace& p : kPhasingLeft) {
        set_ctrl_attr(panel, p.control, ATTR_LEFT, left);
        set_ctrl_attr(panel, p.control, ATTR_WIDTH, p.width);
        set_ctrl_attr(panel, p.control, ATTR_TOP, left + p.width <= width ? top : hidden_top);
        left += p.width + gap;
    }
    int right = width - gap;
    for (auto it = std::rbegin(kPhasingRight); it != std::rend(kPhasingRight); ++it) {
        right -= it->width;
        set_ctrl_attr(panel, it->control, ATTR_LEFT, right);
        set_ctrl_attr(panel, it->control, ATTR_WIDTH, it->width);
        set_ctrl_attr(panel, it->control, ATTR_TOP, right >= left ? top : hidden_top);
        right -= gap;
    }
}

// Graph height, and the rows of readouts under it, for a window of the given client size. The
// graph keeps at least 60 % of the window: rows that would take more are left out, the last
// first, and readouts that would be cut at the right edge narrow or, past that, are left out
// too (they are moved below the window's edge, their own visibility untouched).
void layout_window(int panel)
{
    remember_resource_places(panel);
    int height = 0, width = 0;
    get_panel_attr(panel, ATTR_HEIGHT, height);
    get_panel_attr(panel, ATTR_WIDTH, width);
    const int results = phasing_results_shown(panel) ? kPhasingRow : 0;
    int rows = 3;
    while (rows > 0 && (height - kRowSpace[rows] - results) * 10 < height * 6)
        --rows;
    const int graph_height = std::max(20, height - kRowSpace[rows] - results);
    set_ctrl_attr(panel, PLOTPANEL_GRAPH, ATTR_HEIGHT, graph_height);
    set_ctrl_attr(panel, PLOTPANEL_GRAPH, ATTR_WIDTH, width);
    const int base = graph_height + 2 + results;
    const int hidden_top = height + 100;
    struct Placed {
        int top, width;
        bool fits;
    };
    std::map<int, Placed> placed;
    for (const ReadoutRow& row : readout_rows()) {
        const bool shown = row.row <= rows;
        for (int c : row.controls) {
            const ControlPlace place = resource_places()[c];
            int left = place.left, w = place.width;
            bool fits = shown;
            if (fits && left + w > width) {
                // Fields narrow; a label cut short would name nothing readable.
                w = width - left - 2;
                fits =
                    !is_readout_label(c) && (w >= kMinReadoutWidth || (w > 0 && w >= place.width));
            }
            placed[c] = {base + row.offset, fits ? w : place.width, fits};
        }
    }
    // A label never stays behind without its field.
    for (const auto& [label, field] : readout_labels())
        if (!placed[field].fits)
            placed[label].fits = false;
    for (const auto& [c, p] : placed) {
        set_ctrl_attr(panel, c, ATTR_TOP, p.fits ? p.top : hidden_top);
        if (resource_places()[c].width > 0)
            set_ctrl_attr(panel, c, ATTR_WIDTH, p.fits ? p.width : resource_places()[c].width);
    }
    set_ctrl_attr(panel, 16, ATTR_TOP, graph_height - 23);
    set_ctrl_attr(panel, 17, ATTR_TOP, graph_height - 27);
    layout_phasing_results(panel, width, graph_height + 1, hidden_top);
}

constexpr double kWindowMousePeriod = 0.1;

void set_mouse_events(int panel, bool on, double period = kWindowMousePeriod)
{
    if (on)
        EnableExtendedMouseEvents(panel, PLOTPANEL_GRAPH, period);
    else
        DisableExtendedMouseEvents(panel, PLOTPANEL_GRAPH);
}

void redraw_unless(DataRecord* rec, void* callback_data)
{
    if (callback_data == nullptr)
        Update_Display(rec);
}

int entry_index(const DataRecord* rec)
{
    const auto i = rec - panels;
    return i >= 0 && i < kSpectrumSlots ? static_cast<int>(i) : -1;
}

// Windows cascade 20 pixels down and 16 across by their index; once a window would reach past
// the main window's area, the cascade starts again at the top left.
int cascade_step(int window, int parent, int index)
{
    int ph = 0, pw = 0, h = 0, w = 0, title = 0, menu = 0, frame = 0;
    if (get_panel_attr(parent, ATTR_HEIGHT, ph) < 0 || get_panel_attr(parent, ATTR_WIDTH, pw) < 0)
        return index;
    get_panel_attr(window, ATTR_HEIGHT, h);
    get_panel_attr(window, ATTR_WIDTH, w);
    get_panel_attr(window, ATTR_TITLEBAR_THICKNESS, title);
    get_panel_attr(window, ATTR_MENU_HEIGHT, menu);
    get_panel_attr(window, ATTR_FRAME_THICKNESS, frame);
    const int outer_h = h + title + menu + 2 * frame, outer_w = w + 2 * frame;
    const int down = (ph - 50 - outer_h) / 20 + 1, across = (pw - 4 - outer_w) / 16 + 1;
    const int steps = std::min(down, across);
    // A main window too small for even two steps cascades as it always did.
    return steps < 2 ? index : index % steps;
}

bool outside(double v, double lo, double hi)
{
    const double slack = (hi - lo) * 1e-9;
    return v < lo - slack || v > hi + slack;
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
    register_annotation_callbacks();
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

int Initialize_Display(DataRecord* rec, int parent, bool take_extremes)
{
    register_graph_window_callbacks();
    const int n = rec->spectrum.points;
    rec->plot_handle = -1;
    rec->x_min = rec->home_min = rec->prev_min = first_shown_point(rec->spectrum);
    rec->x_max = rec->home_max = rec->prev_max = n - 1;
    rec->axis_mode = AXIS_TIME;
    rec->relative_y = 0;
    rec->global_y_scale = 0;
    if (take_extremes) {
        Set_Global_MinMax(rec);
        rec->local_y_min = rec->y_min;
        rec->local_y_max = rec->y_max;
    }

    const int panel = load_panel(parent, plotting_file, PLOTPANEL);
    if (panel <= 0) {
        MessagePopup("Graph Error", "The graph window could not be created.");
        return -1;
    }
    rec->graph_panel = panel;
    EnableExtendedMouseEvents(panel, PLOTPANEL_GRAPH, 0.1);
    // Cursors 1 and 2 bound a range, 3 is the cross, 4 the optional height cursor.
    graph_set_cursor_count(panel, PLOTPANEL_GRAPH, 4);
    graph_set_cursor_enabled(panel, PLOTPANEL_GRAPH, 4, shell_settings.pref.addcursor != 0);
    // The range cursors mark x values only: their vertical lines are what a click grabs.
    graph_set_cursor_style(panel, PLOTPANEL_GRAPH, 1, CURSOR_VERTICAL_LINE);
    graph_set_cursor_style(panel, PLOTPANEL_GRAPH, 2, CURSOR_VERTICAL_LINE);
    // Cascade each index 20 pixels down and 16 across.
    const int index = static_cast<int>(rec - panels);
    if (index >= 0 && index < kSpectrumSlots)
        shell_windows.cursors_unplaced[index] = true;
    const int step = cascade_step(panel, parent, index);
    set_panel_pos(panel, 50 + 20 * step, 4 + 16 * step);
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
    mark_current_window();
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
    const int entry = entry_index(rec);
    if (panel > 0 && entry >= 0 && shell_windows.cursors_unplaced[entry] && rec->plot_handle > 0) {
        shell_windows.cursors_unplaced[entry] = false;
        place_cursors_in_view(rec, true);
    }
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

namespace {

// Zoom > In: to the preferred range when armed, else to the dragged range when armed, else to
// the cursors.
void zoom_in(DataRecord* rec, void* callback_data)
{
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
        graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 1, lo, y);
        graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 2, hi, y);
    }
    zoom_to_range(rec, std::min(lo, hi), std::max(lo, hi));
    redraw_unless(rec, callback_data);
}

// Attributes > X Axis: the window in the new units (a chromatogram scan read again for its time
// axis), its item ticked; nothing changes when the axis is refused.
void switch_x_axis(DataRecord* rec, int menu_bar, int item)
{
    const int gp = rec->graph_panel;
    const bool reload =
        item == PLOTMENU_ATTRIBUTES_XAXIS_TIME && rec->spectrum.domain == domain_stick_list;
    if (reload && !graph_window_hooks().reload_lcms_scan) {
        rec->pan_offset = 0;
        NotAvailableYetPopup("Showing a chromatogram scan against time");
        return;
    }
    const int old_mode = rec->axis_mode;
    const short old_first_mass_view = rec->first_mass_view;
    const AxisItemResult res = apply_axis_item(rec, item, shell_settings.highmass_setting);
    if (!res.accepted) {
        MessagePopup(res.title, res.text);
        return;
    }
    if (res.reload_scan) {
        if (graph_window_hooks().reload_lcms_scan(rec) != 0) {
            rec->spectrum.domain = domain_stick_list;
            rec->axis_mode = old_mode;
            rec->first_mass_view = old_first_mass_view;
            return;
        }
        reset_ranges_after_reload(rec);
        // The window now shows the scan's data file, not its peak list.
        if (gp > 0) {
            set_panel_attr(gp, ATTR_TITLE, rec->spectrum.path);
            set_text(gp, PLOTPANEL_POINTS, std::to_string(rec->spectrum.points));
        }
    }
    tick_only(menu_bar, item,
              {PLOTMENU_ATTRIBUTES_XAXIS_TIME, PLOTMENU_ATTRIBUTES_XAXIS_POINT,
               PLOTMENU_ATTRIBUTES_XAXIS_MZ, PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY,
               PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST, PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH});
    if (gp > 0)
        graph_set_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, axis_label(rec->axis_mode));
    Update_Display(rec);
    // Cursors left in the old axis' units would lie far off the new one.
    place_cursors_in_view(rec, false);
}

// Attributes > Y Axis: absolute or relative signal, with the axis' label and number format.
void switch_y_axis(DataRecord* rec, int menu_bar, int item)
{
    const int gp = rec->graph_panel;
    const bool relative = item == PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE;
    rec->relative_y = relative;
    tick_only(menu_bar, item,
              {PLOTMENU_ATTRIBUTES_YAXIS_ABSOLUTE, PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE});
    if (gp > 0) {
        graph_set_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_Y_AXIS,
                             relative ? "Relative Signal" : "Absolute Signal");
        graph_set_axis_format(gp, PLOTPANEL_GRAPH, GRAPH_Y_AXIS,
                              relative ? AXIS_FORMAT_FLOATING : AXIS_FORMAT_SCIENTIFIC);
    }
    Update_Display(rec);
}

}  // namespace

void PlotMenuCallback(int menu_bar, int item, void* callback_data, int panel)
{
    if (!record_in_use(active_panel))
        return;
    DataRecord* rec = &panels[active_panel];
    set_wait_cursor(true);
    const int gp = rec->graph_panel;
    switch (item) {
    case PLOTMENU_ZOOM_IN: zoom_in(rec, callback_data); break;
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
        if (callback_data == nullptr) {
            Update_Display(rec);
            place_cursors_in_view(rec, false);
        }
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_TIME:
    case PLOTMENU_ATTRIBUTES_XAXIS_POINT:
    case PLOTMENU_ATTRIBUTES_XAXIS_MZ:
    case PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY:
    case PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST:
    case PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH: switch_x_axis(rec, menu_bar, item); break;
    case PLOTMENU_ATTRIBUTES_YAXIS_ABSOLUTE:
    case PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE: switch_y_axis(rec, menu_bar, item); break;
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

void relayout_graph_window(int panel)
{
    if (loaded(panel))
        layout_window(panel);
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
            if (loaded(panels[i].graph_panel))
                set_mouse_events(panels[i].graph_panel, i == entry);
        break;
    }
    case EVENT_CLOSE: {
        // The close box closes the window's spectrum, as File > Close does for the current one.
        const int entry = entry_of_panel(panel);
        if (entry >= 0) {
            set_active_entry(entry);
            Close_Active_Spectrum();
        }
        break;
    }
    case EVENT_LOST_FOCUS:
        for (const DataRecord& r : panels)
            if (loaded(r.graph_panel))
                set_mouse_events(r.graph_panel, false);
        break;
    default: break;
    }
    return 0;
}

void discard_graph_window(DataRecord* rec)
{
    if (loaded(rec->graph_panel)) {
        set_mouse_events(rec->graph_panel, false);
        discard_panel(rec->graph_panel);
    }
}

void show_graph_window(DataRecord* rec)
{
    if (loaded(rec->graph_panel))
        display_panel(rec->graph_panel);
}

void mark_current_window()
{
    for (int i = 0; i < kSpectrumSlots; ++i) {
        const int gp = panels[i].graph_panel;
        if (panels[i].in_use && loaded(gp))
            set_panel_attr(gp, ATTR_TITLE_HIGHLIGHTED, i == active_panel ? 1 : 0);
    }
    if (active_panel < 0 || active_panel >= kSpectrumSlots || !panels[active_panel].in_use)
        return;
    const int gp = panels[active_panel].graph_panel;
    if (loaded(gp))
        set_panel_focus(gp);
}

void place_cursors_in_view(DataRecord* rec, bool all)
{
    const int panel = rec->graph_panel;
    if (!loaded(panel))
        return;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (graph_get_axis_range(panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, x0, x1) < 0 ||
        graph_get_axis_range(panel, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, y0, y1) < 0)
        return;
    const double lo = std::min(x0, x1), hi = std::max(x0, x1);
    const double ylo = std::min(y0, y1), yhi = std::max(y0, y1);
    const double at[] = {lo + (hi - lo) / 3, lo + 2 * (hi - lo) / 3, 0.5 * (lo + hi),
                         0.5 * (lo + hi)};
    bool moved = false;
    for (int c = 1; c <= 4; ++c) {
        double x = 0, y = 0;
        if (graph_get_cursor(panel, PLOTPANEL_GRAPH, c, x, y) < 0)
            continue;
        // The range cursors are lines of x alone; the cross must show both of its lines.
        const bool cross = c >= 3;
        const bool off_x = all || outside(x, lo, hi);
        const bool off_y = cross && (all || outside(y, ylo, yhi));
        if (!off_x && !off_y)
            continue;
        graph_set_cursor(panel, PLOTPANEL_GRAPH, c, off_x ? at[c - 1] : x,
                         off_y ? 0.5 * (ylo + yhi) : y);
        moved = true;
    }
    if (moved)
        call_ctrl_callback(panel, PLOTPANEL_GRAPH, EVENT_VAL_CHANGED, 0, 0);
}

void set_graph_mouse_events(DataRecord* rec, bool on, double period)
{
    if (loaded(rec->graph_panel))
        set_mouse_events(rec->graph_panel, on, period);
}
