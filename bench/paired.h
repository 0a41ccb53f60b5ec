// Ratios measured in pairs. A benchmark that states a target as a ratio of two timings runs
// both sides in turn inside one benchmark (a, b, a, b, ...), one pair per iteration, and takes
// the ratio pair by pair: a machine whose speed drifts while others build then slows both sides
// of a pair alike, where two benchmarks timed one after the other would each see a different
// machine. Reported counters:
//   <a>_ms, <b>_ms      the median time of each side
//   ratio               the median of the pairs' a/b ratios
//   ratio_q1, ratio_q3  the quartiles of those ratios (their spread)
//   pairs               the number of pairs behind the figures
//   load                the one-minute load average when the last pair finished
// The benchmark's own time is that of a whole pair (manual time), so register it with
// ->UseManualTime().
#pragma once

#include "run_length.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PairedSide {
    std::string name;                 // the counter prefix of this side
    std::function<void()> run;        // timed
    std::function<void()> prepare{};  // before each run, not timed
    std::function<void()> tidy{};     // after each run, not timed
};

// The value at fraction q (0..1) of the sorted values, by linear interpolation between ranks.
inline double paired_quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

inline double one_minute_load()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// One pair per iteration of `state`, a first, after one pair that is not counted; the counters
// above are set when the loop ends.
inline void measure_pairs(benchmark::State& state, const PairedSide& a, const PairedSide& b)
{
    using clock = std::chrono::steady_clock;
    auto timed = [](const PairedSide& side) {
        if (side.prepare)
            side.prepare();
        const auto t0 = clock::now();
        side.run();
        const auto t1 = clock::now();
        if (side.tidy)
            side.tidy();
        return std::chrono::duration<double>(t1 - t0).count();
    };
    // One pair first, not counted: plans, caches and kept buffers are made on first use, and a
    // run whose first pair already fills its minimum time would otherwise count that pair.
    timed(a);
    timed(b);
    std::vector<double> ta, tb, ratios;
    for (auto _ : state) {
        const double sa = timed(a);
        const double sb = timed(b);
        ta.push_back(sa);
        tb.push_back(sb);
        if (sb > 0)
            ratios.push_back(sa / sb);
        state.SetIterationTime(sa + sb);
    }
    state.counters[a.name + "_ms"] = paired_quantile(ta, 0.5) * 1e3;
    state.counters[b.name + "_ms"] = paired_quantile(tb, 0.5) * 1e3;
    state.counters["ratio"] = paired_quantile(ratios, 0.5);
    state.counters["ratio_q1"] = paired_quantile(ratios, 0.25);
    state.counters["ratio_q3"] = paired_quantile(ratios, 0.75);
    state.counters["pairs"] = double(ratios.size());
    state.counters["load"] = one_minute_load();
}
