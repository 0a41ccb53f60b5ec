// Synthetic chirp-excited transients with known phases, for the phasing tests and benchmarks.
//
// A transient of N samples taken at twice the bandwidth holds decaying cosines at frequencies on
// the phased transform's bins (multiples of 2 bandwidth / N), or at their exact frequencies
// (lines made from an ion list, whose m/z must come back as they are); each carries the phase
// -phi(f) of the chirp phase model, so that rotating its transform by the model with the same
// parameters gives pure absorption peaks. write_chirp_file() stores it as a TAVIX version 4 file
// whose header holds an experiment script with the same excitation.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "datafiles/scan_params.h"
#include "phase/phase_model.h"

struct ChirpLine {
    double freq;       // Hz; moved to the nearest bin unless the chirp keeps exact frequencies
    double amplitude;  // at t = 0
};

struct SyntheticChirp {
    int points = 1 << 16;          // samples of the transient
    double bandwidth = 1000000.0;  // Hz; samples are 1 / (2 bandwidth) apart
    ChirpPhaseModel model{600000.0, 100000.0, 100.0, 0.002, 0.0, 0.0, 0.3};
    double decay = 0.01;         // amplitude time constant, s
    double pre_excite = 0.0001;  // time of the excitation event, s
    std::vector<ChirpLine> lines;
    // false: every line keeps its exact frequency, between bins.
    bool on_bins = true;
    // The calibration law m/z = A/f + B |V| / f^2 written into the file's header; none when A
    // is 0 (the reader's defaults then hold).
    double cal_a = 0;
    double cal_b = 0;
    double trap_voltage = 1.0;

    // Hz between the phased transform's points.
    double bin_width() const { return 2.0 * bandwidth / points; }
    int bin_of(double f) const { return static_cast<int>(std::lround(f / bin_width())); }
};

// A few lines spread over the excited band, at bins a few hundred apart.
inline SyntheticChirp standard_chirp(int points = 1 << 16)
{
    SyntheticChirp c;
    c.points = points;
    c.decay = points / (2.0 * c.bandwidth) / 3.0;
    for (int k = 0; k < 8; ++k)
        c.lines.push_back({150000.0 + 55000.0 * k + 777.0 * k, 1.0 + 0.5 * (k % 3)});
    return c;
}

// Internal linkage: each program keeps the copy compiled with its own options, so the shared
// generators' optimised copy (test_support) is never swapped for a test's unoptimised one.
static inline std::vector<float> chirp_transient(const SyntheticChirp& c)
{
    std::vector<double> x(static_cast<std::size_t>(c.points), 0.0);
    // Through a pointer: the vector's own accessors are shared by the whole program, and an
    // unoptimised copy of them would slow the sum down wherever it is compiled.
    double* sum = x.data();
    const double dt = 1.0 / (2.0 * c.bandwidth);
    for (const ChirpLine& line : c.lines) {
        const double f = c.on_bins ? c.bin_of(line.freq) * c.bin_width() : line.freq;
        const double theta = -chirp_phase(f, c.model);
        // Step the oscillator by rotation: one cosine per line instead of one per sample.
        const double w = 2.0 * std::numbers::pi * f * dt;
        const double g = std::exp(-dt / c.decay);
        double re = line.amplitude * std::cos(theta), im = line.amplitude * std::sin(theta);
        const double cw = std::cos(w), sw = std::sin(w);
        for (int n = 0; n < c.points; ++n) {
            sum[n] += re;
            const double r2 = (re * cw - im * sw) * g;
            im = (re * sw + im * cw) * g;
            re = r2;
        }
    }
    return {x.begin(), x.end()};
}

// One ion of a line list: its exact m/z and its amplitude.
struct ChirpIon {
    double mz;
    double amplitude;
};

// The frequency of an m/z under m/z = A/f + B |V| / f^2 (the positive root).
inline double ion_frequency(double mz, double a, double b, double trap_voltage)
{
    const double bv = b * std::fabs(trap_voltage);
    return (a + std::sqrt(a * a + 4.0 * mz * bv)) / (2.0 * mz);
}

// Lines at the ions' exact frequencies under the chirp's calibration (which must be set), kept
// off the bins.
inline void add_ion_lines(SyntheticChirp& c, const std::vector<ChirpIon>& ions)
{
    c.on_bins = false;
    for (const ChirpIon& ion : ions)
        c.lines.push_back({ion_frequency(ion.mz, c.cal_a, c.cal_b, c.trap_voltage), ion.amplitude});
}

// The record a reader would give for the transient (path empty).
inline ScanParams chirp_record(const SyntheticChirp& c)
{
    ScanParams sp;
    sp.points = c.points;
    sp.bandwidth = c.bandwidth;
    sp.domain = domain_transient;
    sp.data = chirp_transient(c);
    return sp;
}

