// The batch auto-calibration's matching on the batch finders' benchmark spectrum (2^22 points,
// 5000 peaks between m/z 300 and 1500, searched in the auto-calibration mode) against 100
// reference masses:
//   (a) one pass computing every peak's refined m/z (the parabola at the nearest point and
//       SPt_tomass): the baseline;
//   (b) theoToMeasured's work: that pass and the match of every reference by binary search.
// Target: (b) within 2x of (a) ("ratio" of BM_MatchVsRefine = match / refine). For scale,
// BM_LiteralMatchVsRefine times the literal match (every reference against every peak) against
// the same pass. Both ratios are measured in interleaved pairs (see paired.h).
//
// The petroleum batch's finder on the same 2^22-point spectrum, m/z 300 to 600, S/N mode:
//   (a) the grid finder (batch_find_peaks), one noise estimate over the range: the baseline;
//   (b) batch_find_peaks_ext, whose estimate follows the scan (seven 100 m/z windows
//       overlapping by half, about twice the range's points).
// Target: (b) within 2.5x of (a) ("ratio" of BM_PetroFinderVsGrid = ext / grid).
//
// The general batch on 20 TAVIX files of 2^20 points with about 2000 peaks each, written by the
// benchmark into a folder of its own:
//   (a) per file Get_Tavix_Data, Process_Data, the grid finder into structs and SavePeakList,
//       called directly: the baseline;
//   (b) the general batch over the same files as the Batch menu runs it (offscreen, normal mode,
//       "Find Peaks" on, "Find Max Peak" with 3 include regions and its summary file).
// Target: (b) within 1.3x of (a) ("ratio" of BM_GeneralBatchVsDirect, per run of 20 files).
// What a run with auto-calibration adds per file is timed apart (without it the run loads and
// fills no peak panel): BM_PeakPanelLoad loads and discards the fresh peak panels,
// BM_PeakPanelLoadAndListFill also fills their value lists with one file's peaks (the difference
// is the list fill; about 4 ms for both is the aim).
//
// Co-adding 16 TAVIX files of 2^22 float samples (written by the benchmark):
//   (a) Get_Tavix_Data of each file into one reused record: the baseline;
//   (b) File > Add Spectra > Halvoran Files over the same files as the menu runs it (offscreen,
//       display preferences without automatic processing), timed from the menu item to the
//       line that reports the files added: the sum's window, made and drawn after it, is left
//       out.
// Target: (b) within 2.5x of (a) ("ratio" of BM_CoAddVsRead).
//
// The remote job's phase step on a 2^22-point transient as an absorption job (2^21 points after
// the transform, with its phase array), over a filter range of L = 576000 = 2^9 3^2 5^3 points:
//   (a) one pass computing cos and sin of every point's phase in double precision, plus one
//       forward complex FFT of the range's L points: the baseline;
//   (b) the rotation of the halves into absorption and dispersion and one filter pass (FREQSEC
//       1: two transforms, the zeroing and the subtraction).
// Target: (b) within 2x of (a) ("ratio" of BM_RemotePhaseVsBaseline = phase / baseline). The
// FFTW plans are made before the timing.
#include "paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "autocal_bench_data.h"
#include "batch/batch_autocal.h"
#include "batch/batch_peak_search.h"
#include "batch/batch_state.h"
#include "batch/remote_phase.h"
#include "batch/ui/batch_peak_commands.h"
#include "batch/ui/batch_run_commands.h"
#include "batch/ui/coadd_commands.h"
#include "datafiles/tavix_reader.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui.h"
#include "process/fft.h"
#include "process/process_chain.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "tavix_files.h"

