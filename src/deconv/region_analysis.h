// What lies between the two cursors of a spectrum window, measured on the region
// (spectrum_region.h): a background level, and the centroid and area of a peak above it. And the
// text listing of a displayed trace.
#pragma once

#include <optional>
#include <span>
#include <string>

// The mean intensity of the region points with lo < m/z < hi; none when no point lies strictly
// between (the cursors in either order).
std::optional<double> background_level_between(std::span<const double> mz, std::span<const float> y,
                                               double c1, double c2);

struct CentroidReport {
    double centroid = 0;  // m/z
    double area = 0;      // trapezoid rule, above the background
    double top = 0;       // the largest intensity of points 0 .. n - 2, at least 0
};
// Centroid and area of the intensity above `background` over every pair of neighbouring points
// that both lie within the cursors (in either order); none when no pair does or the weights sum
// to 0.
std::optional<CentroidReport> centroid_report(std::span<const double> mz, std::span<const float> y,
                                              double c1, double c2, double background);

// " centroid =%11.4f"
std::string centroid_text(double centroid);
// " area =%6.3e" above 10000 and below 0.001, " area =%9.3f" between.
std::string area_text(double area);

// Writes one line "  %f        %f" of x and y per point, in order, through a staging file that
// replaces `path` only when all was written. 0, or negative with `error` set.
int write_displayed_trace(const std::string& path, std::span<const double> x,
                          std::span<const float> y, std::string& error);
