// The interactive peak search on a 2^22-point spectrum with 5000 peaks, m/z 300 to 1500:
// per-region noise (window 100 m/z) at 1, 2, 4 and 8 workers, and whole-range noise at 1 and 8
// (its noise window's work goes to the workers, its scan stays on the calling thread).
// Target: 8 workers at least 3x faster than 1. That speed-up is measured in interleaved pairs
// (1 worker, 8 workers, 1, 8, ...) with the ratio taken pair by pair (see paired.h), so the
// "ratio" counter of the *_1Vs8 benchmarks is the speed-up itself.
#include "paired.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "../tests/peaks/synthetic_spectrum.h"
#include "peaks/peak_search.h"
#include "platform/base/workers.h"

namespace {

const ScanParams& spectrum()
{
    static const ScanParams sp = [] {
        std::vector<SyntheticPeak> peaks;
        uint32_t st = 2024;
        auto uniform = [&st] {
            st = st * 1664525u + 1013904223u;
            return (st >> 8) / 16777216.0;
        };
        for (int i = 0; i < 5000; ++i)
            peaks.push_back(
                {300.0 + 1200.0 * uniform(), 50.0 + 5000.0 * uniform(), 2.0 + 3.0 * uniform()});
        return synthetic_spectrum(1 << 22, 200000.0, peaks, 10.0, 1.0);
    }();
    return sp;
}

PeakSearchSettings settings(bool whole_range)
{
    PeakSearchSettings s;
    s.search_low_mz = 300;
    s.search_high_mz = 1500;
    s.sn_mode = 1;
    s.sn_threshold = 10;
    s.noise_factor = 5;
    s.whole_range_noise = whole_range ? 1 : 0;
    s.noise_window = whole_range ? 1200.0f : 100.0f;
    return s;
}

void run(benchmark::State& state, bool whole_range, int workers)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = settings(whole_range);
    const int saved = thread_count;
    thread_count = workers;
    ThreadSlotLock slots("benchmark");
    size_t found = 0;
    for (auto _ : state) {
        const PeakSearchResult r = search_peaks(sp, s, {});
        found = r.peaks.size();
        benchmark::DoNotOptimize(r.peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
    thread_count = saved;
}

void BM_RegionSearch(benchmark::State& state)
{
    run(state, false, static_cast<int>(state.range(0)));
}
void BM_WholeRangeSearch(benchmark::State& state)
{
    run(state, true, static_cast<int>(state.range(0)));
}

// The 1-worker and 8-worker searches in pairs; "ratio" = the 1-worker time / the 8-worker time.
void one_vs_eight(benchmark::State& state, bool whole_range)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = settings(whole_range);
    const int saved = thread_count;
    ThreadSlotLock slots("benchmark");
    auto side = [&](const char* name, int workers) {
        return PairedSide{name,
                          [&] {
                              const PeakSearchResult r = search_peaks(sp, s, {});
                              benchmark::DoNotOptimize(r.peaks.data());
                          },
                          [workers] { thread_count = workers; }};
    };
    measure_pairs(state, side("workers1", 1), side("workers8", 8));
    thread_count = saved;
}

void BM_RegionSearch_1Vs8(benchmark::State& state) { one_vs_eight(state, false); }
void BM_WholeRangeSearch_1Vs8(benchmark::State& state) { one_vs_eight(state, true); }

}  // namespace

BENCHMARK(BM_RegionSearch_1Vs8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);
BENCHMARK(BM_WholeRangeSearch_1Vs8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);
BENCHMARK(BM_RegionSearch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WholeRangeSearch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
