/*
 * Builds a synthetic petroleum transient in three steps. First it picks ions from the synthetic
 * list in an m/z window, keeping only those strong enough and resolved from every stronger ion.
 * Then it sorts them by m/z and adds each one as a damped cosine. The frequencies come from the
 * two-term law of a default ScanParams. petroleum_samples then adds seeded uniform noise to the
 * clean sum, so one transient can yield many files without repeating the cosine sum.
 */
#include "petroleum_transient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Solves m f^2 - a f - b v = 0 for its positive root, (a + sqrt(a^2 + 4 m b v)) / (2m). With b = 0
// this is a/m, and a negative b lowers it. The voltage enters as its absolute value, so its sign
// never changes the frequency.
double petroleum_frequency(const ScanParams& law, double m)
{
    const double v = std::abs(law.trap_voltage);
    return (law.cal_a + std::sqrt(law.cal_a * law.cal_a + 4 * m * law.cal_b * v)) / (2 * m);
}

PetroleumTransient make_petroleum_transient(const PetroleumTransientSpec& spec)
{
    // A default-constructed ScanParams supplies the calibration law that both the separation test
    // and the cosine frequencies use.
    const ScanParams law;
    const SyntheticPetroleum list = make_synthetic_petroleum(2000);
    std::vector<PetroleumPeak> window;
    double tallest = 0;
    for (const PetroleumPeak& p : list.peaks)
        if (p.kind != peak_noise && p.exact_mz >= spec.low_mz && p.exact_mz <= spec.high_mz) {
            window.push_back(p);
            tallest = std::max(tallest, p.height);
        }
    // Strongest first: an ion is kept when no kept ion lies within the separation.
    std::stable_sort(
        window.begin(), window.end(),
        [](const PetroleumPeak& a, const PetroleumPeak& b) { return a.height > b.height; });
    // The record length in seconds, since samples are 1/(2 bandwidth) apart. With the defaults,
    // 2^20 / 400000 = 2.62144 s.
    const double duration = spec.points / (2.0 * spec.bandwidth);
    PetroleumTransient out;
    for (const PetroleumPeak& p : window) {
        // The window is sorted tallest first, so the first ion that fails the range means every
        // later one fails too. With a tallest of 1000 and a range of 20, heights below 50 end the
        // loop.
        if (p.height * spec.dynamic_range < tallest)
            break;
        // The peak width 1/duration in frequency becomes widths_apart widths in m/z, through dm/m
        // = df/f. The stable sort means ions of equal height are decided in list order on every
        // run.
        const double apart =
            spec.widths_apart * p.exact_mz / (petroleum_frequency(law, p.exact_mz) * duration);
        const bool crowded = std::any_of(out.ions.begin(), out.ions.end(), [&](const auto& k) {
            return std::abs(k.exact_mz - p.exact_mz) < apart;
        });
        if (!crowded)
            out.ions.push_back(p);
    }
    // The tallest ion is always the first one kept, because nothing is kept before it. So its
    // cosine starts at exactly spec.tallest.
    std::sort(out.ions.begin(), out.ions.end(), [](const PetroleumPeak& a, const PetroleumPeak& b) {
        return a.exact_mz < b.exact_mz;
    });

    // Each cosine by rotation, in registers, two ions a pass over the sum.
    const size_t n = static_cast<size_t>(spec.points);
    out.clean.assign(n, 0.0);
    const double dt = 1.0 / (2.0 * spec.bandwidth);
    // The per-sample decay factor. After spec.points samples the amplitude is g^points = e^-2,
    // which matches the header's end value.
    const double g = std::exp(-2.0 / spec.points);
    struct Oscillator {
        double re = 0, im = 0, c = 1, s = 0;
    };
    // An index past the last ion gives amplitude 0 with a unit rotation. When the ion count is
    // odd, the final pass adds nothing from its second oscillator.
    const auto oscillator = [&](size_t k) {
        Oscillator o;
        if (k >= out.ions.size())
            return o;
        const PetroleumPeak& p = out.ions[k];
        const double w = 2 * std::numbers::pi * petroleum_frequency(law, p.exact_mz) * dt;
        o.re = spec.tallest * p.height / tallest;
        o.c = std::cos(w) * g;
        o.s = std::sin(w) * g;
        return o;
    };
    double* x = out.clean.data();
    for (size_t k = 0; k < out.ions.size(); k += 2) {
        const Oscillator a = oscillator(k), b = oscillator(k + 1);
        double ar = a.re, ai = a.im, br = b.re, bi = b.im;
        // Each step multiplies (re, im) by g·e^{iw}, so re traces the damped cosine. The sample is
        // added before the rotation, so x[0] holds the full starting amplitudes.
        for (size_t i = 0; i < n; ++i) {
            x[i] += ar + br;
            const double ar2 = ar * a.c - ai * a.s, br2 = br * b.c - bi * b.s;
            ai = ar * a.s + ai * a.c;
            bi = br * b.s + bi * b.c;
            ar = ar2;
            br = br2;
        }
    }
    return out;
}

std::vector<float> petroleum_samples(const PetroleumTransient& t,
                                     const PetroleumTransientSpec& spec, uint32_t seed)
{
    std::vector<float> samples(t.clean.size());
    uint32_t st = seed;
    for (size_t i = 0; i < samples.size(); ++i) {
        // A 32-bit linear congruential step that wraps modulo 2^32. Its top 24 bits divided by
        // 2^24 fall in [0, 1), and subtracting 0.5 centres the noise, so spec.noise is its
        // peak-to-peak span. The same seed always gives the same samples.
        st = st * 1664525u + 1013904223u;
        samples[i] = static_cast<float>(t.clean[i] + spec.noise * ((st >> 8) / 16777216.0 - 0.5));
    }
    return samples;
}
