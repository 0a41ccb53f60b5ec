// The sequence and H/D samples: the MS/MS sequence that recorded a transient, as the acquisition
// station saves it (an ".exp" file) and as it writes it into the data file's header; and four
// packed scans of a peptide taking up deuterium, in day and exchange-time folders, with the
// workbook of targets a lab keeps for them.
#include "sequence_samples.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "batch/xlsx_files.h"
#include "datafiles/archive.h"
#include "sample_data.h"
#include "sample_files.h"

namespace fs = std::filesystem;

namespace {

// Decaying cosines sampled at twice `bandwidth`, phases drawn from `seed`, plus normal noise.
std::vector<float> transient(int points, double bandwidth, double decay,
                             const std::vector<double>& freqs, const std::vector<double>& amps,
                             double noise, std::uint32_t seed)
{
    // Phases come from rng first, then one deviate per sample in order, so a given seed always
    // yields the same floats.
    SampleNoise rng(seed);
    const std::vector<double> x = sample_damped_lines(points, bandwidth, decay, freqs, amps, rng);
    std::vector<float> out(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        // Noise is added in double; only the sum is narrowed to float.
        out[n] = static_cast<float>(x[n] + noise * rng.gaussian());
    }
    return out;
}

std::string float_bytes(const std::vector<float>& x)
{
    // The floats' bytes in the host's representation and byte order, placed after the text header.
    return {reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float)};
}

std::string calibration_lines()
{
    // Both transient headers here take these lines, with the header coefficients rather than the
    // true ones; the trap voltage prints as "1.000".
    return "Trap Voltage: " + sample_fmt("%.3f", sample_trap_voltage) +
           "\nCalibration Type: 0\nSource Coeff0: " + sample_fmt("%.6f", sample_header_a) +
           "\nSource Coeff1: " + sample_fmt("%.6f", sample_header_b) + "\n";
}

// ---- sequence/ ----

// HP digitizer bandwidth code 3: 2.048e7 / 2^4 Hz.
constexpr double sequence_bandwidth = 1280000.0;

// The chirp's length, which the station stores with it: the band over the sweep rate.
constexpr double excite_length =
    (sample_excite_high - sample_excite_low) / sample_excite_rate / 1e6;

// The sequence from its experiment count to its label sections, as both files hold it. The
// station writes every excitation's stored length and its event time after its settings.
std::string sequence_body()
{
    // The table gets one "event: k" line per entry of sample_sequence_events(), but the event
    // blocks below are written out by hand, so their count, order and labels must stay in step
    // with that list.
    std::string s = "expcount: " + std::to_string(sample_sequence_experiments) +
                    "\nexperiment: Peptide MS/MS\nMain loop:1\nendexperiment:\nloop:\n"
                    "MSMS table:1\nendloop:\ntable:\n";
    for (int k = 1; k <= static_cast<int>(sample_sequence_events().size()); ++k)
        s += "event: " + std::to_string(k) + "\n";
    s += "endtable:\n";
    // Each block opens with "event: k", names itself by its label and closes with "endevent:";
    // excitation and detection blocks add a section line ("excite:", "detect:") matching the kind
    // in sample_sequence_events.
    s += "event: 1\nlabel:Quench\ntime: 0.01\ntrig: 1 1\nendevent:\n";
    s += "event: 2\nlabel:Ionize\ntime: 0.5\nvolt: 1 2.5\nvolt: 2 -1.0\ntrig: 2 1\nendevent:\n";
    s += "event: 3\nlabel:Cool\ntime: 1.0\nendevent:\n";
    // The SORI event's time is its stored length times its loop count.
    s += "event: 4\nlabel:SORI\nexcite:\nemode: single_freq\nlowfreq: " +
         sample_fmt("%.1f", sample_sori_frequency) +
         "\nelength: " + sample_fmt("%.6f", sample_sori_length) +
         "\nclockrate: " + sample_fmt("%.1f", sample_sori_clock) +
         "\nloops: " + std::to_string(sample_sori_loops) +
         "\ntime: " + sample_fmt("%.6f", sample_sori_loops * sample_sori_length) + "\nendevent:\n";
    s += "event: 5\nlabel:Pump down\ntime: 2.0\nendevent:\n";
    // The chirp runs once, so its time equals its stored length.
    s += "event: 6\nlabel:Excitation\nexcite:\nemode: chirp\nlowfreq: " +
         sample_fmt("%.1f", sample_excite_low) +
         "\nhighfreq: " + sample_fmt("%.1f", sample_excite_high) +
         "\nsweeprate: " + sample_fmt("%.1f", sample_excite_rate) +
         "\nclockrate: " + sample_fmt("%.1f", sample_excite_clock) +
         "\nloops: 1\nelength: " + sample_fmt("%.6f", excite_length) +
         "\ntime: " + sample_fmt("%.6f", excite_length) + "\nendevent:\n";
    s += "event: 7\nlabel:Delay\ntime: 0.002\nendevent:\n";
    // dhpbandwidth is the digitizer code whose rate sequence_bandwidth gives; the detection block
    // carries no time line.
    s += "event: 8\nlabel:Detection\ndetect:\ndmode: direct\ndhpbandwidth: 3\ndatacount: " +
         std::to_string(sample_sequence_points) + "\nendevent:\n";
    s += "[Voltage Labels]\n";
    // Eight voltage labels and sixteen trigger labels, numbered from 1; only triggers 1 and 2 have
    // names, the others read "Line n".
    const char* volts[] = {"Source",    "Skimmer", "Front trap", "Back trap",
                           "Ion guide", "Lens 1",  "Lens 2",     "Deflector"};
    for (int n = 1; n <= 8; ++n)
        s += "Voltage " + std::to_string(n) + ": \"" + volts[n - 1] + "\"\n";
    s += "Trap DAC: 15\n[Trigger Labels]\n";
    for (int n = 1; n <= 16; ++n)
        s += "Trigger " + std::to_string(n) + ": \"" +
             (n == 1   ? std::string("Quench")
              : n == 2 ? std::string("Spray gate")
                       : "Line " + std::to_string(n)) +
             "\"\n";
    return s;
}

