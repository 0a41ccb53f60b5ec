// The shell's state, in one place: the spectrum table and its current entry, the settings kept
// from the settings files, the handles of the shell's panels and menu bars, the gestures of the
// graph windows and the little each window remembers between events.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/base/reporter.h"
#include "shell/recent_files.h"

#include <array>
#include <set>
#include <string>
#include <vector>

// The keys of a preference file, with their defaults.
struct PreferenceValues {
    int color = 16711680;      // COLOR: trace colour (red)
    int linestyle = 0;         // LINESTYLE
    int linethick = 1;         // LINETHICK
    int bgcolor = 16777215;    // BGCOLOR: graph background (white)
    int zoompan = 1;           // ZOOMPAN: the graph's own zoom and pan
    int preview = 1;           // PREVIEW: Graph-page changes show at once
    int grid = 1;              // GRID: x and y grid lines
    int addcursor = 0;         // ADDCURSOR: fourth graph cursor with its readouts
    int checkfft = 0;          // CHECKFFT: copied into fft_timing
    int disablerightzoom = 0;  // DISABLERIGHTZOOM: quick_zoom is its negation
    int processtavix = 0;      // PROCESSTAVIX: process every newly opened spectrum
    int domassrange = 0;       // DOMASSRANGE: zoom new windows to leftrange..rightrange
    double leftrange = 0.0;    // LEFTRANGE
    double rightrange = 0.0;   // RIGHTRANGE
    int textfont = 0;          // TEXTFONT: index in the annotation font list
    int textsize = 3;          // TEXTSIZE: index in the annotation size list
    int peakmz = 5;            // PEAKMZ: decimals of peak m/z labels
    int peakabun = 1;          // PEAKABUN: abundance in peak labels
};

enum DropType { DROP_TAVIX = 0, DROP_ODYSSEY = 1, DROP_BRUKER = 2 };

struct ShellSettings {
    // dadereri.ini (the run-time defaults are those set at start-up)
    std::string winzip_path;        // WINZIP: the outside archiver
    int winzip_on = 0;              // ".Z" archive handling
    std::string temp_dir;           // TEMP: work folder for unpacked copies
    double highmass_setting = 0.0;  // HIGHMASS: highest m/z shown when a mass view opens
    int drop_type = DROP_TAVIX;     // DRAGNDROPFTYPE, overridden by preference.ini's DRAGNDROPTYPE
    double autocal_error_limit = 1.0;  // AUTOCALMASSERRORLIMIT
    int autocal_units = 1;             // AUTOCALUNITS: non-zero = ppm
    int thrash_window = 1;             // THRASHWINDOW (also the preference file's THRASHWINDOW)
    int quick_zoom = 1;                // QUICKZOOM: right-drag zoom of the graph windows
    int fft_timing = 0;                // FFTSPEED: FFT timing lines on the standard-I/O window
    std::string mascot_inbox;          // MASCOTINBOX: folder the Mascot server takes jobs from
    int synth_batch = 0;               // SYNTHBATCH=ON: the resolution-test batch is offered
    int petro_daemon = 0;              // PETRODAEMON=ON: Petro Daemon is offered
    // The petroleum daemon's site: the job root, its input, output and fail folder names (empty:
    // the daemon's defaults), the users (a comma list) and the seconds between job scans.
    std::string petro_root;        // PETROROOT
    std::string petro_input;       // PETROINPUT
    std::string petro_output;      // PETROOUTPUT
    std::string petro_fail;        // PETROFAIL
    std::string petro_users;       // PETROUSERS
    double petro_interval = 10.0;  // PETROINTERVAL

    // preference.ini
    int autoload = 1;                  // AUTOLOAD: apply the preference file to every new window
    int autosave = 1;                  // AUTOSAVE: Apply also saves the preference file
    std::string preference_file_path;  // FILE
    std::string tool_path;             // TOOL: the outside plotting tool

    // the preference file in force
    PreferenceValues pref;
    // A copy of it that Cancel and Preview-off on the preference panel put the graph back to.
    PreferenceValues saved;
};

inline constexpr int kSpectrumSlots = 32;

// One open spectrum and the display state of its window.
struct DataRecord {
    int in_use = 0;  // 1 while the entry has a window
    ScanParams spectrum;
    int graph_panel = -1;         // -1 until first used, 0 after a close
    int plot_handle = -1;         // trace drawn last
    double x_min = 0, x_max = 0;  // visible range, point indices
    double home_min = 0, home_max = 0;
    double prev_min = 0, prev_max = 0;
    float y_max = 0;  // extremes over the home range
    float y_min = 0;
    float local_y_min = 0, local_y_max = 0;  // extremes over the visible range
    double pan_offset = 0;
    int axis_mode = 1;          // AxisMode (datafiles/conversions.h)
    int relative_y = 0;         // 1: y in percent of y_max
    int global_y_scale = 0;     // 1: y range from the home-range extremes
    short first_mass_view = 1;  // the first m/z view applies the HIGHMASS limit once
};

// The items shown now (menu item ids and paths) and the separator below them (0: none).
struct RecentMenuState {
    std::array<int, kRecentFileSlots> recent_item_ids = {0, 0, 0, 0, 0};
    std::array<std::string, kRecentFileSlots> recent_paths;
    int recent_item_count = 0;
    int recent_separator = 0;
};

