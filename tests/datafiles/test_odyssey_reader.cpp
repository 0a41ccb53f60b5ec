/*
 * Tests for Get_Odyssey_Data, which reads an Odyssey data file into a ScanParams record, using
 * files built byte by byte with OdysseyBytes and TavixBytes. The cases check the fields and
 * calibration law taken from the file, packed files unpacked into TEMP either by the archive code
 * or by an outside archiver, and files whose layout does not fit, which are refused with a popup
 * while the record is left as it was. The globals winzip_on, winzip_path and temp_dir are shared
 * by every reader call, so the fixture sets them before each test and clears them after it. A
 * PopupResponder records each message so that its title and text can be checked.
 */
#include "datafiles/archive.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "odyssey_files.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The exact popup text given for any file whose layout or signature does not fit, so tests compare
// against it whole.
constexpr const char* not_odyssey = "This is NOT an Odyssey Data File";

// Samples ramp from -2 in steps of 0.25, and the heterodyne flag set to 1 gives
// detect_heterodyne_above. The Unknown_Thing entry checks that a name the reader does not know is
// passed over rather than refused.
OdysseyBytes heterodyne_file(std::size_t n)
{
    OdysseyBytes b;
    b.samples(ramp_floats(n, -2.0f, 0.25f))
        .int_param("Heterodyne_Flag", 1)
        .double_param("Reference_Frequency", 1000000.0)
        .float_param("Signal_Bandwidth", 500000.0f)
        .double_param("Trap_Voltage", -2.5)
        .int_param("Unknown_Thing", 99)
        .coefficients({1.0e8, -3.0e9, 5.0, 0.5, 0.25});
    return b;
}

// Writes a script that stands in for the WINZIP archiver: it logs its arguments one a line
// and, when unpacking, copies `payload` into the folder under `name`.
std::string fake_archiver(const ScratchDir& dir, const std::string& payload,
                          const std::string& name, int status = 0)
{
    std::string path = dir.file("archiver.sh");
    TavixBytes script;
    // Only a call whose second argument is -e copies the payload into the folder given as the
    // fourth argument, so the log alone shows any other call. The exit status lets a test make the
    // archiver fail.
    script.line("#!/bin/sh")
        .line("printf '%s\\n' \"$@\" > '" + dir.file("archiver.log") + "'")
        .line("[ \"$2\" = \"-e\" ] && cp '" + payload + "' \"$4/" + name + "\"")
        .line("exit " + std::to_string(status));
    script.write(path);
    // Without execute permission the reader could not run the script at all.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

class OdysseyReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // temp_dir points at a fresh scratch folder so that tmp.entries() shows exactly what the
        // reader left behind.
        winzip_on = 0;
        winzip_path.clear();
        temp_dir = tmp.path();
    }
    void TearDown() override
    {
        winzip_on = 0;
        winzip_path.clear();
        temp_dir.clear();
    }
    // Inputs, TEMP and the archiver with its payload live in separate folders, so files in tools
    // never show up among the TEMP entries.
    ScratchDir data, tmp, tools;
    PopupResponder popups;
    ScanParams rec;
};

