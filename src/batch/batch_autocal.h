// Auto-calibration of a batch file against a reference list, on the finder's rows: each
// reference checks the peak nearest to it, the checked peaks become the calibration table, the
// two-term law is fitted to the rows that found their reference, and the rows are re-massed
// under the new law. Plain functions of the spectrum and the rows; the panel side shows the
// result in the peak panels and the hidden calibration panel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_peak_search.h"
#include "datafiles/scan_params.h"
#include "peaks/calibration.h"

// Reference masses one run keeps; later values of the list are left out.
inline constexpr int batch_reference_capacity = 100;

struct BatchReferenceList {
    // 1 read; -1 the file cannot be opened; -2 a line longer than 64 KiB (no reference list);
    // -3 memory ran out.
    int status = 0;
    std::vector<double> masses;  // at most batch_reference_capacity, in file order
    bool truncated = false;      // the file held more values than were kept
};
BatchReferenceList read_batch_reference_list(const std::string& path);

// The matching tolerance: ppm of the reference mass (units != 0) or m/z.
struct AutocalTolerance {
    double limit = 1.0;
    int units = 1;
};

// Each row's m/z as the matching sees it: the parabola through the data point nearest the
// position and its two neighbours, its vertex converted by the spectrum's law. Not-a-number for a
// row that takes no part: the parabola does not open downwards, its points leave the data, or
// (with the S/N filter) its S/N is below sn_min.
std::vector<double> autocal_refined_mz(const ScanParams& spectrum,
                                       const std::vector<BatchListItem>& items,
                                       bool sn_filter = false, float sn_min = 0);

// For every reference, the row whose refined m/z lies nearest, if within the tolerance (the
// earlier row on equal errors), is checked. Several references may check one row; nothing is
// unchecked. One flag per row.
std::vector<bool> autocal_match(const std::vector<double>& references,
                                const std::vector<double>& refined_mz,
                                const AutocalTolerance& tolerance);
// The same by comparing every reference with every row, in order. `on_ppm_candidate` (may be
// empty) hears every candidate of a ppm tolerance: reference, limit and the tolerance in m/z.
std::vector<bool>
autocal_match_literal(const std::vector<double>& references, const std::vector<double>& refined_mz,
                      const AutocalTolerance& tolerance,
                      const std::function<void(double reference, double limit, double tolerance)>&
                          on_ppm_candidate = {});

// The calibration table of the checked rows, in row order: peak number (row + 1), frequency,
// theoretical m/z (the measured one when theoretical_from_measured, else 0), measured m/z (the
// row's position by the spectrum's present law), error 0, scaled abundance, abundance relative
// to range_max and S/N.
CalibrationTable autocal_calibration_table(const ScanParams& spectrum,
                                           const std::vector<BatchListItem>& items,
                                           const std::vector<bool>& checked,
                                           bool theoretical_from_measured, double range_max);

// Re-masses the rows from their frequencies by the law with A and B (per volt) and the
// spectrum's trap voltage: the row's m/z, and its position by the spectrum's law (which should
// already be the new one). Rows without a positive frequency keep theirs.
void autocal_remass_items(const ScanParams& spectrum, std::vector<BatchListItem>& items, double a,
                          double b);

enum class AutocalStatus {
    calibrated,
    too_few_peaks,      // fewer than two checked rows found a reference
    zero_trap_voltage,  // B = slope / |V| has no value
    fit_failed,         // no spread in 1/f, or a result that is not finite
};

struct AutocalResult {
    AutocalStatus status = AutocalStatus::too_few_peaks;
    std::vector<bool> checked;  // one flag per row
    int checked_count = 0;
    CalibrationTable table;  // the checked rows; errors blank unless calibrated
    // The spectrum's coefficients afterwards: the fit's, or its own when not calibrated.
    double a = 0;
    double b = 0;
    double rms = 0;      // ppm over the rows with a reference; 0 unless calibrated
    std::string reason;  // why the file was not calibrated; empty when it was
};

// The whole calibration of one file: match, table, references, fit, and when it succeeds the
// law written into the spectrum (type 0, A, B) and the rows re-massed. A file that cannot be
// calibrated keeps its own law and rows. range_max: the finder's largest intensity. With the
// S/N filter, rows whose S/N is below sn_min take no part in the matching.
AutocalResult autocalibrate_batch_peaks(ScanParams& spectrum, std::vector<BatchListItem>& items,
                                        const std::vector<double>& references,
                                        const AutocalTolerance& tolerance, double range_max,
                                        bool sn_filter = false, float sn_min = 0);
