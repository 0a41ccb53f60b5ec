// Synthetic spectra for the region commands: a frequency grid whose m/z falls with the point
// index (m/z = kGridCalA / f, f = f0 + i * df), Gaussian peaks placed by m/z on a small rippled
// baseline, isotope series and charge-state ladders, and the same spectrum on an explicit,
// rising m/z axis.
#pragma once

#include "datafiles/conversions.h"
#include "datafiles/scan_params.h"
#include "deconv/region_charge.h"
#include "deconv/spectrum_region.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace regionfx {

inline constexpr double kGridCalA = 5e7;

inline ScanParams grid_spectrum(int n, double f0, double df, int polarity = 1)
{
    ScanParams s;
    s.points = n;
    s.bandwidth = n * df;
    s.detect_mode = detect_heterodyne_below;
    s.ref_freq = f0;
    s.cal_type = cal_two_term;
    s.cal_a = kGridCalA;
    s.cal_b = 0;
    s.trap_voltage = polarity > 0 ? 1.0 : -1.0;
    s.domain = domain_frequency_mz;
    s.data.resize(static_cast<std::size_t>(n));
    // A baseline that wobbles a little, so the noise has a spread.
    for (int i = 0; i < n; ++i)
        s.data[static_cast<std::size_t>(i)] =
            1.0f + 0.2f * static_cast<float>((i * 7919) % 17) / 17;
    return s;
}

inline std::vector<double> point_mz(const ScanParams& s)
{
    std::vector<double> mz(s.data.size());
    for (std::size_t i = 0; i < mz.size(); ++i)
        mz[i] = static_cast<double>(i);
    Pt_tomass(mz.data(), mz.data(), static_cast<int>(mz.size()), s);
    return mz;
}

inline void add_peak(ScanParams& s, const std::vector<double>& mz, double centre, double height,
                     double fwhm)
{
    const double sigma = fwhm / 2.35482;
    for (std::size_t i = 0; i < mz.size(); ++i) {
        const double d = mz[i] - centre;
        if (std::fabs(d) < 6 * sigma)
            s.data[i] += static_cast<float>(height * std::exp(-d * d / (2 * sigma * sigma)));
    }
}

// Five isotope peaks 1.00335/z apart from `mono`, the second the tallest.
inline void add_isotope_series(ScanParams& s, const std::vector<double>& mz, double mono, int z,
                               double height, double fwhm)
{
    const double shares[5] = {0.6, 1.0, 0.75, 0.4, 0.15};
    for (int k = 0; k < 5; ++k)
        add_peak(s, mz, mono + k * kIsotopeSpacing / z, height * shares[k], fwhm);
}

// m/z of a molecule of neutral mass `mass` at charge z.
inline double ladder_mz(double mass, int z, int polarity)
{
    return polarity > 0 ? (mass + z * kLadderProton) / z : (mass - z * kLadderProton) / z;
}

// The same points on an explicit m/z axis rising with the index.
inline ScanParams explicit_copy(const ScanParams& s)
{
    ScanParams e = s;
    e.domain = domain_explicit_mz;
    e.x_axis = point_mz(s);
    std::reverse(e.x_axis.begin(), e.x_axis.end());
    std::reverse(e.data.begin(), e.data.end());
    return e;
}

// The tallest point of the region within `reach` m/z of `mz`.
inline int apex_near(const SpectrumRegion& r, double mz, double reach)
{
    int best = -1;
    for (int i = 0; i < r.count(); ++i)
        if (std::fabs(r.mz[static_cast<std::size_t>(i)] - mz) < reach &&
            (best < 0 || r.y[static_cast<std::size_t>(i)] > r.y[static_cast<std::size_t>(best)]))
            best = i;
    return best;
}

inline ChargeRegion view_of(const SpectrumRegion& r, double accuracy_ppm = kDefaultMassAccuracy)
{
    ChargeRegion c;
    c.mz = r.mz;
    c.y = r.y;
    c.polarity = r.polarity;
    c.accuracy_ppm = accuracy_ppm;
    return c;
}

}  // namespace regionfx
