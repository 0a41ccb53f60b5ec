// Natural cubic splines: interpolation through points with the second derivative 0 at both ends.
#pragma once

#include <span>
#include <vector>

// Second derivatives at the knots of the natural cubic spline through (x[i], y[i]); x strictly
// increasing. Fewer than three knots give zeros (a straight line or a constant).
std::vector<double> Spline(std::span<const double> x, std::span<const double> y);

// The spline's value at t, from the knots and the second derivatives of Spline. Outside
// [x.front(), x.back()] the end value is held, so the result is always finite for finite knots.
// An empty knot list gives 0.
double SpInterp(std::span<const double> x, std::span<const double> y, std::span<const double> y2,
                double t);
