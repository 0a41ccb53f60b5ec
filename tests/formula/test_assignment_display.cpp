#include "formula/assignment_display.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rec {
    int series;
    double mz;
    int assigned = 0;
    double ppm = 0;
    double height = 10;
    const char* formula = "No Hit";
};

// A numbered list of these records (series as given, in list order).
KendrickList list_of(const std::vector<Rec>& recs, int first_peak = 0)
{
    KendrickList l;
    for (size_t i = 0; i < recs.size(); ++i) {
        KendrickRecord r;
        r.series = recs[i].series;
        r.mz = recs[i].mz;
        r.assigned = recs[i].assigned;
        r.ppm_error = recs[i].ppm;
        r.height = recs[i].height;
        r.formula = recs[i].formula;
        r.class_text = recs[i].assigned ? ",HC" : ",";
        r.dbe = recs[i].assigned ? 4.5 : 0;
        r.peak_index = first_peak + int(i);
        l.array.push_back(std::move(r));
    }
    number_kendrick_series(l);
    return l;
}

// A list of whole series, `sizes` members each, m/z rising by CH2 within a series.
KendrickList series_of(const std::vector<int>& sizes, double base, int first_peak)
{
    std::vector<Rec> recs;
    for (size_t s = 0; s < sizes.size(); ++s)
        for (int m = 0; m < sizes[s]; ++m)
            recs.push_back({int(s), base + double(s) * 0.1 + 14.01565 * m});
    return list_of(recs, first_peak);
}

// The record -> line map the list fill keeps.
std::map<std::pair<int, int>, int> line_map(const std::vector<KendrickListLine>& lines)
{
    std::map<std::pair<int, int>, int> m;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].record >= 0)
            m[{lines[i].parity, lines[i].record}] = int(i);
    return m;
}

}  // namespace

TEST(AssignmentDisplay, FormulaLabelsReplaceAndStripExactly)
{
    const std::string plain = "\033p18c1\033p80c300.12345\033p465c0";
    const std::string once = formula_label(plain, "C,20,H,30,");
    EXPECT_EQ(once, plain + "\033p500lC,20,H,30,");
    // A second pass replaces the formula instead of adding one.
    const std::string twice = formula_label(once, "C,21,H,32,");
    EXPECT_EQ(twice, plain + "\033p500lC,21,H,32,");
    EXPECT_EQ(strip_formula_label(twice), plain);
    EXPECT_EQ(strip_formula_label(plain), plain);
    EXPECT_EQ(strip_formula_label(""), "");
    EXPECT_EQ(strip_formula_label(kKendrickSeparator), kKendrickSeparator);
}

