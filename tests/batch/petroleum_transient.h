// A petroleum transient for the batch tests: the ions of the synthetic petroleum list in an m/z
// window, those the transient's resolution separates from every stronger neighbour, summed as
// damped cosines at their exact m/z under the default calibration law. Built with the shared
// generators (test_support): the sum is most of a test's cost otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "datafiles/scan_params.h"
#include "synthetic_petroleum.h"

struct PetroleumTransientSpec {
    int points = 1 << 20;
    double bandwidth = 200000.0;  // just above the highest frequency: the most resolution
    double low_mz = 250, high_mz = 500;
    // A kept ion closer than this many peak widths (1 / duration, in frequency) leaves the
    // weaker ion out.
    double widths_apart = 4.0;
    // Ions weaker than the tallest by more than this factor are left out.
    double dynamic_range = 20.0;
    double tallest = 1000.0;  // amplitude of the tallest ion at t = 0
    double noise = 2.0;       // peak-to-peak of the uniform noise of each sample
};

struct PetroleumTransient {
    std::vector<PetroleumPeak> ions;  // ascending m/z; exact_mz is the m/z of the cosine
    std::vector<double> clean;        // the sum without noise, decaying to e^-2 at its end
};

// The frequency of m/z `m` under the two-term law of `law` (the reader's law inverted).
double petroleum_frequency(const ScanParams& law, double m);

PetroleumTransient make_petroleum_transient(const PetroleumTransientSpec& spec);

// The samples of one file: the clean sum with its own noise (`seed`).
std::vector<float> petroleum_samples(const PetroleumTransient& t,
                                     const PetroleumTransientSpec& spec, uint32_t seed);