// ---- The spectrum table ----
extern DataRecord panels[kSpectrumSlots];
extern int active_panel;             // index of the current entry, -1 for none
extern ScanParams* active_spectrum;  // spectrum of the current entry, null for none
extern int background_data;          // background entry of a phasing pair, -1 for none

// ---- Settings ----
extern ShellSettings shell_settings;
extern RecentMenuState recent_menu;
// Settings files whose failure (a write that failed, a file that is no settings file) the user
// has been told of in this run: each is shown once, since the standard-I/O window is hidden.
extern std::set<std::string> settings_failures_shown;

// ---- Panels and menu bars (-1 until loaded) ----
extern int title_panel;     // TITLE
extern int consent_panel;   // COPYRIGHT
extern int parent_panel;    // PARENT, the main window
extern int parent_menubar;  // PARENTMENU
extern int float_menubar;   // FLOATMENU, the graph pop-up menu
// The five pages of the preference panel loaded at start-up.
extern int preference_pages[5];
// The preference panel on screen, -1 when none has been opened.
extern int preference_panel;
// The exact-zoom panel MANUALZOOM ("Zoom Range"); loaded on first use when start-up has not.
extern int manualzoom_panel;
// The snapshot panel PRINT ("Save Panels To Disk") opened last, -1 when none has been.
extern int printsave_panel;

// ---- Start-up ----
// Reply text of the local data server, allocated at start and released at exit.
extern std::vector<char> dde_reply_buffer;
// The folder of the settings files: the program's own folder.
extern std::string project_dir;

// ---- The graph windows ----
// The trace drawn last, in any window (read by the local data server).
extern int screen_view_count;
extern std::vector<double> screen_view_x;
extern std::vector<float> screen_view_y;
// 1 from start until the first redraw in the point view: new traces take the style settings.
extern int style_from_settings;

// Zoom, pan and cursor gestures, shared by every window (the right-drag switch is
// shell_settings.quick_zoom). A right-button press inside a window may start a drag zoom.
extern int drag_armed;
// x pixel of that press, in panel coordinates.
extern int drag_start_pixel;
// x-axis values at the press and at the release.
extern double drag_start_value;
extern double drag_end_value;
// A Ctrl + left click was seen: the next left release adopts the graph's own x range.
extern int axis_zoom_armed;
// Set by the preferred-range command: the next zoom-in uses LEFTRANGE..RIGHTRANGE.
extern int mass_range_armed;

// What the shell's windows and commands remember between events.
struct ShellWindowState {
    // The window under which the last opener made its windows (the SED halves go there too).
    int spectrum_parent_panel = 0;
    // Windows whose cursors still sit where the empty graph put them: the first redraw spreads
    // them over the trace.
    bool cursors_unplaced[kSpectrumSlots] = {};
    // Page handles of the preference panel on screen: General, Settings, Graph.
    int general_page = -1;
    int settings_page = -1;
    int graph_page = -1;
    // Cursor 4 as it was when the preference panel opened, for Cancel and Preview-off.
    int saved_addcursor = 0;
    // The Change Calibration panels, one of each kind at a time: the menu shows the one open.
    int change_tavix_panel = 0;
    int change_odyssey_panel = 0;
    // The packing commands process events between files, so the menu could start a second run
    // inside the first; one at a time.
    bool zipping_running = false;
};
extern ShellWindowState shell_windows;

// ---- Plot annotations: texts, arrows and peak labels on the graph windows ----
inline constexpr int kMaxAnnotations = 100;
// Plot handles in order of creation, one per row of the store.
extern int annotations[kMaxAnnotations];
extern int annotation_count;
// Where the next text goes: cursor 3 of the window the pop-up menu was opened over.
extern double annotation_anchor_x;
extern double annotation_anchor_y;
// -1 once the list has been placed beside a graph window (the main window widened for it).
extern int textlist_placed;
extern int main_saved_width;
extern int main_saved_height;
// PLOTTEXT, the visible list TEXTLIST and the store TEXTLIST_2 (-1 until loaded).
extern int plottext_panel;
extern int textlist_panel;
extern int textlist_store_panel;
// The window each store row was drawn in: an entry number alone would name whatever window
// took the entry later, so the row keeps the window's handle and the file it showed.
struct AnnotationWindow {
    int entry = -1;
    int graph_panel = 0;
    std::string path;
};
extern std::vector<AnnotationWindow> annotation_windows;

// ---- Shared with the formula road and the unattended runs (cores get them in their settings) ----
extern int petro_mode;          // the main window's PETRO box, copied by the commands that read it
extern int default_max;         // abundance reference when no spectrum is current; -1: none set
extern int verbose;             // extra diagnostic lines
extern int remote_job_running;  // a remote job drives the panels: nothing may wait on the user
extern int bypass_debug;
// The element-preference pages of the formula calculators (PREFTAB pages 3 and 4).
inline int& petroup1_page = preference_pages[3];
inline int& petroupdat_page = preference_pages[4];
// Messages and questions of the functions a remote job drives: popups, or while it runs the
// standard-I/O window.
Reporter program_reporter();

// Back to the start-up values. Panels and windows are not discarded: close them first.
void reset_shell_state();
