// The graph windows: one child window of the main window per open spectrum, with its own
// menu bar. Creating, redrawing and relaying out a window, its axis and y-scale menu items,
// and the zoom items that other code calls (In, Display, Reset).
#pragma once

#include "platform/ui/ui_types.h"
#include "shell/display_trace.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <functional>
#include <string>
#include <vector>

// Steps of the graph windows that belong to features built elsewhere; empty does nothing.
struct GraphWindowHooks {
    // Reads the scan file of a stick spectrum back into the record for the time view.
    // 0 on success.
    std::function<int(DataRecord* record)> reload_lcms_scan;
    // The chromatogram commands of the pop-up menu. Each returns 0 on success; on failure it
    // has told the user and left the records as they were.
    // Recomputes chromatogram entry `chromatogram` as a total-ion chromatogram.
    std::function<int(int chromatogram)> calculate_tic;
    // The same over the m/z window [x1, x2] (either order).
    std::function<int(int chromatogram, double x1, double x2)> calculate_sic;
    // Reads one scan (its ".Z" path) into the current record and opens its window.
    std::function<int(const std::string& path)> open_lcms_data_file;
    // The annotation items of the pop-up menu (40 to 42, 46 to 49, 51, 52) on the current window.
    std::function<void(int item)> annotation_item;
};
GraphWindowHooks& graph_window_hooks();

// Registers the window's panel and menu callbacks by name (once; later calls do nothing).
void register_graph_window_callbacks();

// Lets the graph preferences act on the current window (the preference panel's window steps).
void connect_graph_preferences();

// Creates the record's window under `parent` and marks the record in use. The caller
// makes the record current first and redraws it afterwards. 0, or -1 when no window could
// be made. Without `take_extremes` the global extremes are left to whoever draws first.
int Initialize_Display(DataRecord* record, int parent, bool take_extremes = true);
// Redraws the record's window. 0.
int Update_Display(DataRecord* record);
// Scales y in place and sets the window's y-axis range. 0.
int Set_Plot_Attributes(const DataRecord& record, float* y, int count);

// The menu callback of every graph window's menu bar; items act on the current record.
// For items 3, 8 and 10 a non-zero callback data suppresses the redraw.
void PlotMenuCallback(int menu_bar, int item, void* callback_data, int panel);
// Runs a plot-menu item on the window of `entry`, with that window's own menu bar.
void plot_menu_item(int entry, int item, void* callback_data = nullptr);

// Lays a graph window out again for its size and the texts it shows (a phasing run's texts take
// a row under the graph once shown).
void relayout_graph_window(int panel);
// The panel callback of every graph window: 12 relayouts, 8 makes the window current,
// 9 drops the extended mouse events.
PanelCallbackFn Plot_Panel_Callback;

// Discards the record's window (extended mouse events off first).
void discard_graph_window(DataRecord* record);
// Extended mouse events of the record's graph on or off.
void set_graph_mouse_events(DataRecord* record, bool on, double period = 0.1);
// Brings the record's window to the front.
void show_graph_window(DataRecord* record);
// Marks the current entry's window (its title bar highlighted, the others plain) and gives it
// the keyboard focus, so that a window that gets the focus back later (after a dialog, say) is
// the current one and not a window clicked before.
void mark_current_window();
// Cursors outside the graph's x range move into it: 1 and 2 to one and two thirds of the range,
// the cross (3) and the height cursor (4) to its middle (with `all`, every cursor moves there).
// The readouts follow.
void place_cursors_in_view(DataRecord* record, bool all);
// Width of the record's graph in pixels.
int graph_width(const DataRecord* record);
