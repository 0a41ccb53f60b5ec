// Spectra for the charge deconvolution: the charge states of a protein as broad peaks whose
// isotopes are not resolved, and resolved isotope clusters of peptides, on the frequency grid of
// region_fixtures.h (m/z falling with the point index).
#pragma once

#include "region_fixtures.h"

#include <cmath>
#include <vector>

namespace regionfx {

// m/z `top` (point 0) down to `bottom` (point n - 1).
inline ScanParams mz_grid(int n, double top, double bottom, int polarity)
{
    const double f0 = kGridCalA / top, f1 = kGridCalA / bottom;
    return grid_spectrum(n, f0, (f1 - f0) / n, polarity);
}

// The m/z at which a molecule of neutral mass `mass` shows its isotope envelope's top at charge z.
inline double envelope_top_mz(double mass, int z, int polarity)
{
    return ladder_mz(mass, z, polarity);
}

// Charge states zlo..zhi of a molecule of neutral mass `mass` on m/z `top` down to `bottom`, each
// a broad peak 8 Da wide (in mass; its width in m/z is 8/z), their heights a bell over the charge
// with its top at the middle charge. By default the 25-kDa protein at 12+ to 25+ on m/z 2110 to
// 985.
struct SeriesSpec {
    double mass = 25000.0;
    int zlo = 12, zhi = 25;
    double top = 2110.0, bottom = 985.0;
    double width = 8.0;
};
// The height of state z above the baseline.
inline double series_height(const SeriesSpec& spec, int z)
{
    const double d = (z - 0.5 * (spec.zlo + spec.zhi)) / (0.5 * (spec.zhi - spec.zlo + 1));
    return 40.0 + 160.0 * std::exp(-2 * d * d);
}
inline ScanParams charge_series(int n, int polarity, const SeriesSpec& spec = {})
{
    ScanParams s = mz_grid(n, spec.top, spec.bottom, polarity);
    const std::vector<double> mz = point_mz(s);
    for (int z = spec.zlo; z <= spec.zhi; ++z)
        add_peak(s, mz, envelope_top_mz(spec.mass, z, polarity), series_height(spec, z),
                 spec.width / z);
    return s;
}

// A resolved isotope cluster of a molecule of monoisotopic mass `mono` at charge z: `count`
// isotope peaks 1.00335/z apart, the second the tallest.
inline void add_cluster(ScanParams& s, const std::vector<double>& mz, double mono, int z,
                        double height, double fwhm, int count = 5, int polarity = 1)
{
    const double shares[8] = {0.6, 1.0, 0.8, 0.5, 0.3, 0.15, 0.08, 0.04};
    for (int k = 0; k < count && k < 8; ++k)
        add_peak(s, mz, ladder_mz(mono + k * kIsotopeSpacing, z, polarity), height * shares[k],
                 fwhm);
}

}  // namespace regionfx
