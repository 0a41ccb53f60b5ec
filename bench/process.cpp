// The default processing chain (DC removal, Hann window, one zero-fill, FFT, magnitude) on
// float transients of 2^20, 2^22 and 2^24 points, against a bare FFTW real-to-complex transform
// of the zero-filled length with the same precision and thread count (planned once). The two
// run in interleaved pairs (chain, bare, chain, bare, ...) and the ratio is taken pair by pair
// (see paired.h). Targets: the chain within 1.2x of the bare transform at 1 and 8 threads; the
// chain's peak resident size at most 3x the zero-filled array (2.5x from 2^22 on). Then the chain
// with FFTW wisdom (its transforms' problems measured first, as the program measures them in the
// background) against the same bare transform planned with FFTW_MEASURE: target within 1.1x.
// The measured bare plan is the fastest of three measured ones, kept as wisdom beside this
// program (bare-r2c-<length>-threads<k>.wisdom) for every later run. The wisdom pair runs at
// 2^20 only, unless in a full run: measuring the plans of the larger sizes takes minutes.
//
// Each size and thread count runs in a process of its own so that its peak resident size is
// its own:
//   bench_process                 runs 2^20 and 2^22 (and 2^24 in a full run, TAVIX_BENCH_LONG=1)
//                                 at 1 and 8 threads, one child process each
//   bench_process --size=22       runs one size (log2 of the transient's points)
//   --threads=K                   caps the threads of both (default: 1 and 8 in turn; with
//                                 --size, the program's own choice)
//   --scheme=NAME                 forces the chain's way past the zero-filled array
//                                 (ZeroFillScheme: real, half or blocked; default its own choice)
//   --schemes[=A,B]               instead, two of those ways against each other in pairs, at
//                                 2^10 to 2^24 points (default real,half): "ratio" < 1 where A
//                                 is faster
#include "paired.h"

#include "process/fft.h"
#include "process/process_chain.h"

#include "platform/base/popups.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

int size_log2 = 0;
// The chain's peak resident size over the zero-filled array, reported with BM_ChainVsBareR2C.
double chain_rss_ratio = 0;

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

// The file beside this program that keeps the measured bare plan of one length and thread count.
std::string bare_wisdom_file(std::size_t n, int threads)
{
    std::vector<char> exe(4096);
    const ssize_t got = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    std::string folder = got > 0 ? std::string(exe.data(), std::size_t(got)) : std::string();
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (folder.empty())
        folder = "./";
    return folder + "bare-r2c-" + std::to_string(n) + "-threads" + std::to_string(threads) +
           ".wisdom";
}

// The fastest of a few plans measured anew, interleaved on the same arrays: FFTW's measuring
// times its candidates on a machine whose speed moves, so one measured plan runs 6 to 10 ms at
// 2^21 points from process to process. The winner is kept as wisdom in `file`, which every
// later run plans from, so that the yardstick is the best measured plan and the same each run
// (delete the file to measure again).
fftwf_plan best_measured_r2c(std::size_t n, float* in, fftwf_complex* out, const std::string& file)
{
    fftwf_forget_wisdom();
    if (fftwf_import_wisdom_from_filename(file.c_str()))
        if (fftwf_plan p = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY))
            return p;
    constexpr int candidates = 3, rounds = 15;
    std::vector<std::string> wisdom;
    std::vector<fftwf_plan> plans;
    for (int i = 0; i < candidates; ++i) {
        fftwf_forget_wisdom();
        plans.push_back(fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE));
        char* text = fftwf_export_wisdom_to_string();
        wisdom.emplace_back(text ? text : "");
        std::free(text);
    }
    std::memset(in, 0, n * sizeof(float));  // measuring leaves whatever it tried in them
    std::vector<std::vector<double>> times(candidates);
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < candidates; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            fftwf_execute(plans[i]);
            times[i].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    int best = 0;
    for (int i = 0; i < candidates; ++i) {
        if (paired_quantile(times[i], 0.5) < paired_quantile(times[best], 0.5))
            best = i;
        std::fprintf(stderr, "bare r2c of %zu points: measured plan %d runs %.2f ms\n", n, i,
                     paired_quantile(times[i], 0.5) * 1e3);
    }
    for (fftwf_plan p : plans)
        fftwf_destroy_plan(p);
    fftwf_forget_wisdom();
    fftwf_import_wisdom_from_string(wisdom[best].c_str());
    fftwf_export_wisdom_to_filename(file.c_str());
    return fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
}

