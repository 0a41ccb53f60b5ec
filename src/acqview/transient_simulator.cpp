/*
 * Builds synthetic transients as sums of damped cosines, one per ion, and writes them after a
 * TAVIX v3.0 header. generate_transient calls add_ion once per ion into a zeroed float buffer.
 * With scramble it runs several passes, each starting at a delay drawn from a SimRandom seeded 0,
 * and averages them; the first pass also builds an undelayed reference. The damping-time helpers
 * derive τ from the transient length T = N / (2 × bandwidth), and the fill functions use them with
 * SimRandom to fill ion rows. Writing goes through an AtomicFileWriter in a fixed order: header,
 * raw floats, then commit.
 */
#include "acqview/transient_simulator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The time of sample k, written as the direct formula writes it so that both paths start from
// the same double.
double sample_time(std::size_t k, double bandwidth, double t0)
{
    // Example: a bandwidth of 500000 Hz gives a step of 1 µs, so k = 3 with t0 = 0 gives 3 µs.
    return static_cast<double>(k) / (2.0 * bandwidth) + t0;
}

// The phase in radians, built in cycles first. Without drift it is f·t; with drift it is c4 t⁴ +
// c3 t³ + c2 t² + f t. The ion's phase, also in cycles, is added before converting. Example: f =
// 100000 Hz, t = 10 µs and phase 0.25 give 1.25 cycles, which is 2.5π rad.
double ion_phase(const SimIon& ion, double t, bool drift)
{
    double p = ion.freq * t;
    if (drift) {
        const double t2 = t * t;
        p = ion.c4 * t2 * t2 + ion.c3 * t2 * t + ion.c2 * t2 + ion.freq * t;
    }
    return std::numbers::pi * 2.0 * (p + ion.phase);
}

// Fixed-point text that reads back as the same double (the shortest such form).
std::string fixed(double v)
{
    // With no precision argument, to_chars gives the shortest fixed form that round-trips. 400
    // bytes is more than the widest such form of a finite double, including the 324 decimals of
    // the smallest denormal. Any to_chars error gives "0".
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

}  // namespace

// Example: 8192 points at a bandwidth of 1 MHz give 8192 / 2e6 = 0.004096 s.
double transient_length(int points, double bandwidth)
{
    return static_cast<double>(points) / (2.0 * bandwidth);
}

// A fraction in (0, 1) has a negative log, so τ is positive. Example: 0.5 with T = 0.004096 s
// gives τ ≈ 0.00591 s. fill_damping_time sends 0 elsewhere, and damping_fraction_refusal accepts
// only [0, 1).
double damping_time_for_fraction(double fraction, int points, double bandwidth)
{
    return -transient_length(points, bandwidth) / std::log(fraction);
}

// A smaller kept fraction needs a shorter τ, so the results fall from tau99 to tau10. Example:
// with T = 0.004096 s, τ99 ≈ 0.407 s and τ10 ≈ 0.00178 s; fill_damping_time draws between these
// two.
DampingTimes damping_times(int points, double bandwidth)
{
    DampingTimes d;
    d.tau99 = damping_time_for_fraction(0.99, points, bandwidth);
    d.tau50 = damping_time_for_fraction(0.50, points, bandwidth);
    d.tau25 = damping_time_for_fraction(0.25, points, bandwidth);
    d.tau10 = damping_time_for_fraction(0.10, points, bandwidth);
    return d;
}

// The threshold is strictly above 1: coefficients of 1 or less, such as 0.5, leave the phase
// linear in every path.
bool uses_drift_terms(const SimIon& ion) { return ion.c2 > 1 || ion.c3 > 1 || ion.c4 > 1; }

// Checks run in this order and the first failure is returned; an empty ion list passes. The
// negated comparisons also refuse NaN. Ions are numbered from 1 in the text. The delay and
// transient-count checks apply only with scramble.
std::string simulation_refusal(const SimSettings& s, const std::vector<SimIon>& ions)
{
    if (s.points < 2)
        return "The transient needs at least 2 points.";
    if (!(s.bandwidth > 0) || !std::isfinite(s.bandwidth))
        return "The bandwidth must be above 0.";
    for (std::size_t i = 0; i < ions.size(); ++i)
        if (!(ions[i].tau > 0))
            return "Ion " + std::to_string(i + 1) + " has a damping time of 0 or less.";
    if (s.scramble && s.transients < 1)
        return "Scramble needs at least 1 transient.";
    if (s.scramble && !(s.max_delay >= 0))
        return "The maximum delay cannot be below 0.";
    return {};
}

