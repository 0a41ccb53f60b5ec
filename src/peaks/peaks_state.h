// The peak subsystem's state, in one place: the search settings, the handles of its panels and
// which spectrum the last search's list was made from.
#pragma once

#include "datafiles/scan_params.h"

#include <string>
#include <vector>

// The peak-search settings: copied from the peak-search panel when a search starts and
// overwritten by the batch panels. The search itself only reads them.
struct PeakSearchSettings {
    double search_low_mz = 0;      // low m/z bound of the search
    double search_high_mz = 0;     // high m/z bound
    double min_peak_width = 3.0;   // smallest accepted segment width, in points
    float peak_threshold = 20.0f;  // abundance threshold of an apex
    float noise_threshold = 5.0f;  // smallest accepted top of a segment
    int relative_thresholds = 0;   // 1: both thresholds are percentages of the range maximum
    float sn_threshold = 0;        // S/N factor of the peak limit in S/N mode
    float noise_factor = 2.0f;     // factor of the top limit in S/N mode (shoulder threshold)
    float noise_window = 100.0f;   // noise window width W in m/z
    int sn_mode = 0;               // 1: thresholds from the noise; 0: abundance search
    int whole_range_noise = 0;     // 1: one noise estimate for the whole range
    int mz_decimals = 0;           // decimals of the m/z column of the visible list
};

// The program's one set of search settings (start-up values above).
extern PeakSearchSettings search_settings;
// Decimals of the calibration errors, copied from the peak-search panel with the settings.
extern int cal_decimals;

// Panel handles of the calibration panels (0 while not loaded).
struct CalibrationPanelState {
    int calibrate_panel = 0;
    int recalspec_panel = 0;
};
extern CalibrationPanelState calibration_state;

// Handles of the two peak panels; 0 (or below) when no peak list exists.
extern int peak_values_panel;  // PEAKLIST
extern int peaklist2_panel;    // PEAKLIST2
extern int hdhelper_panel;     // HDHELPER, 0 when none

// The spectrum the peak list was found in: its address, path and peak records as the search
// left them, so that a list is never applied to another spectrum or a changed one.
struct PeakListSource {
    const ScanParams* spectrum = nullptr;
    std::string path;
    std::vector<PeakRecord> records;
};
extern PeakListSource peak_list_source;

// The height that every relative abundance of the current peak list is a percentage of: the
// list's largest peak when the list was made, so the base peak reads 100 % in the peak list,
// the H/D helper and the calibration table alike, and deleting peaks rescales none of the
// others. 0 while no list set one.
extern double peak_list_base_height;

// Back to the start-up values. The panels are not discarded: discard them first.
void reset_peaks_state();
