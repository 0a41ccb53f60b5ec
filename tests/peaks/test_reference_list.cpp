/*
 * Tests the calibration reference-list code: parsing mass lists from text and files, the
 * file-choosing OpenCalFile path with its popups, matching measured peaks to reference masses in
 * ppm or m/z, and writing tables back as CSV and reference lists. File tests write into a per-test
 * folder that TempDir creates and removes. Popups are scripted through PopupResponder, whose
 * queued answers are consumed in the order the code under test asks for them. The golden-file test
 * compares written output byte for byte with fixtures, so any change to a writer's format must
 * come with new fixtures.
 */
#include "peaks/reference_list.h"

#include "platform/base/memory_guard.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so CR LF line ends survive the byte-for-byte comparison with the golden
// files; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Golden files live in the calibration folder under the fixture root the build supplies as
// TAVIX_FIXTURES.
fs::path fixture(const char* name) { return fs::path(TAVIX_FIXTURES) / "calibration" / name; }

struct TempDir {
    fs::path path;
    TempDir()
    {
        // The name joins gtest's random seed and the current test's name, so each test gets its
        // own folder; removing it first clears anything left from a run that ended before the
        // destructor ran.
        path = fs::temp_directory_path() /
               ("tavix_ref_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Runs when the test body returns, including after a failed ASSERT, so written files never
    // outlive the test.
    ~TempDir() { fs::remove_all(path); }
};

// The table the golden files were written from: three fitted rows and one left unassigned.
CalibrationTable golden_table()
{
    // Row 3's theoretical mass of 0.0 leaves it unassigned, so reading the written list back skips
    // it, and its NaN field checks how the CSV writer prints a missing value.
    CalibrationTable t(4);
    t[0] = {3, 158730.158730, 300.2, 300.200123, 0.409727, 1234.5, 55.25, 120.125};
    t[1] = {7, 91047.3362, 524.2648, 524.264512, -0.549327, 98765.4321, 100.0, 1500.0};
    t[2] = {12, 60002.5, 794.1234567891234, 794.123, -0.575046, 0.0001, 0.5, 3.0};
    t[3] = {15, 55000.0, 0.0, 866.3, std::nan(""), 12.0, 1.0, 0.0};
    return t;
}

}  // namespace

TEST(ReferenceList, SkipsCommentsShortLinesZeroAndText)
{
    // Only 524.2648 survives: the comment and header lines do not start with a number, 12 is too
    // short to count, 0 is skipped and abcdef is text.
    const std::string text = "; Calibration file\n[masses]\n12\n524.2648\n0\nabcdef\n";
    EXPECT_EQ(parse_reference_list(text, 100), (std::vector<double>{524.2648}));

    // Each case gives the text, the maximum number of masses to keep, and the masses expected; 250
    // blanks plus 512.5 would be 255 characters, so 612.5 still ends inside the window while 512.5
    // after 260 blanks is never seen.
    struct Case {
        const char* name;
        std::string text;
        int max;
        std::vector<double> want;
    } cases[] = {
        {"CR LF, blanks before the number, text after it",
         "  300.2 C10H20\r\n\t414.5\r\n",
         100,
         {300.2, 414.5}},
        {"the caller's capacity", "100.5\n200.5\n300.5\n", 2, {100.5, 200.5}},
        {"last line without a line end", "100.5\n200.25", 10, {100.5, 200.25}},
        {"signs and exponents", "+150.5\n-20.5\n1.5e3\n", 10, {150.5, -20.5, 1500.0}},
        {"nothing a number can be made of", "+-12.5\n...\ninf\nnan\n1e999\n", 10, {}},
        {"only the first 255 characters count",
         std::string(260, ' ') + "512.5\n" + std::string(250, ' ') + "612.5\n",
         10,
         {612.5}},
    };
    for (const Case& c : cases) {
        // Labels a failure with its case name, since every case shares one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_reference_list(c.text, c.max), c.want);
    }
}

TEST(ReferenceList, OpenCalFileAsksAndReads)
{
    TempDir dir;
    const fs::path ref = dir.path / "mix.ref";
    // A leading comment line and CR LF line ends, as the writer produces them.
    std::ofstream(ref, std::ios::binary) << "; Calibration file for TAVIX analysis\r\n"
                                            "300.2\r\n524.2648\r\n794.1234\r\n";
    // Queued answers, used in order: a cancelled dialog, a path that does not exist, then the real
    // list for each of the two successful reads.
    PopupResponder popups;
    popups.file_cancel();
    popups.file((dir.path / "missing.ref").string());
    popups.file(ref.string());
    popups.file(ref.string());

    // Sentinels: count and masses must come through every -1 return unchanged.
    int count = -7;
    std::vector<double> masses{1.0};
    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), -1);  // cancelled
    EXPECT_EQ(count, -7);
    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), -1);  // cannot be opened
    EXPECT_EQ(popups.last().title, "Calibration error");
    EXPECT_EQ(popups.last().text, "Could not open calibration data file");
    EXPECT_EQ(masses, (std::vector<double>{1.0}));

    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(masses, (std::vector<double>{300.2, 524.2648, 794.1234}));
    // A maximum of 2 keeps only the first two masses, and count reports 2.
    EXPECT_EQ(OpenCalFile(count, masses, 2), 1);
    EXPECT_EQ(count, 2);

    // The first logged popup is the file dialog opened by the first call.
    auto log = popups.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].kind, "file");
    EXPECT_EQ(log[0].title, "Choose calibration reference file to use");
}

