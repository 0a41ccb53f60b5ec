#include "formula/eye_chart.h"

#include "formula/formula_search.h"
#include "formula/kendrick.h"
#include "formula/petro_tables.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

EyeChartRow row(const char* cls, double abundance, double dbe, int carbons)
{
    return {abundance, dbe, cls, carbons};
}

TEST(EyeChart, ClassBlocks)
{
    const std::vector<EyeChartRow> rows = {row(",HC", 5, 1, 20), row(",HC", 3, 2, 21),
                                           row(",O1 ", 2, 1, 20), row(",HC", 1, 1, 22),
                                           row(",N1 ", 4, 3, 30)};
    const auto range = [](EyeChartBlock b) { return std::make_pair(b.first, b.last); };
    EXPECT_EQ(range(first_class_block(rows)), std::make_pair(0, 1));
    EXPECT_EQ(range(class_block(rows, ",O1 ")), std::make_pair(2, 2));
    // Only the first block of a class counts.
    EXPECT_EQ(range(class_block(rows, ",HC")), std::make_pair(0, 1));
    // The last class of the table.
    EXPECT_EQ(range(class_block(rows, ",N1 ")), std::make_pair(4, 4));
    EXPECT_TRUE(class_block(rows, ",S1 ").empty());
    EXPECT_TRUE(class_block(rows, "").empty());
    EXPECT_EQ(range(all_rows(rows)), std::make_pair(0, 4));
    EXPECT_TRUE(first_class_block({}).empty());
    EXPECT_TRUE(all_rows({}).empty());
    const std::vector<EyeChartRow> one_class(3, row(",S1 ", 1, 1, 1));
    EXPECT_EQ(range(first_class_block(one_class)), std::make_pair(0, 2));
}

// The Class table lists its classes by their own abundance, the carbon-number table by the
// abundance with their isotopologues counted: the chart opens on the class the Class table lists
// first, here O9 (0.10) although O10's block (0.09 + 0.06 with its 13C peaks) comes first in the
// carbon-number table.
TEST(EyeChart, OpensOnTheClassTheClassTableListsFirst)
{
    auto record = [](const char* cls, const char* group, int oxygens, int c13, double sum,
                     double iso_sum, double dbe, double mz) {
        ProcessedRecord r;
        r.class_text = cls;
        r.group_text = group;
        r.counts[hit_c] = 20;
        r.counts[hit_o] = oxygens;
        r.counts[hit_user1] = c13;
        r.isotopologue = c13 > 0;
        r.group_sum = sum;
        r.group_iso_sum = iso_sum;
        r.rel_abundance = 1;
        r.dbe = dbe;
        r.mz = mz;
        return r;
    };
    std::vector<ProcessedRecord> records = {
        record(",O9 ", ",O9 ", 9, 0, 0.10, 0.12, 7, 500.1),
        record(",O9 13C1 ", ",O9 ", 9, 1, 0.02, 0.12, 7, 501.1),
        record(",O10 ", ",O10 ", 10, 0, 0.09, 0.15, 8, 516.1),
        record(",O10 ", ",O10 ", 10, 0, 0.09, 0.15, 9, 514.1),
        record(",O10 13C1 ", ",O10 ", 10, 1, 0.06, 0.15, 8, 517.1),
    };
    sort_petro_records(records);
    const PetroTable classes = class_table(records);
    const PetroTable carbons = carbon_table(records);
    std::vector<EyeChartRow> rows(static_cast<size_t>(carbons.rows));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {carbons.columns[2].numbers[i], carbons.columns[3].numbers[i],
                   carbons.columns[6].texts[i], static_cast<int>(carbons.columns[8].numbers[i])};
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows.front().class_text, ",O10 ");
    const std::vector<std::string>& listed = classes.columns[0].texts;
    ASSERT_FALSE(listed.empty());
    ASSERT_EQ(listed.front(), ",O9 ");

    const EyeChartBlock block = opening_class_block(rows, listed);
    EXPECT_EQ(std::make_pair(block.first, block.last), std::make_pair(2, 2));
    // A class the carbon-number table does not hold (one of isotopologues alone) is passed
    // over; with no listed class held, the chart opens on the first block.
    EXPECT_EQ(opening_class_block(rows, {"", ",N1 13C1 ", ",O10 "}).first, 0);
    EXPECT_EQ(opening_class_block(rows, {}).last, 1);
    EXPECT_TRUE(opening_class_block({}, listed).empty());
}