namespace {

const AutocalBenchData& data()
{
    static const AutocalBenchData d = autocal_bench_data();
    return d;
}

const AutocalTolerance kTolerance{1.0, 1};

PairedSide refine_side()
{
    return {"refine", [] {
                const AutocalBenchData& d = data();
                const std::vector<double> mz = autocal_refined_mz(d.spectrum, d.items);
                benchmark::DoNotOptimize(mz.data());
            }};
}

void BM_MatchVsRefine(benchmark::State& state)
{
    const AutocalBenchData& d = data();
    size_t checked = 0;
    measure_pairs(
        state,
        PairedSide{"match",
                   [&] {
                       const std::vector<bool> c = autocal_match(
                           d.references, autocal_refined_mz(d.spectrum, d.items), kTolerance);
                       checked = static_cast<size_t>(std::count(c.begin(), c.end(), true));
                   }},
        refine_side());
    state.counters["peaks"] = static_cast<double>(d.items.size());
    state.counters["references"] = static_cast<double>(d.references.size());
    state.counters["checked"] = static_cast<double>(checked);
}

void BM_LiteralMatchVsRefine(benchmark::State& state)
{
    const AutocalBenchData& d = data();
    measure_pairs(state,
                  PairedSide{"literal",
                             [&] {
                                 const std::vector<bool> c = autocal_match_literal(
                                     d.references, autocal_refined_mz(d.spectrum, d.items),
                                     kTolerance);
                                 benchmark::DoNotOptimize(c.size());
                             }},
                  refine_side());
}

BatchSearchSettings petro_range_settings()
{
    BatchSearchSettings s;
    s.low_mz = 300;
    s.high_mz = 600;
    s.min_peak_width = 3;
    s.sn_mode = true;
    s.peak_threshold = 10;
    s.noise_threshold = 5;
    s.sn_factor = 10;
    s.rejection_threshold = 0;
    return s;
}

void BM_PetroFinderVsGrid(benchmark::State& state)
{
    const AutocalBenchData& d = data();
    const BatchSearchSettings s = petro_range_settings();
    int ext_peaks = 0, grid_peaks = 0, estimates = 0;
    BatchSearchSettings counted = s;
    counted.after_estimate = [&estimates] { ++estimates; };
    measure_pairs(state,
                  PairedSide{"ext",
                             [&] {
                                 estimates = 0;
                                 ext_peaks = batch_find_peaks_ext(d.spectrum, counted).count;
                             }},
                  PairedSide{"grid", [&] { grid_peaks = batch_find_peaks(d.spectrum, s).count; }});
    state.counters["ext_peaks"] = ext_peaks;
    state.counters["grid_peaks"] = grid_peaks;
    state.counters["estimates"] = estimates;
}

}  // namespace

// ---- the general batch -------------------------------------------------------------------------

constexpr int kBatchFiles = 20;
constexpr int kBatchPoints = 1 << 20;
constexpr int kBatchPeaks = 2000;
constexpr double kBandwidth = 1000000.0;
// The search settings both sides use: the batch panel's bounds, width 3, relative thresholds.
constexpr double kLowMz = 500.0, kHighMz = 1600.0;
constexpr float kPeakThreshold = 2.0f, kNoiseThreshold = 1.0f;
const BatchMassRange kRegions[3] = {{600, 700}, {900, 1000}, {1200, 1300}};

// 2000 decaying tones between m/z 520 and 1580 under the default law, heights 1 to 10 apart so
// that relative thresholds keep them all. Summed by recurrence: sin((n+1)w) = 2cos(w)sin(nw) -
// sin((n-1)w).
std::vector<float> batch_transient()
{
    const ScanParams law;
    std::vector<double> sum(kBatchPoints, 0.0);
    for (int k = 0; k < kBatchPeaks; ++k) {
        const double mz = 520.0 + 1060.0 * (k + 0.5) / kBatchPeaks;
        const double w = 2.0 * std::numbers::pi * (law.cal_a / mz) / (2.0 * kBandwidth);
        const double amplitude = 100.0 + 900.0 * ((k * 37) % 101) / 100.0;
        const double c = 2.0 * std::cos(w);
        double prev = -std::sin(w) * amplitude, cur = 0.0;
        for (int i = 0; i < kBatchPoints; ++i) {
            sum[static_cast<size_t>(i)] += cur;
            const double next = c * cur - prev;
            prev = cur;
            cur = next;
        }
    }
    std::vector<float> y(kBatchPoints);
    for (int i = 0; i < kBatchPoints; ++i)
        y[static_cast<size_t>(i)] =
            static_cast<float>(sum[static_cast<size_t>(i)] * std::exp(-3.0 * i / kBatchPoints));
    return y;
}