TEST(ReferenceMatching, ToleranceInPpmOrMz)
{
    // Units 1 compares in ppm of the reference and units 0 in plain m/z: 500.0004 against 500.0 is
    // 0.0004 / 500 = 0.8 ppm, inside a 1 ppm limit, while 500.0006 is 1.2 ppm and passes only with
    // the limit of 2.
    struct Case {
        double measured, reference, limit;
        int units;
        bool match;
    } cases[] = {
        {500.0004, 500.0, 1.0, 1, true},   // 0.8 ppm
        {500.0006, 500.0, 1.0, 1, false},  // 1.2 ppm
        {499.9996, 500.0, 1.0, 1, true},  {499.9994, 500.0, 1.0, 1, false},
        {500.0006, 500.0, 2.0, 1, true},  {500.009, 500.0, 0.01, 0, true},  // m/z units
        {500.011, 500.0, 0.01, 0, false}, {499.991, 500.0, 0.01, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(masses_match(c.measured, c.reference, c.limit, c.units), c.match);
    }
}

TEST(ReferenceMatching, EachReferenceChecksItsClosestPeak)
{
    // The result holds one flag per peak, set where a reference picked that peak as its closest
    // and it lies within the limit: 300.0002 picks 300.0001 at about 0.33 ppm, and 524.2649 picks
    // 524.2650 (0.0001 away) over 524.2646 (0.0003 away).
    const std::vector<double> peaks{300.0001, 400.0, 524.2646, 524.2650, 700.0};
    // 524.2649 and 524.2651 both pick 524.2650; 600.0 matches nothing.
    const std::vector<double> refs{300.0002, 524.2649, 524.2651, 600.0};
    std::vector<bool> checked = match_references_to_peaks(refs, peaks, 1.0, 1);
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false, true, false}));

    // Equally close peaks: the first one is checked.
    checked = match_references_to_peaks({300.5}, {300.25, 300.75}, 1.0, 0);
    EXPECT_EQ(checked, (std::vector<bool>{true, false}));

    // With a 0.5 m/z limit, 400.4 picks 400.0, which is 0.4 away.
    checked = match_references_to_peaks({400.4}, peaks, 0.5, 0);
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, false}));
    // With no peaks the result is empty, not one flag per reference.
    EXPECT_EQ(match_references_to_peaks(refs, {}, 1.0, 1), std::vector<bool>{});
}

TEST(ReferenceMatching, AssignFillsOnlyUnassignedRowsWithTheClosestReference)
{
    CalibrationTable t(4);
    t[0].measured = 524.2650;  // two candidates: the closer wins
    t[1].measured = 300.2001;
    t[1].theoretical = 300.1;  // already assigned: kept
    t[2].measured = 794.12;    // nothing within 1 ppm
    t[3].measured = 600.0;
    t[3].theoretical = 0.4;  // "not above 0.5" counts as unassigned
    const std::vector<double> refs{524.2648, 524.2651, 300.2, 794.2, 600.0002};
    // Only rows whose theoretical is not above 0.5 are filled, each with the reference closest to
    // its measured mass and within the limit: 524.2651 is 0.0001 from 524.2650 against 0.0002 for
    // 524.2648, and 794.12 lies about 100 ppm from 794.2, so row 2 stays 0.
    assign_theoretical_masses(t, refs, 1.0, 1);
    EXPECT_EQ(t[0].theoretical, 524.2651);
    EXPECT_EQ(t[1].theoretical, 300.1);
    EXPECT_EQ(t[2].theoretical, 0.0);
    EXPECT_EQ(t[3].theoretical, 600.0002);

    // Equally close references: the first in list order stays.
    CalibrationTable u(1);
    u[0].measured = 500.0;
    // 500.25 and 499.75 are both 0.25 from 500.0, inside the 0.5 m/z limit.
    assign_theoretical_masses(u, {500.25, 499.75}, 0.5, 0);
    EXPECT_EQ(u[0].theoretical, 500.25);
}

