// Manual phasing: every value change of a knob re-phases the whole pair, so one re-phasing must
// cost about one rotation of the spectrum. In one run:
//  (a) one re-phasing (mode 1, no limited range, with a partner) of a 2^21-point pair from its
//      transform halves, in pairs with one pass that computes the cosine and sine of 2^21 given
//      phases and rotates the halves by them (target: within 1.5x, the "ratio" counter);
//  (b) the redraws that follow a re-phasing (the phased entry and its partner, reduced for the
//      window's trace without a window), timed on their own.
#include "paired.h"

#include "phase/manual_phase.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPoints = 1 << 21;

// Halves with a spread of values, as a transform of a noisy transient has them.
void fill_halves(ScanParams& sp)
{
    sp.points = kPoints;
    sp.bandwidth = 1000000.0;
    sp.domain = domain_frequency_mz;
    sp.real.resize(kPoints);
    sp.imag.resize(kPoints);
    sp.data.assign(kPoints, 0.0f);
    std::uint32_t s = 7;
    for (int i = 0; i < kPoints; ++i) {
        s = s * 1664525u + 1013904223u;
        sp.real[std::size_t(i)] = float((s >> 8) / 16777216.0 - 0.5);
        s = s * 1664525u + 1013904223u;
        sp.imag[std::size_t(i)] = float((s >> 8) / 16777216.0 - 0.5);
    }
}

ManualPhaseSettings settings()
{
    ManualPhaseSettings s;
    s.second = 3.14;
    s.exponent2 = -8;
    s.first = 1.26;
    s.exponent = -2;
    s.zero = -1.3;
    s.pivot = 1000;
    s.extra_point = 1;
    s.final_khz = 600;
    s.mode = 1;
    return s;
}

// The pair in the table, without windows: the redraw's own work only.
void set_up_pair()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    for (int e : {0, 1}) {
        DataRecord& r = panels[e];
        Set_Default_Parameters(&r.spectrum);
        r.graph_panel = -1;
        r.in_use = 1;
        r.axis_mode = AXIS_MASS;
        r.home_min = r.x_min = 1;
        r.home_max = r.x_max = kPoints - 1;
    }
    fill_halves(panels[0].spectrum);
    panels[1].spectrum.points = kPoints;
    panels[1].spectrum.bandwidth = 1000000.0;
    panels[1].spectrum.domain = domain_frequency_mz;
    panels[1].spectrum.data.assign(kPoints, 0.0f);
    manual_rephase(&panels[0].spectrum, &panels[1].spectrum, settings());
    Set_Global_MinMax(&panels[0]);
    Set_Global_MinMax(&panels[1]);
}

void BM_RephaseVsRotation(benchmark::State& state)
{
    set_up_pair();
    ScanParams& phased = panels[0].spectrum;
    ScanParams& partner = panels[1].spectrum;
    const ManualPhaseSettings s = settings();
    std::vector<double> phases(kPoints);
    for (int i = 0; i < kPoints; ++i)
        phases[std::size_t(i)] = manual_phase_at(s, i, kPoints, phased.bandwidth);
    std::vector<float> rotated(kPoints);
    PairedSide rephase{"rephase", [&] {
                           manual_rephase(&phased, &partner, s);
                           benchmark::DoNotOptimize(phased.data.data());
                           benchmark::DoNotOptimize(partner.data.data());
                           benchmark::ClobberMemory();
                       }};
    PairedSide rotation{"rotation", [&] {
                            const float* re = phased.real.data();
                            const float* im = phased.imag.data();
                            for (int i = 0; i < kPoints; ++i) {
                                const double phi = phases[std::size_t(i)];
                                rotated[std::size_t(i)] =
                                    float(re[i] * std::cos(phi) - im[i] * std::sin(phi));
                            }
                            benchmark::DoNotOptimize(rotated.data());
                            benchmark::ClobberMemory();
                        }};
    measure_pairs(state, rephase, rotation);
}
BENCHMARK(BM_RephaseVsRotation)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(3.0));

// The two redraws that follow a re-phasing.
void BM_RedrawsAfterRephase(benchmark::State& state)
{
    set_up_pair();
    for (auto _ : state) {
        for (int e : {0, 1}) {
            panels[e].x_min = panels[e].home_min;
            panels[e].x_max = panels[e].home_max;
            Update_Display(&panels[e]);
        }
        benchmark::DoNotOptimize(screen_view_y.data());
    }
    state.counters["load"] = one_minute_load();
}
BENCHMARK(BM_RedrawsAfterRephase)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(2.0));

}  // namespace

BENCHMARK_MAIN();
