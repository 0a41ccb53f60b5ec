// The peak panels: PEAKLIST, the hidden value lists of the last search, and PEAKLIST2, the
// visible list the user works with, with their commands; and the main menu's peak-search items
// (Find Peak Options, Find Peaks). The numbers and texts of the rows come from peak_list_rows.h,
// the search from peak_search.h and the files from peak_list_file.h: this layer only moves them
// into and out of the controls.
#pragma once

#include <functional>
#include <vector>

#include "datafiles/scan_params.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peaks_state.h"
#include "platform/ui/ui_types.h"

// What the peak panels read of the current entry of the spectrum table.
struct PeakCurrentSpectrum {
    ScanParams* spectrum = nullptr;  // null: no current entry
    double y_max = 0;                // 100 % of the relative abundance
    int axis_mode = 0;               // what the window's x axis shows
    double home_min = 0;             // home range, point indices
    double home_max = 0;
    int graph_panel = 0;  // the entry's graph window
};

// Steps that belong to the spectrum table and to features built elsewhere. An empty step
// makes its command say that it is not available yet (`current` empty: no current spectrum);
// the two calibrate steps, when empty, run the calibration panel's own.
struct PeakPanelHooks {
    std::function<PeakCurrentSpectrum()> current;
    // The peak-list commands, run after the current spectrum was found to hold the list's
    // records. `rows` is the number of peaks of the visible list.
    // Auto calibration (the rows are unchecked first); -1 when no reference list was read.
    std::function<int(int panel, int rows)> calibrate_auto;
    std::function<void(int panel, int rows)> calibrate;
    std::function<void(int rows)> label_peaks;
    std::function<void(int rows)> hd_help;
    std::function<void(int rows, ScanParams* spectrum, int panel)> kendrick;
};
PeakPanelHooks& peak_panel_hooks();

// Registers the panels' callbacks by name and gives the calibration panel the peak panels;
// call once at start-up.
void register_peak_list_callbacks();

// Discards both peak panels (when loaded); both handles become 0.
void discard_peak_panels();
// Discards the panels and loads both afresh (empty, hidden). false when they could not be loaded.
bool load_peak_panels();

// Appends the rows to the hidden value lists and to the visible list.
void fill_peak_panels(int hidden_panel, int visible_panel, const std::vector<PeakValueRow>& rows);
// The values of the hidden lists, row by row.
std::vector<HiddenPeakValues> read_hidden_peak_values(int hidden_panel);

// Hides the panel, rebuilds the visible rows from the hidden lists for the current spectrum and
// shows the panel again. Returns 0.
int Update_Peaklist2(int panel);
// Shows the stored records of a peak-list spectrum in fresh peak panels; says so when it has
// none. Returns 0.
int FillInPeakPanel(ScanParams* spectrum);

CtrlCallbackFn PeakList2Callback;
// The hidden panel's buttons: they do nothing (the panel is never shown).
CtrlCallbackFn PeakListCallback;
// The hidden panel's lists keep the same row current, and a double click shows a value.
CtrlCallbackFn PeakIndexChangeCallback;

// Main-menu items: the peak-search options (shows the peak-search panel) and Find Peaks.
void find_peak_options_command();
void find_peaks_command();
// Find Peaks with its result: the finder's value (the peak count, 0 when nothing was found,
// negative on failure), or 0 when no search ran (after the command's message, if any).
int run_find_peaks();
