/*
 * Computes isotope envelopes and the monoisotopic, average and Hill-text forms of a composition,
 * and synthesises a 16-bit transient file. isotope_peaks convolves each element's isotopes atom by
 * atom into bins by heavy-isotope shift, keeping probability and probability-weighted mass so each
 * bin's mean mass is their ratio. write_sample_transient turns each line's m/z into a frequency,
 * sums decaying phasors, adds Gaussian noise, quantises to counts and writes them after a text
 * header. One engine seeded from spec.seed gives the line phases first, then the noise, so the
 * same spec and lines give the same bytes.
 */
#include "sample_transient.h"

#include "sample_files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "sample_data.h"

namespace {

struct Isotope {
    // Whole mass units above the lightest isotope; used as the bin index.
    int shift;
    double mass;
    double abundance;
};

// Natural isotope abundances (IUPAC representative values).
constexpr std::array<Isotope, 2> kCarbon = {{{0, 12.0, 0.9893}, {1, sample_mass_c13, 0.0107}}};
constexpr std::array<Isotope, 2> kHydrogen = {
    {{0, sample_mass_h, 0.999885}, {1, 2.01410177812, 0.000115}}};
constexpr std::array<Isotope, 2> kNitrogen = {
    {{0, sample_mass_n, 0.99636}, {1, 15.00010889888, 0.00364}}};
constexpr std::array<Isotope, 3> kOxygen = {
    {{0, sample_mass_o, 0.99757}, {1, 16.9991317565, 0.00038}, {2, 17.99915961286, 0.00205}}};
constexpr std::array<Isotope, 4> kSulfur = {{{0, sample_mass_s, 0.9499},
                                             {1, 32.9714589098, 0.0075},
                                             {2, sample_mass_s34, 0.0425},
                                             {4, 35.96708071, 0.0001}}};

// Shifts of 64 or more are dropped, so a heavier envelope is cut off there.
constexpr int kMaxShift = 64;

// Probability and probability-weighted mass per heavy-isotope shift.
struct Bins {
    std::array<double, kMaxShift> p{};
    std::array<double, kMaxShift> pm{};
};

template <std::size_t N>
void add_atoms(Bins& b, const std::array<Isotope, N>& element, int count)
{
    for (int atom = 0; atom < count; ++atom) {
        // A fresh zeroed set per atom: reading b while filling next keeps one atom's contributions
        // from feeding back into the same step.
        Bins next;
        for (int k = 0; k < kMaxShift; ++k) {
            // Negligible bins are skipped to save work; bins never reached stay zero.
            if (b.p[k] < 1e-30)
                continue;
            for (const Isotope& i : element) {
                if (k + i.shift >= kMaxShift)
                    continue;
                next.p[k + i.shift] += b.p[k] * i.abundance;
                // Worked for one carbon from p[0] = 1, pm[0] = 0: p[1] = 0.0107 and pm[1] = 0.0107
                // * 13.00335, so pm / p gives 13.00335.
                next.pm[k + i.shift] += (b.pm[k] + b.p[k] * i.mass) * i.abundance;
            }
        }
        b = next;
    }
}

template <std::size_t N>
double mean_of(const std::array<Isotope, N>& element)
{
    double m = 0;
    for (const Isotope& i : element)
        m += i.mass * i.abundance;
    return m;
}

}  // namespace

double monoisotopic_mass(const Composition& k)
{
    // A neutral mass from each element's lightest isotope; no protons or electrons are added.
    return 12.0 * k.c + sample_mass_h * k.h + sample_mass_n * k.n + sample_mass_o * k.o +
           sample_mass_s * k.s;
}

std::string formula_text(const Composition& k)
{
    std::string f;
    // Zero counts are left out and a count of one gets no digit: {c = 1, h = 4} gives "CH4".
    const auto put = [&f](const char* symbol, int count) {
        if (count == 0)
            return;
        f += symbol;
        if (count > 1)
            f += std::to_string(count);
    };
    put("C", k.c);
    put("H", k.h);
    put("N", k.n);
    put("O", k.o);
    put("S", k.s);
    return f;
}

std::vector<IsotopePeak> isotope_peaks(const Composition& k, double floor)
{
    Bins b;
    b.p[0] = 1.0;
    add_atoms(b, kCarbon, k.c);
    add_atoms(b, kHydrogen, k.h);
    add_atoms(b, kNitrogen, k.n);
    add_atoms(b, kOxygen, k.o);
    add_atoms(b, kSulfur, k.s);
    // The floor is relative to the tallest bin, which need not be the monoisotopic one.
    const double top = *std::max_element(b.p.begin(), b.p.end());
    std::vector<IsotopePeak> out;
    for (int s = 0; s < kMaxShift; ++s)
        if (b.p[s] >= floor * top)
            out.push_back({s, b.pm[s] / b.p[s], b.p[s]});
    return out;
}