// The yardstick: FFTW's r2c of the zero-filled length, planned once, on its own buffers, by
// estimate or measured (which overwrites the arrays: they are filled after planning).
struct BareR2C {
    std::size_t n = std::size_t{2} << size_log2;
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = nullptr;
    explicit BareR2C(unsigned flags = FFTW_ESTIMATE)
    {
        const int threads = fft_thread_count(n);
        fftwf_plan_with_nthreads(threads);
        plan = flags == FFTW_MEASURE ? best_measured_r2c(n, in, out, bare_wisdom_file(n, threads))
                                     : fftwf_plan_dft_r2c_1d(int(n), in, out, flags);
        const std::vector<float>& src = transient();
        std::memcpy(in, src.data(), src.size() * sizeof(float));
        std::memset(in + src.size(), 0, (n - src.size()) * sizeof(float));
        std::memset(out, 0, (n / 2 + 1) * sizeof(fftwf_complex));
    }
    ~BareR2C()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

void chain_vs_bare(benchmark::State& state, BareR2C& bare)
{
    const std::vector<float>& src = transient();
    ScanParams sp;
    bool refused = false;
    PairedSide chain{"chain",
                     [&] {
                         ProcessSettings settings;  // the defaults: Hann, one zero-fill, FFT
                         refused |= Process_Data(&sp, settings) != process_done;
                         benchmark::DoNotOptimize(sp.data.data());
                     },
                     [&] {
                         sp = ScanParams{};
                         sp.data = src;
                         sp.points = int(src.size());
                     },
                     // The release of the spectrum is not part of the chain.
                     [&] { sp = ScanParams{}; }};
    PairedSide r2c{"bare", [&] {
                       fftwf_execute(bare.plan);
                       benchmark::DoNotOptimize(bare.out);
                   }};
    measure_pairs(state, chain, r2c);
    if (refused)
        state.SkipWithError("chain refused the transient");
    state.counters["threads"] = fft_thread_count(bare.n);
}

void BM_ChainVsBareR2C(benchmark::State& state)
{
    static BareR2C bare;
    chain_vs_bare(state, bare);
    state.counters["rss_ratio"] = chain_rss_ratio;
}

// The chain with wisdom: a run of the chain queues its problems, the background measures them
// (waited for here) and the next run takes the measured plans.
void BM_ChainWithWisdomVsMeasuredR2C(benchmark::State& state)
{
    static BareR2C bare(FFTW_MEASURE);
    static const bool ready = [] {
        char folder[] = "/tmp/tavix-wisdom-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        fft_wisdom_start(std::string(folder) + "/fftw.wisdom");
        ScanParams sp;
        sp.data = transient();
        sp.points = int(sp.data.size());
        ProcessSettings settings;
        Process_Data(&sp, settings);
        fft_wisdom_wait();
        return true;
    }();
    if (!ready)
        state.SkipWithError("no folder for the wisdom");
    chain_vs_bare(state, bare);
}

struct NamedScheme {
    const char* name;
    ZeroFillScheme scheme;
};
constexpr NamedScheme scheme_names[] = {{"real", ZeroFillScheme::real_transform},
                                        {"half", ZeroFillScheme::half_length},
                                        {"blocked", ZeroFillScheme::blocked}};

// The scheme of a name, or automatic for an unknown one.
ZeroFillScheme scheme_named(const std::string& name)
{
    for (const NamedScheme& s : scheme_names)
        if (name == s.name)
            return s.scheme;
    std::fprintf(stderr, "unknown scheme %s: the chain's own choice\n", name.c_str());
    return ZeroFillScheme::automatic;
}

std::string first_scheme = "real", second_scheme = "half";

// The chain forced to one scheme against the chain forced to another.
void BM_SchemeVsScheme(benchmark::State& state)
{
    const std::size_t n0 = std::size_t{1} << state.range(0);
    static std::vector<float> src;
    if (src.size() != n0)
        src = make_transient(n0);
    ScanParams sp;
    auto side = [&](const char* name, ZeroFillScheme scheme) {
        return PairedSide{name,
                          [&] {
                              ProcessSettings settings;
                              Process_Data(&sp, settings);
                              benchmark::DoNotOptimize(sp.data.data());
                          },
                          [&, scheme] {
                              set_zero_fill_scheme(scheme);
                              sp = ScanParams{};
                              sp.data = src;
                              sp.points = int(n0);
                          },
                          [&] { sp = ScanParams{}; }};
    };
    measure_pairs(state, side(first_scheme.c_str(), scheme_named(first_scheme)),
                  side(second_scheme.c_str(), scheme_named(second_scheme)));
    set_zero_fill_scheme(ZeroFillScheme::automatic);
    state.counters["threads"] = fft_thread_count(2 * n0);
    state.counters["chosen"] = double(int(zero_fill_scheme_for(n0, fft_thread_count(2 * n0))));
}

// The console options --benchmark_color (or BENCHMARK_COLOR) asks for: the library applies them
// to its own reporter only. "auto" colours on a terminal; "false", "no", "off", "0" never.
benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv)
{
    const char* env = std::getenv("BENCHMARK_COLOR");
    std::string colour = env ? env : "auto";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_color=", 18) == 0)
            colour = argv[i] + 18;
    const bool on = colour == "auto" ? isatty(STDOUT_FILENO) != 0
                                     : !(colour == "false" || colour == "no" || colour == "off" ||
                                         colour == "0");
    return on ? benchmark::ConsoleReporter::OO_ColorTabular
              : benchmark::ConsoleReporter::OO_Tabular;
}

