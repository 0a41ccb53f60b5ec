// The texts and positions of the peak labels and the rows of the H/D-exchange helper, as plain
// data: the panel code draws and lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datafiles/scan_params.h"
#include "peaks/peak_list_rows.h"

// The number at the start of a list label; 0 when there is none.
double leading_number(const std::string& label);

// A peak label: m/z rounded to `mz_decimals` (1 to 5; any other value: the nearest integer),
// the abundance to one decimal (`abundance_mode` 1), two (2) or the nearest integer (any other),
// and the text "%f, %f" of the two.
struct PeakLabel {
    double x = 0;
    double y = 0;
    std::string text;
};
PeakLabel peak_label(double mz, double abundance, int mz_decimals, int abundance_mode);

// One row of the H/D helper.
struct HDRow {
    int number = 0;
    double mz = 0;
    double spacing = 0;  // to the previous row's m/z, 0 for the first
    double frequency = 0;
    double relative = 0;  // % of y_ref
    double scaled = 0;
    double resolving_power = 0;
};
// The rows of the peak list as the visible list shows them: m/z by the spectrum's calibration
// (its records' `mz` for spectra with their own m/z axis).
std::vector<HDRow> hd_rows(const std::vector<HiddenPeakValues>& values, const ScanParams& spectrum,
                           double y_ref, double scale);
// The abundance-weighted centre m/z; none for no rows or abundances summing to 0.
std::optional<double> hd_centre(const std::vector<HDRow>& rows);
// The helper list's row text, columns placed with "\033pNNc" escapes.
std::string hd_row_text(const HDRow& row);
