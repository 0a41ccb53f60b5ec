#include "datafiles/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/moving_average.h"
#include "platform/analysis/statistics.h"

namespace {

constexpr int L = noise_histogram_levels;
constexpr int middle = L / 2;  // the level at the median

// hist[k] = number of samples strictly below level(k) = max(0, median + (k - 50)*d).
// Levels never fall with k, so each sample counts for every level from the first one
// above it: one bucket lookup per sample instead of L comparisons. first_above[k] counts
// the samples whose first level above them is k.
template <class T>
void count_first_above(const T* x, std::size_t n, double median, double d,
                       long long first_above[L + 1])
{
    double level[L];
    for (int k = 0; k < L; ++k)
        level[k] = std::max(0.0, median + (k - middle) * d);
    const bool arithmetic = d > 0 && std::isfinite(d);
    const double per_step = arithmetic ? 1.0 / d : 0.0;
    // Four sets of counters, so that runs of equal buckets do not wait on one another.
    long long part[4][L + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (std::isnan(v))
            continue;  // below no level
        int k = 0;
        if (arithmetic) {
            // A first guess of the bucket; the comparisons with the levels below decide, so the
            // guess need not be exact.
            const double guess = (v - median) * per_step + (middle + 1);
            k = !(guess > 0) ? 0 : guess >= L ? L : static_cast<int>(guess);
            while (k > 0 && v < level[k - 1])
                --k;
        }
        while (k < L && !(v < level[k]))
            ++k;
        ++part[i & 3][k];
    }
    for (int k = 0; k <= L; ++k)
        first_above[k] += part[0][k] + part[1][k] + part[2][k] + part[3][k];
}

template <class T>
double block_sum(const T* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]);
    return sum;
}

template <class T>
double block_squares(const T* x, std::size_t n, double mean)
{
    double ss = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(x[i]) - mean;
        ss += d * d;
    }
    return ss;
}

double in_order(const double* v, std::size_t n)
{
    double total = v[0];
    for (std::size_t i = 1; i < n; ++i)
        total += v[i];
    return total;
}

// The level step of a whole window, block by block (noise_step_block), on this thread.
template <class T>
double blocked_step(const T* x, std::size_t n, double half_width)
{
    if (n < 2)
        return 0.0;
    const std::size_t blocks = (n + noise_step_block - 1) / noise_step_block;
    std::vector<double> sums(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * noise_step_block;
        sums[b] = block_sum(x + at, std::min(noise_step_block, n - at));
    }
    const double mean = noise_mean_from_blocks(sums.data(), blocks, n);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * noise_step_block;
        sums[b] = block_squares(x + at, std::min(noise_step_block, n - at), mean);
    }
    return noise_step_from_blocks(sums.data(), blocks, n, half_width);
}

void cumulate(const long long first_above[L + 1], double* hist)
{
    long long running = 0;
    for (int k = 0; k < L; ++k) {
        running += first_above[k];
        hist[k] = static_cast<double>(running);
    }
}

// The value of rank r (0-based, ascending) among n floats: two counting passes over the
// high and the low 16 bits of the keys, no copy of the points.
float value_of_rank(const float* v, std::size_t n, std::size_t r)
{
    std::vector<uint32_t> counts(65536, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++counts[float_key(v[i]) >> 16];
    uint32_t high = 0;
    while (r >= counts[high])
        r -= counts[high++];
    std::fill(counts.begin(), counts.end(), 0u);
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t k = float_key(v[i]);
        if ((k >> 16) == high)
            ++counts[k & 0xffffu];
    }
    uint32_t low = 0;
    while (r >= counts[low])
        r -= counts[low++];
    return key_float((high << 16) | low);
}

