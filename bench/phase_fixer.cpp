// The phase fixer on a standard-phased synthetic chirp of 2^22 samples (2^22 spectrum points), in
// one run:
//  (a) Batch Calculate with the panel's defaults: 250 sections evenly dividing the points 0 ..
//      2^21 - 1 (about 8389 points each, "Evenly Divided" overriding the width of 8192), each
//      section scored (about 31 angles), every section's points rotated by its angle and the
//      roll correction of the whole spectrum;
//  (b) one absorption pass over the same sections' points (the baseline),
// timed in pairs (paired.h). Target: the "ratio" counter (a / b) within 45.
// StandardPhase times the standard phasing of the 2^22-sample transient at 8 worker slots.
#include "phase/phase_fixer.h"
#include "paired.h"
#include "phase/phase_model.h"
#include "phase/standard_phase.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "process/fft.h"
#include "synthetic_chirp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 1 << 22;

struct Source {
    std::string path;
    ScanParams transient;  // as read
    ScanParams phased;     // after the standard phasing
};

const Source& source()
{
    static const Source built = [] {
        Source s;
        SyntheticChirp c = standard_chirp(kPoints);
        for (int k = 0; k < 400; ++k)
            c.lines.push_back({110000.0 + 1100.0 * k + 13.0 * (k % 7), 0.2 + 0.01 * (k % 50)});
        c.model.shift = 1.0 / c.bandwidth + 4e-6 / (2.0 * 3.141592653589793);
        s.path = (std::filesystem::temp_directory_path() /
                  ("tavix_bench_phase_fixer_" + std::to_string(::getpid()) + ".dat"))
                     .string();
        write_chirp_file(s.path, c);
        s.transient = chirp_record(c);
        s.transient.path = s.path;
        s.phased = s.transient;
        StandardPhaseSingle(&s.phased, {}, {}, nullptr);
        return s;
    }();
    return built;
}

PhaseSections default_sections()
{
    PhaseSections s;
    divide_phase_sections(0, (1 << 21) - 1, 250, 8192, true, source().phased.points, &s);
    return s;
}

void BM_BatchCalculateVsOnePass(benchmark::State& state)
{
    thread_count = 8;
    const PhaseSections sections = default_sections();
    ScanParams work = source().phased;
    PhaseSectionSettings settings;
    settings.threshold = work.phase_threshold;
    std::vector<double> angles;
    std::size_t covered = 0;
    for (int i = 0; i < sections.count; ++i)
        covered += std::size_t(section_end(sections, i) - section_start(sections, i) + 1);
    std::vector<float> pass(covered);
    const PairedSide batch{"batch", [&] {
                               ThreadSlotLock slots("bench");
                               ThreadedPhaseSections(slots, &work, sections, settings, {}, &angles);
                               benchmark::DoNotOptimize(work.data.data());
                           }};
    const PairedSide one_pass{"pass", [&] {
                                  const ScanParams& sp = source().phased;
                                  std::size_t o = 0;
                                  for (int i = 0; i < sections.count; ++i) {
                                      const int e = section_end(sections, i);
                                      for (int j = section_start(sections, i); j <= e; ++j)
                                          pass[o++] = static_cast<float>(absorption_value(
                                              sp.real[std::size_t(j)], sp.imag[std::size_t(j)],
                                              sp.phase[std::size_t(j)] + sp.opt_constant));
                                  }
                                  benchmark::DoNotOptimize(pass.data());
                              }};
    measure_pairs(state, batch, one_pass);
    int scored = 0;
    for (const double a : angles)
        scored += a > kNoSectionAngle;
    state.counters["sections_with_angle"] = scored;
    state.counters["points"] = double(covered);
}

void BM_StandardPhase(benchmark::State& state)
{
    thread_count = int(state.range(0));
    set_fft_max_threads(thread_count);
    ScanParams sp;
    for (auto _ : state) {
        state.PauseTiming();
        sp = source().transient;
        state.ResumeTiming();
        StandardPhaseSingle(&sp, {}, {}, nullptr);
        benchmark::DoNotOptimize(sp.data.data());
    }
    state.counters["load"] = one_minute_load();
    set_fft_max_threads(0);
}

}  // namespace

int main(int argc, char** argv)
{
    set_popup_backend(
        PopupBackend{[](const std::string&, const std::string&) {}, {}, {}, {}, {}, {}, {}});
    thread_count = 8;
    source();
    benchmark::RegisterBenchmark("PhaseFixer/BatchCalculateVsOnePass", BM_BatchCalculateVsOnePass)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PhaseFixer/StandardPhase", BM_StandardPhase)
        ->Arg(8)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    std::printf("Target (the ratio counter): Batch Calculate / one absorption pass <= 45.\n");
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(source().path);
    return 0;
}
