// Saving transients and processed SED pairs as TAVIX data files: the header rewrites of each
// version, what reads back, and the saves that must leave nothing behind.
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_writer.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "program_state.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class TavixWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
    void TearDown() override { reset_program_state(); }

    ScanParams read_back(const std::string& path)
    {
        ScanParams back;
        EXPECT_EQ(Get_Tavix_Data(path, &back), 0) << read_all(path).substr(0, 400);
        return back;
    }
    // The text of a saved file before its samples: everything up to `samples` bytes from its end.
    static std::string header_of(const std::string& path, std::size_t samples)
    {
        const std::string all = read_all(path);
        return all.size() >= samples ? all.substr(0, all.size() - samples) : std::string();
    }

    ScratchDir dir;
};

// A version 4 transient of 1048576 16-bit points, truncated to 262144 and saved: the new file
// announces what it holds and reads back as the truncated transient.
TEST_F(TavixWriter, TruncatedVersion4TransientReadsBack)
{
    constexpr int full = 1048576;
    constexpr int kept = 262144;
    const std::string source = dir.file("run.dat");
    TavixBytes()
        .lines({"TAVIX Data File v4", "Data Points: 1048576", "Storage Type: int",
                "Voltage Scale: 0.5", "Bandwidth: 2000000", "expcount: 1", "Data:"})
        .samples(ramp_int16(full))
        .write(source);
    ScanParams rec = read_back(source);
    ASSERT_EQ(rec.points, full);
    rec.data.resize(kept);
    rec.points = kept;

    const std::string out = dir.file("short.dat");
    ASSERT_EQ(save_tavix_transient(source, out, rec), 0);
    const std::string header = header_of(out, kept * sizeof(float));
    EXPECT_EQ(header.rfind("Halvoran Data File v4.00\n", 0), 0u) << header;
    EXPECT_NE(header.find("\nData Points: 262144\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nStorage Type: float\n"), std::string::npos) << header;
    EXPECT_EQ(header.substr(header.size() - 6), "Data:\n");

    const ScanParams back = read_back(out);
    EXPECT_EQ(back.points, kept);
    EXPECT_EQ(back.bandwidth, 2000000.0);
    ASSERT_EQ(back.data.size(), rec.data.size());
    EXPECT_TRUE(std::equal(back.data.begin(), back.data.end(), rec.data.begin()));
    // Only the new file and its source: no staging or unpacked copies are left.
    EXPECT_EQ(dir.entries().size(), 2u);
}

