// The settings the program keeps from its settings files: dadereri.ini (site settings),
// preference.ini (which preference file is in force) and the preference file itself.
// One instance, `shell_settings`, lives for the whole run; the file functions take a reference so
// they can be run on any instance.
#pragma once

#include <set>
#include <string>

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

// What Cancel and Preview-off on the preference panel put back.
struct SavedGraphPreferences {
    int color = 16711680;
    int linestyle = 0;
    int linethick = 1;
    int bgcolor = 16777215;
    int zoompan = 1;
    int preview = 1;
    int grid = 1;
    int domassrange = 0;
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

    // preference.ini
    int autoload = 1;                  // AUTOLOAD: apply the preference file to every new window
    int autosave = 1;                  // AUTOSAVE: Apply also saves the preference file
    std::string preference_file_path;  // FILE
    std::string tool_path;             // TOOL: the outside plotting tool

    // the preference file in force
    PreferenceValues pref;
    SavedGraphPreferences saved;
};

extern ShellSettings shell_settings;

// Settings files whose failure (a write that failed, a file that is no settings file) the user
// has been told of in this run: each is shown once, since the standard-I/O window is hidden.
extern std::set<std::string> settings_failures_shown;