// KeyMedian's first pass over n points into *counts (resized to its buckets): two sets of counters,
// so that runs of equal high values do not wait on one another, summed at the end.
void count_high_pairs(const float* v, std::size_t n, std::vector<uint32_t>* counts)
{
    constexpr std::size_t buckets = KeyMedian::buckets;
    counts->assign(2 * buckets, 0u);
    uint32_t* even = counts->data();
    uint32_t* odd = counts->data() + buckets;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ++even[float_key(v[i]) >> 16];
        ++odd[float_key(v[i + 1]) >> 16];
    }
    if (i < n)
        ++even[float_key(v[i]) >> 16];
    for (std::size_t k = 0; k < buckets; ++k)
        even[k] += odd[k];
    counts->resize(buckets);
}

// The median by the keys' two counting passes (KeyMedian) over the whole window on this thread.
// Nothing for a window holding an infinity or a NaN.
std::optional<double> median_by_keys(const float* v, std::size_t n)
{
    std::vector<std::vector<uint32_t>> storage(1);
    KeyMedian median(v, n, 1, storage);
    count_high_pairs(v, n, &storage[0]);
    if (!median.between())
        return std::nullopt;
    median.second_pass(0);
    return median.value();
}

// The median of a window holding an infinity or a NaN, by ranks as Median() takes them.
double median_by_ranks(const float* v, std::size_t n)
{
    const std::size_t mid = n / 2;
    const float upper = value_of_rank(v, n, mid);
    if (n % 2 == 1)
        return upper;
    // The lower middle value is upper itself unless mid values lie below it.
    const uint32_t ku = float_key(upper);
    std::size_t below = 0;
    float lower = upper;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
        if (float_key(v[i]) < ku) {
            ++below;
            if (!any || v[i] > lower)
                lower = v[i];
            any = true;
        }
    if (below < mid)
        lower = upper;
    return 0.5 * (static_cast<double>(lower) + static_cast<double>(upper));
}

// Median as Median() gives it: the middle value, or the mean of the two middle values.
double median_of_floats(const float* v, std::size_t n)
{
    if (n > 0)
        if (const std::optional<double> m = median_by_keys(v, n))
            return *m;
    return median_by_ranks(v, n);
}

// The fewest points of a window whose levels are counted by their keys (count_inside_level_keys):
// below that, making the key table costs more than it saves.
constexpr std::size_t keyed_levels_min = std::size_t{1} << 18;

// noise_level_step and noise_window_median of one window on this thread, in two passes over it
// instead of four: each block's sum beside the median's first counting pass, and its squares beside
// the second. The sums run in the same order as blocked_step's, so the values are the same. True
// when the window holds no infinity or NaN; then, for a window of keyed_levels_min points or more,
// *high receives the counts of the points' keys by their high 16 bits.
bool step_and_median(const float* x, std::size_t n, double half_width, double* step, double* median,
                     std::vector<uint32_t>* high)
{
    if (n < 2) {
        *step = blocked_step(x, n, half_width);
        *median = median_of_floats(x, n);
        return false;
    }
    constexpr std::size_t buckets = KeyMedian::buckets;
    const std::size_t blocks = (n + noise_step_block - 1) / noise_step_block;
    std::vector<double> sums(blocks);
    std::vector<std::vector<uint32_t>> storage(1);
    KeyMedian keys(x, n, 1, storage);
    // Two sets of counters, so that runs of equal high values do not wait on one another.
    storage[0].assign(2 * buckets, 0u);
    uint32_t* even = storage[0].data();
    uint32_t* odd = even + buckets;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * noise_step_block;
        const std::size_t count = std::min(noise_step_block, n - at);
        const float* p = x + at;
        double sum = 0.0;
        std::size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            sum += static_cast<double>(p[i]);
            ++even[float_key(p[i]) >> 16];
            sum += static_cast<double>(p[i + 1]);
            ++odd[float_key(p[i + 1]) >> 16];
        }
        if (i < count) {
            sum += static_cast<double>(p[i]);
            ++even[float_key(p[i]) >> 16];
        }
        sums[b] = sum;
    }
    for (std::size_t k = 0; k < buckets; ++k)
        even[k] += odd[k];
    storage[0].resize(buckets);
    const double mean = noise_mean_from_blocks(sums.data(), blocks, n);
    const bool keyed = keys.between();
    if (keyed && n >= keyed_levels_min)
        *high = storage[0];
    if (keyed)
        storage[0].assign(keys.two ? 2 * buckets : buckets, 0u);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * noise_step_block;
        const std::size_t count = std::min(noise_step_block, n - at);
        if (!keyed) {
            sums[b] = block_squares(x + at, count, mean);
            continue;
        }
        double ss = 0.0;
        keys.count_low(x + at, count, storage[0].data(), [&](float v) {
            const double d = static_cast<double>(v) - mean;
            ss += d * d;
        });
        sums[b] = ss;
    }
    *step = noise_step_from_blocks(sums.data(), blocks, n, half_width);
    *median = keyed ? keys.value() : median_by_ranks(x, n);
    return keyed;
}

}  // namespace

