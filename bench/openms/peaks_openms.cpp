// The whole-range peak search beside OpenMS's PeakPickerHiRes on the same points, like for like:
// the 2^22-point spectrum of bench_peaks, m/z 300 to 1500, S/N 3 for both, each with its own noise
// estimate (ours: one histogram window over the range; OpenMS: its default estimator). Target: our
// search with 8 workers at least 8x faster than PeakPickerHiRes. Each benchmark runs
// PeakPickerHiRes and our search in interleaved pairs (paired.h), so its "ratio" counter is
// OpenMS's time over ours: BM_OpenMSVsOurs_8 with 8 workers, BM_OpenMSVsOurs_1 with one.
//
// Built only where OpenMS is installed (apt-get install libopenms-dev); OpenMS brings Qt 5, so this
// program links the peaks core alone and no Qt 6.
#include <OpenMS/KERNEL/MSSpectrum.h>
#include <OpenMS/TRANSFORMATIONS/RAW2PEAK/PeakPickerHiRes.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "../paired.h"
#include "../peaks_spectrum.h"
#include "datafiles/conversions.h"
#include "peaks/peak_search.h"
#include "platform/base/workers.h"

namespace {

const ScanParams& spectrum()
{
    static const ScanParams sp = bench_grid_spectrum(1 << 22);
    return sp;
}

// S/N 3 for both: the top limit of our segments at the same 3 noise widths as the apex.
PeakSearchSettings ours_settings() { return bench_search_settings(true, 3.0f, 3.0f); }

// The points our search spans, in rising m/z, as a profile spectrum.
const OpenMS::MSSpectrum& openms_spectrum()
{
    static const OpenMS::MSSpectrum spec = [] {
        const ScanParams& sp = spectrum();
        const PeakSearchSettings s = ours_settings();
        const double bounds[2] = {s.search_low_mz, s.search_high_mz};
        double ends[2] = {0, 0};
        Mass_topt(bounds, ends, 2, sp);
        const int first = static_cast<int>(ends[1]);
        const int last = std::min(static_cast<int>(ends[0]), sp.points - 3);
        std::vector<double> points, mz;
        for (int i = last; i >= first; --i)
            points.push_back(i);
        mz.resize(points.size());
        Pt_tomass(points.data(), mz.data(), static_cast<int>(points.size()), sp);
        OpenMS::MSSpectrum out;
        out.setMSLevel(1);
        out.reserve(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            OpenMS::Peak1D p;
            p.setMZ(mz[k]);
            p.setIntensity(sp.data[static_cast<size_t>(points[k])]);
            out.push_back(p);
        }
        return out;
    }();
    return spec;
}

OpenMS::PeakPickerHiRes& picker()
{
    static OpenMS::PeakPickerHiRes pp = [] {
        OpenMS::PeakPickerHiRes p;
        OpenMS::Param param = p.getParameters();
        param.setValue("signal_to_noise", 3.0);
        p.setParameters(param);
        return p;
    }();
    return pp;
}

void openms_vs_ours(benchmark::State& state, int workers)
{
    const ScanParams& sp = spectrum();
    const PeakSearchSettings s = ours_settings();
    const OpenMS::MSSpectrum& input = openms_spectrum();
    const int saved = thread_count;
    thread_count = workers;
    ThreadSlotLock slots("benchmark");
    size_t openms_peaks = 0, our_peaks = 0;
    measure_pairs(state,
                  PairedSide{"openms",
                             [&] {
                                 OpenMS::MSSpectrum picked;
                                 picker().pick(input, picked);
                                 openms_peaks = picked.size();
                                 benchmark::DoNotOptimize(picked.begin());
                             }},
                  PairedSide{"ours", [&] {
                                 const PeakSearchResult r = search_peaks(sp, s, {});
                                 our_peaks = r.peaks.size();
                                 benchmark::DoNotOptimize(r.peaks.data());
                             }});
    state.counters["openms_peaks"] = static_cast<double>(openms_peaks);
    state.counters["our_peaks"] = static_cast<double>(our_peaks);
    state.counters["points"] = static_cast<double>(input.size());
    thread_count = saved;
}

void BM_OpenMSVsOurs_8(benchmark::State& state) { openms_vs_ours(state, 8); }
void BM_OpenMSVsOurs_1(benchmark::State& state) { openms_vs_ours(state, 1); }

}  // namespace

BENCHMARK(BM_OpenMSVsOurs_8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);
BENCHMARK(BM_OpenMSVsOurs_1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);

BENCHMARK_MAIN();
