// The one-based sorting helpers against the standard library, on 2^20 random float keys, each
// pair run interleaved (see paired.h):
//   IndexSort   std::sort of an index array by the keys (baseline) / indexx on the same keys
//   PairSort    std::sort of (key, value) pairs (baseline) / sort2 on the same keys and values
// Target: each helper within 1.5× of its baseline (ratio = helper / baseline <= 1.5).
#include "paired.h"

#include "platform/analysis/sorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

// The keys come from a fixed seed (20) and a uniform distribution on [0, 1), so every run sorts
// the same keys.
constexpr int n_keys = 1 << 20;

const std::vector<float>& keys()
{
    static const std::vector<float> k = [] {
        std::mt19937 rng(20);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        std::vector<float> v(n_keys);
        for (float& x : v)
            x = u(rng);
        return v;
    }();
    return k;
}

void IndexSort(benchmark::State& state)
{
    const std::vector<float>& k = keys();
    // Separate arrays keep each sort from starting on the other's output.
    std::vector<int> index(n_keys), indx(n_keys);
    const PairedSide helper{"indexx", [&] {
                                if (indexx(n_keys, k.data(), indx.data()) != 0)
                                    state.SkipWithError("indexx failed");
                                benchmark::DoNotOptimize(indx.data());
                            }};
    const PairedSide baseline{"std_sort",
                              [&] {
                                  std::sort(index.begin(), index.end(), [&](int a, int b) {
                                      return k[static_cast<size_t>(a)] < k[static_cast<size_t>(b)];
                                  });
                                  benchmark::DoNotOptimize(index.data());
                              },
                              [&] { std::iota(index.begin(), index.end(), 0); }};
    measure_pairs(state, helper, baseline);
}

void PairSort(benchmark::State& state)
{
    const std::vector<float>& k = keys();
    // arr and brr carry the types passed to sort2, and pairs mirrors them as (double, float), so
    // both sides move the same data.
    std::vector<double> arr(n_keys);
    std::vector<float> brr(n_keys);
    std::vector<std::pair<double, float>> pairs(n_keys);
    const PairedSide helper{"sort2",
                            [&] {
                                if (sort2(n_keys, arr.data(), brr.data()) != 0)
                                    state.SkipWithError("sort2 failed");
                                benchmark::DoNotOptimize(arr.data());
                            },
                            [&] {
                                // sort2 reorders arr and brr in place, so both are refilled before
                                // each call. brr holds each key's original position as a float,
                                // which is exact because 2^20 is below 2^24.
                                for (int i = 0; i < n_keys; ++i) {
                                    arr[static_cast<size_t>(i)] = k[static_cast<size_t>(i)];
                                    brr[static_cast<size_t>(i)] = static_cast<float>(i);
                                }
                            }};
    const PairedSide baseline{
        "std_sort",
        [&] {
            // Only the keys are compared, as sort2 is given only the keys to order by.
            std::sort(pairs.begin(), pairs.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            benchmark::DoNotOptimize(pairs.data());
        },
        [&] {
            for (int i = 0; i < n_keys; ++i)
                pairs[static_cast<size_t>(i)] = {k[static_cast<size_t>(i)], static_cast<float>(i)};
        }};
    measure_pairs(state, helper, baseline);
}

}  // namespace

// The minimum time is 2 s in a full run and 0.5 s by default, since max(0.5, 2.0 / 5) is 0.5.
BENCHMARK(IndexSort)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(2.0));
BENCHMARK(PairSort)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(2.0));

BENCHMARK_MAIN();
