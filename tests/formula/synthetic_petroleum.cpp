#include "synthetic_petroleum.h"

#include "datafiles/conversions.h"

#include <IsoSpec++/isoSpec++.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

struct PetroleumClass {
    const char* name;
    int n, o, s;
    double weight;  // share of the class in the sample
};
constexpr PetroleumClass kClasses[] = {
    {"HC", 0, 0, 0, 1.0},    {"N1", 1, 0, 0, 0.8},    {"O1", 0, 1, 0, 0.7},
    {"O2", 0, 2, 0, 0.6},    {"S1", 0, 0, 1, 0.9},    {"S2", 0, 0, 2, 0.6},
    {"N1 O1", 1, 1, 0, 0.5}, {"N1 S1", 1, 0, 1, 0.5}, {"O1 S1", 0, 1, 1, 0.5},
};
constexpr int kMinCarbons = 15, kMaxCarbons = 60, kMaxDbe = 20;
constexpr double kElectron = 0.00054858;
constexpr double kMaxErrorPpm = 0.3;
// Peaks closer than this (ppm) would not be resolved: the lower one is left out.
constexpr double kResolvedPpm = 2.0;
constexpr double kNoise = 1.0;
constexpr double kTallest = 2e5;  // S/N of the tallest peak of the list

// Uniform in [0, 1) from the engine's raw output, which the standard fixes (its distributions it
// does not), so the list is the same everywhere.
double uniform(std::mt19937_64& rng) { return double(rng() >> 11) * 0x1.0p-53; }

struct Candidate {
    int klass, dbe, carbons, hydrogens;  // neutral molecule
    double envelope;
};

std::string ion_formula(const Candidate& c)
{
    const PetroleumClass& k = kClasses[c.klass];
    std::string f = "C" + std::to_string(c.carbons) + "H" + std::to_string(c.hydrogens + 1);
    if (k.n)
        f += "N" + std::to_string(k.n);
    if (k.o)
        f += "O" + std::to_string(k.o);
    if (k.s)
        f += "S" + std::to_string(k.s);
    return f;
}

// The monoisotopic peak and the 13C, 2x13C and 34S isotopologues of one ion: m/z and abundance
// relative to the monoisotopic peak (0 when absent).
struct IonPattern {
    double mz[4] = {};
    double ratio[4] = {};
};

IonPattern ion_pattern(const Candidate& c)
{
    const PetroleumClass& k = kClasses[c.klass];
    IsoSpec::IsoThresholdGenerator gen(IsoSpec::Iso(ion_formula(c).c_str()), 1e-6, false);
    // Isotopes per element in formula order (C, H, then N, O, S as present), lightest first.
    std::vector<int> sizes = {2, 2};
    if (k.n)
        sizes.push_back(2);
    if (k.o)
        sizes.push_back(3);
    if (k.s)
        sizes.push_back(4);
    int total = 0;
    for (int s : sizes)
        total += s;
    const int s_at = k.s ? total - 4 : -1;
    std::vector<int> conf(size_t(total), 0);
    IonPattern p;
    double mono_prob = 0;
    double probs[4] = {};
    while (gen.advanceToNextConfiguration()) {
        gen.get_conf_signature(conf.data());
        // Heavy atoms per element slot: everything but the first isotope of each element.
        int heavy = 0, c13 = conf[1], s34 = s_at >= 0 ? conf[size_t(s_at) + 2] : 0;
        for (int e = 0, at = 0; e < int(sizes.size()); at += sizes[size_t(e)], ++e)
            for (int i = 1; i < sizes[size_t(e)]; ++i)
                heavy += conf[size_t(at) + size_t(i)];
        int kind = -1;
        if (heavy == 0)
            kind = peak_mono;
        else if (heavy == 1 && c13 == 1)
            kind = peak_13c;
        else if (heavy == 2 && c13 == 2)
            kind = peak_13c2;
        else if (heavy == 1 && s34 == 1)
            kind = peak_34s;
        if (kind < 0)
            continue;
        p.mz[kind] = gen.mass() - kElectron;
        probs[kind] = gen.prob();
        if (kind == peak_mono)
            mono_prob = gen.prob();
    }
    for (int i = 0; i < 4; ++i)
        p.ratio[i] = mono_prob > 0 ? probs[i] / mono_prob : 0;
    return p;
}

}  // namespace

