#include "batch/batch_hd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/base/files.h"
#include "scratch_test.h"
#include "xlsx_files.h"

namespace {

namespace fs = std::filesystem;
using namespace xlsx_test;

class HdFiles : public ScratchTest {
protected:
    HdFiles() : ScratchTest("batch") {}

    std::string touch(const std::string& relative)
    {
        const fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        EXPECT_EQ(write_text_file_atomic(p.string(), "x"), 0);
        return p.string();
    }
};

// The folders' last four characters order the run, whatever order the listing gives; files
// outside the two levels, other kinds and folders beyond the count are not taken.
TEST_F(HdFiles, OneTraversalListsAndOrdersTheTree)
{
    touch("Day_0003/Scan_0001/c_0001.Z");
    touch("Day_0002/Scan_0011/b_0001.z");  // the pattern in any case
    touch("Day_0002/Scan_0010/a_0002.Z");
    touch("Day_0002/Scan_0010/a_0001.Z");
    touch("Day_0002/Scan_0010/notes.txt");
    touch("Day_0002/top_level.Z");
    touch("Day_0009/Scan_0001/beyond.Z");
    fs::create_directories(dir / "Day_0002/Scan_0010/folder.Z");
    EXPECT_EQ(getNumDir(folder).size(), 3u);

    HdListOptions o;
    o.pattern = hd_file_pattern(true, false, true);
    HdFileList list = BuildFileList(folder, 2, o);
    EXPECT_EQ(static_cast<int>(list.files.size()), GetNumFiles(folder, 2, o));
    // Shuffled on purpose: the order is the sort's alone.
    std::reverse(list.files.begin(), list.files.end());
    SortFileList(list.files);
    const std::vector<std::string> want = {
        path("Day_0002/Scan_0010/a_0001.Z"), path("Day_0002/Scan_0010/a_0002.Z"),
        path("Day_0002/Scan_0011/b_0001.z"), path("Day_0003/Scan_0001/c_0001.Z")};
    EXPECT_EQ(list.files, want);

    // The comparison looks at the last four characters only.
    EXPECT_TRUE(hd_path_before("T/Day_0002/Scan_0010/z.Z", "T/Day_0002/Scan_0011/a.Z"));
    EXPECT_TRUE(hd_path_before("T/Day_0002/Scan_0011/a.Z", "T/Day_0003/Scan_0001/a.Z"));
    EXPECT_FALSE(hd_path_before("T/A_0003/S/x_0001.Z", "T/B_0002/S/x_0001.Z"));
    EXPECT_FALSE(hd_path_before("T/D/S/f.Z", "T/D/S/f.Z"));
}

TEST_F(HdFiles, PatternsOfTheFileKinds)
{
    struct Case {
        bool tavix, xcal, pick;
        const char* name;
        bool taken;
    };
    for (const Case& c :
         {Case{true, false, true, "a.Z", true}, Case{true, false, false, "a.z", true},
          Case{true, false, true, "a.dat", false}, Case{false, true, true, "run.RAW", true},
          Case{false, true, true, "run.raw", true}, Case{false, true, true, "run.mzML", false},
          Case{false, true, false, "run_raw_0001.pks", true},
          Case{false, true, false, "run_raw_01.pks", false},
          Case{false, true, false, "run.raw", false}, Case{false, false, true, "a.Z", false}})
        EXPECT_EQ(hd_name_matches(c.name, hd_file_pattern(c.tavix, c.xcal, c.pick)), c.taken)
            << c.name << " " << hd_file_pattern(c.tavix, c.xcal, c.pick);
}

// "Selected Scans only": the number after "scan" in any case, within the range; files naming no
// scan are reported, not counted.
TEST_F(HdFiles, SelectedScansTakeTheRangeInAnyCase)
{
    for (const char* name : {"x_scan7.Z", "x_Scan6.Z", "x_SCAN10.Z", "x_scan11.Z", "x_scan5.Z",
                             "no_number.Z", "scanner_scan8.Z"})
        touch(std::string("D_0001/S_0001/") + name);
    HdListOptions o;
    o.pattern = "*.Z";
    o.selected_only = true;
    o.first = 6;
    o.last = 10;
    HdFileList list = BuildFileList(folder, 1, o);
    SortFileList(list.files);
    std::vector<std::string> names;
    for (const std::string& f : list.files)
        names.push_back(path_file_name(f));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"scanner_scan8.Z", "x_SCAN10.Z", "x_Scan6.Z",
                                               "x_scan7.Z"}));
    ASSERT_EQ(list.without_scan.size(), 1u);
    EXPECT_EQ(path_file_name(list.without_scan[0]), "no_number.Z");
    int n = 0;
    EXPECT_TRUE(hd_scan_number("run_Scan_12", n) == false);
    EXPECT_TRUE(hd_scan_number("RUNSCAN0012.z", n));
    EXPECT_EQ(n, 12);
}

