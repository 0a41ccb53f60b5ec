// The spectrum the peak-search benchmarks share: 5000 peaks between m/z 300 and 1500 on the
// frequency grid, and the whole-range search's settings over that range.
#pragma once

#include <cstdint>
#include <vector>

#include "peaks/peaks_state.h"
#include "synthetic_spectrum.h"

inline ScanParams bench_grid_spectrum(int points)
{
    const std::vector<SyntheticPeak> peaks = grid_benchmark_peaks();
    return synthetic_spectrum(points, 200000.0, peaks, 10.0, 1.0);
}

// The S/N search over m/z 300 to 1500, its noise from one window over the whole range when
// `whole_range`, else from regions of windows 100 m/z wide.
inline PeakSearchSettings bench_search_settings(bool whole_range, float sn_threshold = 10,
                                                float noise_factor = 5)
{
    PeakSearchSettings s;
    s.search_low_mz = 300;
    s.search_high_mz = 1500;
    s.sn_mode = 1;
    s.sn_threshold = sn_threshold;
    s.noise_factor = noise_factor;
    s.whole_range_noise = whole_range ? 1 : 0;
    s.noise_window = whole_range ? 1200.0f : 100.0f;
    return s;
}
