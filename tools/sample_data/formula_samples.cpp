/*
 * Builds a made-up negative-ion spectrum of organic molecules and everything derived from it.
 * species() lays smooth abundance envelopes over oxygen class, DBE and carbon number, adds an O3
 * S1 and an N1 O4 series, and scales them so the tallest is kTallest volts. formula_sample_ions()
 * turns each molecule into its [M-H]- line plus 13C, 13C2 and, for sulfur, 34S lines, then keeps
 * lines strongest first: only those in m/z 200 to 600, above the amplitude floor and not crowded
 * by a line already kept. Every other public function recomputes that list and derives from it the
 * strongest ions, the class fractions, the reference masses, the written transient and reference
 * file, or the README text, so no state is shared between calls.
 */
#include "formula_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "sample_data.h"
#include "sample_files.h"

namespace {

constexpr double kTallest = 0.04;  // volts: the tallest ion's amplitude
// Lines below this share of the tallest are left out (the isotopologues of weak ions).
constexpr double kSmallest = 0.015;
// A line closer than this many peak widths to a stronger one would not be resolved: left out.
constexpr double kWidthsApart = 3.0;

// Odds of one carbon being 13C rather than 12C, about 0.0108; a molecule with c carbons gets a 13C
// line of about c times this relative to its monoisotopic line, so 20 carbons give about 0.216.
constexpr double p13 = 0.0107 / 0.9893;  // 13C : 12C
// Odds of 34S over 32S, about 0.0447, applied once per sulfur atom.
constexpr double p34 = 0.0425 / 0.9499;  // 34S : 32S

// One neutral molecule; amplitude is relative while species() builds the list and in volts once it
// has been scaled.
struct Species {
    Composition neutral;
    std::string class_name;
    int dbe;
    double amplitude;
};

// Labels a composition by its nonzero N, O and S counts in that order, ignoring C and H: n=1, o=4
// gives "N1 O4"; no heteroatoms gives "HC".
std::string class_of(const Composition& k)
{
    std::string s;
    const auto put = [&s](const char* symbol, int count) {
        if (count == 0)
            return;
        if (!s.empty())
            s += " ";
        s += symbol + std::to_string(count);
    };
    put("N", k.n);
    put("O", k.o);
    put("S", k.s);
    return s.empty() ? "HC" : s;
}

// Solves DBE = c - h/2 + n/2 + 1 for h, so oxygen and sulfur do not change it: c=18, DBE 4, n=0
// gives h = 36 + 2 - 8 = 30.
Composition with_dbe(int c, int dbe, int n, int o, int s)
{
    return {c, 2 * c + 2 + n - 2 * dbe, n, o, s};
}

// Every molecule with its abundance: smooth envelopes over class, DBE and carbon number, as an
// extract of natural organic matter gives them.
std::vector<Species> species()
{
    std::vector<Species> out;
    // Indexed by o - 3, so the seven weights match the loop over o from 3 to 9.
    const double class_weight[] = {0.6, 0.9, 1.0, 0.9, 0.7, 0.5, 0.35};  // O3 .. O9
    for (int o = 3; o <= 9; ++o)
        for (int dbe = 3; dbe <= 12; ++dbe) {
            // The carbon envelope moves up with both oxygen count and DBE: o=5, DBE 7 gives 19.2,
            // and the loop below covers c from 16 to 23.
            const double centre = 8.0 + 1.4 * o + 0.6 * dbe;
            for (int c = static_cast<int>(centre) - 3; c <= static_cast<int>(centre) + 4; ++c) {
                const Composition k = with_dbe(c, dbe, 0, o, 0);
                // Drops compositions that cannot be kept: more oxygens than carbons, fewer
                // hydrogens than half the carbons, or a DBE above the carbon count.
                if (o > c || 2 * k.h < c || dbe > c)
                    continue;
                // Class weight times a Gaussian in DBE centred on 7 (width 3) times a Gaussian in
                // carbon number around the centre (width 2.2).
                const double a = class_weight[o - 3] *
                                 std::exp(-0.5 * std::pow((dbe - 7.0) / 3.0, 2)) *
                                 std::exp(-0.5 * std::pow((c - centre) / 2.2, 2));
                out.push_back({k, class_of(k), dbe, a});
            }
        }
    // Alkylbenzene sulfonates and one nitrogen series.
    for (int c = 14; c <= 22; ++c)
        out.push_back({with_dbe(c, 4, 0, 3, 1), "O3 S1", 4,
                       1.0 * std::exp(-0.5 * std::pow((c - 18.0) / 2.0, 2))});
    // Nine carbon numbers peaking at C16 with height 0.6, against the sulfonates' 1.0 at C18.
    for (int c = 12; c <= 20; ++c)
        out.push_back({with_dbe(c, 7, 1, 4, 0), "N1 O4", 7,
                       0.6 * std::exp(-0.5 * std::pow((c - 16.0) / 2.2, 2))});
    // The two fixed series always add 18 positive amplitudes, so top is above zero and the
    // division cannot fail.
    double top = 0;
    for (const Species& s : out)
        top = std::max(top, s.amplitude);
    for (Species& s : out)
        s.amplitude *= kTallest / top;
    return out;
}

// The [M-H]- ion at charge 1: the neutral mass less a hydrogen atom plus an electron, which is the
// neutral less a proton.
double ion_mz(const Composition& neutral)
{
    return monoisotopic_mass(neutral) - sample_mass_h + sample_mass_electron;
}

}  // namespace

