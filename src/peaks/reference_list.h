// Calibration reference lists (".ref" files of true m/z values), matching them against
// measured peaks, and the files the calibration panel saves (reference list and CSV table).
#pragma once

#include "peaks/calibration.h"

#include <string>
#include <string_view>
#include <vector>

// Capacities of the callers' reference arrays.
inline constexpr int kRefListLoadMax = 100;      // the calibration panel's Load
inline constexpr int kRefListPeakListMax = 260;  // the peak list's calibrate command
inline constexpr int kRefListKendrickMax = 256;  // the Kendrick list's calibrate command

// Does measured m/z m match reference mass q? units != 0: |m - q| < q x limit x 1e-6 (ppm);
// units 0: |m - q| < limit (m/z).
bool masses_match(double measured, double reference, double limit, int units);

// The masses of a reference list's text, in file order, at most max_count of them. Lines
// shorter than 3 characters or starting with ';' or '[' are skipped, and so are lines with no
// number at their start (blanks skipped) and the value 0. Only the first 255 characters of
// a line count. Accepts CR LF and LF.
std::vector<double> parse_reference_list(std::string_view text, int max_count);

// Reads a reference list file line by line. Returns 1; -1 when it cannot be opened, -2 when a
// line is longer than 64 KiB (no reference list), -3 when memory ran out (no message).
int read_reference_list(const std::string& path, int max_count, std::vector<double>& masses);

// What a user is told of a reference list that yielded no mass, for instance one whose lines
// begin with a name: "No m/z values were read from FILE: each line must begin with the m/z".
std::string no_reference_masses_text(const std::string& path);

// Asks for a reference list ("Choose calibration reference file to use") and reads at most
// max_count masses from it. Returns 1, or -1 when the user cancels, the file cannot be opened
// ("Calibration error" / "Could not open calibration data file") or it yields no mass
// ("Calibration error" / no_reference_masses_text).
int OpenCalFile(int& count, std::vector<double>& masses, int max_count);

// For every reference mass, the peak whose m/z matches it most closely (the first of equals),
// if any. The result holds one flag per peak: true = check it as a calibrant. Several
// references may pick the same peak; nothing is unchecked.
std::vector<bool> match_references_to_peaks(const std::vector<double>& references,
                                            const std::vector<double>& peak_mz, double limit,
                                            int units);

// Fills the theoretical m/z of every row that has none yet (not above 0.5) with the matching
// reference mass closest to its measured m/z (the first of equally close ones).
void assign_theoretical_masses(CalibrationTable& table, const std::vector<double>& references,
                               double limit, int units);

// How far the measured m/z of the rows lie from their closest reference, at best, in the units
// of masses_match (ppm of the reference, or m/z); not a number without rows or references.
double closest_reference_distance(const CalibrationTable& table,
                                  const std::vector<double>& references, int units);

// What a user is told when no checked peak matched a mass of its series: "No checked peak lies
// within 1.0 ppm (AUTOCALMASSERRORLIMIT in dadereri.ini) of its series mass; the closest is
// 1.2 ppm off". The closest is shown with the decimals that tell it from the limit.
std::string no_series_match_text(double limit, int units, double closest);

// A mass as the reference list holds it: the shortest text that reads back as the same double,
// always with a decimal point or an exponent (so at least 3 characters), in fixed-point
// notation unless that would take more than 40 characters.
std::string format_reference_mass(double mass);

// The reference list of a table: its header line, then each row's theoretical m/z.
std::string format_reference_list(const CalibrationTable& table);
// The calibration table as CSV: title, column names, one line per row.
std::string format_calibration_csv(const CalibrationTable& table);

// Writers: the text above, through a temporary file renamed over the target. false when the
// file cannot be written (the target is then left as it was).
bool write_reference_list(const std::string& path, const CalibrationTable& table);
bool write_calibration_csv(const std::string& path, const CalibrationTable& table);
