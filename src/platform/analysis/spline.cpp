/*
 * Fits a natural cubic spline in two steps. Spline solves once for the second derivatives at the
 * knots. SpInterp then evaluates the piecewise cubic at any t from the knots and those
 * derivatives, so a caller computes y2 once and reuses it for many values of t.
 */
#include "platform/analysis/spline.h"

#include <algorithm>

std::vector<double> Spline(std::span<const double> x, std::span<const double> y)
{
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<double> y2(n, 0.0);
    if (n < 3)
        return y2;
    // Tridiagonal system of the continuity of the first derivative, solved forward then back.
    std::vector<double> u(n, 0.0);
    // Forward elimination: y2[i] holds the elimination factor for now, and u[i] holds the reduced
    // right side. y2[0] and u[0] stay 0, which is the natural end condition.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double d =
            (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    // Back substitution starts from the last knot, whose second derivative is fixed at 0; the test
    // k-- > 0 lets the unsigned index stop after 0.
    for (std::size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    y2[0] = 0.0;
    return y2;
}

double SpInterp(std::span<const double> x, std::span<const double> y, std::span<const double> y2,
                double t)
{
    const std::size_t n = std::min({x.size(), y.size(), y2.size()});
    if (n == 0)
        return 0.0;
    if (n == 1 || t <= x[0])
        return y[0];
    if (t >= x[n - 1])
        return y[n - 1];
    // hi is the first knot greater than t, so x[lo] <= t < x[hi]; the end checks above keep hi
    // within 1 .. n-1.
    const std::size_t hi = static_cast<std::size_t>(
        std::upper_bound(x.begin(), x.begin() + static_cast<long>(n), t) - x.begin());
    const std::size_t lo = hi - 1;
    const double h = x[hi] - x[lo];
    const double a = (x[hi] - t) / h;
    const double b = (t - x[lo]) / h;
    return a * y[lo] + b * y[hi] +
           ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}
