// The transient simulator's generation: one run of 8 ions over 2^22 points, no scramble, no file,
// run interleaved in pairs (see paired.h):
//   Generation  the direct formula, exp and cos in double for every ion and sample (baseline) /
//               the simulator's generation (damping and rotation as recurrences)
// Targets: ratio = baseline / simulator >= 5; max_rel_diff (the largest difference of the two
// transients over the largest sample) <= 1e-6.
#include "paired.h"

#include "acqview/transient_simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 1 << 22;
constexpr double kBandwidth = 2e6;

std::vector<SimIon> ions()
{
    std::vector<SimIon> v;
    for (int i = 0; i < 8; ++i) {
        SimIon ion;
        ion.abundance = 1.0 / (1 + i);
        ion.tau = 0.2 + 0.3 * i;
        ion.freq = 150000 + 37123.7 * i;
        ion.phase = 0.1 * i;
        v.push_back(ion);
    }
    return v;
}

void Generation(benchmark::State& state)
{
    const std::vector<SimIon> rows = ions();
    SimSettings s;
    s.points = kPoints;
    s.bandwidth = kBandwidth;
    std::vector<float> direct(kPoints);
    std::vector<float> fast;
    const PairedSide baseline{"direct",
                              [&] {
                                  for (const SimIon& ion : rows)
                                      add_ion_direct(direct.data(), direct.size(), ion, kBandwidth,
                                                     0.0);
                                  benchmark::DoNotOptimize(direct.data());
                              },
                              [&] { std::fill(direct.begin(), direct.end(), 0.0f); }};
    const PairedSide simulator{"simulator", [&] {
                                   fast = generate_transient(s, rows).sum;
                                   benchmark::DoNotOptimize(fast.data());
                               }};
    measure_pairs(state, baseline, simulator);
    double big = 0;
    double diff = 0;
    for (std::size_t k = 0; k < direct.size(); ++k) {
        big = std::max(big, std::fabs(static_cast<double>(direct[k])));
        diff = std::max(diff, std::fabs(static_cast<double>(direct[k]) - fast[k]));
    }
    state.counters["max_rel_diff"] = diff / big;
}

}  // namespace

BENCHMARK(Generation)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(3.0));

BENCHMARK_MAIN();