// When no checked peak matched its series mass, the user reads the limit and how near the
// closest peak came, in the units of the match and never rounded onto the limit.
TEST(ReferenceMatching, NoMatchSaysHowNearTheClosestCame)
{
    // Row 0 is 3 ppm above 400 and row 1 is 1.2 ppm above 500, so the smallest distance to any
    // ladder mass is 1.2 ppm, or 500 x 1.2e-6 = 0.0006 in m/z units.
    CalibrationTable t(2);
    t[0].measured = 400.0 * (1 + 3.0e-6);
    t[1].measured = 500.0 * (1 + 1.2e-6);
    const std::vector<double> ladder{400.0, 450.0, 500.0};
    EXPECT_NEAR(closest_reference_distance(t, ladder, 1), 1.2, 1e-6);
    EXPECT_NEAR(closest_reference_distance(t, ladder, 0), 500.0 * 1.2e-6, 1e-9);
    // An empty table or an empty ladder has no distance to report and gives NaN.
    EXPECT_TRUE(std::isnan(closest_reference_distance({}, ladder, 1)));
    EXPECT_TRUE(std::isnan(closest_reference_distance(t, {}, 1)));

    // Both numbers are printed in the units of the match; a whole limit keeps one decimal, 1.04
    // stays 1.04, and a NaN distance drops the closing clause.
    const struct {
        double limit;
        int units;
        double closest;
        const char* text;
    } cases[] = {
        {1.0, 1, 1.2,
         "No checked peak lies within 1.0 ppm (AUTOCALMASSERRORLIMIT in dadereri.ini) of its "
         "series mass; the closest is 1.2 ppm off"},
        {1.0, 1, 1.04,
         "No checked peak lies within 1.0 ppm (AUTOCALMASSERRORLIMIT in dadereri.ini) of its "
         "series mass; the closest is 1.04 ppm off"},
        {0.25, 0, 0.3,
         "No checked peak lies within 0.25 m/z (AUTOCALMASSERRORLIMIT in dadereri.ini) of its "
         "series mass; the closest is 0.3 m/z off"},
        {2.0, 1, std::numeric_limits<double>::quiet_NaN(),
         "No checked peak lies within 2.0 ppm (AUTOCALMASSERRORLIMIT in dadereri.ini) of its "
         "series mass"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(no_series_match_text(c.limit, c.units, c.closest), c.text) << c.closest;
}

TEST(ReferenceListWriter, MassesReadBackExactlyWithoutExponents)
{
    // A sum with no short decimal form, tiny and huge magnitudes and a repeating fraction: each
    // must print with no exponent and parse back through strtod to the identical double.
    const double values[] = {524.2648,  0.1 + 0.2,         1e-7, 123456789012.5,
                             1.0 / 3.0, 794.1234567891234, 1e22, 100.0};
    for (double v : values) {
        const std::string s = format_reference_mass(v);
        SCOPED_TRACE(s);
        EXPECT_EQ(s.find_first_of("eE"), std::string::npos);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v);
    }
    // Short values come out in their shortest form, and whole numbers keep ".0".
    EXPECT_EQ(format_reference_mass(524.2648), "524.2648");
    EXPECT_EQ(format_reference_mass(100.0), "100.0");
    EXPECT_EQ(format_reference_mass(2.0), "2.0");
}

// Every list the panel writes reads back whole: whole masses under 100 used to come out as
// "2" or "50", which the reader skips as too short, and extreme values ran past the 255
// characters the reader looks at.
TEST(ReferenceListWriter, ListsReadBackWholeOverTheWritersRange)
{
    // Every whole mass from 1 to 99 plus extremes such as denormals, negatives and the largest
    // doubles; all must read back as the same doubles in the same order, and each formatted string
    // must be between 3 and 255 characters for the reader to take it.
    std::vector<double> values;
    for (int m = 1; m <= 99; ++m)
        values.push_back(m);
    for (double v :
         {0.5, -2.0, -0.001, 524.2648, 1.0 / 3.0, 0.1 + 0.2, 1e-7, 5e-324, 2.2e-308, 1e22, 1e300,
          std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 123456789012.5})
        values.push_back(v);
    CalibrationTable table(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        table[i].theoretical = values[i];
    TempDir dir;
    const fs::path ref = dir.path / "range.ref";
    ASSERT_TRUE(write_reference_list(ref.string(), table));
    std::vector<double> masses;
    ASSERT_EQ(read_reference_list(ref.string(), 1000, masses), 1);
    EXPECT_EQ(masses, values);
    for (double v : values) {
        const std::string s = format_reference_mass(v);
        EXPECT_GE(s.size(), 3u) << s;
        EXPECT_LE(s.size(), 255u) << s;
    }
}

// A file of zeros, or one endless line, is no reference list: refused at once with a message.
TEST(ReferenceList, FileOfZerosIsRefusedWithAMessage)
{
    TempDir dir;
    const fs::path zeros = dir.path / "zeros.ref";
    // 300000 zero bytes make one line with no line end, longer than the 64 KiB the popup names;
    // the reader returns -2 and leaves the masses as they were.
    std::ofstream(zeros, std::ios::binary) << std::string(300000, '\0');
    std::vector<double> masses{1.0};
    EXPECT_EQ(read_reference_list(zeros.string(), kRefListLoadMax, masses), -2);
    EXPECT_EQ(masses, std::vector<double>{1.0});

    // Through OpenCalFile the -2 becomes -1 with an error popup, and count keeps its sentinel.
    PopupResponder popups;
    popups.file(zeros.string());
    int count = -7;
    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), -1);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(popups.last().title, "Calibration error");
    EXPECT_NE(popups.last().text.find("longer than 64 KiB"), std::string::npos);
}

