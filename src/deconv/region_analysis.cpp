/*
 * Measures what lies between two cursors on a spectrum region: the mean background, and a
 * trapezoid centroid and area of the intensity above it, each turned into display text; it also
 * writes a displayed trace as a text listing through write_listing.
 */
#include "deconv/region_analysis.h"

#include "deconv/listing_file.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>

std::optional<double> background_level_between(std::span<const double> mz, std::span<const float> y,
                                               double c1, double c2)
{
    const double lo = std::min(c1, c2), hi = std::max(c1, c2);
    double sum = 0;
    long count = 0;
    // Only indices present in both spans are read, so spans of unequal length never overrun.
    for (std::size_t i = 0; i < mz.size() && i < y.size(); ++i)
        if (mz[i] > lo && mz[i] < hi) {
            sum += y[i];
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return sum / static_cast<double>(count);
}

std::optional<CentroidReport> centroid_report(std::span<const double> mz, std::span<const float> y,
                                              double c1, double c2, double background)
{
    const double lo = std::min(c1, c2), hi = std::max(c1, c2);
    const std::size_t n = std::min(mz.size(), y.size());
    double weight = 0, moment = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!(mz[i] <= hi && mz[i + 1] >= lo))
            continue;
        const double d = mz[i] - mz[i + 1];
        const double h0 = y[i] - background, h1 = y[i + 1] - background;
        // Each pair adds twice its trapezoid area, and its sign follows the order of the m/z
        // values; the sign cancels in moment / weight. Example: points (10, 2) and (9, 4) above a
        // background of 0 give weight 6 and moment 56, so centroid 9.333 and area 3.
        weight += d * (h0 + h1);
        moment += d * (h0 * mz[i] + h1 * mz[i + 1]);
    }
    // Also reached when the positive and negative heights around the background cancel exactly.
    if (weight == 0)
        return std::nullopt;
    CentroidReport r;
    r.centroid = moment / weight;
    r.area = weight / 2;
    for (std::size_t i = 0; i + 1 < n; ++i)
        r.top = std::max(r.top, static_cast<double>(y[i]));
    return r;
}

std::string centroid_text(double centroid)
{
    char text[64];
    std::snprintf(text, sizeof text, " centroid =%11.4f", centroid);
    return text;
}

std::string area_text(double area)
{
    char text[64];
    if (area > 10000 || area < 0.001)
        std::snprintf(text, sizeof text, " area =%6.3e", area);
    else
        std::snprintf(text, sizeof text, " area =%9.3f", area);
    return text;
}

int write_displayed_trace(const std::string& path, std::span<const double> x,
                          std::span<const float> y, std::string& error)
{
    const std::size_t n = std::min(x.size(), y.size());
    return write_listing(
        path,
        [&](FILE* f) {
            // A failed write returns false, so write_listing leaves `path` as it was and reports
            // through `error`.
            for (std::size_t i = 0; i < n; ++i)
                if (std::fprintf(f, "  %f        %f%s", x[i], static_cast<double>(y[i]), kLineEnd) <
                    0)
                    return false;
            return true;
        },
        error);
}
