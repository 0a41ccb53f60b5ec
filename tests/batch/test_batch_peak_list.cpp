#include "batch/batch_peak_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/base/files.h"

namespace {

// The expected lists beside this file come from golden/make_golden.py (the same three peaks,
// Python's own formatting and law).
std::string golden(const std::string& name)
{
    const std::string path = std::string(TAVIX_FIXTURES) + "/../batch/golden/" + name;
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

// Three peaks as the grid finder stores them outside auto-calibration (slot 1 the m/z), in
// record order: falling m/z, as direct detection finds them.
ScanParams three_peaks(int domain)
{
    ScanParams sp;
    sp.domain = domain;
    sp.points = 1 << 20;
    sp.bandwidth = 1000000.0;
    sp.trap_voltage = -1.0;
    sp.detect_time = 0.25;
    //                 height   position        freq fwhm    flag mz  sn
    sp.peaks = {PeakRecord{1500.0, 650.123456789, 0, 0.0065, 0, 0, 55.5},
                PeakRecord{250.0, 500.5, 0, 0.005, 0, 0, 12.25},
                PeakRecord{80.25, 400.0078125, 0, 0.0, 0, 0, 3.125}};
    sp.peak_count = 3;
    return sp;
}

BatchPeakListOptions golden_options(int decimals, bool with_sn)
{
    BatchPeakListOptions o;
    o.search_low_mz = 350;
    o.search_high_mz = 700;
    o.noise_threshold = 1.5f;
    o.peak_threshold = 2.0f;
    o.scale = 2.5;
    o.decimals = decimals;
    o.with_sn = with_sn;
    return o;
}

}  // namespace

TEST(BatchPeakList, WritersMatchTheGoldenLists)
{
    const ScanParams grid = three_peaks(domain_frequency);
    EXPECT_EQ(format_batch_peak_list(grid, 1600.0f, golden_options(3, true)),
              golden("grid_3_sn.pks"));
    EXPECT_EQ(format_batch_peak_list(grid, 1600.0f, golden_options(6, false)),
              golden("grid_6.pks"));
    // A Thermo scan with S/N on: the SN header, five-column rows in record order.
    EXPECT_EQ(
        format_batch_peak_list(three_peaks(domain_explicit_mz), 1600.0f, golden_options(3, true)),
        golden("explicit_sn.pks"));
    // After auto-calibration slot 1 holds point positions and the centroid list runs the other
    // way round.
    ScanParams cal = grid;
    cal.peaks[0].position = 73000.25;
    cal.peaks[1].position = 95000.5;
    cal.peaks[2].position = 118000.75;
    EXPECT_EQ(format_autocal_peak_list(cal, {118000.75, 95000.5, 73000.25}, 1600.0f,
                                       golden_options(5, true)),
              golden("autocal.pks"));
}

TEST(BatchPeakList, EmptyAndZeroDivisors)
{
    ScanParams sp = three_peaks(domain_frequency);
    BatchPeakListOptions o = golden_options(5, false);
    o.scale = 0;  // no weight at all: the centre of mass is written as 0
    const std::string zero_scale = format_batch_peak_list(sp, 1600.0f, o);
    EXPECT_NE(zero_scale.find("Window is      0.0000\r\n\r\n"), std::string::npos) << zero_scale;
    // A largest intensity of 0 gives relative heights of 0, never inf.
    EXPECT_EQ(format_batch_peak_list(sp, 0.0f, o).find("inf"), std::string::npos);

    sp.peaks.clear();
    sp.peak_count = 0;
    sp.detect_time = 0;
    sp.trap_voltage = 0;
    const std::string empty = format_batch_peak_list(sp, 0.0f, golden_options(5, false));
    EXPECT_EQ(empty, "There were 0 Peaks found from m/z=   350.00    to m/z=   700.00.\r\n"
                     "POSITIVE ION MODE\r\n"
                     "Noise threshold: 1.500000        Peak threshold: 2.000000\r\n"
                     "\r\n"
                     " Center of Mass for the Assigned Window is      0.0000\r\n"
                     "\r\n"
                     " Peak Location    Peak Height       Scaled Abundance      Resolving Power"
                     "      Frequency\r\n"
                     "\r\n");
    EXPECT_EQ(format_autocal_peak_list(sp, {}, 0.0f, golden_options(5, false)), empty);
}

TEST(BatchPeakList, Names)
{
    struct Case {
        const char* path;
        int kind;
        int scan;
        const char* list;
    };
    const Case cases[] = {
        {"/d/a.raw", source_thermo_raw, 11, "/d/a_raw_0012.pks"},
        {"/d/run.raw", source_thermo_raw, 0, "/d/run_raw_0001.pks"},
        {"/d/run.raw", source_thermo_raw, 99, "/d/run_raw_0100.pks"},
        {"/d/run.raw", source_thermo_raw, 9998, "/d/run_raw_9999.pks"},
        {"/d/run.raw", source_thermo_raw, 12344, "/d/run_raw_12345.pks"},
        {"/d/b.dat", source_odyssey, 0, "/d/b_dat.pks"},
        {"/d/s.1.dat", source_tavix, 0, "/d/s.1_dat.pks"},
        {"/d/x.Z", source_tavix, 3, "/d/x_Z.pks"},
        // A '.' of a folder is not the file's.
        {"/runs.2024/scan", source_tavix, 0, "/runs.2024/scan.pks"},
        {"/runs.2024/scan", source_thermo_raw, 1, "/runs.2024/scan_0002.pks"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batch_peak_list_name(c.path, c.kind, c.scan), c.list) << c.path;
    EXPECT_EQ(batch_autocal_peak_list_name("/d/a.raw"), "/d/a_raw.pks");
    EXPECT_EQ(batch_autocal_peak_list_name("/d.x/b"), "/d.x/b.pks");
}

TEST(BatchPeakList, WriteFailureKeepsTheOldList)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("tavix_batch_list_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a_dat.pks").string();
    ASSERT_EQ(write_batch_peak_list(path, "old\r\n"), 0);
    EXPECT_LT(write_batch_peak_list((dir / "missing" / "a.pks").string(), "x"), 0);
    EXPECT_LT(write_batch_peak_list("", "x"), 0);
    std::string text;
    ASSERT_TRUE(read_whole_file(path, text));
    EXPECT_EQ(text, "old\r\n");
    std::filesystem::remove_all(dir);
}