// The header rewrites of both versions, line by line: the line endings of the source, empty
// lines kept except before the end of the header, the detection time dropped for a sum, and
// "Storage Type:" added where the source had none.
TEST_F(TavixWriter, HeaderRewritesOfEachVersion)
{
    struct Case {
        const char* name;
        std::vector<std::string> source;
        const char* eol;
        int expcount;
        const char* expected;
    } cases[] = {
        {"version 4 sum of three",
         {"TAVIX Data File v4", "", "Comment :", "a run", "End of Comment", "datacount: 99",
          "expcount: 1", "Data Detected at (seconds): 0.25", "", "", "Data Points: 8",
          "Collection Mode: normal", "", "Data:"},
         "\r\n",
         3,
         "Halvoran Data File v4.00\r\n\r\nComment :\r\na run\r\nEnd of Comment\r\n"
         "datacount:4\r\nexpcount: 3\r\n\r\n\r\nData Points: 4\r\nCollection Mode: normal\r\n"
         "Storage Type: float\r\nData:\r\n"},
        {"version 4 single transient keeps its detection time",
         {"Halvoran Data File v4", "Data Detected at (seconds): 0.25", "Data Points: 8",
          "Storage Type: int", "Data:"},
         "\n",
         1,
         "Halvoran Data File v4.00\nData Detected at (seconds): 0.25\nData Points: 4\n"
         "Storage Type: float\nData:\n"},
        {"version 3",
         {"TAVIX Data File v3.0 (lab)", "expcount: 2", "Data Parameters:", "Data Points: 8",
          "Data:"},
         "\n",
         2,
         "TAVIX Data File v3.0 (lab)\nexpcount:2\nData Parameters:\nData Storage Mode: 5\n"
         "Data Points: 4\nStorage Type: float\nData:\n"},
        {"version 2.0",
         {"TAVIX Data File v2.0", "Data Points:8", "Data:"},
         "\n",
         1,
         "TAVIX Data File v2.0\nData Points: 4\nStorage Type: float\nData:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavixBytes source;
        for (const std::string& l : c.source)
            source.line(l, c.eol);
        source.samples(ramp_floats(8)).write(dir.file("src.dat"));
        ScanParams rec;
        rec.points = 4;
        rec.data = {1, 2, 3, 4};
        rec.expcount = c.expcount;
        rec.storage_mode = 5;
        ASSERT_EQ(save_tavix_transient(dir.file("src.dat"), dir.file("out.dat"), rec), 0);
        EXPECT_EQ(header_of(dir.file("out.dat"), 4 * sizeof(float)), c.expected);
        const ScanParams back = read_back(dir.file("out.dat"));
        EXPECT_EQ(back.data, rec.data);
        EXPECT_EQ(back.expcount, c.expcount);
    }
}

// Saving onto the source is refused, whatever the spelling of its path; the source is intact.
TEST_F(TavixWriter, SavingOntoTheSourceIsRefused)
{
    const std::string source = dir.file("run.dat");
    TavixBytes().lines({"TAVIX Data File v4", "Data Points: 2", "Data:"}).write(source);
    const std::string before = read_all(source);
    std::filesystem::create_symlink(source, dir.file("link.dat"));
    std::filesystem::create_directory(dir.file("sub"));
    ScanParams rec;
    rec.points = 2;
    rec.data = {1, 2};
    for (const std::string& out :
         {source, dir.path() + "/./run.dat", dir.file("sub/../run.dat"), dir.file("link.dat")}) {
        SCOPED_TRACE(out);
        PopupResponder popups;
        EXPECT_EQ(save_tavix_transient(source, out, rec), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Input file and output file can not be the same file.");
        EXPECT_EQ(popups.last().text, "Please choose a different output file name.");
        EXPECT_EQ(read_all(source), before);
    }
    EXPECT_EQ(dir.entries().size(), 3u);  // run.dat, link.dat, sub
}

// Sources whose header cannot be copied leave no file and say why: the user would otherwise get
// a file of bare samples that no reader takes.
TEST_F(TavixWriter, SourcesWithoutACopyableHeaderLeaveNoFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"no TAVIX file", "just some text\nData:\n", "no TAVIX data file"},
        {"oldest format", "TAVIX Data File\nData Points: 2\nData:\n", "no TAVIX data file"},
        {"frequency data file", "Halvoran Frequency Datafile v1.0\nData:\n", "no TAVIX data file"},
        {"no end of header", "TAVIX Data File v4\nData Points: 2\n", "no \"Data:\" line"},
        {"empty", "", "no TAVIX data file"},
    };
    ScanParams rec;
    rec.points = 2;
    rec.data = {1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavixBytes().raw(c.bytes).write(dir.file("src.dat"));
        PopupResponder popups;
        EXPECT_EQ(save_tavix_transient(dir.file("src.dat"), dir.file("out.dat"), rec), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, kSaveErrorTitle);
        EXPECT_NE(popups.last().text.find(c.says), std::string::npos) << popups.last().text;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"src.dat"});
    }
    // A source that is not there at all.
    PopupResponder popups;
    EXPECT_EQ(save_tavix_transient(dir.file("gone.dat"), dir.file("out.dat"), rec), -1);
    EXPECT_NE(popups.last().text.find("gone.dat"), std::string::npos);
    // Unattended, the same refusal goes to the standard-I/O window.
    EXPECT_EQ(save_tavix_transient(dir.file("src.dat"), dir.file("out.dat"), rec, true), -1);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(console_lines().size(), 1u);
}

