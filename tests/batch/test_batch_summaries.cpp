/*
 * Tests the batch summary writers. It checks the per-region highest-peak search and its CSV header
 * and rows in three column layouts against golden files. It checks the grouping of files by the
 * part of the path before the last underscore, with the mean and standard deviation of each
 * group's stored maxima. It also covers the autocalibration summary rows, CSV quoting, and
 * BatchSummaryFile, which replaces its target only when closed. Several tests share a four-peak
 * frequency-domain spectrum and three adjacent m/z regions.
 */
#include "batch/batch_summaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "datafiles/conversions.h"

namespace {

// The expected summaries beside this file come from golden/make_summaries.py (the same regions
// and peaks, formatted by Python).
std::string golden(const std::string& name)
{
    // Binary mode keeps the "\r\n" line ends, so the comparison is byte for byte. A missing golden
    // file reads as an empty string and fails the comparison instead of throwing.
    std::ifstream in(std::string(TAVIX_FIXTURES) + "/../batch/golden/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

PeakRecord record(double height, double position, double frequency, double sn)
{
    PeakRecord r;
    r.height = height;
    r.position = position;
    r.frequency = frequency;
    r.sn = sn;
    return r;
}

// The peaks and regions of make_summaries.py.
ScanParams golden_spectrum()
{
    // In the region 100-200, the peaks at 150.25, 200.0 and 180.0 all lie inside; 200.0 and 180.0
    // share the top height 800, and 200.0 is listed first. In the region 200-300, 200.0 (800)
    // beats 250.5 (300). No peak lies in 300-400.
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.peaks = {record(500, 150.25, 12345.5, 8.5), record(800, 200.0, 23456.25, 12.0),
                record(300, 250.5, 34567.125, 4.25), record(800, 180.0, 45678.0, 16.0)};
    sp.peak_count = 4;
    return sp;
}

// Neighbouring regions share the bound 200, so a peak at exactly 200.0 belongs to both.
const std::vector<BatchMassRange> kRegions = {{100, 200}, {200, 300}, {300, 400}};

TEST(BatchMaxPeakSummary, ThreeLayoutsMatchTheirGoldenFiles)
{
    struct Case {
        const char* file;
        MaxPeakOptions options;
    };
    for (const Case& c :
         {Case{"max_peak.csv", {false, false}},
          // The frequency columns come only with S/N.
          Case{"max_peak.csv", {false, true}}, Case{"max_peak_sn.csv", {true, false}},
          Case{"max_peak_sn_freq.csv", {true, true}}}) {
        SCOPED_TRACE(c.file);
        // The regions are prepared again on each pass, so maxima found under one set of options do
        // not carry into the next case.
        std::vector<MaxPeakRegion> searched = prepare_max_peak_regions(kRegions);
        // false means the peak positions are m/z values; the second test passes true for point
        // positions.
        search_max_peaks(searched, golden_spectrum(), false, c.options);
        const std::string text =
            max_peak_header(3, c.options) +
            max_peak_row("/data/run, 1_001.dat", searched, c.options) +
            max_peak_row("/data/run_002.dat", prepare_max_peak_regions(kRegions), c.options);
        EXPECT_EQ(text, golden(c.file));
    }
}

TEST(BatchMaxPeakSummary, BoundsAreInclusiveAndTheEarlierOfEqualHeightsWins)
{
    std::vector<MaxPeakRegion> r = prepare_max_peak_regions(kRegions);
    search_max_peaks(r, golden_spectrum(), false, {true, true});
    // The peak at 200.0 is the highest of both regions it bounds; 180.0 is as high but later.
    EXPECT_EQ(r[0].mz, 200.0);
    EXPECT_EQ(r[1].mz, 200.0);
    EXPECT_EQ(r[1].max, 800.0);
    EXPECT_EQ(r[1].freq, 23456.25);
    EXPECT_EQ(r[1].sn, 12.0);
    // A region with no peak keeps the height -1 and m/z 0 but still reports its bounds.
    EXPECT_EQ(r[2].max, -1.0);
    EXPECT_EQ(r[2].mz, 0.0);
    EXPECT_EQ(r[2].low, 300.0);
    EXPECT_EQ(r[2].high, 400.0);

    // Point positions (the grid finder's auto-calibration mode) go through the file's law.
    ScanParams sp = golden_spectrum();
    for (PeakRecord& p : sp.peaks)
        p.position = SMass_toPt(p.position, sp);
    std::vector<MaxPeakRegion> points = prepare_max_peak_regions({{140, 160}, {170, 190}});
    search_max_peaks(points, sp, true, {});
    EXPECT_NEAR(points[0].mz, 150.25, 1e-6);
    EXPECT_NEAR(points[1].mz, 180.0, 1e-6);
    EXPECT_EQ(points[0].sn, 0.0);  // S/N only with "Include S/N"
    EXPECT_EQ(points[0].freq, 0.0);
}

TEST(BatchFileGroups, KeysCutAtTheLastUnderscore)
{
    EXPECT_EQ(file_group_key("/d/a_1.dat"), "/d/a");
    EXPECT_EQ(file_group_key("/d/run_a_2.dat"), "/d/run_a");
    EXPECT_EQ(file_group_key("/d/b.dat"), "/d/b.dat");
    // The cut is made at the last underscore anywhere in the path, a directory name included. A
    // path without an underscore is its own key.
    EXPECT_EQ(file_group_key("/runs_2024/b.dat"), "/runs");

    FileGroups fg;
    // Groups appear in the order their first member appears. With 2 regions, the two-member group
    // "/d/a" holds 2 x 2 = 4 m/z slots. The false flag leaves the frequency slots empty.
    fg.build({"/d/a_1.dat", "/d/b.dat", "/d/a_2.dat"}, 2, false);
    ASSERT_EQ(fg.groups.size(), 2u);
    EXPECT_EQ(fg.groups[0].key, "/d/a");
    EXPECT_EQ(fg.groups[0].members, 2);
    EXPECT_EQ(fg.groups[1].key, "/d/b.dat");
    EXPECT_EQ(fg.groups[1].members, 1);
    EXPECT_EQ(fg.groups[0].mz_values.size(), 4u);
    EXPECT_TRUE(fg.groups[0].freq_values.empty());
    EXPECT_EQ(fg.find("/d/a_2.dat"), 0);
    // find maps a member's path to its group index, and an unknown path to -1.
    EXPECT_EQ(fg.find("/d/c.dat"), -1);
}

std::vector<MaxPeakRegion> maxima(double mz1, double sn1, double mz2, double sn2, double f = 0)
{
    std::vector<MaxPeakRegion> m(2);
    m[0].mz = mz1;
    m[0].sn = sn1;
    m[0].freq = f;
    m[1].mz = mz2;
    m[1].sn = sn2;
    // The second region gets twice the first's frequency, so the two frequency statistics in the
    // next tests differ.
    m[1].freq = 2 * f;
    return m;
}

// Statistics over the members whose maxima were stored: a member that was never read (or a run
// stopped before it) does not pull the mean towards 0.
TEST(BatchFileGroups, StatisticsOverTheStoredMembers)
{
    FileGroups fg;
    fg.build({"/d/a_1.dat", "/d/a_2.dat", "/d/a_3.dat", "/d/b.dat", "/d/c.dat"}, 2, false);
    // Two of the three "/d/a" members are stored. The mean of m/z 1 is (100 + 102) / 2 = 101, and
    // the sample deviation is sqrt((1 + 1) / (2 - 1)) = 1.414214. S/N 10 and 14 give 12 and
    // 2.828427. The member count still reads 3.
    fg.store(0, maxima(100, 10, 200, 20));
    fg.store(0, maxima(102, 14, 200, 20));
    fg.store(1, maxima(300, 5, 400, 6));
    fg.store(1, maxima(999, 9, 999, 9));  // more than its members: ignored
    fg.compute();
    // The text is matched exactly, spacing included. A single stored member gives a deviation of
    // 0. A group with nothing stored ("/d/c.dat") prints zeros throughout.
    const std::string expected =
        "\r\n"
        "Filegroup, Number of members, Average mz 1, Sdev mz1, Average sn 1, Sdev sn 1,Average mz "
        "2, Sdev mz 2, Average sn 2, Sdev sn 2\r\n"
        "/d/a, 3, 101.000000, 1.414214, 12.000000, 2.828427, 200.000000, 0.000000, 20.000000, "
        "0.000000\r\n"
        "/d/b.dat, 1, 300.000000, 0.000000, 5.000000, 0.000000, 400.000000, 0.000000, 6.000000, "
        "0.000000\r\n"
        "/d/c.dat, 1, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, "
        "0.000000\r\n";
    EXPECT_EQ(group_statistics_text(fg), expected);
}

TEST(BatchFileGroups, FrequencyStatisticsComeWithIncludeFrequency)
{
    FileGroups fg;
    fg.build({"/d/a_1.dat", "/d/a_2.dat"}, 2, true);
    // Frequencies 1000 and 3000 give a mean of 2000 and a deviation of sqrt(2 x 1000^2) =
    // 1414.213562. The second region's 2000 and 6000 give 4000 and 2828.427125.
    fg.store(0, maxima(100, 10, 200, 20, 1000));
    fg.store(0, maxima(100, 10, 200, 20, 3000));
    fg.compute();
    EXPECT_EQ(group_statistics_text(fg),
              "\r\nFilegroup, Number of members, Average mz 1, Sdev mz 1, Average Freq 1, Sdev "
              "Freq 1,Average sn 1, Sdev sn 1,Average mz 2, Sdev mz 2, Average Freq 2, Sdev Freq "
              "2, Average sn 2, Sdev sn 2\r\n"
              "/d/a, 2, 100.000000, 0.000000, 2000.000000, 1414.213562, 10.000000, 0.000000, "
              "200.000000, 0.000000, 4000.000000, 2828.427125, 20.000000, 0.000000\r\n");
}

BatchListItem item(double mz, double scaled)
{
    BatchListItem it;
    it.mz = mz;
    it.scaled = scaled;
    return it;
}

TEST(BatchAutocalSummaryRows, CalibratedAndNotCalibratedFiles)
{
    // The total adds every item: 1.000000 + 2.25 + 3.5 + 4.0 = 10.75. The abundance skips the
    // unchecked second item: 1 + 3.5 + 4 = 8.5.
    const std::vector<BatchListItem> items = {item(300.1234564, 1.0000004), item(400.5, 2.25),
                                              item(500.75, 3.5), item(600.0, 4.0)};
    AutocalResult r;
    r.status = AutocalStatus::calibrated;
    r.checked = {true, false, true, true};
    r.a = 47536770.5;
    r.b = -3379711463.25;
    r.table.resize(3);
    r.table[0] = {1, 150000.0, 300.1234, 300.1234564, 1.52, 0, 0, 0};
    // Checked by its parabola but without a reference: no error, no line.
    r.table[1] = {3, 90000.0, 0.0, 500.75, std::nan(""), 0, 0, 0};
    // Only table rows with an error appear in the mass-accuracy lines. Their m/z is the fourth
    // value, rounded to six decimals (300.1234564 becomes 300.123456).
    r.table[2] = {4, 75000.0, 600.0001, 600.0, -0.25, 0, 0, 0};
    const AutocalSummaryRows rows = autocal_summary_rows("/data/x_1.dat", items, r);
    // The sums add the labels as shown (six decimals).
    EXPECT_EQ(rows.text[summary_total_abundance], "/data/x_1.dat, 10.750000\r\n");
    EXPECT_EQ(rows.text[summary_abundance], "/data/x_1.dat, 8.500000\r\n");
    EXPECT_EQ(rows.text[summary_a_term], "/data/x_1.dat, 47536770.500000\r\n");
    EXPECT_EQ(rows.text[summary_b_term], "/data/x_1.dat, -3379711463.250000\r\n");
    EXPECT_EQ(rows.text[summary_mass_accuracy],
              "/data/x_1.dat, m/z, Error (ppm)\r\n, 300.123456, 1.520000\r\n"
              ", 600.000000, -0.250000\r\n");

    // A failed fit still prints a and b, each followed by "not calibrated". Its mass-accuracy text
    // is only the header. The abundance is still summed. The path with a comma is quoted in every
    // row.
    r.status = AutocalStatus::fit_failed;
    const AutocalSummaryRows failed = autocal_summary_rows("/data/a,b.dat", items, r);
    EXPECT_EQ(failed.text[summary_a_term],
              "\"/data/a,b.dat\", 47536770.500000, not calibrated\r\n");
    EXPECT_EQ(failed.text[summary_b_term],
              "\"/data/a,b.dat\", -3379711463.250000, not calibrated\r\n");
    EXPECT_EQ(failed.text[summary_mass_accuracy], "\"/data/a,b.dat\", m/z, Error (ppm)\r\n");
    EXPECT_EQ(failed.text[summary_abundance], "\"/data/a,b.dat\", 8.500000\r\n");
}

TEST(BatchSummaryCsv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A field is quoted only if it holds a comma, a double quote or a line break. Inner double
    // quotes are doubled.
    EXPECT_EQ(csv_field("/data/run_1.dat"), "/data/run_1.dat");
    EXPECT_EQ(csv_field("/data/a,b.dat"), "\"/data/a,b.dat\"");
    EXPECT_EQ(csv_field("/data/say \"hi\".dat"), "\"/data/say \"\"hi\"\".dat\"");
    EXPECT_EQ(csv_field("/data/two\nlines.dat"), "\"/data/two\nlines.dat\"");
}

class BatchSummaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs apart. remove_all first clears
        // anything a stopped run left behind.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_batchsum_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        target = (dir / "A_Term.csv").string();
        // The target is given earlier content, so the test can tell whether it was replaced.
        std::ofstream(target, std::ios::binary) << "earlier run\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string target;
};

// An earlier summary is replaced only when the new one is closed, and left alone when it is
// dropped.
TEST_F(BatchSummaryFileTest, ReplacesItsTargetOnlyWhenClosed)
{
    {
        BatchSummaryFile f;
        // Writes do not reach the target while the file is open, and discard leaves the earlier
        // content in place.
        ASSERT_TRUE(f.open(target));
        EXPECT_TRUE(f.write("row 1\r\n"));
        EXPECT_EQ(read_file(target), "earlier run\r\n");
        f.discard();
        EXPECT_EQ(read_file(target), "earlier run\r\n");
    }
    BatchSummaryFile f;
    ASSERT_TRUE(f.open(target));
    f.write("row 1\r\n");
    f.write("row 2\r\n");
    // close returns 0 and puts the rows in place. A second close also returns 0, and a write after
    // closing fails.
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(read_file(target), "row 1\r\nrow 2\r\n");
    EXPECT_EQ(f.close(), 0);
    EXPECT_FALSE(f.write("late"));
    // Only A_Term.csv remains, so closing leaves no second file in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);

    // open fails when the target's directory does not exist.
    EXPECT_FALSE(f.open((dir / "missing" / "x.csv").string()));
    // input_named_by returns the input path equal to the summary target, or an empty string when
    // no input is the target.
    EXPECT_EQ(input_named_by(target, {"/nowhere/a.dat", target}), target);
    EXPECT_EQ(input_named_by((dir / "new.csv").string(), {target}), "");
}

}  // namespace