// NaN fails both comparisons and is refused.
std::string damping_fraction_refusal(double fraction)
{
    if (fraction >= 0 && fraction < 1)
        return {};
    return "The damping fraction must be at least 0 and below 1.";
}

// The reference path. Each sample is computed in double from the formula and added to what `out`
// already holds, then rounded to float. The caller therefore zeroes the buffer for a fresh
// transient.
void add_ion_direct(float* out, std::size_t n, const SimIon& ion, double bandwidth, double t0)
{
    const bool drift = uses_drift_terms(ion);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = sample_time(k, bandwidth, t0);
        const double term =
            ion.abundance * std::exp(-t / ion.tau) * std::cos(ion_phase(ion, t, drift));
        out[k] = static_cast<float>(out[k] + term);
    }
}

void add_ion(float* out, std::size_t n, const SimIon& ion, double bandwidth, double t0)
{
    const bool drift = uses_drift_terms(ion);
    // Eight phasors a sample apart, each stepped by eight samples: independent chains that the
    // compiler can keep in vector registers. Every block starts again from the exact formula, so
    // rounding never builds up over more than a block.
    constexpr std::size_t lanes = 8;
    // The number of samples between exact re-seedings. The last block may be shorter, as end is
    // clamped to n.
    constexpr std::size_t block = 4096;
    // One complex multiplication by (wr + i·wi) advances a lane by eight samples: it damps by
    // exp(−8 dt/τ) and rotates by 2π f · 8 dt. Example: a bandwidth of 1 MHz gives dt = 0.5 µs,
    // and f = 100000 Hz rotates 0.4 cycles, which is 0.8π rad, per step.
    const double dt = 1.0 / (2.0 * bandwidth);
    const double damp_step = std::exp(-static_cast<double>(lanes) * dt / ion.tau);
    const double rot_step = kTwoPi * ion.freq * static_cast<double>(lanes) * dt;
    const double wr = damp_step * std::cos(rot_step);
    const double wi = damp_step * std::sin(rot_step);
    for (std::size_t b = 0; b < n; b += block) {
        const std::size_t end = std::min(n, b + block);
        double re[lanes];
        double im[lanes];
        double damp[lanes];
        // Lane j holds the complex value A e^(−t/τ) e^(iφ) of sample b + j, and its real part is
        // the cosine term. Lanes past n in a short final block are computed but never written.
        for (std::size_t j = 0; j < lanes; ++j) {
            const double t = sample_time(b + j, bandwidth, t0);
            damp[j] = ion.abundance * std::exp(-t / ion.tau);
            const double ph = ion_phase(ion, t, drift);
            re[j] = damp[j] * std::cos(ph);
            im[j] = damp[j] * std::sin(ph);
        }
        std::size_t k = b;
        // The drift path uses only damp[0] from the lane setup. The other lanes and the cos/sin
        // values go unused.
        if (drift) {
            // The drift polynomial has no simple step: only the damping is a recurrence.
            const double d_step = std::exp(-dt / ion.tau);
            // d starts at A·exp(−t_b/τ) and is multiplied by exp(−dt/τ) each sample, while the
            // phase is recomputed directly.
            double d = damp[0];
            for (; k < end; ++k) {
                const double t = sample_time(k, bandwidth, t0);
                out[k] = static_cast<float>(out[k] + d * std::cos(ion_phase(ion, t, true)));
                d *= d_step;
            }
            continue;
        }
        // Each group first adds the current lane values to `out`, then advances every lane. r is
        // needed because the new im uses the old re.
        for (; k + lanes <= end; k += lanes) {
            for (std::size_t j = 0; j < lanes; ++j)
                out[k + j] = static_cast<float>(out[k + j] + re[j]);
            for (std::size_t j = 0; j < lanes; ++j) {
                const double r = re[j] * wr - im[j] * wi;
                im[j] = re[j] * wi + im[j] * wr;
                re[j] = r;
            }
        }
        // After the full groups, lane j holds sample k exactly, since it started at b + j and each
        // group moved it by eight. Example: n = 4100 gives a second block of 4096..4099 that has
        // no full group, so the four samples come from re[0..3].
        for (std::size_t j = 0; k < end; ++k, ++j)
            out[k] = static_cast<float>(out[k] + re[j]);
    }
}

