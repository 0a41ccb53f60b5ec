/*
 * Tests Change_TAVIX_Calibration_Go and Change_Odyssey_Calibration_Go, which write a copy of a
 * data file carrying new calibration coefficients, along with the helpers format_coefficient and
 * calibration_parameters_given. Each test builds a file with TavixBytes or OdysseyBytes in a
 * scratch folder and runs a copy. It then checks the copy byte for byte and also reads it back
 * with Get_Tavix_Data or Get_Odyssey_Data. The fixture sets and restores the shared winzip_on,
 * winzip_path and temp_dir state, so packed .Z files go through the archiver and their unpacked
 * intermediates can be checked as removed. PopupResponder answers the dialogs from queued confirm
 * answers and logs every message shown, which the tests inspect.
 */
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/recalibrated_copy.h"
#include "datafiles/tavix_reader.h"
#include "odyssey_files.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Coefficients written by most copies below. Their fractions .25 and .125 are exact in binary, so
// the expected header text and the values read back can be compared with plain equality.
constexpr double new_a = 107435123.25;
constexpr double new_b = -2750000000.125;

// A version 4 header with CR LF endings, the coefficient lines among the others.
TavixBytes v4_file(const std::vector<float>& samples)
{
    // The header opens with an empty line and ends every line in CR LF. The samples follow
    // directly after the Data: marker.
    TavixBytes b;
    b.line("", "\r\n")
        .line("Halvoran Data File v4.00", "\r\n")
        .line("Storage Type: float", "\r\n")
        .line("Data Points: " + std::to_string(samples.size()), "\r\n")
        .line("Bandwidth: 2000000", "\r\n")
        .line("Source Coeff0: 47536770.867829", "\r\n")
        .line("Source Coeff1: -3379711463.376564", "\r\n")
        .line("Trap Voltage: 1.5", "\r\n")
        .line("Data:", "\r\n")
        .samples(samples);
    return b;
}

class RecalibratedCopy : public ::testing::Test {
protected:
    // winzip_on starts at 0 so plain paths are not taken as packed. temp_dir points at tmp, so
    // each packed test can assert that its unpacked intermediates were cleaned from there.
    void SetUp() override
    {
        winzip_on = 0;
        winzip_path.clear();
        temp_dir = tmp.path();
    }
    // Clearing the shared state keeps any archiver setting from leaking into later tests,
    // including the CoefficientText tests that use no fixture.
    void TearDown() override
    {
        winzip_on = 0;
        winzip_path.clear();
        temp_dir.clear();
    }
    int tavix(const std::string& source, std::string output = {})
    {
        // An empty output means the source's name plus ".new", which the first test expects as the
        // copy's name.
        if (output.empty())
            output = source + ".new";
        last_output = output;
        // The call may rewrite output. For a packed run.dat.Z it settles on run.dat.new, so
        // last_output is taken again after the call.
        int rc = Change_TAVIX_Calibration_Go(source, output, new_a, new_b);
        last_output = output;
        return rc;
    }
    // data holds sources and copies, tmp serves as temp_dir, and tools holds the archivers written
    // by a test.
    ScratchDir data, tmp, tools;
    PopupResponder popups;
    std::string last_output;
};

