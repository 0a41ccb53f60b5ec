#include "peaks/profile_search.h"

#include <algorithm>
#include <cmath>

#include "peaks/peak_scan.h"

using namespace peak_scan_detail;

PeakSearchResult search_peaks_profile(const ScanParams& spectrum,
                                      const PeakSearchSettings& settings,
                                      const PeakSearchContext& context)
{
    PeakSearchResult out;
    out.abundance_base = context.y_ref;
    double low = settings.search_low_mz, high = settings.search_high_mz;
    if (low > high)
        std::swap(low, high);
    const double lo = std::trunc(low), hi = std::trunc(high);
    ScanLimits limits{settings.peak_threshold, settings.noise_threshold};
    if (settings.relative_thresholds) {
        limits.peak = settings.peak_threshold / 100.0 * context.y_ref;
        limits.top = settings.noise_threshold / 100.0 * context.y_ref;
    }
    const std::vector<double>& x = spectrum.x_axis;
    const float* y = spectrum.data.data();
    const int n = static_cast<int>(std::min(
        {spectrum.data.size(), x.size(), static_cast<size_t>(std::max(spectrum.points, 0))}));
    // The span: from the first point at lo or above to the first at hi or above, and never past
    // point N - 2, as the scan's smoothing reads two points ahead.
    int s = 0;
    while (s < n && x[static_cast<size_t>(s)] < lo)
        ++s;
    int e = s;
    while (e < n - 2 && x[static_cast<size_t>(e)] < hi)
        ++e;
    if (e <= s)
        return out;
    // The width test holds up to the span end: a segment ending there is examined anyway.
    peak_scan(
        y, s, e, settings.min_peak_width, 0, limits, [](int) {},
        [&](const ScanApex& ap) {
            const Centroid c = centroid_of(ap);
            const size_t v = static_cast<size_t>(ap.v);
            // Half the raw apex, its crossings the axis values of the points found, as they are.
            const HalfHeightPoints h =
                half_height_points(y, HalfHeightFrom::segment_start, ap.a, n - 1, y[v] / 2.0f);
            PeakRecord p;
            p.height = c.height;
            p.position = c.position;
            p.frequency = 0;
            p.fwhm = std::fabs(x[static_cast<size_t>(h.left)] - x[static_cast<size_t>(h.right)]);
            p.flag = 0;
            p.mz = x[v] + c.offset * (x[v + 1] - x[v - 1]) / 2.0;
            p.sn = 0;
            out.peaks.push_back(p);
        });
    out.status = static_cast<int>(out.peaks.size());
    return out;
}

int FindPeaksProfile(ScanParams* spectrum, const PeakSearchContext& context,
                     PeakSearchResult* result)
{
    if (!spectrum)
        return 0;
    if (search_settings.search_low_mz > search_settings.search_high_mz)
        std::swap(search_settings.search_low_mz, search_settings.search_high_mz);
    PeakSearchResult r = search_peaks_profile(*spectrum, search_settings, context);
    spectrum->peaks = r.peaks;
    spectrum->peak_count = r.status;
    return keep_search_result(spectrum, std::move(r), result);
}
