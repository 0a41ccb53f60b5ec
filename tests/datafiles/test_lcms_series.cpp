#include "datafiles/lcms_series.h"

#include <gtest/gtest.h>

#include "datafiles/peak_list_layout.h"
#include "peak_list_texts.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

namespace {

std::string without_count(std::string list)
{
    list.replace(0, list.find('\n'), "There were");
    return list;
}

void write(const std::string& path, const std::string& text)
{
    ASSERT_EQ(write_text_file_atomic(path, text), 0);
}

// Three scans: the batch runs' layout, the plain layout, and the batch layout again without a
// detection time. Mixed this way, a list read with the layout of the one before it would be read
// at the wrong lines and characters.
struct ThreeScans {
    explicit ThreeScans(const ScratchDir& dir)
    {
        const std::vector<ListPeak> a = {{400.5, 12.5, 1250.0}, {500.25, 100.0, 10000.5}};
        const std::vector<ListPeak> b = {
            {300.125, 40.0, 400.25}, {600.0, 60.0, 600.5}, {700.0, 100.0, 1000.0}};
        const std::vector<ListPeak> c = {{450.0, 100.0, 77.0}};
        lists = {dir.file("run_001_Z.pks"), dir.file("run_002_Z.pks"), dir.file("run_003_Z.pks")};
        write(lists[0], batch_list(a, 12.5));
        write(lists[1], plain_list(b, 13.75));
        write(lists[2], batch_list(c, -1));
        sums = {1250.0 + 10000.5, 400.25 + 600.5 + 1000.0, 77.0};
        times = {12.5, 13.75, 2.0};
    }
    std::vector<std::string> lists;
    std::vector<double> sums, times;
};

TEST(LcmsSeries, ThreeScansInBothLayouts)
{
    ScratchDir dir;
    ThreeScans s(dir);
    PopupResponder popups;
    ScanParams rec;
    rec.peaks.assign(4, PeakRecord{});
    rec.peak_count = 4;
    rec.source_kind = source_odyssey;
    ASSERT_EQ(Get_Tavix_Lcms_Data(3, s.lists, &rec), 0);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(rec.domain, domain_chromatogram);
    EXPECT_EQ(rec.points, 3);
    EXPECT_EQ(rec.source_kind, source_odyssey);  // the opener's kind stays
    EXPECT_TRUE(rec.peaks.empty());
    EXPECT_EQ(rec.peak_count, 0);
    ASSERT_EQ(rec.data.size(), 3u);
    ASSERT_EQ(rec.x_axis.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(rec.data[i], static_cast<float>(s.sums[i])) << i;
        EXPECT_DOUBLE_EQ(rec.x_axis[i], s.times[i]) << i;
    }
    const std::vector<std::string> scans = {dir.file("run_001.Z"), dir.file("run_002.Z"),
                                            dir.file("run_003.Z")};
    EXPECT_EQ(rec.lc_files, scans);
    EXPECT_EQ(rec.lc_file_count, 3);
    EXPECT_EQ(rec.path, scans[0]);

    // A count below the list length takes the first rows only.
    EXPECT_EQ(Get_Tavix_Lcms_Data(2, s.lists, &rec), 0);
    EXPECT_EQ(rec.points, 2);
    EXPECT_EQ(rec.lc_files.size(), 2u);
}

// Ten lists whose fourth lines hold no detection time are plotted against 0 to 9; a list with
// a time keeps it whatever its neighbours hold.
TEST(LcmsSeries, ScansWithoutATimeTakeTheirIndex)
{
    ScratchDir dir;
    std::vector<std::string> lists;
    for (int i = 0; i < 10; ++i) {
        lists.push_back(dir.file("scan" + std::to_string(i) + "_Z.pks"));
        const double t = i == 6 ? 61.5 : -1;
        write(lists.back(), i % 2 ? plain_list({{500.0 + i, 50, 10.0 * i}}, t)
                                  : batch_list({{500.0 + i, 50, 10.0 * i}}, t));
    }
    // An unreadable time is no time.
    std::string odd = batch_list({{500, 50, 1}}, -1);
    odd.replace(odd.find("\n\n", 100), 2, "\nData Detected at (seconds): soon\n");
    write(lists[3], odd);
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Lcms_Data(10, lists, &rec), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(rec.x_axis[i], i == 6 ? 61.5 : i) << i;
    EXPECT_FLOAT_EQ(rec.data[9], 90.0f);
}

// A list that cannot be read keeps its point (0 at its index) so that the points still match
// the scans; one message names every such list once.
TEST(LcmsSeries, UnreadableListsKeepTheirPoints)
{
    ScratchDir dir;
    ThreeScans s(dir);
    std::vector<std::string> lists = s.lists;
    lists.insert(lists.begin() + 1, dir.file("gone_Z.pks"));
    lists.push_back(dir.path());  // a folder, not a file
    PopupResponder popups;
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Lcms_Data(5, lists, &rec), 0);
    ASSERT_EQ(rec.points, 5);
    EXPECT_EQ(rec.data, (std::vector<float>{static_cast<float>(s.sums[0]), 0.0f,
                                            static_cast<float>(s.sums[1]),
                                            static_cast<float>(s.sums[2]), 0.0f}));
    EXPECT_EQ(rec.x_axis, (std::vector<double>{12.5, 1.0, 13.75, 3.0, 4.0}));
    EXPECT_EQ(rec.lc_files[1], dir.file("gone.Z"));
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.count("gone_Z.pks"), 1);
    EXPECT_TRUE(ends_with(popups.last().text, "\n" + dir.path()));
    EXPECT_NE(popups.last().text.find("2 peak lists"), std::string::npos);

    // Nothing to read at all.
    popups.clear_log();
    ScanParams untouched;
    untouched.data = {1, 2, 3};
    EXPECT_EQ(Get_Tavix_Lcms_Data(0, lists, &untouched), -1);
    EXPECT_EQ(untouched.data.size(), 3u);
    EXPECT_EQ(popups.log().size(), 1u);
}

