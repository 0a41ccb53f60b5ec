/*
 * Computes what the deconvolved-spectrum view needs from masses and heights passed as parallel
 * arrays with masses ascending: the tallest height in a range, every height as a percent of a top
 * value, the mass range a right click zooms to, the cursor readout and a text listing of a range.
 * The height search and the listing read only up to the shorter of the two arrays.
 */
#include "deconv/deconvolved_spectrum.h"

#include "deconv/listing_file.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float largest_height_between(std::span<const double> masses, std::span<const float> heights,
                             double lower, double upper)
{
    // Starting from 0 means an empty range, or one with only negative heights, returns 0.
    float top = 0;
    const std::size_t n = std::min(masses.size(), heights.size());
    for (std::size_t i = 0; i < n; ++i)
        if (masses[i] >= lower && masses[i] <= upper && heights[i] > top)
            top = heights[i];
    return top;
}

std::vector<float> percent_heights(std::span<const float> heights, float top)
{
    std::vector<float> p(heights.size(), 0.0f);
    if (top > 0)
        for (std::size_t i = 0; i < heights.size(); ++i)
            p[i] = heights[i] / top * 100.0f;
    return p;
}

std::optional<MassRange> zoom_range(std::span<const double> masses, bool mark_set, double mark,
                                    double cursor_x)
{
    MassRange r;
    if (mark_set) {
        r.lower = std::min(mark, cursor_x);
        r.upper = std::max(mark, cursor_x);
    } else {
        if (masses.empty())
            return std::nullopt;
        r.lower = masses.front() - kFullRangeMargin;
        r.upper = masses.back() + kFullRangeMargin;
    }
    // Negated so NaN bounds also fail; e.g. mark 100.0 and cursor 100.05 give width 0.05, which is
    // no range.
    if (!(r.upper - r.lower > kNarrowestZoom))
        return std::nullopt;
    return r;
}

std::string coordinate_text(double x, double y)
{
    char text[96];
    // trunc(y + 0.5) rounds 49.5 up to 50, but −0.7 becomes trunc(−0.2) = 0.
    std::snprintf(text, sizeof text, "Mass %9.3f,  %d%%", x, static_cast<int>(std::trunc(y + 0.5)));
    return text;
}

int write_deconvolved_listing(const std::string& path, std::span<const double> masses,
                              std::span<const float> heights, double lower, double upper,
                              std::string& error)
{
    const std::size_t n = std::min(masses.size(), heights.size());
    return write_listing(
        path,
        [&](FILE* f) {
            // The && chain stops at the first failed header write, and the loop below then writes
            // nothing.
            bool ok = std::fprintf(f, "From %8.2f to %8.2f.%s", lower, upper, kLineEnd) >= 0 &&
                      std::fprintf(f, "%s%s", path.c_str(), kLineEnd) >= 0 &&
                      std::fprintf(f, "Save File%s", kLineEnd) >= 0 &&
                      std::fprintf(f, " Peak Location    Peak Height%s%s", kLineEnd, kLineEnd) >= 0;
            for (std::size_t i = 0; ok && i < n; ++i) {
                // Relies on ascending masses: the first mass at or above upper ends the listing.
                if (!(masses[i] < upper))
                    break;
                if (!(masses[i] > lower))
                    continue;
                ok = std::fprintf(f, " %10.5f       %9.4f%s", masses[i],
                                  static_cast<double>(heights[i]), kLineEnd) >= 0;
            }
            return ok;
        },
        error);
}
