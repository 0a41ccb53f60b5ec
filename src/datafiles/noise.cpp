#include "datafiles/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/moving_average.h"
#include "platform/analysis/statistics.h"

namespace {

constexpr int L = noise_histogram_levels;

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
        level[k] = std::max(0.0, median + (k - L / 2) * d);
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
            const double guess = (v - median) * per_step + (L / 2 + 1);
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

// Median as Median() gives it: the middle value, or the mean of the two middle values.
double median_of_floats(const float* v, std::size_t n)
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
    for (int k = 0; k < L; ++k)
        if (deriv[k] > 0.5 * dmax)
            ++above_half;

    if (noise)
        *noise = 0.5 * d * above_half;
    return median + (kmax - L / 2) * d;
}

double histogram_noise(const double* window, int count, double half_width, double* noise)
{
    if (noise)
        *noise = 0;
    if (window == nullptr || count <= 0 || !(half_width > 0))
        return 0.0;
    const std::span<const double> w(window, static_cast<std::size_t>(count));
    const double median = Median(w);
    const double d = StdDev(w, SdForm::sample) / half_width;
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
    return StdDev(std::span<const float>(window, count), SdForm::sample) / half_width;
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
