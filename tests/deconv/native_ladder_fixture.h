// A native spectrum of known truth: the charge states of a heavy protein whose isotopes are not
// resolved. Each state is the protein's exact averagine isotope envelope (IsoSpec) with every
// isotopologue broadened to a peak tens of Da wide, as adducts and a low resolving power leave it;
// the states lie on a frequency grid of about 0.35 m/z per point at m/z 4400, so a state spans
// some ±16 points, with Gaussian noise over a flat baseline.
#pragma once

#include "charge_series_fixture.h"
#include "isotope_reference.h"

#include <random>

namespace regionfx {

struct NativeLadderSpec {
    double mass = 66000.0;  // of the averagine formula the states are built from
    int zlo = 12, zhi = 18;
    int ztop = 15;  // the tallest state; the others fall off as a bell of `spread` charges
    double spread = 1.5;
    double top_height = 1000.0;
    double width_da = 40.0;  // full width at half height of each isotopologue's peak, in mass
    double noise = 5.0;      // the deviation of each quadrature of the magnitude noise
    unsigned seed = 11;
    // The dimer from dimer_zlo to dimer_zhi, at its odd charges only (its even ones lie under the
    // monomer's states) or at every charge; at this share of the monomer's heights at half its
    // charge (0: none), or with dimer_ztop set, of the monomer's top at dimer_ztop, falling off as
    // the monomer's states do.
    double dimer_share = 0.0;
    int dimer_zlo = 25, dimer_zhi = 33;
    int dimer_ztop = 0;
    bool dimer_every_charge = false;
    // The m/z range of the spectrum (point 0 at the top) and its point count.
    double top_mz = 5800.0, bottom_mz = 3500.0;
    int points = 6400;
};

struct NativeLadder {
    ScanParams spectrum;
    double average_mass = 0;  // the true neutral mass of the monomer
    double dimer_average_mass = 0;
};

namespace native_detail {

struct Envelope {
    std::vector<double> mass;  // of each isotopologue bin
    std::vector<double> share;
    double average = 0;
};

// The isotopologues of the averagine formula of `mass` binned by extra neutrons, each bin placed
// so that the envelope's intensity-weighted mass is the formula's average mass.
inline Envelope envelope(double mass)
{
    const std::string formula = isoref::averagine_formula(mass);
    Envelope e;
    e.share = isoref::neutron_bins(formula, 240, 1e-5);
    IsoSpec::Iso iso(formula.c_str());
    const double mono = iso.getMonoisotopicPeakMass();
    e.average = iso.getTheoreticalAverageMass();
    double sum = 0, first_moment = 0;
    for (std::size_t k = 0; k < e.share.size(); ++k) {
        sum += e.share[k];
        first_moment += static_cast<double>(k) * e.share[k];
    }
    const double step = (e.average - mono) / (first_moment / sum);
    for (std::size_t k = 0; k < e.share.size(); ++k)
        e.mass.push_back(mono + static_cast<double>(k) * step);
    return e;
}

// Adds the envelope at charge z, its tallest point `height` above what was there.
inline void add_state(ScanParams& s, const std::vector<double>& mz, const Envelope& e, int z,
                      double width_da, double height, int polarity)
{
    const double sigma = width_da / z / 2.35482;
    const double centre = ladder_mz(e.average, z, polarity);
    const double reach = 6 * sigma + 60.0 / z;
    std::vector<double> profile(mz.size(), 0.0);
    double top = 0;
    for (std::size_t i = 0; i < mz.size(); ++i) {
        if (std::fabs(mz[i] - centre) > reach)
            continue;
        for (std::size_t k = 0; k < e.mass.size(); ++k) {
            if (e.share[k] < 1e-6)
                continue;
            const double d = (mz[i] - ladder_mz(e.mass[k], z, polarity)) / sigma;
            profile[i] += e.share[k] * std::exp(-0.5 * d * d);
        }
        top = std::max(top, profile[i]);
    }
    // A state that lies wholly outside the spectrum adds nothing.
    if (!(top > 0))
        return;
    for (std::size_t i = 0; i < mz.size(); ++i)
        s.data[i] += static_cast<float>(height * profile[i] / top);
}

inline double bell(const NativeLadderSpec& spec, int z, int ztop)
{
    const double d = (z - ztop) / spec.spread;
    return spec.top_height * std::exp(-0.5 * d * d);
}

inline double dimer_height(const NativeLadderSpec& spec, int z)
{
    return spec.dimer_share * (spec.dimer_ztop > 0 ? bell(spec, z, spec.dimer_ztop)
                                                   : bell(spec, (z + 1) / 2, spec.ztop));
}

}  // namespace native_detail

// By default m/z 5800 (point 0) down to 3500 (point 6399).
inline NativeLadder native_ladder(const NativeLadderSpec& spec = {}, int polarity = 1)
{
    NativeLadder l;
    l.spectrum = mz_grid(spec.points, spec.top_mz, spec.bottom_mz, polarity);
    ScanParams& s = l.spectrum;
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noise);
    for (float& v : s.data)
        v = static_cast<float>(std::hypot(noise(rng), noise(rng)));
    const std::vector<double> mz = point_mz(s);
    const native_detail::Envelope monomer = native_detail::envelope(spec.mass);
    l.average_mass = monomer.average;
    for (int z = spec.zlo; z <= spec.zhi; ++z)
        native_detail::add_state(s, mz, monomer, z, spec.width_da,
                                 native_detail::bell(spec, z, spec.ztop), polarity);
    if (spec.dimer_share > 0) {
        const native_detail::Envelope dimer = native_detail::envelope(2 * spec.mass);
        l.dimer_average_mass = dimer.average;
        const bool every = spec.dimer_every_charge;
        for (int z = every ? spec.dimer_zlo : spec.dimer_zlo | 1; z <= spec.dimer_zhi;
             z += every ? 1 : 2)
            native_detail::add_state(s, mz, dimer, z, 2 * spec.width_da,
                                     native_detail::dimer_height(spec, z), polarity);
    }
    return l;
}

}  // namespace regionfx
