// The sample files that scripts/sample-data writes for a new user, and what they hold: the
// generator and the test that reads the files back share these values.
#pragma once

#include <string>
#include <vector>

#include "phase/synthetic_chirp.h"

// The calibration: m/z = A / f + B |V| / f^2. The files' headers carry slightly wrong values,
// as an instrument calibrated days ago would: a few tenths of a ppm off, within the 1 ppm in
// which the calibration panel matches a reference list.
inline constexpr double sample_true_a = 144350000.0;
inline constexpr double sample_true_b = -2.0e9;
inline constexpr double sample_trap_voltage = 1.0;
inline constexpr double sample_header_a = sample_true_a * (1.0 + 0.3e-6);
inline constexpr double sample_header_b = sample_true_b * 0.996;

inline constexpr double sample_bandwidth = 1000000.0;   // Hz
inline constexpr double sample_decay = 0.25;            // s, amplitude time constant
inline constexpr double sample_voltage_scale = 2.5e-4;  // volts per 16-bit count
inline constexpr double sample_noise = 0.02;            // volts, standard deviation
inline constexpr int sample_calibrant_points = 1 << 20;
inline constexpr int sample_bruker_points = 1 << 19;
inline constexpr int sample_chirp_points = 1 << 17;
inline constexpr int sample_lcms_points = 1 << 16;
inline constexpr int sample_lcms_scans = 6;
inline constexpr double sample_mzml_resolving_power = 60000.0;

inline constexpr double sample_c13_shift = 1.0033548378;
inline constexpr double sample_proton = 1.00727646688;
inline constexpr int sample_peptide_carbons = 66;

// Na(CF3COONa)n+, monoisotopic.
inline double sample_natfa_mz(int n) { return 22.989220702 + n * 135.974808011; }
// Glu-fibrinopeptide B (C66H95N19O26) with z protons, monoisotopic.
inline double sample_peptide_mz(int z) { return (1569.66956426 + z * sample_proton) / z; }

// One peak of a sample spectrum.
struct SampleIon {
    std::string name;
    double mz;
    double height;  // relative
    int isotope;    // number of 13C
    int charge;
};

// The calibrant transient's ions, their 13C peaks included.
std::vector<SampleIon> sample_calibrant_ions();
// The ".ref" list: the monoisotopic calibrant m/z, ascending.
std::vector<double> sample_reference_masses();
// Where an ion of `mz` turns under the true calibration, Hz.
double sample_frequency_of(double mz);

// The m/z values of the mzML scans, ascending.
std::vector<double> sample_mzml_axis();

// The chirp-excited transient of the phase samples.
SyntheticChirp sample_chirp();

// The LC-MS series: scan k (0-based) is detected at sample_lcms_time(k) s and named
// sample_lcms_name(k) ("run_001" ...); its ions at that time.
double sample_lcms_time(int scan);
std::string sample_lcms_name(int scan);
std::vector<SampleIon> sample_lcms_ions(double time);

// Writes every sample file into `folder` (made when missing). 0, or -1 with `error` set.
int write_sample_data(const std::string& folder, std::string& error);
