/*
 * Fits straight lines and polynomials by least squares. LinFit works from centred sums; PolyFit
 * builds a Vandermonde design, scales its columns to unit norm, reduces it with Householder
 * reflections, back-substitutes and then unscales the coefficients. Both compute the mean squared
 * residual from the final coefficients, return a default not-ok result on bad input or any
 * non-finite value, and fill `fitted` only on success.
 */
#include "platform/analysis/fitting.h"

#include <cmath>
#include <limits>

LineFit LinFit(std::span<const double> x, std::span<const double> y, std::vector<double>* fitted)
{
    LineFit r;
    const size_t n = x.size();
    if (n < 2 || y.size() != n)
        return r;
    double xm = 0, ym = 0;
    for (size_t i = 0; i < n; ++i) {
        xm += x[i];
        ym += y[i];
    }
    xm /= static_cast<double>(n);
    ym /= static_cast<double>(n);
    // Centred sums keep the precision when x sits far from 0 (1/f values, for one).
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = x[i] - xm;
        sxx += dx * dx;
        sxy += dx * (y[i] - ym);
    }
    // With every x equal, sxx is 0 and the slope would divide by zero, so the fit is refused.
    if (!(sxx > 0) || !std::isfinite(sxx))
        return r;
    r.slope = sxy / sxx;
    r.intercept = ym - r.slope * xm;
    double ss = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = y[i] - (r.intercept + r.slope * x[i]);
        ss += e * e;
    }
    // The sum is divided by n, not n - 2: residuals 1, -1 and 0 give 2/3.
    r.mse = ss / static_cast<double>(n);
    r.ok = std::isfinite(r.slope) && std::isfinite(r.intercept) && std::isfinite(r.mse);
    if (!r.ok)
        return LineFit{};
    if (fitted) {
        fitted->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*fitted)[i] = r.intercept + r.slope * x[i];
    }
    return r;
}

double PolyEval(std::span<const double> coef, double x)
{
    double v = 0;
    // Horner's rule from the highest power: coef {1, 2, 3} at x = 2 gives (3*2 + 2)*2 + 1 = 17.
    for (size_t k = coef.size(); k-- > 0;)
        v = v * x + coef[k];
    return v;
}

PolyFitResult PolyFit(std::span<const double> x, std::span<const double> y, int order,
                      std::vector<double>* fitted)
{
    PolyFitResult r;
    if (order < 0 || y.size() != x.size())
        return r;
    const size_t n = x.size();
    const size_t m = static_cast<size_t>(order) + 1;
    // At least order + 1 rows are needed, or the system is underdetermined.
    if (n < m)
        return r;

    // Householder QR of the Vandermonde design, columns scaled to unit norm first so
    // that powers of large abscissae do not swamp the rank test.
    std::vector<double> a(n * m);  // column-major
    std::vector<double> scale(m, 1.0);
    for (size_t i = 0; i < n; ++i) {
        double p = 1.0;
        for (size_t j = 0; j < m; ++j) {
            // Column j holds x^j, so coef[j] multiplies x^j.
            a[j * n + i] = p;
            p *= x[i];
        }
    }
    for (size_t j = 0; j < m; ++j) {
        double norm = 0;
        for (size_t i = 0; i < n; ++i)
            norm += a[j * n + i] * a[j * n + i];
        norm = std::sqrt(norm);
        // An all-zero column, such as x^1 when every x is 0, stops the fit here rather than being
        // divided by zero.
        if (!(norm > 0) || !std::isfinite(norm))
            return r;
        scale[j] = norm;
        for (size_t i = 0; i < n; ++i)
            a[j * n + i] /= norm;
    }
    std::vector<double> b(y.begin(), y.end());
    std::vector<double> rdiag(m);
    for (size_t k = 0; k < m; ++k) {
        double norm = 0;
        for (size_t i = k; i < n; ++i)
            norm += a[k * n + i] * a[k * n + i];
        norm = std::sqrt(norm);
        // With unit-norm columns, a remaining norm below this n-scaled tolerance means column k
        // nearly lies in the span of the earlier ones.
        const double tol = 1e3 * std::numeric_limits<double>::epsilon() * static_cast<double>(n);
        if (!(norm > tol))
            return r;  // columns dependent: rank-deficient design
        // Alpha takes the sign opposite to the diagonal, so subtracting it adds magnitudes and
        // avoids cancellation.
        double alpha = a[k * n + k] > 0 ? -norm : norm;
        // v = column k below the diagonal minus alpha*e_k, stored in place.
        a[k * n + k] -= alpha;
        double vnorm2 = 0;
        for (size_t i = k; i < n; ++i)
            vnorm2 += a[k * n + i] * a[k * n + i];
        for (size_t j = k + 1; j < m; ++j) {
            double dot = 0;
            for (size_t i = k; i < n; ++i)
                dot += a[k * n + i] * a[j * n + i];
            // Reflection I - 2vv^T/(v^T v) applied to each later column.
            const double f = 2.0 * dot / vnorm2;
            for (size_t i = k; i < n; ++i)
                a[j * n + i] -= f * a[k * n + i];
        }
        double dot = 0;
        for (size_t i = k; i < n; ++i)
            dot += a[k * n + i] * b[i];
        // The same reflection applied to the right-hand side accumulates Q^T y in b.
        const double f = 2.0 * dot / vnorm2;
        for (size_t i = k; i < n; ++i)
            b[i] -= f * a[k * n + i];
        // R's diagonal is kept apart because column k's slots now hold v; R's upper entries lie in
        // the later columns above their diagonal.
        rdiag[k] = alpha;
    }
    // Back substitution: R c = Q^T y.
    r.coef.assign(m, 0.0);
    for (size_t k = m; k-- > 0;) {
        double s = b[k];
        for (size_t j = k + 1; j < m; ++j)
            s -= a[j * n + k] * r.coef[j];
        r.coef[k] = s / rdiag[k];
    }
    // The solve was for scaled columns, so dividing by each column norm gives coefficients of the
    // raw powers of x.
    for (size_t j = 0; j < m; ++j)
        r.coef[j] /= scale[j];

    double ss = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = y[i] - PolyEval(r.coef, x[i]);
        ss += e * e;
    }
    r.mse = ss / static_cast<double>(n);
    for (double c : r.coef)
        if (!std::isfinite(c))
            return PolyFitResult{};
    if (!std::isfinite(r.mse))
        return PolyFitResult{};
    r.ok = true;
    if (fitted) {
        fitted->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*fitted)[i] = PolyEval(r.coef, x[i]);
    }
    return r;
}
