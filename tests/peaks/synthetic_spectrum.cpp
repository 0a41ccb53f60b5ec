/*
 * Builds test spectra in memory: a flat baseline plus repeatable uniform noise, with Gaussian
 * peaks placed at the point position that Mass_topt gives for each m/z. grid_benchmark_peaks draws
 * its fixed peak set from the same kind of linear congruential generator, so every run sees
 * identical data.
 */
#include "synthetic_spectrum.h"

#include <algorithm>
#include <cmath>

#include "datafiles/conversions.h"

ScanParams synthetic_spectrum(int points, double bandwidth, const std::vector<SyntheticPeak>& peaks,
                              double baseline, double noise, uint32_t seed)
{
    ScanParams sp;
    sp.points = points;
    sp.bandwidth = bandwidth;
    sp.domain = domain_frequency;
    sp.data.assign(static_cast<size_t>(points), 0.0f);
    std::vector<double> y(static_cast<size_t>(points), baseline);
    uint32_t state = seed;
    for (double& v : y) {
        // Linear congruential step. The top 24 bits divided by 2^24 give a fraction in [0, 1),
        // which is mapped to [-1, 1) and scaled by noise.
        state = state * 1664525u + 1013904223u;
        v += noise * (2.0 * (state >> 8) / 16777216.0 - 1.0);
    }
    for (const SyntheticPeak& p : peaks) {
        double centre = 0;
        Mass_topt(&p.mz, &centre, 1, sp);
        // A peak is summed only within 8 sigma plus one point of its centre, clipped to the array;
        // sigma 2.5 gives a reach of 21 points.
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

std::vector<SyntheticPeak> grid_benchmark_peaks()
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
