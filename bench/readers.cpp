// Reading a 2^24-point TAVIX file (32-bit and 16-bit samples) with Get_Tavix_Data, against
// reading the same bytes into memory with one fread, in interleaved pairs with the ratio taken
// pair by pair (see paired.h). Target: within 2x of the fread. The packed ".Z" form of the 32-bit
// file is read against the plain file, which gives the cost of unpacking into the temporary
// folder on every read.
#include "paired.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popups.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// At 2^24 points the 32-bit file holds 64 MiB of samples and the 16-bit file 32 MiB, each after a
// short text header.
constexpr int points = 1 << 24;

// Writes the plain and packed files once into a fresh temporary folder, and removes that folder
// with everything in it when the object is destroyed.
struct BenchFiles {
    std::string dir;
    std::string f32, i16, packed;
    BenchFiles()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated
        // copy of the path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavix-bench-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir = mkdtemp(buf.data());
        f32 = write(dir + "/f32.dat", "Storage Type: float\n", sizeof(float));
        i16 = write(dir + "/i16.dat", "Storage Type: int\nVoltage Scale: 0.001\n",
                    sizeof(std::int16_t));
        std::filesystem::create_directory(dir + "/packed");
        // The second argument copies the attributes of the bench folder. This is the folder the
        // packed benchmark names as temp_dir for unpacking.
        std::filesystem::create_directory(dir + "/unpacked", dir);
        zip1(f32, dir + "/packed");
        // The path of the packed copy that the packed benchmark reads.
        packed = dir + "/packed/f32.dat.Z";
    }
    ~BenchFiles() { std::filesystem::remove_all(dir); }
    static std::string write(const std::string& path, const std::string& storage, std::size_t width)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::string header = "Halvoran Data File v4.00\nData Points: " + std::to_string(points) +
                             "\n" + storage + "Bandwidth: 2000000\nData:\n";
        std::fwrite(header.data(), 1, header.size(), f);
        std::vector<unsigned char> samples(static_cast<std::size_t>(points) * width);
        // A fixed byte pattern, the same on every run, with values from 0 to 250. For example, i =
        // 9 gives 279 % 251 = 28.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<unsigned char>(i * 31 % 251);
        std::fwrite(samples.data(), 1, samples.size(), f);
        std::fclose(f);
        return path;
    }
};

// A function-local static, so the files are written on the first call from a benchmark body,
// before any pairs are timed.
const BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

// rec is local to the call, so each read starts from an empty record and frees it again before
// returning. Any nonzero return from Get_Tavix_Data sets the flag.
PairedSide reader_side(const std::string& path, bool* failed)
{
    return {"reader", [path, failed] {
                ScanParams rec;
                if (Get_Tavix_Data(path, &rec) != 0)
                    *failed = true;
                benchmark::DoNotOptimize(rec.data.data());
            }};
}

PairedSide fread_side(const std::string& path, bool* failed)
{
    // The size is read once, when the side is built, so no file-size call falls inside a timed
    // read.
    const std::size_t size = std::filesystem::file_size(path);
    return {"fread", [path, size, failed] {
                // A fresh buffer on each call puts the allocation in this side too, as the reader
                // allocates its own data.
                std::unique_ptr<char[]> buf(new char[size]);
                std::FILE* f = std::fopen(path.c_str(), "rb");
                if (!f || std::fread(buf.get(), 1, size, f) != size)
                    *failed = true;
                if (f)
                    std::fclose(f);
                benchmark::DoNotOptimize(buf.get());
            }};
}

void read_in_pairs(benchmark::State& state, const std::string& path)
{
    bool failed = false;
    // Both sides share one flag, and a failure is reported only after all pairs have run.
    measure_pairs(state, reader_side(path, &failed), fread_side(path, &failed));
    if (failed)
        state.SkipWithError("read failed");
    state.counters["MB"] = double(std::filesystem::file_size(path)) / (1 << 20);
}

void BM_GetTavixDataVsFread_32bit(benchmark::State& s) { read_in_pairs(s, files().f32); }
void BM_GetTavixDataVsFread_16bit(benchmark::State& s) { read_in_pairs(s, files().i16); }
void BM_GetTavixDataPackedVsPlain_32bit(benchmark::State& s)
{
    // These shared settings stay on for both sides, so the plain side differs from the packed side
    // only by the unpacking. They are reset after the pairs.
    winzip_on = 1;
    temp_dir = files().dir + "/unpacked";
    bool failed = false;
    PairedSide packed = reader_side(files().packed, &failed);
    packed.name = "packed";
    PairedSide plain = reader_side(files().f32, &failed);
    plain.name = "plain";
    measure_pairs(s, packed, plain);
    if (failed)
        s.SkipWithError("read failed");
    winzip_on = 0;
    temp_dir.clear();
}

BENCHMARK(BM_GetTavixDataVsFread_32bit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_GetTavixDataVsFread_16bit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));
BENCHMARK(BM_GetTavixDataPackedVsPlain_32bit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(5.0));

}  // namespace

BENCHMARK_MAIN();