// The line-1 count bounds the rows; a list with fewer rows gives what it has; a short line
// gives 0 for an abundance beyond its end; lines of any length are read whole.
TEST(LcmsSeries, RowsCountedAndShortLines)
{
    ScratchDir dir;
    const std::string path = dir.file("a_Z.pks");
    const std::vector<ListPeak> peaks = {{300, 10, 1}, {400, 20, 2}, {500, 30, 4}};
    const struct {
        const char* what;
        std::string text;
        double sum;
    } cases[] = {
        {"count below the rows", batch_list(peaks, 1, 2), 3},
        {"count above the rows", batch_list(peaks, 1, 9), 7},
        {"count 0", batch_list(peaks, 1, 0), 0},
        {"plain, count above the rows", plain_list(peaks, 1, 5), 7},
        {"plain, a short line", plain_list(peaks, 1, 4) + "600.0\n", 7},
        {"plain, a long line",
         plain_list(peaks, 1, 4) + c_sprintf("%-15.5f%-16.7f", 700.0, 8.0) +
             std::string(20000, ' ') + "x\n",
         15},
        {"no line 1 count", without_count(batch_list(peaks, 1)), 0},
        {"empty file", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(path, c.text);
        LcmsScanSum sum;
        ASSERT_TRUE(sum_lcms_scan_list(path, nullptr, sum));
        EXPECT_DOUBLE_EQ(sum.abundance, c.sum);
    }
    // A line beyond the readers' bound is no peak list.
    std::string huge = batch_list(peaks, 1);
    huge.insert(huge.find('\n') + 1, std::string(kMaxTextLine + 10, 'x'));
    write(path, huge);
    LcmsScanSum sum;
    EXPECT_FALSE(sum_lcms_scan_list(path, nullptr, sum));
}

// A peak exactly at either limit of the window counts; the window's order does not matter
// to the series, which orders it.
TEST(LcmsSeries, WindowLimitsAreInclusive)
{
    ScratchDir dir;
    const std::vector<ListPeak> peaks = {
        {500.19999, 0, 1}, {500.2, 0, 2}, {501.0, 0, 4}, {501.8, 0, 8}, {501.80001, 0, 16}};
    const std::string path = dir.file("w_Z.pks");
    write(path, batch_list(peaks, 5));
    const MzWindow window{500.2, 501.8};
    LcmsScanSum sum;
    ASSERT_TRUE(sum_lcms_scan_list(path, &window, sum));
    EXPECT_DOUBLE_EQ(sum.abundance, 14.0);
    EXPECT_TRUE(sum.has_time);
    EXPECT_DOUBLE_EQ(sum.time, 5.0);

    std::vector<double> times;
    std::vector<float> sums;
    EXPECT_TRUE(sum_lcms_series({path, path}, &window, times, sums).empty());
    EXPECT_EQ(sums, (std::vector<float>{14.0f, 14.0f}));
    EXPECT_FALSE(sum_lcms_scan_list(dir.file("none_Z.pks"), &window, sum));
}

TEST(LcmsSeries, NameExchangesTouchTheEndingOnly)
{
    const struct {
        const char* scan;
        const char* list;
    } pairs[] = {
        {"/d/scan1.Z", "/d/scan1_Z.pks"},
        {"/runs.Z/scan1.Z", "/runs.Z/scan1_Z.pks"},
        {"scan.Zeta.Z", "scan.Zeta_Z.pks"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(lcms_list_name(p.scan), p.list);
        EXPECT_EQ(lcms_scan_name(p.list), p.scan);
    }
    // Names without the ending stay as they are.
    for (const char* same : {"/d/scan1.dat", "/d.Z/scan1.pks", "/d/a.Zip", "/d/x_Z.pks.bak",
                             "/d/.Z", "/d/_Z.pks", "/d/scan.z"}) {
        EXPECT_EQ(lcms_list_name(same), same);
        EXPECT_EQ(lcms_scan_name(same), same);
    }
}

// The rows of the layouts are found where each file puts them.
TEST(PeakListLayout, RowsLocatedPerFile)
{
    auto head = [](const std::string& text) { return split_lines(text); };
    const std::vector<ListPeak> one = {{500, 1, 2}};
    PeakListLayout l = locate_peak_list_rows(head(batch_list(one, 1)), 5);
    EXPECT_TRUE(l.marker);
    EXPECT_TRUE(l.by_fields);
    EXPECT_EQ(l.first_row, 7u);  // just after the column header; the empty line is skipped

    l = locate_peak_list_rows(head(plain_list(one, 1)), 5);
    EXPECT_FALSE(l.marker);
    EXPECT_EQ(l.first_row, 5u);

    // The marker in another case, and without a column header: fixed positions from line 9.
    std::string text = plain_list(one, 1);
    text.replace(text.find("Calibration"), 11, " CENTER OF MASS FOR THE ASSIGNED WINDOW IS 1\n");
    l = locate_peak_list_rows(head(text), 5);
    EXPECT_TRUE(l.marker);
    EXPECT_FALSE(l.by_fields);
    EXPECT_EQ(l.first_row, 8u);

    PeakListRow r;
    const PeakListLayout fields{0, true, true};
    EXPECT_TRUE(
        read_peak_list_row("  500.5  12  34 56000 99.5 7", fields, {}, field_scaled_abundance, r));
    EXPECT_DOUBLE_EQ(r.abundance, 34);
    EXPECT_DOUBLE_EQ(r.resolving_power, 56000);
    EXPECT_DOUBLE_EQ(r.frequency, 99.5);
    EXPECT_TRUE(read_peak_list_row("  500.5  12", fields, {}, field_scaled_abundance, r));
    EXPECT_DOUBLE_EQ(r.abundance, 0);
    EXPECT_FALSE(read_peak_list_row("  Peak Location", fields, {}, field_scaled_abundance, r));
    EXPECT_FALSE(read_peak_list_row(" nan 1 2", fields, {}, field_scaled_abundance, r));
    EXPECT_TRUE(read_peak_list_row(" 500 inf 2", fields, {}, field_height, r));
    EXPECT_DOUBLE_EQ(r.abundance, 0);
}

}  // namespace
