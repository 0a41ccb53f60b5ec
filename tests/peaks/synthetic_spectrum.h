// Synthetic magnitude spectra with known peaks for the peak-search tests and benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/scan_params.h"

struct SyntheticPeak {
    double mz;
    double height;
    double sigma_points;  // Gaussian width in points
};

// A spectrum of `points` values on the frequency grid (default calibration) with Gaussian
// peaks at the given m/z on a flat baseline with uniform noise of +-noise.
inline ScanParams synthetic_spectrum(int points, double bandwidth,
                                     const std::vector<SyntheticPeak>& peaks, double baseline,
                                     double noise, uint32_t seed = 12345)
{
    ScanParams sp;
    sp.points = points;
    sp.bandwidth = bandwidth;
    sp.domain = domain_frequency;
    sp.data.assign(static_cast<size_t>(points), 0.0f);
    std::vector<double> y(static_cast<size_t>(points), baseline);
    uint32_t state = seed;
    for (double& v : y) {
        state = state * 1664525u + 1013904223u;
        v += noise * (2.0 * (state >> 8) / 16777216.0 - 1.0);
    }
    for (const SyntheticPeak& p : peaks) {
        double centre = 0;
        Mass_topt(&p.mz, &centre, 1, sp);
        const int reach = static_cast<int>(8 * p.sigma_points) + 1;
        const int c = static_cast<int>(centre);
        for (int i = std::max(0, c - reach); i <= std::min(points - 1, c + reach); ++i) {
            const double x = (i - centre) / p.sigma_points;
            y[static_cast<size_t>(i)] += p.height * std::exp(-0.5 * x * x);
        }
    }
    for (int i = 0; i < points; ++i)
        sp.data[static_cast<size_t>(i)] = static_cast<float>(y[static_cast<size_t>(i)]);
    return sp;
}

// The benchmarks' peak field: 5000 peaks between m/z 300 and 1500 with heights of 50 to 5050
// and widths of 2 to 5 points, the same for every run.
inline std::vector<SyntheticPeak> grid_benchmark_peaks()
{
    std::vector<SyntheticPeak> peaks;
    uint32_t st = 2024;
    auto uniform = [&st] {
        st = st * 1664525u + 1013904223u;
        return (st >> 8) / 16777216.0;
    };
    peaks.reserve(5000);
    for (int i = 0; i < 5000; ++i)
        peaks.push_back(
            {300.0 + 1200.0 * uniform(), 50.0 + 5000.0 * uniform(), 2.0 + 3.0 * uniform()});
    return peaks;
}