// Only the two coefficient lines change, each becoming keyword, colon and the new number with no
// blank. No dialog appears, and the samples read back unchanged.
TEST_F(RecalibratedCopy, TavixCopyDiffersOnlyInTheCoefficientLines)
{
    const auto samples = ramp_floats(100);
    const std::string source = v4_file(samples).write(data.file("run.dat"));
    ASSERT_EQ(tavix(source), 0);
    EXPECT_EQ(last_output, source + ".new");
    std::string expected = read_all(source);
    // Replaces the first occurrence only; each coefficient text appears once in v4_file.
    const auto swap = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    swap("Source Coeff0: 47536770.867829", "Source Coeff0:107435123.25");
    swap("Source Coeff1: -3379711463.376564", "Source Coeff1:-2750000000.125");
    EXPECT_EQ(read_all(source + ".new"), expected);
    EXPECT_TRUE(popups.log().empty());

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(source + ".new", &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    EXPECT_EQ(rec.cal_b, new_b);
    EXPECT_EQ(rec.data, samples);
}

// A coefficient sharing its line with another keyword keeps what stands before and after its
// number: the copy still holds its point count, and copying the copy with the same
// coefficients changes nothing.
TEST_F(RecalibratedCopy, CoefficientSharingItsLineKeepsTheRestOfTheLine)
{
    struct Case {
        const char* line;
        const char* copied;
    };
    // Each case puts a coefficient before, after or inside another keyword's text on one line.
    // Only the number after the coefficient's colon is swapped.
    for (const Case& c : {
             Case{"Data Points: 4 Source Coeff0: -337",
                  "Data Points: 4 Source Coeff0:107435123.25"},
             Case{"Source Coeff0: 47536770.867Data Points: 4",
                  "Source Coeff0:107435123.25Data Points: 4"},
             // Digits after the old number would run into the new one: a blank keeps them apart.
             Case{"Source Coeff0: inf7 Data Points: 4",
                  "Source Coeff0:107435123.25 7 Data Points: 4"},
             Case{"Source Coeff1: x Data Points: 4",
                  "Source Coeff1:-2750000000.125 x Data Points: 4"},
         }) {
        SCOPED_TRACE(c.line);
        TavixBytes b;
        b.lines({"TAVIX Data File v3", "Storage Type: float", c.line, "Data:"})
            .samples(ramp_floats(4));
        const std::string source = b.write(data.file("shared.dat"));
        // Outputs left by the previous case are removed, since an existing output is replaced only
        // on a confirmation and none is queued here.
        delete_file(source + ".new");
        delete_file(source + ".new.new");
        ASSERT_EQ(tavix(source), 0);
        const std::string copy = read_all(source + ".new");
        // These lines end in LF because lines() is given no ending, so the rewritten line must be
        // followed by "\n".
        EXPECT_NE(copy.find(std::string(c.copied) + "\n"), std::string::npos) << copy;
        ScanParams rec;
        ASSERT_EQ(Get_Tavix_Data(source + ".new", &rec), 0);
        EXPECT_EQ(rec.data, ramp_floats(4));
        // Copying the copy with the same coefficients must give identical bytes, so the rewrite
        // reaches a fixed point after one pass.
        ASSERT_EQ(tavix(source + ".new"), 0);
        EXPECT_EQ(read_all(source + ".new.new"), copy);
    }
}

// Whatever follows the header is copied byte for byte: 64-bit samples, 16-bit samples and
// the partner block of an SED collection, and counts far above what the file holds.
TEST_F(RecalibratedCopy, EverythingAfterTheHeaderIsCopiedWhole)
{
    // Eight-byte samples followed by a second Data: block. find() below locates the first marker,
    // so the whole second block counts as tail.
    TavixBytes f64;
    f64.lines({"TAVIX Data File v4", "Storage Type: double", "Collection Mode: SED",
               "Data Points: 5", "Source Coeff0: 1", "Source Coeff1: 2", "Data:"})
        .samples(ramp_doubles(5))
        .line("")
        .line("Data:")
        .samples(ramp_doubles(5));
    TavixBytes i16;
    i16.lines({"TAVIX Data File v3", "Storage Type: int", "Data Points: 7", "Data:"})
        .samples(ramp_int16(7));
    TavixBytes big;
    // The count of 32000000 against three samples present shows the copy does not check the count
    // against the bytes that follow.
    big.lines({"TAVIX Data File v4", "Data Points: 32000000", "Source Coeff0: 1", "Data:"})
        .samples(ramp_floats(3));
    for (const TavixBytes* b : {&f64, &i16, &big}) {
        const std::string source = b->write(data.file("whole.dat"));
        fs::remove(source + ".new");
        ASSERT_EQ(tavix(source), 0);
        const std::string copy = read_all(source + ".new");
        const std::string original = read_all(source);
        // The tail starts just past the first "Data:\n", 6 bytes. The copy must end with exactly
        // those bytes even though its header may differ in length.
        const std::size_t tail = original.find("Data:\n") + 6;
        // Guards the substr below against a copy shorter than the tail.
        ASSERT_GE(copy.size(), original.size() - tail);
        EXPECT_EQ(copy.substr(copy.size() - (original.size() - tail)), original.substr(tail));
    }
}

TEST_F(RecalibratedCopy, BadTavixFilesAreRefusedAndLeaveNoCopy)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"not a data file", "Something else\nData Points: 3\nData:\n",
         "Not Valid TAVIX Data File Format"},
        {"frequency file", "Halvoran Frequency Datafile v1\nData:\n",
         "Not Valid TAVIX Data File Format"},
        {"only empty lines", "\n\r\n\n", "Not Valid TAVIX Data File Format"},
        {"no data marker", "TAVIX Data File v4\nData Points: 3\nSource Coeff0: 1\n",
         "No Data Marker Found"},
        {"no count", "TAVIX Data File v4\nSource Coeff0: 1\nData:\nxxxx",
         "No Data Count Specified"},
        {"zero count", "TAVIX SWIFT File\nData Points: 0\nData:\nxxxx", "No Data Count Specified"},
        // A line without an end is not read whole: the bound of every text reader holds.
        {"endless first line", "TAVIX Data File v4" + std::string(200000, '\0'),
         "Not Valid TAVIX Data File Format"},
        {"endless header line", "TAVIX Data File v4\nData Points: 3\n" + std::string(200000, ' '),
         "Not Valid TAVIX Data File Format"},
    };
    for (const Case& c : cases) {
        // raw() writes the bytes as given, with no header of its own.
        const std::string source = TavixBytes().raw(c.bytes).write(data.file("bad.dat"));
        popups.clear_log();
        EXPECT_EQ(tavix(source), -1) << c.what;
        EXPECT_EQ(popups.last().title, "File Input Error") << c.what;
        EXPECT_EQ(popups.last().text, c.message) << c.what;
        // A refused copy leaves only the source in the folder, with no partial .new.
        EXPECT_EQ(data.entries(), std::vector<std::string>{"bad.dat"}) << c.what;
    }
    // A source that cannot be opened is no question of format: the message says why.
    EXPECT_EQ(tavix(data.file("gone.dat")), -1);
    // The message carries the path and the system's reason, here the text for a missing file.
    EXPECT_EQ(popups.last().text, "The file cannot be opened:\n" + data.file("gone.dat") +
                                      ": No such file or directory");
}

