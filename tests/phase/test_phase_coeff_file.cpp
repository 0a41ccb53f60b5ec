/*
 * Checks that Save_TAVIX_Phase_Coeff copies a data file's header with a Phase Parameters block
 * inserted, then the sample block, and that Get_Tavix_Data reads every coefficient back exactly.
 * Further tests cover the exponent-free form of values, halving the count with shift, and each
 * sample encoding. They also cover header errors that raise one popup and leave no file, packed
 * sources whose copy is packed beside them, the user's existing files, and the confirm asked
 * before replacing a packed copy. The final test checks the open failures this save shares with
 * Change_TAVIX_Calibration_Go.
 */
#include "../datafiles/tavix_files.h"
#include "../deadline.h"
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/recalibrated_copy.h"
#include "datafiles/scan_params.h"
#include "datafiles/tavix_reader.h"
#include "phase/phase_coeff_file.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Values chosen so that a writer with a fixed number of decimals or an exponent form fails:
// a 3.4 us delay, a sweep rate with many digits, and a bandwidth of 1e6.
PhaseCoefficients coefficients()
{
    PhaseCoefficients c;
    c.sweep_rate = 123.4567891234;
    // At six fixed decimals this delay would print as 0.000003 and read back wrong, and an
    // exponent form would put an e into the text.
    c.delay = 0.0000034;
    c.opt_constant = -1.2345678901;
    c.final_freq = 71234.5;
    c.initial_freq = 1234567.25;
    c.initial_constant = 0.75;
    c.use_delay_f = 1;
    c.detection_bw = 1000000;
    return c;
}

// Builds a version-4 header with the given line ending; the caller appends the samples and writes
// the file.
TavixBytes v4_header(int points, const std::string& storage, const char* eol = "\n")
{
    TavixBytes b;
    b.line("Halvoran Data File v4.00", eol);
    // An empty storage leaves this line out; the encoding test shows that such a file is copied as
    // 16-bit samples.
    if (!storage.empty())
        b.line("Storage Type: " + storage, eol);
    b.line("Data Points: " + std::to_string(points), eol)
        .line("Bandwidth: 2000000", eol)
        .line("Data Parameters:", eol)
        .line("Trap Voltage: 1.5", eol)
        .line("Data:", eol);
    return b;
}

class PhaseCoeffFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // winzip_on is global, so it is cleared here and in TearDown to keep one test's packing
        // out of the next. temp_dir points at tmp, so tests can check that no unpacked copy stays
        // behind.
        winzip_on = 0;
        temp_dir = tmp.path();
    }
    void TearDown() override
    {
        winzip_on = 0;
        temp_dir.clear();
    }
    // destination is taken by reference because a packed save rewrites it; shift 1 halves the
    // sample count.
    int save(const std::string& source, std::string& destination, int shift = 0)
    {
        return Save_TAVIX_Phase_Coeff(source, destination, coefficients(), shift);
    }
    ScratchDir data, tmp;
    PopupResponder popups;
};

