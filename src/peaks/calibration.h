// Mass calibration: the two-term law fit over a table of calibrants, the walking (segmented)
// calibration built from it, and its application to a spectrum record and its peak list.
// Plain functions on records and tables; the calibration panel is a thin layer over them.
#pragma once

#include "datafiles/scan_params.h"

#include <limits>
#include <optional>
#include <vector>

// Tesla per unit of A: the field strength shown beside A.
inline constexpr double kTeslaPerA = 6.512114795548e-8;
// Half and whole mass step of a CH2 ladder, the calibrants of a ladder calibration.
inline constexpr double kCh2HalfStep = 7.00782503;
inline constexpr double kCh2Step = 14.01565006;
// Bounds of the outermost walking segments.
inline constexpr double kFirstSegmentStartFreq = 1e99;
inline constexpr double kLastSegmentEndMz = -1.0;

double field_from_a(double a);      // T = A x 6.512114795548e-8
double a_from_field(double tesla);  // A = T / 6.512114795548e-8

// One row of the calibration table (eight columns, in the table's order).
struct CalibrantRow {
    int peak_number = 0;                                          // 1-based peak-list number
    double frequency = 0;                                         // Hz
    double theoretical = 0;                                       // true m/z; <= 0: not assigned
    double measured = 0;                                          // m/z by the current law
    double error_ppm = std::numeric_limits<double>::quiet_NaN();  // NaN: blank cell
    double scaled_abundance = 0;
    double relative_abundance = 0;  // %
    double sn = 0;
};
using CalibrationTable = std::vector<CalibrantRow>;

// A row takes part in the fit, the RMS and the walking segments only with a theoretical m/z
// and a positive frequency: anything else would divide by zero or fit against nothing.
bool calibrant_usable(const CalibrantRow& row);
int usable_calibrant_count(const CalibrationTable& table);

// m/z of frequency f under the two-term law, B per volt: (A + B|V|/f) / f.
double law_mz(double a, double b, double trap_voltage, double f);
// The frequency at which the two-term law gives m/z m: (A + sqrt(A^2 + 4 m B |V|)) / (2m).
double law_frequency(double a, double b, double trap_voltage, double mz);

struct LawFit {
    bool ok = false;
    double a = 0;
    double b = 0;  // per volt
};
// Least squares of y = m f against x = 1/f over the usable rows: A = intercept,
// B = slope / |V|. Fails with fewer than 2 usable rows, no spread in 1/f, V = 0 or a
// non-finite result.
LawFit fit_calibration_law(const CalibrationTable& rows, double trap_voltage);

// Recomputes the measured m/z of every row with a positive frequency and the ppm error of
// every usable row (others get a blank error); returns the RMS of the errors over the
// usable rows (0 when there are none).
double update_calibration_table(CalibrationTable& table, double a, double b, double trap_voltage);

// The Calculate command on a table: the fit, the measured m/z, errors and RMS. With a
// walking calibration of two points per segment every usable row then shows its
// theoretical m/z and error 0, since each segment passes through its two calibrants.
// Messages ("Trap Plate Voltage Error", "Calibration Error") go through MessagePopup.
struct CalculateResult {
    enum Status { ok, zero_trap_voltage, fit_failed } status = fit_failed;
    double a = 0;
    double b = 0;
    double field = 0;
    double rms = 0;
};
CalculateResult calculate_calibration(CalibrationTable& table, double trap_voltage, bool walking,
                                      int points_per_segment);

// Sort entry of the calibration table: a measured m/z and the row it came from.
struct MassIndex {
    double mz = 0;
    int row = 0;
};
// -1 when a's m/z is smaller, 1 when larger, 0 when equal (NaN sorts after every number).
int MassIndexSort(const MassIndex& a, const MassIndex& b);
// Sorts the table ascending by measured m/z (heap sort; equal m/z end in no fixed order).
void sort_table_by_measured(CalibrationTable& table);

// Two-point segments over the usable rows, taken in the table's order (sort it first):
// segment j joins calibrants j and j+1 exactly. A segment whose fit fails keeps A and B.
std::vector<calpair> build_two_point_segments(const CalibrationTable& table, double trap_voltage,
                                              double a, double b);
// Ladder segments of p >= 3 calibrants each over the usable rows in the table's order.
std::vector<calpair> build_ladder_segments(const CalibrationTable& table, int points_per_segment,
                                           double trap_voltage, double a, double b);

// What the Apply command asks for.
struct CalibrationRequest {
    double a = 0;
    double b = 0;
    bool walking = false;
    int points_per_segment = 2;
    int mode = 0;  // 2: a walking calibration is marked type 5, else type 4
};
enum class ApplyOutcome {
    refused,    // the spectrum has its own m/z axis; it was told and nothing changed
    plain,      // type 0 with A and B, no segments
    walking,    // type 4 or 5 with segments
    unchanged,  // walking with fewer than 2 points per segment: nothing to build
};
// Writes the calibration into the record. For two-point segments the table is sorted by
// measured m/z first (the panel shows it sorted). n is the number of usable rows; walking
// with n <= p gives a plain calibration.
ApplyOutcome apply_calibration_to_record(ScanParams& spectrum, CalibrationTable& table,
                                         const CalibrationRequest& request);

// New m/z of every peak of the hidden peak list from its frequency: the plain law when there
// are no segments, else the segments as the walking calibration converts them (p = 2: exact
// at segment bounds). Rows no law or segment holds (and rows with a frequency <= 0) get
// nothing and keep their old m/z. Prints the segment table to the console for p != 2.
std::vector<std::optional<double>> remass_peaks(const std::vector<double>& frequencies, double a,
                                                double b, double trap_voltage,
                                                const std::vector<calpair>& segments,
                                                int points_per_segment);

// Recalibrate Special: the target takes the source's A, B and calibration type, and drops
// its own segments, so it converts by the copied law.
void copy_calibration(const ScanParams& source, ScanParams& target);