// A packed source is unpacked into a folder of its own, which goes afterwards.
TEST_F(TavixWriter, PackedSourceIsUnpackedAndCleanedUp)
{
    const std::string plain = dir.file("run.dat");
    TavixBytes()
        .lines({"TAVIX Data File v4", "Data Points: 2", "Storage Type: float", "Data:"})
        .samples(ramp_floats(2))
        .write(plain);
    std::filesystem::create_directory(dir.file("packed"));
    ASSERT_EQ(zip1(plain, dir.file("packed")), 0);
    std::filesystem::create_directory(dir.file("work"));
    winzip_on = 1;
    temp_dir = dir.file("work");
    ScanParams rec;
    rec.points = 2;
    rec.data = {7, 8};
    ASSERT_EQ(save_tavix_transient(dir.file("packed/run.dat.Z"), dir.file("out.dat"), rec), 0);
    EXPECT_EQ(read_back(dir.file("out.dat")).data, rec.data);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("work")));
}

// Processed SED pairs saved from version 3 and version 4 collections read back as processed
// pairs: the phase lines set the phase terms and the count, "Real Data:" ends the header and
// "Imaginary Data:" introduces the partner.
TEST_F(TavixWriter, ProcessedSedPairReadsBack)
{
    for (const char* first_line : {"TAVIX Data File v3", "TAVIX Data File v4"}) {
        SCOPED_TRACE(first_line);
        const std::string source = dir.file("collection.dat");
        TavixBytes()
            .lines({first_line, "Collection Mode: SED", "Storage Type: int", "Data Points: 8",
                    "Data:"})
            .samples(ramp_int16(8))
            .line("Data:")
            .samples(ramp_int16(8))
            .write(source);
        ScanParams first;
        first.points = 6;
        first.sed = 1;
        first.domain = domain_frequency_mz;
        first.phase_zero = 0.7;
        first.phase_first = -1.25e-7;
        first.phase_intercept = 12;
        first.real64 = ramp_doubles(6);
        first.imag64 = {-1, -2.5, 1e-300, 3, 4, 1e300};
        first.path = source;
        const std::string out = dir.file("pair.ftd");
        ASSERT_EQ(save_tavix_sed(source, out, first, 6), 0);
        EXPECT_NE(read_all(out).find("Phased_Datacount= 6\nReal Data:\r\n"), std::string::npos);

        ScanParams partner;
        datafiles_hooks().open_sed_pair = [&partner](ScanParams& rec, SedPartner& pair) {
            partner = pair.params;
            return pair.read(partner, rec);
        };
        const ScanParams back = read_back(out);
        EXPECT_EQ(back.sed, 1);
        EXPECT_EQ(back.points, 6);
        EXPECT_EQ(back.domain, domain_frequency_mz);
        EXPECT_EQ(back.phase_zero, 0.7);
        EXPECT_EQ(back.phase_first, -1.25e-7);
        EXPECT_EQ(back.phase_intercept, 12);
        EXPECT_EQ(back.real64, first.real64);
        EXPECT_EQ(back.imag64, first.imag64);
        EXPECT_EQ(partner.data.size(), 6u);
        datafiles_hooks().open_sed_pair = nullptr;
    }
}

// A pair phased in memory has float halves only: refused, nothing written.
TEST_F(TavixWriter, SedPairWithoutDoubleHalvesIsRefused)
{
    const std::string source = dir.file("collection.dat");
    TavixBytes().lines({"TAVIX Data File v3", "Collection Mode: SED", "Data:"}).write(source);
    ScanParams first;
    first.points = 4;
    first.real = {1, 2, 3, 4};
    first.imag = {1, 2, 3, 4};
    first.real64 = ramp_doubles(4);  // the imaginary half is missing
    PopupResponder popups;
    EXPECT_EQ(save_tavix_sed(source, dir.file("pair.ftd"), first, 4), -1);
    EXPECT_EQ(popups.last().title, kSaveErrorTitle);
    EXPECT_NE(popups.last().text.find("double-precision"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"collection.dat"});
}

// A block that cannot be written whole says so on the standard-I/O window.
TEST_F(TavixWriter, ShortBlockWriteIsCounted)
{
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);
    const std::vector<double> values = ramp_doubles(16);
    EXPECT_EQ(StoreNewDataSED(values.data(), 16, full, 0), -1);
    std::fclose(full);
    const auto lines = console_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Check count not right.");
}

}  // namespace
