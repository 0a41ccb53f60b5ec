/*
 * Tests the reader of the averagine lookup table and the shipped table itself. `table_text` writes
 * synthetic table files into a per-process temporary folder that the `AveragineFile` fixture
 * creates and removes, resetting the program state on both sides so globals such as
 * `averagine_folders` and `thrash_stop` do not leak between tests. The file tests cover how
 * records become row fractions, how a damaged file is refused with a message naming its record and
 * an all-zero table, and how `ReadAveragineTable` searches folders and reports failures by popup.
 * The last two tests compare the shipped table, and the envelopes interpolated between its rows,
 * against IsoSpec++ patterns.
 */
#include "deconv/averagine.h"
#include "deconv/deconv_state.h"
#include "deconv/envelope_fit.h"
#include "isotope_reference.h"
#include "platform/base/popup_responder.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The shipped table is reached from the fixtures folder, so the test reads the very file the
// program ships.
const std::string kShippedTable =
    std::string(TAVIX_FIXTURES) + "/../../src/deconv/" + kAveragineFileName;

// A table file of `rows` records; record r holds `row(r)`, its count first unless `count` says
// otherwise.
std::string table_text(const std::function<std::vector<double>(int)>& row,
                       const char* line_end = "\r\n", int rows = kAveragineRows,
                       const std::function<std::size_t(int, std::size_t)>& count = nullptr)
{
    // Each record is one line: its count, then its values separated by spaces. The `count`
    // callback lets a record claim a length different from the values actually written.
    std::ostringstream s;
    for (int r = 0; r < rows; ++r) {
        const std::vector<double> v = row(r);
        s << (count ? count(r, v.size()) : v.size());
        for (double x : v)
            s << ' ' << x;
        s << line_end;
    }
    return s.str();
}

class AveragineFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        // The process id keeps test programs running at the same time from sharing a folder.
        folder = fs::temp_directory_path() / ("tavix_averagine_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        path = (folder / kAveragineFileName).string();
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        reset_program_state();
    }
    // Binary mode writes the line ends exactly as given, so the CR LF and LF cases really differ
    // on disk.
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    fs::path folder;
    std::string path;
};

