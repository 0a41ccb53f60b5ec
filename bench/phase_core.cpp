// The phase core's heavy paths, each timed in pairs with the baseline it is held to (paired.h:
// the "ratio" counter is the median of the pairs' ratios), in one run:
//  (a) a bare FFTW real-to-complex transform of 2^22 floats, planned once, at 1 and 8 threads;
//  (b) the phased transform of a 2^22-sample chirp transient at the same thread counts
//      (targets: within 1.5x of (a) at 1 thread, within 2x at 8);
//  (c) a 21-point moving sum recomputed from its 21 values at every point of 2^21 values;
//  (d) the absorption-variant roll correction with joining over a 2^21-point spectrum (target:
//      within 5x of (c)), and its smoothing step alone (target: within 1.5x of (c)).
#include "paired.h"
#include "phase/phased_transform.h"
#include "phase/roll_correction.h"
#include "platform/analysis/fftw_planner.h"
#include "platform/base/popups.h"
#include "process/fft.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t transient_points = std::size_t{1} << 22;
constexpr std::size_t spectrum_points = std::size_t{1} << 21;

const std::vector<float>& transient()
{
    static const std::vector<float> v = [] {
        SyntheticChirp c = standard_chirp(int(transient_points));
        return chirp_transient(c);
    }();
    return v;
}

// An absorption spectrum as the automatic run leaves it: narrow positive peaks on a baseline
// that rolls slowly below zero, with noise, so that minima are marked all along.
const std::vector<float>& absorption()
{
    static const std::vector<float> v = [] {
        std::vector<float> x(spectrum_points);
        uint32_t s = 99;
        for (std::size_t i = 0; i < x.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            const double noise = ((s >> 8) / 16777216.0 - 0.5) * 0.2;
            const double roll = -0.6 + 0.4 * std::sin(double(i) * 1e-4);
            const double peak = (i % 4099 < 6) ? 50.0 * (6 - i % 4099) : 0.0;
            x[i] = float(roll + noise + peak);
        }
        return x;
    }();
    return v;
}

// A bare FFTW real-to-complex transform of the transient, planned once, at `threads`.
class BareR2C {
public:
    explicit BareR2C(int threads)
    {
        const std::size_t n = transient_points;
        in_ = fftwf_alloc_real(n);
        out_ = fftwf_alloc_complex(n / 2 + 1);
        std::memcpy(in_, transient().data(), n * sizeof(float));
        std::memset(out_, 0, (n / 2 + 1) * sizeof(fftwf_complex));
        std::lock_guard lock(fftw_planner_mutex());
        fftwf_plan_with_nthreads(threads);
        plan_ = fftwf_plan_dft_r2c_1d(int(n), in_, out_, FFTW_ESTIMATE);
    }
    ~BareR2C()
    {
        std::lock_guard lock(fftw_planner_mutex());
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    void run() const
    {
        fftwf_execute(plan_);
        benchmark::DoNotOptimize(out_);
    }

private:
    float* in_ = nullptr;
    fftwf_complex* out_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

// (a) and (b) in pairs at the same thread count.
void BM_PhasedTransformVsR2C(benchmark::State& state)
{
    const int threads = int(state.range(0));
    set_fft_max_threads(threads);
    const BareR2C bare(threads);
    ScanParams sp;
    const PairedSide phased{"phased",
                            [&] {
                                if (Fourier_Transform_Phased(&sp, 0) != 0)
                                    state.SkipWithError("the transform refused the transient");
                                benchmark::DoNotOptimize(sp.real.data());
                            },
                            [&] {
                                sp.data = transient();
                                sp.points = int(transient_points);
                            },
                            [&] { sp = ScanParams{}; }};
    measure_pairs(state, phased, PairedSide{"r2c", [&] { bare.run(); }});
    set_fft_max_threads(0);
}

// (c): the running mean's cost, a fresh 21-value sum at every point, out of place.
PairedSide moving_sum_side(std::vector<double>& out)
{
    return {"moving_sum", [&out] {
                const std::vector<float>& x = absorption();
                out.resize(x.size());
                for (std::size_t k = 20; k < x.size(); ++k) {
                    double s = 0;
                    for (std::size_t i = k - 20; i <= k; ++i)
                        s += x[i];
                    out[k - 10] = s / 21;
                }
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }};
}

// (d) against (c): the whole correction, with joining.
void BM_RollCorrectionVsMovingSum(benchmark::State& state)
{
    std::vector<float> x;
    std::vector<double> out;
    const RollLimits limits = absorption_roll_limits(int(spectrum_points), true);
    const PairedSide roll{"roll",
                          [&] {
                              roll_correct(x.data(), int(x.size()), limits);
                              benchmark::DoNotOptimize(x.data());
                          },
                          [&] { x = absorption(); }};
    measure_pairs(state, roll, moving_sum_side(out));
}

// (d)'s smoothing step alone against (c).
void BM_SmoothingVsMovingSum(benchmark::State& state)
{
    std::vector<double> b;
    std::vector<double> out;
    const PairedSide smooth{"smoothing",
                            [&] {
                                smooth_baseline_21(b.data(), b.size());
                                benchmark::DoNotOptimize(b.data());
                            },
                            [&] { b.assign(absorption().begin(), absorption().end()); }};
    measure_pairs(state, smooth, moving_sum_side(out));
}

}  // namespace

int main(int argc, char** argv)
{
    set_popup_backend(
        PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
    // The program's transform machinery (threads included) starts with its first transform.
    {
        ScanParams warm;
        warm.data.assign(1 << 16, 1.0f);
        warm.points = 1 << 16;
        Fourier_Transform_Phased(&warm, 0);
    }
    transient();
    absorption();
    benchmark::RegisterBenchmark("PhasedTransformVsR2C", BM_PhasedTransformVsR2C)
        ->Arg(1)
        ->Arg(8)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RollCorrectionVsMovingSum", BM_RollCorrectionVsMovingSum)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SmoothingVsMovingSum", BM_SmoothingVsMovingSum)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    std::printf("Targets (the ratio counters): phased transform / r2c <= 1.5 at 1 thread and <= 2 "
                "at 8; roll correction / moving sum <= 5; smoothing / moving sum <= 1.5.\n");
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
