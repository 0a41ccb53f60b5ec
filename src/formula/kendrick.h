// Kendrick mass-defect records and CH2 homologous series: the peak list becomes one record per
// peak, split by the parity of the nominal Kendrick mass, and each parity is grouped into series
// of peaks a whole number of CH2 apart whose abundances change smoothly.
#pragma once

#include "datafiles/scan_params.h"
#include "formula/formula_hit.h"
#include "peaks/peak_list_rows.h"
#include "platform/base/timing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// m/z to Kendrick mass (CH2 = 14 exactly).
inline constexpr double kKendrickFactor = 1.0011177;
// The series numbers and the renumbering use this as "no series seen".
inline constexpr int kNoSeriesMarker = 1000000;

struct KendrickRecord {
    std::int32_t assigned = 0;    // 0 No Hit, 1 one formula, >1 candidates, <0 isotopologue
    std::int32_t kmd = 0;         // Kendrick mass defect x 1000, rounded
    std::int32_t peak_index = 0;  // row of the peak-value lists
    std::int32_t z_star = 0;      // (nominal Kendrick mass mod 14) - 14: -14 .. -1
    std::int32_t series = -1;     // series within its parity array, -1 until walked
    std::int32_t isotope_code = 0;
    double dbe = 0;
    double theoretical_mass = -1;
    double confidence = 0;
    double mz = 0;
    double rel_abundance = 0;    // height x 100 / the reference maximum
    double resolving_power = 0;  // m/z / FWHM, 0 without a width
    std::string formula;         // "No Hit" after an unsuccessful assignment
    std::string class_text;
    std::unique_ptr<FormulaHit> hit;  // meaningful while `assigned` is not 0
    float sn = 0;
    double height = 0;
    double ppm_error = 1000;  // 1000: none
    double frequency = 0;
    std::array<std::int32_t, 4> isotope_flags = {};  // 13C, 2x13C, 34S, 34S+13C
};

// One parity's records and series.
struct KendrickList {
    int count = 0;
    // First record of series 0 .. series_count - 1, then the index of the last record
    // (count - 1; -1 for an empty list).
    std::vector<int> series_starts;
    std::vector<KendrickRecord> array;
    int series_count = 0;
};

// What a record's m/z gives: the parity of floor(K), kmd and z_star from the nearest integer N.
struct KendrickNumbers {
    bool odd = false;
    int kmd = 0;
    int z_star = -14;
};
KendrickNumbers kendrick_numbers(double mz);

// The series-walk settings: ppm tolerance, abundance window as fractions (0.5 = 50 %).
struct KendrickGrouping {
    double ppm = 1.0;
    double abund_high = 0.5;
    double abund_low = 0.5;
};

// The record of peak-value row `index`: m/z from the row's position under the spectrum's law (a
// spectrum with its own m/z axis: its PeakRecord's m/z), the width of PeakRecord `index` (the
// row's own FWHM beyond the records), relative abundance against `reference_max`.
KendrickRecord make_kendrick_record(const HiddenPeakValues& row, int index,
                                    const ScanParams& spectrum, double reference_max);

// The abundance reference: `reference_max` when above 0, else the largest height of the first
// `count` rows (0 when none is above 0).
double kendrick_reference_max(double reference_max, const std::vector<HiddenPeakValues>& rows,
                              int count);

// Steps 5 to 11 of the analysis, no panels: the records of the first `peak_count` rows (at most
// the rows held) into the two lists, their series walked (over the rows in m/z order, whatever
// order the list holds them in), sorted and numbered. 0, or -1 when an
// array could not be allocated (both lists empty, after the message line and `wait`(4)).
int kendrick_calculate(const std::vector<HiddenPeakValues>& rows, int peak_count,
                       const ScanParams& spectrum, double reference_max,
                       const KendrickGrouping& grouping, KendrickList& odd, KendrickList& even,
                       void (*wait)(double) = Delay);

// Walks series `series` from record `seed` of `list`, taking members a CH2 apart below and
// above; taken records get `series` and a work entry of 0. The number of steps that found a
// member, the seed included.
int assign_kendrick_series(KendrickList& list, int seed, std::vector<double>& work, int series,
                           double ppm, double abund_high, double abund_low);
// Puts the records in m/z order (stably), then seeds and walks every series of one list (seeds
// by decreasing height; records of height 0 or below, or without a height, then in m/z order).
// The number of series.
int sort_kendrick_list(KendrickList& list, double ppm, double abund_high, double abund_low);
// Orders the records by series, then m/z (stable).
void sort_by_series(KendrickList& list);
// Numbers the series 0, 1, ... in order and builds series_starts; the series count.
int number_kendrick_series(KendrickList& list);

// The program's lists (formula_state.h), as the analysis names them.
int SortKendrick2(double ppm, double abund_high, double abund_low);
int AssignKendrickEven(int seed, std::vector<double>& work, int series, double ppm,
                       double abund_high, double abund_low);
int AssignKendrickOdd(int seed, std::vector<double>& work, int series, double ppm,
                      double abund_high, double abund_low);
int Set_KMD_series_by_flag();
// series ascending, then m/z ascending; equal keys give -1 (so it is no sort order: the lists
// are sorted by sort_by_series, in the same order).
int compar1(const KendrickRecord& a, const KendrickRecord& b);
