/*
 * Copies the points of a window's visible range into a region and gives each one an m/z. The
 * explicit-m/z view copies x_axis; other views convert the point positions with Pt_tomass. Finally
 * it reverses both arrays when the m/z rises, so that index 0 holds the highest m/z.
 */
#include "deconv/spectrum_region.h"

#include "datafiles/conversions.h"

#include <algorithm>
#include <cmath>

SpectrumRegion build_region(const ScanParams& s, double x_min, double x_max, int axis_mode)
{
    SpectrumRegion r;
    // Polarity is set before any early return, so even an empty region carries it.
    r.polarity = s.trap_voltage >= 0 ? 1 : -1;
    if (!std::isfinite(x_min) || !std::isfinite(x_max) || x_min < 0 || x_max < x_min)
        return r;
    const bool explicit_mz = axis_mode == AXIS_EXPLICIT_MASS;
    const double first = std::trunc(x_min);
    long avail = static_cast<long>(s.data.size());
    // In the explicit view only points present in both arrays count.
    if (explicit_mz)
        avail = std::min(avail, static_cast<long>(s.x_axis.size()));
    if (first >= static_cast<double>(avail))
        return r;
    const long start = static_cast<long>(first);
    // x_min 10.5 and x_max 20.2 give trunc(10.7) = 10 points, read from point 10 on.
    const double wanted = std::trunc(x_max - x_min + 1);
    const long n = static_cast<long>(std::min(wanted, static_cast<double>(avail - start)));
    if (n <= 0)
        return r;
    r.mz.resize(static_cast<std::size_t>(n));
    r.y.assign(s.data.begin() + start, s.data.begin() + start + n);
    if (explicit_mz) {
        std::copy_n(s.x_axis.begin() + start, n, r.mz.begin());
    } else {
        // The positions keep the fractional x_min even though the data start at its truncation.
        for (long i = 0; i < n; ++i)
            r.mz[static_cast<std::size_t>(i)] = x_min + static_cast<double>(i);
        Pt_tomass(r.mz.data(), r.mz.data(), static_cast<int>(n), s);
    }
    // Only the two end points are compared, and a single point is never reversed.
    if (n >= 2 && r.mz.front() < r.mz.back()) {
        std::reverse(r.mz.begin(), r.mz.end());
        std::reverse(r.y.begin(), r.y.end());
        r.reversed = true;
    }
    return r;
}