TEST_F(PhaseCoeffFile, BlockReadsBackWholeThroughTheReader)
{
    const std::string source =
        v4_header(64, "float").samples(ramp_floats(64)).write(data.file("run.dat"));
    std::string destination = source + ".phd";
    // 0 means success; the empty popup log shows that no warning was raised either.
    ASSERT_EQ(save(source, destination), 0);
    EXPECT_TRUE(popups.log().empty());

    ScanParams rec;
    // phase_params of 1 shows that the reader found the inserted block.
    ASSERT_EQ(Get_Tavix_Data(destination, &rec), 0);
    const PhaseCoefficients c = coefficients();
    EXPECT_EQ(rec.phase_params, 1);
    // These are exact comparisons: the written text must parse back to the very same doubles.
    EXPECT_EQ(rec.sweep_rate, c.sweep_rate);
    EXPECT_EQ(rec.delay, c.delay);
    EXPECT_EQ(rec.opt_constant, c.opt_constant);
    EXPECT_EQ(rec.final_freq, c.final_freq);
    EXPECT_EQ(rec.init_freq, c.initial_freq);
    EXPECT_EQ(rec.init_constant, c.initial_constant);
    EXPECT_EQ(rec.detect_bw, c.detection_bw);
    EXPECT_EQ(rec.use_delay_f, 1);
    EXPECT_EQ(rec.points, 64);
    EXPECT_EQ(rec.data, ramp_floats(64));

    const std::string text = read_all(destination);
    // Each value follows its colon with no space. The block opens with the sweep rate and delay,
    // and it ends with a blank line right before the source's own Data Parameters line.
    EXPECT_NE(text.find("Phase Parameters:\nOptimized Sweep Rate:123.4567891234\n"
                        "Optimized Delay:0.0000034\n"),
              std::string::npos);
    EXPECT_NE(text.find("Detection BW:1000000\nUse Phase Delay F:1\n\nData Parameters:\n"),
              std::string::npos);
    const std::size_t block = text.find("Phase Parameters:");
    // The scan starts past the 17 characters of "Phase Parameters:" and visits each later colon
    // before Data Parameters. For each one it checks that the value up to the line end holds no e
    // or E.
    for (std::size_t at = text.find(':', block + 17); at < text.find("Data Parameters:");
         at = text.find(':', at + 1))
        EXPECT_EQ(text.substr(at + 1, text.find('\n', at) - at).find_first_of("eE"),
                  std::string::npos);
}

// Data files written without a "Data Parameters:" line (as the acquisition writes many) still
// get the block, before their "Data:" line, and the copy opens with the phase found.
TEST_F(PhaseCoeffFile, HeaderWithoutDataParametersGetsTheBlockBeforeItsDataLine)
{
    const std::string source = TavixBytes()
                                   .lines({"TAVIX Data File v4", "Data Points: 16",
                                           "Bandwidth: 1000000", "Storage Type: float", "Data:"})
                                   .samples(ramp_floats(16))
                                   .write(data.file("plain.dat"));
    std::string destination = source + ".phd";
    ASSERT_EQ(save(source, destination), 0);
    const std::string text = read_all(destination);
    EXPECT_NE(text.find("Use Phase Delay F:1\n\nData:\n"), std::string::npos);
    // find equal to rfind means that the block appears exactly once.
    EXPECT_EQ(text.find("Phase Parameters:"), text.rfind("Phase Parameters:"));

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(destination, &rec), 0);
    EXPECT_EQ(rec.phase_params, 1);
    EXPECT_EQ(rec.sweep_rate, coefficients().sweep_rate);
    EXPECT_EQ(rec.delay, coefficients().delay);
    EXPECT_EQ(rec.data, ramp_floats(16));
}

TEST_F(PhaseCoeffFile, ValuesAreShortestFixedDecimalsThatReadBack)
{
    // The values range from 1e-7 to above 1e8, so 1e-7 needs seven decimals; every value must come
    // back as the same double.
    for (double v : {0.0000034, 1e6, 1e-7, -2.5, 123456789.123, 0.1}) {
        const std::string s = format_phase_value(v);
        EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        double back = 0;
        // A failed parse leaves back at 0, which none of the listed values equals, so a failure
        // still shows.
        std::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_EQ(back, v) << s;
    }
}

TEST_F(PhaseCoeffFile, ShiftHalvesTheCountAndCopiesOnlyThatManySamples)
{
    const std::vector<float> samples = ramp_floats(8192);
    const std::string source = v4_header(8192, "float", "\r\n")
                                   .samples(samples)
                                   .raw("trailer")
                                   .write(data.file("run.dat"));
    std::string destination = data.file("out.phd");
    ASSERT_EQ(save(source, destination, 1), 0);
    const std::string text = read_all(destination);
    // 7 is the length of "Data:\r\n", so header_end indexes the first sample byte.
    const std::size_t header_end = text.find("Data:\r\n") + 7;
    EXPECT_NE(text.find("Data Points: 4096\r\n"), std::string::npos);
    // The old count appears nowhere in the copy, not even in a kept line.
    EXPECT_EQ(text.find("8192"), std::string::npos);
    // 4096 floats are 16384 bytes, so neither the second half of the samples nor the trailer is
    // copied.
    EXPECT_EQ(text.size() - header_end, 4096 * sizeof(float));
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(destination, &rec), 0);
    EXPECT_EQ(rec.data, std::vector<float>(samples.begin(), samples.begin() + 4096));
}