// Keeps the paired benchmark's counters so that a summary can be printed after the run.
class PairReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, benchmark::UserCounters> counters;  // by the benchmark's family
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                counters[r.run_name.function_name.substr(0, r.run_name.function_name.find('/'))] =
                    r.counters;
        ConsoleReporter::ReportRuns(runs);
    }
};

int run_one_size(int argc, char** argv)
{
    // Silence the chain's popups (none are expected).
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
    chain_rss_ratio = rss_chain / 1024.0 / array_mb;

    const int threads = fft_thread_count(n);
    const std::string suffix =
        "/2^" + std::to_string(size_log2) + "/threads:" + std::to_string(threads);
    using Bench = void (*)(benchmark::State&);
    std::vector<std::pair<std::string, Bench>> rows = {{"ChainVsBareR2C", BM_ChainVsBareR2C}};
    // Measuring the plans takes minutes from 2^22 on, at one thread most: full runs only.
    if (size_log2 < 22 || bench_long_run())
        rows.emplace_back("ChainWithWisdomVsMeasuredR2C", BM_ChainWithWisdomVsMeasuredR2C);
    for (const auto& [name, fn] : rows)
        benchmark::RegisterBenchmark((name + suffix).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(bench_min_time(size_log2 >= 24 ? 8.0 : 4.0));
    const auto options = console_options(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const auto& [family, yardstick, target] :
         {std::tuple{"ChainVsBareR2C", "bare r2c", "1.2"},
          std::tuple{"ChainWithWisdomVsMeasuredR2C", "measured bare r2c (chain with wisdom)",
                     "1.1"}}) {
        const benchmark::UserCounters& counters = reporter.counters[family];
        auto c = [&](const char* name) {
            auto it = counters.find(name);
            return it == counters.end() ? 0.0 : double(it->second);
        };
        if (counters.empty())
            continue;
        std::printf("size 2^%d: threads %d, chain %.2f ms, %s %.2f ms, ratio %.3f"
                    " (quartiles %.3f-%.3f, %d pairs, load %.2f; target <= %s)\n",
                    size_log2, threads, c("chain_ms"), yardstick, c("bare_ms"), c("ratio"),
                    c("ratio_q1"), c("ratio_q3"), int(c("pairs")), c("load"), target);
    }
    std::printf(
        "size 2^%d: peak resident %.1f MB (transient alone %.1f MB), zero-filled array %.1f MB,"
        " ratio %.2f (target <= %s)\n",
        size_log2, rss_chain / 1024.0, rss_before / 1024.0, array_mb, rss_chain / 1024.0 / array_mb,
        size_log2 >= 22 ? "2.5" : "3");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    bool threads_given = false;
    bool schemes = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) {
            size_log2 = std::atoi(argv[i] + 7);
        } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            set_fft_max_threads(std::atoi(argv[i] + 10));  // the same cap for chain and bare
            threads_given = true;
        } else if (std::strncmp(argv[i], "--scheme=", 9) == 0) {
            set_zero_fill_scheme(scheme_named(argv[i] + 9));
        } else if (std::strncmp(argv[i], "--schemes", 9) == 0) {
            schemes = true;
            if (argv[i][9] == '=') {
                const std::string both = argv[i] + 10;
                const std::size_t comma = both.find(',');
                first_scheme = both.substr(0, comma);
                second_scheme = comma == std::string::npos ? "" : both.substr(comma + 1);
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (schemes) {
        set_popup_backend(
            PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
        benchmark::RegisterBenchmark((first_scheme + "Vs" + second_scheme).c_str(),
                                     BM_SchemeVsScheme)
            ->DenseRange(10, 24, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(bench_min_time(2.0));
        int rc = static_cast<int>(rest.size());
        benchmark::Initialize(&rc, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    if (size_log2 > 0) {
        int rc = static_cast<int>(rest.size());
        return run_one_size(rc, rest.data());
    }
    // Every size and thread count in a child process of its own.
    std::vector<std::string> thread_args;
    if (threads_given) {
        thread_args.push_back("");
    } else {
        thread_args = {"--threads=1", "--threads=8"};
    }
    int status_all = 0;
    // 2^24 takes minutes a size: full runs only.
    std::vector<int> sizes = {20, 22};
    if (bench_long_run())
        sizes.push_back(24);
    for (const std::string& t : thread_args) {
        for (int lg : sizes) {
            std::string size = "--size=" + std::to_string(lg);
            std::string threads = t;
            std::vector<char*> args = {argv[0], size.data()};
            if (!threads.empty())
                args.push_back(threads.data());
            // Each child writes a results file of its own beside the one named.
            std::string out;
            for (int i = 1; i < argc; ++i) {
                if (std::strncmp(argv[i], "--size=", 7) == 0)
                    continue;
                if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) {
                    std::string name = argv[i];
                    const std::size_t dot = name.rfind(".json");
                    const std::string tail =
                        "-2^" + std::to_string(lg) + (t.empty() ? "" : "-" + t.substr(2)) + ".json";
                    out = dot == std::string::npos ? name + tail : name.substr(0, dot) + tail;
                    args.push_back(out.data());
                    continue;
                }
                args.push_back(argv[i]);
            }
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
    }
    return status_all;
}