TEST(HdLookupLine, WritesAndReadsBackTheTargets)
{
    HdTarget t;
    t.min_mz = 512.25;
    t.max_mz = 530.5;
    t.min_charge = 2;
    t.max_charge = 3;
    t.tolerance = 1.5;
    t.n_terminus = 4;
    t.c_terminus = 5;
    t.label = "PEPTIDE";
    const std::string line = hd_lookup_line(t);
    EXPECT_EQ(line, "            512.2500,             530.5000,                2,                "
                    "3,                 1.50,                   4,               5,               "
                    "       PEPTIDE");
    HdTarget back;
    ASSERT_TRUE(parse_hd_lookup_line(line, back));
    EXPECT_DOUBLE_EQ(back.min_mz, 512.25);
    EXPECT_DOUBLE_EQ(back.max_mz, 530.5);
    EXPECT_EQ(back.min_charge, 2);
    EXPECT_EQ(back.max_charge, 3);
    EXPECT_DOUBLE_EQ(back.tolerance, 1.5);
    EXPECT_FALSE(parse_hd_lookup_line("1, 2, 3", back));
    EXPECT_FALSE(parse_hd_lookup_line("", back));
}

// Every numeric field refuses what cannot stand for it, the charges included (NaN would
// otherwise reach an int conversion).
TEST(HdLookupLine, RefusesNonFiniteAndHugeFields)
{
    const std::string fields[5] = {"512.25", "530.5", "2", "3", "1.5"};
    for (int field = 0; field < 5; ++field) {
        for (const char* bad : {"nan", "-nan", "inf", "-inf", "1e300"}) {
            if (std::string(bad) == "1e300" && (field == 0 || field == 1 || field == 4))
                continue;  // a huge but finite m/z or tolerance is the user's to judge
            std::string line;
            for (int i = 0; i < 5; ++i)
                line += (i ? ", " : "") + (i == field ? std::string(bad) : fields[i]);
            line += ", 4, 5, PEPTIDE";
            HdTarget back;
            back.min_charge = -7;
            EXPECT_FALSE(parse_hd_lookup_line(line, back)) << line;
            EXPECT_EQ(back.min_charge, -7) << "a refused line leaves the target alone: " << line;
        }
    }
    HdTarget back;
    EXPECT_TRUE(parse_hd_lookup_line("512.25, 530.5, 2, 3, 1.5, 4, 5, PEPTIDE", back));
}

// The report's bytes: '\n' line ends, the targets in the header, the rows, a final empty line.
TEST(HdReport, HeaderLinesAndRows)
{
    HdTarget t;
    t.min_mz = 100;
    t.max_mz = 200;
    t.min_charge = 1;
    t.max_charge = 2;
    t.tolerance = 2;
    EXPECT_EQ(hd_report_text(t, {}),
              "TAVIX HDX Report v 3.20\n\n"
              "Peaklist were analyzed from 100.00 m/z to 200.00 m/z with a charge state of 1 to "
              "2.\n\n"
              "Mass tolerance selected for this calculation was +/- 2.00% of (1.006174922/Z) m/z "
              "for each occurence of Z\n\n"
              "Filename,Time,Scans Searched,HDX1,HDX2,HDX3,Average HDX,SD,Charge,Neutral Mass\n\n"
              "\n");
    const std::string with_row = hd_report_text(t, {{"a", "b", "c"}});
    EXPECT_EQ(with_row.substr(with_row.size() - 8), "\na,b,c\n\n");
}

class HdSheet : public ::testing::Test {
protected:
    static SheetGrid grid_of(const Book& book)
    {
        SheetReadResult r = read_xlsx_first_sheet_file(write(book));
        EXPECT_TRUE(r.ok) << r.reason;
        return r.grid;
    }
    static std::string write(const Book& book)
    {
        std::string file =
            (fs::temp_directory_path() / ("tavix_hd_sheet_" + std::to_string(::getpid()) + ".xlsx"))
                .string();
        EXPECT_TRUE(book.write(file));
        return file;
    }
    void TearDown() override
    {
        fs::remove(fs::temp_directory_path() /
                   ("tavix_hd_sheet_" + std::to_string(::getpid()) + ".xlsx"));
    }
};

