// Bruker XMASS data sets: the transient read from a data set's "fid", and the data set written
// from a transient (parameter files against golden files made by golden/make_xmass_golden.py).
#include "datafiles/bruker_reader.h"
#include "datafiles/xmass_writer.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "program_state.h"
#include "tavix_files.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Lowers the process's file-size limit for its lifetime: a write beyond it fails (EFBIG) as on a
// full disk; the signal the kernel would send is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

class Xmass : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
    void TearDown() override { reset_program_state(); }

    static ScanParams transient(int points)
    {
        ScanParams rec;
        Set_Default_Parameters(&rec);
        rec.cal_a = 47536770.867829;
        rec.cal_b = -3379711463.376564;
        rec.bandwidth = 1000000.0;
        rec.points = points;
        rec.data.assign(static_cast<std::size_t>(points), 0.0f);
        return rec;
    }
    static std::string golden(const char* name)
    {
        return read_all(std::string(TAVIX_GOLDEN_DIR) + "/" + name);
    }

    ScratchDir dir;
};

TEST_F(Xmass, ComputedValuesOfTheDefaultCalibration)
{
    const XmassComputed c = xmass_computed_values(transient(4096));
    EXPECT_EQ(c.ml1, "47536772.000000");
    EXPECT_EQ(c.ml2, "71.096779");
    EXPECT_EQ(c.fr_low, "15774.493164");
    EXPECT_EQ(c.mw_low, "47.533394");
    EXPECT_EQ(c.sw_h, "1000000.000000");
    EXPECT_EQ(c.td, "4096");
}

TEST_F(Xmass, FidSamplesAreScaledRoundedAndHeldInRange)
{
    const struct {
        float sample;
        std::int32_t stored;
    } cases[] = {
        {1.0f, 524288},
        {-1.0f, -524288},
        {0.0f, 0},
        {1.0f / 524288.0f * 2.6f, 3},  // nearest, not truncated
        {-1.0f / 524288.0f * 2.6f, -3},
        {1e6f, std::numeric_limits<std::int32_t>::max()},
        {-1e6f, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(xmass_fid_value(c.sample), c.stored);
    }
}

// The whole data set: folders, parameter files against the golden files, "fid" in big-endian
// order, and a second export over the first.
TEST_F(Xmass, DataSetIsWrittenAndWrittenAgain)
{
    ScanParams rec = transient(4096);
    rec.data[0] = 1.0f;
    rec.data[1] = -0.5f;
    const std::string base = dir.file("run1");
    {
        PopupResponder popups;
        ASSERT_EQ(write_xmass_data_set(base + ".dat", rec), 0);
        EXPECT_TRUE(popups.log().empty());
    }
    EXPECT_EQ(read_all(base + "/1/acqus"), golden("acqus"));
    EXPECT_EQ(read_all(base + "/1/pdata/1/procs"), golden("procs"));
    // acqu and acqus differ only in VD; proc and procs not at all.
    std::string acqu = read_all(base + "/1/acqu");
    const std::string vd = "##$VD= 0.000000 \n";
    ASSERT_NE(acqu.find(vd), std::string::npos);
    acqu.replace(acqu.find(vd), vd.size(), "##$VD= 0 \n");
    EXPECT_EQ(acqu, golden("acqus"));
    EXPECT_EQ(read_all(base + "/1/pdata/1/proc"), golden("procs"));
    EXPECT_EQ(read_all(base + "/1/SPTYPE"), "icr\n");
    const std::string fid = read_all(base + "/1/fid");
    ASSERT_EQ(fid.size(), 4096u * 4);
    EXPECT_EQ(fid.substr(0, 8), std::string("\x00\x08\x00\x00\xff\xfc\x00\x00", 8));
    EXPECT_EQ(fid.find_first_not_of('\0', 8), std::string::npos);

    // Again: the existing folder is no failure; every file is written anew, nothing else is
    // left in the folders.
    rec.data[0] = 2.0f;
    PopupResponder popups;
    EXPECT_EQ(write_xmass_data_set(base + ".dat", rec), 0);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(read_all(base + "/1/fid").substr(0, 4), std::string("\x00\x10\x00\x00", 4));
    EXPECT_EQ(read_all(base + "/1/pdata/1/procs"), golden("procs"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base))
        names.push_back(std::filesystem::relative(e.path(), base).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"1", "1/SPTYPE", "1/acqu", "1/acqus", "1/fid", "1/pdata",
                                        "1/pdata/1", "1/pdata/1/proc", "1/pdata/1/procs"}));

    // Unattended, nothing to report either.
    EXPECT_EQ(write_xmass_data_set(base + ".dat", rec, true), 0);
    EXPECT_TRUE(console_lines().empty());
}