// The first line of each series, in the list layouts of the fill: both blocks, one odd series,
// no odd records (no separator), no even records (separator last).
TEST(AssignmentDisplay, SeriesFirstLinesFollowTheListLayouts)
{
    struct Case {
        const char* name;
        std::vector<int> odd, even;
    };
    const Case cases[] = {
        {"both blocks", {3, 1, 2}, {2, 4}},
        {"one odd series", {3}, {2, 1, 3}},
        {"no odd records", {}, {2, 2, 1}},
        {"no even records", {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KendrickList odd = series_of(c.odd, 301.0, 0);
        const KendrickList even = series_of(c.even, 300.0, 100);
        const std::vector<KendrickListLine> lines = kendrick_list_lines(odd, even, 5);
        const std::vector<SeriesFirstLine> firsts = series_first_lines(odd, even, line_map(lines));
        // Every series of a parity with records, and nothing for a parity without.
        EXPECT_EQ(firsts.size(), c.odd.size() + c.even.size());
        for (const SeriesFirstLine& f : firsts) {
            const KendrickList& list = f.parity ? odd : even;
            const KendrickListLine& line = lines[size_t(f.line)];
            EXPECT_EQ(line.parity, f.parity);
            EXPECT_EQ(line.record, f.record);
            EXPECT_EQ(line.value, list.array[size_t(f.record)].peak_index);
            // The line above is a break, the separator or the top: the series' first line.
            if (f.line > 0)
                EXPECT_TRUE(ends_kendrick_run(lines[size_t(f.line) - 1].label));
            double number = 0;
            ASSERT_TRUE(kendrick_label_field(line.label, "p18c", number));
            EXPECT_EQ(int(number), f.record + 1);
        }
    }
}

TEST(AssignmentDisplay, ErrorColumnsShowAssignedRecordsAndMarkErrorsAndGaps)
{
    const double tol = 1.0;
    // Odd: series 0 with a member missing (28 u step), an isotopologue and a No Hit record.
    const KendrickList odd = list_of({
        {0, 300.0, 1, 0.5, 10, "C,20,"},
        {0, 328.0313, 1, 1.0, 10, "C,22,"},     // gap above: formula red; ppm = tolerance: no mark
        {0, 342.0470, -1, -1.01, 10, "C,23,"},  // isotopologue, just beyond -tolerance
        {1, 305.1, 0, 1000, 10},                // No Hit
    });
    const KendrickList even = list_of({
        {0, 310.0, 2, 3.0, 10, "C,21,"},
        {0, 324.0157, 0, 1000, 10},
    });
    const ErrorColumns c = error_columns(odd, even, tol);
    ASSERT_EQ(c.dbe.size(), 6u);
    EXPECT_EQ(c.formula[2], "C,23,");
    EXPECT_DOUBLE_EQ(c.ppm[2], -1.01);
    EXPECT_DOUBLE_EQ(c.dbe[2], 4.5);
    // The No Hit rows: not-a-number and an empty formula (display_formula wrote "No Hit").
    for (int row : {3, 5}) {
        EXPECT_TRUE(std::isnan(c.dbe[size_t(row)]));
        EXPECT_TRUE(std::isnan(c.ppm[size_t(row)]));
        EXPECT_EQ(c.formula[size_t(row)], "");
    }
    EXPECT_EQ(c.error_rows, (std::vector<int>{3, 5}));  // -1.01 and 3.0; 1.0 is not beyond
    EXPECT_EQ(c.gap_rows, (std::vector<int>{2}));       // even rows follow the odd block

    // A gap in the even block is reported at its row after the odd block.
    const KendrickList even_gap = list_of({{0, 310.0}, {0, 338.0313}});
    EXPECT_EQ(error_columns(odd, even_gap, tol).gap_rows, (std::vector<int>{2, 6}));
    // A 28 u step between two series is no gap.
    const KendrickList two_series = list_of({{0, 300.0}, {1, 328.0313}});
    EXPECT_TRUE(error_columns(two_series, KendrickList{}, tol).gap_rows.empty());
}

TEST(AssignmentDisplay, RmsAndPercentages)
{
    const KendrickList odd = list_of({
        {0, 300.0, 1, 0.3, 40},
        {0, 314.0, -1, -0.4, 10},  // isotopologue
        {1, 305.0, 1, 0.0, 30},    // a single-member series
    });
    const KendrickList even = list_of({
        {0, 310.0, 0, 1000, 10},
        {0, 324.0, 0, 1000, 10},
    });
    const RmsError e = assignment_rms(odd, even);
    EXPECT_EQ(e.assigned, 3);
    EXPECT_NEAR(e.rms, std::sqrt((0.09 + 0.16) / 3), 1e-12);
    EXPECT_DOUBLE_EQ(e.largest, -0.4);

    const PercentAssigned p = assignment_percent(odd, even);
    EXPECT_NEAR(p.all, 100.0 * 80 / 100, 1e-12);
    // The single member counts towards the total only.
    EXPECT_NEAR(p.series, 100.0 * 50 / 70, 1e-12);

    const KendrickList none = list_of({{0, 300.0}, {0, 314.0}});
    const RmsError n = assignment_rms(none, KendrickList{});
    EXPECT_EQ(n.rms, -10000);
    EXPECT_EQ(n.largest, 0);
    EXPECT_EQ(n.assigned, 0);
    const PercentAssigned zero = assignment_percent(list_of({{0, 300.0, 1, 0, 0}}), KendrickList{});
    EXPECT_TRUE(std::isnan(zero.all));
    EXPECT_TRUE(std::isnan(zero.series));

    // The program's lists under the passes' name.
    odd_kendrick =
        list_of({{0, 300.0, 1, 0.3, 40}, {0, 314.0, -1, -0.4, 10}, {1, 305.0, 1, 0.0, 30}});
    even_kendrick = list_of({{0, 310.0, 0, 1000, 10}, {0, 324.0, 0, 1000, 10}});
    double series = 0;
    EXPECT_NEAR(Calculate_Percent_Assigned(&series), 80.0, 1e-12);
    EXPECT_NEAR(series, 100.0 * 50 / 70, 1e-12);
    reset_formula_state();
}

TEST(AssignmentDisplay, SmallHelpers)
{
    EXPECT_EQ(count_blank_lines({"a", "", "b", "", "", "c"}, 4), 2);
    EXPECT_EQ(count_blank_lines({"a", ""}, 10), 1);
    EXPECT_EQ(count_blank_lines({""}, -1), 0);

    KendrickRecord r;
    r.sn = 12.5f;
    EXPECT_EQ(CheckBFilter(r), 12.5);

    // A divider before each series but the first, and the even block after the odd block's.
    const KendrickList odd = series_of({2, 3}, 301.0, 0);
    const KendrickList even = series_of({1, 2}, 300.0, 10);
    EXPECT_EQ(divided_table_row(odd, 1, 0, odd.array[0]), 1);
    EXPECT_EQ(divided_table_row(odd, 1, 2, odd.array[2]), 4);
    EXPECT_EQ(divided_table_row(odd, 0, 0, even.array[0]), 5 + 2 + 1);
    EXPECT_EQ(divided_table_row(odd, 0, 1, even.array[1]), 5 + 2 + 3);
}
