// The trace exports against expected files (tests/fixtures/exports, made by make_golden.py
// there), the WAV header and scaling, and the statuses of writes that cannot happen.
#include "datafiles/trace_exports.h"
#include "platform/base/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test its own empty scratch folder under the system temp directory. The folder is
// created in SetUp and deleted again in TearDown.
class TraceExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep separate test processes, and separate
        // tests within one process, from sharing a folder.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_exports_" + std::to_string(::getpid()) + "_" + info->name());
        // Clearing the folder first removes anything left behind by an earlier run that had the
        // same process id and test name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& p)
    {
        std::string s;
        // A failed read is recorded as a non-fatal failure that names the path. The test then goes
        // on with whatever string comes back, so the comparison that follows reports the mismatch
        // too.
        EXPECT_TRUE(read_whole_file(p, s)) << p;
        return s;
    }
    static std::string golden(const std::string& name)
    {
        // Expected files are read from the exports folder under TAVIX_FIXTURES, not from the
        // scratch folder.
        return read(std::string(TAVIX_FIXTURES) + "/exports/" + name);
    }

    std::filesystem::path dir;
};

// Starts from Set_Default_Parameters and overrides only the domain, detect mode, bandwidth and
// data. The point count is taken from values.size(), so it matches the array unless a test changes
// it afterwards.
ScanParams record(int domain, int detect_mode, double bandwidth, std::vector<float> values)
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.domain = domain;
    s.detect_mode = detect_mode;
    s.bandwidth = bandwidth;
    s.points = static_cast<int>(values.size());
    s.data = std::move(values);
    return s;
}

// The records make_golden.py describes.
ScanParams mass_record()
{
    // Four direct-detection values in the m/z domain at a bandwidth of 1000000, with the
    // calibration and trap voltage set on the lines below.
    ScanParams s = record(domain_frequency_mz, detect_direct, 1000000.0, {10, 20.5, 30.25, 40.125});
    s.cal_a = 47536770.867829;
    s.cal_b = -3379711463.376564;
    s.trap_voltage = -2.0;  // negative ions: the axis still follows |V|
    return s;
}

std::vector<float> quarter_steps(int n)
{
    // Value i is i * 0.25 - 1, so n = 16 gives -1, -0.75, ..., 2.75.
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(i * 0.25 - 1);
    return v;
}

TEST_F(TraceExports, CsvAndXyFilesMatchTheExpectedBytes)
{
    struct Case {
        const char* file;
        ScanParams spectrum;
        int mode;
    };
    const Case cases[] = {
        // Times 0.5 us apart in exponential notation.
        {"transient8.csv",
         record(domain_transient, detect_direct, 1000000.0,
                {0.5f, -1.25f, 2, 3.0625f, -4.5f, 5, 6.75f, -7}),
         raw_export_csv},
        // The first row is 0.000000,0.000 whatever the first value.
        {"frequency4.csv",
         record(domain_frequency, detect_direct, 1000.0, {42.5f, 1, 2.25f, -3.5f}), raw_export_csv},
        // Row 0 has no m/z and gets 100000; the others use |V|.
        {"mass4_negative_trap.csv", mass_record(), raw_export_csv},
        // 16 values of quadrature data: 8 rows of real, imaginary.
        {"quadrature16.csv",
         record(domain_transient, detect_quadrature, 1000000.0, quarter_steps(16)), raw_export_csv},
        // 4, 0, 0, 0, 0, then 100000 as the first x, single-precision axis, then the values.
        {"xy4.bin", mass_record(), raw_export_xy_binary},
    };
    // SCOPED_TRACE adds the case's file name to any failure message inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = path(c.file);
        // ASSERT leaves the whole test on the first failed write, so the cases after it do not
        // run.
        ASSERT_EQ(write_raw_spectrum(out, c.spectrum, c.mode), export_ok);
        EXPECT_EQ(read(out), golden(c.file));
    }
}

