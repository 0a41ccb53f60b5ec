// Charge determination of one peak of a spectrum region (spectrum_region.h): the extent of a
// peak, the noise threshold around it, and three ways to find its charge: from the spacing of
// resolved isotope peaks (low charges), from the ladder of charge states of one molecule (high
// charges, where the isotopes are not resolved), and from both. The region deconvolution applies
// them peak by peak; "Charge & Mass" applies the low-charge method to the tallest peak.
//
// Every rule walks the region with m/z falling as the index rises. Indices handed in must lie
// inside the region; nothing here reads outside it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr double kIsotopeSpacing = 1.00335;  // 13C - 12C
inline constexpr double kLadderProton = 1.00727647;
inline constexpr int kPeakHalfWidth = 16;
inline constexpr double kNeighbourReach = 1.1;  // m/z
inline constexpr int kChargeCap = 32;
inline constexpr double kThresholdWindow = 4.0;        // m/z on either side of the peak
inline constexpr double kDefaultMassAccuracy = 100.0;  // ppm

// What the charge methods read: the region, its used flags (one per point, 0 = free; empty when
// the command keeps none: every point is free), the mass accuracy of the high-charge height
// lookup and the ion polarity.
struct ChargeRegion {
    std::span<const double> mz;
    std::span<const float> y;
    std::span<const std::int16_t> used;
    double accuracy_ppm = kDefaultMassAccuracy;
    int polarity = 1;
    int count() const { return static_cast<int>(mz.size()); }
    bool is_used(int i) const { return used_as(i) != 0; }
    // The charge of the envelope that took point i; 0 while it is free.
    int used_as(int i) const { return used.empty() ? 0 : used[static_cast<std::size_t>(i)]; }
};

// The extent [left, right] of the peak at `start`: toward lower indices until a valley (judged on
// two-point sums) below `threshold`, toward higher indices until one judged on single points,
// each side at most `half_width` points; both stay inside the region.
void find_peak(std::span<const float> y, int start, int half_width, float threshold, int& left,
               int& right);

// The noise threshold over lo..hi: the peaks are cut out one by one, tallest first, until the
// tallest point left lies within 3 standard deviations (population) of the mean of the points
// left; the threshold is that point's height, or the base level of the tallest peak when higher.
// `mean` and `sd` describe the points left. A range without a positive value, or one whose points
// all get cut out, ends at once.
float auto_find_threshold(std::span<const float> y, int lo, int hi, double& mean, double& sd);

// The top of the peak that point q belongs to: the highest point met walking up to 15 points
// toward higher indices and then up to 16 toward lower ones, each walk while the values exceed
// y[q]; q itself when none is higher.
int climb_to_top(std::span<const float> y, int q);

// The largest charge worth testing for the peak at i0 (threshold t): from the distance to the
// nearest peak above t within 1.1 m/z on either side, at most 32; 0 when there is none.
int largest_charge_to_test(const ChargeRegion& r, int i0, float t);

// Score of charge z from the isotope peaks expected 1.00335/z apart on both sides of i0.
double score_low_charge(const ChargeRegion& r, int i0, int z, float t, bool honour_used);
// Score of charge z from the other charge states of the same molecule.
double score_high_charge(const ChargeRegion& r, int i0, int z, float t);
// How many of those other charge states the walk of that score finds above `level` (t when lower)
// within the mass accuracy: free, or taken by an envelope of the state's own charge.
int ladder_states_found(const ChargeRegion& r, int i0, int z, float t, float level = 0);
// The tallest free point within the mass accuracy of `index`, starting from y[index] (t when
// `index` is used). With `state` above 0 a point taken by an envelope of charge `state` counts as
// free: looking for the molecule's state of that charge, the envelope accepted there is that state.
float get_max_height(const ChargeRegion& r, int index, float t, int state = 0);

// The charge of the peak at i0: -1 when y[i0] is below t or (low and mixed) no neighbouring peak
// exists, 0 when no charge scores above 0, else the best-scoring charge. In the high-charge
// method an even charge whose ladder has its every other state many times weaker than the states
// beside it (a dimer between a monomer's states) is no candidate when half the charge has a
// ladder too, and a state taken by an envelope of that very charge counts with its height.
int determine_low_charge(const ChargeRegion& r, int i0, float t, bool honour_used);
int determine_high_charge(const ChargeRegion& r, int i0, float t, double max_mass_kda);
int determine_mixed_charge(const ChargeRegion& r, int i0, float t);
// Whether a ladder of charges above the mass limit scores better than charge z at i0: the molecule
// may weigh more than the limit lets the high-charge method try, which then takes a ladder of
// every second or third state of it (a fraction of its mass).
bool ladder_beyond_limit(const ChargeRegion& r, int i0, float t, double max_mass_kda, int z);
// The charges 1 .. this that the high-charge method tests at m/z `mz` (mass limit in kDa).
int high_charge_limit(double mz, double max_mass_kda);

// The noise threshold of the peak at p over the points within 4 m/z of it. When the peaks there
// leave fewer than 32 points to measure the noise on, the reach doubles until they do or the
// window holds the whole region; when even that leaves none, the quieter half of the region's
// points (at or below their median) is the noise, and the threshold lies 3 deviations above it.
// The deviation is at least a third of the way from the mean up to the smallest non-zero
// intensities (a tenth of them lie lower), and the threshold at least 3 deviations above the
// mean: a list cut at a level keeps no noise below it, and its zeros have no spread.
struct LocalThreshold {
    int lo = 0, hi = -1;  // the points it was taken over
    float threshold = 0;
    double mean = 0;
    double sd = 0;
    // The region holds no point beside its peaks: the noise was taken from the peaks' own points.
    bool from_peak = false;
};
LocalThreshold local_threshold(const ChargeRegion& r, int p);

// The tallest point of the region (first of equal ones; 0 when none is above 0).
int tallest_point(std::span<const float> y);

// "Charge & Mass": the tallest peak, its local threshold and its charge by the low-charge method
// with the used flags ignored.
struct ChargeMassResult {
    int peak = 0;
    LocalThreshold level;
    int charge = 0;
};
ChargeMassResult charge_and_mass(const ChargeRegion& r);

// The label of a peak: "%10.4f (%d+)" of (mz - 1.0) * z and z; kNoChargeLabel for a charge
// below 1 (none found).
inline constexpr const char* kNoChargeLabel = "No charge found";
std::string charge_label(double mz, int z);
