// Histogram noise estimate of a 100 m/z window around m/z 500 on a 2^22-point spectrum.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/noise.h"

namespace {

void BM_CalculateNoise(benchmark::State& state) {
  ScanParams s;
  Set_Default_Parameters(&s);
  s.domain = domain_frequency;
  s.points = 1 << 22;
  s.bandwidth = 2.0e6;
  s.data.resize(s.points);
  std::mt19937 rng(1);
  std::normal_distribution<float> gauss(10.0f, 2.0f);
  for (float& v : s.data) v = gauss(rng);
  const long long window = static_cast<long long>(One_mass_topt(450.0, s)) -
                           static_cast<long long>(One_mass_topt(550.0, s)) + 1;
  double noise = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalculateNoise(&s, 500.0, &noise, 100.0));
  }
  state.counters["window_points"] = static_cast<double>(window);
  // Seconds per window point (printed with an SI prefix, e.g. "20n" for 20 ns).
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(window),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CalculateNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
