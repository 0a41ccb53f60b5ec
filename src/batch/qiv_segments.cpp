/*
 * Works out the choices a panel offers for cutting one transient into equal, overlapping windows,
 * checks whether a chosen layout fits, copies one window out and measures windows. The measures
 * are an intensity-weighted centre of frequency, the sweep rates between consecutive centres and a
 * parabola-refined peak index. No function keeps state, so the caller must pass the same skip K,
 * window length P and shift S to qiv_fit, qiv_counts and qiv_copy_segment for their answers to
 * agree.
 */
#include "batch/qiv_segments.h"

#include <algorithm>

#include "platform/base/text.h"

std::vector<int> qiv_point_choices(int n)
{
    std::vector<int> values;
    // v is a long long, so the doubling cannot overflow int before the test ends the loop; for n =
    // 5000 the list is 1024, 2048 and 4096.
    for (long long v = 1024; v < n; v *= 2)
        values.push_back(static_cast<int>(v));
    return values;
}

std::string qiv_point_label(int value)
{
    if (value > 1048575)
        return c_sprintf("%i MSample", value / 1048576);
    if (value >= 1024)
        return c_sprintf("%i KSample", value / 1024);
    return c_sprintf("%i Sample", value);
}

std::vector<int> qiv_first_counts(int n)
{
    std::vector<int> values;
    // For n below 1024 the bound is 0 and the list is empty; for n = 3000 it is 2, 3 and 4.
    for (int v = 2; v <= 2 * (n / 1024); ++v)
        values.push_back(v);
    return values;
}

std::vector<int> qiv_counts(int available, int P, int S)
{
    std::vector<int> values;
    if (P <= 0 || S <= 0 || available < P)
        return values;
    // k is the number of further shifts that fit after the first window; for available 10000, P
    // 4096 and S 2048, k = 2 and the counts are 2 and 3.
    const int k = (available - P) / S;
    for (int v = 2; v <= k + 1; ++v)
        values.push_back(v);
    return values;
}

QivFit qiv_fit(int N, int K, int P, int S, int n, bool most)
{
    QivFit f;
    f.available = N - K;
    f.count = n;
    if (most)
        f.count = (S > 0 && f.available >= P) ? (f.available - P) / S + 1 : 0;
    // The product is taken in long long so a large count times S cannot overflow; for count 3, S
    // 2048 and P 4096 the result is 8192.
    const long long required = static_cast<long long>(f.count - 1) * S + P;
    // Only the reported field is clamped to INT_MAX; `fits` is still decided on the unclamped
    // value.
    f.required = static_cast<int>(std::min<long long>(required, 2147483647LL));
    f.fits = K >= 0 && P > 0 && S > 0 && f.count >= 1 && required <= f.available;
    return f;
}

bool qiv_copy_segment(const std::vector<float>& source, int K, int S, int j, int P,
                      std::vector<float>& out)
{
    // This is widened to long long so K + j*S cannot overflow before it is checked against the
    // source's size.
    const long long start = static_cast<long long>(K) + static_cast<long long>(j) * S;
    if (K < 0 || S < 0 || j < 0 || P <= 0 || start + P > static_cast<long long>(source.size()))
        return false;
    out.assign(source.begin() + start, source.begin() + start + P);
    return true;
}

double qiv_centre_of_frequency(const float* v, int N, double bandwidth, double threshold)
{
    if (!v || N <= 0)
        return 0;
    // df is the width of one bin, so point k stands for the frequency k * df; N was checked to be
    // positive above.
    const double df = bandwidth / N;
    double weighted = 0;
    double total = 0;
    for (int k = 0; k < N; ++k)
        if (v[k] >= threshold) {
            weighted += k * df * v[k];
            total += v[k];
        }
    return total != 0 ? weighted / total : 0;
}

std::vector<double> qiv_sweep_rates(const std::vector<double>& cof, int S, double bandwidth)
{
    std::vector<double> rates;
    if (cof.size() < 2 || S <= 0)
        return rates;
    // Samples come at a rate of twice the bandwidth; for S 1024 and a bandwidth of 1 MHz a shift
    // lasts 512 microseconds.
    const double seconds = S / (2.0 * bandwidth);
    for (std::size_t i = 0; i + 1 < cof.size(); ++i)
        rates.push_back((cof[i + 1] - cof[i]) / seconds);
    return rates;
}

std::string qiv_segment_name(const std::string& base, int j, int type)
{
    std::string stem = base;
    // Only a dot exactly four characters from the end is cut: "run.dat" becomes "run", while
    // "run.data" stays whole.
    if (stem.size() >= 4 && stem[stem.size() - 4] == '.')
        stem.resize(stem.size() - 4);
    return stem + c_sprintf("%04d.%s", j, type == 0 ? "csv" : "dat");
}

double qiv_refined_maximum(const float* v, int n, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, n);
    if (!v || first >= last)
        return -1;
    int p = first;
    for (int i = first + 1; i < last; ++i)
        if (v[i] > v[p])
            p = i;
    // The neighbours may lie outside [first, last) but must lie within the n values; a maximum at
    // index 0 or n-1 is returned unrefined.
    if (p <= 0 || p + 1 >= n)
        return p;
    const double c1 = (static_cast<double>(v[p + 1]) - v[p - 1]) / 2.0;
    const double c2 = (static_cast<double>(v[p + 1]) + v[p - 1]) / 2.0 - v[p];
    // c2 is half the second difference, and only a negative c2 gives a top; for 1, 3, 2 around p,
    // c1 = 0.5 and c2 = -1.5, so the result is p + 0.167.
    if (c2 >= 0)
        return p;
    return p + (-c1 / (2.0 * c2));
}
