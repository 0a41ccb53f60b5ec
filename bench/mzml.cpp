// Reading Thermo raw files through their mzML conversions, on files written here, in interleaved
// pairs with the ratio taken pair by pair (see paired.h):
//   (a)/(b) Get_Xcalibur_Data of a 2^20-point scan (64-bit m/z, 32-bit intensities, both
//           zlib-compressed) from an indexed mzML file, against inflating the same two arrays
//           with zlib alone. Target: within 2x.
//   (c)/(d) GetNumberFilesinRaw of a plain (unindexed) mzML file of 200 scans of 2^16 points,
//           against one sequential read of the file. Target: within 2x.
#include "paired.h"

#include "datafiles/thermo_raw.h"
#include "mzml_files.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A profile scan as an FT instrument records it: m/z rising ever more steeply over 150 to 2000,
// intensities of noise with a peak every few hundred points.
TestMzmlSpectrum profile_scan(int scan, std::size_t n)
{
    TestMzmlSpectrum s;
    s.id = thermo_id(scan);
    s.mz.bits = 64;
    s.intensity.bits = 32;
    s.mz.values.resize(n);
    s.intensity.values.resize(n);
    // Each scan starts from its own seed, so the 200 scans of the second file get different noise.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(scan);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(n);
        s.mz.values[i] = 150.0 + 1850.0 * x * x + 1e-4 * x;
        // A linear congruential step; unsigned arithmetic wraps it modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give noise in [0, 1).
        const double noise = static_cast<double>(seed >> 8) / double(1 << 24);
        // A Gaussian bump in every 317-point period, highest (1.0) where i % 317 == 158, which
        // gives about 2e6 of intensity there.
        const double peak = std::exp(-std::pow(static_cast<double>(i % 317) - 158.0, 2) / 8.0);
        s.intensity.values[i] = 1000.0 * noise + 2.0e6 * peak;
    }
    return s;
}

// The benchmark data, built once in a fresh temporary folder. Only the .mzML files are written;
// the .raw paths are names beside them under which nothing is written here.
struct BenchFiles {
    std::string dir;
    std::string indexed_raw, plain_raw;
    std::vector<unsigned char> mz_packed, intensity_packed;
    std::size_t scan_points = std::size_t{1} << 20;

    BenchFiles()
    {
        // mkdtemp replaces the XXXXXX in place, so the template is copied into a writable,
        // null-terminated buffer.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavix-bench-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir = mkdtemp(buf.data());

        // The packed arrays are taken from the same spectrum written to big.mzML, so both sides of
        // the first benchmark work on identical data.
        const TestMzmlSpectrum big = profile_scan(1, scan_points);
        mz_packed = test_array_bytes(big.mz);
        intensity_packed = test_array_bytes(big.intensity);
        // true writes the indexed file that the first benchmark reads.
        write_test_file(dir + "/big.mzML", test_mzml({big}, true));
        indexed_raw = dir + "/big.raw";

        std::vector<TestMzmlSpectrum> many;
        for (int scan = 1; scan <= 200; ++scan)
            many.push_back(profile_scan(scan, std::size_t{1} << 16));
        // false writes the plain, unindexed file that the second benchmark counts.
        write_test_file(dir + "/many.mzML", test_mzml(many, false));
        plain_raw = dir + "/many.raw";
    }
    // The folder and everything in it are removed when the static instance is destroyed at exit.
    ~BenchFiles() { std::filesystem::remove_all(dir); }
};

const BenchFiles& files()
{
    // Function-local static: the files are written on first use only, and only once across both
    // benchmarks.
    static BenchFiles f;
    return f;
}

void BM_GetXcaliburDataVsInflate(benchmark::State& state)
{
    const BenchFiles& f = files();
    bool failed = false;
    // The reader side counts as failed when Get_Xcalibur_Data returns non-zero or its x axis does
    // not hold all 2^20 points; `failed` is only read after every pair has run.
    PairedSide reader{"reader", [&] {
                          ScanParams rec;
                          if (Get_Xcalibur_Data(f.indexed_raw, &rec, 1) != 0 ||
                              rec.x_axis.size() != f.scan_points)
                              failed = true;
                          benchmark::DoNotOptimize(rec.data.data());
                      }};
    // Both buffers are allocated inside the timed run, so their allocation counts in this side's
    // time. uncompress takes each buffer's capacity in bytes: 2^20 * 8 = 8 MiB for m/z and 2^20 *
    // 4 = 4 MiB for intensities.
    PairedSide inflate{"inflate", [&] {
                           std::vector<double> mz(f.scan_points);
                           std::vector<float> intensity(f.scan_points);
                           uLongf mz_size = static_cast<uLongf>(mz.size() * sizeof(double));
                           uLongf in_size = static_cast<uLongf>(intensity.size() * sizeof(float));
                           if (uncompress(reinterpret_cast<Bytef*>(mz.data()), &mz_size,
                                          f.mz_packed.data(), f.mz_packed.size()) != Z_OK ||
                               uncompress(reinterpret_cast<Bytef*>(intensity.data()), &in_size,
                                          f.intensity_packed.data(),
                                          f.intensity_packed.size()) != Z_OK)
                               failed = true;
                           benchmark::DoNotOptimize(mz.data());
                           benchmark::DoNotOptimize(intensity.data());
                       }};
    // The reader is side a, so the "ratio" counter is reader time over inflate time; the target of
    // within 2x means a ratio of at most 2.
    measure_pairs(state, reader, inflate);
    // A failure in any single pair skips the whole result rather than reporting timings of a
    // broken read.
    if (failed)
        state.SkipWithError("read failed");
    // File size in MiB: bytes divided by 2^20.
    state.counters["MB"] =
        double(std::filesystem::file_size(f.dir + "/big.mzML")) / double(1 << 20);
}

void BM_GetNumberFilesinRawVsRead(benchmark::State& state)
{
    const BenchFiles& f = files();
    const std::string mzml = f.dir + "/many.mzML";
    bool failed = false;
    // 200 is the number of scans written to many.mzML; any other count marks the run as failed.
    PairedSide count{"count", [&] {
                         if (GetNumberFilesinRaw(f.plain_raw) != 200)
                             failed = true;
                     }};
    PairedSide read{"read", [&] {
                        // The file is read in 4 MiB chunks (4 << 20 = 4194304 bytes) until fread
                        // returns 0, at end of file or on error.
                        constexpr std::size_t chunk = 4u << 20;
                        std::unique_ptr<char[]> buf(new char[chunk]);
                        std::FILE* file = std::fopen(mzml.c_str(), "rb");
                        if (!file) {
                            failed = true;
                            return;
                        }
                        std::size_t total = 0, got = 0;
                        while ((got = std::fread(buf.get(), 1, chunk, file)) > 0)
                            total += got;
                        std::fclose(file);
                        benchmark::DoNotOptimize(total);
                    }};
    // The count side is side a, so "ratio" is count time over plain read time.
    measure_pairs(state, count, read);
    if (failed)
        state.SkipWithError("count failed");
    state.counters["MB"] = double(std::filesystem::file_size(mzml)) / double(1 << 20);
}

// Manual time is needed because measure_pairs sets each iteration's time to one whole pair.
BENCHMARK(BM_GetXcaliburDataVsInflate)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_GetNumberFilesinRawVsRead)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));

}  // namespace

BENCHMARK_MAIN();
