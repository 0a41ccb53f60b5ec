// Reading and writing the settings files. These functions do file work and popups only; the
// preference panel and the graph windows use the values they leave in ShellSettings.
// `folder` is where the files live: the program folder in the program, a scratch folder in tests.
#pragma once

#include "shell/shell_state.h"

#include <functional>
#include <string>

inline constexpr const char* kIniFileName = "dadereri.ini";
inline constexpr const char* kPreferenceIniName = "preference.ini";
inline constexpr const char* kDefaultPreferenceName = "default.txt";
inline constexpr const char* kDefaultToolName = "CURVEDIT.EXE";

inline constexpr const char* kPreferenceIniHeader =
    "[Preference. DO NOT attempt to change this file manually. Changes made here could result "
    "error(s) in TAVIX Analysis.]";
inline constexpr const char* kPreferenceFileHeader = "[Preference File]";
inline constexpr const char* kDefaultPreferenceComment =
    "[DO NOT attempt to change this file manually. Changes made here could result error(s) in "
    "TAVIX Analysis.]";
inline constexpr const char* kSavedPreferenceComment =
    "[Warning! DO NOT attempt to change this file manually. Changes made here could result "
    "error(s) in TAVIX Analysis.]";

// Shows a message about a settings file once per run for each `key` (later calls only print to
// the standard-I/O window).
void report_settings_failure_once(const std::string& key, const std::string& title,
                                  const std::string& text);
// "Invalid File": the settings file holds a line longer than 64 KiB (once per run per file).
void report_settings_line_too_long(const std::string& path);

// Reads a key=value settings file: empty lines and lines beginning with "[" are skipped, each
// other line is split at its first "=", lines without one are ignored. CR LF and LF both work.
// False when the file cannot be opened. A line longer than 64 KiB ends the reading (the keys
// before it count) with a message, once per run for that file: it is no settings file.
bool read_settings_lines(
    const std::string& path,
    const std::function<void(const std::string& key, const std::string& value)>& on_key);

struct ReadIniOptions {
    // Called once before the TEMP question is asked (start-up hides the title panel there).
    std::function<void()> before_temp_question;
};
struct ReadIniResult {
    bool found = false;           // dadereri.ini was read
    bool quit_requested = false;  // TEMP could not be provided: end the event loop
    int quit_code = 0;            // -1 when quit_requested
};
// Reads dadereri.ini from `folder` over the values already in `s` (never writes it). Reports a
// missing file, probes the TEMP folder (asking to create it when it cannot be written) and asks
// for HIGHMASS when its value is empty.
ReadIniResult ReadINI(ShellSettings& s, const std::string& folder,
                      const ReadIniOptions& options = {});

// preference.ini. OpenPreference reads it, or sets the defaults and writes it when it is missing;
// returns 1. CreatePreference writes it from `s` (0 on success, negative when it cannot be
// written, after a message).
int OpenPreference(ShellSettings& s, const std::string& folder);
int CreatePreference(const ShellSettings& s, const std::string& folder);
// The defaults preference.ini falls back to.
std::string default_preference_file_path(const std::string& folder);
std::string default_tool_path(const std::string& folder);

// Writes default.txt with the default graph preferences (0 on success).
int CreatePreferenceFile(const std::string& folder);
// Reads a preference file into s.pref (and the saved copies). 1 when read; 0 with a message when
// it cannot be opened or its first line is not "[Preference File]" (the settings are unchanged).
int LoadPreferenceFile(ShellSettings& s, const std::string& path);
// Writes s.pref as a saved preference set (0 on success, negative after a message).
int SavePreference(const ShellSettings& s, const std::string& path);

// The file part of start-up's preference step: preference.ini, then the preference file it
// names (default.txt is written and preference.ini reset when that file is missing).
// The recent-file list is read separately (recent_files.h). Returns 0.
int SetupPreferenceFiles(ShellSettings& s, const std::string& folder);

// Copies the preference file's switches into the run-time flags: fft_timing = CHECKFFT,
// quick_zoom = not DISABLERIGHTZOOM.
void apply_preference_switches(ShellSettings& s);
// The saved copies taken from the current values.
void save_graph_copies(ShellSettings& s);
// Keeps the preferred m/z range inside a graph's x range [xmin, xmax]: LEFTRANGE is raised to
// xmin when below it; RIGHTRANGE becomes xmax when above xmax or below xmin.
void clamp_mass_range(PreferenceValues& p, double xmin, double xmax);