TEST_F(TraceExports, XyHeaderAndBinaryValues)
{
    const std::string xy = golden("xy4.bin");
    // A header of five 32-bit integers, then four float x values, then four float y values: 20 +
    // 16 + 16 = 52 bytes.
    ASSERT_EQ(xy.size(), 20u + 4 * 4 + 4 * 4);
    std::int32_t ints[5];
    // memcpy avoids alignment and aliasing problems with the string's buffer. The values are read
    // in host byte order.
    std::memcpy(ints, xy.data(), sizeof ints);
    EXPECT_EQ(ints[0], 4);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(ints[k], 0);
    float x0;
    std::memcpy(&x0, xy.data() + 20, 4);
    // Row 0 has no m/z, so its x is exactly the substituted 100000.
    EXPECT_EQ(x0, 100000.0f);

    // The binary export is the values alone, unscaled.
    const ScanParams s = mass_record();
    ASSERT_EQ(write_raw_spectrum(path("v.bin"), s, raw_export_binary), export_ok);
    const std::string bin = read(path("v.bin"));
    ASSERT_EQ(bin.size(), 16u);
    // The file matches the in-memory float array byte for byte, so it carries no header and no
    // scaling.
    EXPECT_EQ(std::memcmp(bin.data(), s.data.data(), 16), 0);
}

TEST_F(TraceExports, RecordsWithoutRowsAndShortArrays)
{
    // A chromatogram has no CSV rows: the two header lines only.
    ScanParams chrom = record(domain_chromatogram, detect_direct, 2000.0, {1, 2, 3});
    ASSERT_EQ(write_raw_spectrum(path("c.csv"), chrom, raw_export_csv), export_ok);
    // The header line uses points as given (3). The bandwidth is printed with six decimals, and
    // each line ends in CRLF.
    EXPECT_EQ(read(path("c.csv")), "Number of Points: 3\r\nBandwidth: 2000.000000\r\n");

    // A point count beyond the array never reads past it.
    ScanParams shorter = record(domain_transient, detect_direct, 1000000.0, {1, 2});
    // The point count now claims 1000 while the array holds only 2 values.
    shorter.points = 1000;
    for (int mode : {raw_export_csv, raw_export_binary, raw_export_xy_binary})
        EXPECT_EQ(write_raw_spectrum(path("s" + std::to_string(mode)), shorter, mode), export_ok);
    // Only files "s1" and "s2" are checked. These are the modes whose values are 1 and 2: a binary
    // file of two floats, and an xy file of 20 header bytes plus two x floats and two y floats.
    EXPECT_EQ(read(path("s1")).size(), 8u);
    EXPECT_EQ(read(path("s2")).size(), 20u + 8 + 8);
}

TEST_F(TraceExports, PairsAreSixDecimalLines)
{
    const double x[] = {100.25, 1234.5678901, -0.5};
    const float y[] = {1.5f, -2, 0};
    ASSERT_EQ(write_trace_pairs(path("p.csv"), x, y, 3), export_ok);
    // 1234.5678901 printed with six decimals becomes 1234.567890, because the seventh digit is 1
    // and rounds down.
    EXPECT_EQ(read(path("p.csv")),
              "100.250000,1.500000\r\n1234.567890,-2.000000\r\n-0.500000,0.000000\r\n");
    // A count of zero still creates the file, with nothing in it. write_wav_file, by contrast,
    // refuses zero samples.
    ASSERT_EQ(write_trace_pairs(path("empty.csv"), x, y, 0), export_ok);
    EXPECT_EQ(read(path("empty.csv")), "");
}

