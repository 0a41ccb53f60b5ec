#include "datafiles/pelwick_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "tavix_files.h"

namespace {

struct Line {
    double mz;
    int intensity;
};

std::string tof_text(const std::vector<Line>& lines)
{
    std::string t;
    for (const Line& l : lines)
        t += c_sprintf("%.4f %d\r\n", l.mz, l.intensity);
    return t;
}

// The binning as it has always been done, line by line over an ascending file: the current bin
// moves on while the m/z lies above its upper edge, each edge computed in single precision.
std::vector<float> sequential_bins(const std::vector<Line>& lines, double w, std::size_t bins)
{
    std::vector<float> data(bins, 0.0f);
    std::size_t e = 0;
    float u = static_cast<float>(w);
    for (const Line& l : lines) {
        while (l.mz > u) {
            ++e;
            u = static_cast<float>(static_cast<double>(e) * w);
        }
        data.at(e) += static_cast<float>(l.intensity);
    }
    return data;
}

class PelwickReader : public ::testing::Test {
protected:
    std::string file(const std::vector<Line>& lines, const std::string& name = "tof.txt")
    {
        std::string path = dir.file(name);
        EXPECT_EQ(write_text_file_atomic(path, tof_text(lines)), 0);
        return path;
    }
    ScratchDir dir;
};

// 1000 lines up to m/z 999.7 in bins of 0.5: 2001 bins; bin 0 takes every m/z up to 0.5,
// bin 1 stays empty and bin e >= 2 takes (e - 1) * 0.5 < m/z <= e * 0.5.
TEST_F(PelwickReader, BinsOfHalfAnMz)
{
    std::vector<Line> lines = {{0.25, 1}, {0.5, 2}, {0.5001, 4}, {1.0, 8}, {1.25, 16}};
    for (int i = 5; i < 1000; ++i)
        lines.push_back({i + 0.7, 100 + i});
    const std::string path = file(lines);
    PopupResponder popups;
    popups.prompt("0.5");
    ScanParams rec;
    ASSERT_EQ(Get_Pelwick_TOF(path, &rec), 0);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Bin data for greater signal to noise");
    EXPECT_EQ(popups.last().text, "Please enter m/z size (between 0.1 and 100 m/z) for each bin");

    ASSERT_EQ(rec.points, 2001);
    ASSERT_EQ(rec.data.size(), 2001u);
    ASSERT_EQ(rec.x_axis.size(), 2001u);
    EXPECT_EQ(rec.domain, domain_stick_list);
    EXPECT_EQ(rec.path, path);
    EXPECT_FLOAT_EQ(rec.data[0], 3);
    EXPECT_FLOAT_EQ(rec.data[1], 0);
    EXPECT_FLOAT_EQ(rec.data[2], 12);  // m/z in (0.5, 1.0]
    EXPECT_FLOAT_EQ(rec.data[3], 16);
    EXPECT_FLOAT_EQ(rec.data[2000], 100 + 999);  // 999.7
    EXPECT_DOUBLE_EQ(rec.x_axis[0], 0.25);
    EXPECT_DOUBLE_EQ(rec.x_axis[1], 0.25);
    EXPECT_DOUBLE_EQ(rec.x_axis[2], 0.75);
    EXPECT_DOUBLE_EQ(rec.x_axis[2000], 999.75);
    const double total = std::accumulate(rec.data.begin(), rec.data.end(), 0.0);
    double want = 0;
    for (const Line& l : lines)
        want += l.intensity;
    EXPECT_DOUBLE_EQ(total, want);
}

// Widths whose edges round in single precision: every bin matches the line-by-line rule of an
// ascending file, and the bins reach the largest m/z.
TEST_F(PelwickReader, SinglePrecisionEdgesAsTheLineByLineRule)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(0.0, 0.35);
    std::vector<Line> lines;
    double mz = 0.01;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back({std::round(mz * 1e4) / 1e4, 1 + i % 97});
        mz += step(rng);
    }
    // Lines exactly on edges too.
    for (double w : {0.1, 0.3, 0.7, 1.1, 3.3}) {
        SCOPED_TRACE(w);
        std::vector<Line> l = lines;
        for (int k = 1; k < 50; ++k)
            l.push_back({std::round(k * 137 * w * 1e4) / 1e4, 5});
        std::sort(l.begin(), l.end(), [](const Line& a, const Line& b) { return a.mz < b.mz; });
        const std::string path = file(l);
        PopupResponder popups;
        popups.prompt(format_g(w));
        ScanParams rec;
        ASSERT_EQ(Get_Pelwick_TOF(path, &rec), 0);
        ASSERT_GE(rec.points, static_cast<int>(std::ceil(l.back().mz / w)) + 1);
        const std::vector<float> want = sequential_bins(l, w, static_cast<std::size_t>(rec.points));
        ASSERT_EQ(rec.data.size(), want.size());
        for (std::size_t e = 0; e < want.size(); ++e)
            ASSERT_EQ(rec.data[e], want[e]) << e;
        for (std::size_t e = 2; e < rec.x_axis.size(); ++e)
            ASSERT_GT(rec.x_axis[e], rec.x_axis[e - 1]) << e;
    }
}

