// What the formula and protein samples share: their ions' isotope arithmetic and the writer of a
// 16-bit transient under the sample instrument's header, with any trap voltage and bandwidth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Monoisotopic masses (u) of the elements the samples are made of, and of their heavy isotopes.
inline constexpr double sample_mass_h = 1.00782503223;
inline constexpr double sample_mass_c13 = 13.00335483507;
inline constexpr double sample_mass_n = 14.00307400443;
inline constexpr double sample_mass_o = 15.99491461957;
inline constexpr double sample_mass_s = 31.9720711744;
inline constexpr double sample_mass_s34 = 33.967867004;
inline constexpr double sample_mass_electron = 0.000548579909;

// Element counts of a neutral molecule.
struct Composition {
    int c = 0, h = 0, n = 0, o = 0, s = 0;
};
double monoisotopic_mass(const Composition& k);
// The Hill-order text: "C20H31O5S".
std::string formula_text(const Composition& k);

// One isotope peak of a molecule: the heavy-isotope shift in whole units and the mean mass and
// probability of every isotopic composition of that shift (the fine structure unresolved).
struct IsotopePeak {
    int shift = 0;
    double mass = 0;
    double probability = 0;
};
// The molecule's isotope peaks with natural abundances, down to `floor` of the tallest.
std::vector<IsotopePeak> isotope_peaks(const Composition& k, double floor);
// The mean mass with natural abundances.
double average_mass(const Composition& k);

// A line of a transient: an ion turning at `mz` (charge included) with `amplitude` volts at t = 0.
struct TransientLine {
    double mz = 0;
    double amplitude = 0;
};

struct SampleTransient {
    std::string comment;
    double detect_time = 0;
    double trap_voltage = 1.0;  // its sign is the ion mode
    double bandwidth = 0;       // Hz; samples 1 / (2 bandwidth) apart
    int points = 0;
    double decay = 0;   // s, amplitude time constant
    double noise = 0;   // volts, standard deviation
    unsigned seed = 1;  // of the phases and the noise
};

// The frequency of `mz` under the samples' true calibration.
double sample_line_frequency(double mz);

// Writes the transient of `lines` as a version 4 data file of 16-bit counts whose header carries
// the samples' slightly wrong calibration. false when the file cannot be written.
bool write_sample_transient(const std::filesystem::path& path, const SampleTransient& spec,
                            const std::vector<TransientLine>& lines);