// A list in the "NAME m/z charge formula" layout is no reference list here: it yields no mass,
// and the user choosing it is told why instead of calibrating against nothing.
TEST(ReferenceList, AListWithoutMassesAtLineStartsIsRefusedWithItsReason)
{
    TempDir dir;
    const fs::path ref = dir.path / "named.ref";
    // Every line starts with a name, not a number, so reading succeeds with status 1 and an empty
    // list.
    std::ofstream(ref, std::ios::binary) << "# name m/z charge formula\r\n"
                                            "C2H4O2 60.020574 1 C2H4O2\r\n"
                                            "caffeine 195.087652 1 C8H11N4O2\r\n";
    std::vector<double> masses{1.0};
    EXPECT_EQ(read_reference_list(ref.string(), kRefListLoadMax, masses), 1);
    EXPECT_TRUE(masses.empty());

    PopupResponder popups;
    popups.file(ref.string());
    int count = -7;
    masses = {1.0};
    // OpenCalFile treats the empty list as an error: count and masses keep their sentinels and the
    // message names the file.
    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), -1);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(masses, std::vector<double>{1.0});
    EXPECT_EQ(popups.last().title, "Calibration error");
    EXPECT_EQ(popups.last().text, "No m/z values were read from " + ref.string() +
                                      ": each line must begin with the m/z");
}

// Running out of memory while reading a list: a message naming the file, the masses kept.
TEST(ReferenceList, AllocationFailureKeepsTheMassesAndSaysSo)
{
    TempDir dir;
    const fs::path ref = dir.path / "a.ref";
    std::ofstream(ref, std::ios::binary) << "300.2\n";
    PopupResponder popups;
    popups.file(ref.string());
    // Every allocation through the hook now throws bad_alloc; the hook is cleared right after the
    // call, since the checks before it are EXPECTs that never return early.
    set_allocation_test_hook([](std::size_t) { throw std::bad_alloc(); });
    int count = -7;
    std::vector<double> masses{1.0};
    EXPECT_EQ(OpenCalFile(count, masses, kRefListLoadMax), -1);
    set_allocation_test_hook(nullptr);
    EXPECT_EQ(masses, std::vector<double>{1.0});
    EXPECT_EQ(popups.last().title, "Error");
    // 6 bytes is the size of the file, "300.2\n".
    EXPECT_EQ(popups.last().text, "not enough memory to open " + ref.string() + " (6 bytes)");
}

TEST(CalibrationFiles, MatchTheGoldenFiles)
{
    const CalibrationTable t = golden_table();
    TempDir dir;
    const fs::path csv = dir.path / "table.csv";
    const fs::path ref = dir.path / "table.ref";
    // Both outputs must equal the fixtures byte for byte, so a format change in either writer
    // needs new golden files.
    ASSERT_TRUE(write_calibration_csv(csv.string(), t));
    ASSERT_TRUE(write_reference_list(ref.string(), t));
    EXPECT_EQ(read_file(csv), read_file(fixture("table.csv")));
    EXPECT_EQ(read_file(ref), read_file(fixture("table.ref")));

    // The list reads back the same masses (the unassigned row's 0 is skipped).
    std::vector<double> masses;
    ASSERT_EQ(read_reference_list(ref.string(), kRefListLoadMax, masses), 1);
    EXPECT_EQ(masses, (std::vector<double>{300.2, 524.2648, 794.1234567891234}));

    // Writing again replaces the file and leaves no temporary files behind.
    CalibrationTable one(t.begin(), t.begin() + 1);
    // Rewriting with the first row alone replaces the file whole.
    ASSERT_TRUE(write_reference_list(ref.string(), one));
    EXPECT_EQ(read_file(ref), "; Calibration file for TAVIX analysis\r\n300.2\r\n");
    // Exactly table.csv and table.ref remain, so the writer left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

    // A path inside a folder that does not exist makes the CSV writer return false.
    EXPECT_FALSE(write_calibration_csv((dir.path / "no such folder" / "t.csv").string(), t));
}
