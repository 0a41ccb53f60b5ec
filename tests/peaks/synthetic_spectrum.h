// Synthetic magnitude spectra with known peaks for the peak-search tests and benchmarks (built
// once, in the test-support library).
#pragma once

#include <cstdint>
#include <vector>

#include "datafiles/scan_params.h"

struct SyntheticPeak {
    double mz;
    double height;
    double sigma_points;  // Gaussian width in points
};

// A spectrum of `points` values on the frequency grid (default calibration) with Gaussian
// peaks at the given m/z on a flat baseline with uniform noise of +-noise.
ScanParams synthetic_spectrum(int points, double bandwidth, const std::vector<SyntheticPeak>& peaks,
                              double baseline, double noise, uint32_t seed = 12345);

// The benchmarks' peak field: 5000 peaks between m/z 300 and 1500 with heights of 50 to 5050
// and widths of 2 to 5 points, the same for every run.
std::vector<SyntheticPeak> grid_benchmark_peaks();