double noise_from_histogram(double hist[noise_histogram_levels], double median, double d,
                            double* noise)
{
    for (int pass = 0; pass < 5; ++pass)
        DMH_smooth(hist, L, 5);

    double deriv[L];
    for (int k = 1; k < L - 1; ++k)
        deriv[k] = (hist[k + 1] - hist[k - 1]) / 2;
    deriv[0] = (-3 * hist[0] + 4 * hist[1] - hist[2]) / 2;
    deriv[L - 1] = (3 * hist[L - 1] - 4 * hist[L - 2] + hist[L - 3]) / 2;

    int kmax = 0;
    for (int k = 1; k < L; ++k)
        if (deriv[k] > deriv[kmax])
            kmax = k;
    const double dmax = deriv[kmax];
    int above_half = 0;
    for (const double slope : deriv)
        if (slope > 0.5 * dmax)
            ++above_half;

    if (noise)
        *noise = 0.5 * d * above_half;
    return median + (kmax - middle) * d;
}

double histogram_noise(const double* window, int count, double half_width, double* noise)
{
    if (noise)
        *noise = 0;
    if (window == nullptr || count <= 0 || !(half_width > 0))
        return 0.0;
    const std::span<const double> w(window, static_cast<std::size_t>(count));
    const double median = Median(w);
    const double d = blocked_step(window, w.size(), half_width);
    long long counts[L + 1] = {};
    count_first_above(window, w.size(), median, d, counts);
    double hist[L];
    cumulate(counts, hist);
    return noise_from_histogram(hist, median, d, noise);
}

double histogram_noise(const float* window, std::size_t count, double half_width, double* noise)
{
    if (noise)
        *noise = 0;
    if (window == nullptr || count == 0 || !(half_width > 0))
        return 0.0;
    double d = 0, median = 0;
    std::vector<uint32_t> high;
    const bool keyed = step_and_median(window, count, half_width, &d, &median, &high);
    NoiseLevelCounts counts = {};
    if (keyed && !high.empty()) {
        // Without NaNs, only the points whose high 16 bits hold a level need a look of their own.
        const LevelKeyTable table(noise_level_keys(median, d));
        count_inside_level_keys(window, count, table, counts);
        add_outside_level_keys(table, high.data(), counts);
    } else {
        count_noise_levels(window, count, median, d, counts);
    }
    return noise_from_level_counts(counts, median, d, noise);
}

double noise_window_median(const float* window, std::size_t count)
{
    if (window == nullptr || count == 0)
        return 0.0;
    return median_of_floats(window, count);
}

double noise_level_step(const float* window, std::size_t count, double half_width)
{
    if (window == nullptr || count == 0)
        return 0.0;
    return blocked_step(window, count, half_width);
}

double noise_mean_from_blocks(const double* sums, std::size_t blocks, std::size_t count)
{
    if (blocks == 0 || count == 0)
        return 0.0;
    return in_order(sums, blocks) / static_cast<double>(count);
}

