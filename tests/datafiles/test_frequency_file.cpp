// Frequency data files: the name beside the data file, the header as written, a record written
// and read back, the reader's fixed columns and its failures.
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture state for every test: SetUp puts phasing_mode and winzip_on back to 0 and installs
// default hooks, so a mode set by one test cannot reach the next. TearDown clears phasing_mode
// again.
class FrequencyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        phasing_mode = 0;
        winzip_on = 0;
        datafiles_hooks() = DatafilesHooks{};
    }
    void TearDown() override { phasing_mode = 0; }

    // A processed spectrum with every field the file keeps.
    static ScanParams spectrum(int n)
    {
        ScanParams s;
        // Defaults are set first, so any field not assigned below still holds a known value before
        // the record is stored.
        Set_Default_Parameters(&s);
        // Only frequency-domain records can be stored; OnlyFrequencySpectraAreWritten shows the
        // other domains are refused.
        s.domain = domain_frequency_mz;
        s.points = n;
        s.data = ramp_floats(static_cast<std::size_t>(n), -2.0f, 0.75f);
        s.bandwidth = 1000000;
        // cal_a carries more digits than the header keeps. It is written as 107368123.456789, so
        // the read-back test compares it within 5e-7 instead of for equality.
        s.cal_a = 107368123.4567891;
        s.cal_b = -1.25e-3;
        // cal_root is written, but the reader returns cal_two_term, so the calibration type does
        // not survive a round trip.
        s.cal_type = cal_root;
        s.trap_voltage = -0.8125;
        s.phase_second = 1.5e-5;
        s.phase_first = -0.000123;
        s.phase_zero = 2.345678;
        s.zero_degrees = 134;
        s.collected_on = "ICR-9 front bench";
        s.project_code = "PX42";
        s.collected_by = "R. Halvoran";
        s.date = 20261215;
        return s;
    }

    ScratchDir dir;
    PopupResponder popups;
};

}  // namespace

