// Histogram estimate of the baseline and noise width of a spectrum window.
#pragma once

#include <cstddef>

#include "datafiles/scan_params.h"

// Number of intensity levels of the noise histogram.
inline constexpr int noise_histogram_levels = 100;

// Baseline (the densest intensity) of the window `width` m/z wide around `centre_mz`;
// writes half the width of the intensity distribution at half its height to *noise.
// A window that holds no point, or a width <= 0, gives baseline 0 and noise 0.
// Reads the record only; safe on any thread.
double CalculateNoise(const ScanParams* spectrum, double centre_mz, double* noise, double width);

// The points of the window CalculateNoise estimates: false (and a count of 0) when the window
// holds no point or the width is not above 0.
bool noise_window_points(const ScanParams* spectrum, double centre_mz, double width,
                         std::size_t* first, std::size_t* count);

// The steps after the window is cut out, for callers that build their own window:
// median, standard deviation (n - 1 form, summed in blocks: see noise_step_block) and a level
// step of sd / half_width.
double histogram_noise(const double* window, int count, double half_width, double* noise);
// The same estimate, value for value, of a window of single-precision points read in place:
// the peak search's windows run to millions of points and are not copied.
double histogram_noise(const float* window, std::size_t count, double half_width, double* noise);

// The pieces of the single-precision estimate, in the order it runs them, for callers that
// spread one window's work over several threads. The level counts are whole numbers, so a
// window counted in parts and summed gives exactly the counts of the whole.
using NoiseLevelCounts = long long[noise_histogram_levels + 1];
// Median of the window (the mean of the two middle values for an even count).
double noise_window_median(const float* window, std::size_t count);
// The level step: the window's standard deviation (n - 1 form) over half_width.
double noise_level_step(const float* window, std::size_t count, double half_width);
// The standard deviation's sums run over blocks of this many points, each block in order and
// the blocks' sums in order: the blocks of a long window may be summed on several threads with
// the same value, and a window of one block has StdDev's own.
inline constexpr std::size_t noise_step_block = std::size_t{1} << 17;
// The pieces of noise_level_step for such callers: a block's sum of its points, and of their
// squared distances from the window's mean; the mean from the blocks' sums in order, and the
// step from their squares in order.
double noise_block_sum(const float* points, std::size_t count);
double noise_block_squares(const float* points, std::size_t count, double mean);
double noise_mean_from_blocks(const double* sums, std::size_t blocks, std::size_t count);
double noise_step_from_blocks(const double* squares, std::size_t blocks, std::size_t count,
                              double half_width);
// Adds to counts[k] the points whose first level above them is k (k = 100: none).
void count_noise_levels(const float* points, std::size_t count, double median, double step,
                        NoiseLevelCounts counts);
// The estimate from the summed counts of the whole window.
double noise_from_level_counts(const NoiseLevelCounts counts, double median, double step,
                               double* noise);

// The tail of every histogram estimate: `hist` is the cumulative histogram over the levels
// max(0, median + (k - 50) * step); it is smoothed in place, differentiated, and the level of
// the steepest rise is the baseline, returned. *noise receives half the number of levels whose
// slope exceeds half the steepest, times the step.
double noise_from_histogram(double hist[noise_histogram_levels], double median, double step,
                            double* noise);
