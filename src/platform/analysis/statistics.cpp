/*
 * Computes the mean, standard deviation, median, root mean square and extremes of double or float
 * arrays. The float and double entry points share templates in the anonymous namespace, which
 * widen each value to double before summing or comparing. StdDev reuses mean_of for its first
 * pass. An empty span gives 0 (and -1 indices) rather than an error.
 */
#include "platform/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <class T>
double mean_of(std::span<const T> x)
{
    if (x.empty())
        return 0.0;
    double sum = 0.0;
    for (T v : x)
        sum += static_cast<double>(v);
    return sum / static_cast<double>(x.size());
}

template <class T>
double sd_of(std::span<const T> x, SdForm form, double* mean_out)
{
    const double m = mean_of(x);
    if (mean_out)
        *mean_out = m;
    const size_t n = x.size();
    // The sample form with n of 0 or 1 gets divisor 0 and returns 0 instead of dividing. Example
    // {2, 4, 6}: the mean is 4 and ss is 8, so the sample form gives sqrt(8/2) = 2 and the
    // population form gives sqrt(8/3), about 1.63.
    const size_t divisor = form == SdForm::sample ? (n < 2 ? 0 : n - 1) : n;
    if (divisor == 0)
        return 0.0;
    double ss = 0.0;
    for (T v : x) {
        const double d = static_cast<double>(v) - m;
        ss += d * d;
    }
    return std::sqrt(ss / static_cast<double>(divisor));
}

template <class T>
double median_of(std::span<const T> x)
{
    if (x.empty())
        return 0.0;
    // Works on a copy because nth_element reorders its range.
    std::vector<double> copy(x.begin(), x.end());
    const size_t mid = copy.size() / 2;
    // After nth_element, copy[mid] holds the value a full sort would put there, and nothing before
    // it is larger. For {4, 1, 3, 2}, mid is 2 and upper is 3; lower is the largest of {1, 2},
    // which is 2, so the median is 2.5.
    std::nth_element(copy.begin(), copy.begin() + mid, copy.end());
    const double upper = copy[mid];
    if (copy.size() % 2 == 1)
        return upper;
    // The lower middle value is the largest of the part before mid.
    const double lower = *std::max_element(copy.begin(), copy.begin() + mid);
    return 0.5 * (lower + upper);
}

template <class T>
void maxmin_of(std::span<const T> x, double* max, int* imax, double* min, int* imin)
{
    double hi = 0.0, lo = 0.0;
    int ihi = -1, ilo = -1;
    if (!x.empty()) {
        ihi = ilo = 0;
        hi = lo = static_cast<double>(x[0]);
        for (size_t i = 1; i < x.size(); ++i) {
            const double v = static_cast<double>(x[i]);
            // Strict comparisons keep the index of the first occurrence of a repeated extreme.
            if (v > hi) {
                hi = v;
                ihi = static_cast<int>(i);
            }
            if (v < lo) {
                lo = v;
                ilo = static_cast<int>(i);
            }
        }
    }
    if (max)
        *max = hi;
    if (imax)
        *imax = ihi;
    if (min)
        *min = lo;
    if (imin)
        *imin = ilo;
}

}  // namespace

double Mean(std::span<const double> x) { return mean_of(x); }
double Mean(std::span<const float> x) { return mean_of(x); }

double StdDev(std::span<const double> x, SdForm form, double* mean) { return sd_of(x, form, mean); }
double StdDev(std::span<const float> x, SdForm form, double* mean) { return sd_of(x, form, mean); }

double Median(std::span<const double> x) { return median_of(x); }
double Median(std::span<const float> x) { return median_of(x); }

double RMS(std::span<const double> x)
{
    if (x.empty())
        return 0.0;
    double ss = 0.0;
    for (double v : x)
        ss += v * v;
    return std::sqrt(ss / static_cast<double>(x.size()));
}

void MaxMin1D(std::span<const double> x, double* max, int* imax, double* min, int* imin)
{
    maxmin_of(x, max, imax, min, imin);
}
void MaxMin1D(std::span<const float> x, double* max, int* imax, double* min, int* imin)
{
    maxmin_of(x, max, imax, min, imin);
}
