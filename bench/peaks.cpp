// The interactive peak search on a 2^22-point spectrum with 5000 peaks, m/z 300 to 1500:
// per-region noise (window 100 m/z) at 1, 2, 4 and 8 workers, and whole-range noise at 1 and 8
// (its noise window's counting passes and its scan, in pieces, go to the workers).
// Target: 8 workers at least 3x faster than 1, for both. That speed-up is measured in interleaved
// pairs (1 worker, 8 workers, 1, 8, ...) with the ratio taken pair by pair (see paired.h), so the
// "ratio" counter of the *_1Vs8 benchmarks is the speed-up itself.
//
// The windowed search (FindPeaks: the workers estimate the windows' noise, one scan runs on the
// calling thread) against the threaded one (FindPeaksThread), both at 8 workers on the same
// spectrum: target within 2x ("ratio" of BM_WindowedVsThreaded_8 = windowed / threaded).
// The search of a spectrum with its own m/z axis (FindPeaksProfile) on 2^20 points and 5000 peaks,
// its scan alone, against FindPeaksThread at 1 worker on the same points on the frequency grid:
// target within 2x ("ratio" of BM_ProfileVsThreaded_1 = profile / threaded). Filling the peak
// panels' lists with its rows is timed on its own (BM_ProfileListFill).
//
// --dump=FILE writes the 2^22-point spectrum with its m/z axis and exits, for timing other peak
// pickers on the very same points: the point count (uint64), then every point's m/z (double) in
// rising m/z, then its intensity (float) in the same order, all in the machine's byte order.
#include "paired.h"
#include "peaks_spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "batch/batch_peak_search.h"
#include "datafiles/conversions.h"
#include "panels/panel_resources.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peak_search.h"
#include "peaks/profile_search.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"

namespace {

ScanParams grid_spectrum(int points) { return bench_grid_spectrum(points); }

const ScanParams& spectrum()
{
    static const ScanParams sp = grid_spectrum(1 << 22);
    return sp;
}

// The 2^20-point spectrum on the frequency grid, and the same points with their own m/z axis
// (turned round, so that m/z rises with the index).
const ScanParams& small_grid_spectrum()
{
    static const ScanParams sp = grid_spectrum(1 << 20);
    return sp;
}

const ScanParams& own_axis_spectrum()
{
    static const ScanParams sp = [] {
        const ScanParams& grid = small_grid_spectrum();
        ScanParams own;
        own.domain = domain_explicit_mz;
        own.points = grid.points;
        own.data.assign(grid.data.rbegin(), grid.data.rend());
        own.x_axis.resize(grid.data.size());
        for (size_t i = 0; i < own.x_axis.size(); ++i)
            own.x_axis[i] = SPt_tomass(static_cast<double>(grid.data.size() - 1 - i), grid);
        return own;
    }();
    return sp;
}

PeakSearchSettings settings(bool whole_range) { return bench_search_settings(whole_range); }

void run(benchmark::State& state, bool whole_range, int workers)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = settings(whole_range);
    const int saved = thread_count;
    thread_count = workers;
    ThreadSlotLock slots("benchmark");
    size_t found = 0;
    for (auto _ : state) {
        const PeakSearchResult r = search_peaks(sp, s, {});
        found = r.peaks.size();
        benchmark::DoNotOptimize(r.peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
    thread_count = saved;
}

void BM_RegionSearch(benchmark::State& state)
{
    run(state, false, static_cast<int>(state.range(0)));
}
void BM_WholeRangeSearch(benchmark::State& state)
{
    run(state, true, static_cast<int>(state.range(0)));
}

// The 1-worker and 8-worker searches in pairs; "ratio" = the 1-worker time / the 8-worker time.
void one_vs_eight(benchmark::State& state, bool whole_range)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = settings(whole_range);
    const int saved = thread_count;
    ThreadSlotLock slots("benchmark");
    auto side = [&](const char* name, int workers) {
        return PairedSide{name,
                          [&] {
                              const PeakSearchResult r = search_peaks(sp, s, {});
                              benchmark::DoNotOptimize(r.peaks.data());
                          },
                          [workers] { thread_count = workers; }};
    };
    measure_pairs(state, side("workers1", 1), side("workers8", 8));
    thread_count = saved;
}

// FindPeaks (windowed) against FindPeaksThread, both with per-window noise, W = 100, at 8 workers.
void BM_WindowedVsThreaded_8(benchmark::State& state)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = settings(false);
    const int saved = thread_count;
    thread_count = 8;
    ThreadSlotLock slots("benchmark");
    size_t windowed_peaks = 0, threaded_peaks = 0;
    measure_pairs(state,
                  PairedSide{"windowed",
                             [&] {
                                 const PeakSearchResult r = search_peaks_windowed(sp, s, {});
                                 windowed_peaks = r.peaks.size();
                                 benchmark::DoNotOptimize(r.peaks.data());
                             }},
                  PairedSide{"threaded", [&] {
                                 const PeakSearchResult r = search_peaks(sp, s, {});
                                 threaded_peaks = r.peaks.size();
                                 benchmark::DoNotOptimize(r.peaks.data());
                             }});
    state.counters["windowed_peaks"] = static_cast<double>(windowed_peaks);
    state.counters["threaded_peaks"] = static_cast<double>(threaded_peaks);
    thread_count = saved;
}

// Abundance thresholds that keep the 5000 peaks and leave the noise out.
PeakSearchSettings profile_settings()
{
    PeakSearchSettings s;
    s.search_low_mz = 300;
    s.search_high_mz = 1500;
    s.peak_threshold = 40;
    s.noise_threshold = 20;
    return s;
}

