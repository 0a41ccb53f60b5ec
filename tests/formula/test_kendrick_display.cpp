/*
 * Checks how an odd and an even Kendrick list are turned into display lines, table rows and
 * columns, and how those lines are then searched. with_series builds the lists.
 * kendrick_list_lines renders them, either directly or through labels_of, and shape reduces the
 * lines to a short picture. Fields are read back from the labels with kendrick_label_field. The
 * same label vector feeds kendrick_series_run, find_max_kendrick_series, kendrick_window_members
 * and kendrick_search, so those tests rely on the line layout that the first test pins down.
 */
#include "formula/kendrick_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list whose records have these series (m/z rising by CH2, abundance 10 each).
KendrickList with_series(const std::vector<int>& series, int first_peak = 0)
{
    KendrickList l;
    for (size_t i = 0; i < series.size(); ++i) {
        KendrickRecord r;
        r.series = series[i];
        // Each record sits one CH2 step above the one before it, so the second record's m/z is
        // 314.01565.
        r.mz = 300.0 + 14.01565 * double(i);
        r.rel_abundance = 10;
        // first_peak lets the even list take peak indexes apart from the odd one, so a test can
        // tell which record a line came from.
        r.peak_index = first_peak + int(i);
        l.array.push_back(std::move(r));
    }
    l.count = int(l.array.size());
    return l;
}

// The list as a short picture: "o0" odd series 0, "e1" even series 1, "" break, "*" separator.
std::vector<std::string> shape(const std::vector<KendrickListLine>& lines)
{
    std::vector<std::string> out;
    for (const KendrickListLine& l : lines) {
        if (l.label.empty())
            out.push_back("");
        else if (l.label == kKendrickSeparator)
            out.push_back("*");
        else {
            double series = -1;
            // The series number is read back from the label's p465c field; a line without that
            // field marks the test failed.
            EXPECT_TRUE(kendrick_label_field(l.label, "p465c", series));
            // parity 1 marks a line from the odd list; any other value is treated as even.
            out.push_back((l.parity == 1 ? "o" : "e") + std::to_string(int(series)));
        }
    }
    return out;
}

using Shape = std::vector<std::string>;