double noise_step_from_blocks(const double* squares, std::size_t blocks, std::size_t count,
                              double half_width)
{
    if (blocks == 0 || count < 2)
        return 0.0;
    return std::sqrt(in_order(squares, blocks) / static_cast<double>(count - 1)) / half_width;
}

void count_noise_levels(const float* points, std::size_t count, double median, double step,
                        NoiseLevelCounts counts)
{
    if (points == nullptr)
        return;
    count_first_above(points, count, median, step, counts);
}

double noise_from_level_counts(const NoiseLevelCounts counts, double median, double step,
                               double* noise)
{
    double hist[L];
    cumulate(counts, hist);
    return noise_from_histogram(hist, median, step, noise);
}

bool noise_window_points(const ScanParams* spectrum, double centre_mz, double width,
                         std::size_t* first, std::size_t* count)
{
    *first = 0;
    *count = 0;
    if (spectrum == nullptr || !(width > 0))
        return false;
    const ScanParams& s = *spectrum;
    const double h = width / 2;
    const int n = std::min<int>(s.points, static_cast<int>(s.data.size()));
    if (n <= 0)
        return false;
    const double lo_edge = One_mass_topt(centre_mz - h, s);
    const double hi_edge = One_mass_topt(centre_mz + h, s);
    if (std::isnan(lo_edge) || std::isnan(hi_edge))
        return false;
    // Truncate toward zero, saturating far outside the int range.
    auto to_index = [](double v) -> long long {
        if (v >= 4e18)
            return 4000000000000000000LL;
        if (v <= -4e18)
            return -4000000000000000000LL;
        return static_cast<long long>(v);
    };
    long long i_low = to_index(lo_edge), i_high = to_index(hi_edge);
    // m/z falls as the index rises in most detect modes but rises in mode 3: order the ends.
    if (i_low < i_high)
        std::swap(i_low, i_high);
    const long long start = std::max(0LL, i_high);
    long long end = i_low;
    if (end < 0 || end > n - 1)
        end = n - 1;
    if (end < start)
        return false;
    *first = static_cast<std::size_t>(start);
    *count = static_cast<std::size_t>(end - start + 1);
    return true;
}

double CalculateNoise(const ScanParams* spectrum, double centre_mz, double* noise, double width)
{
    if (noise)
        *noise = 0;
    std::size_t first = 0, count = 0;
    if (!noise_window_points(spectrum, centre_mz, width, &first, &count))
        return 0.0;
    return histogram_noise(spectrum->data.data() + first, count, width / 2, noise);
}

KeyMedian::KeyMedian(const float* points, std::size_t count, int part_count,
                     std::vector<std::vector<uint32_t>>& storage)
    : w(points), n(count), parts(part_count), counts(storage)
{
    counts.resize(static_cast<std::size_t>(part_count));
}

void KeyMedian::range(int p, std::size_t* b, std::size_t* e) const
{
    const std::size_t units = (n + align - 1) / align;
    const auto all = static_cast<std::size_t>(parts);
    *b = std::min(n, units * static_cast<std::size_t>(p) / all * align);
    *e = std::min(n, units * static_cast<std::size_t>(p + 1) / all * align);
}

void KeyMedian::first_pass(int p)
{
    counts[static_cast<std::size_t>(p)].assign(buckets, 0u);
    std::size_t b, e;
    range(p, &b, &e);
    count_high(p, b, e);
}

void KeyMedian::count_high(int p, std::size_t b, std::size_t e)
{
    uint32_t* c = counts[static_cast<std::size_t>(p)].data();
    for (std::size_t i = b; i < e; ++i)
        ++c[float_key(w[i]) >> 16];
}

