// The Kendrick and formula-assignment records as a comma-separated table: a short header that
// describes the spectrum and the search, one row per peak (the odd block, then the even block),
// in one of three column layouts. Lines end in CR LF, as the laboratory's other files do.
#pragma once

#include "datafiles/scan_params.h"
#include "formula/kendrick.h"

#include <string>
#include <vector>

// The column layouts: absolute abundances, relative abundances, and the calibrant columns
// (calibrant flag, frequency, S/N, theoretical mass and error; m/z always with 6 decimals).
enum KendrickCsvLayout {
    kendrick_csv_absolute = 0,
    kendrick_csv_relative = 1,
    kendrick_csv_calibrant = 2,
};

// Stands in the row of the first separator before the even block.
inline const std::string kKendrickCsvSeparator = "     " + std::string(116, '*');

// What the table takes from outside the records and the spectrum.
struct KendrickCsvSettings {
    int layout = kendrick_csv_absolute;
    int mz_decimals = 5;  // m/z decimals of layouts 0 and 1 (the peak search's display precision)
    double search_low_mz = 0;
    double search_high_mz = 0;
    double noise_threshold = 0;
    double peak_threshold = 0;
    // The FWHM (m/z) of each peak-value row, by row; a record whose row is past the end, or
    // whose width is not above 0, keeps the resolving power it was built with.
    std::vector<double> widths;
    // The walking segments of the current spectrum (none: every calibrant flag is 0).
    std::vector<calpair> segments;
};

// The automatic file name: the data path less its last four characters, then "_preprocessed.csv"
// (1), "_processed.csv" (2), "_save3.csv" (3) or nothing (any other value). Empty when the path
// has four characters or fewer: there is no name to strip.
std::string kendrick_csv_name(int auto_name, const std::string& data_path);

// The height-weighted mean m/z of the spectrum's peaks under its calibration (a spectrum with
// its own m/z axis: the peaks' m/z); not a number without peaks or heights.
double kendrick_centre_of_mass(const ScanParams& spectrum);

// Rows written: the spectrum's peak count, never more than the records.
struct KendrickCsvRows {
    int odd = 0;
    int even = 0;
};
KendrickCsvRows kendrick_csv_rows(const ScanParams& spectrum, const KendrickList& odd,
                                  const KendrickList& even);

// The calibrant flag of every row written, odd rows first: 1 where the record's peak is the
// calibrant that the next unused segment was built from.
std::vector<int> kendrick_calibrant_flags(const KendrickList& odd, const KendrickList& even,
                                          const KendrickCsvRows& rows,
                                          const std::vector<calpair>& segments);

// The whole file's text.
std::string format_kendrick_csv(const ScanParams& spectrum, const KendrickList& odd,
                                const KendrickList& even, const KendrickCsvSettings& settings);

// Writes the text through a temporary file beside `path`, renamed over it only when whole.
// false when it could not be written (the target is then untouched).
bool write_kendrick_csv(const std::string& path, const ScanParams& spectrum,
                        const KendrickList& odd, const KendrickList& even,
                        const KendrickCsvSettings& settings);
