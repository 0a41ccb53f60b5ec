/*
 * Edits a record's sample array in place (mean removal, halving or doubling the point count,
 * zeroing a range) and answers range questions over it: intensity extremes between two points and
 * the m/z of the end points via `Pt_tomass`/`Mass_topt`. `points` and the size of `data` can
 * differ, so the range functions clamp to the smaller of the two. Also holds ascending comparators
 * for `qsort`.
 */
#include "datafiles/array_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "datafiles/conversions.h"

void Baseline_Correct(float* x, int n)
{
    if (x == nullptr || n <= 0)
        return;
    // The mean is summed in double, which keeps rounding error small when there are many float
    // samples.
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += x[i];
    const double mean = sum / n;
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(x[i] - mean);
}

int Truncate(ScanParams* s, int n)
{
    if (n < 0)
        return -1;
    long long points = s->points;
    // Halving stops once the count reaches 0. For example, 1000 points with n = 3 gives 500, 250
    // and then 125.
    for (int i = 0; i < n && points > 0; ++i)
        points /= 2;
    if (points < 1)
        return -1;
    // If `data` is shorter than the new count, the extra samples stay 0.
    std::vector<float> fresh(static_cast<size_t>(points), 0.0f);
    const size_t have = std::min(fresh.size(), s->data.size());
    std::copy_n(s->data.begin(), have, fresh.begin());
    s->data = std::move(fresh);
    s->points = static_cast<int>(points);
    s->stored_points = 0;
    return 0;
}

int Zerofill(ScanParams* s, int n)
{
    if (n < 0 || s->points < 0)
        return -1;
    long long points = s->points;
    for (int i = 0; i < n; ++i) {
        // The count is held in long long, so each doubling can be checked against `INT_MAX` before
        // it overflows an int.
        points *= 2;
        if (points > INT_MAX)
            return -1;
    }
    try {
        std::vector<float> fresh(static_cast<size_t>(points), 0.0f);
        const size_t have =
            std::min<size_t>({fresh.size(), s->data.size(), static_cast<size_t>(s->points)});
        std::copy_n(s->data.begin(), have, fresh.begin());
        s->data = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    s->points = static_cast<int>(points);
    return 0;
}

void Zeroout(ScanParams* s, double x1, double x2)
{
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    if (std::isnan(lo) || std::isnan(hi))
        return;
    const long long n = std::min<long long>(s->points, static_cast<long long>(s->data.size()));
    if (n <= 0 || hi <= 0 || lo >= static_cast<double>(n))
        return;
    // For x1 = 2.7 and x2 = 5, samples 2, 3 and 4 are zeroed.
    const long long first = std::max(0LL, static_cast<long long>(std::trunc(lo)));
    for (long long k = first; k < n && static_cast<double>(k) < hi; ++k)
        s->data[k] = 0.0f;
}

void Array_root(double* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::sqrt(x[i]);
}

double High_Mass(const ScanParams* s)
{
    // Which point index is the high-m/z end depends on the detect mode.
    const double point = s->detect_mode == detect_direct ? 1.0 : 0.0;
    double mz = 0;
    Pt_tomass(&point, &mz, 1, *s);
    return mz <= 25000.0 ? mz : 25000.0;
}

double Low_Mass(const ScanParams* s)
{
    const double point = s->points;
    double mz = 0;
    Pt_tomass(&point, &mz, 1, *s);
    return mz;
}

void Min_max(float* max, float* min, double x1, double x2, const ScanParams* s)
{
    if (s->domain == domain_frequency_mz) {
        const double mz[2] = {x1, x2};
        double pt[2] = {x1, x2};
        Mass_topt(mz, pt, 2, *s);
        x1 = pt[0];
        x2 = pt[1];
    }
    *max = 0;
    *min = 0;
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    const long long n = std::min<long long>(s->points, static_cast<long long>(s->data.size()));
    if (std::isnan(lo) || std::isnan(hi) || n <= 0)
        return;
    // For x1 = 2.5, x2 = 7.9 and n = 5, `first` is 2 and `last` is clamped to 4. A range lying
    // wholly outside the array gives `last < first`, and the outputs stay 0.
    const long long first = lo <= 0                        ? 0
                            : lo >= static_cast<double>(n) ? n
                                                           : static_cast<long long>(lo);
    const long long last = hi >= static_cast<double>(n - 1) ? n - 1
                           : hi < 0                         ? -1
                                    : static_cast<long long>(std::floor(hi));
    if (last < first)
        return;
    float big = s->data[first], small = s->data[first];
    for (long long i = first + 1; i <= last; ++i) {
        big = std::max(big, s->data[i]);
        small = std::min(small, s->data[i]);
    }
    *max = big;
    *min = small;
}

int mycompar(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    // Comparing instead of subtracting gives exactly -1, 0 or 1; NaN compares equal to everything.
    return (x > y) - (x < y);
}

int mycompar2(const void* a, const void* b) { return mycompar(a, b); }