struct BatchBenchFiles {
    ScratchDir dir;
    std::vector<std::string> paths;
    std::string summary;
    BatchBenchFiles()
    {
        TavixBytes b;
        b.lines({"Halvoran Data File v4.00", "Storage Type: float",
                 "Data Points: " + std::to_string(kBatchPoints), "Bandwidth: 1000000", "Data:"});
        b.samples(batch_transient());
        for (int i = 0; i < kBatchFiles; ++i)
            paths.push_back(b.write(dir.file(c_sprintf("run_%02d.dat", i + 1))));
        summary = dir.file("maxima.csv");
    }
};

const BatchBenchFiles& batch_bench_files()
{
    static const BatchBenchFiles files;
    return files;
}

BatchSearchSettings direct_settings()
{
    BatchSearchSettings s;
    s.low_mz = kLowMz;
    s.high_mz = kHighMz;
    s.min_peak_width = 3;
    s.peak_threshold = kPeakThreshold;
    s.noise_threshold = kNoiseThreshold;
    s.relative_thresholds = 1;
    return s;
}

// (a): each file read, processed, searched into structs and listed.
int direct_files(const std::vector<std::string>& paths)
{
    ProcessSettings process;  // the batch panel's defaults
    const BatchSearchSettings settings = direct_settings();
    search_settings.search_low_mz = kLowMz;
    search_settings.search_high_mz = kHighMz;
    search_settings.noise_threshold = kNoiseThreshold;
    batch_peak_threshold = kPeakThreshold;
    batch_scale = 1.0;
    int peaks = 0;
    for (const std::string& path : paths) {
        ScanParams sp;
        if (Get_Tavix_Data(path, &sp) != 0 || Process_Data(&sp, process) != process_done)
            std::abort();
        const BatchSearchResult r = batch_find_peaks(sp, settings);
        sp.peaks = r.records;
        sp.peak_count = r.count;
        peaks += r.count;
        const BatchSpectrumScope in_hand(sp);
        if (SavePeakList(path, r.max, 0, 5, 0) != 0)
            std::abort();
    }
    return peaks;
}

// (b): the Batch menu's TAVIX item over the files, the panel set and Process pressed.
void general_batch(PopupResponder& popups, const BatchBenchFiles& f)
{
    popups.clear_log();
    popups.files(f.paths);
    MenuBatchCallback(0, PARENTMENU_FILE_BATCH_TAVIX, nullptr, 0);
    const int p = batch_panel;
    set_ctrl_val(p, BATCH_FPRELATIVE, 1);
    set_ctrl_val(p, BATCH_MAX, 1);
    set_ctrl_val(p, BATCH_INC_NOTCHNUM, 3);
    NotchNumBatch_callback(p, BATCH_INC_NOTCHNUM, EVENT_COMMIT, nullptr, 0, 0);
    for (int r = 0; r < 3; ++r) {
        set_table_cell_val(p, BATCH_INC_TABLE, 1, r + 1, kRegions[r].start_mz);
        set_table_cell_val(p, BATCH_INC_TABLE, 2, r + 1, kRegions[r].end_mz);
    }
    popups.file(f.summary, VAL_NEW_FILE_SELECTED);
    StartBatch(p, BATCH_OK, EVENT_COMMIT, nullptr, 0, 0);
    if (popups.count("20 of 20 files done, 0 failed.") != 1)
        std::abort();
}

void BM_GeneralBatchVsDirect(benchmark::State& state)
{
    const BatchBenchFiles& f = batch_bench_files();
    PopupResponder popups;
    int peaks = 0;
    measure_pairs(state, PairedSide{"batch", [&] { general_batch(popups, f); }},
                  PairedSide{"direct", [&] { peaks = direct_files(f.paths); }});
    state.counters["files"] = kBatchFiles;
    state.counters["peaks_per_file"] = double(peaks) / kBatchFiles;
    state.counters["batch_ms_per_file"] = state.counters["batch_ms"] / kBatchFiles;
    state.counters["direct_ms_per_file"] = state.counters["direct_ms"] / kBatchFiles;
}

// One file's searched rows, for the list fill.
const std::vector<BatchListItem>& one_file_items()
{
    static const std::vector<BatchListItem> items = [] {
        ScanParams sp;
        ProcessSettings process;
        if (Get_Tavix_Data(batch_bench_files().paths.front(), &sp) != 0 ||
            Process_Data(&sp, process) != process_done)
            std::abort();
        return batch_find_peaks(sp, direct_settings()).items;
    }();
    return items;
}