// Any answer but a width between 0 and 100 reads the points as they are.
TEST_F(PelwickReader, OtherAnswersReadUnbinned)
{
    const std::vector<Line> lines = {{101.5, 7}, {102.25, 9}, {103.0, 11}, {250.125, 13}};
    const std::string path = file(lines);
    const struct {
        const char* answer;  // null: cancelled
    } cases[] = {{"100"}, {"0"}, {nullptr}, {"wide"}, {"-0.5"}, {"nan"}, {"1e3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancelled");
        PopupResponder popups;
        if (c.answer)
            popups.prompt(c.answer);
        else
            popups.prompt_cancel();
        ScanParams rec;
        ASSERT_EQ(Get_Pelwick_TOF(path, &rec), 0);
        EXPECT_EQ(popups.log().size(), 1u);
        ASSERT_EQ(rec.points, 4);
        EXPECT_EQ(rec.x_axis, (std::vector<double>{101.5, 102.25, 103.0, 250.125}));
        EXPECT_EQ(rec.data, (std::vector<float>{7, 9, 11, 13}));
    }
}

// A file out of m/z order: binned, every intensity still lands in the bin of its own m/z and the
// bins reach the largest m/z (not the last line's); unbinned, the sticks come in ascending m/z.
TEST_F(PelwickReader, UnsortedFile)
{
    const std::vector<Line> shuffled = {{5.2, 1}, {9.9, 2}, {1.4, 4}, {7.0, 8}, {3.1, 16}};
    std::vector<Line> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end(),
              [](const Line& a, const Line& b) { return a.mz < b.mz; });
    const std::string unsorted_path = file(shuffled, "unsorted.txt");
    const std::string sorted_path = file(sorted, "sorted.txt");
    PopupResponder popups;
    popups.prompt("1");
    popups.prompt("1");
    ScanParams a, b;
    ASSERT_EQ(Get_Pelwick_TOF(unsorted_path, &a), 0);
    ASSERT_EQ(Get_Pelwick_TOF(sorted_path, &b), 0);
    EXPECT_EQ(a.points, 11);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.x_axis, b.x_axis);
    EXPECT_FLOAT_EQ(a.data[10], 2);  // 9.9 in (9, 10]

    popups.prompt_cancel();
    ASSERT_EQ(Get_Pelwick_TOF(unsorted_path, &a), 0);
    EXPECT_EQ(a.x_axis, (std::vector<double>{1.4, 3.1, 5.2, 7.0, 9.9}));
    EXPECT_EQ(a.data, (std::vector<float>{4, 16, 1, 8, 2}));
}

