// The neutral-mass spectrum of a charge deconvolution as the viewer shows and saves it: relative
// heights over a mass range, the two-click zoom, the cursor readout and the text listing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// The margin around the whole spectrum when a new one is shown, and when a right click without a
// mark shows it all again.
inline constexpr double kNewSpectrumMargin = 1.0;
inline constexpr double kFullRangeMargin = 0.5;
// A zoom range must be wider than this (in mass units).
inline constexpr double kNarrowestZoom = 0.1;

// The largest height of the points with lower <= mass <= upper, compared from 0.
float largest_height_between(std::span<const double> masses, std::span<const float> heights,
                             double lower, double upper);

// Every height as a percentage of `top` (single precision); all 0 when top is 0 or below.
std::vector<float> percent_heights(std::span<const float> heights, float top);

struct MassRange {
    double lower = 0;
    double upper = 0;
};
// The range a right click asks for: from the mark to the cursor when a mark is set, else the whole
// spectrum with 0.5 margins. Empty when it is no wider than 0.1 (or there is no spectrum).
std::optional<MassRange> zoom_range(std::span<const double> masses, bool mark_set, double mark,
                                    double cursor_x);

// "Mass %9.3f,  %d%%" of the cursor's x (a neutral mass) and its y rounded half up.
std::string coordinate_text(double x, double y);

// The listing of the points strictly inside lower .. upper (masses ascending): a header with the
// range, the file's own path and the dialog's title, then one line of mass and stored height per
// point. Written through a temporary file; 0 on success, else `error` says why.
int write_deconvolved_listing(const std::string& path, std::span<const double> masses,
                              std::span<const float> heights, double lower, double upper,
                              std::string& error);
