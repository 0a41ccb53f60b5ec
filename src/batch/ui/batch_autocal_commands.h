// Auto-calibration of a batch file on the peak panels: the hidden peak-value lists of
// peak_values_panel (filled by BatchFindPeaks in the auto-calibration mode), the visible list of
// peaklist2_panel and the hidden calibration panel CALIBRATE as working storage, for
// batch_spectrum. Nothing here waits on a popup once a run has started: a file that cannot be
// calibrated is said on the standard-I/O window and returned as such.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_autocal.h"
#include "batch/batch_summaries.h"

// Reads a reference list (asking for it when `path` is empty) into `masses`, at most 100
// values. 1 when read, also when the dialog was cancelled (0 values); -1 when the file cannot
// be read ("Calibration error" / "Could not open calibration data file"). *truncated (when
// given) tells whether the file held more than 100 values.
int openCalFile(int& count, std::vector<double>& masses, const std::string& path = "",
                bool* truncated = nullptr);

// Checks in list 2 of peak_values_panel the peak nearest to each reference (the tolerance of
// the settings), by the parabola through batch_spectrum's data at each peak. With the S/N filter
// a peak below sn_min takes no part; diagnostics print every ppm candidate. Returns 1.
int theoToMeasured(int count, const std::vector<double>& masses, int sn_filter, float sn_min,
                   int diagnostics);
// The checked peaks of `panel`'s list 2 into the calibration table (replacing its rows) and the
// spectrum's law into its controls. -1 with fewer than two checked (said on the standard-I/O
// window; the table is left as it was); else 1, *checked the number of rows.
int calTable(int panel, int& checked, int theoretical_from_measured, int show);
// Column 3 of the first `rows` table rows: the reference nearest to the measured m/z within the
// tolerance (0 when none). Returns 1.
int theorToCalPanel(int count, const std::vector<double>& masses, int rows, int diagnostics);
// Columns 4 and 5 of the calibration table under A and B; the RMS error into control 3 of
// `panel`.
void updateCalibration(int panel, double a, double b);
// List 7 of `panel` re-massed from list 8 under A and B.
void updatePeaklist(int panel, double a, double b);
// The visible list rebuilt from the value lists; default_max := batch_range_max. Returns 0.
int updatePeaklist2();

// The peak-value lists of a panel as the finder's rows (values, and the labels as numbers).
std::vector<BatchListItem> read_batch_value_items(int panel);

// What the calibration sequence did with one file.
struct BatchAutocalFile {
    AutocalResult result;
    AutocalSummaryRows rows;  // the file's rows of the five summaries
    int list_status = -1;     // SaveAutoCalPeakList: 0 written
};
// The sequence for one file of a run (the references are batch_reference_masses): match,
// table, fit; when it succeeds the law goes into batch_spectrum and the lists are re-massed;
// the calibrated list is written in any case. A file that cannot be calibrated keeps its own
// law and is logged "not calibrated" with the reason. `path` is the file's path as chosen.
// With the S/N filter, peaks below sn_min are no calibrants.
BatchAutocalFile batch_autocalibrate_file(const std::string& path, bool sn_filter = false,
                                          float sn_min = 0);

// Shows a step of the run in BATCH's message box, when the panel is loaded.
void show_batch_step(const std::string& text);
