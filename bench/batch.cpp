// The batch auto-calibration's matching on the batch finders' benchmark spectrum (2^22 points,
// 5000 peaks between m/z 300 and 1500, searched in the auto-calibration mode) against 100
// reference masses:
//   (a) one pass computing every peak's refined m/z (the parabola at floor(position) and
//       SPt_tomass): the baseline;
//   (b) theoToMeasured's work: that pass and the match of every reference by binary search.
// Target: (b) within 2x of (a) ("ratio" of BM_MatchVsRefine = match / refine). For scale,
// BM_LiteralMatchVsRefine times the literal match (every reference against every peak) against
// the same pass. Both ratios are measured in interleaved pairs (see paired.h).
#include "paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "../tests/batch/autocal_bench_data.h"
#include "batch/batch_autocal.h"

namespace {

const AutocalBenchData& data()
{
    static const AutocalBenchData d = autocal_bench_data();
    return d;
}

const AutocalTolerance kTolerance{1.0, 1};

PairedSide refine_side()
{
    return {"refine", [] {
                const AutocalBenchData& d = data();
                const std::vector<double> mz = autocal_refined_mz(d.spectrum, d.items);
                benchmark::DoNotOptimize(mz.data());
            }};
}

void BM_MatchVsRefine(benchmark::State& state)
{
    const AutocalBenchData& d = data();
    size_t checked = 0;
    measure_pairs(
        state,
        PairedSide{"match",
                   [&] {
                       const std::vector<bool> c = autocal_match(
                           d.references, autocal_refined_mz(d.spectrum, d.items), kTolerance);
                       checked = static_cast<size_t>(std::count(c.begin(), c.end(), true));
                   }},
        refine_side());
    state.counters["peaks"] = static_cast<double>(d.items.size());
    state.counters["references"] = static_cast<double>(d.references.size());
    state.counters["checked"] = static_cast<double>(checked);
}

void BM_LiteralMatchVsRefine(benchmark::State& state)
{
    const AutocalBenchData& d = data();
    measure_pairs(state,
                  PairedSide{"literal",
                             [&] {
                                 const std::vector<bool> c = autocal_match_literal(
                                     d.references, autocal_refined_mz(d.spectrum, d.items),
                                     kTolerance);
                                 benchmark::DoNotOptimize(c.size());
                             }},
                  refine_side());
}

}  // namespace

BENCHMARK(BM_MatchVsRefine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_LiteralMatchVsRefine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("Target (the ratio counter of BM_MatchVsRefine): match / refine <= 2.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
