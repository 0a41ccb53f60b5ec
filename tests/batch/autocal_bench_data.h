// The batch finders' benchmark spectrum (5000 peaks between m/z 300 and 1500 on the frequency
// grid) searched in the auto-calibration mode, with 100 reference masses taken from the peaks
// it was made of: the data of the calibration-matching benchmark and of the test that holds
// the fast matching to the literal one.
#pragma once

#include <cstdint>
#include <vector>

#include "../peaks/synthetic_spectrum.h"
#include "batch/batch_peak_search.h"

struct AutocalBenchData {
    ScanParams spectrum;
    std::vector<BatchListItem> items;  // the finder's rows, in list order
    std::vector<double> references;
};

inline AutocalBenchData autocal_bench_data(int points = 1 << 22)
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
    AutocalBenchData d;
    d.spectrum = synthetic_spectrum(points, 200000.0, peaks, 10.0, 1.0);
    BatchSearchSettings s;
    s.low_mz = 300;
    s.high_mz = 1500;
    s.peak_threshold = 40;
    s.noise_threshold = 20;
    s.autocal = true;
    d.items = batch_find_peaks(d.spectrum, s).items;
    // Every 50th peak of the generator, a little off its true m/z (0.3 ppm).
    for (size_t i = 0; i < peaks.size() && d.references.size() < 100; i += 50)
        d.references.push_back(peaks[i].mz * (1 + 3e-7));
    return d;
}