void BM_PeakPanelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        if (!load_peak_panels())
            std::abort();
        discard_peak_panels();
    }
}

// The fresh panels of one file with its rows filled in: less BM_PeakPanelLoad, the list fill.
void BM_PeakPanelLoadAndListFill(benchmark::State& state)
{
    const std::vector<BatchListItem>& items = one_file_items();
    for (auto _ : state) {
        if (!load_peak_panels())
            std::abort();
        fill_batch_value_lists(peak_values_panel, items);
        discard_peak_panels();
    }
    state.counters["rows"] = double(items.size());
}

// ---- co-adding ----------------------------------------------------------------------------------

constexpr int kCoAddFiles = 16;
constexpr int kCoAddPoints = 1 << 22;

struct CoAddBenchFiles {
    ScratchDir dir;
    std::vector<std::string> paths;
    CoAddBenchFiles()
    {
        std::vector<float> y(kCoAddPoints);
        for (int i = 0; i < kCoAddPoints; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.001 * i) * 1000.0);
        for (int f = 0; f < kCoAddFiles; ++f) {
            TavixBytes b;
            b.lines({"TAVIX Data File v4", "Storage Type: float",
                     "Data Points: " + std::to_string(kCoAddPoints), "Bandwidth: 1000000",
                     "expcount: " + std::to_string(f + 1), "Data:"});
            b.samples(y);
            paths.push_back(b.write(dir.file(c_sprintf("scan_%02d.dat", f + 1))));
        }
    }
};

const CoAddBenchFiles& coadd_bench_files()
{
    static const CoAddBenchFiles files;
    return files;
}

void close_every_spectrum()
{
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use) {
            set_active_entry(i);
            Close_Active_Spectrum();
        }
    set_active_entry(-1);
}

void BM_CoAddVsRead(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const CoAddBenchFiles& f = coadd_bench_files();
    PopupResponder popups;
    // The sum's window is made inside the main window, as in the program.
    const int parent = load_panel(0, "dadereri.uir", PARENT);
    if (parent <= 0)
        std::abort();
    parent_panel = parent;
    // Without a preference file the display preferences would only say so; nothing is processed.
    spectrum_table_hooks().set_graph_attribute = {};
    ScanParams reused;
    clock::time_point summed;
    set_console_listener([&summed] {
        const std::vector<std::string>& lines = console_lines();
        if (!lines.empty() && lines.back().find("files added.") != std::string::npos)
            summed = clock::now();
    });
    PairedSide coadd{"coadd",
                     [&] {
                         popups.files(f.paths);
                         MenuCallback(0, PARENTMENU_FILE_ADDSPECT_TAVIX, nullptr, 0);
                     },
                     [] { console_clear(); },
                     [] {
                         if (!panels[0].in_use || panels[0].spectrum.expcount != kCoAddFiles)
                             std::abort();
                         close_every_spectrum();
                     }};
    PairedSide read{"read", [&] {
                        for (const std::string& path : f.paths)
                            if (Get_Tavix_Data(path, &reused) != 0)
                                std::abort();
                    }};
    // measure_pairs times the whole menu item; the co-add's own time ends at its summary line.
    std::vector<double> tc, tr, ratios;
    auto once = [&](const PairedSide& side) {
        if (side.prepare)
            side.prepare();
        const auto t0 = clock::now();
        summed = t0;
        side.run();
        const auto t1 = clock::now();
        const double seconds =
            std::chrono::duration<double>((summed > t0 ? summed : t1) - t0).count();
        if (side.tidy)
            side.tidy();
        return seconds;
    };
    once(coadd);
    once(read);
    for (auto _ : state) {
        const double c = once(coadd);
        const double r = once(read);
        tc.push_back(c);
        tr.push_back(r);
        ratios.push_back(c / r);
        state.SetIterationTime(c + r);
    }
    set_console_listener(nullptr);
    parent_panel = 0;
    discard_panel(parent);
    state.counters["coadd_ms"] = paired_quantile(tc, 0.5) * 1e3;
    state.counters["read_ms"] = paired_quantile(tr, 0.5) * 1e3;
    state.counters["ratio"] = paired_quantile(ratios, 0.5);
    state.counters["ratio_q1"] = paired_quantile(ratios, 0.25);
    state.counters["ratio_q3"] = paired_quantile(ratios, 0.75);
    state.counters["pairs"] = double(ratios.size());
    state.counters["load"] = one_minute_load();
    state.counters["files"] = kCoAddFiles;
}

