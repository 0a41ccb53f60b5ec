// The batch and Petro Daemon samples: ten calibrant transients of one run as the data station
// left them (two of them damaged in the copy), and a daemon root holding a petroleum job that
// runs through and a calibrant job that fails for want of an allowed class.
#include "run_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sample_data.h"
#include "sample_files.h"
#include "sample_transient.h"

namespace fs = std::filesystem;

namespace {

// Decaying cosines at `freqs` (amplitudes `amps`, phases drawn from `seed`) at the samples'
// bandwidth.
std::vector<double> damped_lines(int points, double decay, const std::vector<double>& freqs,
                                 const std::vector<double>& amps, std::uint32_t seed)
{
    // The phases come from their own generator seeded by seed, so a given seed always gives the
    // same phases; every transient here uses the shared sample_bandwidth.
    SampleNoise phases(seed);
    return sample_damped_lines(points, sample_bandwidth, decay, freqs, amps, phases);
}

// The samples as 16-bit counts of `scale` volts, scaled by `gain` and with noise added first.
std::string int16_bytes(const std::vector<double>& x, double gain, double scale, double noise,
                        std::uint32_t seed, std::size_t count)
{
    SampleNoise rng(seed);
    // At most count samples are written, which is how the short batch file holds fewer samples
    // than its header announces.
    std::vector<std::int16_t> counts(std::min(count, x.size()));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Noise is added in volts before dividing by the scale, then rounded to whole counts.
        const double c = std::round((gain * x[i] + noise * rng.gaussian()) / scale);
        // Clamping keeps values beyond the 16-bit range at its ends instead of letting the cast
        // wrap.
        counts[i] = static_cast<std::int16_t>(std::clamp(c, -32768.0, 32767.0));
    }
    // The counts are copied raw from memory, so the bytes are in the machine's own byte order.
    return {reinterpret_cast<const char*>(counts.data()), counts.size() * sizeof(std::int16_t)};
}

// A version 4 header of 16-bit samples, as the data station writes it.
std::string int16_header(const std::string& comment, double a, double b, int points, double scale)
{
    // The samples follow the "Data:" line; a file cut before that line has no data marker.
    std::string h = "TAVIX Data File v4\n";
    h += "Data Collected by sample-data\n";
    h += "Comment :\n" + comment + "\nEnd of Comment\n";
    h += "Detect Mode: 0\n";
    h += "Trap Voltage: " + sample_fmt("%.3f", sample_trap_voltage) + "\n";
    h += "Calibration Type: 0\n";
    h += "Source Coeff0: " + sample_fmt("%.6f", a) + "\n";
    h += "Source Coeff1: " + sample_fmt("%.6f", b) + "\n";
    h += "Bandwidth: " + sample_fmt("%.1f", sample_bandwidth) + "\n";
    h += "Voltage Scale: " + sample_fmt("%.9g", scale) + "\n";
    h += "Storage Type: int16\n";
    h += "Data Points: " + std::to_string(points) + "\n";
    return h + "Data:\n";
}

std::string reference_list()
{
    // The same layout as the formula sample's reference file: comment line, one mass per line, a
    // closing 0.0.
    std::string ref = "; Calibration file for TAVIX analysis\n";
    for (double m : sample_reference_masses())
        ref += sample_fmt("%.6f", m) + "\n";
    return ref + "0.0\n";
}

// ---- batch/ ----

// The calibrant ions as the run's transients hold them: the calibration sample's ions, shorter.
std::vector<double> batch_signal()
{
    // Heights are scaled by 1e-3 into amplitudes, and seed 7 is fixed, so every batch file and the
    // failing remote job start from one identical signal.
    std::vector<double> freqs, amps;
    for (const SampleIon& ion : sample_calibrant_ions()) {
        freqs.push_back(sample_frequency_of(ion.mz));
        amps.push_back(ion.height * 1e-3);
    }
    return damped_lines(sample_batch_points, sample_decay, freqs, amps, 7);
}