TEST(HfdName, CutsTheFileNameOnly)
{
    const struct {
        const char* data;
        const char* hfd;
    } cases[] = {
        {"/d/run.dat", "/d/run.hfd"},     {"/d/run.new", "/d/run.hfd"},
        {"/d/run.dat.new", "/d/run.hfd"}, {"/d/run", "/d/run.hfd"},
        {"/d/run.datx.7", "/d/run.hfd"},  {"/d/runs.dat/a.new.dat", "/d/runs.dat/a.hfd"},
        {"/d/x.new/y", "/d/x.new/y.hfd"}, {"plain.dat", "plain.hfd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hfd_path_for(c.data), c.hfd) << c.data;
}

// hfd_real_text uses fixed notation with the fewest digits that still read back to the same
// double: 1e-7 becomes 0.0000001 and 1e22 is written out in full. 1/3 is checked only for the
// round trip.
TEST(HfdName, RealsInShortestFixedNotation)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {1000000, "1000000"},
        {0.1, "0.1"},
        {-3.5, "-3.5"},
        {1e-7, "0.0000001"},
        {0, "0"},
        {976.5625, "976.5625"},
        {1e22, "10000000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hfd_real_text(c.v), c.text);
        EXPECT_EQ(std::stod(hfd_real_text(c.v)), c.v);
    }
    EXPECT_EQ(std::stod(hfd_real_text(1.0 / 3.0)), 1.0 / 3.0);
}

TEST_F(FrequencyFile, HeaderLinesInOrderWithCrLf)
{
    // With phasing_mode 1 the header ends with "Phased: 1".
    phasing_mode = 1;
    const std::string path = dir.file("a.hfd");
    ASSERT_EQ(StoreHFDFile(spectrum(4), path), 0);
    // hzppt is bandwidth over points: 1000000 / 4 = 250000. Aterm, Bterm and the three phase terms
    // are printed with six decimals, so -1.25e-3 becomes -0.001250 and 1.5e-5 becomes 0.000015.
    // Trapvoltage takes the shortest form. Every line ends CR LF, and the raw floats follow Data:
    // directly.
    const std::string expect_header =
        "Halvoran Frequency Datafile v1.0\r\n\r\nGlobalParameters\r\n\r\n"
        "Data Collected on ICR-9 front bench\r\nProject Code = PX42\r\n"
        "Data Collected by R. Halvoran\r\nDate: 20261215\r\nDatatype: FREQUENCY_DOMAIN\r\n"
        "Datacount: 4\r\nBandwidth: 1000000\r\nhzppt: 250000\r\nAterm: 107368123.456789\r\n"
        "Bterm: -0.001250\r\nTrapvoltage: -0.8125\r\nOptimizedSecondorder: 0.000015\r\n"
        "OptimizedFirstorder: -0.000123\r\nZeroorder: 2.345678\r\nZeroDegrees: 134\r\n"
        "Phased: 1\r\n\r\n\r\nData:\r\n";
    const std::string bytes = read_all(path);
    // The file is exactly the header plus four floats, with no trailing bytes.
    ASSERT_EQ(bytes.size(), expect_header.size() + 4 * sizeof(float));
    EXPECT_EQ(bytes.substr(0, expect_header.size()), expect_header);
    std::vector<float> samples(4);
    // The samples are copied byte for byte, so they compare in the machine's native float layout
    // without any alignment concern.
    std::memcpy(samples.data(), bytes.data() + expect_header.size(), 4 * sizeof(float));
    EXPECT_EQ(samples, ramp_floats(4, -2.0f, 0.75f));
    // After a successful store only the target file remains in the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.hfd"});  // no temporary left
}

TEST_F(FrequencyFile, WrittenAndReadBack)
{
    // Both phasing modes are stored and read back. The reader sets phasing_mode back to 0 and
    // carries the Phased value into r.sed.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        phasing_mode = mode;
        const ScanParams s = spectrum(300);
        const std::string path = dir.file("b.hfd");
        ASSERT_EQ(StoreHFDFile(s, path), 0);
        ScanParams r;
        // On failure the text of the last popup is printed to show why.
        ASSERT_EQ(Get_Tavix_Data(path, &r), 0) << popups.last().text;
        EXPECT_EQ(phasing_mode, 0);
        EXPECT_EQ(r.domain, domain_frequency_mz);
        EXPECT_EQ(r.points, 300);
        EXPECT_EQ(r.stored_points, 0);
        EXPECT_EQ(r.data, s.data);
        EXPECT_EQ(r.bandwidth, s.bandwidth);
        // The tolerance is half a unit in the sixth decimal the header writes.
        EXPECT_NEAR(r.cal_a, s.cal_a, 5e-7);
        EXPECT_NEAR(r.cal_b, s.cal_b, 5e-7);
        EXPECT_EQ(r.cal_type, cal_two_term);
        EXPECT_EQ(r.trap_voltage, s.trap_voltage);
        EXPECT_NEAR(r.phase_second, s.phase_second, 5e-7);
        EXPECT_NEAR(r.phase_first, s.phase_first, 5e-7);
        EXPECT_NEAR(r.phase_zero, s.phase_zero, 5e-7);
        EXPECT_EQ(r.zero_degrees, s.zero_degrees);
        EXPECT_EQ(r.sed, mode);
        EXPECT_EQ(r.collected_on, s.collected_on);
        EXPECT_EQ(r.project_code, s.project_code);
        EXPECT_EQ(r.collected_by, s.collected_by);
        EXPECT_EQ(r.date, s.date);
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(popups.log().size(), 0u);
    }
}