// The ion lacks one hydrogen of the stored neutral, so the formula is written from a copy with h
// reduced by one.
std::string formula_sample_ion_formula(const FormulaSampleIon& ion)
{
    Composition k = ion.neutral;
    k.h -= 1;
    return formula_text(k);
}

std::vector<FormulaSampleIon> formula_sample_ions()
{
    std::vector<FormulaSampleIon> lines;
    for (const Species& s : species()) {
        const double mono = ion_mz(s.neutral);
        const int c = s.neutral.c;
        // The monoisotopic line carries the species' own amplitude; the copy i is then rewritten
        // for each isotopologue and pushed by value, so the earlier lines stay as they were.
        const FormulaSampleIon base{s.neutral,    s.class_name, s.dbe,
                                    formula_mono, mono,         s.amplitude};
        lines.push_back(base);
        FormulaSampleIon i = base;
        i.kind = formula_13c;
        // 12C weighs exactly 12, so each 13C replacing it shifts the mass by the 13C mass less 12.
        i.mz = mono + (sample_mass_c13 - 12.0);
        i.amplitude = s.amplitude * c * p13;
        lines.push_back(i);
        i.kind = formula_13c2;
        i.mz = mono + 2 * (sample_mass_c13 - 12.0);
        // Any two of the c carbons being 13C: c(c-1)/2 pairs, so c=20 gives 190 × 0.000117, about
        // 0.022 of the monoisotopic amplitude.
        i.amplitude = s.amplitude * c * (c - 1) / 2.0 * p13 * p13;
        lines.push_back(i);
        if (s.neutral.s > 0) {
            i.kind = formula_34s;
            i.mz = mono + (sample_mass_s34 - sample_mass_s);
            i.amplitude = s.amplitude * s.neutral.s * p34;
            lines.push_back(i);
        }
    }
    // Strongest first: a line is kept when it lies in the m/z range, stands above the smallest
    // amplitude and no kept line lies within a few of its peak widths.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.amplitude > b.amplitude; });
    // Transient length in seconds at a sampling rate of twice the bandwidth: 1048576 / 1600000,
    // about 0.655 s.
    const double duration = formula_sample_points / (2.0 * formula_sample_bandwidth);
    std::vector<FormulaSampleIon> kept;
    for (const FormulaSampleIon& l : lines) {
        // The floor is kSmallest × kTallest = 0.0006 V; weak isotopologues fall below it first.
        if (l.mz < 200 || l.mz > 600 || l.amplitude < kSmallest * kTallest)
            continue;
        // A line width of 1.5/duration Hz turned into m/z by the ratio m/z over frequency, so the
        // width grows with m/z.
        const double width = 1.5 * l.mz / (sample_line_frequency(l.mz) * duration);
        // lines is sorted tallest first, so every line already in kept is at least as strong as l;
        // a weaker line near a kept one is dropped, never the stronger.
        const bool crowded = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return std::fabs(k.mz - l.mz) < kWidthsApart * width;
        });
        if (!crowded)
            kept.push_back(l);
    }
    // The selection worked in amplitude order; the result is put back into ascending m/z.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.mz < b.mz; });
    return kept;
}

// Works only on lines that survived the resolution filter; when count is at least the number of
// monoisotopic lines, all of them are returned.
std::vector<FormulaSampleIon> formula_sample_strongest(int count)
{
    std::vector<FormulaSampleIon> mono;
    for (const FormulaSampleIon& l : formula_sample_ions())
        if (l.kind == formula_mono)
            mono.push_back(l);
    std::stable_sort(mono.begin(), mono.end(),
                     [](const auto& a, const auto& b) { return a.amplitude > b.amplitude; });
    if (static_cast<int>(mono.size()) > count)
        mono.resize(static_cast<std::size_t>(count));
    return mono;
}

