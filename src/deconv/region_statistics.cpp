/*
 * Turns the two cursor values into point indices of the record, orders them and takes the sample
 * mean and deviation of the data between them, ends included. Thermo raw records go through their
 * explicit m/z lookup in any axis mode; other records go through the window's axis conversion.
 */
#include "deconv/region_statistics.h"

#include "datafiles/conversions.h"
#include "platform/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <span>

double cursor_to_point(double value, int axis_mode, const ScanParams& s)
{
    if (s.source_kind == source_thermo_raw) {
        int index = 0;
        GetIndexFromMassXcal(value, &index, s);
        return index;
    }
    return axis_value_to_point(value, axis_mode, s);
}

RegionStatistics region_statistics(double cursor1, double cursor2, int axis_mode,
                                   const ScanParams& s)
{
    RegionStatistics r;
    // With no data the result keeps valid false and both indices at 0.
    if (s.data.empty())
        return r;
    const double last = static_cast<double>(s.data.size() - 1);
    auto index = [&](double v) {
        const double p = cursor_to_point(v, axis_mode, s);
        // A non-finite point maps to 0, and the clamp to 0 .. last runs before the truncation, so
        // the int cast stays inside the array: 12.7 gives 12, -3 gives 0.
        return static_cast<int>(std::trunc(std::isfinite(p) ? std::clamp(p, 0.0, last) : 0.0));
    };
    r.lo = index(cursor1);
    r.hi = index(cursor2);
    if (r.lo > r.hi)
        std::swap(r.lo, r.hi);
    const std::span<const float> region(s.data.data() + r.lo,
                                        static_cast<std::size_t>(r.hi - r.lo + 1));
    double mean = 0;
    r.sd = static_cast<float>(StdDev(region, SdForm::sample, &mean));
    r.mean = static_cast<float>(mean);
    r.valid = true;
    return r;
}