// A write that fails half way (here the file-size limit, as a full disk would) leaves the set
// that was there whole: the old fid with its old parameter files, and no staging folder.
TEST_F(Xmass, AFailedRewriteLeavesTheOldSetWhole)
{
    const std::string base = dir.file("run1");
    ScanParams small = transient(64);
    small.data[0] = 1.0f;
    ASSERT_EQ(write_xmass_data_set(base + ".dat", small), 0);
    std::vector<std::string> before;
    for (const char* f : {"/1/acqu", "/1/acqus", "/1/fid", "/1/pdata/1/procs"})
        before.push_back(read_all(base + f));

    ScanParams big = transient(1 << 16);
    big.cal_a = 1e8;
    PopupResponder popups;
    {
        // The parameter files fit, the 256 KiB fid does not.
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(write_xmass_data_set(base + ".dat", big), -1);
    }
    ASSERT_FALSE(popups.log().empty());
    EXPECT_EQ(popups.last().title, "FID File Storage Error");
    std::vector<std::string> after;
    for (const char* f : {"/1/acqu", "/1/acqus", "/1/fid", "/1/pdata/1/procs"})
        after.push_back(read_all(base + f));
    EXPECT_EQ(after, before);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(base + "/1"))
        ++entries;
    EXPECT_EQ(entries, 5);  // acqu, acqus, fid, SPTYPE, pdata
}

// A base folder that cannot be made under a missing parent: reported, and the writer stops at
// the first subfolder.
TEST_F(Xmass, MissingParentFolderStopsTheWriter)
{
    PopupResponder popups;
    EXPECT_EQ(write_xmass_data_set(dir.file("none/run1.dat"), transient(16)), -1);
    ASSERT_EQ(popups.log().size(), 2u);
    EXPECT_EQ(popups.log()[0].text, "Creation of filename dir failed");
    EXPECT_EQ(popups.log()[1].text, "Creation of filename\\1\\ dir failed");
    EXPECT_EQ(dir.entries().size(), 0u);
}

TEST_F(Xmass, BrukerTransientReadsWithItsFixedAcquisition)
{
    const std::vector<std::int32_t> values = {1, -2, 2147483647, -2147483648, 70000};
    std::filesystem::create_directory(dir.file("set"));
    TavixBytes().samples(values).write(dir.file("set/fid"));
    ScanParams rec;
    rec.source_kind = source_bruker;
    rec.data = {9, 9};
    ASSERT_EQ(Get_Bruker_Data(dir.file("set"), &rec), 0);
    EXPECT_EQ(rec.points, bruker_points);
    ASSERT_EQ(rec.data.size(), static_cast<std::size_t>(bruker_points));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(rec.data[i], static_cast<float>(values[i]));
    EXPECT_EQ(std::count(rec.data.begin() + 5, rec.data.end(), 0.0f), bruker_points - 5);
    EXPECT_EQ(rec.bandwidth, 1000000.0);
    EXPECT_EQ(rec.cal_type, cal_two_term);
    EXPECT_EQ(rec.cal_a, 184265162.300805);
    EXPECT_EQ(rec.cal_b, 16.417159487674827);
    EXPECT_EQ(rec.cal_c, 0);
    EXPECT_EQ(rec.root_sign, 1);
    EXPECT_EQ(rec.init_freq, 92004.1);
    EXPECT_EQ(rec.final_freq, 1500001.41);
    EXPECT_EQ(rec.sweep_rate, 62.58);
    EXPECT_EQ(rec.delay, 0.0035039999056607485);
    EXPECT_EQ(rec.detect_bw, 1000000.0);
    EXPECT_EQ(rec.detect_mode, detect_direct);
    EXPECT_EQ(rec.ref_freq, 0);
    EXPECT_EQ(rec.domain, domain_transient);
    EXPECT_EQ(rec.source_kind, source_bruker);
}

// A missing, empty or ragged "fid" is reported naming it; the record keeps its samples.
TEST_F(Xmass, UnreadableBrukerTransientsAreReported)
{
    const struct {
        const char* name;
        const char* bytes;  // nullptr: no fid at all
        const char* says;
    } cases[] = {
        {"missing", nullptr, "Cannot open"},
        {"empty", "", "is empty"},
        {"ragged", "12345", "whole number of 32-bit values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file(c.name);
        std::filesystem::create_directory(folder);
        if (c.bytes)
            TavixBytes().raw(c.bytes).write(folder + "/fid");
        ScanParams rec;
        rec.data = {9, 9};
        PopupResponder popups;
        EXPECT_EQ(Get_Bruker_Data(folder, &rec), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_NE(popups.last().text.find(folder + "/fid"), std::string::npos);
        EXPECT_NE(popups.last().text.find(c.says), std::string::npos) << popups.last().text;
        EXPECT_EQ(rec.data, (std::vector<float>{9, 9}));
    }
}

// Big-endian bytes of each value, as a Bruker "fid" with BYTORDA 1 holds them.
template <typename T>
std::string big_endian_bytes(const std::vector<T>& values)
{
    std::string out;
    for (T v : values) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t k = sizeof(T); k-- > 0;)
            out += b[k];
    }
    return out;
}