// The data block is copied in the encoding the header selects, as the readers apply it.
TEST_F(PhaseCoeffFile, EveryEncodingIsCopiedWhole)
{
    struct Case {
        const char* what;
        TavixBytes file;
        std::size_t block_bytes;
    };
    // block_bytes is 40 samples of 2, 8 or 4 bytes. A version 2.0 file is copied as 4-byte samples
    // although its header names int.
    const std::vector<Case> cases = {
        {"16-bit named", v4_header(40, "int").samples(ramp_int16(40)), 80},
        {"16-bit by default", v4_header(40, "").samples(ramp_int16(40)), 80},
        {"64-bit", v4_header(40, "double").samples(ramp_doubles(40)), 320},
        {"32-bit", v4_header(40, "float").samples(ramp_floats(40)), 160},
        {"version 2.0 ignores the type",
         TavixBytes()
             .lines({"TAVIX Data File v2.0", "Storage Type: int", "Data Points: 40",
                     "Data Parameters:", "Data:"})
             .samples(ramp_floats(40)),
         160},
        {"lower-case type line",
         TavixBytes()
             .lines({"tavix data file v3", "Data Points: 40", "Storage Type: double",
                     "Data Parameters:", "Data:"})
             .samples(ramp_doubles(40)),
         320},
    };
    for (const Case& c : cases) {
        const std::string source =
            TavixBytes(c.file).raw(std::string(64, 'x')).write(data.file("run.dat"));
        std::string destination = data.file("run.dat.phd");
        // The previous case's copy is removed first, because an existing plain destination makes
        // the save refuse, as the last part of the packed-copy test shows.
        std::filesystem::remove(destination);
        ASSERT_EQ(save(source, destination), 0) << c.what;
        const std::string text = read_all(destination);
        const std::size_t header_end = text.find("Data:\n") + 6;
        const std::string src = read_all(source);
        const std::size_t src_end = src.find("Data:\n") + 6;
        EXPECT_EQ(text.substr(header_end), src.substr(src_end, c.block_bytes)) << c.what;
    }
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(PhaseCoeffFile, FailuresLeaveNoDestinationAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The last case opens with a blank line yet fails on the count and not on the format, so a
    // leading empty line does not make a file invalid.
    const std::vector<Case> cases = {
        {"not a data file",
         TavixBytes().lines({"Some Other File", "Data Points: 4", "Data:"}).str(),
         "Not Valid TAVIX Data File Format"},
        {"empty file", "", "Not Valid TAVIX Data File Format"},
        {"no end of header",
         TavixBytes().lines({"TAVIX Data File v3", "Data Points: 4", "Data Parameters:"}).str(),
         "No Data Marker Found"},
        {"no count",
         TavixBytes().lines({"", "TAVIX Data File v3", "Data Parameters:", "Data:"}).str(),
         "No Data Count Specified"},
    };
    for (const Case& c : cases) {
        popups.clear_log();
        const std::string source = data.file("bad.dat");
        TavixBytes().raw(c.bytes).write(source);
        std::string destination = data.file("bad.dat.phd");
        EXPECT_EQ(save(source, destination), -1) << c.what;
        ASSERT_FALSE(popups.log().empty()) << c.what;
        EXPECT_EQ(popups.last().title, "File Input Error") << c.what;
        EXPECT_EQ(popups.last().text, c.message) << c.what;
        // Only the source remains in the folder: no copy is left, whole or partial.
        EXPECT_EQ(data.entries(), std::vector<std::string>{"bad.dat"}) << c.what;
    }
    // The same through a packed source: its unpacked copy goes too.
    winzip_on = 1;
    const std::string plain = data.file("bad.dat");
    TavixBytes().lines({"TAVIX Data File v3", "Data:"}).write(plain);
    ASSERT_EQ(zip1(plain, data.path()), 0);
    // The destination is left empty because for a packed source the name comes from the source.
    std::string destination;
    EXPECT_EQ(save(plain + ".Z", destination), -1);
    EXPECT_EQ(popups.last().text, "No Data Count Specified");
    // The unpacked copy in temp_dir is removed after the failure.
    EXPECT_TRUE(tmp.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(data.file("bad.dat.phd")));
}

TEST_F(PhaseCoeffFile, PackedSourceGivesPackedPhdBesideItAndKeepsTheRecalibratedCopy)
{
    winzip_on = 1;
    const std::string plain =
        v4_header(32, "float").samples(ramp_floats(32)).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    std::filesystem::remove(plain);
    const std::string recalibrated = data.file("run.dat.new.Z");
    // This file holds the user's bytes under the recalibrated-copy name, and they must survive the
    // save.
    TavixBytes().raw("someone's recalibrated copy").write(recalibrated);

    std::string destination = data.file("elsewhere.phd");
    ASSERT_EQ(save(data.file("run.dat.Z"), destination), 0);
    // The given name is replaced by the source's name without .Z, plus .phd.
    EXPECT_EQ(destination, data.file("run.dat.phd"));
    // That unpacked name is gone afterwards; the result exists only packed, as run.dat.phd.Z.
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(data.file("elsewhere.phd")));
    EXPECT_EQ(read_all(recalibrated), "someone's recalibrated copy");
    EXPECT_TRUE(tmp.entries().empty());

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.phd.Z"), &rec), 0);
    EXPECT_EQ(rec.phase_params, 1);
    EXPECT_EQ(rec.delay, coefficients().delay);
    EXPECT_EQ(rec.data, ramp_floats(32));
}