TEST(KendrickDisplay, ListLinesFollowTheInsertionLayout)
{
    struct Case {
        std::vector<int> odd, even;
        Shape expected;
    };
    // A break goes wherever the series changes between neighbouring records, even across the two
    // lists, and it stands before the separator. Odd {0,1} with even {0} gives a break after o1,
    // while odd {0,0,0} with even {0,1} gives none there. The separator follows the odd block even
    // when the even list is empty, but it is left out when there are no odd records.
    const Case cases[] = {
        {{0, 1}, {0}, {"o0", "", "o1", "", "*", "e0"}},
        {{0, 0, 0}, {0, 1}, {"o0", "o0", "o0", "*", "e0", "", "e1"}},
        {{0}, {}, {"o0", "*"}},
        {{0, 1}, {}, {"o0", "", "o1", "*"}},
        {{}, {0, 0, 1}, {"e0", "e0", "", "e1"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(kendrick_list_lines(with_series(c.odd), with_series(c.even, 100), 5)),
                  c.expected);
}

TEST(KendrickDisplay, LinesCarryTheirRecordFieldsAndValues)
{
    KendrickList odd = with_series({0, 1});
    odd.array[1].z_star = -7;
    odd.array[1].kmd = 123;
    const KendrickList even = with_series({2}, 50);
    const auto lines = kendrick_list_lines(odd, even, 3);
    ASSERT_EQ(lines.size(), 6u);  // o0, break, o1, break, separator, e2
    // A break carries the peak index of the record above it; the separator 0.
    EXPECT_EQ(lines[1].value, 0);
    EXPECT_EQ(lines[2].value, 1);
    EXPECT_EQ(lines[3].value, 1);
    EXPECT_EQ(lines[4].value, 0);
    // The even record's line carries its own peak index, 50, set by first_peak.
    EXPECT_EQ(lines[5].value, 50);
    const std::string& l = lines[2].label;
    double v = 0;
    ASSERT_TRUE(kendrick_label_field(l, "p18c", v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(kendrick_label_field(l, "p80c", v));
    // 300 + 14.01565 is 314.01565, which the m/z field shows as 314.016.
    EXPECT_NE(l.find("\033p80c314.016\033"), std::string::npos) << "three decimals";
    ASSERT_TRUE(kendrick_label_field(l, "p220c", v));
    EXPECT_NEAR(v, odd.array[1].mz / 1.0011178, 1e-4) << "odd lines divide by 1.0011178";
    ASSERT_TRUE(kendrick_label_field(lines[5].label, "p220c", v));
    EXPECT_NEAR(v, even.array[0].mz / 1.0011177, 1e-4);
    ASSERT_TRUE(kendrick_label_field(l, "p325c", v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(kendrick_label_field(l, "p370c", v));
    EXPECT_EQ(v, -7);
    ASSERT_TRUE(kendrick_label_field(l, "p422c", v));
    EXPECT_EQ(v, 123);
    // record is the index within the line's own list: 1 for the second odd record.
    EXPECT_EQ(lines[2].record, 1);
    EXPECT_EQ(lines[5].parity, 0);
}

TEST(KendrickDisplay, TableDividerSitsBetweenTheBlocks)
{
    struct Case {
        std::vector<int> odd, even;
        int rows, divider;
        std::vector<int> series_rows;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1}, 6, 4, {3, 6}},
        {{0}, {0, 0}, 4, 2, {}},
        {{}, {0, 1}, 3, 1, {3}},
        {{0, 1, 1}, {}, 4, 4, {2}},
    };
    for (const Case& c : cases) {
        const KendrickTableLayout t =
            kendrick_table_layout(with_series(c.odd), with_series(c.even));
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_EQ(t.divider_row, c.divider);
        EXPECT_EQ(t.series_rows, c.series_rows);
    }
    const KendrickTableColumns cols =
        kendrick_table_columns(with_series({0, 1}), with_series({3}, 7));
    // number restarts at 1 in the even block, while peaklist_number is peak_index + 1, so the even
    // record at peak 7 becomes 8.
    EXPECT_EQ(cols.number, (std::vector<double>{1, 2, 1}));
    EXPECT_EQ(cols.parity, (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(cols.peaklist_number, (std::vector<double>{1, 2, 8}));
    EXPECT_EQ(cols.series, (std::vector<double>{0, 1, 3}));
}

// Labels of a list built from these records, with formulas appended like the assignment does.
std::vector<std::string> labels_of(const KendrickList& odd, const KendrickList& even)
{
    std::vector<std::string> labels;
    for (const auto& l : kendrick_list_lines(odd, even, 4))
        labels.push_back(l.label);
    return labels;
}

TEST(KendrickDisplay, SeriesRunsStopAtBreaksAndTheSeparator)
{
    KendrickList odd = with_series({0, 0, 1, 1, 1});
    const KendrickList even = with_series({1, 1});
    std::vector<std::string> labels = labels_of(odd, even);
    // o0 o0 | o1 o1 o1 * e1 e1 (odd series 1 runs into the separator with no break)
    ASSERT_EQ(labels.size(), 9u);
    labels[0] += "\033p500l*, C20H30";  // a multi-hit formula on a series' first line
    EXPECT_EQ(kendrick_series_run(labels, 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(kendrick_series_run(labels, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(kendrick_series_run(labels, 4), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(kendrick_series_run(labels, 7), (std::vector<int>{7, 8}));
    EXPECT_TRUE(kendrick_series_run(labels, 2).empty());
    EXPECT_TRUE(kendrick_series_run(labels, 6).empty());
    EXPECT_FALSE(is_kendrick_record_line(labels[6]));
    EXPECT_TRUE(is_kendrick_record_line(labels[0]));
}

KendrickList abundances(const std::vector<int>& series, const std::vector<double>& abundance,
                        const std::vector<double>& mz)
{
    KendrickList l = with_series(series);
    for (size_t i = 0; i < series.size(); ++i) {
        l.array[i].rel_abundance = abundance[i];
        l.array[i].mz = mz[i];
    }
    return l;
}

TEST(KendrickDisplay, MostAbundantSeriesHonoursLengthLimitAndWindow)
{
    // Odd: series 0 (3 members, sum 30), series 1 (1 member, 90), series 2 (4 members, 20).
    // Even: series 0 (2 members, 30: an equal sum), the separator keeps it apart from odd 0.
    const KendrickList odd = abundances({0, 0, 0, 1, 2, 2, 2, 2}, {10, 10, 10, 90, 5, 5, 5, 5},
                                        {250, 350, 450, 300, 280, 320, 480, 520});
    const KendrickList even = abundances({0, 0}, {15, 15}, {310, 330});
    std::vector<std::string> labels = labels_of(odd, even);
    labels[0] += "\033p500l*, C18";

    KendrickMaxSearch s;
    // min_series is the fewest members a run needs in order to count; with 1, series 1's single
    // member and its 90 wins.
    s.min_series = 1;
    KendrickMaxResult r = find_max_kendrick_series(labels, s);
    EXPECT_EQ(r.series, 1);
    EXPECT_DOUBLE_EQ(r.sum, 90);

    s.min_series = 3;
    r = find_max_kendrick_series(labels, s);
    EXPECT_EQ(r.series, 0);
    EXPECT_EQ(r.start, 0) << "the line with the appended formula counts";
    EXPECT_DOUBLE_EQ(r.sum, 30);

    // The next ones walk down the sums; an equal sum is skipped.
    s.min_series = 1;
    // With a limit, the search picks the largest sum below it: 90 leads to 30, and 30 passes over
    // the equal even sum to reach 20. No sum lies below 0, so the result stays empty.
    s.limit = 90;
    r = find_max_kendrick_series(labels, s);
    EXPECT_EQ(r.series, 0);
    EXPECT_DOUBLE_EQ(r.sum, 30);
    s.limit = 30;
    r = find_max_kendrick_series(labels, s);
    EXPECT_EQ(r.series, 2);
    EXPECT_DOUBLE_EQ(r.sum, 20);
    s.limit = 0;
    r = find_max_kendrick_series(labels, s);
    EXPECT_EQ(r.start, 0);
    EXPECT_DOUBLE_EQ(r.sum, 0);

    // Window 300..500: series 0 sums 20 (350, 450), series 2 sums 10, series 1 90.
    s = KendrickMaxSearch{};
    s.min_series = 3;
    s.low = 300;
    s.high = 500;
    // Only members whose m/z lies in low..high add to the sum, and start names the first of them
    // rather than the run's first line.
    r = find_max_kendrick_series(labels, s);
    EXPECT_TRUE(r.window);
    EXPECT_EQ(r.series, 0);
    EXPECT_DOUBLE_EQ(r.sum, 20);
    EXPECT_EQ(r.start, 1) << "the first member inside the window";
    EXPECT_EQ(kendrick_window_members(labels, r.start, 300, 500), (std::vector<int>{1, 2}));
    s.low = 0.5;
    EXPECT_FALSE(find_max_kendrick_series(labels, s).window);

    // Odd and even series 0 meet at the separator without a break: still two runs.
    const std::vector<std::string> joined =
        labels_of(abundances({0}, {50}, {300}), abundances({0, 0}, {10, 10}, {302, 316}));
    ASSERT_EQ(joined.size(), 4u);
    KendrickMaxSearch two;
    two.min_series = 2;
    r = find_max_kendrick_series(joined, two);
    EXPECT_EQ(r.start, 2);
    EXPECT_DOUBLE_EQ(r.sum, 20);
}

TEST(KendrickDisplay, WindowMembersPassLowerMassesAndStopAtTheSeparator)
{
    const KendrickList odd = abundances({0, 0, 0}, {1, 1, 1}, {250, 350, 450});
    const KendrickList even = abundances({0, 0}, {1, 1}, {360, 370});
    const std::vector<std::string> labels = labels_of(odd, even);
    EXPECT_EQ(kendrick_window_members(labels, 0, 300, 500), (std::vector<int>{1, 2}));
    EXPECT_EQ(kendrick_window_members(labels, 0, 300, 400), (std::vector<int>{1}));
}

TEST(KendrickDisplay, SearchIsCaseInsensitiveAndContinues)
{
    const std::vector<std::string> labels = {"a", "x C20H40", "b", "c20 again", "C2"};
    EXPECT_EQ(kendrick_search(labels, "C20", -1), 1);
    EXPECT_EQ(kendrick_search(labels, "C20", 1), 3);
    EXPECT_EQ(kendrick_search(labels, "C20", 3), -1);
}

TEST(KendrickDisplay, PanelFitAndAnnotations)
{
    EXPECT_EQ(kendrick_panel_fit(400).height, 497);
    EXPECT_EQ(kendrick_panel_fit(400).lines, 27);
    // The line count does not scale with the height: doubling 400 to 800 gives 50 lines, not 54.
    EXPECT_EQ(kendrick_panel_fit(800).lines, 50);
    KendrickRecord r;
    r.class_text = "N1";
    struct Case {
        int assigned;
        const char* odd;
        const char* even;
        int color;
    };
    // Odd captions show the class text unless the record has no hit, while even captions name the
    // outcome: -1 Isotope, 1 Single, 3 Multiple. The colour follows assigned alone and is the same
    // in both lists.
    for (const Case& c : {Case{-1, "N1", "Isotope", 0x0000FF}, Case{0, "No Hit", "No Hit", 0},
                          Case{1, "N1", "Single", 0xFF0000}, Case{3, "N1", "Multiple", 0xFF00FF}}) {
        r.assigned = c.assigned;
        const KendrickAnnotation o = kendrick_annotation(r, true);
        const KendrickAnnotation e = kendrick_annotation(r, false);
        EXPECT_EQ(o.caption, c.odd);
        EXPECT_EQ(e.caption, c.even);
        EXPECT_EQ(o.color, c.color);
        EXPECT_EQ(e.color, c.color);
        EXPECT_EQ(o.dy, -10);
        EXPECT_EQ(e.dy, 0);
        EXPECT_EQ(o.dx, 10);
    }
}

}  // namespace
