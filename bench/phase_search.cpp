// The window searches of the phase optimisation panel and the phase seeker, on a window of 2^20
// points of a synthetic chirp's phased halves, each timed in pairs with the baseline it is held
// to (paired.h: "ratio" is the median of the pairs' ratios), in one run:
//  (a) one absorption-and-score pass at one angle on top of a base phase (the baseline);
//  (b) the m/z-window scan of 360 angles without plots or pictures (target: within 400x of a);
//  (c) the seek over 11 x 21 cells without iterating the constant (target: within 1.3 x 231 x
//      (a), so "ratio" / 231 within 1.3);
//  (d) one seek cell with the constant iterated (34 angles): the time per cell.
#include "phase/phase_search.h"
#include "paired.h"
#include "phase/phased_transform.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

namespace {

constexpr int window_points = 1 << 20;

struct Fixture {
    PhaseWindow window;
    std::vector<double> base;
    double hz_per_point = 0;
    SyntheticChirp chirp;
};

const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture x;
        x.chirp = standard_chirp(2 * window_points);
        ScanParams sp = chirp_record(x.chirp);
        Fourier_Transform_Phased(&sp, 0);
        x.window = copy_phase_window(sp, 0, window_points);
        x.hz_per_point = sp.bandwidth / sp.points;
        ChirpPhaseModel zero = x.chirp.model;
        zero.constant = 0;
        x.base.resize(std::size_t(x.window.size()));
        for (int i = 0; i < x.window.size(); ++i)
            x.base[std::size_t(i)] = chirp_phase(i * x.hz_per_point, zero);
        return x;
    }();
    return f;
}

SeekSettings seek_settings(bool iterate)
{
    const Fixture& f = fixture();
    SeekSettings s;
    s.lower_sweep = 99.95;
    s.upper_sweep = 100.05;
    s.sweep_points = iterate ? 0 : 10;
    s.lower_delay_ms = 1.998;
    s.upper_delay_ms = 2.002;
    s.delay_points = iterate ? 0 : 20;
    s.initial_freq = f.chirp.model.initial_freq;
    s.final_freq = f.chirp.model.final_freq;
    s.iterate_constant = iterate;
    return s;
}

PairedSide one_pass()
{
    return {"one_pass", [] {
                const Fixture& f = fixture();
                benchmark::DoNotOptimize(
                    mz_window_score(f.window, f.base.data(), 0.3, kScoreSumOfSquares, 0.05, {}));
            }};
}

void BM_MzWindowScan(benchmark::State& state)
{
    const PairedSide scan{"scan360", [] {
                              const Fixture& f = fixture();
                              const double step = 359.0 / 360.0 * std::numbers::pi / 180.0;
                              const MzScanPlan plan =
                                  mz_scan_plan(0, step, 360, 359 * std::numbers::pi / 180, false);
                              benchmark::DoNotOptimize(run_mz_window_scan(
                                  f.window, f.base, plan, kScoreSumOfSquares, 0.05));
                          }};
    measure_pairs(state, scan, one_pass());
}
BENCHMARK(BM_MzWindowScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SeekGrid(benchmark::State& state)
{
    const PairedSide seek{"seek231", [] {
                              const Fixture& f = fixture();
                              benchmark::DoNotOptimize(
                                  run_phase_seek(f.window, f.hz_per_point, seek_settings(false)));
                          }};
    measure_pairs(state, seek, one_pass());
    state.counters["ratio_per_cell"] = state.counters["ratio"] / 231.0;
}
BENCHMARK(BM_SeekGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekCellIterated(benchmark::State& state)
{
    const PairedSide cell{"iterated_cell", [] {
                              const Fixture& f = fixture();
                              benchmark::DoNotOptimize(
                                  run_phase_seek(f.window, f.hz_per_point, seek_settings(true)));
                          }};
    measure_pairs(state, cell, one_pass());
}
BENCHMARK(BM_SeekCellIterated)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
