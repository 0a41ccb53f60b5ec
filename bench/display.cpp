// Redrawing a 2^24-point spectrum in the m/z view against one plain min/max pass over the same
// samples: the reduction should cost about one scan of the data, whatever the zoom. The two run
// in interleaved pairs and the ratio is taken pair by pair (see paired.h). Target: Update_Display
// within 3x of the scan.
#include "paired.h"

#include "shell/display_trace.h"
#include "shell/graph_windows.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPoints = 1 << 24;

DataRecord& spectrum_entry()
{
    static bool ready = false;
    DataRecord& r = panels[0];
    if (!ready) {
        ready = true;
        Set_Default_Parameters(&r.spectrum);
        r.spectrum.points = kPoints;
        r.spectrum.domain = domain_frequency_mz;
        r.spectrum.data.resize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            r.spectrum.data[i] =
                static_cast<float>(std::fabs(std::sin(i * 0.001)) * 1000 + (i % 97));
        r.graph_panel = -1;  // no window: the redraw's own work only
        r.in_use = 1;
        r.axis_mode = AXIS_MASS;
        r.home_min = r.x_min = 1;
        r.home_max = r.x_max = kPoints - 1;
        Set_Global_MinMax(&r);
    }
    return r;
}

// The yardstick: one min/max pass over the same floats, with the same vectorised scan.
PairedSide min_max_scan()
{
    return {"scan", [] {
                const std::vector<float>& d = spectrum_entry().spectrum.data;
                float lo = 0, hi = 0;
                min_max_span(d.data(), 0, static_cast<long>(d.size()) - 1, &lo, &hi);
                benchmark::DoNotOptimize(lo);
                benchmark::DoNotOptimize(hi);
            }};
}

void BM_UpdateDisplayMassVsScan(benchmark::State& state)
{
    DataRecord& r = spectrum_entry();
    PairedSide redraw{"update", [&] {
                          r.x_min = r.home_min;
                          r.x_max = r.home_max;
                          Update_Display(&r);
                          benchmark::DoNotOptimize(screen_view_y.data());
                      }};
    measure_pairs(state, redraw, min_max_scan());
    state.counters["values"] = screen_view_count;
}
BENCHMARK(BM_UpdateDisplayMassVsScan)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));

// The same trace prepared for a 1600-pixel graph, window or not.
void BM_DisplayTraceMass1600VsScan(benchmark::State& state)
{
    DataRecord& r = spectrum_entry();
    std::vector<double> x;
    std::vector<float> y;
    PairedSide trace{"trace", [&] {
                         r.x_min = r.home_min;
                         r.x_max = r.home_max;
                         const int n = build_display_trace(&r, 1600, x, y);
                         scale_plot_values(r, y.data(), n);
                         benchmark::DoNotOptimize(y.data());
                     }};
    measure_pairs(state, trace, min_max_scan());
}
BENCHMARK(BM_DisplayTraceMass1600VsScan)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));

}  // namespace

BENCHMARK_MAIN();