TEST_F(AveragineFile, RecordsFillTheirRowsAsFractions)
{
    for (const char* line_end : {"\r\n", "\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
        write(table_text(
            [](int r) {
                // Record 4 has a count of 0 and no values; its row must come out all zero.
                if (r == 3)
                    return std::vector<double>{};
                return std::vector<double>{100, 12.5, static_cast<double>(r)};
            },
            line_end));
        AveragineTable t;
        // A stale value planted past the written values must be cleared by the reader.
        t.row[0][50] = 9;
        std::string error;
        ASSERT_EQ(read_averagine_file(path, t, error), 0) << error;
        // A value of 100 reads as 1.0 and 12.5 as 0.125. On the last row, 149 reads as 1.49, so
        // values act as percentages.
        EXPECT_DOUBLE_EQ(t.row[0][0], 1.0);
        EXPECT_DOUBLE_EQ(t.row[0][1], 0.125);
        EXPECT_DOUBLE_EQ(t.row[149][2], 1.49);
        EXPECT_EQ(t.row[0][50], 0.0);
        for (double v : t.row[3])
            EXPECT_EQ(v, 0.0);
    }
}

TEST_F(AveragineFile, DamagedFilesAreRefusedWhole)
{
    // The good file's records each hold 100 and 50. Most cases replace its first line with a
    // broken one and keep the remaining 149 lines.
    auto plain = [](int) { return std::vector<double>{100, 50}; };
    const std::string good = table_text(plain);
    const struct {
        const char* what;
        std::string text;
        const char* names;
    } cases[] = {
        {"149 records", table_text(plain, "\r\n", 149), "record 150 is missing"},
        // Its last number would be read as the next record's count.
        {"a record of 101 numbers behind a count of 100",
         table_text(
             [](int r) {
                 return r == 7 ? std::vector<double>(101, 1.0) : std::vector<double>{100, 50};
             },
             "\r\n", kAveragineRows,
             [](int r, std::size_t n) { return r == 7 ? std::size_t{100} : n; }),
         "record "},
        {"a count above 100", "101 " + good, "record 1 "},
        {"a negative count", "-1 " + good.substr(good.find('\n') + 1), "record 1 "},
        {"a word for a number", "3 100 fifty 2\r\n" + good.substr(good.find('\n') + 1),
         "record 1: value 2"},
        {"a decimal comma", "2 100 5,5\r\n" + good.substr(good.find('\n') + 1),
         "record 1: value 2"},
        {"a negative value", "2 100 -5\r\n" + good.substr(good.find('\n') + 1),
         "record 1: value 2"},
        {"not a number", "2 100 nan\r\n" + good.substr(good.find('\n') + 1), "record 1: value 2"},
        {"a record cut short", good.substr(0, good.size() - 6), "record 150 ends after"},
        {"more after the last record", good + "1 5\r\n", "record 150 is followed"},
        {"an empty file", "", "record 1 is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        AveragineTable t;
        // Planting a value proves that a refused file leaves the whole table zeroed, not just
        // partly filled.
        t.row[0][0] = 7;
        std::string error;
        EXPECT_EQ(read_averagine_file(path, t, error), -2);
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
        // ASSERT stops at the first nonzero entry, so one failure does not flood the log with 150
        // rows of messages.
        for (const auto& row : t.row)
            for (double v : row)
                ASSERT_EQ(v, 0.0);
    }
}

TEST_F(AveragineFile, MissingOrDamagedTablesStopThrashWithTheirMessage)
{
    // Only the new folder is searched, and it holds no table yet, so the file counts as missing.
    averagine_folders = {folder.string()};
    AveragineTable t;
    {
        PopupResponder popups;
        // The flag is cleared first, so a 1 afterwards shows that this call raised it.
        thrash_stop = 0;
        EXPECT_EQ(ReadAveragineTable(&t), -1);
        EXPECT_EQ(thrash_stop, 1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Can't find file");
        EXPECT_EQ(popups.last().text,
                  "The file averagine_lookup2.txt could not be found. This file is required to "
                  "do THRASH calculations.");
    }
    {
        // The count of 3 is followed by only two values, so record 1 is damaged.
        write("3 100 50\r\n");
        PopupResponder popups;
        thrash_stop = 0;
        EXPECT_EQ(ReadAveragineTable(&t), -2);
        EXPECT_EQ(thrash_stop, 1);
        EXPECT_EQ(popups.last().title, "Averagine table error");
        EXPECT_EQ(
            popups.last().text.rfind("The file averagine_lookup2.txt is damaged: record 1 ", 0), 0u)
            << popups.last().text;
        EXPECT_EQ(t.row[0][0], 0.0);
    }
    {
        // The first folder holding the file wins; a good table leaves the stop flag alone.
        const fs::path empty = folder / "empty";
        fs::create_directories(empty);
        averagine_folders = {empty.string(), folder.string()};
        // Row r holds 100 and r, so row 20 reads 0.2 in column 1.
        write(table_text([](int r) { return std::vector<double>{100, double(r)}; }));
        PopupResponder popups;
        thrash_stop = 0;
        EXPECT_EQ(ReadAveragineTable(&t), 0);
        EXPECT_EQ(thrash_stop, 0);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_DOUBLE_EQ(t.row[20][1], 0.2);
    }
}

// The shipped table: every row is the averagine composition of its mass, binned by extra
// neutrons, as IsoSpec++ computes it; the values cut from the file are below 0.001 %.
TEST(AveragineTable, ShippedRowsAgreeWithIsoSpec)
{
    AveragineTable t;
    std::string error;
    ASSERT_EQ(read_averagine_file(kShippedTable, t, error), 0) << error;
    for (int r = 0; r < kAveragineRows; ++r) {
        SCOPED_TRACE(r);
        // Row r stands for the mass (r + 1) times `kAveragineRowMass`.
        const std::vector<double> ref = isoref::neutron_bins(
            isoref::averagine_formula((r + 1) * kAveragineRowMass), kAveragineColumns, 1e-9);
        const auto& row = t.row[static_cast<std::size_t>(r)];
        for (std::size_t j = 0; j < ref.size(); ++j) {
            // Values present must match IsoSpec to 1e-6. A zero entry marks a value cut from the
            // file, so IsoSpec's value there must lie below 1e-5 (0.001 %) plus the same
            // tolerance.
            if (row[j] > 0)
                ASSERT_NEAR(row[j], ref[j], 1e-6) << j;
            else
                ASSERT_LT(ref[j], 1e-5 + 1e-6) << j;
        }
    }
}

// Between rows the envelope mixes its two neighbours; against IsoSpec's pattern of the mass
// itself it stays within 1 % of the largest value.
TEST(AveragineTable, InterpolatedEnvelopesAgreeWithIsoSpec)
{
    AveragineTable t;
    std::string error;
    ASSERT_EQ(read_averagine_file(kShippedTable, t, error), 0) << error;
    // These masses lie halfway between rows, so the envelope has to come from interpolation.
    for (double mass : {5250.0, 10250.0, 40250.0}) {
        SCOPED_TRACE(mass);
        double env[kEnvelopeSlots];
        // The mass plus one proton at charge 1 gives the m/z of the singly charged ion.
        const int count = static_cast<int>(distrib_calculation(
            mass + kThrashProton, 1, env, envelope_isotope_count, t, EnvelopeOptions{}, 1.0));
        ASSERT_GT(count, 5);
        const std::vector<double> ref =
            isoref::neutron_bins(isoref::averagine_formula(mass), kEnvelopeSlots, 1e-9);
        for (int j = 0; j < kEnvelopeSlots; ++j) {
            // Slots beyond the returned count are compared as zeros.
            const double ours = j < count ? env[j] : 0.0;
            EXPECT_NEAR(ours, ref[static_cast<std::size_t>(j)], 0.01) << j;
        }
    }
}

}  // namespace
