// The transient simulator: synthetic FT-ICR transients as sums of damped cosines, one per ion,
// optionally with frequency drift terms and averaged over several transients started at random
// delays, and the TAVIX data file they are written as. Plain functions: the simulator panel
// reads its controls into these records and shows what comes back.
#pragma once

#include "platform/base/files.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// One row of the ion table.
struct SimIon {
    double abundance = 0;  // A
    double tau = 0;        // damping time, s
    double c4 = 0;         // drift terms of the phase polynomial
    double c3 = 0;
    double c2 = 0;
    double freq = 0;   // Hz
    double phase = 0;  // cycles
};

// The generation settings (the bandwidth in Hz, the maximum delay in seconds).
struct SimSettings {
    int points = 0;
    double bandwidth = 0;
    double coeff_a = 0;  // "Source Coeff0:"
    double coeff_b = 0;  // "Source Coeff1:"
    bool scramble = false;
    double max_delay = 0;
    int transients = 1;
};

// What a generation gives back.
struct SimTransient {
    std::vector<float> sum;        // the (averaged) transient, N samples
    std::vector<float> reference;  // the undelayed transient; empty without scramble
    std::vector<float> passes;     // every pass's own transient back to back (plot each only)
    double last_delay = 0;         // start delay of the last pass, s (0 without scramble)
};

// τ99, τ50, τ25, τ10: the damping times after which a signal keeps 99, 50, 25 and 10 % at the
// end of the transient, T = N / (2 × bandwidth).
struct DampingTimes {
    double tau99 = 0;
    double tau50 = 0;
    double tau25 = 0;
    double tau10 = 0;
};

// The transient's length T = N / (2 × bandwidth), s.
double transient_length(int points, double bandwidth);
// −T / ln x: the damping time that leaves the fraction x at the end of the transient.
double damping_time_for_fraction(double fraction, int points, double bandwidth);
DampingTimes damping_times(int points, double bandwidth);

// The drift terms count only when at least one of c2, c3, c4 is greater than 1.
bool uses_drift_terms(const SimIon& ion);

// Why the settings and rows cannot make a transient ("" when they can): fewer than 2 points, a
// bandwidth of 0 or less, a row with τ ≤ 0, scramble with fewer than 1 transient.
std::string simulation_refusal(const SimSettings& settings, const std::vector<SimIon>& ions);
// Why a damping fraction cannot be used ("" when 0 ≤ d < 1).
std::string damping_fraction_refusal(double fraction);

// Adds A × exp(−t/τ) × cos(2π (P(t) + φ)) with t = k / (2 × bandwidth) + t0 to out[0..n).
// The damping and the rotation run as recurrences, re-seeded exactly every few thousand samples;
// ions with drift terms keep the direct formula for the phase.
void add_ion(float* out, std::size_t n, const SimIon& ion, double bandwidth, double t0);
// The same, computing exp and cos in double for every sample (the formula as written).
void add_ion_direct(float* out, std::size_t n, const SimIon& ion, double bandwidth, double t0);

// The simulator's random numbers: std::mt19937 seeded 0 at every reseed, uniform in [lo, hi).
class SimRandom {
public:
    SimRandom() { reseed(); }
    void reseed() { engine_.seed(0); }
    double uniform(double lo, double hi);

private:
    std::mt19937 engine_;
};

// Generates the transient; `ions` must pass simulation_refusal. With scramble, the generator
// is reseeded and each pass starts at a uniform delay in [0, max_delay); the first pass also
// builds the undelayed reference; the sum is divided by the transient count. With keep_passes
// each pass's own transient is kept (for plot each).
SimTransient generate_transient(const SimSettings& settings, const std::vector<SimIon>& ions,
                                bool keep_passes = false);

// The TAVIX version 3.0 header the simulator writes, lines ending CR LF, up to and including
// "Data:" and its line end.
std::string tavix_simulator_header(int points, double bandwidth, double coeff_a, double coeff_b,
                                   double initial_freq, double final_freq);
// Writes that header to an open stream; 0, or -1 when it could not all be written.
int WriteHeader(std::FILE* file, int points, double bandwidth, double coeff_a, double coeff_b,
                double initial_freq, double final_freq);

// Initial and final frequency of the header: the smallest ion frequency − 50 and the largest + 50.
void header_frequencies(const std::vector<SimIon>& ions, double& initial_freq, double& final_freq);

// Writes the header and the samples (float32) through a temporary file that replaces `path`
// only when everything was written. 0, or -1 with `why` set: "File Invalid" / "exiting" when
// the file cannot be created, "File Invalid" / "Not all samples could be written." when the
// samples could not all be written.
struct SimWriteFailure {
    std::string title;
    std::string text;
};
int write_simulated_transient(const std::string& path, const SimSettings& settings,
                              const std::vector<SimIon>& ions, const std::vector<float>& samples,
                              SimWriteFailure& why);
// The same on a writer opened beforehand (the simulator opens its file before it generates, so
// a file that cannot be created costs no generation); commits it on success.
int write_simulated_transient(AtomicFileWriter& out, const SimSettings& settings,
                              const std::vector<SimIon>& ions, const std::vector<float>& samples,
                              SimWriteFailure& why);

// Fill (and Fill2): the damping time the fill command gives every row. For d = 0 one random
// value in [τ10, τ99) (drawn from `rng`), else −T / ln d.
double fill_damping_time(double fraction, int points, double bandwidth, SimRandom& rng);
// Fill: abundance, damping and frequency of the first `count` rows (the rows grow as needed).
// rng is reseeded; frequencies are random in [10000, bandwidth / 2.5) Hz; the abundance is
// the fill abundance when positive, 0.1 when negative and random in [0.25, 1) per row when 0.
void fill_ion_rows(std::vector<SimIon>& rows, int count, double fraction, double fill_abundance,
                   int points, double bandwidth, SimRandom& rng);
// Fill2: only the damping of the first `count` rows; the random frequencies are drawn and
// discarded as Fill draws them, so both give the same τ for d = 0.
void fill_ion_damping(std::vector<SimIon>& rows, int count, double fraction, int points,
                      double bandwidth, SimRandom& rng);