bool write_batch(const fs::path& dir)
{
    // Computed once; files differ only in gain, noise seed, header and truncation.
    const std::vector<double> x = batch_signal();
    for (int k = 1; k <= sample_batch_files; ++k) {
        // The spray drifts a little from scan to scan.
        const double gain = 1.0 + 0.08 * std::sin(1.3 * k);
        // Each file's header carries its own A and B, both slightly off the true values.
        const std::string header =
            int16_header("Calibrant run, scan " + std::to_string(k), sample_batch_header_a(k),
                         sample_batch_header_b(k), sample_batch_points, sample_voltage_scale);
        std::string bytes = header;
        // resize keeps only the first bytes of the header; the file is only cut within its header
        // while sample_batch_unreadable_bytes is below the header's length.
        if (k == sample_batch_unreadable_file) {
            bytes.resize(sample_batch_unreadable_bytes);
        } else {
            // The short file gets sample_batch_short_samples samples while its header still
            // announces sample_batch_points.
            const std::size_t held = k == sample_batch_short_file
                                         ? static_cast<std::size_t>(sample_batch_short_samples)
                                         : x.size();
            // Noise seed 300 + k gives every file its own noise; run_01 uses 301 with a gain of
            // about 1.077 (1 + 0.08 sin 1.3).
            bytes += int16_bytes(x, gain, sample_voltage_scale, sample_noise,
                                 static_cast<std::uint32_t>(300 + k), held);
        }
        // Stops at the first failed write, leaving the later files and calibrant.ref unwritten.
        if (!write_sample_bytes(dir / sample_batch_name(k), bytes))
            return false;
    }
    return write_sample_bytes(dir / "calibrant.ref", reference_list());
}

// ---- remote/ ----

constexpr double mass_c = 12.0;
// Atomic masses for the crude-oil ions' neutral masses, with carbon exactly 12.
constexpr double mass_h = 1.00782503207;
constexpr double mass_n = 14.0030740048;
constexpr double mass_o = 15.99491461956;
constexpr double mass_s = 31.97207100;

// A compound class: heteroatom counts, relative weight, the DBE range scanned, and the DBE where
// its envelope peaks.
struct RemoteClass {
    const char* name;
    int n, o, s;
    double weight;
    int dbe_low, dbe_high, dbe_top;
};

// Positive ESI of a crude oil: basic nitrogen first.
const RemoteClass remote_classes[] = {
    {"N1", 1, 0, 0, 1.00, 4, 14, 9}, {"N1 O1", 1, 1, 0, 0.35, 4, 12, 8},
    {"S1", 0, 0, 1, 0.30, 3, 10, 6}, {"O1", 0, 1, 0, 0.20, 4, 10, 7},
    {"HC", 0, 0, 0, 0.12, 5, 12, 8},
};

// m/z = A / f + B |V| / f^2 at 9.4 T: the frequency of an ion of the job's transient.
constexpr double remote_a = 1.5356105e7 * 9.4;
// A negative B lowers each ion's frequency slightly below A / m/z.
constexpr double remote_b = -2.0e8;
constexpr double remote_decay = 1.0;     // s
constexpr double remote_noise = 2.0e-6;  // volts
constexpr double remote_tallest = 0.2;   // volts at t = 0
// Spacing is measured in frequency, the axis the transient resolves on.
constexpr double remote_spacing = 30.0;  // Hz between neighbouring ions at least

double remote_frequency(double mz)
{
    // The positive root of mz f² - A f - B = 0: at m/z 400, A/mz is about 360868 Hz and the B term
    // brings f down by about 1.4 Hz.
    return (remote_a + std::sqrt(remote_a * remote_a + 4.0 * mz * remote_b)) / (2.0 * mz);
}