TEST_F(RecalibratedCopy, PackedTavixFileIsRepackedAndTheRestCleanedUp)
{
    const auto samples = ramp_floats(50);
    const std::string plain = v4_file(samples).write(data.file("run.dat"));
    // zip1 packs run.dat into run.dat.Z in the same folder; the plain file is then removed so only
    // the archive is left as source.
    ASSERT_EQ(zip1(plain, data.path()), 0);
    fs::remove(plain);
    winzip_on = 1;
    ASSERT_EQ(tavix(data.file("run.dat.Z")), 0);
    // The output name drops the .Z of the source before adding .new.
    EXPECT_EQ(last_output, data.file("run.dat.new"));
    // After repacking, the unpacked copy is gone. The archive run.dat.new.Z holds a single entry
    // under the unpacked name.
    EXPECT_FALSE(fs::exists(data.file("run.dat.new")));
    ArchiveEntryInfo entry;
    ASSERT_EQ(archive_first_entry(data.file("run.dat.new.Z"), entry), 0);
    EXPECT_EQ(entry.name, "run.dat.new");
    EXPECT_EQ(entry.entry_count, 1);
    EXPECT_TRUE(tmp.entries().empty());
    // The folder holds exactly run.dat.Z and run.dat.new.Z.
    EXPECT_EQ(data.entries().size(), 2u);

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    EXPECT_EQ(rec.data, samples);
}

TEST_F(RecalibratedCopy, FailedRepackKeepsTheUnpackedCopy)
{
    const std::string plain = v4_file(ramp_floats(10)).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    // The archive's name is taken by a folder, so packing cannot finish.
    fs::create_directory(data.file("run.dat.new.Z"));
    winzip_on = 1;
    // The queued 1 accepts replacing whatever has the archive's name. Packing still fails because
    // a folder sits there.
    popups.confirm(1);  // replace what has the archive's name
    EXPECT_EQ(tavix(data.file("run.dat.Z")), -1);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text, "Cannot zip file!");
    ScanParams rec;
    // The unpacked copy survives the failed packing and reads back with the new b, while tmp is
    // still emptied.
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.new"), &rec), 0);
    EXPECT_EQ(rec.cal_b, new_b);
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(RecalibratedCopy, UnreadableArchiveIsReported)
{
    TavixBytes().raw("not a zip").write(data.file("run.dat.Z"));
    winzip_on = 1;
    EXPECT_EQ(tavix(data.file("run.dat.Z")), -1);
    // The message starts with "Cannot unzip file!" and a newline, and the size check requires a
    // reason after it.
    EXPECT_EQ(popups.last().text.rfind("Cannot unzip file!\n", 0), 0u) << popups.last().text;
    EXPECT_GT(popups.last().text.size(), std::string("Cannot unzip file!\n").size());
    EXPECT_EQ(data.entries(), std::vector<std::string>{"run.dat.Z"});
    EXPECT_TRUE(tmp.entries().empty());
}