bool KeyMedian::between()
{
    // The totals go into the first part's counts, which the second pass starts afresh (a window
    // holds fewer than 2^32 points).
    std::vector<uint32_t>& total = counts[0];
    for (std::size_t p = 1; p < static_cast<std::size_t>(parts); ++p)
        for (std::size_t k = 0; k < buckets; ++k)
            total[k] += counts[p][k];
    // Keys below 0x00800000 are -inf and negative NaNs, keys from 0xff800000 on +inf and NaNs.
    for (std::size_t k = 0; k < 0x80; ++k)
        if (total[k] || total[buckets - 1 - k])
            return false;
    auto locate = [&](std::size_t r) {
        Rank at;
        while (r >= total[at.high])
            r -= total[at.high++];
        at.rest = r;
        return at;
    };
    const std::size_t mid = n / 2;
    upper = locate(mid);
    lower = n % 2 == 1 ? upper : locate(mid - 1);
    two = lower.high != upper.high;
    return true;
}

void KeyMedian::second_pass(int p)
{
    std::vector<uint32_t>& c = counts[static_cast<std::size_t>(p)];
    c.assign(two ? 2 * buckets : buckets, 0u);
    std::size_t b, e;
    range(p, &b, &e);
    count_low(w + b, e - b, c.data(), [](float) {});
}

double KeyMedian::value() const
{
    auto at_rank = [&](const Rank& at, std::size_t offset) {
        std::size_t r = at.rest;
        uint32_t low = 0;
        for (;; ++low) {
            std::size_t here = 0;
            for (std::size_t p = 0; p < static_cast<std::size_t>(parts); ++p)
                here += counts[p][offset + low];
            if (r < here)
                break;
            r -= here;
        }
        return key_float((at.high << 16) | low);
    };
    const float up = at_rank(upper, 0);
    if (n % 2 == 1)
        return up;
    const float down = at_rank(lower, two ? buckets : 0);
    return 0.5 * (static_cast<double>(down) + static_cast<double>(up));
}

void count_levels_by_keys(const float* points, std::size_t count, double median, double step,
                          NoiseLevelCounts counts)
{
    if (points == nullptr)
        return;
    const LevelKeyTable table(noise_level_keys(median, step));
    count_by_level_keys(points, count, table, counts);
}

std::array<uint32_t, noise_histogram_levels> noise_level_keys(double median, double step)
{
    std::array<uint32_t, L> keys{};
    for (int k = 0; k < L; ++k)
        keys[static_cast<std::size_t>(k)] = level_key(std::max(0.0, median + (k - middle) * step));
    return keys;
}

uint32_t level_key(double level)
{
    float c = static_cast<float>(level);
    if (static_cast<double>(c) < level)
        c = std::nextafter(c, std::numeric_limits<float>::infinity());
    if (c == 0.0f)
        c = -0.0f;
    return float_key(c);
}

LevelKeyTable::LevelKeyTable(std::span<const uint32_t> rising)
    : keys(rising.begin(), rising.end()), by_high(65536)
{
    // One more key lies above every point's (NaNs are never looked up), so that a step up never
    // passes the last key.
    keys.push_back(std::numeric_limits<uint32_t>::max());
    std::size_t below = 0;
    for (uint32_t h = 0; h < 65536; ++h) {
        while (below + 1 < keys.size() && keys[below] <= (h << 16))
            ++below;
        const bool inside = keys[below] <= ((h << 16) | 0xffffu);
        by_high[h] = static_cast<uint16_t>(below | (inside ? key_inside : 0u));
    }
}

