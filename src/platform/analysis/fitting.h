// Least-squares fits of a straight line and of a polynomial.
#pragma once

#include <span>
#include <vector>

struct LineFit {
    bool ok = false;  // false: fewer than 2 rows, no spread in x, or a non-finite result
    double slope = 0;
    double intercept = 0;
    double mse = 0;  // mean of the squared residuals
};

// y = intercept + slope*x through the rows (x[i], y[i]); x and y must be the same length.
// When `fitted` is given and the fit succeeded it receives the line at every x.
LineFit LinFit(std::span<const double> x, std::span<const double> y,
               std::vector<double>* fitted = nullptr);

struct PolyFitResult {
    bool ok = false;  // false: too few rows, a rank-deficient design or a non-finite result
    std::vector<double> coef;  // coef[k] multiplies x^k, order + 1 values
    double mse = 0;            // mean of the squared residuals
};

// Least-squares polynomial of the given order (>= 0) through the rows (x[i], y[i]).
// When `fitted` is given and the fit succeeded it receives the polynomial at every x.
PolyFitResult PolyFit(std::span<const double> x, std::span<const double> y, int order,
                      std::vector<double>* fitted = nullptr);

// Value of the polynomial sum coef[k]*x^k.
double PolyEval(std::span<const double> coef, double x);
