/*
 * Drives the exact-zoom panel, the zoom buttons that act on every window at once, the pan buttons
 * and the m/z exact zoom of the graph windows. ManualZoomRange fills the panel from the zoom
 * cursors. ManualZoomCallback reads the two typed limits, clamps them into the graph's x axis with
 * clamp_exact_limits, moves cursors 1 and 2 there and fires the graph's value-changed callback;
 * its Zoom button also hands on to plot menu item 3. CurrentZoom_callback and Zoomexact reuse that
 * callback by writing the panel's two controls first, and MoveGraph applies pan_range's limits
 * through SetPanelData. Every step acts on current_record(), so the loops over entries change the
 * active entry and then restore it.
 */
#include "shell/zoom_panel.h"

#include "panels/plotting.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/cursor_events.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_ranges.h"

#include <algorithm>

namespace {

// A record counts as having a window only while its graph panel is loaded.
bool has_window(const DataRecord* rec) { return loaded(rec->graph_panel); }

// A button of a graph window acts on that window: its entry becomes current, as the click's
// focus would make it.
DataRecord* record_of_window(int panel)
{
    // A negative entry means the panel belongs to no entry, and the current record stays as it is.
    const int entry = entry_of_panel(panel);
    if (entry >= 0 && entry != active_panel)
        set_active_entry(entry);
    return current_record();
}

void cursor_pair(int graph_panel, double* x1, double* y1, double* x2, double* y2)
{
    graph_get_cursor(graph_panel, PLOTPANEL_GRAPH, 1, *x1, *y1);
    graph_get_cursor(graph_panel, PLOTPANEL_GRAPH, 2, *x2, *y2);
}

}  // namespace

int manual_zoom_panel()
{
    // The handle is cached in the shared manualzoom_panel, which starts at -1, so the panel is
    // loaded once and reused after that.
    if (!loaded(manualzoom_panel))
        manualzoom_panel = panel_handle("plotting.uir", MANUALZOOM);
    return manualzoom_panel;
}

int ManualZoomRange(int panel, int control, int event, void*, int, int)
{
    (void)control;
    // Any event on the readout, not just a double click, clears pan_offset, so the next pan takes
    // the view width as a fresh step.
    DataRecord* rec = current_record();
    if (rec)
        rec->pan_offset = 0;
    if (event != EVENT_LEFT_DOUBLE_CLICK)
        return 0;
    // Only a panel that belongs to an entry switches the current entry; otherwise the record
    // already current is used.
    if (entry_of_panel(panel) >= 0)
        rec = record_of_window(panel);
    if (!rec || !has_window(rec))
        return 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cursor_pair(rec->graph_panel, &x1, &y1, &x2, &y2);
    const int mz = manual_zoom_panel();
    // A handle of 0 or below is treated as not loaded, and nothing is shown.
    if (mz <= 0)
        return 0;
    // The cursors may lie in either order, so the smaller x goes to the left field: cursor 1 at
    // 800 and cursor 2 at 500 give left 500 and right 800.
    set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, std::min(x1, x2));
    set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, std::max(x1, x2));
    display_panel(mz);
    return 0;
}

int ManualZoomCallback(int panel, int control, int event, void* callback_data, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Cancel only hides the panel and leaves the graph as it was.
    if (control == MANUALZOOM_CANCEL) {
        hide_panel(panel);
        return 0;
    }
    if (control != MANUALZOOM_OK && control != MANUALZOOM_ZOOM)
        return 0;
    DataRecord* rec = current_record();
    if (!rec || !has_window(rec))
        return 0;
    const int gp = rec->graph_panel;
    if (control == MANUALZOOM_ZOOM) {
        // From the home range, so the limits are checked against the whole record.
        zoom_display(rec);
        // The redraw comes before the axis is read, so for Zoom the clamping bounds below are
        // those of the home range; for OK they are the visible range.
        Update_Display(rec);
    }
    double lower = 0, upper = 0;
    get_ctrl_val(panel, MANUALZOOM_LEFT_CURSOR, lower);
    get_ctrl_val(panel, MANUALZOOM_RIGHT_CURSOR, upper);
    double amin = 0, amax = 0;
    graph_get_axis_range(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, amin, amax);
    // Example: typed 900 and 300 on an axis of [200, 800] are swapped to 300 and 900, then the
    // upper limit is cut to 800; both fields are rewritten.
    const ExactZoomLimits lim = clamp_exact_limits(lower, upper, amin, amax);
    if (lim.lower_changed)
        set_ctrl_val(panel, MANUALZOOM_LEFT_CURSOR, lim.lower);
    if (lim.upper_changed)
        set_ctrl_val(panel, MANUALZOOM_RIGHT_CURSOR, lim.upper);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cursor_pair(gp, &x1, &y1, &x2, &y2);
    // Only the cursors' x moves; each keeps its own y.
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, lim.lower, y1);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, lim.upper, y2);
    // Firing the graph's callback makes its handler run as it would for a cursor the user moved.
    call_ctrl_callback(gp, PLOTPANEL_GRAPH, EVENT_VAL_CHANGED, 0, 0);
    if (control == MANUALZOOM_ZOOM)
        PlotMenuCallback(get_panel_menu_bar(gp), 3, callback_data, gp);
    return 0;
}

