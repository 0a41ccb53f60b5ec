/*
 * Handles the graph window's pop-up menu. Most zoom and axis items are forwarded as the matching
 * plot-menu items, and the others act on the current record directly. The chromatogram items
 * either open the scan under the cross cursor in a new table entry or recompute the parent
 * chromatogram's total- or selected-ion trace through graph-window hooks. A missing hook is
 * reported with a popup. Annotation items go to a hook when one is set, and otherwise to the
 * shell's annotation handler.
 */
#include "shell/zoom_float_menu.h"

#include "panels/plotting.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/annotations.h"
#include "shell/graph_windows.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A record counts as having a window only while its graph panel is loaded, and every cursor read
// below checks this first.
bool has_window(const DataRecord* rec) { return loaded(rec->graph_panel); }

// Item 31: the scan under the cross cursor of a chromatogram opens in a window of its own.
void open_scan_of_chromatogram()
{
    DataRecord* rec = current_record();
    if (!rec)
        return;
    if (rec->spectrum.domain != domain_chromatogram) {
        MessagePopup("Warning", "Must Open Spectrum from CHROMATOGRAM window");
        return;
    }
    if (!has_window(rec))
        return;
    int plot = -1;
    long point = -1;
    graph_get_cursor_point(rec->graph_panel, PLOTPANEL_GRAPH, 3, plot, point);
    // point starts at -1, and any negative value is refused before it is used as an index.
    if (point < 0) {
        MessagePopup(
            "Warning",
            "Put the cross cursor on a point of the chromatogram (Snap-to-point Cursor) first.");
        return;
    }
    // The cursor's point index is offset by x_min to give the scan number. For example, point 12
    // with x_min 100 is scan 112, which must be below both the point count and the number of scan
    // files.
    const long scan = static_cast<long>(point + rec->x_min);
    const ScanParams& s = rec->spectrum;
    const long scans = std::min<long>(s.points, static_cast<long>(s.lc_files.size()));
    if (scan < 0 || scan >= scans) {
        MessagePopup("Warning", "The cross cursor is not on a scan of this chromatogram.");
        return;
    }
    auto& open_scan = graph_window_hooks().open_lcms_data_file;
    if (!open_scan) {
        NotAvailableYetPopup("Opening a scan of a chromatogram");
        return;
    }
    // The chromatogram's entry is saved now because set_active_entry below makes the new entry
    // current, and a failed load uses this value to switch back.
    const int chromatogram = active_panel;
    const std::string path = s.lc_files[static_cast<size_t>(scan)];
    const int source_kind = s.source_kind;
    const int entry = Get_New_Panel(panels);
    if (entry < 0) {
        MessagePopup("Warning", "Too many files open, close some files and reload.");
        return;
    }
    set_active_entry(entry);
    DataRecord& scan_rec = panels[entry];
    scan_rec.first_mass_view = 1;
    scan_rec.pan_offset = 0;
    // The frequency view tells the loader to read the scan's peak list.
    scan_rec.axis_mode = AXIS_FREQUENCY;
    scan_rec.spectrum.parent = chromatogram;
    scan_rec.spectrum.sed = 0;
    scan_rec.spectrum.source_kind = source_kind;
    // A non-zero result is a failed load. When the loader left the new entry unused, the
    // chromatogram becomes current again so that no unused entry stays current.
    if (open_scan(path) != 0) {
        if (!scan_rec.in_use)
            set_active_entry(chromatogram);
        return;
    }
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(0);
}

// Items 32 and 33: recompute the parent chromatogram of a scan window.
void show_ion_chromatogram(bool selected)
{
    DataRecord* rec = current_record();
    if (!rec)
        return;
    const char* refusal = selected ? "SIC not allowed for current data type"
                                   : "TIC not allowed for current data type";
    const ScanParams& s = rec->spectrum;
    const int parent = s.parent;
    // The parent must still be the chromatogram the scan came from, with its list of scans.
    const bool parent_ok = record_in_use(parent) &&
                           panels[parent].spectrum.domain == domain_chromatogram &&
                           !panels[parent].spectrum.lc_files.empty();
    // Transient and chromatogram windows are refused with the item's own message. So is a scan
    // whose parent entry is closed, is no longer a chromatogram, or has no scan list.
    if (s.domain == domain_transient || s.domain == domain_chromatogram || !parent_ok) {
        MessagePopup("Warning", refusal);
        return;
    }
    GraphWindowHooks& h = graph_window_hooks();
    if (selected ? !h.calculate_sic : !h.calculate_tic) {
        NotAvailableYetPopup(selected ? "The selected-ion chromatogram"
                                      : "The total-ion chromatogram");
        return;
    }
    int status = 0;
    if (selected) {
        // Cursors 1 and 2 give the x range passed to the SIC hook. Without a window both stay 0,
        // and the range 0 to 0 is passed.
        double x1 = 0, x2 = 0, y = 0;
        if (has_window(rec)) {
            graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 1, x1, y);
            graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 2, x2, y);
        }
        status = h.calculate_sic(parent, x1, x2);
    } else {
        status = h.calculate_tic(parent);
    }
    // Only a zero status redraws anything, and then only the parent chromatogram, not this scan
    // window.
    if (status == 0)
        Update_Display(&panels[parent]);
}

void cross_location()
{
    DataRecord* rec = current_record();
    if (!rec || !has_window(rec))
        return;
    double x = 0, y = 0;
    graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 3, x, y);
    char text[128];
    // %f prints six decimals, for example "X: 512.250000".
    std::snprintf(text, sizeof text, "X: %f   Y: %f", x, y);
    MessagePopup("Cross Cursor Location", text);
}