// A width that needs far more bins than the file holds points is refused with a message, and
// the file is read unbinned; a width below the prompt's 0.1 reads it unbinned too. Files
// without points are refused with the record untouched.
TEST_F(PelwickReader, RefusalsAndBadLines)
{
    const std::string path = file({{500.0, 1}, {900.0, 2}, {13000000.0, 3}});
    PopupResponder popups;
    popups.prompt("0.1");
    ScanParams rec;
    ASSERT_EQ(Get_Pelwick_TOF(path, &rec), 0);
    EXPECT_EQ(rec.points, 3);
    ASSERT_EQ(popups.log().size(), 2u);
    EXPECT_NE(popups.last().text.find("without binning"), std::string::npos);
    EXPECT_NE(popups.last().text.find("for the 3 points the file holds"), std::string::npos)
        << popups.last().text;
    popups.clear_log();
    popups.prompt("0.05");
    ASSERT_EQ(Get_Pelwick_TOF(file({{500.0, 1}, {900.0, 2}}), &rec), 0);
    EXPECT_EQ(rec.x_axis, (std::vector<double>{500.0, 900.0}));
    EXPECT_EQ(popups.log().size(), 1u);

    // Lines without a number, a missing intensity, values that are not finite: not points.
    const std::string mixed = dir.file("mixed.txt");
    ASSERT_EQ(write_text_file_atomic(mixed, "m/z intensity\n\n10.5 3\n11.5\ninf 4\n12.5 nan\n"
                                            "13.5 6 extra\n"),
              0);
    popups.prompt_cancel();
    ASSERT_EQ(Get_Pelwick_TOF(mixed, &rec), 0);
    EXPECT_EQ(rec.x_axis, (std::vector<double>{10.5, 13.5}));
    EXPECT_EQ(rec.data, (std::vector<float>{3, 6}));

    const struct {
        const char* name;
        std::string text;
    } bad_files[] = {
        {"empty.txt", ""},
        {"words.txt", "a b\nc\n"},
        {"long.txt", "500 1\n" + std::string(kMaxTextLine + 1, '7') + "\n"},
    };
    for (const auto& b : bad_files) {
        const std::string bad = dir.file(b.name);
        SCOPED_TRACE(bad);
        ASSERT_EQ(write_text_file_atomic(bad, b.text), 0);
        popups.clear_log();
        ScanParams kept;
        kept.data = {1, 2, 3};
        kept.points = 3;
        EXPECT_EQ(Get_Pelwick_TOF(bad, &kept), -1);
        EXPECT_EQ(kept.data.size(), 3u);
        EXPECT_EQ(popups.last().kind, "message");
    }
    // A file that cannot be opened is reported before any question.
    popups.clear_log();
    EXPECT_EQ(Get_Pelwick_TOF(dir.file("missing.txt"), &rec), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().kind, "message");
}

}  // namespace

// A line that is not two whole numbers is skipped, not read as a point: "0x10 4" would otherwise
// be m/z 0 (the number stops at the "x"), and a point at m/z 0 leaves a deconvolution no masses.
// The standard-I/O window says how many lines were skipped; blank lines are not counted.
TEST_F(PelwickReader, LinesThatAreNotTwoNumbersAreSkippedAndCounted)
{
    const struct {
        const char* text;
        std::vector<double> mz;
        std::size_t skipped;
    } cases[] = {
        {"500.25 10\n0x10 4\n501.5 20\n", {500.25, 501.5}, 1},
        {"500.25 10\n501.5 0x4\n\n  \n502 7\r\n", {500.25, 502}, 1},
        {"# run 12\n1e3 5\n1000.5,6\n1001.5 6 7\n1002.5\t8\n-\n", {1000, 1001.5, 1002.5}, 3},
        {"500 1\n501 2\n", {500, 501}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file("junk.txt");
        ASSERT_EQ(write_text_file_atomic(path, c.text), 0);
        std::vector<double> mz, intensity;
        std::string error;
        std::size_t skipped = 99;
        ASSERT_TRUE(read_pelwick_points(path, mz, intensity, error, &skipped));
        EXPECT_EQ(mz, c.mz);
        EXPECT_EQ(skipped, c.skipped);

        console_clear();
        const unsigned long notices = console_notice_count();
        PopupResponder popups;
        popups.prompt_cancel();
        ScanParams rec;
        ASSERT_EQ(Get_Pelwick_TOF(path, &rec), 0);
        EXPECT_EQ(rec.x_axis, c.mz);
        EXPECT_EQ(popups.log().size(), 1u);  // the bin question only
        if (c.skipped == 0) {
            EXPECT_EQ(console_notice_count(), notices);
        } else {
            EXPECT_EQ(console_notice_count(), notices + 1);
            ASSERT_FALSE(console_lines().empty());
            const std::string want =
                c.skipped == 1 ? ": 1 line that is not an m/z and an intensity was skipped."
                               : ": 3 lines that are not an m/z and an intensity were skipped.";
            EXPECT_EQ(console_lines().back(), path + want);
        }
    }
}
