// How long a benchmark measures. A full run (scripts/bench --long, TAVIX_BENCH_LONG=1) takes the
// minimum time each benchmark names; the default run a fifth of it, at least half a second, so
// that the whole set ends in a few minutes with the medians of fewer pairs.
#pragma once

#include <algorithm>
#include <cstdlib>

inline bool bench_long_run()
{
    const char* v = std::getenv("TAVIX_BENCH_LONG");
    return v && *v && *v != '0';
}

inline double bench_min_time(double full_seconds)
{
    return bench_long_run() ? full_seconds : std::max(0.5, full_seconds / 5);
}