// The unpacked name of a packed source's copy is a file of the user's: it is neither written over
// nor removed. An existing copy is replaced only when the user says so.
TEST_F(PhaseCoeffFile, APackedCopyLeavesTheUsersFilesAlone)
{
    winzip_on = 1;
    const std::string plain =
        v4_header(32, "float").samples(ramp_floats(32)).write(data.file("run.dat"));
    ASSERT_EQ(zip1(plain, data.path()), 0);
    std::filesystem::remove(plain);
    // The user's files already occupy the names that an unpacked copy and a recalibrated copy
    // would take.
    for (const char* name : {"run.dat.phd", "run.dat.new"})
        TavixBytes().raw(std::string("the user's ") + name).write(data.file(name));

    std::string destination;
    ASSERT_EQ(save(data.file("run.dat.Z"), destination), 0);
    EXPECT_EQ(read_all(data.file("run.dat.phd")), "the user's run.dat.phd");
    EXPECT_EQ(read_all(data.file("run.dat.new")), "the user's run.dat.new");
    // Exactly four entries remain: the packed source, the two user files and the new packed copy,
    // with no unpacked leftover.
    EXPECT_EQ(data.entries(), (std::vector<std::string>{"run.dat.Z", "run.dat.new", "run.dat.phd",
                                                        "run.dat.phd.Z"}));
    EXPECT_TRUE(tmp.entries().empty());

    // The packed copy exists now: declined, it stays as it is; accepted, it is replaced.
    const std::string packed = read_all(data.file("run.dat.phd.Z"));
    // Answered no, the prompt for the existing packed copy makes the save return -1 and leaves the
    // packed bytes unchanged; confirm(1) below lets the copy be replaced.
    popups.confirm(0);
    EXPECT_EQ(save(data.file("run.dat.Z"), destination), -1);
    EXPECT_EQ(popups.last().kind, "confirm");
    EXPECT_NE(popups.last().text.find("run.dat.phd.Z exists"), std::string::npos);
    EXPECT_EQ(read_all(data.file("run.dat.phd.Z")), packed);
    popups.confirm(1);
    EXPECT_EQ(save(data.file("run.dat.Z"), destination), 0);
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(data.file("run.dat.phd.Z"), &rec), 0);
    EXPECT_EQ(rec.data, ramp_floats(32));
    EXPECT_EQ(data.entries().size(), 4u);

    // The same for a plain source's copy.
    winzip_on = 0;
    const std::string source = data.file("run.dat.new");
    v4_header(8, "float").samples(ramp_floats(8)).write(source);
    std::string plain_destination = source + ".phd";
    TavixBytes().raw("mine").write(plain_destination);
    // With packing off, an existing plain destination makes the save return -1 and keeps its
    // bytes.
    EXPECT_EQ(save(source, plain_destination), -1);
    EXPECT_EQ(read_all(plain_destination), "mine");
}