std::vector<std::pair<std::string, double>> formula_sample_class_fractions()
{
    // The map keeps classes in name order, so after the stable sort classes of equal share stay
    // alphabetical.
    std::map<std::string, double> sums;
    double total = 0;
    for (const FormulaSampleIon& l : formula_sample_ions()) {
        total += l.amplitude;
        // Only monoisotopic amplitude goes to a class while total includes every isotopologue, so
        // the fractions sum to less than 1.
        if (l.kind == formula_mono)
            sums[l.class_name] += l.amplitude;
    }
    std::vector<std::pair<std::string, double>> out;
    out.reserve(sums.size());
    for (const auto& [name, sum] : sums)
        out.emplace_back(name, sum / total);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::vector<double> formula_sample_references()
{
    const std::vector<FormulaSampleIon> ions = formula_sample_ions();
    std::vector<double> refs;
    // Eight bins of 50 m/z starting at 200, 250, ... 550; a bin with no CHO monoisotopic line adds
    // no reference.
    for (int low = 200; low < 600; low += 50) {
        const FormulaSampleIon* best = nullptr;
        for (const FormulaSampleIon& l : ions)
            if (l.kind == formula_mono && l.neutral.n == 0 && l.neutral.s == 0 && l.mz >= low &&
                l.mz < low + 50 && (!best || l.amplitude > best->amplitude))
                best = &l;
        if (best)
            refs.push_back(best->mz);
    }
    return refs;
}

bool write_formula_samples(const std::filesystem::path& dir)
{
    // A failure to create the folder is not reported here; it shows up as the write below
    // returning false.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<TransientLine> lines;
    for (const FormulaSampleIon& l : formula_sample_ions())
        lines.push_back({l.mz, l.amplitude});
    SampleTransient spec;
    spec.comment = "Dissolved organic matter, negative electrospray";
    spec.detect_time = 30.0;
    spec.trap_voltage = formula_sample_trap_voltage;
    spec.bandwidth = formula_sample_bandwidth;
    spec.points = formula_sample_points;
    spec.decay = formula_sample_decay;
    spec.noise = formula_sample_noise;
    spec.seed = 21;
    if (!write_sample_transient(dir / "dom.dat", spec, lines))
        return false;
    // One mass per line with six decimals after a comment line, ended by a 0.0 line.
    std::string ref = "; Calibration file for TAVIX analysis\n";
    char buf[64];
    for (double m : formula_sample_references()) {
        std::snprintf(buf, sizeof buf, "%.6f\n", m);
        ref += buf;
    }
    ref += "0.0\n";
    return write_sample_bytes(dir / "dom.ref", ref);
}

std::string formula_samples_readme()
{
    const std::vector<FormulaSampleIon> ions = formula_sample_ions();
    int mono = 0, cho = 0, iso = 0;
    for (const FormulaSampleIon& l : ions) {
        // Each comparison adds 1 or 0, so the three counts are made in one pass.
        mono += l.kind == formula_mono;
        cho += l.kind == formula_mono && l.neutral.n == 0 && l.neutral.s == 0;
        iso += l.kind != formula_mono;
    }
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "formula/dom.dat: 2^20-point 16-bit transient (bandwidth 800 kHz, trap voltage "
                  "-1: negative ions) of a dissolved-organic-matter extract, [M-H]- ions: %d "
                  "molecules (%d CHO over the classes O3 to O9 and DBE 3 to 12, an O3 S1 series "
                  "of DBE 4 and an N1 O4 series of DBE 7) and %d of their 13C, 13C2 and 34S "
                  "peaks, m/z 200 to 600; the header calibration is that of "
                  "calibration/calibrant.dat, a few tenths of a ppm off.\n",
                  mono, cho, iso);
    std::string r = buf;
    r += "formula/dom.ref: the true m/z of the tallest CHO ion of every 50 m/z.\n";
    r += "formula/dom.dat, the 20 strongest ions (m/z, ion formula, class, DBE, height "
         "relative to the tallest):\n";
    const std::vector<FormulaSampleIon> top = formula_sample_strongest(20);
    for (const FormulaSampleIon& l : top) {
        std::snprintf(buf, sizeof buf, "  %.6f  %-12s %-6s DBE %2d  %5.1f %%\n", l.mz,
                      formula_sample_ion_formula(l).c_str(), l.class_name.c_str(), l.dbe,
                      100.0 * l.amplitude / top.front().amplitude);
        r += buf;
    }
    r += "formula/dom.dat, each class's share of the summed height of every peak "
         "(isotopologues included):";
    for (const auto& [name, f] : formula_sample_class_fractions()) {
        std::snprintf(buf, sizeof buf, " %s %.3f,", name.c_str(), f);
        r += buf;
    }
    // Replaces the trailing comma after the last class with a full stop.
    r.back() = '.';
    r += "\n";
    return r;
}
