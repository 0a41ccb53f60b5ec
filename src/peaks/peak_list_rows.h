// The rows of the peak-value lists and of the visible peak list, as plain data: the panel
// code puts them into the list controls.
#pragma once

#include <string>
#include <vector>

#include "datafiles/scan_params.h"

// The values of one row of the hidden lists, as the visible list is rebuilt from them.
struct HiddenPeakValues {
    int number = 0;        // list 2: value and "%i" label
    double position = 0;   // list 7 value; label the m/z
    double frequency = 0;  // list 8
    double height = 0;     // lists 9 and 11 value; labels relative and scaled abundance
    double sn = 0;         // list 10
    double fwhm = 0;       // list 12 value (m/z); label the resolving power
};

// One peak's row in every list: the item values of the hidden value lists, their labels,
// and the text of the visible list's row (columns placed with "\033pNNc" escapes).
struct PeakValueRow : HiddenPeakValues {
    std::string number_label;
    std::string centroid_label;
    std::string frequency_label;
    std::string abundance_label;
    std::string sn_label;
    std::string scaled_label;
    std::string fwhm_label;
    std::string visible;  // the visible list's row; its item value is `number`
};

// Row of the visible list after a search: number, m/z with `mz_decimals` decimals,
// frequency, relative abundance, scaled abundance, resolving power and S/N.
std::string visible_search_row(int number, double mz, double frequency, double relative,
                               double scaled, double resolving_power, double sn, int mz_decimals);
// The short row without S/N and with m/z to four decimals (lists read from a file).
std::string visible_short_row(int number, double mz, double frequency, double relative,
                              double scaled, double resolving_power);

// The largest height of the peaks (0 for none): the base peak of a list just found.
double base_peak_height(const std::vector<PeakRecord>& peaks);
// The 100 % height of relative abundances: the list's base height when one is set (above 0),
// else `fallback` (the record's largest value).
double abundance_reference(double base_height, double fallback);

// The rows of a search result: relative abundance 100*height/abundance_base.
std::vector<PeakValueRow> search_value_rows(const std::vector<PeakRecord>& peaks,
                                            double abundance_base, double scale, int mz_decimals);

// The rows of a search of a spectrum with its own m/z axis: relative abundance 100*height/y_ref,
// frequency and S/N 0, short visible rows.
std::vector<PeakValueRow> profile_value_rows(const std::vector<PeakRecord>& peaks, double y_ref,
                                             double scale);

// The visible rows rebuilt from the hidden values (after recalibration and deletions): m/z
// of the centroid by the current spectrum's calibration (its record's `mz` for spectra with
// their own m/z axis), relative abundance 100*height/y_ref.
std::vector<std::string> rebuild_visible_rows(const std::vector<HiddenPeakValues>& values,
                                              const ScanParams& current, double y_ref, double scale,
                                              int mz_decimals);

// The rows that show the stored records of a peak-list spectrum: S/N list 12.0, centroid
// value the position rounded down, short visible rows.
std::vector<PeakValueRow> stored_peak_rows(const ScanParams& spectrum);

// Whether the spectrum is a peak list read from a file that holds no S/N: a stick list whose
// records all carry S/N 0, which its rows show as 12.0 each.
bool stored_list_without_sn(const ScanParams& spectrum);