TEST_F(PhaseCoeffFile, LongHeaderLinesAreCopied)
{
    // A 5000-character header line must come through whole, with its line ending.
    const std::string long_comment(5000, 'c');
    const std::string source =
        TavixBytes()
            .lines({"TAVIX Data File v3", "Storage Type: float", "Data Points: 4", long_comment,
                    "Data Parameters:", "Data:"})
            .samples(ramp_floats(4))
            .write(data.file("run.dat"));
    std::string destination = source + ".phd";
    ASSERT_EQ(save(source, destination), 0);
    EXPECT_NE(read_all(destination).find(long_comment + "\n"), std::string::npos);
}

// Both copies of a TAVIX file refuse a source they cannot copy with the same message: one that
// cannot be opened with the reason (at once, for a FIFO too), one with an endless header line as
// no TAVIX file. Neither leaves a copy.
TEST_F(PhaseCoeffFile, BothCopiesSayWhyTheyCannotReadTheirSource)
{
    const std::string folder = data.file("folder.dat");
    std::filesystem::create_directory(folder);
    const std::string fifo = data.file("fifo.dat");
    // Opening a FIFO for reading can block until a writer appears, so a copier must refuse it
    // without opening it that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // After the Data Points line the header runs on for 200000 spaces with no line ending.
    const std::string endless =
        TavixBytes()
            .raw("TAVIX Data File v4\nData Points: 3\n" + std::string(200000, ' '))
            .write(data.file("endless.dat"));
    // bound.expired() must still be false after both copiers have run, so neither of them may
    // hang.
    const Deadline bound(release_fifos({fifo}));

    struct Copier {
        const char* name;
        std::function<int(const std::string&, std::string&)> copy;
    };
    // Both copiers get the same cases and must report the same messages.
    const Copier copiers[] = {
        {"recalibrated copy",
         [](const std::string& source, std::string& output) {
             return Change_TAVIX_Calibration_Go(source, output, 1e8, -2e9);
         }},
        {"phase copy",
         [this](const std::string& source, std::string& output) { return save(source, output); }},
    };
    const std::string cannot_open = "The file cannot be opened:\n";
    struct Case {
        const char* what;
        std::string source;
        std::string message;
    };
    // The missing file's message ends with the system's text for a path that does not exist.
    const Case cases[] = {
        {"missing", data.file("gone.dat"),
         cannot_open + data.file("gone.dat") + ": No such file or directory"},
        {"folder", folder, cannot_open + folder + " is a folder, not a file."},
        {"fifo", fifo, cannot_open + fifo + " is not a regular file (a pipe, device or socket)."},
        {"endless header line", endless, "Not Valid TAVIX Data File Format"},
    };
    for (const Copier& copier : copiers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(copier.name) + ", " + c.what);
            popups.clear_log();
            std::string output = c.source + ".copy";
            EXPECT_EQ(copier.copy(c.source, output), -1);
            ASSERT_EQ(popups.log().size(), 1u);
            EXPECT_EQ(popups.last().title, "File Input Error");
            EXPECT_EQ(popups.last().text, c.message);
        }
    }
    EXPECT_FALSE(bound.expired());
    // The three entries are the folder, the FIFO and the endless file; gone.dat never existed, and
    // no .copy file was made.
    EXPECT_EQ(data.entries().size(), 3u);  // the three sources, no copy
}

}  // namespace
