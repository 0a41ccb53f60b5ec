#include "shell/zoom_float_menu.h"

#include "panels/plotting.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

DataRecord* current_record()
{
    if (active_panel < 0 || active_panel >= kSpectrumSlots || !panels[active_panel].in_use)
        return nullptr;
    return &panels[active_panel];
}

bool has_window(const DataRecord* rec)
{
    return rec->graph_panel > 0 && is_panel_handle(rec->graph_panel);
}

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
    if (point < 0) {
        MessagePopup(
            "Warning",
            "Put the cross cursor on a point of the chromatogram (Snap-to-point Cursor) first.");
        return;
    }
    const long scan = static_cast<long>(point + rec->x_min);
    const ScanParams& s = rec->spectrum;
    const long scans = std::min<long>(s.points, static_cast<long>(s.lc_files.size()));
    if (scan < 0 || scan >= scans) {
        MessagePopup("Warning", "The cross cursor is not on a scan of this chromatogram.");
        return;
    }
    auto& open_scan = graph_window_hooks().open_lcms_data_file;
    if (!open_scan) {
        MessagePopup("Not Available", "Opening a scan of a chromatogram is not available yet.");
        return;
    }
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
    const bool parent_ok = parent >= 0 && parent < kSpectrumSlots && panels[parent].in_use &&
                           panels[parent].spectrum.domain == domain_chromatogram &&
                           !panels[parent].spectrum.lc_files.empty();
    if (s.domain == domain_transient || s.domain == domain_chromatogram || !parent_ok) {
        MessagePopup("Warning", refusal);
        return;
    }
    GraphWindowHooks& h = graph_window_hooks();
    if (selected ? !h.calculate_sic : !h.calculate_tic) {
        MessagePopup("Not Available", selected ? "Selected-ion chromatograms are not available yet."
                                               : "Total-ion chromatograms are not available yet.");
        return;
    }
    int status = 0;
    if (selected) {
        double x1 = 0, x2 = 0, y = 0;
        if (has_window(rec)) {
            graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 1, x1, y);
            graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 2, x2, y);
        }
        status = h.calculate_sic(parent, x1, x2);
    } else {
        status = h.calculate_tic(parent);
    }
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
    std::snprintf(text, sizeof text, "X: %f   Y: %f", x, y);
    MessagePopup("Cross Cursor Location", text);
}

void annotation(int item)
{
    if (graph_window_hooks().annotation_item) {
        graph_window_hooks().annotation_item(item);
        return;
    }
    MessagePopup("Not Available", "Plot annotations are not available yet.");
}

}  // namespace

void FloatMenuCallback(int menu_bar, int item, void* callback_data, int panel)
{
    (void)menu_bar;
    // The window's own menu bar takes the ticks of the forwarded items.
    const int M = panel > 0 ? get_panel_menu_bar(panel) : 0;
    auto forward = [&](int plot_item) { PlotMenuCallback(M, plot_item, callback_data, panel); };
    DataRecord* rec = current_record();
    switch (item) {
    case 3: forward(3); break;
    case 5: forward(5); break;
    case 4:
        set_wait_cursor(true);
        CurrentZoom_callback(manual_zoom_panel(), MANUALZOOM_CURRENT, EVENT_COMMIT, nullptr, 0, 0);
        set_wait_cursor(false);
        break;
    case 6: ZoomFull_callback(panel, 0, EVENT_COMMIT, nullptr, 0, 0); break;
    case 7:
    case 10: forward(8); break;
    case 11:
        if (!rec)
            break;
        set_wait_cursor(true);
        zoom_set_current(rec);
        set_wait_cursor(false);
        break;
    case 12: forward(10); break;
    case 13: ManualZoomRange(panel, PLOTPANEL_ZOOM, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0); break;
    case 17: forward(15); break;
    case 18: forward(16); break;
    case 19: forward(17); break;
    case 20: forward(18); break;
    case 21: forward(20); break;
    case 24: forward(23); break;
    case 25: forward(24); break;
    case 28:
    case 29:
        if (!rec)
            break;
        rec->global_y_scale = item == 29;
        if (M > 0) {
            set_menu_bar_attr(M, 27, ATTR_CHECKED, item == 28);
            set_menu_bar_attr(M, 28, ATTR_CHECKED, item == 29);
        }
        Update_Display(rec);
        break;
    case 31: open_scan_of_chromatogram(); break;
    case 32: show_ion_chromatogram(true); break;
    case 33: show_ion_chromatogram(false); break;
    case 35: cross_location(); break;
    case 37:
    case 38:
        if (rec && has_window(rec))
            graph_set_cursor_mode(rec->graph_panel, PLOTPANEL_GRAPH, 3,
                                  item == 37 ? CURSOR_FREE_FORM : CURSOR_SNAP_TO_POINT);
        break;
    case 40:
    case 41:
    case 42:
    case 46:
    case 47:
    case 48:
    case 49:
    case 51:
    case 52: annotation(item); break;
    default: break;
    }
}