TEST_F(OdysseyReader, HeterodyneFileGivesItsFrequenciesSamplesAndCalibration)
{
    const std::size_t n = 64;
    const std::string path = heterodyne_file(n).write(data.file("run.dat"));
    // The reader does not set this field, so a value put in before the call must still be there
    // after it.
    rec.segment_mode = 7;  // kept fields stay
    ASSERT_EQ(Get_Odyssey_Data(path, &rec), 0);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(rec.points, int(n));
    EXPECT_EQ(rec.data, ramp_floats(n, -2.0f, 0.25f));
    EXPECT_EQ(rec.domain, domain_transient);
    EXPECT_EQ(rec.detect_mode, detect_heterodyne_above);
    EXPECT_EQ(rec.bandwidth, 500000.0);
    EXPECT_EQ(rec.ref_freq, 1000000.0);
    EXPECT_EQ(rec.trap_voltage, -2.5);
    EXPECT_EQ(rec.cal_type, cal_two_term);  // no Calib_Type entry: the default law
    EXPECT_EQ(rec.cal_a, 1.0e8);
    EXPECT_EQ(rec.cal_b, -3.0e9);
    EXPECT_EQ(rec.cal_c, 5.0);
    EXPECT_EQ(rec.cal_d, 0.5);
    EXPECT_EQ(rec.cal_e, 0.25);
    EXPECT_EQ(rec.segment_mode, 7);
    for (int i : {0, 1, 17, 63}) {
        double point = i, freq = 0;
        Pt_tofreq(&point, &freq, 1, rec);
        // The frequency falls from the reference by bandwidth / n per point; for i = 17 and n = 64
        // that is 1e6 - 17 * 7812.5 = 867187.5.
        EXPECT_DOUBLE_EQ(freq, 1000000.0 - i * 500000.0 / double(n)) << i;
    }
}

TEST_F(OdysseyReader, CalibrationTypeChoosesTheLaw)
{
    const double a = 0.0125, b = 1.0745e8, c = -3.2e9, v = 3.0;
    struct Case {
        int calib_type;
        int expected_type;
        double (*law)(double a, double b, double c, double v, double f);
    };
    // Calib_Type 1 gives the two-term law and 3 gives the three-term law; each lambda writes its
    // law out so the mass can be compared.
    const Case cases[] = {
        {1, cal_two_term,
         [](double a_, double b_, double, double v_, double f) {
             return a_ / f + b_ * v_ / (f * f);
         }},
        {3, cal_three_term,
         [](double a_, double b_, double c_, double v_, double f) {
             return a_ + b_ / f + c_ * v_ / (f * f);
         }},
    };
    for (const Case& k : cases) {
        OdysseyBytes f;
        f.samples(ramp_floats(1024))
            .int_param("Heterodyne_Flag", 0)
            .float_param("Signal_Bandwidth", 2.0e6f)
            .double_param("Trap_Voltage", v)
            .int_param("Calib_Type", k.calib_type, 71)
            .coefficients({a, b, c, 9.0, 9.0}, 0);
        ScanParams r;
        // Quadrature is set in advance to show that a heterodyne flag of 0 overrides it with
        // detect_direct.
        r.detect_mode = detect_quadrature;
        ASSERT_EQ(Get_Odyssey_Data(f.write(data.file("law.dat")), &r), 0);
        EXPECT_EQ(r.cal_type, k.expected_type);
        EXPECT_EQ(r.detect_mode, detect_direct);
        // In direct mode point 300 of 1024 over 2 MHz lies at 300 * 2e6 / 1024 = 585937.5 Hz, the
        // frequency both laws are checked at.
        const double point = 300, freq = 300 * 2.0e6 / 1024;
        EXPECT_NEAR(SPt_tomass(point, r), k.law(a, b, c, v, freq), 1e-9) << k.calib_type;
    }
}

TEST_F(OdysseyReader, ZeroBytesInTheTextLineCountAsBlanks)
{
    OdysseyBytes f;
    // The length 37 covers both embedded zero bytes (18 + 1 + 17 + 1); without it the string would
    // end at the first zero.
    f.script(std::string("Odyssey instrument\0control script v2\0", 37)).samples({1, 2, 3});
    ASSERT_EQ(Get_Odyssey_Data(f.write(data.file("z.dat")), &rec), 0);
    EXPECT_EQ(rec.points, 3);
}