void annotation(int item)
{
    // An annotation hook set by a higher subsystem takes every annotation item in place of
    // annotation_menu_item.
    if (graph_window_hooks().annotation_item) {
        graph_window_hooks().annotation_item(item);
        return;
    }
    annotation_menu_item(item);
}

}  // namespace

void FloatMenuCallback(int menu_bar, int item, void* callback_data, int panel)
{
    (void)menu_bar;
    // The window's own menu bar takes the ticks of the forwarded items.
    const int M = panel > 0 ? get_panel_menu_bar(panel) : 0;
    // Each forwarded item is handled exactly as the plot menu's item would be, with the same
    // callback data and panel.
    auto forward = [&](int plot_item) { PlotMenuCallback(M, plot_item, callback_data, panel); };
    DataRecord* rec = current_record();
    switch (item) {
    case FLOATMENU_ZOOMIN: forward(PLOTMENU_ZOOM_IN); break;
    case FLOATMENU_ZOOMLAST: forward(PLOTMENU_ZOOM_LAST); break;
    case FLOATMENU_ZOOMINALL:
        set_wait_cursor(true);
        // Zoom in on all windows acts as if the manual-zoom panel's Current button were pressed,
        // under a wait cursor.
        CurrentZoom_callback(manual_zoom_panel(), MANUALZOOM_CURRENT, EVENT_COMMIT, nullptr, 0, 0);
        set_wait_cursor(false);
        break;
    case FLOATMENU_ZOOMFULLALL: ZoomFull_callback(panel, 0, EVENT_COMMIT, nullptr, 0, 0); break;
    case FLOATMENU_ZOOMFULLDISPLAY:
    case FLOATMENU_ZOOMFULL_DISPLAY: forward(PLOTMENU_ZOOM_FULL_DISPLAY); break;
    case FLOATMENU_ZOOMFULL_SETCURRENT:
        if (!rec)
            break;
        set_wait_cursor(true);
        zoom_set_current(rec);
        set_wait_cursor(false);
        break;
    case FLOATMENU_ZOOMFULL_RESET: forward(PLOTMENU_ZOOM_FULL_RESET); break;
    case FLOATMENU_ZOOMEXACT:
        // Exact zoom acts as a left double click on the window's zoom control would.
        ManualZoomRange(panel, PLOTPANEL_ZOOM, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
        break;
    case FLOATMENU_XAXIS_TIME: forward(PLOTMENU_ATTRIBUTES_XAXIS_TIME); break;
    case FLOATMENU_XAXIS_POINT: forward(PLOTMENU_ATTRIBUTES_XAXIS_POINT); break;
    case FLOATMENU_XAXIS_MZ: forward(PLOTMENU_ATTRIBUTES_XAXIS_MZ); break;
    case FLOATMENU_XAXIS_FREQUENCY: forward(PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY); break;
    case FLOATMENU_XAXIS_CHROMATOGRAPH: forward(PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH); break;
    case FLOATMENU_YAXIS_ABSOLUTE: forward(PLOTMENU_ATTRIBUTES_YAXIS_ABSOLUTE); break;
    case FLOATMENU_YAXIS_RELATIVE: forward(PLOTMENU_ATTRIBUTES_YAXIS_RELATIVE); break;
    case FLOATMENU_YSCALE_LOCAL:
    case FLOATMENU_YSCALE_GLOBAL:
        if (!rec)
            break;
        // Local and global share one case: the flag, both menu ticks and the redraw all follow
        // from the chosen item, so exactly one tick ends up set.
        rec->global_y_scale = item == FLOATMENU_YSCALE_GLOBAL;
        if (M > 0) {
            set_menu_bar_attr(M, PLOTMENU_ATTRIBUTES_YSCALE_LOCAL, ATTR_CHECKED,
                              item == FLOATMENU_YSCALE_LOCAL);
            set_menu_bar_attr(M, PLOTMENU_ATTRIBUTES_YSCALE_GLOBAL, ATTR_CHECKED,
                              item == FLOATMENU_YSCALE_GLOBAL);
        }
        Update_Display(rec);
        break;
    case FLOATMENU_OPENSPECTRUM: open_scan_of_chromatogram(); break;
    case FLOATMENU_SHOWSIC: show_ion_chromatogram(true); break;
    case FLOATMENU_SHOWTIC: show_ion_chromatogram(false); break;
    case FLOATMENU_CROSSLOCATION: cross_location(); break;
    case FLOATMENU_FREEFORM:
    case FLOATMENU_SNAPTOPOINT:
        // Only cursor 3, the cross cursor, changes mode; the other cursors keep theirs.
        if (rec && has_window(rec))
            graph_set_cursor_mode(rec->graph_panel, PLOTPANEL_GRAPH, 3,
                                  item == FLOATMENU_FREEFORM ? CURSOR_FREE_FORM
                                                             : CURSOR_SNAP_TO_POINT);
        break;
    case FLOATMENU_ADDTEXT:
    case FLOATMENU_REMOVEPREVIOUS:
    case FLOATMENU_REMOVEALL:
    case FLOATMENU_ARROW_LEFT:
    case FLOATMENU_ARROW_RIGHT:
    case FLOATMENU_ARROW_DOWN:
    case FLOATMENU_ARROW_UP:
    case FLOATMENU_SHOWLIST:
    case FLOATMENU_HIDELIST: annotation(item); break;
    default: break;
    }
}
