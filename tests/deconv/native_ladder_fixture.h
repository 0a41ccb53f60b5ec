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
    int ztop = 15;  // the tallest state; the others fall off as a bell of 1.5 charges
    double top_height = 1000.0;
    double width_da = 40.0;  // full width at half height of each isotopologue's peak, in mass
    double noise = 5.0;      // the deviation of each quadrature of the magnitude noise
    unsigned seed = 11;
    // The dimer at the odd charges from dimer_zlo to dimer_zhi, this share of the monomer's
    // heights at half its charge (0: none).
    double dimer_share = 0.0;
    int dimer_zlo = 25, dimer_zhi = 33;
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
    for (std::size_t i = 0; i < mz.size(); ++i)
        s.data[i] += static_cast<float>(height * profile[i] / top);
}

inline double bell(const NativeLadderSpec& spec, int z)
{
    const double d = (z - spec.ztop) / 1.5;
    return spec.top_height * std::exp(-0.5 * d * d);
}

}  // namespace native_detail

// m/z 5800 (point 0) down to 3500 (point 6399).
inline NativeLadder native_ladder(const NativeLadderSpec& spec = {}, int polarity = 1)
{
    NativeLadder l;
    l.spectrum = mz_grid(6400, 5800.0, 3500.0, polarity);
    ScanParams& s = l.spectrum;
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noise);
    for (float& v : s.data)
        v = static_cast<float>(std::hypot(noise(rng), noise(rng)));
    const std::vector<double> mz = point_mz(s);
    const native_detail::Envelope monomer = native_detail::envelope(spec.mass);
    l.average_mass = monomer.average;
    for (int z = spec.zlo; z <= spec.zhi; ++z)
        native_detail::add_state(s, mz, monomer, z, spec.width_da, native_detail::bell(spec, z),
                                 polarity);
    if (spec.dimer_share > 0) {
        const native_detail::Envelope dimer = native_detail::envelope(2 * spec.mass);
        l.dimer_average_mass = dimer.average;
        for (int z = spec.dimer_zlo | 1; z <= spec.dimer_zhi; z += 2)
            native_detail::add_state(s, mz, dimer, z, 2 * spec.width_da,
                                     spec.dimer_share * native_detail::bell(spec, (z + 1) / 2),
                                     polarity);
    }
    return l;
}

}  // namespace regionfx