// The scan of FindPeaksProfile against FindPeaksThread at 1 worker on the same points.
void BM_ProfileVsThreaded_1(benchmark::State& state)
{
    const ScanParams& own = own_axis_spectrum();
    const ScanParams& grid = small_grid_spectrum();
    const PeakSearchSettings s = profile_settings();
    PeakSearchSettings threaded = s;
    threaded.sn_mode = 1;
    threaded.sn_threshold = 10;
    threaded.noise_factor = 5;
    const int saved = thread_count;
    thread_count = 1;
    ThreadSlotLock slots("benchmark");
    size_t profile_peaks = 0, threaded_peaks = 0;
    measure_pairs(state,
                  PairedSide{"profile",
                             [&] {
                                 const PeakSearchResult r = search_peaks_profile(own, s, {});
                                 profile_peaks = r.peaks.size();
                                 benchmark::DoNotOptimize(r.peaks.data());
                             }},
                  PairedSide{"threaded", [&] {
                                 const PeakSearchResult r = search_peaks(grid, threaded, {});
                                 threaded_peaks = r.peaks.size();
                                 benchmark::DoNotOptimize(r.peaks.data());
                             }});
    state.counters["profile_peaks"] = static_cast<double>(profile_peaks);
    state.counters["threaded_peaks"] = static_cast<double>(threaded_peaks);
    thread_count = saved;
}

// The profile search's rows into fresh peak panels: the hidden value lists and the visible list.
void BM_ProfileListFill(benchmark::State& state)
{
    const PeakSearchResult r = search_peaks_profile(own_axis_spectrum(), profile_settings(), {});
    const std::vector<PeakValueRow> rows = profile_value_rows(r.peaks, 6000, 1.0);
    for (auto _ : state) {
        state.PauseTiming();
        load_peak_panels();
        state.ResumeTiming();
        fill_peak_panels(peak_values_panel, peaklist2_panel, rows);
    }
    discard_peak_panels();
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The batch runs' own finder (batch_find_peaks: one single-threaded scan, absolute thresholds,
// one range, rows and records into structs) against Pt_tomass of every point of the same range
// on the 2^22-point spectrum: target within 3x ("ratio" of BM_BatchFindVsPtToMass = finder /
// conversion).
void BM_BatchFindVsPtToMass(benchmark::State& state)
{
    const ScanParams& sp = spectrum();
    BatchSearchSettings s;
    s.low_mz = 300;
    s.high_mz = 1500;
    s.peak_threshold = 40;
    s.noise_threshold = 20;
    const double bounds[2] = {s.low_mz, s.high_mz};
    double ends[2] = {0, 0};
    Mass_topt(bounds, ends, 2, sp);
    const int first = static_cast<int>(ends[1]), last = static_cast<int>(ends[0]);
    std::vector<double> points(static_cast<size_t>(last - first));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = first + static_cast<double>(i);
    std::vector<double> mz(points.size());
    size_t found = 0;
    measure_pairs(state,
                  PairedSide{"batch_find",
                             [&] {
                                 const BatchSearchResult r = batch_find_peaks(sp, s);
                                 found = r.records.size();
                                 benchmark::DoNotOptimize(r.records.data());
                             }},
                  PairedSide{"pt_tomass", [&] {
                                 Pt_tomass(points.data(), mz.data(),
                                           static_cast<int>(points.size()), sp);
                                 benchmark::DoNotOptimize(mz.data());
                             }});
    state.counters["peaks"] = static_cast<double>(found);
    state.counters["points"] = static_cast<double>(points.size());
}

// Writes the spectrum as --dump describes; false when the file cannot be written.
bool dump_spectrum(const char* file)
{
    const ScanParams& sp = spectrum();
    const size_t n = sp.data.size();
    std::vector<double> points(n), mz(n);
    for (size_t i = 0; i < n; ++i)
        points[i] = static_cast<double>(i);
    Pt_tomass(points.data(), mz.data(), static_cast<int>(n), sp);
    // The frequency grid runs down in m/z: turned round, the m/z rises with the index. Points
    // with no m/z of their own (the DC point, those clamped at the calibration's limit) are left
    // out, so that the m/z rises strictly.
    std::vector<double> kept_mz;
    std::vector<float> intensity;
    for (size_t k = n; k-- > 0;)
        if (std::isfinite(mz[k]) && (kept_mz.empty() || mz[k] > kept_mz.back())) {
            kept_mz.push_back(mz[k]);
            intensity.push_back(sp.data[k]);
        }
    std::FILE* f = std::fopen(file, "wb");
    if (!f)
        return false;
    const uint64_t count = kept_mz.size();
    bool ok = std::fwrite(&count, sizeof count, 1, f) == 1 &&
              std::fwrite(kept_mz.data(), sizeof(double), count, f) == count &&
              std::fwrite(intensity.data(), sizeof(float), count, f) == count;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void BM_RegionSearch_1Vs8(benchmark::State& state) { one_vs_eight(state, false); }
void BM_WholeRangeSearch_1Vs8(benchmark::State& state) { one_vs_eight(state, true); }

}  // namespace

BENCHMARK(BM_WindowedVsThreaded_8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_ProfileVsThreaded_1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_ProfileListFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchFindVsPtToMass)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_RegionSearch_1Vs8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_WholeRangeSearch_1Vs8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_RegionSearch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WholeRangeSearch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The list fill needs the panels, offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            if (dump_spectrum(argv[i] + 7))
                return 0;
            std::fprintf(stderr, "could not write %s\n", argv[i] + 7);
            return 1;
        }
    ui_start(argc, argv);
    register_panel_resources();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
