// m/z of every point of a 2^24-point record against one multiply-add pass over the same array.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "datafiles/conversions.h"

namespace {

constexpr int kPoints = 1 << 24;

// Built once, on first use, as 0, 1, …, 2^24 − 1 in double. Both benchmarks share it, so the fill
// is never timed.
const std::vector<double>& point_indices() {
  static const std::vector<double> pts = [] {
    std::vector<double> v(kPoints);
    std::iota(v.begin(), v.end(), 0.0);
    return v;
  }();
  return pts;
}

void BM_MultiplyAddPass(benchmark::State& state) {
  const std::vector<double>& in = point_indices();
  std::vector<double> out(kPoints);
  const double a = 61.03515625, b = 12.5;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = a * in[i] + b;
    // DoNotOptimize and ClobberMemory make the stores count as observed, so the compiler cannot
    // drop the loop as dead work.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Reports points per second. For example, 10 iterations record 167,772,160 items.
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Pt_tomass(benchmark::State& state) {
  const std::vector<double>& in = point_indices();
  std::vector<double> out(kPoints);
  ScanParams s;
  Set_Default_Parameters(&s);  // law 0, detect mode 0, default coefficients
  // Set after the defaults so that the record's length matches the array's 2^24 points.
  s.points = kPoints;
  for (auto _ : state) {
    Pt_tomass(in.data(), out.data(), kPoints, s);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

BENCHMARK(BM_MultiplyAddPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pt_tomass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