std::uint32_t u32_at(const std::string& s, size_t at)
{
    std::uint32_t v;
    // Reads four bytes at the given offset in host byte order.
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

std::vector<std::int16_t> wav_samples(const std::string& s)
{
    // Treats everything after the 44-byte header as 16-bit samples. Integer division drops an odd
    // trailing byte, and the string must hold at least 44 bytes.
    std::vector<std::int16_t> v((s.size() - 44) / 2);
    std::memcpy(v.data(), s.data() + 44, v.size() * 2);
    return v;
}

TEST_F(TraceExports, WavHeaderSizesAndScaling)
{
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[i] = static_cast<float>(i % 37) * 3.5f - 20;
    ASSERT_EQ(write_wav_file(path("r.wav"), ramp.data(), 1000), export_ok);
    const std::string w = read(path("r.wav"));
    // 44 header bytes plus 1000 samples of 2 bytes each is 2044. The RIFF size at offset 4
    // excludes the first 8 bytes, giving 2036, and the data size is 2000.
    ASSERT_EQ(w.size(), 2044u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(w, 4), 2036u);
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(w, 16), 16u);
    EXPECT_EQ(u32_at(w, 20), 1u | (1u << 16));  // PCM, one channel
    EXPECT_EQ(u32_at(w, 24), 11025u);
    // The byte rate is 11025 samples per second times 2 bytes per sample, which is 22050.
    EXPECT_EQ(u32_at(w, 28), 22050u);
    EXPECT_EQ(u32_at(w, 32), 2u | (16u << 16));  // block alignment 2, 16 bits
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(u32_at(w, 40), 2000u);
    const auto s = wav_samples(w);
    // The peaks are ±32760, not ±32767: the smallest input maps to -32760 and the largest to
    // 32760.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32760);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32760);
    EXPECT_EQ(s[0], -32760);  // the smallest value, 0 % 37
    EXPECT_EQ(s[36], 32760);  // the largest, 36 % 37
    // Centred: the middle of the range is 0; the integer part, not the nearest.
    EXPECT_EQ(s[18], 0);
    // s[1] is -16.5, which is 59.5 below the midpoint. That gives -59.5 * 32760 / 63 = -30940; the
    // cast truncates toward zero.
    EXPECT_EQ(s[1], static_cast<std::int16_t>((3.5 - 63) * 32760 / 63));
}

TEST_F(TraceExports, WavOfConstantAndNotANumberSamples)
{
    const std::vector<float> flat(50, 7.25f);
    // A constant input has a range of zero, and every sample comes out as 0.
    ASSERT_EQ(write_wav_file(path("f.wav"), flat.data(), 50), export_ok);
    for (std::int16_t v : wav_samples(read(path("f.wav"))))
        EXPECT_EQ(v, 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // -1 and 3 set the range, with a midpoint of 1 and a half-range of 2. NaN and infinity become
    // 0 and do not widen the range; otherwise 3 would not reach 32760. 1 sits on the midpoint and
    // gives 0.
    const float odd[] = {-1, nan, 3, inf, 1};
    ASSERT_EQ(write_wav_file(path("n.wav"), odd, 5), export_ok);
    EXPECT_EQ(wav_samples(read(path("n.wav"))),
              (std::vector<std::int16_t>{-32760, 0, 32760, 0, 0}));
}

TEST_F(TraceExports, RefusalsAndUnwritableFolders)
{
    const float one = 1;
    // Zero samples are refused before any file is made.
    EXPECT_EQ(write_wav_file(path("none.wav"), &one, 0), export_no_samples);
    EXPECT_FALSE(file_exists(path("none.wav")));

    // The parent folder does not exist, so every writer and every mode fails to create its output.
    const std::string missing = path("no such folder/out");
    const ScanParams s = mass_record();
    for (int mode : {raw_export_csv, raw_export_binary, raw_export_xy_binary})
        EXPECT_EQ(write_raw_spectrum(missing + ".csv", s, mode), export_cannot_create);
    EXPECT_EQ(write_wav_file(missing + ".wav", &one, 1), export_cannot_create);
    const double x = 1;
    EXPECT_EQ(write_trace_pairs(missing + ".txt", &x, &one, 1), export_cannot_create);
    // 7 is not one of the export modes.
    EXPECT_EQ(write_raw_spectrum(path("m.csv"), s, 7), export_bad_mode);
    // The failure text includes the path it was given.
    EXPECT_NE(export_failure_text(export_cannot_create, "/a/b.csv").find("/a/b.csv"),
              std::string::npos);

    // A failed export leaves an earlier file of that name as it was.
    ASSERT_EQ(write_text_file_atomic(path("keep.csv"), "earlier"), 0);
    // Mode 9 is rejected, and the existing file still holds "earlier" afterwards.
    EXPECT_EQ(write_raw_spectrum(path("keep.csv"), s, 9), export_bad_mode);
    EXPECT_EQ(read(path("keep.csv")), "earlier");
}

}  // namespace
