// Program-wide state of the data-file code, and the hooks through which the readers reach the
// panels. The hooks do nothing until the user-interface layer installs them, so the readers run
// unchanged in tests and batch code.
#pragma once

#include "datafiles/scan_params.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Archive settings (the WINZIP and TEMP keys of dadereri.ini).
extern int winzip_on;            // 1: names ending ".Z" are unpacked before reading
extern std::string winzip_path;  // the outside archiver (used by the Odyssey files)
extern std::string temp_dir;     // folder for unpacked copies; empty means a private one

// Batch-run flags shared with the batch code.
extern int silent_batch;  // 1 while a general batch runs without its panel
extern int stop_batch;    // 1 asks a running general batch to stop
// The name the general batch holds the long-run guard under (platform/base/workers.h): the
// commands whose settings or panels it uses are refused while that run is active.
inline constexpr const char* kBatchRunName = "Batch File Processing";

// Phasing pair (the halves of an SED collection, or a pair set up by the phase code).
extern int phasing_mode;  // 1 while a phasing pair is open; every TAVIX read clears it
extern int phased_data;   // table index of the first half, -1 for none
extern int partner_data;  // table index of the partner, -1 for none

// The acquisition comment of the last file that had one (the comment panel's text).
extern std::string acquisition_comment;

// Stop request of the running bulk-packing command (set from the Stop button).
extern std::atomic<int> zip_stop_requested;

// The second half of an SED collection, handed to the pair view with its header fields only:
// its samples are read when its table entry is ready, so a pair that cannot open costs nothing.
struct SedPartner {
    ScanParams params;       // the partner's fields, copied from the first half; no samples yet
    bool processed = false;  // 64-bit storage: a stored pair of processed halves
    // Reads the second block into `partner`'s data (and, for 64-bit storage, its doubles into
    // first.imag64). 0, or -1 after a reported failure (not enough memory).
    std::function<int(ScanParams& partner, ScanParams& first)> read;
};

// What the Qiv and Tirsel readers ask of the point-count panel before they read.
struct ConvertedChoiceRequest {
    int preset_points = -1;       // the entry to select first; -1 leaves the panel's own
    int preset_display = -1;      // the value choice to select first; -1 leaves the panel's own
    bool display_locked = false;  // the value choice may not be changed
    double pause_seconds = 0.1;   // pause between two looks at the Done flag
};
// What the user chose.
struct ConvertedChoice {
    int points = 0;
    int display = 0;
    bool calibration_given = false;  // the panel's calibration fields below were read
    double cal_a = 0, cal_b = 0, trap_voltage = 0;
};

struct DatafilesHooks {
    // The acquisition-comment panel's text box.
    std::function<void(const std::string& text)> show_comment;
    // The manual-phase panel's fields: zero order (radians), first order as mantissa and
    // decimal exponent, and the intercept.
    std::function<void(double radians)> set_manual_phase_zero;
    std::function<void(double mantissa, int exponent)> set_manual_phase_first;
    std::function<void(int intercept)> set_manual_phase_intercept;
    // The halves a processed SED file keeps for a pair phased in memory (the shown absorption
    // and its dispersion, no phase left to apply): false when the pair holds no phase in force.
    std::function<bool(const ScanParams& first, std::vector<double>& re, std::vector<double>& im)>
        shown_sed_halves;
    // Silent batch ended by a wrong file: show the batch panel again, discard the progress panel.
    std::function<void()> end_silent_batch;
    // Make the main window the active panel (after a version 3 or 4 read).
    std::function<void()> activate_main_window;
    // Opens both halves of an SED collection. `first` is the record being read (already
    // filled); `partner` reads the second block when asked. Returns 0, or -1 after reporting a
    // failure. Without it the first half alone is opened and the user is told so.
    std::function<int(ScanParams& first, SedPartner& partner)> open_sed_pair;
    // Shows the point-count panel and waits until the user is done with it: 0 with `choice`
    // filled, -1 when the user closed it instead. Without it the Qiv and Tirsel readers refuse.
    std::function<int(const ConvertedChoiceRequest& request, ConvertedChoice& choice)>
        choose_converted_layout;
    // A data block that ends before the samples its header announces (the rest read as 0):
    // called after the line on the standard-I/O window, so that a batch can name the file.
    std::function<void(const std::string& path, std::size_t held, std::size_t announced)>
        note_short_block;
};

DatafilesHooks& datafiles_hooks();

// Back to the start-up values (the hooks stay as they were wired).
void reset_datafiles_state();