// engine_() returns 32-bit values from 0 to 2³²−1. Dividing by 2³² keeps the result in [0, 1), so
// hi is never returned; lo == hi returns lo.
double SimRandom::uniform(double lo, double hi)
{
    // The engine's 32 bits scaled by hand: the same sequence with every standard library.
    return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
}

SimTransient generate_transient(const SimSettings& s, const std::vector<SimIon>& ions,
                                bool keep_passes)
{
    SimTransient out;
    // Negative points are treated as 0, which gives empty vectors.
    const auto n = static_cast<std::size_t>(std::max(s.points, 0));
    out.sum.assign(n, 0.0f);
    // Without scramble there is one pass at t0 = 0 straight into sum; reference and passes stay
    // empty and last_delay stays 0.
    if (!s.scramble) {
        for (const SimIon& ion : ions)
            add_ion(out.sum.data(), n, ion, s.bandwidth, 0.0);
        return out;
    }
    // A new SimRandom is seeded 0, so every call draws the same sequence of delays.
    SimRandom rng;
    std::vector<float> pass(n);
    if (keep_passes)
        out.passes.reserve(n * static_cast<std::size_t>(std::max(s.transients, 0)));
    for (int p = 0; p < s.transients; ++p) {
        const double t0 = rng.uniform(0.0, s.max_delay);
        out.last_delay = t0;
        // The pass buffer is cleared because add_ion adds to what is there.
        std::fill(pass.begin(), pass.end(), 0.0f);
        for (const SimIon& ion : ions)
            add_ion(pass.data(), n, ion, s.bandwidth, t0);
        // The reference is built once, on the first pass, always at t0 = 0.
        if (p == 0) {
            out.reference.assign(n, 0.0f);
            for (const SimIon& ion : ions)
                add_ion(out.reference.data(), n, ion, s.bandwidth, 0.0);
        }
        if (keep_passes)
            out.passes.insert(out.passes.end(), pass.begin(), pass.end());
        for (std::size_t k = 0; k < n; ++k)
            out.sum[k] += pass[k];
    }
    // The guard skips division when there are no passes, leaving sum all zeros. Example: with 4
    // passes, each sample becomes the mean of the 4 pass values.
    if (s.transients >= 1) {
        const auto count = static_cast<float>(s.transients);
        for (float& v : out.sum)
            v /= count;
    }
    return out;
}

// Lines are appended in a fixed order, each ending CR LF, and the last line is "Data:". The
// bandwidth, coefficients and frequencies go through fixed() so they read back as the same double.
// The point count is written in decimal, and every other value is a fixed text.
std::string tavix_simulator_header(int points, double bandwidth, double coeff_a, double coeff_b,
                                   double initial_freq, double final_freq)
{
    std::string h;
    auto line = [&h](const std::string& text) { h += text + "\r\n"; };
    line("TAVIX Data File v3.0");
    line("");
    line("Phase Parameters:");
    line("Optimized Sweep Rate:" + fixed(50));
    line("Optimized Delay:" + fixed(0));
    line("Optimized Constant:" + fixed(360));
    line("Final Frequency:" + fixed(final_freq));
    line("Initial Frequency:" + fixed(initial_freq));
    line("Initial Constant:" + fixed(0));
    line("Detection BW:" + fixed(bandwidth));
    line("Use Phase Delay F:" + fixed(0));
    line("");
    line("Data Parameters:");
    line("Digitizer: NI_DIGITIZER");
    line("Data Points: " + std::to_string(points));
    line("Storage Type: float");
    line("Collection Mode: NORMAL");
    line("Bandwidth: " + fixed(bandwidth));
    line("Voltage Scale: 0.0000159963");
    line("Detect Mode: 0");
    line("Reference Frequency: 0.000000");
    line("Calibration Type: 0");
    line("Source Coeff0:" + fixed(coeff_a));
    line("Source Coeff1:" + fixed(coeff_b));
    line("Source Coeff2:  0.000000");
    line("Trap Voltage: 1.0000");
    line("Data:");
    return h;
}

// A null stream returns −1 without writing. So does a short write.
int WriteHeader(std::FILE* file, int points, double bandwidth, double coeff_a, double coeff_b,
                double initial_freq, double final_freq)
{
    const std::string h =
        tavix_simulator_header(points, bandwidth, coeff_a, coeff_b, initial_freq, final_freq);
    return file && std::fwrite(h.data(), 1, h.size(), file) == h.size() ? 0 : -1;
}