bool write_remote(const fs::path& dir)
{
    // Jobs go into root/Petro Incoming/<user>; failing to create it ends the write at once.
    const fs::path root = dir / "root";
    const fs::path in = root / "Petro Incoming" / sample_remote_user;
    std::error_code ec;
    fs::create_directories(in, ec);
    if (ec)
        return false;

    // The petroleum job.
    const std::vector<SampleRemoteIon> ions = sample_remote_ions();
    // Heights from sample_remote_ions are relative to the tallest, so the tallest ion gets 0.2 V.
    std::vector<double> freqs, amps;
    for (const SampleRemoteIon& ion : ions) {
        freqs.push_back(remote_frequency(ion.mz));
        amps.push_back(ion.height * remote_tallest);
    }
    const std::vector<double> x = damped_lines(sample_remote_points, remote_decay, freqs, amps, 11);
    // 32-bit samples with little noise: the job's absolute peak threshold is met by the ions
    // alone, not by the noise of a 16-bit file.
    const double off = 1.0 + sample_remote_header_ppm * 1e-6;
    // Written out here and not by int16_header: float storage needs no Voltage Scale line, and A
    // and B are both scaled by the same ppm offset.
    std::string crude =
        "TAVIX Data File v4\nComment :\nCrude oil, positive ESI\nEnd of Comment\n"
        "Trap Voltage: " +
        sample_fmt("%.3f", sample_trap_voltage) +
        "\nCalibration Type: 0\nSource Coeff0: " + sample_fmt("%.6f", remote_a * off) +
        "\nSource Coeff1: " + sample_fmt("%.6f", remote_b * off) +
        "\nBandwidth: " + sample_fmt("%.1f", sample_bandwidth) +
        "\nStorage Type: float\nData Points: " + std::to_string(sample_remote_points) + "\nData:\n";
    // Noise is added in volts straight to each float sample, with its own fixed seed.
    SampleNoise rng(12);
    std::vector<float> samples(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        samples[i] = static_cast<float>(x[i] + remote_noise * rng.gaussian());
    // The floats are copied raw from memory, in the machine's byte order.
    crude.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
    // Both jobs get the same job file; each job is a .dat and a .txt with the same stem.
    const std::string job = sample_remote_job_text();
    const std::string good = sample_remote_good_job, bad = sample_remote_failing_job;
    if (!write_sample_bytes(in / (good + ".dat"), crude) ||
        !write_sample_bytes(in / (good + ".txt"), job))
        return false;

    // The calibrant submitted by mistake: the first scan of the batch run.
    const std::vector<double> cal = batch_signal();
    // Built from run_01's header and its noise seed 301, but with gain 1.0 where run_01 has about
    // 1.077, so its data are not byte for byte run_01's.
    std::string tfa =
        int16_header("Calibrant, positive ESI", sample_batch_header_a(1), sample_batch_header_b(1),
                     sample_batch_points, sample_voltage_scale);
    tfa += int16_bytes(cal, 1.0, sample_voltage_scale, sample_noise, 301, cal.size());
    if (!write_sample_bytes(in / (bad + ".dat"), tfa) ||
        !write_sample_bytes(in / (bad + ".txt"), job))
        return false;

    // The site's lines, naming this root wherever the samples were written.
    const std::string ini = "PETRODAEMON=ON\nPETROROOT=" + fs::absolute(root).string() +
                            "\nPETROUSERS=" + sample_remote_user + "\n";
    // The lines name the root's absolute path, so their content depends on where the samples were
    // written.
    return write_sample_bytes(dir / "dadereri-lines.txt", ini);
}

}  // namespace

// ---- what the files hold (shared with the test) ----

std::string sample_batch_name(int k)
{
    // Two-digit numbering: k=3 gives run_03.dat, k=10 gives run_10.dat.
    char buf[32];
    std::snprintf(buf, sizeof buf, "run_%02d.dat", k);
    return buf;
}

double sample_batch_header_a(int k)
{
    // Offsets in ppm indexed by (k-1) modulo the file count; k=1 gives A × (1 + 0.30e-6).
    static const double ppm[sample_batch_files] = {0.30,  -0.25, 0.15,  -0.35, 0.40,
                                                   -0.10, 0.25,  -0.30, 0.05,  -0.20};
    return sample_true_a * (1.0 + ppm[(k - 1) % sample_batch_files] * 1e-6);
}

// B drifts by up to 0.03 % with k: k=1 has cos 0.9 ≈ 0.622, so B × 1.000186.
double sample_batch_header_b(int k) { return sample_true_b * (1.0 + 3e-4 * std::cos(0.9 * k)); }