bool write_sequence(const fs::path& dir)
{
    // The ".exp" file is the body under its own first line; the ".dat" header below embeds the
    // same body after "Begin Experiment Sequence".
    if (!write_sample_bytes(dir / "msms.exp", "TAVIX Experiment Sequence\n" + sequence_body()))
        return false;
    // The peptide's fragments and what is left of it, in the chirp's band.
    std::vector<double> freqs, amps;
    for (const SampleIon& ion : sample_calibrant_ions())
        if (ion.charge > 1) {
            freqs.push_back(sample_frequency_of(ion.mz));
            amps.push_back(ion.height * 1e-3);
        }
    // Fixed fragment m/z values, all at 0.03 V.
    for (double mz : {263.1350, 376.2191, 535.2707, 692.3438, 805.4279}) {
        freqs.push_back(sample_frequency_of(mz));
        amps.push_back(0.03);
    }
    // After the body come the digitizer lines, the calibration, the point count, bandwidth and
    // storage type; the floats start right after "Data:".
    const std::string header =
        "TAVIX Data File v4.0\nBegin Experiment Sequence\n" + sequence_body() +
        "Digitizer: HP_DIGITIZER\nNumber of Bits: 96\n" + calibration_lines() +
        "Data Points: " + std::to_string(sample_sequence_points) +
        "\nBandwidth: " + sample_fmt("%.1f", sequence_bandwidth) + "\nStorage Type: float\nData:\n";
    // Decay 0.02 s, noise 0.002 V and seed 21 fix this transient's bytes.
    return write_sample_bytes(
        dir / "msms.dat", header + float_bytes(transient(sample_sequence_points, sequence_bandwidth,
                                                         0.02, freqs, amps, 0.002, 21)));
}

// ---- hd/ ----

constexpr double deuteron_shift = 1.00627675;  // D - H

// Binomial weights of k successes in n trials of probability p, k = 0 ... n.
std::vector<double> binomial(int n, double p)
{
    std::vector<double> w(static_cast<std::size_t>(n) + 1, 0.0);
    for (int k = 0; k <= n; ++k)
        w[static_cast<std::size_t>(k)] =
            std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) *
            std::pow(p, k) * std::pow(1.0 - p, n - k);
    return w;
}

