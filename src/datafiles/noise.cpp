#include "datafiles/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Order-preserving integer keys of floats, for selecting by rank without sorting.
uint32_t float_key(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

float key_float(uint32_t k)
{
    const uint32_t u = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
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

// The median by the keys' two counting passes: the high 16 bits of every key, then the low 16
// bits of the keys of the one or two high values that hold the middle ranks. Nothing for a
// window holding an infinity or a NaN, whose keys do not order as the values compare.
std::optional<double> median_by_keys(const float* v, std::size_t n)
{
    constexpr std::size_t buckets = 65536;
    // Two sets of counters, so that runs of equal high values do not wait on one another.
    std::vector<uint32_t> counts(2 * buckets, 0u);
    uint32_t* even = counts.data();
    uint32_t* odd = counts.data() + buckets;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ++even[float_key(v[i]) >> 16];
        ++odd[float_key(v[i + 1]) >> 16];
    }
    if (i < n)
        ++even[float_key(v[i]) >> 16];
    for (std::size_t k = 0; k < buckets; ++k)
        even[k] += odd[k];
    // Keys below 0x00800000 are -inf and negative NaNs, keys from 0xff800000 on +inf and NaNs.
    for (std::size_t k = 0; k < 0x80; ++k)
        if (even[k] || even[buckets - 1 - k])
            return std::nullopt;
    struct Rank {
        uint32_t high = 0;
        std::size_t rest = 0;
    };
    auto locate = [&](std::size_t r) {
        Rank at;
        while (r >= even[at.high])
            r -= even[at.high++];
        at.rest = r;
        return at;
    };
    const std::size_t mid = n / 2;
    const Rank upper = locate(mid);
    const Rank lower = n % 2 == 1 ? upper : locate(mid - 1);
    // The second pass counts into the freed counters: the upper's high value first, then the
    // lower's. The keys of a block's points of those values are gathered first, without a
    // branch: which points those are is as good as random.
    std::fill(counts.begin(), counts.end(), 0u);
    uint32_t* up_counts = counts.data();
    uint32_t* down_counts = lower.high == upper.high ? up_counts : counts.data() + buckets;
    constexpr std::size_t block = 4096;
    uint32_t found[block];
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t end = std::min(n, first + block);
        std::size_t m = 0;
        for (std::size_t j = first; j < end; ++j) {
            const uint32_t k = float_key(v[j]);
            found[m] = k;
            m += static_cast<std::size_t>(((k >> 16) == upper.high) | ((k >> 16) == lower.high));
        }
        for (std::size_t j = 0; j < m; ++j) {
            const uint32_t k = found[j];
            ++((k >> 16) == upper.high ? up_counts : down_counts)[k & 0xffffu];
        }
    }
    auto at_rank = [](const Rank& at, const uint32_t* c) {
        std::size_t r = at.rest;
        uint32_t low = 0;
        while (r >= c[low])
            r -= c[low++];
        return key_float((at.high << 16) | low);
    };
    const float up = at_rank(upper, up_counts);
    if (n % 2 == 1)
        return static_cast<double>(up);
    const float down = at_rank(lower, down_counts);
    return 0.5 * (static_cast<double>(down) + static_cast<double>(up));
}

// Median as Median() gives it: the middle value, or the mean of the two middle values.
double median_of_floats(const float* v, std::size_t n)
{
    if (n > 0)
        if (const std::optional<double> m = median_by_keys(v, n))
            return *m;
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
    const double d = noise_level_step(window, count, half_width);
    const double median = noise_window_median(window, count);
    NoiseLevelCounts counts = {};
    count_noise_levels(window, count, median, d, counts);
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

double noise_block_sum(const float* points, std::size_t count) { return block_sum(points, count); }

double noise_block_squares(const float* points, std::size_t count, double mean)
{
    return block_squares(points, count, mean);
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
