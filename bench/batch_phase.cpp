// The batch phase-parameter search on a window of 2^18 points of the synthetic chirp (its phased
// transform), timed in pairs (paired.h: the "ratio" counter is the median of the pairs' ratios),
// in one run:
//  (a) one candidate's absorption sums (score mode 0) in the direct form, a sine and cosine per
//      point, on one thread: the baseline;
//  (b) one row in score mode 0 (five minor values x 32 constants, with its five phase arrays) on
//      one thread. Target: within 1.1 x 160 x (a);
//  (c) a grid of eight rows at 1 and at 8 worker slots. Target on an 8-core machine: at 8 slots
//      at least 5x faster than at 1.
#include "paired.h"
#include "phase/batch_phase_engine.h"
#include "phase/phase_arrays.h"
#include "phase/phased_transform.h"
#include "platform/base/workers.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int window_points = 1 << 18;

struct Window {
    ScanParams sp;
    BatchPhaseSettings settings;
    double threshold = 0;
};

const Window& window()
{
    static const Window built = [] {
        Window w;
        SyntheticChirp c = standard_chirp(1 << 20);
        for (int k = 0; k < 300; ++k)
            c.lines.push_back({110000.0 + 1500.0 * k + 17.0 * (k % 7), 0.2 + 0.01 * (k % 50)});
        w.sp = chirp_record(c);
        Fourier_Transform_Phased(&w.sp, 0);
        BatchPhaseSettings& s = w.settings;
        s.center = 190000;
        s.lower = s.upper = window_points / 2;
        s.lower_sweep = 95;
        s.upper_sweep = 105;
        s.lower_delay_ms = 1.8;
        s.upper_delay_ms = 2.2;
        s.delay_points = 4;  // five minor values
        s.sweep_points = 8;  // eight rows
        s.final_freq = c.model.final_freq;
        s.initial_freq = c.model.initial_freq;
        s.fit = 2.0;
        double peak = 0;
        for (std::size_t i = 0; i < w.sp.real.size(); ++i)
            peak = std::max(peak, std::hypot(double(w.sp.real[i]), double(w.sp.imag[i])));
        w.threshold = 0.01 * peak;
        return w;
    }();
    return built;
}

// (a): one candidate in the direct form.
double direct_candidate(const Window& w, std::vector<double>& phase)
{
    const BatchPhaseSettings& s = w.settings;
    const int start = s.center - s.lower;
    const double df = w.sp.bandwidth / w.sp.points;
    CalculateFirstOrderDelayAlt6(w.sp.bandwidth, df, start, start + window_points, phase.data(),
                                 s.lower_sweep, s.lower_delay_ms * 1e-3, s.final_freq,
                                 s.initial_freq, 0, 0, 0);
    const double c = 0.3;
    double pos = 0, neg = 0, pos2 = 0, neg2 = 0;
    for (int k = 0; k < window_points; ++k) {
        const double p = phase[std::size_t(k)] + c;
        const double re = w.sp.real[std::size_t(start + k)], im = w.sp.imag[std::size_t(start + k)];
        const double a = re * std::cos(p) - im * std::sin(p);
        if (a > w.threshold) {
            pos += a;
            pos2 += a * a;
        } else if (a < -w.threshold) {
            neg += a;
            neg2 += a * a;
        }
    }
    return pos + neg + pos2 + neg2;
}

// (b): one row of the worker on the calling thread, from a block filled as a run fills it.
struct OneRow {
    OneRow() : table(1, 1)
    {
        const Window& w = window();
        const BatchPhaseSettings& s = w.settings;
        const int start = s.center - s.lower;
        re.assign(w.sp.real.begin() + start, w.sp.real.begin() + start + window_points);
        im.assign(w.sp.imag.begin() + start, w.sp.imag.begin() + start + window_points);
        block.real = re.data();
        block.imag = im.data();
        block.npoints = window_points;
        block.testfit = w.threshold;
        block.hzpppt = w.sp.bandwidth / w.sp.points;
        block.bandwidth = w.sp.bandwidth;
        block.startpoint = start;
        block.endpoint = start + window_points;
        block.finalfreq = s.final_freq;
        block.initfreq = s.initial_freq;
        block.sweep_rate = block.sweep_rate_row = s.lower_sweep;
        block.total_delay = s.lower_delay_ms * 1e-3;
        block.delay_step = (s.upper_delay_ms - s.lower_delay_ms) * 1e-3 / s.delay_points;
        block.delay_points = s.delay_points;
        block.score_mode = score_abundance;
        block.scores = &table;
    }
    void run()
    {
        thread_busy[0].store(1);
        BatchOptimizeTwoSequential(&block);
    }
    std::vector<float> re, im;
    PhaseScoreArray table;
    ThreadPData block;
};

void BM_RowVsDirectCandidate(benchmark::State& state)
{
    std::vector<double> phase(window_points);
    OneRow row;
    double sink = 0;
    measure_pairs(state, PairedSide{"row", [&] { row.run(); }},
                  PairedSide{"candidate", [&] { sink += direct_candidate(window(), phase); }});
    benchmark::DoNotOptimize(sink);
    state.counters["target_ratio"] = 1.1 * 160;
}

PairedSide grid_side(const char* name, int slots)
{
    return {name, [slots] {
                const Window& w = window();
                BatchPhaseSettings s = w.settings;
                s.slots = slots;
                BatchPhaseResult r;
                run_batch_phase_search(w.sp, s, {}, &r);
                benchmark::DoNotOptimize(r);
            }};
}

void BM_GridOneSlotVsEight(benchmark::State& state)
{
    measure_pairs(state, grid_side("one_slot", 1), grid_side("eight_slots", 8));
    state.counters["target_ratio"] = 5;
}

}  // namespace

BENCHMARK(BM_RowVsDirectCandidate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridOneSlotVsEight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
