// The automatic phasing run's computation (absorption mode, the excitation from the data file's
// script, no window before the transform, roll correction on, the dispersion into a partner) on
// a 2^22-sample synthetic chirp, timed in pairs (paired.h), in one run:
//  (a) at thread_count 1, every pass of the run on one thread (the baseline);
//  (b) at thread_count 8.
// Target: (b) at least 3x faster than (a) on an 8-core machine (the "ratio" counter). Each side
// also reports the split of its last run (transform, model, search, rotation, roll correction,
// in ms), and BareFFT times FFTW's real transform of 2^22 floats at 1 and at 8 threads beside
// it.
#include "paired.h"
#include "phase/phasing_run.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "process/fft.h"
#include "process/large_arrays.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPoints = 1 << 22;

struct Source {
    std::string path;
    ScanParams record;
};

const Source& source()
{
    static const Source built = [] {
        Source s;
        SyntheticChirp c = standard_chirp(kPoints);
        for (int k = 0; k < 400; ++k)
            c.lines.push_back({110000.0 + 1100.0 * k + 13.0 * (k % 7), 0.2 + 0.01 * (k % 50)});
        c.model.shift = 1.0 / c.bandwidth;
        s.path = (std::filesystem::temp_directory_path() /
                  ("tavix_bench_phase_run_" + std::to_string(::getpid()) + ".dat"))
                     .string();
        write_chirp_file(s.path, c);
        s.record = chirp_record(c);
        s.record.path = s.path;
        return s;
    }();
    return built;
}

void use_threads(int threads)
{
    thread_count = threads;
    set_fft_max_threads(threads);
}

struct Side {
    ScanParams phased, partner;
    PhasingRunResult result;
};

PairedSide run_side(const char* name, int threads, Side& side)
{
    return {name,
            [&side] {
                PhasingRunSettings s;
                s.process_mode = 2;
                s.roll_correct = 1;
                s.dispersion = 1;
                s.unattended = true;
                run_automatic_phasing(&side.phased, &side.partner, nullptr, s, {}, &side.result);
                benchmark::DoNotOptimize(side.phased.data.data());
            },
            [&side, threads] {
                use_threads(threads);
                side.phased = source().record;
                side.partner = source().record;
            },
            [&side] {
                side.phased = ScanParams{};
                side.partner = ScanParams{};
                use_threads(8);
            }};
}

void report_split(benchmark::State& state, const std::string& prefix, const PhasingRunTimes& t)
{
    state.counters[prefix + "_transform_ms"] = t.transform * 1e3;
    state.counters[prefix + "_model_ms"] = t.model * 1e3;
    state.counters[prefix + "_search_ms"] = t.search * 1e3;
    state.counters[prefix + "_rotation_ms"] = t.rotation * 1e3;
    state.counters[prefix + "_roll_ms"] = t.roll * 1e3;
}

void BM_OneThreadVsEight(benchmark::State& state)
{
    Side one, eight;
    measure_pairs(state, run_side("one_thread", 1, one), run_side("eight_threads", 8, eight));
    report_split(state, "one", one.result.times);
    report_split(state, "eight", eight.result.times);
    state.counters["degrees"] = eight.result.degrees;
}

void BM_BareFFT(benchmark::State& state)
{
    const int threads = int(state.range(0));
    set_fft_max_threads(threads);
    std::vector<float> in(source().record.data.begin(), source().record.data.end());
    std::vector<std::complex<float>> out(kPoints / 2 + 1);
    fft_real_forward(in.data(), out.data(), kPoints);
    for (auto _ : state) {
        fft_real_forward(in.data(), out.data(), kPoints);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["load"] = one_minute_load();
    set_fft_max_threads(0);
}

}  // namespace

int main(int argc, char** argv)
{
    set_popup_backend(
        PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
    source();
    benchmark::RegisterBenchmark("PhaseRun/OneThreadVsEight", BM_OneThreadVsEight)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareFFT", BM_BareFFT)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    std::printf("Target (the ratio counter): one thread / eight threads >= 3 on an 8-core "
                "machine.\n");
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(source().path);
    return 0;
}