int CurrentZoom_callback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    DataRecord* rec = current_record();
    const int mz = manual_zoom_panel();
    if (!rec || !has_window(rec) || mz <= 0)
        return 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cursor_pair(rec->graph_panel, &x1, &y1, &x2, &y2);
    // The loop below changes the active entry for every window, so the entry current before it is
    // restored at the end.
    const int was_current = active_panel;
    for (int i = 0; i < kSpectrumSlots; ++i) {
        if (!panels[i].in_use)
            continue;
        // ManualZoomCallback acts on the current record, so each window in use must be made
        // current before it is called.
        set_active_entry(i);
        // Every window reads the same two numbers: the clamping of one window must not reach
        // the next.
        set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, x1);
        set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, x2);
        ManualZoomCallback(mz, MANUALZOOM_ZOOM, EVENT_COMMIT, nullptr, 0, 0);
    }
    set_active_entry(was_current);
    return 0;
}

int ZoomFull_callback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The entry current before the loop is restored afterwards, as in CurrentZoom_callback.
    const int was_current = active_panel;
    for (int i = 0; i < kSpectrumSlots; ++i) {
        if (!panels[i].in_use)
            continue;
        set_active_entry(i);
        zoom_display(&panels[i]);
        Update_Display(&panels[i]);
    }
    set_active_entry(was_current);
    return 0;
}

int SetPanelData(int, double a, double b)
{
    DataRecord* rec = current_record();
    if (!rec)
        return 0;
    // The step is saved and written back after the zoom, so the pan sequence keeps the same step.
    const double step = rec->pan_offset;
    switch (rec->axis_mode) {
    case AXIS_POINT:
    case AXIS_TIME:
    case AXIS_MASS:
    // The limits may come in either order: a of 700 and b of 500 zoom to [500, 700].
    case AXIS_FREQUENCY: zoom_to_range(rec, std::min(a, b), std::max(a, b)); break;
    default:
        // Other axis modes do not zoom; they only record the current x range as the previous one.
        rec->prev_min = rec->x_min;
        rec->prev_max = rec->x_max;
        break;
    }
    rec->pan_offset = step;
    Update_Display(rec);
    return 0;
}

int MoveGraph(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    DataRecord* rec = record_of_window(panel);
    if (!rec || !has_window(rec))
        return 0;
    double L = 0, R = 0;
    graph_get_axis_range(rec->graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, L, R);
    // Any control other than MOVE_LEFT pans to the right.
    const PanDirection dir =
        control == PLOTPANEL_MOVE_LEFT ? PanDirection::left : PanDirection::right;
    const PanResult res = pan_range(rec, dir, L, R);
    // A refused pan only shows its message; pan_range may already have set the step.
    if (!res.accepted) {
        MessagePopup(res.title, res.text);
        return 0;
    }
    refresh_cursor_readouts(rec->graph_panel);
    // The readouts are refreshed first; SetPanelData then zooms to the new limits and keeps the
    // step.
    SetPanelData(0, res.lo, res.hi);
    return 0;
}

int Zoomexact(double highMz, double lowMz, DataRecord* entry, int index)
{
    if (!entry || !entry->in_use)
        return 0;
    entry->first_mass_view = 0;
    const ExactZoomLimits lim = zoom_exact_limits(*entry, highMz, lowMz);
    // In the point and frequency views the entry is made current here as well, because
    // ManualZoomCallback acts on the current record.
    if (entry->axis_mode == AXIS_POINT || entry->axis_mode == AXIS_FREQUENCY)
        set_active_entry(index);
    const int mz = manual_zoom_panel();
    if (mz <= 0)
        return 0;
    set_ctrl_val(mz, MANUALZOOM_LEFT_CURSOR, lim.lower);
    set_ctrl_val(mz, MANUALZOOM_RIGHT_CURSOR, lim.upper);
    // Zoom starts from the home range, and float menu item 11 then makes the visible range the new
    // home range.
    ManualZoomCallback(mz, MANUALZOOM_ZOOM, EVENT_COMMIT, nullptr, 0, 0);
    FloatMenuCallback(get_panel_menu_bar(entry->graph_panel), 11, nullptr, entry->graph_panel);
    return 0;
}