// Rows 3 to 14 filled and 15 empty: twelve targets, every list row for row.
TEST_F(HdSheet, ReadsEveryRowDownToTheFirstEmptyOne)
{
    Book book;
    for (int r = 3; r <= 14; ++r)
        book.rows[r] = target_row(r, 100.0 + r + 0.12345, 110.0 + r, 1.0 + r / 10.0, r % 4 + 1.9) +
                       inline_text("G" + std::to_string(r), "SEQ" + std::to_string(r));
    book.rows[16] = target_row(16, 1, 2, 3, 4);  // below the gap: not read
    const HdSheetTargets t = read_sheet_targets(grid_of(book));
    ASSERT_EQ(t.max_charge.size(), 12u);
    ASSERT_EQ(t.min_mz.size(), 12u);
    ASSERT_EQ(t.max_mz.size(), 12u);
    ASSERT_EQ(t.error.size(), 12u);
    ASSERT_EQ(t.sequence.size(), 12u);
    EXPECT_TRUE(t.skipped_rows.empty());
    EXPECT_EQ(t.min_mz[0].label, "103.123");
    EXPECT_DOUBLE_EQ(t.min_mz[0].value, 103.123);  // the label read back
    EXPECT_EQ(t.max_charge[0].label, "4");         // 3 % 4 + 1.9, truncated
    EXPECT_EQ(t.min_charge[11].label, "3");
    EXPECT_EQ(t.error[11].label, "2.400000");
    EXPECT_EQ(t.sequence[11].label, "SEQ14");
    // The row limit cuts a longer table.
    EXPECT_EQ(read_sheet_targets(grid_of(book), 5).max_charge.size(), 5u);
}

// Texts in the window give 0, G follows its own rule, and a row without a number in N or O is
// left out whole and named, the rows after it kept in step.
TEST_F(HdSheet, TextsAndIncompleteRows)
{
    Book book;
    book.strings = {"<t>text</t>"};
    book.rows[3] = shared("L3", 0) + num("M3", 210) + num("N3", 2) + num("O3", 1) +
                   num("G3", 5);                                    // G a number: no label
    book.rows[4] = target_row(4, 300, 310, 3, 2);                   // G empty: a blank label
    book.rows[5] = num("L5", 400) + num("M5", 410) + num("O5", 3);  // N blank
    book.rows[6] = num("L6", 500) + num("M6", 510) + num("N6", 4) + shared("O6", 0);
    book.rows[7] = target_row(7, 600, 610, 5, 4) + shared("G7", 0);
    const HdSheetTargets t = read_sheet_targets(grid_of(book));
    EXPECT_EQ(t.skipped_rows, (std::vector<int>{5, 6}));
    ASSERT_EQ(t.max_charge.size(), 3u);
    EXPECT_EQ(t.min_mz[0].label, "0.000000");
    EXPECT_DOUBLE_EQ(t.min_mz[0].value, 0.0);
    EXPECT_DOUBLE_EQ(t.max_mz[0].value, 210.0);
    EXPECT_DOUBLE_EQ(t.min_mz[2].value, 600.0);
    EXPECT_DOUBLE_EQ(t.error[2].value, 5.0);
    EXPECT_DOUBLE_EQ(t.max_charge[2].value, 4.0);
    ASSERT_EQ(t.sequence.size(), 2u);
    EXPECT_EQ(t.sequence[0].label, " ");
    EXPECT_EQ(t.sequence[1].label, "text");
}

// ---- the exchange found in the peak lists ----

// An envelope of five peaks at charge z, shifted by `deuterons` D - H steps, with a lone peak
// outside the window and one inside it off the isotope steps.
std::vector<HdPeak> envelope_list(int z, double deuterons, double mono = 649.0)
{
    const double step = 1.006174922 / z;
    const double shift = deuterons * 1.00627675 / z;
    std::vector<HdPeak> peaks{{mono - 20.0, 50.0}};
    const double heights[] = {40, 100, 80, 35, 10};
    for (int k = 0; k < 5; ++k)
        peaks.push_back({mono + shift + k * step, heights[k]});
    peaks.push_back({mono + shift + 0.37 * step, 5.0});
    std::sort(peaks.begin(), peaks.end(), [](HdPeak a, HdPeak b) { return a.mz < b.mz; });
    return peaks;
}

