// The CSV export of a 2^22-point mass spectrum against formatting the same rows (m/z with six
// decimals, value with three) into memory with std::to_chars: the export should cost little
// more than its number formatting. The file goes to the temporary folder and is not synced.
// The two run in interleaved pairs and the ratio is taken pair by pair (see paired.h).
// Target: the export within 1.5x of the formatting.
#include "paired.h"

#include "datafiles/trace_exports.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kRows = 1L << 22;

const ScanParams& spectrum()
{
    static ScanParams s = [] {
        ScanParams r;
        Set_Default_Parameters(&r);
        r.domain = domain_frequency_mz;
        r.points = static_cast<int>(kRows);
        r.bandwidth = 2000000.0;
        r.data.resize(kRows);
        for (long i = 0; i < kRows; ++i)
            r.data[i] = static_cast<float>(std::fabs(std::sin(i * 0.001)) * 1000 + (i % 97));
        return r;
    }();
    return s;
}

void BM_CsvExportVsFormatting(benchmark::State& state)
{
    const ScanParams& s = spectrum();
    // The rows' numbers, worked out beforehand for the formatting side.
    std::vector<double> mz(kRows);
    const double df = s.bandwidth / kRows;
    mz[0] = 100000.0;
    for (long i = 1; i < kRows; ++i) {
        const double f = i * df;
        mz[i] = s.cal_a / f + s.cal_b * std::fabs(s.trap_voltage) / (f * f);
    }
    std::vector<char> memory(static_cast<size_t>(kRows) * 64);
    std::fill(memory.begin(), memory.end(), 0);  // touched before any timing
    size_t formatted = 0;

    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tavix_bench_export_" + std::to_string(::getpid()) + ".csv"))
                                 .string();

    PairedSide exporting{"export",
                         [&] {
                             FILE* f = std::fopen(file.c_str(), "wb");
                             bool ok = f && write_raw_spectrum(f, s, raw_export_csv);
                             ok = f && std::fclose(f) == 0 && ok;
                             if (!ok)
                                 state.SkipWithError("the export could not be written");
                         },
                         {},
                         [&] { std::remove(file.c_str()); }};
    PairedSide formatting{"to_chars", [&] {
                              char* p = memory.data();
                              char* end = p + memory.size();
                              for (long i = 0; i < kRows; ++i) {
                                  p = std::to_chars(p, end, mz[i], std::chars_format::fixed, 6).ptr;
                                  *p++ = ',';
                                  p = std::to_chars(p, end, static_cast<double>(s.data[i]),
                                                    std::chars_format::fixed, 3)
                                          .ptr;
                                  *p++ = '\r';
                                  *p++ = '\n';
                              }
                              formatted = static_cast<size_t>(p - memory.data());
                              benchmark::DoNotOptimize(memory.data());
                          }};
    measure_pairs(state, exporting, formatting);
    state.counters["bytes"] = static_cast<double>(formatted);
}
BENCHMARK(BM_CsvExportVsFormatting)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