TEST(EyeChart, MapSumsCellsAndLeavesOutRowsItCannotPlace)
{
    const std::vector<EyeChartRow> rows = {
        row(",HC", 5, 1.5, 20),  // DBE rounded down: 1
        row(",HC", 3, 1.0, 20),  // same cell
        row(",HC", 2, 4.0, 22),
        row(",HC", 7, 9.0, 25),   // above the DBE limit: in the maxima of carbon and top only
        row(",HC", 1, -1.0, 23),  // negative DBE
        row(",HC", 6, 2.0, 0),    // carbon count 0
        row(",HC", 50, N, 40),    // after Assign No Hit: not finite, not even in the maxima
        row(",HC", N, 2.0, 41),
    };
    const EyeChartMap m = build_eye_chart_map(rows, all_rows(rows), 6);
    EXPECT_EQ(m.max_c, 25);
    EXPECT_EQ(m.max_dbe, 4);
    ASSERT_EQ(m.cells.size(), size_t(5 * 26));
    EXPECT_DOUBLE_EQ(m.at(1, 20), 8.0);
    EXPECT_DOUBLE_EQ(m.at(4, 22), 2.0);
    double total = 0;
    for (double v : m.cells)
        total += v;
    EXPECT_DOUBLE_EQ(total, 10.0);
    EXPECT_EQ(m.at(0, 0), 0.0) << "rows with carbon count 0 are never entered";
    EXPECT_DOUBLE_EQ(m.top, 8.0) << "a cell above every row";

    // One row: one cell. Top from the rows when no cell is larger.
    const EyeChartMap one = build_eye_chart_map(rows, {2, 2}, 6);
    EXPECT_EQ(one.max_c, 22);
    EXPECT_EQ(one.max_dbe, 4);
    EXPECT_EQ(std::count_if(one.cells.begin(), one.cells.end(), [](double v) { return v != 0; }),
              1);
    const EyeChartMap limited = build_eye_chart_map(rows, {3, 3}, 6);
    EXPECT_DOUBLE_EQ(limited.top, 7.0);
    EXPECT_EQ(limited.max_dbe, 0);

    // Nothing to draw: one zero cell and a usable top.
    for (const EyeChartMap& e :
         {build_eye_chart_map({}, {}, 6), build_eye_chart_map(rows, {6, 7}, 6),
          build_eye_chart_map({row(",HC", 0, 1, 20)}, {0, 0}, 6)}) {
        EXPECT_GE(e.cells.size(), 1u);
        EXPECT_EQ(e.top, 1.0);
    }
}

TEST(EyeChart, ColourScaleOfFourteenEntries)
{
    std::array<EyeChartColor, kEyeChartColors> e{};
    DefineColormap(e.data(), 28.0);
    const int colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0x000080, 0x0000FF, 0x00FFFF,
                          0x00FF00, 0x00FF00, 0x008000, 0x008000, 0xFFFF00, 0x808000, 0xFF0000};
    for (int k = 0; k < kEyeChartColors; ++k) {
        EXPECT_DOUBLE_EQ(e[size_t(k)].value, k * 28.0 / 14) << k;
        EXPECT_EQ(e[size_t(k)].color, colors[k]) << k;
    }
    EXPECT_EQ(kEyeChartAboveColor, 0x800000);
}

// Records assigned straight from the generator's formulas and processed: the map of each class
// holds the generator's relative abundances summed by carbon number and DBE.
TEST(EyeChart, SyntheticClassesMatchTheGenerator)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(2000);
    KendrickList odd, even;
    ASSERT_EQ(
        kendrick_calculate(list.rows, int(list.rows.size()), list.spectrum, -1, {}, odd, even), 0);
    double max_height = 0;
    for (const HiddenPeakValues& r : list.rows)
        max_height = std::max(max_height, r.height);
    ASSERT_GT(max_height, 0);
    // class text -> (carbons, DBE) -> summed relative abundance, from the generator alone.
    std::map<std::string, std::map<std::pair<int, int>, double>> expected;
    for (KendrickList* l : {&odd, &even}) {
        for (KendrickRecord& r : l->array) {
            const PetroleumPeak& p = list.peaks[size_t(r.peak_index)];
            r.hit = std::make_unique<FormulaHit>();
            if (p.kind != peak_mono) {
                r.class_text = ",";
                r.dbe = N;
                // Isotopologue peaks carry a 13C count: out of the carbon table.
                r.hit->counts[hit_user1] = p.kind == peak_noise ? 0 : 1;
                continue;
            }
            std::array<std::int32_t, kHitElementCount> k{};
            for (size_t i = 0; i + 1 < p.class_name.size(); ++i) {
                const int n = p.class_name[i + 1] - '0';
                if (p.class_name[i] == 'N')
                    k[hit_n] = n;
                else if (p.class_name[i] == 'O')
                    k[hit_o] = n;
                else if (p.class_name[i] == 'S')
                    k[hit_s] = n;
            }
            k[hit_c] = p.carbons;
            k[hit_h] = 2 * p.carbons + 3 + k[hit_n] - 2 * p.dbe;
            r.assigned = 1;
            r.dbe = p.dbe;
            r.hit->counts = k;
            r.class_text = "," + (p.class_name == "HC" ? std::string("HC") : p.class_name + " ");
            expected[r.class_text][{p.carbons, p.dbe}] += p.height * 100.0 / max_height;
        }
    }
    const PetroTable t = carbon_table(build_petro_records(odd, even, default_user_symbols()));
    std::vector<EyeChartRow> rows(size_t(t.rows));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {t.columns[2].numbers[i], t.columns[3].numbers[i], t.columns[6].texts[i],
                   int(t.columns[8].numbers[i])};
    ASSERT_GE(expected.size(), 9u);
    for (const auto& [cls, cells] : expected) {
        const EyeChartBlock b = class_block(rows, cls);
        ASSERT_FALSE(b.empty()) << cls;
        const EyeChartMap m = build_eye_chart_map(rows, b, 40);
        double total = 0;
        for (double v : m.cells)
            total += v;
        double expected_total = 0;
        for (const auto& [cell, sum] : cells) {
            EXPECT_NEAR(m.at(cell.second, cell.first), sum, 1e-9 * sum) << cls;
            expected_total += sum;
        }
        EXPECT_NEAR(total, expected_total, 1e-9 * expected_total) << cls << ": no other cells";
    }
    // The first block is the table's most abundant class.
    EXPECT_FALSE(first_class_block(rows).empty());
}

}  // namespace