// The charge that gathers the envelope is found within the target's range (a 1+ walk takes every
// second peak of a 2+ envelope and must not win), the lone and stray peaks stay out, and a window
// without two peaks on the steps has no envelope.
TEST(HdExchange, EnvelopeChargeAndCentre)
{
    struct Case {
        int charge, min_charge, max_charge;
        double min_mz, max_mz;
        int found_charge, found_peaks;
    } cases[] = {
        {2, 1, 3, 640, 660, 2, 5},     {3, 1, 4, 640, 660, 3, 5}, {1, 1, 3, 640, 660, 1, 5},
        {2, 1, 1, 640, 660, 1, 2},      // only 1+ allowed: every second peak
        {2, 3, 4, 640, 660, 0, 0},      // no step of 3+ or 4+ fits
        {2, 1, 3, 649.6, 649.9, 0, 0},  // one peak in the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charge * 100 + c.min_charge * 10 + c.max_charge);
        HdTarget t;
        t.min_mz = c.min_mz;
        t.max_mz = c.max_mz;
        t.min_charge = c.min_charge;
        t.max_charge = c.max_charge;
        HdEnvelope e;
        EXPECT_EQ(hd_find_envelope(envelope_list(c.charge, 0.0), t, e), c.found_charge != 0);
        EXPECT_EQ(e.charge, c.found_charge);
        EXPECT_EQ(e.peaks, c.found_peaks);
    }
    HdTarget t;
    t.min_mz = 640;
    t.max_mz = 660;
    t.max_charge = 3;
    HdEnvelope e;
    ASSERT_TRUE(hd_find_envelope(envelope_list(2, 0.0), t, e));
    const double step = 1.006174922 / 2;
    const double centre = 649.0 + step * (0 * 40 + 1 * 100 + 2 * 80 + 3 * 35 + 4 * 10) / 265.0;
    EXPECT_NEAR(e.centroid_mz, centre, 1e-9);
    EXPECT_NEAR(e.neutral_mass, (centre - 1.00727646688) * 2, 1e-9);
}

// A peptide's envelope as a high resolving power resolves it: every 13C/D combination its own
// peak, so that each isotope position holds several peaks a few mDa apart, none of them on the
// D - H step. `exchanged` of eight sites carry a deuteron on average.
std::vector<HdPeak> fine_structure_list(int z, double exchanged)
{
    const double carbon[] = {100, 68, 23, 5};
    std::vector<HdPeak> peaks;
    for (int c = 0; c < 4; ++c)
        for (int d = 0; d <= 8; ++d) {
            // Binomial odds of d of the eight sites exchanged.
            double odds = carbon[c];
            for (int k = 0; k < 8; ++k)
                odds *= k < d ? exchanged / 8 : 1 - exchanged / 8;
            for (int k = 1; k <= d; ++k)
                odds *= (8.0 - d + k) / k;
            peaks.push_back({649.0 + (c * 1.0033548378 + d * 1.00627675) / z, odds});
        }
    std::sort(peaks.begin(), peaks.end(), [](HdPeak a, HdPeak b) { return a.mz < b.mz; });
    return peaks;
}

// Every peak of each isotope position belongs to the envelope: the uptake is the mean number of
// deuterons, whatever the charge and tolerance, and the centre that of the whole list.
TEST(HdExchange, FineStructureCountsEveryPeakOfAPosition)
{
    for (const int z : {2, 3})
        for (const double tolerance : {2.0, 5.0}) {
            SCOPED_TRACE(z * 100 + tolerance);
            HdTarget t;
            t.min_mz = 640;
            t.max_mz = 660;
            t.max_charge = 3;
            t.tolerance = tolerance;
            std::vector<HdFileFinding> findings;
            for (const double exchanged : {0.0, 3.2}) {
                const std::vector<HdPeak> peaks = fine_structure_list(z, exchanged);
                HdEnvelope e;
                ASSERT_TRUE(hd_find_envelope(peaks, t, e));
                EXPECT_EQ(e.charge, z);
                double sum = 0, weighted = 0;
                for (const HdPeak& p : peaks)
                    if (p.height > 0) {
                        sum += p.height;
                        weighted += p.height * p.mz;
                    }
                EXPECT_NEAR(e.centroid_mz, weighted / sum, 1e-6);
                findings.push_back({"/x/T/Day_0001/Exch_0000/a.Z", 0, {e}});
            }
            EXPECT_EQ(hd_result_rows(findings)[1][3], "3.20");
        }
}