namespace {

// The index of the first of the table's keys above `key`.
inline std::size_t first_key_above(uint32_t key, const uint32_t* keys, const uint16_t* by_high)
{
    std::size_t k = by_high[key >> 16] & ~LevelKeyTable::key_inside;
    // One key inside the entry is the rule: that step without a branch (which would go either way
    // at random), any further ones in the loop.
    k += static_cast<std::size_t>(keys[k] <= key);
    while (keys[k] <= key)
        ++k;
    return k;
}

// Runs tally(keys, by_high, K, part), which counts each point at part[set * K + level] in one of
// four sets of counters, so that runs of equal levels do not wait on one another; then adds the
// four sets into counts.
template <class Tally>
void count_in_four_sets(const float* points, const LevelKeyTable& table, long long* counts,
                        Tally tally)
{
    if (points == nullptr)
        return;
    const std::size_t K = table.keys.size();
    std::vector<long long> part(4 * K, 0);
    tally(table.keys.data(), table.by_high.data(), K, part);
    for (std::size_t k = 0; k < K; ++k)
        counts[k] += part[k] + part[K + k] + part[2 * K + k] + part[3 * K + k];
}

}  // namespace

void count_by_level_keys(const float* points, std::size_t count, const LevelKeyTable& table,
                         long long* counts)
{
    const auto tally = [&](const uint32_t* keys, const uint16_t* by_high, std::size_t K,
                           std::vector<long long>& part) {
        for (std::size_t i = 0; i < count; ++i) {
            const float v = points[i];
            if (std::isnan(v))
                continue;  // below no level
            const uint32_t key = float_key(v);
            ++part[(i & 3) * K + first_key_above(key, keys, by_high)];
        }
    };
    count_in_four_sets(points, table, counts, tally);
}

void count_inside_level_keys(const float* points, std::size_t count, const LevelKeyTable& table,
                             long long* counts)
{
    const auto tally = [&](const uint32_t* keys, const uint16_t* by_high, std::size_t K,
                           std::vector<long long>& part) {
        // The keys of a block's points that need counting are gathered first, without a branch:
        // which points those are is as good as random.
        constexpr std::size_t block = 4096;
        uint32_t inside[block];
        for (std::size_t first = 0; first < count; first += block) {
            const std::size_t end = std::min(count, first + block);
            std::size_t m = 0;
            for (std::size_t i = first; i < end; ++i) {
                const uint32_t key = float_key(points[i]);
                inside[m] = key;
                m +=
                    static_cast<std::size_t>((by_high[key >> 16] & LevelKeyTable::key_inside) != 0);
            }
            for (std::size_t j = 0; j < m; ++j) {
                const uint32_t key = inside[j];
                // Keys beyond the infinities' are NaNs, below no level.
                if (key < 0x007fffffu || key > 0xff800000u)
                    continue;
                ++part[(j & 3) * K + first_key_above(key, keys, by_high)];
            }
        }
    };
    count_in_four_sets(points, table, counts, tally);
}

void add_outside_level_keys(const LevelKeyTable& table, const uint32_t* high_counts,
                            long long* counts)
{
    for (std::size_t h = 0; h < table.by_high.size(); ++h) {
        const unsigned entry = table.by_high[h];
        if (!(entry & LevelKeyTable::key_inside))
            counts[entry] += high_counts[h];
    }
}

bool levels_from_key_counts(const LevelKeyTable& table, const long long* counts,
                            std::span<const uint32_t> level_keys, long long* first_above)
{
    const std::size_t K = table.keys.size();
    std::vector<long long> below(K);  // below[i]: the points whose key lies below keys[i]
    long long running = 0;
    for (std::size_t i = 0; i < K; ++i) {
        running += counts[i];
        below[i] = running;
    }
    long long previous = 0;
    for (std::size_t k = 0; k < level_keys.size(); ++k) {
        const uint32_t key = level_keys[k];
        const std::size_t i = static_cast<std::size_t>(
            std::lower_bound(table.keys.begin(), table.keys.end(), key) - table.keys.begin());
        // The points below the level are those below keys[i] when the level's key is that key
        // or no point lies between keys[i - 1] and it.
        if (i >= K || (table.keys[i] != key && counts[i] != 0))
            return false;
        first_above[k] = below[i] - previous;
        previous = below[i];
    }
    first_above[level_keys.size()] = below[K - 1] - previous;
    return true;
}