std::vector<SampleRemoteIon> sample_remote_ions()
{
    // Every class, DBE in its range and carbon count from 18 to 50; compositions fewer than c/2
    // hydrogens are skipped.
    std::vector<SampleRemoteIon> all;
    for (const RemoteClass& rc : remote_classes)
        for (int dbe = rc.dbe_low; dbe <= rc.dbe_high; ++dbe)
            for (int c = 18; c <= 50; ++c) {
                const int h = 2 * c + 2 + rc.n - 2 * dbe;
                if (h < c / 2)
                    continue;
                const double m =
                    c * mass_c + h * mass_h + rc.n * mass_n + rc.o * mass_o + rc.s * mass_s;
                // Protonated [M+H]+ ions at charge 1, kept only within m/z 310 to 690.
                const double mz = m + sample_proton;
                if (mz < 310 || mz > 690)
                    continue;
                // Class weight times a Gaussian over DBE around dbe_top (width 3) and carbon
                // around C30 (width 6); the N1 class at DBE 9, C30 gets 1.0, and heights below
                // 0.01 are dropped.
                const double dd = (dbe - rc.dbe_top) / 3.0, dc = (c - 30) / 6.0;
                const double height = rc.weight * std::exp(-0.5 * (dd * dd + dc * dc));
                if (height < 0.01)
                    continue;
                all.push_back({rc.name, dbe, c, formula_text(Composition{c, h, rc.n, rc.o, rc.s}),
                               mz, height});
            }
    // The strongest first; an ion closer than the spacing to a stronger one is left out.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.height > b.height; });
    std::vector<SampleRemoteIon> kept;
    std::vector<double> taken;
    for (const SampleRemoteIon& ion : all) {
        // Each ion is checked against the frequencies of every ion kept before it, all of them at
        // least as tall.
        const double f = remote_frequency(ion.mz);
        if (std::any_of(taken.begin(), taken.end(),
                        [&](double t) { return std::fabs(t - f) < remote_spacing; }))
            continue;
        taken.push_back(f);
        kept.push_back(ion);
    }
    // The first kept ion is the tallest, so dividing by it sets the top to 1; an empty list
    // divides by 1.
    const double top = kept.empty() ? 1.0 : kept.front().height;
    for (SampleRemoteIon& ion : kept)
        ion.height /= top;
    // The result is put back into ascending m/z.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.mz < b.mz; });
    return kept;
}

