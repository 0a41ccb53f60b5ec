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

bool minmax_scan(const float* v, std::size_t n, float& lo, float& hi)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    float l = inf, h = -inf;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        __m128 l0 = _mm_set1_ps(inf), l1 = l0, l2 = l0, l3 = l0;
        __m128 h0 = _mm_set1_ps(-inf), h1 = h0, h2 = h0, h3 = h0;
        for (; i + 16 <= n; i += 16) {
            __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
            __m128 c = _mm_loadu_ps(v + i + 8), d = _mm_loadu_ps(v + i + 12);
            l0 = _mm_min_ps(a, l0); h0 = _mm_max_ps(a, h0);
            l1 = _mm_min_ps(b, l1); h1 = _mm_max_ps(b, h1);
            l2 = _mm_min_ps(c, l2); h2 = _mm_max_ps(c, h2);
            l3 = _mm_min_ps(d, l3); h3 = _mm_max_ps(d, h3);
        }
        alignas(16) float ls[4], hs[4];
        _mm_store_ps(ls, _mm_min_ps(_mm_min_ps(l0, l1), _mm_min_ps(l2, l3)));
        _mm_store_ps(hs, _mm_max_ps(_mm_max_ps(h0, h1), _mm_max_ps(h2, h3)));
        for (int k = 0; k < 4; ++k) {
            l = std::min(l, ls[k]);
            h = std::max(h, hs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        if (v[i] < l) l = v[i];
        if (v[i] > h) h = v[i];
    }
    if (!(l <= h)) return false;
    lo = l;
    hi = h;
    return true;
}

bool minmax_scan(const double* v, std::size_t n, double& lo, double& hi)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double l = inf, h = -inf;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128d l0 = _mm_set1_pd(inf), l1 = l0, l2 = l0, l3 = l0;
        __m128d h0 = _mm_set1_pd(-inf), h1 = h0, h2 = h0, h3 = h0;
        for (; i + 8 <= n; i += 8) {
            __m128d a = _mm_loadu_pd(v + i), b = _mm_loadu_pd(v + i + 2);
            __m128d c = _mm_loadu_pd(v + i + 4), d = _mm_loadu_pd(v + i + 6);
            l0 = _mm_min_pd(a, l0); h0 = _mm_max_pd(a, h0);
            l1 = _mm_min_pd(b, l1); h1 = _mm_max_pd(b, h1);
            l2 = _mm_min_pd(c, l2); h2 = _mm_max_pd(c, h2);
            l3 = _mm_min_pd(d, l3); h3 = _mm_max_pd(d, h3);
        }
        alignas(16) double ls[2], hs[2];
        _mm_store_pd(ls, _mm_min_pd(_mm_min_pd(l0, l1), _mm_min_pd(l2, l3)));
        _mm_store_pd(hs, _mm_max_pd(_mm_max_pd(h0, h1), _mm_max_pd(h2, h3)));
        for (int k = 0; k < 2; ++k) {
            l = std::min(l, ls[k]);
            h = std::max(h, hs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        if (v[i] < l) l = v[i];
        if (v[i] > h) h = v[i];
    }
    if (!(l <= h)) return false;
    lo = l;
    hi = h;
    return true;
}

template <typename TX, typename TY>
std::vector<ReducedColumn> reduce_to_columns(const TX* x, const TY* y, std::size_t n, double x0, double x1,
                                             int columns)
{
    std::vector<ReducedColumn> out;
    if (n == 0 || columns < 2 || !(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1)) return out;
    out.reserve(static_cast<std::size_t>(columns));
    const double step = (x1 - x0) / (columns - 1);
    auto less = [](TX a, double v) { return a < v; };
    // The first index at or after `from` whose x is not below b. The guess comes from the slope
    // of x over what is left, so that evenly spaced traces need one or two probes; a galloping
    // search from the guess then brackets the answer with probes that stay close together,
    // instead of a bisection of the whole trace per column.
    auto boundary = [&](int c, std::size_t from) -> std::size_t {
        const double b = x0 + (c - 0.5) * step;
        if (from >= n || !(double(x[from]) < b)) return from;
        if (double(x[n - 1]) < b) return n;
        // x[from] < b <= x[n - 1]
        std::size_t lo = from, hi = n - 1; // invariant: x[lo] < b <= x[hi]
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
            for (std::size_t d = 1; hi - d > lo; d *= 2) {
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
    for (int c = 0; c < columns; ++c) bounds[c + 1] = boundary(c + 1, bounds[c]);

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
                c1 = int(std::lower_bound(bounds.begin() + c0, bounds.end() - 1, target) - bounds.begin());
                c1 = std::clamp(c1, c0, columns);
            }
            if (k < parts)
                workers.emplace_back(scan, c0, c1);
            else
                scan(c0, c1);
            c0 = c1;
        }
        for (std::thread& t : workers) t.join();
    }
    for (int c = 0; c < columns; ++c)
        if (filled[c]) out.push_back(cols[c]);
    return out;
}

template std::vector<ReducedColumn> reduce_to_columns<double, float>(const double*, const float*, std::size_t,
                                                                     double, double, int);
template std::vector<ReducedColumn> reduce_to_columns<double, double>(const double*, const double*, std::size_t,
                                                                      double, double, int);
template std::vector<ReducedColumn> reduce_to_columns<float, float>(const float*, const float*, std::size_t,
                                                                    double, double, int);