bool write_hd_scan(const fs::path& tree, const SampleHdScan& scan, std::uint32_t seed)
{
    // scan.path names the packed archive; its folders are made first, and the ".dat" is written
    // beside it and packed into it.
    const fs::path archive = tree / scan.path;
    std::error_code ec;
    fs::create_directories(archive.parent_path(), ec);
    if (ec)
        return false;
    // The envelope: 13C of 62 carbons convolved with the deuterons taken up. Only the faintest
    // lines are left out, so that the envelope's centre moves by the stated uptake. The 13C and D
    // lines of one nominal mass are far closer than the transform resolves: excited together,
    // they share one phase, and their blended peak is their sum.
    const std::vector<double> carbon = binomial(62, 0.0107);
    // The per-site probability is the mean uptake over the exchangeable count, so the
    // distribution's mean is the stated uptake; 0 deuterons leave only d = 0.
    const std::vector<double> deut =
        binomial(sample_hd_exchangeable, scan.deuterons / sample_hd_exchangeable);
    SampleNoise rng(seed);
    std::vector<double> freqs, amps, phases;
    for (int z : {2, 3}) {
        // One phase per combined shift c + d, drawn afresh for each charge; c + d reaches at most
        // 4 + deut.size() - 1, inside the 5 + deut.size() slots.
        std::vector<double> position_phase(5 + deut.size());
        for (double& phase : position_phase)
            phase = 2.0 * std::numbers::pi * rng.uniform();
        // Only 13C counts 0 to 4 are combined with every deuteron count.
        for (std::size_t c = 0; c < 5; ++c)
            for (std::size_t d = 0; d < deut.size(); ++d) {
                // The 3+ envelope is made at 0.4 of the 2+ one's heights.
                const double h = carbon[c] * deut[d] * (z == 2 ? 1.0 : 0.4);
                if (h < 1e-4)
                    continue;
                // The mass shift is divided by z: one 13C moves a 2+ line by about 0.50168.
                const double mz = sample_hd_mz(z) + (static_cast<double>(c) * sample_c13_shift +
                                                     static_cast<double>(d) * deuteron_shift) /
                                                        z;
                freqs.push_back(sample_frequency_of(mz));
                // Relative heights become volts by the factor 0.1.
                amps.push_back(h * 0.1);
                phases.push_back(position_phase[c + d]);
            }
    }
    const std::vector<double> lines =
        sample_damped_lines(sample_hd_points, sample_bandwidth, 0.05, freqs, amps, phases);
    std::vector<float> x(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n)
        x[n] = static_cast<float>(lines[n] + sample_noise * rng.gaussian());
    const std::string header = "TAVIX Data File v4\nData Collected by sample-data\n"
                               "Comment :\nAngiotensin I, H/D exchange\nEnd of Comment\n" +
                               calibration_lines() +
                               "Bandwidth: " + sample_fmt("%.1f", sample_bandwidth) +
                               "\nStorage Type: float\n"
                               "Data Points: " +
                               std::to_string(sample_hd_points) + "\nData:\n";
    fs::path dat = archive;
    // "angiotensin_scan7.Z" is first written as "angiotensin_scan7.dat" in the same folder.
    dat.replace_extension(".dat");
    // Packing runs only if the write succeeded, and removes the ".dat" once the archive is in
    // place.
    return write_sample_bytes(dat, header + float_bytes(x)) && pack_sample(dat, archive);
}

bool write_hd(const fs::path& dir)
{
    // Pre-increment gives the four scans seeds 41 to 44; the first failing scan stops the rest,
    // and the workbook is then not written.
    std::uint32_t seed = 40;
    for (const SampleHdScan& scan : sample_hd_scans())
        if (!write_hd_scan(dir / "tree", scan, ++seed))
            return false;
    xlsx_test::Book book;
    // Shared strings by index 0 to 5: row 1 holds the title in A1, row 2 the column heads in G, L,
    // M, N and O.
    book.strings = {"<t>H/D targets</t>", "<t>Label</t>",         "<t>Min m/z</t>",
                    "<t>Max m/z</t>",     "<t>Tolerance (%)</t>", "<t>Charge</t>"};
    book.rows[1] = xlsx_test::shared("A1", 0);
    book.rows[2] = xlsx_test::shared("G2", 1) + xlsx_test::shared("L2", 2) +
                   xlsx_test::shared("M2", 3) + xlsx_test::shared("N2", 4) +
                   xlsx_test::shared("O2", 5);
    // Targets start at row 3, one row each, the label inline in column G and the rest from
    // target_row.
    int r = 3;
    for (const SampleHdTarget& t : sample_hd_targets()) {
        book.rows[r] = xlsx_test::inline_text("G" + std::to_string(r), t.label) +
                       xlsx_test::target_row(r, t.min_mz, t.max_mz, t.tolerance, t.charge);
        ++r;
    }
    return book.write((dir / "targets.xlsx").string());
}

}  // namespace

// ---- what the files hold (shared with the test) ----

std::vector<SampleSequenceEvent> sample_sequence_events()
{
    // Order and labels must match the event blocks sequence_body writes; the second member is the
    // block's section kind, empty where there is none.
    return {{"Quench", ""},    {"Ionize", ""},           {"Cool", ""},  {"SORI", "excite"},
            {"Pump down", ""}, {"Excitation", "excite"}, {"Delay", ""}, {"Detection", "detect"}};
}

std::vector<SampleHdScan> sample_hd_scans()
{
    // The folder names give day and exchange time; the second member is the mean uptake
    // write_hd_scan turns into a per-site probability. Two scans share a file name in different
    // folders.
    return {{"Day_0001/Exch_0000/angiotensin_scan7.Z", 0.0},
            {"Day_0001/Exch_0010/angiotensin_scan8.Z", 4.5},
            {"Day_0002/Exch_0060/angiotensin_scan7.Z", 8.0},
            {"Day_0002/Exch_0240/angiotensin_scan9.Z", 11.5}};
}

