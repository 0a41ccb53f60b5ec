// The zero-order phase search on a band of 2^21 points of the synthetic chirp (its phased
// transform with the model phase of its true parameters), timed in pairs (paired.h: the "ratio"
// counter is the median of the pairs' ratios), in one run:
//  (a) one scoring pass on the calling thread (the baseline);
//  (b) the whole three-stage search, set-up included, at 1, 2, 4 and 8 worker slots.
// Targets: at 1 slot within 40x of (a) (34 scored trials plus dispatch); at 8 slots on an
// 8-core machine at least 3.5x faster than at 1 slot.
#include "phase/phase_scoring.h"
#include "paired.h"
#include "phase/phased_transform.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Band {
    ScanParams sp;
    std::vector<double> phase;
    double threshold = 0;
};

const Band& band()
{
    static const Band built = [] {
        Band b;
        SyntheticChirp c = standard_chirp(1 << 22);
        for (int k = 0; k < 400; ++k)
            c.lines.push_back({110000.0 + 1100.0 * k + 13.0 * (k % 7), 0.2 + 0.01 * (k % 50)});
        b.sp = chirp_record(c);
        Fourier_Transform_Phased(&b.sp, 0);
        ChirpPhaseModel m = c.model;
        m.constant = 0;
        const double df = b.sp.bandwidth / b.sp.points;
        b.phase.resize(b.sp.real.size());
        double peak = 0;
        for (std::size_t i = 0; i < b.phase.size(); ++i) {
            b.phase[i] = chirp_phase(double(i) * df, m);
            peak = std::max(peak, std::hypot(double(b.sp.real[i]), double(b.sp.imag[i])));
        }
        b.threshold = 0.01 * peak;
        return b;
    }();
    return built;
}

// (a): one scoring pass on the calling thread, over the band rotated by its phase.
class OnePass {
public:
    OnePass()
    {
        const Band& b = band();
        const std::size_t n = b.phase.size();
        u_.resize(n);
        v_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double c = std::cos(b.phase[k]), s = std::sin(b.phase[k]);
            u_[k] = float(b.sp.real[k] * c - b.sp.imag[k] * s);
            v_[k] = float(b.sp.real[k] * s + b.sp.imag[k] * c);
        }
        block_.absorption = u_.data();
        block_.dispersion = v_.data();
        block_.count = int(n);
        block_.threshold = b.threshold;
        block_.constant = 0.3;
    }
    void run()
    {
        thread_busy[0].store(1);
        ScorePhase0(&block_);
        benchmark::DoNotOptimize(phase_scores[0]);
    }

private:
    std::vector<float> u_, v_;
    phase_score_block block_;
};

// (b): the whole search, set-up included, at `slots` slots.
PairedSide search_side(const char* name, int slots, ZeroOrderPhase& r)
{
    return {name, [slots, &r] {
                const Band& b = band();
                const int saved = thread_count;
                thread_count = slots;
                search_zero_order_phase(b.sp, 0, int(b.phase.size()), b.phase.data(), b.threshold,
                                        0, 0, 0, &r);
                thread_count = saved;
                benchmark::DoNotOptimize(r);
            }};
}

// (b) at each slot count against (a).
void BM_SearchVsOnePass(benchmark::State& state)
{
    OnePass pass;
    ZeroOrderPhase r;
    measure_pairs(state, search_side("search", int(state.range(0)), r),
                  PairedSide{"pass", [&] {
                                 // The pass holds slot 0 the way a search does.
                                 ThreadSlotLock slots("benchmark");
                                 pass.run();
                             }});
    state.counters["degrees"] = r.degrees;
}

// (b) at 1 slot against (b) at 8.
void BM_OneSlotVsEight(benchmark::State& state)
{
    ZeroOrderPhase one, eight;
    measure_pairs(state, search_side("one_slot", 1, one), search_side("eight_slots", 8, eight));
}

}  // namespace

int main(int argc, char** argv)
{
    set_popup_backend(
        PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
    band();
    benchmark::RegisterBenchmark("SearchVsOnePass", BM_SearchVsOnePass)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneSlotVsEight", BM_OneSlotVsEight)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    std::printf("Targets (the ratio counters): search at 1 slot / one pass <= 40; one slot / "
                "eight slots >= 3.5 on an 8-core machine.\n");
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
