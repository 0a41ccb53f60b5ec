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
    const std::vector<SyntheticPeak> peaks = grid_benchmark_peaks();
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
