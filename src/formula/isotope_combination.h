// Whole-molecule isotope patterns from the per-element compositions of isotope_pattern.h: every
// combination of one kept composition per element, its mass, probability and nominal shift,
// the ones below a cut-off dropped, the rest grouped by shift into peaks, and a stick outline.
#pragma once

#include "formula/isotope_pattern.h"

#include <cstdint>
#include <vector>

struct IsotopeCombination {
    double mass = 0;
    double probability = 0;
    std::int32_t shift = 0;
    std::vector<IsotopeComposition> parts;  // the chosen composition of each element
};

// All combinations with one shift.
struct IsotopePeak {
    std::int32_t shift = 0;
    double probability = 0;  // summed
    double mass_sum = 0;     // probability-weighted mass sum (mass_sum / probability: the mean)
    int count = 0;           // combinations
    double min_mass = 0;
    double max_mass = 0;
};

using IsotopeCombinations = std::vector<IsotopeCombination>;
using IsotopePeaks = std::vector<IsotopePeak>;

// The product of the first elementCount elements' kept counts (64 bits), or -1 when it
// overflows or when that many combinations could not be held in memory.
std::int64_t isotope_combination_total(const IsotopeArray& elements, int elementCount);

// Every combination of the elements' kept compositions, the last element's counter turning
// fastest. 0, or -1 (nothing allocated, *total 0) when the total is refused.
int MergeMultElements(const IsotopeArray& elements, int elementCount,
                      IsotopeCombinations& combinations, std::int64_t* total);

// The cartesian-product walk behind MergeMultElements: fills combinations[0..] from `places`
// (one counter per element) on. The number written.
std::int64_t RecurseFill(const IsotopeArray& elements, std::vector<int>& places,
                         IsotopeCombinations& combinations);
// Advances the counters like an odometer (the last fastest), resetting exhausted ones. false
// when every combination has been visited.
bool BackTrackPlaces(std::vector<int>& places, const IsotopeArray& elements);
// The chosen compositions of `places` into the combination's list.
void FillEndList(const IsotopeArray& elements, const std::vector<int>& places,
                 IsotopeCombination& combination);

// Orders each element's kept compositions by shift (stable).
void SortCombinations(IsotopeArray& elements, int count);

// Mass, probability (product) and shift of one combination from its parts.
void SumResults(IsotopeCombination& combination);
// Drops the combinations below `cutoff`, moving the last one into each gap (and testing it).
// The number left.
std::int64_t CullResults(IsotopeCombinations& combinations, double cutoff);
// By shift ascending, combinations of one shift in their order (stable).
void SortResults(IsotopeCombinations& combinations);
// One peak per distinct shift of the sorted combinations.
IsotopePeaks CreateFinalList(const IsotopeCombinations& combinations);
// The index of the peak with this shift, or -1.
int LookupPosition(const IsotopePeaks& peaks, std::int32_t shift);

// Sums, culls, sorts and groups the combinations into peaks. 0.
int CalculateResults(IsotopeCombinations& combinations, std::int64_t total, IsotopePeaks& peaks,
                     int* peakCount, int elementCount, double cutoff);

// The stick outline of the peaks: five points each (base, half height, apex, half height,
// base), widths of at least 0.001 u, and the m/z range it spans with its margins.
struct IsotopeOutline {
    std::vector<double> x, y;
    double min_mz = 0, max_mz = 0;
};
IsotopeOutline isotope_outline(const IsotopePeaks& peaks);
// Builds the outline and prints "Minmz %f   Maxmz %f\n"; draws nothing. 0.
int PlotFinal(const IsotopePeaks& peaks, int count);

// Release the combinations and the peaks. 0.
int KillResults(IsotopeCombinations& combinations);
int KillFinal(IsotopePeaks& peaks);