std::string acqus_text(const char* origin, int bytorda, int dtypa, int td)
{
    return std::string("##TITLE= XMASS Parameter file\n##ORIGIN= ") + origin +
           "\n##$BYTORDA= " + std::to_string(bytorda) + " \n##$DTYPA= " + std::to_string(dtypa) +
           " \n##$TD= " + std::to_string(td) + " \n##END=\n";
}

// A data set this program wrote reads back as the samples it was written from, and its size
// is the written point count.
TEST_F(Xmass, WrittenDataSetReadsBackAsWritten)
{
    ScanParams rec = transient(4096);
    const std::vector<float> written = {317.0f, -0.5f, 1.25f, -2000.0f, 0.001f};
    std::copy(written.begin(), written.end(), rec.data.begin());
    const std::string base = dir.file("run1");
    ASSERT_EQ(write_xmass_data_set(base + ".dat", rec), 0);
    ScanParams back;
    PopupResponder popups;
    ASSERT_EQ(Get_Bruker_Data(base + "/1", &back), 0);
    EXPECT_TRUE(popups.log().empty());
    ASSERT_EQ(back.points, 4096);
    ASSERT_EQ(back.data.size(), 4096u);
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_NEAR(back.data[i], written[i], 1.0 / 524288.0) << i;
    EXPECT_EQ(back.data[4095], 0.0f);
    EXPECT_TRUE(console_lines().empty());
}

// "acqus" from another program: byte order, sample type and size honoured, no scaling; a fid
// shorter than TD is said on the standard-I/O window with both counts.
TEST_F(Xmass, AcqusDecidesByteOrderTypeAndSize)
{
    const std::vector<std::int32_t> ints = {1, -2, 70000, -2147483647};
    const std::vector<double> reals = {1.5, -2.25, 1e6, -3.0};
    const struct {
        const char* name;
        int bytorda, dtypa, td;
        std::string fid;
        std::size_t short_by;
    } cases[] = {
        {"big32", 1, 0, 4, big_endian_bytes(ints), 0},
        {"little32", 0, 0, 4, TavixBytes().samples(ints).str(), 0},
        {"big64", 1, 2, 4, big_endian_bytes(reals), 0},
        {"little64", 0, 2, 4, TavixBytes().samples(reals).str(), 0},
        {"short", 1, 0, 10, big_endian_bytes(ints), 6},
        {"longer", 1, 0, 3, big_endian_bytes(ints), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console_clear();
        const std::string folder = dir.file(c.name);
        std::filesystem::create_directory(folder);
        TavixBytes()
            .raw(acqus_text("Bruker BioSpin GmbH", c.bytorda, c.dtypa, c.td))
            .write(folder + "/acqus");
        TavixBytes().raw(c.fid).write(folder + "/fid");
        ScanParams rec;
        PopupResponder popups;
        ASSERT_EQ(Get_Bruker_Data(folder, &rec), 0);
        EXPECT_TRUE(popups.log().empty());
        ASSERT_EQ(rec.points, c.td);
        ASSERT_EQ(rec.data.size(), static_cast<std::size_t>(c.td));
        for (int i = 0; i < std::min(c.td, 4); ++i)
            EXPECT_EQ(rec.data[static_cast<std::size_t>(i)],
                      c.dtypa == 2 ? static_cast<float>(reals[static_cast<std::size_t>(i)])
                                   : static_cast<float>(ints[static_cast<std::size_t>(i)]))
                << i;
        const auto lines = console_lines();
        if (c.short_by == 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_EQ(std::count(rec.data.begin() + 4, rec.data.end(), 0.0f), 6);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(folder + "/fid holds 4 values"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("TD 10"), std::string::npos) << lines[0];
    }
}

// An "acqus" whose byte order or sample type the reader does not know is refused naming it.
TEST_F(Xmass, UnknownAcqusValuesAreRefused)
{
    const struct {
        int bytorda, dtypa;
        const char* says;
    } cases[] = {{2, 0, "BYTORDA (2)"}, {0, 1, "DTYPA (1)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string folder = dir.file(std::string("bad") + std::to_string(c.dtypa));
        std::filesystem::create_directory(folder);
        TavixBytes().raw(acqus_text("x", c.bytorda, c.dtypa, 4)).write(folder + "/acqus");
        TavixBytes().samples(std::vector<std::int32_t>{1, 2, 3, 4}).write(folder + "/fid");
        ScanParams rec;
        rec.data = {9};
        PopupResponder popups;
        EXPECT_EQ(Get_Bruker_Data(folder, &rec), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_NE(popups.last().text.find(folder + "/acqus"), std::string::npos);
        EXPECT_NE(popups.last().text.find(c.says), std::string::npos) << popups.last().text;
        EXPECT_EQ(rec.data, std::vector<float>{9});
    }
}

}  // namespace
