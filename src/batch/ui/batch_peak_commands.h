// The batch finders and peak-list writers as the batch runs call them: the settings come from
// the batch panel (BATCH) and the program's search settings, the rows go into the peak panels
// passed in, and the lists are written for batch_spectrum. Nothing here waits on a popup: a run
// is unattended, so its messages go to the standard-I/O window and a failure is returned.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_peak_search.h"
#include "batch/batch_run.h"
#include "datafiles/scan_params.h"
#include "peaks/peaks_state.h"
#include "platform/base/no_copy.h"
#include "process/process_chain.h"

// Rows 1 .. n of a notch table of BATCH (18 include, 19 exclude), n from its count control (20,
// 21); the rows read before one that cannot be read.
std::vector<BatchMassRange> batch_notch_rows(int panel, int table, int count_control);

// The finder's bounds, width and thresholds of the search settings, batch_peak_threshold and
// batch_scale; no notches, neither S/N nor the auto-calibration mode.
BatchSearchSettings batch_search_basics();

// The grid finder's settings: bounds, width and thresholds of the search settings,
// batch_peak_threshold, the notches and the scale factor of BATCH (when loaded), batch_autocal.
BatchSearchSettings batch_search_settings(int sn_mode);

// The controls of a batch panel that hold the processing and peak-search settings.
struct BatchSettingControls {
    int baseline, truncate, apodize, zero_fill;
    int start, end, min_width, threshold, noise_threshold, relative, scale;
};
// Copies them where the processing and the batch finders read them: process_settings,
// search_settings, batch_peak_threshold and batch_scale.
void copy_batch_settings(int panel, const BatchSettingControls& c);

// Appends the items to the value lists of a peak-value panel (PEAKLIST), in list order.
void fill_batch_value_lists(int panel, const std::vector<BatchListItem>& items);

// The thresholds after the Relative/Absolute switch: the switch reads the mode in force
// ("Relative" or "Absolute"), the fields' labels say what their numbers are (per cent of the
// largest peak, or intensities), with 1 decimal for percentages and 6 for intensities.
void show_threshold_mode(int panel, int relative_switch, int peak_threshold, int noise_threshold);
// The same on a commit of the switch (the callback of a batch panel's switch); 0.
int commit_threshold_mode(int panel, int event, int relative_switch, int peak_threshold,
                          int noise_threshold);
inline constexpr const char* kRelativePeakLabel = "Threshold (%):";
inline constexpr const char* kRelativeNoiseLabel = "Noise Threshold (%):";
inline constexpr const char* kAbsolutePeakLabel = "Threshold (intensity):";
inline constexpr const char* kAbsoluteNoiseLabel = "Noise Threshold (intensity):";

// Searches a spectrum on the frequency grid into the empty peak-value panel `panel` (left alone
// when it is not loaded) and, in the auto-calibration mode, the visible peak list; stores the
// records and their count in the spectrum, the largest intensity in *max and batch_range_max.
// Returns the number of peaks; 0 after a range without points, which fails the whole search
// (nothing stored, *max unchanged, the message on the standard-I/O window). When no peak is
// found, *empty_reason (if given) says why.
int BatchFindPeaks(ScanParams* spectrum, float* max, int panel, int sn_mode,
                   std::string* empty_reason = nullptr);
// A grid search's result as BatchFindPeaks takes it: the value lists of `panel` (when loaded),
// the visible peak list in the auto-calibration mode, the records and their count in the
// spectrum, the largest intensity in *max and batch_range_max. Returns the number of peaks.
int take_batch_search(ScanParams* spectrum, float* max, int panel, const BatchSearchResult& r);
// The same for a spectrum with an explicit m/z axis; the scale factor is the peak-search panel's.
int BatchFindPeaksProfile(ScanParams* spectrum, float* max, int panel,
                          std::string* empty_reason = nullptr);

// Searches the processed spectrum of a batch file into peak_values_panel: a Thermo profile
// spectrum (source kind 4) with BatchFindPeaksProfile, any other with BatchFindPeaks and
// `sn_mode`. Keeps the count in the spectrum and the maximum in batch_spectrum_max. Fails the file
// when the spectrum was not transformed or no peak was found (with the finder's reason); true
// when peaks were found, the spectrum's largest intensity in `max`.
bool search_batch_file(BatchFileOutcome& o, ScanParams& sp, int sn_mode, float& max);

// Writes the ".pks" list of batch_spectrum beside the data file (scan: 0-based scan index of a
// Thermo raw file). 0 when written; -1 when it could not be (said on the standard-I/O window; an
// earlier list of that name is left as it was).
int SavePeakList(const std::string& path, float max, int scan, int decimals, int with_sn);
// Writes the ".pks" list of batch_spectrum after auto-calibration, from the centroid list of
// peak_values_panel. 0 or -1 as above.
int SaveAutoCalPeakList(const std::string& path);
