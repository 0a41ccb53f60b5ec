/*
 * Checks the Kendrick CSV export against golden tables. golden_fixture builds one spectrum of
 * three peaks with two odd records and one even record; format turns it into text and golden reads
 * the expected bytes for a layout. The remaining tests change one setting of that fixture and
 * check single lines split out by lines(). They also test the row, calibrant-flag, centre-of-mass
 * and naming helpers on their own, and finally write a file to a scratch folder. The fixture's
 * values must stay in step with the golden files, because every byte is compared.
 */
#include "formula/kendrick_export.h"

#include "datafiles/conversions.h"
#include "platform/base/files.h"
#include "scratch_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The fixture of golden/make_kendrick_csv.py, which wrote the expected tables beside this file.
const double kEvenMz = 506.0134 * 1.0011177;

KendrickRecord record(double mz, double height, int peak, int series)
{
    // Sets only the fields that every record shares; each caller fills in the rest.
    KendrickRecord r;
    r.mz = mz;
    r.height = height;
    r.peak_index = peak;
    r.series = series;
    return r;
}

struct Fixture {
    ScanParams spectrum;
    KendrickList odd, even;
    KendrickCsvSettings settings;
};

// The odd records hold peaks 0 and 2 and the even record holds peak 1, so the rows appear as peak
// numbers 1, 3 and then 2.
Fixture golden_fixture(int layout)
{
    Fixture f;
    ScanParams& s = f.spectrum;
    s.domain = domain_explicit_mz;
    for (auto [mz, h] : {std::pair{300.1234567, 1500.25}, {kEvenMz, 800.0}, {400.2, 1000.0}}) {
        PeakRecord p;
        p.mz = mz;
        p.height = h;
        s.peaks.push_back(p);
    }
    s.peak_count = 3;
    s.detect_time = 0.523;
    s.cal_a = 107526881.72;
    s.cal_b = -1234567.25;
    s.trap_voltage = -0.75;

    KendrickRecord o0 = record(300.1234567, 1500.25, 0, 0);
    o0.rel_abundance = 12.5;
    o0.resolving_power = 1.0;
    o0.sn = 45.5f;
    o0.frequency = 358123.456789;
    o0.theoretical_mass = 300.1234;
    o0.ppm_error = -0.1891;
    o0.z_star = -4;
    o0.kmd = 300;
    o0.dbe = 4.5;
    o0.assigned = 1;
    o0.class_text = ",N1 O2 ";
    o0.formula = "C,18,H,30,N,1,O,2,";
    // Not assigned yet: no DBE, class or formula.
    KendrickRecord o1 = record(400.2, 1000.0, 2, 1);
    o1.rel_abundance = 8.25;
    o1.sn = 12.0f;
    o1.frequency = 268700.5;
    o1.z_star = -6;
    o1.kmd = -176;
    // Searched without success.
    KendrickRecord e0 = record(kEvenMz, 800.0, 1, 0);
    e0.rel_abundance = 6.5;
    e0.resolving_power = 7.0;
    e0.sn = 20.25f;
    e0.frequency = 212345.0;
    e0.z_star = -12;
    e0.kmd = -13;
    e0.class_text = ",";
    e0.formula = "No Hit";
    f.odd.array.push_back(std::move(o0));
    f.odd.array.push_back(std::move(o1));
    f.even.array.push_back(std::move(e0));
    f.odd.count = 2;
    f.even.count = 1;

    KendrickCsvSettings& c = f.settings;
    c.layout = layout;
    c.mz_decimals = 5;
    c.search_low_mz = 200.0;
    c.search_high_mz = 1000.5;
    c.noise_threshold = 5.0;
    c.peak_threshold = 20.0;
    // One width per peak index; a row takes its resolving power from here while the list still
    // holds its peak.
    c.widths = {0.002, 0.0035, 0.004};
    c.segments.resize(2);
    // Segment rows are 1-based peak numbers: these name peaks 1 and 2.
    c.segments[0].row = 1;
    c.segments[1].row = 2;
    return f;
}

