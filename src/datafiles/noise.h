// Histogram estimate of the baseline and noise width of a spectrum window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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
// The pieces of noise_level_step for such callers, which sum each block themselves (its points
// in order, then their squared distances from the window's mean in order): the mean from the
// blocks' sums in order, and the step from their squares in order.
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

// Order-preserving integer keys of floats: for values that are not NaN, a < b exactly when
// float_key(a) < float_key(b) (-0 just below +0). key_float turns a key back.
inline uint32_t float_key(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
inline float key_float(uint32_t key)
{
    const uint32_t u = (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The median of a window as noise_window_median gives it, by the order keys of its points: a
// counting pass over the keys' high 16 bits, then one over the low 16 bits of the keys of the one
// or two high values that hold the middle ranks; no copy of the points. The window may be cut into
// parts whose passes run on different threads, each part counting into its own counts;
// between() and value() run on one thread after all parts' passes.
struct KeyMedian {
    static constexpr std::size_t buckets = 65536;
    // The high value of a middle rank, and the rank's place among the points of that value.
    struct Rank {
        uint32_t high = 0;
        std::size_t rest = 0;
    };
    const float* w;
    std::size_t n;
    int parts;
    std::vector<std::vector<uint32_t>>& counts;  // each part's, kept by the caller
    Rank upper, lower;
    bool two = false;  // the middle ranks lie in two high values
    // The parts start at multiples of this many points (the last one ends at the window's end).
    std::size_t align = 1;

    KeyMedian(const float* points, std::size_t count, int part_count,
              std::vector<std::vector<uint32_t>>& storage);
    // Points b..e-1 of part p.
    void range(int p, std::size_t* b, std::size_t* e) const;
    // The first pass over part p, its counts cleared first.
    void first_pass(int p);
    // The first pass over points b..e-1 into part p's counts (buckets entries), not cleared.
    void count_high(int p, std::size_t b, std::size_t e);
    // After every first pass: the parts' counts summed into part 0's and the middle ranks
    // located. false when the window holds an infinity or a NaN, whose keys do not order as the
    // values compare: the median is then noise_window_median's own.
    bool between();
    // The second pass over part p, its counts started afresh.
    void second_pass(int p);
    // The counts of the second pass over `count` points into c, each point handed to each(v) in
    // order as well: the keys of the points of the one or two high values are gathered first,
    // without a branch, as which points those are is as good as random.
    template <class Each>
    void count_low(const float* points, std::size_t count, uint32_t* c, Each&& each) const
    {
        const uint32_t other = two ? lower.high : upper.high;
        constexpr std::size_t block = 4096;
        uint32_t found[block];
        for (std::size_t first = 0; first < count; first += block) {
            const std::size_t end = first + block < count ? first + block : count;
            std::size_t m = 0;
            for (std::size_t i = first; i < end; ++i) {
                each(points[i]);
                const uint32_t k = float_key(points[i]);
                found[m] = k;
                m += static_cast<std::size_t>(((k >> 16) == upper.high) | ((k >> 16) == other));
            }
            for (std::size_t j = 0; j < m; ++j) {
                const uint32_t k = found[j];
                ++c[((k >> 16) == upper.high ? 0 : buckets) + (k & 0xffffu)];
            }
        }
    }
    // After every second pass.
    double value() const;
};

// count_noise_levels, count for count, by the points' order keys: a point's level is found from
// a table of the keys' high 16 bits and at most the few levels inside its entry, not from its
// distance to the median.
void count_levels_by_keys(const float* points, std::size_t count, double median, double step,
                          NoiseLevelCounts counts);

// The order key of the smallest float not below `level` (a level of 0 takes the key of -0): a
// point lies below the level exactly when its key lies below this one.
uint32_t level_key(double level);
// The keys of the noise histogram's levels max(0, median + (k - 50) * step).
std::array<uint32_t, noise_histogram_levels> noise_level_keys(double median, double step);

// Rising order keys, and for each value of a key's high 16 bits the first of them above the
// first key with those bits, so that a point's first key above it is a step or two away.
struct LevelKeyTable {
    // Fewer than 2^15 keys.
    explicit LevelKeyTable(std::span<const uint32_t> rising);
    std::vector<uint32_t> keys;  // the keys given, then one above every point's key
    // The index of the first key above the first key with those high bits, marked key_inside
    // when a key lies among the keys with those high bits (above the first).
    std::vector<uint16_t> by_high;
    static constexpr unsigned key_inside = 0x8000;
};
// Adds to counts[i] the points whose first key above them is table.keys[i] (counts holds one
// entry per key of the table, the last one for the points above all keys given). NaNs are
// counted nowhere.
void count_by_level_keys(const float* points, std::size_t count, const LevelKeyTable& table,
                         long long* counts);
// The same counts in two parts, for points without NaNs: those of the points whose high 16 bits
// hold a key of the table (the fewest, as a rule), counted one by one, and those of all others,
// whose first key above is their high bits' entry, from the counts of the points' high 16 bits.
void count_inside_level_keys(const float* points, std::size_t count, const LevelKeyTable& table,
                             long long* counts);
void add_outside_level_keys(const LevelKeyTable& table, const uint32_t* high_counts,
                            long long* counts);
// The counts of count_noise_levels at levels with the keys given (first_above holds one more
// entry than there are levels), from counts by the table's keys: false when a level's key is
// none of the table's and points lie between the table's keys around it.
bool levels_from_key_counts(const LevelKeyTable& table, const long long* counts,
                            std::span<const uint32_t> level_keys, long long* first_above);