TEST_F(FrequencyFile, OnlyFrequencySpectraAreWritten)
{
    // Each of these non-frequency domains is refused with hfd_not_frequency.
    for (const int domain : {domain_transient, domain_stick_list, domain_explicit_mz}) {
        ScanParams s = spectrum(8);
        s.domain = domain;
        EXPECT_EQ(StoreHFDFile(s, dir.file("c.hfd")), hfd_not_frequency);
    }
    // A record holding fewer values than its count, or a folder that cannot take the file.
    ScanParams s = spectrum(8);
    // Five values under a count of 8 give hfd_short_write and leave nothing in the folder.
    s.data.resize(5);
    EXPECT_EQ(StoreHFDFile(s, dir.file("c.hfd")), hfd_short_write);
    EXPECT_TRUE(dir.entries().empty());
    // A folder that does not exist is reported with the same hfd_short_write code.
    EXPECT_EQ(StoreHFDFile(spectrum(8), dir.file("no/such/folder.hfd")), hfd_short_write);

    // A failed write leaves the file of that name as it was.
    const std::string kept = TavixBytes().line("an earlier file").write(dir.file("d.hfd"));
    // The short record stored over an existing file fails, and that file keeps its bytes.
    EXPECT_EQ(StoreHFDFile(s, kept), hfd_short_write);
    EXPECT_EQ(read_all(kept), "an earlier file\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"d.hfd"});
}

TEST_F(FrequencyFile, ReaderColumnsCaseAndCounts)
{
    // Keywords match in any letter case, such as datacount, BANDWIDTH and bterm, and the samples
    // begin right after the Data: line.
    TavixBytes b;
    b.lines({"Halvoran Frequency Datafile v1.0", "datacount: 3", "BANDWIDTH: 5000",
             "dbandwidth: 0.5", "Aterm:", "bterm: 7.5", "Trapvoltage: 2",
             "OptimizedFirstorder: 0.25", "Zeroorder: 1.5", "Phased: 1", "Data:"});
    b.samples(std::vector<float>{1, 2, 3});
    ScanParams r;
    ASSERT_EQ(Get_Tavix_Data(b.write(dir.file("e.hfd")), &r), 0);
    EXPECT_EQ(r.points, 3);
    EXPECT_EQ(r.bandwidth, 5000);  // a dbandwidth of 1 or less is not taken
    EXPECT_EQ(r.cal_a, 0);         // the line ends before its value's column
    EXPECT_EQ(r.cal_b, 7.5);
    EXPECT_EQ(r.trap_voltage, 2);
    EXPECT_EQ(r.phase_first, 0.25);
    EXPECT_EQ(r.phase_zero, 1.5);
    EXPECT_EQ(r.sed, 1);
    EXPECT_EQ(r.data, (std::vector<float>{1, 2, 3}));

    // The same file as the second read of a dual file; a short block reads as zeros.
    TavixBytes shortb;
    shortb.lines({"Halvoran Frequency Datafile v1.0", "Datacount: 4", "Data:"});
    shortb.samples(std::vector<float>{9});
    ScanParams s;
    // The dual-file reader takes a .hfd file like the plain reader and still marks it as frequency
    // domain. The three samples missing from a count of 4 read as 0 rather than failing the read.
    ASSERT_EQ(Get_Tavix_Data_SED(shortb.write(dir.file("f.hfd")), &s), 0);
    EXPECT_EQ(s.data, (std::vector<float>{9, 0, 0, 0}));
    EXPECT_EQ(s.domain, domain_frequency_mz);
}

TEST_F(FrequencyFile, ReaderFailures)
{
    // Each malformed header gives -1 and exactly one popup carrying the message under the title
    // "File Input Error", and r.data stays empty.
    const struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"Halvoran Frequency Datafile v1.0", "Datacount: 4"}, "No Data Marker Found"},
        {{"Halvoran Frequency Datafile v1.0", "Datacount: 0", "Data:"}, "No Data Count Specified"},
        {{"Halvoran Frequency Datafile v1.0", "Datacount: -5", "Data:"}, "No Data Count Specified"},
        {{"Halvoran Frequency Datafile v1.0", " Data:", "Datacount: 2"}, "No Data Marker Found"},
    };
    for (const auto& c : cases) {
        TavixBytes b;
        for (const std::string& l : c.lines)
            b.line(l);
        ScanParams r;
        // The log is cleared so that count(c.message) sees only this case's popups.
        popups.clear_log();
        EXPECT_EQ(Get_Tavix_Data(b.write(dir.file("g.hfd")), &r), -1) << c.message;
        EXPECT_EQ(popups.count(c.message), 1) << c.message;
        EXPECT_EQ(popups.last().title, "File Input Error");
        EXPECT_TRUE(r.data.empty());
    }
}
