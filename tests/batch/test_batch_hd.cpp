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

}  // namespace