// format_coefficient gives fixed notation, never an exponent, with the fewest digits that read
// back to the same double. For example, 1e-7 becomes seven decimal places.
TEST(CoefficientText, ShortestFixedFormThatReadsBack)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {47536770.867829, "47536770.867829"},
        {-3379711463.376564, "-3379711463.376564"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {1.5e21, "1500000000000000000000"},
        {0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_coefficient(c.value), c.text);
    // Values whose shortest form would need an exponent, up to the largest double at 309 digits,
    // must still come out fixed and parse back exactly.
    for (double v : {1.0 / 3.0, -2.0 / 7.0 * 1e9, 6.02214076e-23, 1.7976931348623157e308}) {
        const std::string text = format_coefficient(v);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
}

TEST(CoefficientText, BothBelowTheLimitMeansNotGiven)
{
    struct Case {
        double a, b;
        bool given;
    };
    // The comparison is signed: b = -5e9 counts as below the limit, and 0.00001 itself counts as
    // given. A NaN a is not given even with b = 1.
    const Case cases[] = {
        {0, 0, false},     {0, -5e9, false},   {0.000009, 0.000009, false}, {0.00001, -1, true},
        {1e8, -3e9, true}, {0, 0.00001, true}, {std::nan(""), 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calibration_parameters_given(c.a, c.b), c.given) << c.a << " " << c.b;
}

// ---- Odyssey copies ----

OdysseyBytes odyssey_file()
{
    OdysseyBytes b;
    // Forty samples plus parameters, among them Calib_Type 3 and a table of five double
    // coefficients; the other parameters should pass through unchanged.
    b.samples(ramp_floats(40))
        .double_param("Reference_Frequency", 250000.0)
        .int_param("Calib_Type", 3)
        .coefficients({0.0125, 1.0745e8, -3.2e9, 1.0, 2.0}, 24)
        .float_param("Signal_Bandwidth", 1.0e6f);
    return b;
}

// Offsets at which two files differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b)
{
    // Compares only up to the shorter length, so callers check equal sizes first.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

TEST_F(RecalibratedCopy, OdysseyCopyReadsBackWithTheTwoTermLaw)
{
    const std::string source = odyssey_file().write(data.file("ody.dat"));
    // Passed empty; the copy then lands at the source's name plus ".new", as read below.
    std::string unused;
    ASSERT_EQ(Change_Odyssey_Calibration_Go(source, unused, new_a, new_b), 0);
    EXPECT_TRUE(popups.log().empty());
    ScanParams rec;
    ASSERT_EQ(Get_Odyssey_Data(source + ".new", &rec), 0);
    // The copy switches to the two-term law. The three higher coefficients become 0 while the
    // reference frequency is kept.
    EXPECT_EQ(rec.cal_type, cal_two_term);
    EXPECT_EQ(rec.cal_a, new_a);
    EXPECT_EQ(rec.cal_b, new_b);
    EXPECT_EQ(rec.cal_c, 0);
    EXPECT_EQ(rec.cal_d, 0);
    EXPECT_EQ(rec.cal_e, 0);
    EXPECT_EQ(rec.ref_freq, 250000.0);
    EXPECT_EQ(rec.data, ramp_floats(40));

    // Only the type's value and the five coefficients changed.
    const std::string before = read_all(source), after = read_all(source + ".new");
    // The copy must be the same size as the source, so the layout parsed from the source gives the
    // offsets in both files.
    ASSERT_EQ(before.size(), after.size());
    OdysseyLayout layout;
    ASSERT_EQ(parse_odyssey_layout(before.data(), before.size(), layout), OdysseyLayoutStatus::ok);
    std::uint64_t type_at = 0, table_at = 0;
    for (const auto& p : layout.parameters) {
        if (p.name == "Calib_Type")
            type_at = p.value_offset;
        if (p.is_coefficient_table())
            table_at = p.table_offset;
    }
    // Any differing byte must fall in the 4-byte Calib_Type value or the 40-byte table, five
    // coefficients of 8 bytes each.
    for (std::size_t at : differences(before, after))
        EXPECT_TRUE((at >= type_at && at < type_at + 4) || (at >= table_at && at < table_at + 40))
            << at;
}

TEST_F(RecalibratedCopy, OdysseyCopyRefusesOtherFiles)
{
    std::string unused;
    const std::string tavix_file = v4_file(ramp_floats(4)).write(data.file("t.dat"));
    EXPECT_EQ(Change_Odyssey_Calibration_Go(tavix_file, unused, 1, 2), -1);
    EXPECT_EQ(popups.last().title, "Open Odyssey File Error");
    EXPECT_EQ(popups.last().text, "This is NOT an Odyssey Data File");
    const std::string no_table =
        OdysseyBytes().samples({1, 2}).int_param("Calib_Type", 3).write(data.file("n.dat"));
    EXPECT_EQ(Change_Odyssey_Calibration_Go(no_table, unused, 1, 2), -1);
    EXPECT_EQ(popups.last().title, "Open Odyssey File Error");
    EXPECT_EQ(Change_Odyssey_Calibration_Go(data.file("gone.dat"), unused, 1, 2), -1);
    EXPECT_EQ(popups.last().text, "Can not find the file!");
    // A FIFO would hold the copy for ever and a folder is no data file: both are refused before
    // they are read, as the reader refuses them.
    const std::string fifo = data.file("pipe.dat");
    // mkfifo creates a named pipe that a plain read could wait on.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Change_Odyssey_Calibration_Go(fifo, unused, 1, 2), -1);
    EXPECT_NE(popups.last().text.find("not a regular file"), std::string::npos)
        << popups.last().text;
    const std::string folder = data.file("set.dat");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(Change_Odyssey_Calibration_Go(folder, unused, 1, 2), -1);
    EXPECT_NE(popups.last().text.find("is a folder"), std::string::npos) << popups.last().text;
    // Only the four inputs t.dat, n.dat, pipe.dat and set.dat remain; no refused run left a copy.
    EXPECT_EQ(data.entries().size(), 4u);
}

TEST_F(RecalibratedCopy, PackedOdysseyFileGoesThroughTheArchiver)
{
    const std::string plain = odyssey_file().write(data.file("ody.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    fs::remove(plain);
    winzip_on = 1;
    winzip_path = TAVIX_WINZIP_PROGRAM;
    std::string unused;
    ASSERT_EQ(Change_Odyssey_Calibration_Go(data.file("ody.dat.Z"), unused, new_a, new_b), 0);
    EXPECT_FALSE(fs::exists(data.file("ody.dat.new")));
    EXPECT_TRUE(tmp.entries().empty());
    ScanParams rec;
    ASSERT_EQ(Get_Odyssey_Data(data.file("ody.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    EXPECT_EQ(rec.cal_c, 0);

    // No archiver: nothing can be unpacked. An archiver that cannot pack: the copy stays.
    // (Each run below replaces the archive written above, as the user agrees.)
    popups.confirm(1);
    popups.confirm(1);
    winzip_path = tools.file("missing-archiver");
    EXPECT_EQ(Change_Odyssey_Calibration_Go(data.file("ody.dat.Z"), unused, 1, 2), -1);
    EXPECT_EQ(popups.last().text,
              "Cannot unzip file!\nThe archiver " + winzip_path + " could not be run.");
    const std::string half = tools.file("half.sh");
    // The script runs the real archiver only when its second argument is -e, which unpacking here
    // takes. Otherwise it exits 0 having written nothing.
    TavixBytes()
        .line("#!/bin/sh")
        .line("[ \"$2\" = \"-e\" ] && exec '" + std::string(TAVIX_WINZIP_PROGRAM) + "' \"$@\"")
        .line("exit 0")  // claims to have packed, but wrote nothing
        .write(half);
    // owner_all sets the execute bit the archiver call needs.
    fs::permissions(half, fs::perms::owner_all);
    winzip_path = half;
    EXPECT_EQ(Change_Odyssey_Calibration_Go(data.file("ody.dat.Z"), unused, 1, 2), -1);
    // The zero exit status does not make the packing count as done: the run fails and keeps
    // ody.dat.new, holding coefficient 1.
    EXPECT_EQ(popups.last().text, "Cannot zip file!");
    ASSERT_EQ(Get_Odyssey_Data(data.file("ody.dat.new"), &rec), 0);
    EXPECT_EQ(rec.cal_a, 1);
    EXPECT_TRUE(tmp.entries().empty());
}

// The unpacked names of the copies of a packed file may be files of the user's: they are never
// written over or removed. An existing output is replaced only when the user says so.
TEST_F(RecalibratedCopy, CopiesOfAPackedFileLeaveTheUsersFilesAlone)
{
    winzip_path = TAVIX_WINZIP_PROGRAM;
    const std::string tavix_plain = v4_file(ramp_floats(20)).write(data.file("run.dat"));
    const std::string ody_plain = odyssey_file().write(data.file("ody.dat"));
    for (const std::string& plain : {tavix_plain, ody_plain}) {
        ASSERT_EQ(zip1(plain, data.path()), 0);
        fs::remove(plain);
    }
    // Files under the unpacked names of both copies, and run.dat.phd, are put in place before the
    // runs, and each must keep its bytes.
    for (const char* name : {"run.dat.new", "run.dat.phd", "ody.dat.new"})
        TavixBytes().raw(std::string("the user's ") + name).write(data.file(name));
    winzip_on = 1;
    std::string unused;
    ASSERT_EQ(tavix(data.file("run.dat.Z")), 0);
    ASSERT_EQ(Change_Odyssey_Calibration_Go(data.file("ody.dat.Z"), unused, new_a, new_b), 0);
    for (const char* name : {"run.dat.new", "run.dat.phd", "ody.dat.new"})
        EXPECT_EQ(read_all(data.file(name)), std::string("the user's ") + name);
    // The seven entries are the two source archives, the three user files and the two new
    // archives.
    EXPECT_EQ(data.entries().size(), 7u);
    EXPECT_TRUE(tmp.entries().empty());
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    ASSERT_EQ(Get_Odyssey_Data(data.file("ody.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    // No dialog appears, since neither new archive existed yet.
    EXPECT_TRUE(popups.log().empty());

    // Again: each archive exists now. Declined, it is left as it is; accepted, replaced.
    const std::string before = read_all(data.file("run.dat.new.Z"));
    // A 0 declines the replacement: the run fails, names the existing archive and leaves its bytes
    // unchanged.
    popups.confirm(0);
    EXPECT_EQ(Change_TAVIX_Calibration_Go(data.file("run.dat.Z"), unused, 1.5, 2.5), -1);
    EXPECT_NE(popups.last().text.find("run.dat.new.Z exists"), std::string::npos);
    EXPECT_EQ(read_all(data.file("run.dat.new.Z")), before);
    popups.confirm(0);
    EXPECT_EQ(Change_Odyssey_Calibration_Go(data.file("ody.dat.Z"), unused, 1.5, 2.5), -1);
    ASSERT_EQ(Get_Odyssey_Data(data.file("ody.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, new_a);
    // A 1 accepts: the archive is replaced, and it reads back with the new a of 1.5.
    popups.confirm(1);
    EXPECT_EQ(Change_TAVIX_Calibration_Go(data.file("run.dat.Z"), unused, 1.5, 2.5), 0);
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.new.Z"), &rec), 0);
    EXPECT_EQ(rec.cal_a, 1.5);

    // A plain file's copy the same way.
    winzip_on = 0;
    const std::string source = data.file("run.dat.new");
    v4_file(ramp_floats(4)).write(source);
    // An existing plain output with no answer queued is left as it is and the run fails.
    TavixBytes().raw("mine").write(source + ".new");
    EXPECT_EQ(tavix(source), -1);
    EXPECT_EQ(read_all(source + ".new"), "mine");
    // The one entry added is the source run.dat.new, written over the user's file of that name by
    // this test itself.
    EXPECT_EQ(data.entries().size(), 8u);
}

}  // namespace