double average_mass(const Composition& k)
{
    // Each element contributes its abundance-weighted mean mass; carbon gives 12 * 0.9893 +
    // 13.00335 * 0.0107, about 12.0107.
    return mean_of(kCarbon) * k.c + mean_of(kHydrogen) * k.h + mean_of(kNitrogen) * k.n +
           mean_of(kOxygen) * k.o + mean_of(kSulfur) * k.s;
}

double sample_line_frequency(double mz)
{
    // Solves mz f^2 - A f - B|V| = 0 for the positive root. Worked for m/z 1000: the root is about
    // 144322289, so f is about (144350000 + 144322289) / 2000, 144336 Hz. The samples' fixed trap
    // voltage is used, not a spec's.
    const double bv = sample_true_b * std::fabs(sample_trap_voltage);
    return (sample_true_a + std::sqrt(sample_true_a * sample_true_a + 4.0 * mz * bv)) / (2.0 * mz);
}

bool write_sample_transient(const std::filesystem::path& path, const SampleTransient& spec,
                            const std::vector<TransientLine>& lines)
{
    const std::size_t n = static_cast<std::size_t>(spec.points);
    std::vector<double> x(n, 0.0);
    std::mt19937 engine(spec.seed);
    const auto uniform = [&engine] { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; };
    // Each line a rotating phasor, four lines a pass over the sum so that it stays in registers.
    const double dt = 1.0 / (2.0 * spec.bandwidth);
    // The per-step decay is folded into c and s, so one complex multiply both turns and damps a
    // phasor.
    const double g = std::exp(-dt / spec.decay);
    struct Phasor {
        double re = 0, im = 0, c = 1, s = 0;
    };
    std::vector<Phasor> phasors;
    phasors.reserve(lines.size() + 3);
    for (const TransientLine& line : lines) {
        const double w = 2.0 * std::numbers::pi * sample_line_frequency(line.mz) * dt;
        const double phase = 2.0 * std::numbers::pi * uniform();
        phasors.push_back({line.amplitude * std::cos(phase), line.amplitude * std::sin(phase),
                           std::cos(w) * g, std::sin(w) * g});
    }
    // Padding phasors have zero amplitude and add nothing; they let the inner loop always take
    // four.
    while (phasors.size() % 4 != 0)
        phasors.push_back({});
    double* out = x.data();
    for (std::size_t k = 0; k < phasors.size(); k += 4) {
        // Each sample gains the phasors' values before they rotate, so sample i holds the phase
        // reached at i dt.
        Phasor p[4] = {phasors[k], phasors[k + 1], phasors[k + 2], phasors[k + 3]};
        for (std::size_t i = 0; i < n; ++i) {
            out[i] += p[0].re + p[1].re + p[2].re + p[3].re;
            for (Phasor& q : p) {
                const double re = q.re * q.c - q.im * q.s;
                q.im = q.re * q.s + q.im * q.c;
                q.re = re;
            }
        }
    }

    std::string h = "TAVIX Data File v4\n";
    h += "Data Collected by sample-data\n";
    h += "Comment :\n" + spec.comment + "\nEnd of Comment\n";
    h += "Data Detected at (seconds):" + sample_fmt("%.3f", spec.detect_time) + "\n";
    h += "Detect Mode: 0\n";
    h += "Trap Voltage: " + sample_fmt("%.3f", spec.trap_voltage) + "\n";
    h += "Calibration Type: 0\n";
    // The header gets the offset coefficients, not the true ones the line frequencies came from.
    h += "Source Coeff0: " + sample_fmt("%.6f", sample_header_a) + "\n";
    h += "Source Coeff1: " + sample_fmt("%.6f", sample_header_b) + "\n";
    h += "Bandwidth: " + sample_fmt("%.1f", spec.bandwidth) + "\n";
    h += "Voltage Scale: " + sample_fmt("%.9g", sample_voltage_scale) + "\n";
    h += "Storage Type: int16\n";
    h += "Data Points: " + std::to_string(spec.points) + "\n";
    h += "Data:\n";
    std::string bytes = h;
    bytes.reserve(h.size() + 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Normal deviates by Box-Muller from the engine's raw output: the same on every system.
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double noise = spec.noise * r * std::cos(2.0 * std::numbers::pi * uniform());
        // Worked: 0.1 V at 2.5e-4 V per count gives 400 counts; sums beyond about plus or minus
        // 8.19 V saturate at the int16 limits.
        const double c =
            std::clamp(std::round((x[i] + noise) / sample_voltage_scale), -32768.0, 32767.0);
        const auto v = static_cast<std::int16_t>(c);
        // Counts are appended in the host's byte order.
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return write_sample_bytes(path, bytes);
}