// The experiment script of the excitation: the excitation event, one event whose time is the
// delay, and the detection event.
inline std::string chirp_script(const SyntheticChirp& c)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "event: 1\nlabel:Excitation\ntime: %.9g\nexcite:\nemode: chirp\n"
                  "lowfreq: %.9g\nhighfreq: %.9g\nsweeprate: %.9g\nloops: 1\nendevent:\n"
                  "event: 2\ntime: %.9g\nendevent:\n"
                  "event: 3\ndbandwidth: %.9g\ntime: 0.5\ndetect:\nendevent:\n",
                  c.pre_excite, c.model.initial_freq, c.model.final_freq, c.model.sweep_rate,
                  c.model.delay, c.bandwidth);
    return buf;
}

// Writes a TAVIX version 4 file: header with the script, "Data:", 32-bit float samples.
// `offset` is added to every sample (a transient whose baseline is off zero).
inline bool write_chirp_file(const std::string& path, const SyntheticChirp& c, float offset = 0)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "TAVIX Data File v4\nData Points: %d\nBandwidth: %.9g\nStorage Type: float\n",
                 c.points, c.bandwidth);
    if (c.cal_a != 0)
        std::fprintf(f,
                     "Calibration Type: 0\nSource Coeff0: %.17g\nSource Coeff1: %.17g\n"
                     "Trap Voltage: %.17g\n",
                     c.cal_a, c.cal_b, c.trap_voltage);
    std::fputs(chirp_script(c).c_str(), f);
    std::fputs("Data:\n", f);
    std::vector<float> x = chirp_transient(c);
    for (float& v : x)
        v += offset;
    const bool ok = std::fwrite(x.data(), sizeof(float), x.size(), f) == x.size();
    return std::fclose(f) == 0 && ok;
}

// What a whole experiment sequence around the chirp's events may add.
struct ChirpSequenceOptions {
    int loops = 1;                // the excitation's "loops:"
    bool disabled_event = false;  // a disabled event between the excitation and the delay
    double disabled_time = 0.25;  // its time, s
};

// The chirp's events (as chirp_script writes them) in a complete experiment sequence as the
// acquisition station writes it after a data file's first line: the experiment, one major loop,
// one event table, the event blocks, then the voltage and trigger label sections.
inline std::string chirp_sequence(const SyntheticChirp& c, const ChirpSequenceOptions& o = {})
{
    std::string s = "Begin Experiment Sequence\nexpcount: 1\nexperiment: Chirp excitation\n"
                    "Main loop:1\nendexperiment:\nloop:\nChirp table:1\nendloop:\ntable:\n"
                    "event: 1\nevent: 2\n";
    if (o.disabled_event)
        s += "event: 2b\n";
    s += "event: 3\nendtable:\n";
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "event: 1\nlabel:Excitation\ntime: %.9g\nexcite:\nemode: chirp\n"
                  "lowfreq: %.9g\nhighfreq: %.9g\nsweeprate: %.9g\nloops: %d\nendevent:\n",
                  c.pre_excite, c.model.initial_freq, c.model.final_freq, c.model.sweep_rate,
                  o.loops);
    s += buf;
    if (o.disabled_event) {
        std::snprintf(buf, sizeof buf,
                      "event: 2b\nlabel:Skipped\ntime: %.9g\ndisabled event\n"
                      "endevent:\n",
                      o.disabled_time);
        s += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "event: 2\nlabel:Delay\ntime: %.9g\nendevent:\n"
                  "event: 3\nlabel:Detection\ndbandwidth: %.9g\ntime: 0.5\ndetect:\nendevent:\n",
                  c.model.delay, c.bandwidth);
    s += buf;
    s += "[Voltage Labels]\n";
    for (int n = 1; n <= 8; ++n)
        s += "Voltage " + std::to_string(n) + ": \"Plate " + std::to_string(n) + "\"\n";
    s += "Trap DAC: 15\n[Trigger Labels]\n";
    for (int n = 1; n <= 16; ++n)
        s += "Trigger " + std::to_string(n) + ": \"Line " + std::to_string(n) + "\"\n";
    return s;
}

// Writes a TAVIX version 4 file whose header holds the complete sequence: first line, sequence,
// digitizer and trigger board, the data description, "Data:", 32-bit float samples.
inline bool write_chirp_sequence_file(const std::string& path, const SyntheticChirp& c,
                                      const ChirpSequenceOptions& o = {})
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f,
                 "TAVIX Data File v4.0\n%sDigitizer: HP_DIGITIZER\nNumber of Bits: 96\n"
                 "Data Points: %d\nBandwidth: %.9g\nStorage Type: float\nData:\n",
                 chirp_sequence(c, o).c_str(), c.points, c.bandwidth);
    const std::vector<float> x = chirp_transient(c);
    const bool ok = std::fwrite(x.data(), sizeof(float), x.size(), f) == x.size();
    return std::fclose(f) == 0 && ok;
}