// The first ion seeds both bounds. An empty list leaves them at 0, which gives −50 and 50.
// Example: ions at 80000 and 120000 Hz give 79950 and 120050.
void header_frequencies(const std::vector<SimIon>& ions, double& initial_freq, double& final_freq)
{
    double lo = 0;
    double hi = 0;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        lo = i == 0 ? ions[i].freq : std::min(lo, ions[i].freq);
        hi = i == 0 ? ions[i].freq : std::max(hi, ions[i].freq);
    }
    initial_freq = lo - 50;
    final_freq = hi + 50;
}

int write_simulated_transient(const std::string& path, const SimSettings& s,
                              const std::vector<SimIon>& ions, const std::vector<float>& samples,
                              SimWriteFailure& why)
{
    // The writer is created here and the work is passed to the overload that takes a writer.
    AtomicFileWriter out(path);
    return write_simulated_transient(out, s, ions, samples, why);
}

int write_simulated_transient(AtomicFileWriter& out, const SimSettings& s,
                              const std::vector<SimIon>& ions, const std::vector<float>& samples,
                              SimWriteFailure& why)
{
    // A writer that failed to open is reported before any header is built.
    if (!out.ok()) {
        why = {"File Invalid", "exiting"};
        return -1;
    }
    double fi = 0;
    double ff = 0;
    header_frequencies(ions, fi, ff);
    const std::size_t n = samples.size();
    // The || chain stops at the first failure, so the samples are not written after a failed
    // header and nothing is committed after a short write. Any failure discards the temporary
    // file.
    if (WriteHeader(out.file(), s.points, s.bandwidth, s.coeff_a, s.coeff_b, fi, ff) != 0 ||
        std::fwrite(samples.data(), sizeof(float), n, out.file()) != n || out.commit() != 0) {
        out.discard();
        why = {"File Invalid", "Not all samples could be written."};
        return -1;
    }
    return 0;
}

double fill_damping_time(double fraction, int points, double bandwidth, SimRandom& rng)
{
    // Only fraction 0 consumes a random draw, and exactly one, between τ10 and τ99.
    if (fraction == 0) {
        const DampingTimes d = damping_times(points, bandwidth);
        return rng.uniform(d.tau10, d.tau99);
    }
    return damping_time_for_fraction(fraction, points, bandwidth);
}

void fill_ion_rows(std::vector<SimIon>& rows, int count, double fraction, double fill_abundance,
                   int points, double bandwidth, SimRandom& rng)
{
    // Reseeding first makes each fill repeat the same values. The draw order is τ (only for
    // fraction 0), then per row a frequency, then an abundance when fill_abundance is 0.
    rng.reseed();
    const double tau = fill_damping_time(fraction, points, bandwidth, rng);
    // A positive fill abundance is used for every row. A negative one gives 0.1 and makes no
    // draws. 0 draws per row inside the loop.
    double a = fill_abundance > 0 ? fill_abundance : 0.1;
    // Rows grow to count but never shrink. Rows past count, and the drift terms and phase of every
    // row, are left as they were.
    if (static_cast<int>(rows.size()) < count)
        rows.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SimIon& r = rows[static_cast<std::size_t>(i)];
        // Example: a bandwidth of 1 MHz gives frequencies in [10000, 400000) Hz.
        const double f = rng.uniform(10000.0, bandwidth / 2.5);
        if (fill_abundance == 0)
            a = rng.uniform(0.25, 1.0);
        r.abundance = a;
        r.tau = tau;
        r.freq = f;
    }
}

void fill_ion_damping(std::vector<SimIon>& rows, int count, double fraction, int points,
                      double bandwidth, SimRandom& rng)
{
    // τ is drawn right after the reseed, as in fill_ion_rows, so both give the same τ for fraction
    // 0. The per-row frequency draws advance the generator the same way, but their values are
    // dropped.
    rng.reseed();
    const double tau = fill_damping_time(fraction, points, bandwidth, rng);
    if (static_cast<int>(rows.size()) < count)
        rows.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rng.uniform(10000.0, bandwidth / 2.5);
        rows[static_cast<std::size_t>(i)].tau = tau;
    }
}
