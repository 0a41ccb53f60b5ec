// The batch runs' own peak finders: one single-threaded scan per m/z range, on the frequency
// grid (several ranges from the include or exclude notches) or on an explicit m/z axis. Plain
// functions of the spectrum and a settings struct that each batch fills from its own panel;
// the panel side puts the rows they return into the peak panels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datafiles/scan_params.h"

// Peaks one call keeps at most; the scan stops when it has found that many.
inline constexpr int batch_peak_limit = 131072;

// One include or exclude notch, a row of the batch panel's tables.
struct BatchMassRange {
    double start_mz = 0;
    double end_mz = 0;
};

struct BatchSearchSettings {
    double low_mz = 500.0;  // the search bounds
    double high_mz = 1600.0;
    double min_peak_width = 3.0;  // points
    float peak_threshold = 2.0f;  // batch_peak_threshold
    float noise_threshold = 1.0f;
    int relative_thresholds = 0;  // 1: both thresholds are percentages of the range's maximum
    bool sn_mode = false;         // thresholds from the range's noise (grid finder only)
    // Notches, in ascending m/z; exclusion wins when both are on.
    bool use_include = false;
    bool use_exclude = false;
    std::vector<BatchMassRange> include;
    std::vector<BatchMassRange> exclude;
    double scale = 1.0;  // factor of the scaled abundance
    // When set, the scale factor is read again at the start of every range (the grid finder).
    std::function<double()> read_scale;
    bool autocal = false;  // the auto-calibration mode: point positions kept, lists reversed

    // The petroleum finder (batch_find_peaks_ext) in S/N mode: the noise is estimated afresh on
    // the way down the scan, every 50 m/z, and the peak limit is sn_factor x noise + baseline;
    // the segment test's limit is rejection_threshold.
    float sn_factor = 10.0f;
    float rejection_threshold = 0.0f;
    bool diagnostics = false;  // each estimate printed on the standard-I/O window
    // The estimate of a window (CalculateNoise when empty): returns the baseline, sets *noise.
    std::function<double(const ScanParams&, double centre_mz, double* noise, double width_mz)>
        estimate_noise;
    // Called after each estimate (the run processes its events there).
    std::function<void()> after_estimate;
};

// One peak's items in the peak-value lists (number 2, centroid 7, frequency 8, abundance 9,
// S/N 10, scaled abundance 11, FWHM 12): each list's value and the number its label shows.
struct BatchListItem {
    int number = 0;        // list 2 value
    int number_label = 0;  // list 2 label (differs from the value once the lists are reversed)
    double position = 0;   // list 7 value: point position (grid) or m/z (explicit axis)
    double mz = 0;         // list 7 label
    double frequency = 0;  // list 8 value and label
    double height = 0;     // lists 9 and 11 value
    double relative = 0;   // list 9 label: 100 * height / the range's maximum
    double scaled = 0;     // list 11 label: scale * height
    double sn = 0;         // list 10 value and label
    double fwhm = 0;       // list 12 value (m/z)
    double resolving_power = 0;  // list 12 label: m/z / FWHM, 0 for a width of 0
};

// A row of the visible peak list (PEAKLIST2) in the auto-calibration mode.
struct BatchVisibleRow {
    std::string text;
    int value = 0;
};

struct BatchSearchResult {
    int count = 0;             // peaks found; 0 after an error
    bool range_error = false;  // a range held no points: nothing of the search is kept
    BatchMassRange bad_range;  // that range
    std::string title;         // the error's message
    std::string message;
    int points_searched = 0;  // points inside the ranges searched
    float max = 0;            // the largest intensity of the last range searched
    bool table_full = false;
    std::vector<PeakRecord> records;
    std::vector<BatchListItem> items;  // in list order (reversed in the auto-calibration mode)
    // Auto-calibration mode only: the visible rows, top to bottom.
    std::vector<BatchVisibleRow> visible_rows;
};

// The ranges the grid finder searches, in search order (each with start <= end).
std::vector<BatchMassRange> batch_search_ranges(const BatchSearchSettings& settings);

// The peak and noise factors of the S/N mode: the peak factor is the threshold when it lies in
// [2, 10], else 10; the noise factor is the noise threshold unless that exceeds the peak factor
// or is below 1, when it is half the entered peak threshold.
void batch_sn_factors(float peak_threshold, float noise_threshold, double* peak_factor,
                      double* noise_factor);

// The finder of spectra on the frequency grid (domains 1 and 2).
BatchSearchResult batch_find_peaks(const ScanParams& spectrum, const BatchSearchSettings& settings);

// The width (m/z) of the moving noise estimate of batch_find_peaks_ext, and how far below the
// last estimate's centre a candidate must lie for the next.
inline constexpr double batch_ext_noise_window = 100.0;
inline constexpr double batch_ext_noise_step = 50.0;

// The petroleum batch's finder: one range [low_mz, high_mz] (no notches) scanned as by
// batch_find_peaks. In S/N mode the peak limit follows the scan: the first candidate past the
// segment test, and then every candidate lying more than 50 m/z below the last estimate's
// centre, gets an estimate of a 100 m/z window centred on it; each peak's S/N is taken against
// the last estimate (and is kept in the lists only: records carry height, position, FWHM).
// Without S/N mode the thresholds are those of batch_find_peaks without S/N.
BatchSearchResult batch_find_peaks_ext(const ScanParams& spectrum,
                                       const BatchSearchSettings& settings);

// Why a search found no peak, in words for a run's per-file outcome: a range outside the
// spectrum, a range without points of the spectrum, or no peak above the thresholds.
std::string batch_empty_search_reason(const BatchSearchResult& result,
                                      const BatchSearchSettings& settings);

// The finder of spectra with an explicit m/z axis (domain 5): one range, absolute or relative
// thresholds, no S/N mode, no notches. `max` receives the largest intensity strictly inside the
// bounds.
BatchSearchResult batch_find_peaks_profile(const ScanParams& spectrum,
                                           const BatchSearchSettings& settings);
