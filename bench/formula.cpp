// The Kendrick analysis on the synthetic 20,000-peak petroleum list (tests/formula), run
// interleaved with its baseline (see paired.h):
//   KendrickSeries  std::sort of the list's 20,000 m/z values in shuffled order (baseline) /
//                   the analysis core from the peak-value rows to numbered series, no panels
// Target: ratio = analysis / sort <= 10. Counters odd_series and even_series give the series
// found.
#include "paired.h"

#include "formula/kendrick.h"
#include "synthetic_petroleum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int kPeaks = 20000;

void KendrickSeries(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    std::vector<double> shuffled;
    for (const PetroleumPeak& p : list.peaks)
        shuffled.push_back(p.measured_mz);
    std::mt19937_64 rng(7);
    for (size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[rng() % i]);
    std::vector<double> keys;

    KendrickList odd, even;
    const PairedSide analysis{
        "kendrick", [&] {
            if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd, even) != 0)
                state.SkipWithError("the analysis failed");
            benchmark::DoNotOptimize(odd.array.data());
        }};
    const PairedSide baseline{"std_sort",
                              [&] {
                                  std::sort(keys.begin(), keys.end());
                                  benchmark::DoNotOptimize(keys.data());
                              },
                              [&] { keys = shuffled; }};
    measure_pairs(state, analysis, baseline);
    state.counters["odd_series"] = odd.series_count;
    state.counters["even_series"] = even.series_count;
    state.counters["peaks"] = odd.count + even.count;
}

}  // namespace

BENCHMARK(KendrickSeries)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