std::string golden(int layout)
{
    std::string text;
    // The golden tables sit in formula/golden, beside the fixtures folder named by TAVIX_FIXTURES.
    const std::string path = std::string(TAVIX_FIXTURES) + "/../formula/golden/kendrick_layout" +
                             std::to_string(layout) + ".csv";
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

std::string format(const Fixture& f)
{
    return format_kendrick_csv(f.spectrum, f.odd, f.even, f.settings);
}

// The lines of a table, CR LF removed.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // A final line without CR LF is reported and dropped, so any size check that follows also
        // fails.
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// The first row line: after the seven header lines (two of them empty, one blank-led) and the
// column header.
constexpr size_t kFirstRow = 10;

TEST(KendrickCsv, EachLayoutMatchesItsGoldenFileByteForByte)
{
    for (int layout : {0, 1, 2}) {
        const Fixture f = golden_fixture(layout);
        EXPECT_EQ(format(f), golden(layout)) << "layout " << layout;
    }
    // Layout 2 writes m/z with 6 decimals whatever the display precision.
    Fixture f = golden_fixture(kendrick_csv_calibrant);
    f.settings.mz_decimals = 2;
    EXPECT_EQ(format(f), golden(kendrick_csv_calibrant));
    // The even record's Kendrick mass 506.0134 rounds up to a nominal 507 in the table, while its
    // KMD comes from the nearest integer, 506.
    EXPECT_EQ(kendrick_numbers(kEvenMz).kmd, -13);
}

TEST(KendrickCsv, SeparatorsStandOnlyBeforeEvenRows)
{
    const std::string separator = kKendrickCsvSeparator;
    ASSERT_EQ(separator.size(), 121u);

    Fixture no_even = golden_fixture(kendrick_csv_absolute);
    no_even.even = KendrickList{};
    no_even.spectrum.peak_count = 2;
    // With two peaks and no even records, the table ends on the second odd row and holds no
    // separator.
    std::vector<std::string> l = lines(format(no_even));
    ASSERT_EQ(l.size(), kFirstRow + 2);
    EXPECT_EQ(l.back().rfind("       2,", 0), 0u);
    for (const std::string& line : l)
        EXPECT_NE(line, separator);

    Fixture no_odd = golden_fixture(kendrick_csv_absolute);
    no_odd.odd = KendrickList{};
    no_odd.spectrum.peak_count = 1;
    l = lines(format(no_odd));
    // An empty odd block still leaves both separator lines before the even rows, and the even rows
    // number from 1 again. The even m/z, 506.0134 × 1.0011177, prints with the fixture's five
    // decimals.
    ASSERT_EQ(l.size(), kFirstRow + 3);
    EXPECT_EQ(l[kFirstRow - 1].rfind("Peak Number,", 0), 0u);
    EXPECT_EQ(l[kFirstRow], separator);
    EXPECT_EQ(l[kFirstRow + 1], separator);
    EXPECT_EQ(l[kFirstRow + 2].rfind("       1,  506.57897,", 0), 0u);
}

TEST(KendrickCsv, RowsFollowThePeakCountButNeverPassTheRecords)
{
    Fixture f = golden_fixture(kendrick_csv_absolute);
    // One peak: one odd row, no even block.
    f.spectrum.peak_count = 1;
    std::vector<std::string> l = lines(format(f));
    EXPECT_EQ(l.size(), kFirstRow + 1);
    EXPECT_EQ(l[0].rfind("There were 1 Peaks", 0), 0u);
    // More peaks than records: the three records only.
    f.spectrum.peak_count = 50;
    l = lines(format(f));
    EXPECT_EQ(l.size(), kFirstRow + 5);
}

TEST(KendrickCsv, ResolvingPowerComesFromTheWidthListWhileItHoldsThePeak)
{
    Fixture f = golden_fixture(kendrick_csv_absolute);
    // A newer search left one row: the records of rows 1 and 2 keep their own values (0 and 7).
    f.settings.widths = {0.002};
    const std::vector<std::string> l = lines(format(f));
    // Row 1 takes m/z / width: 300.1234567 / 0.002 = 150061.73. The odd record at peak 2 and the
    // even record at peak 1 have no width left in the one-entry list, so they print their own
    // resolving power.
    EXPECT_NE(l[kFirstRow].find(",  150061.73,"), std::string::npos);
    EXPECT_NE(l[kFirstRow + 1].find(",       0.00,"), std::string::npos);
    EXPECT_NE(l[kFirstRow + 4].find(",       7.00,"), std::string::npos);
}

TEST(KendrickCsv, CalibrantFlagsWalkTheSegmentsAcrossBothBlocks)
{
    const Fixture f = golden_fixture(kendrick_csv_calibrant);
    const KendrickCsvRows rows = kendrick_csv_rows(f.spectrum, f.odd, f.even);
    struct Case {
        std::vector<int> segment_rows;
        std::vector<int> flags;
    };
    // Peak numbers of the rows in order: 1, 3 (odd), 2 (even).
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{1, 2}, {1, 0, 1}},
        {{1, 3}, {1, 1, 0}},
        {{3}, {0, 1, 0}},
        // Segment 0 names a peak that comes later: it waits, and nothing after it is flagged.
        {{2, 1}, {0, 0, 1}},
        {{1, 3, 2, 7}, {1, 1, 1}},
    };
    // Segments are matched in order against the rows in order. A row is flagged when it holds the
    // peak that the current segment names, and only then does the next segment come up. A segment
    // naming a peak that never appears, such as 7, flags nothing.
    for (const Case& c : cases) {
        std::vector<calpair> segments(c.segment_rows.size());
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i].row = c.segment_rows[i];
        EXPECT_EQ(kendrick_calibrant_flags(f.odd, f.even, rows, segments), c.flags);
    }
}

