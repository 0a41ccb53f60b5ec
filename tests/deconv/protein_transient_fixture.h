// A protein digest recorded at very high resolving power: one transient of ubiquitin 7+ to 13+,
// angiotensin I 1+ to 3+ and bradykinin 2+ and 3+ (every isotope peak at its mean mass and
// natural abundance), sampled at 1 MHz bandwidth under the law m/z = A/f + B|V|/f^2 with
// A = 322.5e6, B = -2e10 and a trap of +0.5 V, decaying exponentially, in Gaussian noise, and
// processed as the program processes a transient (Hann window, one zero-fill, magnitude). At
// 2^21 points with a decay of 0.8 s the resolving power is about 1.65e8 / (m/z) (470,000 at
// m/z 354); at 2^22 points with 1.4 s about twice that. Each length is built once per test
// program.
#pragma once

#include "isotope_reference.h"

#include "process/process_chain.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace protein_transient {

inline constexpr double kProton = 1.00727646688;

struct Species {
    const char* name;
    const char* formula;
    std::vector<int> charges;
    std::vector<double> heights;  // of each charge's tallest isotope peak, the tallest of all 1
};

inline const std::vector<Species>& species()
{
    static const std::vector<Species> s = {
        {"ubiquitin",
         "C378H629N105O118S1",
         {7, 8, 9, 10, 11, 12, 13},
         {0.25, 0.5, 0.8, 1.0, 0.85, 0.6, 0.35}},
        {"angiotensin I", "C62H89N17O14", {1, 2, 3}, {0.3, 0.9, 0.45}},
        {"bradykinin", "C50H73N15O11", {2, 3}, {0.7, 0.2}},
    };
    return s;
}

inline double mono_mass(const Species& s)
{
    return IsoSpec::Iso(s.formula).getMonoisotopicPeakMass();
}

// The lengths the spectrum is recorded at.
struct Recording {
    int log2_points;
    double decay;  // s, of the amplitude
};
inline constexpr Recording kShort{21, 0.8};
inline constexpr Recording kLong{22, 1.4};

inline ScanParams law()
{
    ScanParams s;
    s.domain = domain_transient;
    s.detect_mode = detect_direct;
    s.bandwidth = 1.0e6;
    s.cal_type = cal_two_term;
    s.cal_a = 322.5e6;
    s.cal_b = -2.0e10;
    s.trap_voltage = 0.5;
    return s;
}

inline double frequency(const ScanParams& s, double mz)
{
    const double bv = s.cal_b * std::fabs(s.trap_voltage);
    return (s.cal_a + std::sqrt(s.cal_a * s.cal_a + 4 * mz * bv)) / (2 * mz);
}

// The transient of `amplitudes` at `mz` (random phases), `n` samples 1 / (2 bandwidth) apart.
inline std::vector<double> lines_transient(const ScanParams& s, const std::vector<double>& mz,
                                           const std::vector<double>& amplitudes, std::size_t n,
                                           double decay)
{
    struct Phasor {
        double re = 0, im = 0, c = 1, sn = 0;
    };
    std::mt19937 engine(17);
    std::uniform_real_distribution<double> turn(0.0, 2 * std::numbers::pi);
    const double dt = 1.0 / (2.0 * s.bandwidth);
    const double g = std::exp(-dt / decay);
    std::vector<Phasor> phasors;
    for (std::size_t i = 0; i < mz.size(); ++i) {
        const double w = 2 * std::numbers::pi * frequency(s, mz[i]) * dt;
        const double phase = turn(engine);
        phasors.push_back({amplitudes[i] * std::cos(phase), amplitudes[i] * std::sin(phase),
                           std::cos(w) * g, std::sin(w) * g});
    }
    while (phasors.size() % 4 != 0)
        phasors.emplace_back();
    std::vector<double> x(n, 0.0);
    // Four lines a pass over the sum, so that they stay in registers.
    for (std::size_t k = 0; k < phasors.size(); k += 4) {
        Phasor p[4] = {phasors[k], phasors[k + 1], phasors[k + 2], phasors[k + 3]};
        for (std::size_t i = 0; i < n; ++i) {
            x[i] += p[0].re + p[1].re + p[2].re + p[3].re;
            for (Phasor& q : p) {
                const double re = q.re * q.c - q.im * q.sn;
                q.im = q.re * q.sn + q.im * q.c;
                q.re = re;
            }
        }
    }
    return x;
}

inline ScanParams processed(const std::vector<double>& transient)
{
    ScanParams s = law();
    s.points = static_cast<int>(transient.size());
    s.data.assign(transient.begin(), transient.end());
    ProcessSettings settings;  // Hann, one zero-fill, FFT
    Process_Data(&s, settings);
    return s;
}

// The spectrum of a recording of `mixture`, its noise's mean 1/3000 of its tallest peak.
inline ScanParams build(const Recording& r, const std::vector<Species>& mixture = species(),
                        unsigned seed = 5)
{
    const ScanParams s = law();
    std::vector<double> mz, amplitude;
    for (const Species& sp : mixture) {
        const std::vector<isoref::IsotopeLine> lines = isoref::isotope_lines(sp.formula, 0.002);
        for (std::size_t i = 0; i < sp.charges.size(); ++i)
            for (const isoref::IsotopeLine& l : lines) {
                const int z = sp.charges[i];
                mz.push_back((l.mass + z * kProton) / z);
                amplitude.push_back(sp.heights[i] * l.probability);
            }
    }
    const auto n = static_cast<std::size_t>(1) << r.log2_points;
    std::vector<double> x = lines_transient(s, mz, amplitude, n, r.decay);
    const ScanParams clean = processed(x);
    const double top = *std::max_element(clean.data.begin(), clean.data.end());
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> noise(n);
    for (double& v : noise)
        v = normal(engine);
    const ScanParams unit = processed(noise);
    double sum = 0;
    for (float v : unit.data)
        sum += v;
    const double sigma = top / 3000.0 / (sum / static_cast<double>(unit.data.size()));
    for (std::size_t i = 0; i < n; ++i)
        x[i] += sigma * noise[i];
    return processed(x);
}

// The spectrum of a recording, built at the first call.
inline const ScanParams& spectrum(const Recording& r)
{
    static std::map<int, ScanParams> built;
    auto at = built.find(r.log2_points);
    if (at == built.end())
        at = built.emplace(r.log2_points, build(r)).first;
    return at->second;
}

}  // namespace protein_transient
