#include "platform/ui/graph_reduce.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The per-column scans dominate a redraw of a long trace, so the float and double scans use
// four-lane (two-lane) SSE2 accumulators. minps/minpd return their second operand when either is
// NaN, so with the accumulator second a NaN sample simply leaves it unchanged.

namespace {

#if defined(__SSE2__)
struct FloatLanes {
    using Vec = __m128;
    static constexpr std::size_t lanes = 4;
    static Vec splat(float x) { return _mm_set1_ps(x); }
    static Vec load(const float* p) { return _mm_loadu_ps(p); }
    static Vec min(Vec a, Vec b) { return _mm_min_ps(a, b); }
    static Vec max(Vec a, Vec b) { return _mm_max_ps(a, b); }
    static void store(float* p, Vec a) { _mm_store_ps(p, a); }
};

struct DoubleLanes {
    using Vec = __m128d;
    static constexpr std::size_t lanes = 2;
    static Vec splat(double x) { return _mm_set1_pd(x); }
    static Vec load(const double* p) { return _mm_loadu_pd(p); }
    static Vec min(Vec a, Vec b) { return _mm_min_pd(a, b); }
    static Vec max(Vec a, Vec b) { return _mm_max_pd(a, b); }
    static void store(double* p, Vec a) { _mm_store_pd(p, a); }
};

template <typename T>
struct LanesOf;
template <>
struct LanesOf<float> {
    using type = FloatLanes;
};
template <>
struct LanesOf<double> {
    using type = DoubleLanes;
};
#endif

template <typename T>
bool minmax_scan_impl(const T* v, std::size_t n, T& lo, T& hi)
{
    constexpr T inf = std::numeric_limits<T>::infinity();
    T l = inf, h = -inf;
    std::size_t i = 0;
#if defined(__SSE2__)
    using L = typename LanesOf<T>::type;
    constexpr std::size_t block = 4 * L::lanes;
    if (n >= block) {
        typename L::Vec l0 = L::splat(inf), l1 = l0, l2 = l0, l3 = l0;
        typename L::Vec h0 = L::splat(-inf), h1 = h0, h2 = h0, h3 = h0;
        for (; i + block <= n; i += block) {
            auto a = L::load(v + i), b = L::load(v + i + L::lanes);
            auto c = L::load(v + i + 2 * L::lanes), d = L::load(v + i + 3 * L::lanes);
            l0 = L::min(a, l0);
            h0 = L::max(a, h0);
            l1 = L::min(b, l1);
            h1 = L::max(b, h1);
            l2 = L::min(c, l2);
            h2 = L::max(c, h2);
            l3 = L::min(d, l3);
            h3 = L::max(d, h3);
        }
        alignas(16) T ls[L::lanes], hs[L::lanes];
        L::store(ls, L::min(L::min(l0, l1), L::min(l2, l3)));
        L::store(hs, L::max(L::max(h0, h1), L::max(h2, h3)));
        for (std::size_t k = 0; k < L::lanes; ++k) {
            l = std::min(l, ls[k]);
            h = std::max(h, hs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        if (v[i] < l)
            l = v[i];
        if (v[i] > h)
            h = v[i];
    }
    if (!(l <= h))
        return false;
    lo = l;
    hi = h;
    return true;
}

}  // namespace

bool minmax_scan(const float* v, std::size_t n, float& lo, float& hi)
{
    return minmax_scan_impl(v, n, lo, hi);
}

bool minmax_scan(const double* v, std::size_t n, double& lo, double& hi)
{
    return minmax_scan_impl(v, n, lo, hi);
}

template <typename TX, typename TY>
std::vector<ReducedColumn> reduce_to_columns(const TX* x, const TY* y, std::size_t n, double x0,
                                             double x1, int columns)
{
    std::vector<ReducedColumn> out;
    if (n == 0 || columns < 2 || !(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1))
        return out;
    out.reserve(static_cast<std::size_t>(columns));
    const double step = (x1 - x0) / (columns - 1);
    auto less = [](TX a, double v) { return a < v; };
    // The first index at or after `from` whose x is not below b. The guess comes from the slope
    // of x over what is left, so that evenly spaced traces need one or two probes; a galloping
    // search from the guess then brackets the answer with probes that stay close together,
    // instead of a bisection of the whole trace per column.
    auto boundary = [&](int c, std::size_t from) -> std::size_t {
        const double b = x0 + (c - 0.5) * step;
        if (from >= n || !(double(x[from]) < b))
            return from;
        if (double(x[n - 1]) < b)
            return n;
        // x[from] < b <= x[n - 1]
        std::size_t lo = from, hi = n - 1;  // invariant: x[lo] < b <= x[hi]
        const double span = double(x[hi]) - double(x[lo]);
        std::size_t g = lo + 1;
        if (span > 0) {
            const double f = (b - double(x[lo])) / span * double(hi - lo);
            g = lo + std::clamp<std::size_t>(std::size_t(f), 1, hi - lo);
        }
        if (double(x[g]) < b) {
            lo = g;
            for (std::size_t d = 1; lo + d < hi; d *= 2) {
                if (!(double(x[lo + d]) < b)) {
                    hi = lo + d;
                    break;
                }
                lo += d;
            }
        } else {
            hi = g;
            // Compared as a distance: hi - d would wrap below 0 once d passes hi.
            for (std::size_t d = 1; d < hi - lo; d *= 2) {
                if (double(x[hi - d]) < b) {
                    lo = hi - d;
                    break;
                }
                hi -= d;
            }
        }
        return static_cast<std::size_t>(std::lower_bound(x + lo + 1, x + hi, b, less) - x);
    };
    std::vector<std::size_t> bounds(std::size_t(columns) + 1);
    bounds[0] = boundary(0, 0);
    for (int c = 0; c < columns; ++c)
        bounds[c + 1] = boundary(c + 1, bounds[c]);

    // The scans of long traces are shared among a few threads, each taking a run of columns
    // holding an equal share of the points.
    std::vector<ReducedColumn> cols(static_cast<std::size_t>(columns));
    std::vector<char> filled(static_cast<std::size_t>(columns), 0);
    auto scan = [&](int c0, int c1) {
        for (int c = c0; c < c1; ++c) {
            const std::size_t a = bounds[c], b = bounds[c + 1];
            TY lo, hi;
            if (b > a && minmax_scan(y + a, b - a, lo, hi)) {
                cols[c] = {c, a, b, double(lo), double(hi)};
                filled[c] = 1;
            }
        }
    };
    const std::size_t total = bounds[columns] - bounds[0];
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const int parts = total >= (std::size_t(1) << 21) ? int(std::min(4u, hw)) : 1;
    if (parts <= 1) {
        scan(0, columns);
    } else {
        std::vector<std::thread> workers;
        int c0 = 0;
        for (int k = 1; k <= parts && c0 < columns; ++k) {
            int c1 = columns;
            if (k < parts) {
                const std::size_t target = bounds[0] + total * std::size_t(k) / std::size_t(parts);
                c1 = int(std::lower_bound(bounds.begin() + c0, bounds.end() - 1, target) -
                         bounds.begin());
                c1 = std::clamp(c1, c0, columns);
            }
            if (k < parts)
                workers.emplace_back(scan, c0, c1);
            else
                scan(c0, c1);
            c0 = c1;
        }
        for (std::thread& t : workers)
            t.join();
    }
    for (int c = 0; c < columns; ++c)
        if (filled[c])
            out.push_back(cols[c]);
    return out;
}

template std::vector<ReducedColumn>
reduce_to_columns<double, float>(const double*, const float*, std::size_t, double, double, int);
template std::vector<ReducedColumn>
reduce_to_columns<double, double>(const double*, const double*, std::size_t, double, double, int);
template std::vector<ReducedColumn>
reduce_to_columns<float, float>(const float*, const float*, std::size_t, double, double, int);