std::string sample_remote_calibration_series()
{
    // Sums heights per "class DBE n" key; max_element returns the first largest, so a tie goes to
    // the key earlier in name order, and no ions give an empty string.
    std::map<std::string, double> sums;
    for (const SampleRemoteIon& ion : sample_remote_ions())
        sums[ion.class_name + " DBE " + std::to_string(ion.dbe)] += ion.height;
    const auto top = std::max_element(
        sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return top == sums.end() ? std::string() : top->first;
}

std::string sample_remote_job_text()
{
    // Magnitude mode with a full window; nitrogen, oxygen and sulfur as the crude holds them.
    return "[Remote Petro Job]\r\nAnalysis Mode=1\r\nApodization=2\r\nZero Fills=0\r\n"
           "Truncations=0\r\nRemove DC Offset=0\r\n14N Maximum%=1\r\n16O Maximum%=2\r\n"
           "32S Maximum%=1\r\nClass Filter=1\r\n";
}

bool write_run_samples(const std::string& root)
{
    std::error_code ec;
    // Writes the batch first; the remote samples are not attempted when the batch fails.
    const fs::path batch = fs::path(root) / "batch", remote = fs::path(root) / "remote";
    fs::create_directories(batch, ec);
    fs::create_directories(remote, ec);
    return !ec && write_batch(batch) && write_remote(remote);
}

std::string run_samples_readme()
{
    std::string r;
    r += "batch/run_01.dat .. run_10.dat: ten 2^18-point 16-bit transients of one calibrant run "
         "(the calibration sample's ions, with their own noise and a slightly drifting "
         "intensity). True calibration A = " +
         sample_fmt("%.1f", sample_true_a) + ", B = " + sample_fmt("%.1f", sample_true_b) +
         " for every file; each header carries its own, a few tenths of a ppm off:\n";
    for (int k = 1; k <= sample_batch_files; ++k)
        r += "  " + sample_batch_name(k) + ": A = " + sample_fmt("%.3f", sample_batch_header_a(k)) +
             ", B = " + sample_fmt("%.1f", sample_batch_header_b(k)) + " (A " +
             sample_fmt("%+.2f", (sample_batch_header_a(k) / sample_true_a - 1.0) * 1e6) +
             " ppm)\n";
    r += "  " + sample_batch_name(sample_batch_short_file) +
         " is cut short, as a copy that stopped part-way leaves a file: its header announces " +
         std::to_string(sample_batch_points) + " samples, its data holds " +
         std::to_string(sample_batch_short_samples) +
         ". A batch reads it with the rest as 0 and names it as short.\n";
    r += "  " + sample_batch_name(sample_batch_unreadable_file) +
         " is unreadable: the copy stopped within its header (the first " +
         std::to_string(sample_batch_unreadable_bytes) +
         " bytes, no \"Data:\" line). A batch counts it as failed: the end message says \"" +
         sample_batch_name(sample_batch_unreadable_file) +
         ": could not be read\", the standard-I/O window why (\"No Data Marker Found\"). "
         "A damaged file rather than one without read permission, since it stays damaged "
         "when copied and whoever runs the program, root included, cannot read it.\n";
    r += "  A batch of the ten files ends with \"9 of 10 files done, 1 short, 1 failed.\". With "
         "3 zero fills, the search from m/z 150 to 900 and auto-calibration against "
         "batch/calibrant.ref, every file read is calibrated: the eight full files on all eight "
         "references, to within 0.1 ppm of the true A and 0.3 % of the true B; " +
         sample_batch_name(sample_batch_short_file) +
         ", whose peaks are wider for its missing samples, on seven or eight, within about "
         "half a ppm.\n";
    r += "batch/calibrant.ref: the true m/z of the eight monoisotopic calibrant peaks.\n";

    // The ion count in the README comes from the same list the transient was built from.
    const std::vector<SampleRemoteIon> ions = sample_remote_ions();
    const std::string user = sample_remote_user, good = sample_remote_good_job,
                      bad = sample_remote_failing_job;
    r += "remote/root: a Petro Daemon root (PETROROOT) with one user, \"" + user +
         "\", whose input folder \"Petro Incoming/" + user + "\" holds two jobs:\n";
    r += "  " + good + ".dat, " + good + ".txt: a 2^20-point 32-bit transient of " +
         std::to_string(ions.size()) +
         " protonated crude-oil ions (classes N1, N1 O1, S1, O1 and HC, DBE 3 to 14, C18 to "
         "C50, m/z 310 to 690, at 9.4 T: A = " +
         sample_fmt("%.1f", remote_a) + ", B = " + sample_fmt("%.1f", remote_b) +
         "; the header's A and B " + sample_fmt("%.1f", sample_remote_header_ppm) +
         " ppm off), and its job file (magnitude mode, "
         "N up to 1, O up to 2, S up to 1, class filter on). It calibrates on the " +
         sample_remote_calibration_series() + " series and ends in \"Processed Petro/" + user +
         "\": " + good + ".jpg, " + good + ".dat, " + good + ".txt, " + good + ".pks, " + good +
         "_preprocessed.csv, " + good + "_processed.csv.\n";
    r += "  " + bad + ".dat, " + bad +
         ".txt: the calibrant run's first scan submitted with the same job file. No calibrant "
         "ion has a formula of an allowed class, so the job fails with error -2 (\"Failed error "
         "2\") and ends in \"Petro Failed/" +
         user + "\": " + bad + ".jpg, " + bad + ".dat, " + bad + ".txt, " + bad + "_err0r.txt.\n";
    r += "remote/dadereri-lines.txt: the lines that switch the daemon on for this root "
         "(PETRODAEMON=ON, PETROROOT, PETROUSERS); add them to dadereri.ini beside "
         "tavix-analysis.\n";
    return r;
}