SyntheticPetroleum make_synthetic_petroleum(int peak_count, unsigned seed)
{
    SyntheticPetroleum out;
    out.noise = kNoise;
    std::mt19937_64 rng(seed);
    const int noise_count = peak_count / 10;
    const int signal_count = peak_count - noise_count;

    // Every candidate ion, its abundance a smooth function of class, DBE and carbon number.
    std::vector<Candidate> candidates;
    for (int k = 0; k < int(std::size(kClasses)); ++k)
        for (int dbe = 0; dbe <= kMaxDbe; ++dbe)
            for (int c = kMinCarbons; c <= kMaxCarbons; ++c) {
                const int h = 2 * c + 2 + kClasses[k].n - 2 * dbe;
                if (2 * h < c)
                    continue;
                const double centre = 26.0 + 0.8 * dbe;
                const double envelope = kClasses[k].weight *
                                        std::exp(-0.5 * std::pow((dbe - 7.0) / 6.0, 2)) *
                                        std::exp(-0.5 * std::pow((c - centre) / 9.0, 2));
                candidates.push_back({k, dbe, c, h, envelope});
            }
    // Every class in the list whatever its size: the ions are taken by the shape of their class's
    // envelope, so each (class, DBE) series is a run of carbon numbers about its centre.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.envelope / kClasses[a.klass].weight > b.envelope / kClasses[b.klass].weight;
        });
    double tallest = 0;
    for (const Candidate& c : candidates)
        tallest = std::max(tallest, c.envelope);
    const double scale = kTallest * kNoise / tallest;

    // The most abundant ions with their isotope peaks above S/N 10, until the list is full once
    // unresolved neighbours are left out.
    std::vector<PetroleumPeak> signal, resolved;
    size_t next_candidate = 0;
    for (size_t wanted = size_t(signal_count); next_candidate < candidates.size();) {
        while (signal.size() < wanted && next_candidate < candidates.size()) {
            const Candidate& c = candidates[next_candidate++];
            const IonPattern p = ion_pattern(c);
            const double height = c.envelope * scale;
            for (int kind = peak_mono; kind <= peak_34s; ++kind) {
                const double h = height * (kind == peak_mono ? 1.0 : p.ratio[kind]);
                if (p.mz[kind] <= 0 || h < 10 * kNoise)
                    continue;
                PetroleumPeak peak;
                peak.kind = PetroleumPeakKind(kind);
                peak.series = c.klass * (kMaxDbe + 1) + c.dbe;
                peak.class_name = kClasses[c.klass].name;
                peak.dbe = c.dbe;
                peak.carbons = c.carbons;
                peak.exact_mz = p.mz[kind];
                peak.height = h;
                signal.push_back(peak);
            }
        }
        std::sort(signal.begin(), signal.end(), [](const PetroleumPeak& a, const PetroleumPeak& b) {
            return a.exact_mz < b.exact_mz;
        });
        resolved.clear();
        for (const PetroleumPeak& p : signal) {
            if (!resolved.empty() &&
                (p.exact_mz - resolved.back().exact_mz) / p.exact_mz * 1e6 < kResolvedPpm) {
                if (p.height > resolved.back().height)
                    resolved.back() = p;
                continue;
            }
            resolved.push_back(p);
        }
        if (resolved.size() >= size_t(signal_count))
            break;
        wanted += size_t(signal_count) - resolved.size();
    }
    // The smallest isotope peaks go when the last ion overfilled the list.
    while (resolved.size() > size_t(signal_count)) {
        auto smallest = resolved.end();
        for (auto it = resolved.begin(); it != resolved.end(); ++it)
            if (it->kind != peak_mono &&
                (smallest == resolved.end() || it->height < smallest->height))
                smallest = it;
        resolved.erase(smallest == resolved.end() ? resolved.end() - 1 : smallest);
    }

    // Noise: low peaks anywhere in the range but next to no ion.
    const double low = resolved.front().exact_mz, high = resolved.back().exact_mz;
    std::vector<PetroleumPeak> noise;
    while (int(noise.size()) < peak_count - int(resolved.size())) {
        const double mz = low + (high - low) * uniform(rng);
        auto next =
            std::lower_bound(resolved.begin(), resolved.end(), mz,
                             [](const PetroleumPeak& p, double v) { return p.exact_mz < v; });
        const double gap =
            std::min(next == resolved.end() ? 1e9 : next->exact_mz - mz,
                     next == resolved.begin() ? 1e9 : mz - std::prev(next)->exact_mz);
        if (gap / mz * 1e6 < 3 * kResolvedPpm)
            continue;
        PetroleumPeak p;
        p.exact_mz = mz;
        p.height = kNoise * (3.0 + 6.5 * uniform(rng));
        noise.push_back(p);
    }
    out.peaks = std::move(resolved);
    out.peaks.insert(out.peaks.end(), noise.begin(), noise.end());
    for (PetroleumPeak& p : out.peaks) {
        p.measured_mz = p.exact_mz * (1 + kMaxErrorPpm * 1e-6 * (2 * uniform(rng) - 1));
        p.sn = p.height / kNoise;
    }
    std::sort(out.peaks.begin(), out.peaks.end(),
              [](const PetroleumPeak& a, const PetroleumPeak& b) {
                  return a.measured_mz < b.measured_mz;
              });

    // A magnitude spectrum of 2^21 points under the default two-term law.
    ScanParams& s = out.spectrum;
    s.domain = domain_frequency_mz;
    s.points = 1 << 21;
    s.bandwidth = 2e6;
    s.peaks.reserve(out.peaks.size());
    out.rows.reserve(out.peaks.size());
    for (size_t i = 0; i < out.peaks.size(); ++i) {
        const PetroleumPeak& p = out.peaks[i];
        HiddenPeakValues row;
        row.number = int(i) + 1;
        row.position = SMass_toPt(p.measured_mz, s);
        Pt_tofreq(&row.position, &row.frequency, 1, s);
        row.height = p.height;
        row.sn = p.sn;
        // FT-ICR resolving power falls as 1/m: 400,000 at m/z 400.
        row.fwhm = p.measured_mz / (400000.0 * 400.0 / p.measured_mz);
        out.rows.push_back(row);
        PeakRecord r;
        r.height = row.height;
        r.position = row.position;
        r.frequency = row.frequency;
        r.fwhm = row.fwhm;
        r.mz = p.measured_mz;
        r.sn = row.sn;
        s.peaks.push_back(r);
    }
    s.peak_count = int(s.peaks.size());
    return out;
}