// The halves and phase of a 2^21-point absorption spectrum: deterministic noise with a phase
// that winds like a chirp's.
struct RemotePhaseBenchData {
    ScanParams phased, partner;
    FilterRange range{430000, 430000 + 576000};
};

RemotePhaseBenchData& remote_phase_bench_data()
{
    static RemotePhaseBenchData* d = [] {
        auto* r = new RemotePhaseBenchData;
        const std::size_t n = std::size_t{1} << 21;
        ScanParams& p = r->phased;
        p.points = r->partner.points = static_cast<int>(n);
        p.bandwidth = 1e6;
        p.real.resize(n);
        p.imag.resize(n);
        p.phase.resize(n);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            p.real[i] = static_cast<float>(x >> 8) * 1e-6f;
            x = x * 1664525u + 1013904223u;
            p.imag[i] = static_cast<float>(x >> 8) * 1e-6f;
            const double f = static_cast<double>(i) * p.bandwidth / static_cast<double>(n);
            p.phase[i] =
                std::numbers::pi * (f - 6e5) * (f - 6e5) / 1e8 - 0.004 * std::numbers::pi * f;
        }
        p.data.assign(n, 0.0f);
        r->partner.data.assign(n, 0.0f);
        return r;
    }();
    return *d;
}

void BM_RemotePhaseVsBaseline(benchmark::State& state)
{
    RemotePhaseBenchData& d = remote_phase_bench_data();
    const std::size_t n = d.phased.phase.size();
    const auto l = static_cast<std::size_t>(d.range.length());
    std::vector<double> re(l), im(l);
    RemotePhaseFilter settings;
    settings.passes = 1;
    settings.width = 64;
    settings.range = d.range;
    // The plans of both directions, made before the timing.
    FFT(re.data(), im.data(), l);
    InvFFT(re.data(), im.data(), l);
    measure_pairs(state,
                  PairedSide{"phase", [&] { apply_remote_phase(d.phased, d.partner, settings); }},
                  PairedSide{"baseline", [&] {
                                 const double* phi = d.phased.phase.data();
                                 double sum = 0;
                                 for (std::size_t i = 0; i < n; ++i)
                                     sum += std::cos(phi[i]) + std::sin(phi[i]);
                                 benchmark::DoNotOptimize(sum);
                                 const auto from = static_cast<std::size_t>(d.range.start);
                                 for (std::size_t i = 0; i < l; ++i) {
                                     re[i] = d.phased.real[from + i];
                                     im[i] = d.phased.imag[from + i];
                                 }
                                 FFT(re.data(), im.data(), l);
                                 benchmark::DoNotOptimize(re.data());
                             }});
    console_clear();
}

BENCHMARK(BM_RemotePhaseVsBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));
BENCHMARK(BM_CoAddVsRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_GeneralBatchVsDirect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PeakPanelLoad)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));
BENCHMARK(BM_PeakPanelLoadAndListFill)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));

BENCHMARK(BM_PetroFinderVsGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));
BENCHMARK(BM_MatchVsRefine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));
BENCHMARK(BM_LiteralMatchVsRefine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));

int main(int argc, char** argv)
{
    // The general batch runs as wired, offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui_start(argc, argv);
    register_panel_resources();
    connect_program();
    benchmark::Initialize(&argc, argv);
    std::printf("Target (the ratio counter of BM_MatchVsRefine): match / refine <= 2.\n");
    std::printf("Target (the ratio counter of BM_RemotePhaseVsBaseline): phase / baseline <= 2.\n");
    std::printf("Target (the ratio counter of BM_PetroFinderVsGrid): ext / grid <= 2.5.\n");
    std::printf("Target (the ratio counter of BM_GeneralBatchVsDirect): batch / direct <= 1.3.\n");
    std::printf("Target (the ratio counter of BM_CoAddVsRead): coadd / read <= 2.5.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