// The rows of a run: uptake against the first file, three scans at most listed, average and SD
// over every scan, a file without the envelope named as such.
TEST(HdExchange, ResultRowsGiveTheUptakeAgainstTheFirstFile)
{
    HdTarget t;
    t.min_mz = 640;
    t.max_mz = 660;
    t.max_charge = 3;
    auto scan = [&t](double deuterons) {
        HdEnvelope e;
        EXPECT_TRUE(hd_find_envelope(envelope_list(2, deuterons), t, e));
        return e;
    };
    const std::vector<HdFileFinding> findings = {
        {"/x/T/Day_0001/Exch_0000/a_scan7.Z", 0, {scan(0.0)}},
        {"/x/T/Day_0001/Exch_0010/b_scan8.Z", 0, {scan(4.5)}},
        {"/x/T/Day_0002/Exch_0060/c_scan7.Z", 0, {HdEnvelope{}}},
        {"/x/T/Day_0002/late,run/d.raw", 0, {scan(8.0), scan(8.5), scan(9.0), scan(9.5)}},
    };
    const std::vector<std::vector<std::string>> rows = hd_result_rows(findings);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 10u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Day_0001/Exch_0000/a_scan7.Z", "0", "1", "0.00",
                                                 "", "", "0.00", "", "2", rows[0][9]}));
    EXPECT_NEAR(std::stod(rows[0][9]),
                (649.0 + 1.006174922 / 2 * 405.0 / 265.0 - 1.00727646688) * 2, 1e-4);
    EXPECT_EQ(rows[1][1], "10");
    EXPECT_EQ(rows[1][3], "4.50");
    EXPECT_EQ(rows[1][6], "4.50");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Day_0002/Exch_0060/c_scan7.Z", "60", "1",
                                                 "not found", "", "", "", "", "", ""}));
    // A name with a comma is quoted; a folder without a trailing number gives its name.
    EXPECT_EQ(rows[3][0], "\"Day_0002/late,run/d.raw\"");
    EXPECT_EQ(rows[3][1], "\"late,run\"");
    EXPECT_EQ(rows[3][2], "4");
    EXPECT_EQ(
        (std::vector<std::string>{rows[3][3], rows[3][4], rows[3][5], rows[3][6], rows[3][7]}),
        (std::vector<std::string>{"8.00", "8.50", "9.00", "8.75", "0.65"}));
}

// The neutral mass does not depend on the charge: every envelope is read against one reference,
// the first file's, whatever charge its ions carry, and a row at a charge the reference was not
// seen at names the reference's. Unexchanged at 2+; 4 deuterons at 2+ and 3+; 8 at 3+. Without
// an envelope in the first file no later file stands in for it.
TEST(HdExchange, OneReferenceForEveryCharge)
{
    HdTarget t;
    t.min_mz = 400;
    t.max_mz = 700;
    t.min_charge = 2;
    t.max_charge = 3;
    constexpr double kProton = 1.00727646688;
    const double neutral = (649.0 - kProton) * 2;
    auto scan = [&](int z, double deuterons) {
        HdEnvelope e;
        EXPECT_TRUE(hd_find_envelope(envelope_list(z, deuterons, neutral / z + kProton), t, e));
        EXPECT_EQ(e.charge, z);
        return e;
    };
    const HdFileFinding later[] = {
        {"/x/T/Day_0001/Exch_0010/b.raw", 0, {scan(2, 4.0), scan(3, 4.0)}},
        {"/x/T/Day_0001/Exch_0020/c.raw", 0, {scan(3, 8.0)}},
    };
    // Uptakes, average, SD and charge of each row.
    auto cells = [](const std::vector<std::string>& row) {
        return std::vector<std::string>(row.begin() + 3, row.begin() + 9);
    };
    using Cells = std::vector<std::string>;

    const auto rows =
        hd_result_rows({{"/x/T/Day_0001/Exch_0000/a.raw", 0, {scan(2, 0.0)}}, later[0], later[1]});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(cells(rows[0]), (Cells{"0.00", "", "", "0.00", "", "2"}));
    EXPECT_EQ(cells(rows[1]), (Cells{"4.00", "4.00", "", "4.00", "0.00", "2 3 (reference at 2)"}));
    EXPECT_EQ(cells(rows[2]), (Cells{"8.00", "", "", "8.00", "", "3 (reference at 2)"}));
    EXPECT_NEAR(std::stod(rows[1][9]), std::stod(rows[2][9]) - 4 * 1.00627675, 1e-3);

    const auto unreferenced =
        hd_result_rows({{"/x/T/Day_0001/Exch_0000/a.raw", 0, {HdEnvelope{}}}, later[0], later[1]});
    ASSERT_EQ(unreferenced.size(), 3u);
    EXPECT_EQ(cells(unreferenced[0]), (Cells{"not found", "", "", "", "", ""}));
    EXPECT_EQ(cells(unreferenced[1]), (Cells{"no reference", "", "", "", "", "2 3"}));
    EXPECT_EQ(cells(unreferenced[2]), (Cells{"no reference", "", "", "", "", "3"}));
    EXPECT_EQ(unreferenced[2][9], rows[2][9]);
}

}  // namespace
