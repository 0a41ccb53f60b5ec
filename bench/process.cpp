// The default processing chain (DC removal, Hann window, one zero-fill, FFT, magnitude) on
// float transients of 2^20, 2^22 and 2^24 points, against a bare FFTW real-to-complex transform
// of the zero-filled length with the same precision and thread count (planned once), in the
// same run. Targets: the chain within 1.5x of the bare transform; the chain's peak resident
// size at most 3x the zero-filled array.
//
// Each size runs in a process of its own so that its peak resident size is its own:
//   bench_process                 runs every size, one child process each
//   bench_process --size=22       runs one size (log2 of the transient's points)
//   --threads=K                   caps the threads of both (default: the program's own choice)
#include "process/fft.h"
#include "process/process_chain.h"

#include "platform/base/popups.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

int size_log2 = 0;

std::vector<float> make_transient(std::size_t n)
{
    std::vector<float> v(n);
    std::mt19937 g(42);
    std::normal_distribution<float> noise(0.0f, 5.0f);
    const double two_pi = 2.0 * std::numbers::pi;
    for (std::size_t j = 0; j < n; ++j) {
        double t = double(j) / double(n);
        v[j] = float(300.0 + 80.0 * std::sin(two_pi * 0.113 * n * t) * std::exp(-2.0 * t) +
                     40.0 * std::sin(two_pi * 0.271 * n * t) * std::exp(-3.0 * t)) +
               noise(g);
    }
    return v;
}

const std::vector<float>& transient()
{
    static std::vector<float> v = make_transient(std::size_t{1} << size_log2);
    return v;
}

long peak_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DefaultChain(benchmark::State& state)
{
    const std::vector<float>& src = transient();
    for (auto _ : state) {
        state.PauseTiming();
        ScanParams sp;
        sp.data = src;
        sp.points = int(src.size());
        ProcessSettings settings;  // the defaults: Hann, one zero-fill, FFT
        state.ResumeTiming();
        if (Process_Data(&sp, settings) != process_done)
            state.SkipWithError("chain refused the transient");
        benchmark::DoNotOptimize(sp.data.data());
        state.PauseTiming();
        sp = ScanParams{};  // the release of the spectrum is not part of the chain
        state.ResumeTiming();
    }
}

void BM_BareR2C(benchmark::State& state)
{
    const std::size_t n = std::size_t{2} << size_log2;  // the zero-filled length
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    const std::vector<float>& src = transient();
    std::memcpy(in, src.data(), src.size() * sizeof(float));
    std::memset(in + src.size(), 0, (n - src.size()) * sizeof(float));
    std::memset(out, 0, (n / 2 + 1) * sizeof(fftwf_complex));
    fftwf_plan_with_nthreads(fft_thread_count(n));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// Keeps each benchmark's mean time so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

int run_one_size(int argc, char** argv)
{

    // Silence the chain's popups (none are expected) and warm up the transform machinery.
    set_popup_backend(
        PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
    const std::size_t n0 = std::size_t{1} << size_log2;
    const std::size_t n = 2 * n0;

    // Peak memory first, before the bare transform's buffers exist: the transient itself, then
    // the chain on it, as the program holds them.
    long rss_before;
    {
        ScanParams sp;
        sp.data = make_transient(n0);
        sp.points = int(n0);
        rss_before = peak_rss_kb();
        ProcessSettings settings;
        Process_Data(&sp, settings);
    }
    const long rss_chain = peak_rss_kb();
    const double array_mb = double(n * sizeof(float)) / (1 << 20);

    benchmark::RegisterBenchmark(("DefaultChain/2^" + std::to_string(size_log2)).c_str(),
                                 BM_DefaultChain)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(("BareR2C/2^" + std::to_string(size_log2 + 1)).c_str(), BM_BareR2C)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double chain = 0, bare = 0;
    for (auto& [name, s] : reporter.seconds) {
        if (name.rfind("DefaultChain", 0) == 0)
            chain = s;
        if (name.rfind("BareR2C", 0) == 0)
            bare = s;
    }
    std::printf(
        "size 2^%d: threads %d, chain %.1f ms, bare r2c %.1f ms, ratio %.2f (target <= 1.5)\n",
        size_log2, fft_thread_count(n), chain * 1e3, bare * 1e3, bare > 0 ? chain / bare : 0.0);
    std::printf(
        "size 2^%d: peak resident %.1f MB (transient alone %.1f MB), zero-filled array %.1f MB,"
        " ratio %.2f (target <= 3)\n",
        size_log2, rss_chain / 1024.0, rss_before / 1024.0, array_mb,
        rss_chain / 1024.0 / array_mb);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0)
            size_log2 = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--threads=", 10) == 0)
            set_fft_max_threads(std::atoi(argv[i] + 10));  // the same cap for chain and bare
        else
            rest.push_back(argv[i]);
    }
    if (size_log2 > 0) {
        int rc = static_cast<int>(rest.size());
        return run_one_size(rc, rest.data());
    }
    // Every size in a child process of its own.
    int status_all = 0;
    for (int lg : {20, 22, 24}) {
        std::string size = "--size=" + std::to_string(lg);
        std::vector<char*> args = {argv[0], size.data()};
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--size=", 7) != 0)
                args.push_back(argv[i]);
        args.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            execv("/proc/self/exe", args.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            status_all = 1;
    }
    return status_all;
}