TEST_F(OdysseyReader, PackedFileIsReadFromTempAndNothingIsLeftThere)
{
    const std::string plain = heterodyne_file(32).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    // With the plain file removed, only the packed copy is left to be read.
    fs::remove(plain);
    // A file of the user's in TEMP under the unpacked name is neither read nor removed.
    TavixBytes().raw("user's own").write(tmp.file("run.dat"));
    winzip_on = 1;
    // Both upper- and lower-case endings are tried, and the one packed file is renamed for each.
    for (const char* name : {"run.dat.Z", "run.dat.z"}) {
        fs::rename(data.file(fs::exists(data.file("run.dat.Z")) ? "run.dat.Z" : "run.dat.z"),
                   data.file(name));
        ScanParams r;
        ASSERT_EQ(Get_Odyssey_Data(data.file(name), &r), 0) << name;
        EXPECT_EQ(r.data, ramp_floats(32, -2.0f, 0.25f));
        EXPECT_EQ(r.ref_freq, 1000000.0);
        // The user's file of the same name stays alone and unchanged in TEMP: the reader unpacks
        // elsewhere and removes only what it made.
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{"run.dat"});
        EXPECT_EQ(read_all(tmp.file("run.dat")), "user's own");
    }
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(OdysseyReader, ArchiverUnpacksWhatOurArchiveCodeCannot)
{
    const std::string payload = heterodyne_file(16).write(tools.file("payload.dat"));
    // Not a zip archive at all: only the outside archiver knows it.
    const std::string packed = TavixBytes().raw("a format of its own").write(data.file("-r.dat.Z"));
    winzip_on = 1;
    winzip_path = fake_archiver(tools, payload, "-r.dat");
    ASSERT_EQ(Get_Odyssey_Data(packed, &rec), 0);
    EXPECT_EQ(rec.points, 16);
    EXPECT_TRUE(tmp.entries().empty());

    // Each argument on its own, the paths absolute so that none reads as an option.
    std::string log = read_all(tools.file("archiver.log"));
    std::vector<std::string> args;
    // The script writes one argument per line, so splitting the log at newlines gives back the
    // exact argument list.
    for (std::size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
        args.push_back(log.substr(at, nl - at));
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-min");
    EXPECT_EQ(args[1], "-e");
    EXPECT_EQ(args[2], packed);
    // The private folder the reader made in TEMP, named by the descriptor it holds.
    EXPECT_EQ(args[3].rfind("/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0u) << args[3];

    // An archiver that fails.
    winzip_path = fake_archiver(tools, payload, "-r.dat", 3);
    ScanParams untouched;
    EXPECT_EQ(Get_Odyssey_Data(packed, &untouched), -1);
    EXPECT_EQ(popups.last().title, "Error");
    // The reason our own archive code gave stands on the second line.
    EXPECT_EQ(popups.last().text.rfind("Cannot unzip file!\n", 0), 0u) << popups.last().text;
    EXPECT_GT(popups.last().text.size(), std::string("Cannot unzip file!\n").size());
    EXPECT_TRUE(untouched.data.empty());
    EXPECT_TRUE(tmp.entries().empty());
}

// A TEMP that other users can write (without the sticky bit) is used neither for our own
// unpacking nor for the archiver's: the message names the folder.
TEST_F(OdysseyReader, PackedFileIsRefusedInAnUnsafeTemp)
{
    const std::string plain = heterodyne_file(8).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    winzip_on = 1;
    winzip_path = fake_archiver(tools, plain, "run.dat");
    // The permission is removed right after the call, so the checks below and the folder's cleanup
    // see it as it was.
    fs::permissions(tmp.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(Get_Odyssey_Data(data.file("run.dat.Z"), &rec), -1);
    fs::permissions(tmp.path(), fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(popups.last().text.rfind("Cannot unzip file!\n", 0), 0u);
    EXPECT_NE(popups.last().text.find("'" + tmp.path() + "'"), std::string::npos)
        << popups.last().text;
    // No log means the archiver was never run either.
    EXPECT_FALSE(fs::exists(tools.file("archiver.log")));
    EXPECT_TRUE(rec.data.empty());
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(OdysseyReader, WithoutWinzipAPackedNameIsOpenedAsItStands)
{
    const std::string plain = heterodyne_file(8).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    // With winzip_on at 0 the packed bytes are read as a plain file and fail the signature check.
    EXPECT_EQ(Get_Odyssey_Data(data.file("run.dat.Z"), &rec), -1);
    EXPECT_EQ(popups.last().title, "Open Odyssey File Error");
    EXPECT_EQ(popups.last().text, not_odyssey);
}

TEST_F(OdysseyReader, MissingFileIsReported)
{
    EXPECT_EQ(Get_Odyssey_Data(data.file("gone.dat"), &rec), -1);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text, "Can not find the file!");
}

// Layouts whose words, counts or offsets do not fit the file are refused before anything is
// read from them or sized by them, and the record keeps what it had.
TEST_F(OdysseyReader, LayoutsThatDoNotFitTheFileAreRefused)
{
    const auto base = [] {
        // Each case either cuts this valid file short or overwrites one of its header words with a
        // value too large for the file.
        OdysseyBytes b;
        b.samples(ramp_floats(8)).int_param("Calib_Type", 3).coefficients({1, 2, 3, 4, 5});
        return b;
    };
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    };
    const Case cases[] = {
        {"empty file", [] { return std::string(); }},
        {"shorter than the header", [&] { return base().str().substr(0, 60); }},
        {"no signature", [] { return OdysseyBytes().script("Some other script").str(); }},
        {"signature past the bound of the line",
         [] { return OdysseyBytes().script(std::string(5000, ' ') + odyssey_signature).str(); }},
        {"samples beyond the end", [&] { return base().word(2, 0xfffffff0u).str(); }},
        {"script block beyond the end", [&] { return base().word(0, 0xffffffffu).str(); }},
        {"both leading blocks at their largest",
         [&] { return base().word(0, 0xffffffffu).word(1, 0xffffffffu).str(); }},
        {"entry count beyond the end", [&] { return base().word(6, 0x10000000u).str(); }},
        {"names beyond the end", [&] { return base().word(3, 0x7fffffffu).str(); }},
        {"coefficient area beyond the end", [&] { return base().word(4, 0x7fffffffu).str(); }},
        {"table offset past the end",
         [] {
             return OdysseyBytes().samples({1}).coefficients({1, 2, 3, 4, 5}, 0x40000000).str();
         }},
        {"negative table offset",
         [] {
             return OdysseyBytes().samples({1}).coefficients({1, 2, 3, 4, 5}, -16).str();
         }},
        {"table cut short",
         [&] {
             std::string s = base().str();
             return s.substr(0, s.size() - 4);
         }},
    };
    for (const Case& c : cases) {
        ScanParams r;
        // The record starts with one point, data {7} and cal_a 11, so any partial write before the
        // refusal would show.
        r.data = {7.0f};
        r.cal_a = 11;
        r.points = 1;
        const std::string path = data.file("bad.dat");
        TavixBytes().raw(c.bytes()).write(path);
        // The log is cleared for each case so that the count proves exactly one message per
        // refused file.
        popups.clear_log();
        EXPECT_EQ(Get_Odyssey_Data(path, &r), -1) << c.what;
        EXPECT_EQ(popups.count(not_odyssey), 1) << c.what;
        EXPECT_EQ(r.data, std::vector<float>{7.0f}) << c.what;
        EXPECT_EQ(r.cal_a, 11) << c.what;
        EXPECT_EQ(r.points, 1) << c.what;
    }
}

TEST_F(OdysseyReader, LongAndUnknownEntriesAreIgnoredNotRefused)
{
    // A name longer than the header's width is cut there; entries of other types carry nothing.
    OdysseyBytes f;
    f.samples({1, 2, 3, 4})
        .int_param("Calib_Type_and_a_name_much_longer_than_thirty_two", 3)
        .int_param("Heterodyne_Flag", 1, 9)
        .int_param("Calib_Type", 7);
    ASSERT_EQ(Get_Odyssey_Data(f.write(data.file("odd.dat")), &rec), 0);
    // Neither the cut long name nor Calib_Type 7 selects the three-term law, so the two-term
    // default stays.
    EXPECT_EQ(rec.cal_type, cal_two_term);
    EXPECT_EQ(rec.detect_mode, detect_direct);
    EXPECT_EQ(rec.points, 4);
}

}  // namespace