double sample_hd_mz(int charge)
{
    // Worked for charge 2: (M + 2.01455293376) / 2, M the neutral monoisotopic mass.
    return (sample_hd_monoisotopic + charge * sample_proton) / charge;
}

std::vector<SampleHdTarget> sample_hd_targets()
{
    // Label, m/z window low and high, tolerance in percent, charge.
    return {{"Angiotensin I 2+", 648.0, 660.0, 2.0, 2},
            {"Angiotensin I 3+", 432.5, 441.0, 2.0, 3},
            {"Bradykinin 2+", 530.0, 538.0, 2.0, 2}};
}

bool write_sequence_samples(const std::string& root)
{
    std::error_code ec;
    // Both folders are made before anything is written; the hd samples are written only if the
    // sequence ones succeeded.
    const fs::path seq = fs::path(root) / "sequence", hd = fs::path(root) / "hd";
    fs::create_directories(seq, ec);
    fs::create_directories(hd, ec);
    return !ec && write_sequence(seq) && write_hd(hd);
}

std::string sequence_samples_readme()
{
    std::string r;
    // Durations and waveform sizes come from the constants the files use: band over a rate in
    // Hz/us gives microseconds, divided by 1e3 gives ms, and band times clock over rate times 1e6
    // gives the sample count, floored.
    r += "sequence/msms.exp: an MS/MS experiment sequence as the acquisition station saves it: " +
         std::to_string(sample_sequence_experiments) +
         " experiments, one major loop (\"Main loop\") holding one event table (\"MSMS "
         "table\") of eight events: Quench, Ionize, Cool, SORI (single-frequency excitation at " +
         sample_fmt("%.0f", sample_sori_frequency) + " Hz, " +
         sample_fmt("%.1f", sample_sori_length * 1e3) + " ms, " +
         std::to_string(sample_sori_loops) + " loops, " +
         sample_fmt("%.0f", sample_sori_clock / 1e6) + " MHz clock: a waveform of " +
         sample_fmt("%.0f", sample_sori_clock * sample_sori_length) + " samples; the event lasts " +
         sample_fmt("%.0f", sample_sori_loops * sample_sori_length * 1e3) +
         " ms), Pump down, Excitation (chirp from " + sample_fmt("%.0f", sample_excite_low) +
         " to " + sample_fmt("%.0f", sample_excite_high) + " Hz at " +
         sample_fmt("%.0f", sample_excite_rate) + " Hz/us, " +
         sample_fmt("%.0f", sample_excite_clock / 1e6) + " MHz clock: " +
         sample_fmt("%.1f", (sample_excite_high - sample_excite_low) / sample_excite_rate / 1e3) +
         " ms, a waveform of " +
         sample_fmt("%.0f", std::floor((sample_excite_high - sample_excite_low) *
                                       sample_excite_clock / (sample_excite_rate * 1e6))) +
         " samples), Delay and Detection (HP digitizer, " + sample_fmt("%.0f", sequence_bandwidth) +
         " Hz, " + std::to_string(sample_sequence_points) +
         " points). Both waveforms fit in single blocks of the generator's memory: 14 of its 16 "
         "blocks stay free.\n";
    r += "sequence/msms.dat: the transient that sequence recorded (2^16 float samples), its "
         "header holding the same sequence.\n";
    r += "hd/tree: an H/D-exchange run as \"Load HD Directory\" takes it, day folders holding one "
         "folder per exchange time (minutes), each with one packed scan of angiotensin I "
         "(C62H89N17O14, monoisotopic " +
         sample_fmt("%.5f", sample_hd_monoisotopic) + ", 2+ at m/z " +
         sample_fmt("%.4f", sample_hd_mz(2)) + ", 3+ at " + sample_fmt("%.4f", sample_hd_mz(3)) +
         ", " + std::to_string(sample_hd_exchangeable) + " exchangeable hydrogens):\n";
    for (const SampleHdScan& s : sample_hd_scans())
        r += "  " + s.path + ": " + sample_fmt("%.1f", s.deuterons) +
             " deuterons taken up on average\n";
    r += "hd/targets.xlsx: the lookup table's targets on its first sheet (rows 3 on: G label, L "
         "and M the m/z window, N the tolerance in %, O the charge):\n";
    for (const SampleHdTarget& t : sample_hd_targets())
        r += "  " + t.label + ": m/z " + sample_fmt("%.1f", t.min_mz) + " to " +
             sample_fmt("%.1f", t.max_mz) + ", " + sample_fmt("%.0f", t.tolerance) + " %, charge " +
             std::to_string(t.charge) + "\n";
    return r;
}