TEST(KendrickCsv, CentreOfMassUsesTheCalibrationAndSaysNanWithoutPeaks)
{
    ScanParams s;
    s.bandwidth = 1000000;
    // bandwidth and points set up the frequency-to-mass conversion that SPt_tomass applies to each
    // peak position.
    s.points = 1 << 20;
    s.domain = domain_frequency_mz;
    const double points[] = {100000.5, 200000.25, 300000.0};
    const double heights[] = {10, 30, 60};
    double expect_num = 0, expect_den = 0;
    for (int i = 0; i < 3; ++i) {
        PeakRecord p;
        p.position = points[i];
        p.height = heights[i];
        s.peaks.push_back(p);
        // The expected value is the height-weighted mean mass: each peak's mass is weighted by its
        // height, and the total is divided by the summed heights, 100 here.
        expect_num += heights[i] * SPt_tomass(points[i], s);
        expect_den += heights[i];
    }
    s.peak_count = 3;
    EXPECT_NEAR(kendrick_centre_of_mass(s), expect_num / expect_den, 1e-9);

    ScanParams empty;
    empty.trap_voltage = 2.0;
    KendrickList none;
    // With no peaks or records, the table is only the header lines and the column header, and the
    // centre of mass prints as nan.
    const std::vector<std::string> l =
        lines(format_kendrick_csv(empty, none, none, KendrickCsvSettings{}));
    ASSERT_EQ(l.size(), kFirstRow);
    EXPECT_EQ(l[0], "There were 0 Peaks found from m/z=     0.00    to m/z=     0.00.");
    EXPECT_EQ(l[1], "POSITIVE ION MODE");
    EXPECT_EQ(l[3], "");  // no detection time
    EXPECT_EQ(l[5], "Center of Mass for the Assigned Window is        nan");
    EXPECT_EQ(l[7], " There were ,0 odd peaks, and ,0 even peaks");
}

TEST(KendrickCsv, AutomaticNamesStripTheLastFourCharacters)
{
    struct Case {
        int auto_name;
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {3, "/data/jobs/run12.dat", "/data/jobs/run12_save3.csv"},
        {1, "/data/jobs/run12.dat", "/data/jobs/run12_preprocessed.csv"},
        {2, "/data/jobs/run12.dat", "/data/jobs/run12_processed.csv"},
        {7, "/data/jobs/run12.dat", "/data/jobs/run12"},
        // A base without an extension loses its own last four characters.
        {1, "/out/job_0042", "/out/job__preprocessed.csv"},
        {3, "a.da", ""},
        {3, "", ""},
    };
    // The suffix follows auto_name: 1 gives _preprocessed.csv, 2 _processed.csv, 3 _save3.csv, and
    // 7 adds nothing. The last four characters go first whether or not they are an extension. A
    // path of exactly four characters, or an empty one, gives an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(kendrick_csv_name(c.auto_name, c.path), c.name) << c.path;
}

class KendrickCsvFile : public ScratchTest {
protected:
    KendrickCsvFile() : ScratchTest("formula") {}
};

TEST_F(KendrickCsvFile, WritesCrLfTextAndLeavesAnUnwritableTargetAlone)
{
    const Fixture f = golden_fixture(kendrick_csv_relative);
    const std::string target = path("run12_save3.csv");
    ASSERT_TRUE(write_kendrick_csv(target, f.spectrum, f.odd, f.even, f.settings));
    std::string text;
    ASSERT_TRUE(read_whole_file(target, text));
    // The file holds exactly the golden bytes, CR LF endings included.
    EXPECT_EQ(text, golden(kendrick_csv_relative));

    // A folder that does not exist, and (where the rights are enforced) one that is read-only.
    EXPECT_FALSE(write_kendrick_csv(path("missing/x.csv"), f.spectrum, f.odd, f.even, f.settings));
    const std::string locked = path("locked");
    ASSERT_EQ(make_folder(locked), 0);
    // 0500 leaves the folder readable but not writable for its owner; folder_writable guards the
    // checks because some accounts ignore those rights, and the rights are restored afterwards.
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    if (!folder_writable(locked)) {
        EXPECT_FALSE(
            write_kendrick_csv(join_path(locked, "x.csv"), f.spectrum, f.odd, f.even, f.settings));
        EXPECT_FALSE(file_exists(join_path(locked, "x.csv")));
    }
    ::chmod(locked.c_str(), 0700);
}

}  // namespace
