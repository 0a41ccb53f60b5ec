/*
 * Checks how odd and even Kendrick record lists become processed petroleum records, and how the
 * Class, DBE, carbon-number and processed tables are built from those records. The helpers build
 * records with known element counts. Their class text comes from the same BuildFormula call the
 * series writer uses, so expected strings match what build_petro_records sees. Each test passes
 * lists through build and reads table cells by 1-based column and row. Unwritten cells become
 * sentinels, so a missing cell cannot pass as a value. Fractions are height sums over the summed
 * height of every record in both lists.
 */
#include "formula/petro_tables.h"

#include "formula/formula_search.h"
#include "formula/kendrick.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Counts = std::array<std::int32_t, kHitElementCount>;

// C, H, N, O, S, then 13C and 34S.
Counts counts(int c, int h, int n = 0, int o = 0, int s = 0, int c13 = 0, int s34 = 0)
{
    // Zero-initialised, so every element not named here counts 0, P and the remaining user slots
    // included. 13C and 34S go into the first two user slots, which class_of labels with the
    // default user symbols.
    Counts k{};
    k[hit_c] = c;
    k[hit_h] = h;
    k[hit_n] = n;
    k[hit_o] = o;
    k[hit_s] = s;
    k[hit_user1] = c13;
    k[hit_user1 + 1] = s34;
    return k;
}

// The class text the series writer stores for these counts, with the start symbols.
std::string class_of(const Counts& k)
{
    // Carbon and hydrogen are set through current and the other elements through best. All six
    // user slots take the default symbols in order, so slot 0 prints under the 13C label and slot
    // 1 under the 34S label.
    FormulaCandidate c;
    c.c.current = k[hit_c];
    c.h.current = k[hit_h];
    c.n.best = k[hit_n];
    c.o.best = k[hit_o];
    c.s.best = k[hit_s];
    c.p.best = k[hit_p];
    const UserSymbols symbols = default_user_symbols();
    for (size_t u = 0; u < 6; ++u) {
        c.user[u].symbol = symbols[u];
        c.user[u].best = k[size_t(hit_user1) + u];
    }
    std::string formula, text;
    // Only the class text is kept; the formula string is dropped. The leading comma matches the
    // stored class texts, e.g. ",N1 S1 " for counts(18, 30, 1, 0, 1).
    BuildFormula(formula, c, text);
    return "," + text;
}

KendrickRecord assigned(int series, double mz, double height, const Counts& k, double dbe)
{
    // An assigned peak whose relative abundance equals its height, with a fixed 0.1 ppm error. Its
    // class text is derived from the same counts the hit carries, so the two cannot disagree.
    KendrickRecord r;
    r.series = series;
    r.mz = mz;
    r.height = height;
    r.rel_abundance = height;
    r.dbe = dbe;
    r.assigned = 1;
    r.class_text = class_of(k);
    r.hit = std::make_unique<FormulaHit>();
    r.hit->counts = k;
    r.ppm_error = 0.1;
    return r;
}

KendrickRecord no_hit(int series, double mz, double height,
                      double dbe = std::numeric_limits<double>::quiet_NaN())
{
    // An unassigned peak with class "," and no hit. Its DBE is not-a-number unless one is given,
    // which lets tests mix numeric and missing DBE values.
    KendrickRecord r;
    r.series = series;
    r.mz = mz;
    r.height = height;
    r.dbe = dbe;
    r.class_text = ",";
    r.formula = "No Hit";
    return r;
}

KendrickList list_of(std::vector<KendrickRecord> records)
{
    // count is kept equal to the array size, since the list carries both.
    KendrickList l;
    l.array = std::move(records);
    l.count = int(l.array.size());
    return l;
}

std::vector<ProcessedRecord> build(const KendrickList& odd, const KendrickList& even = {})
{
    // Passes both lists with the default user symbols, the same symbols class_of prints with.
    return build_petro_records(odd, even, default_user_symbols());
}

std::string text(const PetroTable& t, int column, int row)
{
    // Columns and rows are 1-based, like the table. An empty written vector means every row is
    // written; otherwise an unwritten cell reads as "<empty>", so no expected text can match it.
    const PetroColumn& c = t.columns[size_t(column - 1)];
    if (!c.written.empty() && !c.written[size_t(row - 1)])
        return "<empty>";
    return c.texts[size_t(row - 1)];
}

double number(const PetroTable& t, int column, int row)
{
    // An unwritten cell reads as -999, a value no expected fraction takes.
    const PetroColumn& c = t.columns[size_t(column - 1)];
    if (!c.written.empty() && !c.written[size_t(row - 1)])
        return -999;
    return c.numbers[size_t(row - 1)];
}

bool filled(const PetroTable& t, int column, int row)
{
    // A cell counts as filled when the column tracks nothing (written empty) or marks this row
    // written.
    const PetroColumn& c = t.columns[size_t(column - 1)];
    return c.written.empty() || c.written[size_t(row - 1)];
}

// A parent class N1 S1 over two series (DBE 3 and 5) with its 13C and 34S classes.
KendrickList parent_with_isotopologues()
{
    // Heights 40+20+30+8+6+4 total 108. The N1 S1 parent holds 90 (60 at DBE 3, 30 at DBE 5), its
    // 13C class 14 and its 34S class 4, so the folded block is 108/108.
    std::vector<KendrickRecord> r;
    r.push_back(assigned(0, 300, 40, counts(18, 30, 1, 0, 1), 3));
    r.push_back(assigned(0, 314, 20, counts(19, 32, 1, 0, 1), 3));
    r.push_back(assigned(1, 310, 30, counts(20, 26, 1, 0, 1), 5));
    r.push_back(assigned(2, 301, 8, counts(17, 30, 1, 0, 1, 1), 3));
    r.push_back(assigned(3, 311, 6, counts(19, 26, 1, 0, 1, 1), 5));
    r.push_back(assigned(4, 302, 4, counts(18, 30, 1, 0, 0, 0, 1), 3));
    return list_of(std::move(r));
}

TEST(PetroRecords, IsotopologueClassesFoldIntoTheirParentWithTheDefaultSymbols)
{
    const KendrickList odd = parent_with_isotopologues();
    // The texts the writer produces: the 34S class names no "S34".
    EXPECT_EQ(odd.array[5].class_text, ",N1 34S1 ");
    // parent_class_text drops the isotopes from the counts, so both the 34S record and the 13C
    // record name the N1 S1 parent.
    EXPECT_EQ(parent_class_text(odd.array[5].hit->counts, default_user_symbols()), ",N1 S1 ");
    EXPECT_EQ(parent_class_text(odd.array[3].hit->counts, default_user_symbols()), ",N1 S1 ");

    // The optional fourth argument collects one sum per class: three here, with the parent first
    // holding 90 of height.
    std::vector<ClassSum> classes;
    const std::vector<ProcessedRecord> r =
        build_petro_records(odd, KendrickList{}, default_user_symbols(), &classes);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].text, ",N1 S1 ");
    EXPECT_DOUBLE_EQ(classes[0].sum, 90);
    ASSERT_EQ(r.size(), 6u);
    for (const ProcessedRecord& p : r)
        EXPECT_DOUBLE_EQ(p.group_iso_sum, 1.0) << p.class_text;
    // Parent by DBE then m/z, then the 13C class (larger), then the 34S class.
    const std::vector<double> mz = {300, 314, 310, 301, 311, 302};
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_DOUBLE_EQ(r[i].mz, mz[i]) << i;
    // group_sum is a class's own share: parent 90/108, 13C class 8+6 = 14 over 108. dbe_sum sits
    // on the first record of a DBE run only, so row 0 holds 40+20 over 108 and the second DBE 3
    // parent row holds 0.
    EXPECT_DOUBLE_EQ(r[0].group_sum, 90.0 / 108);
    EXPECT_DOUBLE_EQ(r[3].group_sum, 14.0 / 108);
    EXPECT_DOUBLE_EQ(r[0].dbe_sum, 60.0 / 108);
    EXPECT_DOUBLE_EQ(r[1].dbe_sum, 0);

    // One Class row: the isotopologue classes fold into their parent's block and add no row or
    // divider.
    const PetroTable c = class_table(r);
    ASSERT_EQ(c.rows, 1);
    EXPECT_EQ(text(c, 1, 1), ",N1 S1 ");
    EXPECT_DOUBLE_EQ(number(c, 2, 1), 90.0 / 108);

    const PetroTable d = dbe_table(r);
    // One DBE row per parent DBE, 3 and 5, with no divider inside a single block.
    ASSERT_EQ(d.rows, 2);
    EXPECT_TRUE(d.divider_rows.empty());
    EXPECT_DOUBLE_EQ(number(d, 1, 1), 3);
    EXPECT_DOUBLE_EQ(number(d, 2, 1), 60.0 / 108);
    EXPECT_EQ(text(d, 4, 1), ",N1 S1 ");
    // Column 14 holds the block's folded fraction, 108/108.
    EXPECT_DOUBLE_EQ(number(d, 14, 1), 1.0);
    // The isotopologue at the block's first DBE is written on the first row too.
    EXPECT_DOUBLE_EQ(number(d, 5, 1), 8.0 / 108);
    // Columns 5 to 7 hold the first isotopologue class: its share at this row's DBE, its total
    // 14/108 on the first row, and its text. Columns 8 to 10 hold the second class. The 34S class
    // has no DBE 5 record, so its row 2 cell stays unwritten. Column 11 stays unwritten because
    // there is no third class.
    EXPECT_DOUBLE_EQ(number(d, 5, 2), 6.0 / 108);
    EXPECT_DOUBLE_EQ(number(d, 6, 1), 14.0 / 108);
    EXPECT_EQ(text(d, 7, 1), ",N1 S1 13C1 ");
    EXPECT_DOUBLE_EQ(number(d, 8, 1), 4.0 / 108);
    EXPECT_FALSE(filled(d, 8, 2));
    EXPECT_EQ(text(d, 10, 1), ",N1 34S1 ");
    // Column 3 is left unwritten on the block's second row.
    EXPECT_FALSE(filled(d, 3, 2));
    EXPECT_FALSE(filled(d, 11, 1));

    // Only parent rows reach the carbon-number table.
    const PetroTable n = carbon_table(r);
    // Three rows, one for each of the parent's three records.
    ASSERT_EQ(n.rows, 3);
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(text(n, 7, row), ",N1 S1 ");
}

TEST(PetroRecords, SortedByAbundanceThenDbeWithNotANumberLast)
{
    std::vector<KendrickRecord> o;
    // Heights total 10+10+30+12 = 62. HC holds 30 and O1 holds 20, so HC comes first, then O1
    // sorted by DBE.
    o.push_back(assigned(0, 400, 10, counts(28, 50, 0, 1), 4));
    o.push_back(assigned(1, 350, 10, counts(24, 36, 0, 1), 7));
    o.push_back(assigned(2, 380, 30, counts(27, 48), 4));
    // Tied No-Hit peaks, numbers and not-a-number DBE mixed.
    for (int i = 0; i < 12; ++i)
        o.push_back(no_hit(10 + i, 500 + i, 1, i % 3 == 0 ? std::nan("") : double(i)));
    // The twelve No-Hit peaks with i % 3 == 0 get NaN, that is i = 0, 3, 6, 9. Four NaN DBE rows
    // therefore close the list, after eight numeric ones in rising order.
    const std::vector<ProcessedRecord> r = build(list_of(std::move(o)));
    ASSERT_EQ(r.size(), 15u);
    EXPECT_EQ(r[0].class_text, ",HC");
    EXPECT_DOUBLE_EQ(r[1].mz, 400);  // O1: DBE 4 before DBE 7
    EXPECT_DOUBLE_EQ(r[2].mz, 350);
    for (size_t i = 3; i < 11; ++i)
        EXPECT_FALSE(std::isnan(r[i].dbe)) << i;
    for (size_t i = 11; i < 15; ++i)
        EXPECT_TRUE(std::isnan(r[i].dbe)) << i;
    for (size_t i = 4; i < 11; ++i)
        EXPECT_LT(r[i - 1].dbe, r[i].dbe);
    // The Class table: a divider between the two classes, none for No Hit.
    const PetroTable c = class_table(r);
    // The No-Hit class "," gets no Class row, leaving HC, a divider at row 2, and O1.
    ASSERT_EQ(c.rows, 3);
    EXPECT_EQ(c.divider_rows, std::vector<int>{2});
    EXPECT_EQ(text(c, 1, 1), ",HC");
    EXPECT_EQ(text(c, 1, 3), ",O1 ");
    EXPECT_FALSE(filled(c, 1, 2));
}

// Blocks run by their abundance with the isotopologues folded in; the Class table shows each
// class's own abundance and so runs by that.
TEST(PetroRecords, ClassTableRunsByTheAbundanceItShows)
{
    std::vector<KendrickRecord> o;
    // Heights total 193. O9 holds 92; O10 holds 91 plus 10 from its 13C class, so the O10 block
    // sums to 101 and its records lead. In the Class table, O9 (92) goes above O10 (91).
    o.push_back(assigned(0, 400, 92, counts(20, 30, 0, 9), 5));
    o.push_back(assigned(1, 420, 91, counts(20, 30, 0, 10), 5));
    o.push_back(assigned(2, 421, 10, counts(19, 30, 0, 10, 0, 1), 5));
    const std::vector<ProcessedRecord> r = build(list_of(std::move(o)));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].class_text, ",O10 ");  // the block with its isotopologue comes first
    const PetroTable c = class_table(r);
    ASSERT_EQ(c.rows, 3);
    EXPECT_EQ(text(c, 1, 1), ",O9 ");
    EXPECT_DOUBLE_EQ(number(c, 2, 1), 92.0 / 193);
    EXPECT_EQ(text(c, 1, 3), ",O10 ");
    EXPECT_DOUBLE_EQ(number(c, 2, 3), 91.0 / 193);
    EXPECT_EQ(c.divider_rows, std::vector<int>{2});
}

TEST(PetroRecords, EdgeCasesOfClassesRunsAndBlocks)
{
    // An isotopologue whose parent is absent stands alone; the empty class is a class.
    std::vector<KendrickRecord> o;
    // A 13C O1 class with no O1 parent in either list, so it forms its own block.
    o.push_back(assigned(0, 300, 5, counts(19, 30, 0, 1, 0, 1), 4));
    // A No-Hit record with its class text emptied: it counts as the class "" and not as the No-Hit
    // class ",".
    KendrickRecord empty = no_hit(1, 320, 3, 2);
    empty.class_text.clear();
    o.push_back(std::move(empty));
    // Series 2 in the odd list and in the even list: two runs.
    o.push_back(assigned(2, 340, 10, counts(24, 36, 1), 6));
    std::vector<KendrickRecord> e;
    e.push_back(assigned(2, 341, 7, counts(24, 38, 1), 6));
    // A No-Hit peak above every class sum.
    e.push_back(no_hit(3, 500, 100));
    // Total height is 5+3+10+7+100 = 125. The No-Hit peak's 100 puts "," first, then N1 with 17,
    // O1 13C1 with 5, and the empty class with 3.
    const std::vector<ProcessedRecord> r = build(list_of(std::move(o)), list_of(std::move(e)));
    const double total = 125;
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].class_text, ",");
    EXPECT_EQ(r[1].class_text, ",N1 ");
    // The two N1 records sit in different lists, so each is its own DBE run with its own dbe_sum,
    // 10 and 7, not one sum of 17.
    EXPECT_DOUBLE_EQ(r[1].dbe_sum, 10 / total);
    EXPECT_DOUBLE_EQ(r[2].dbe_sum, 7 / total);
    EXPECT_EQ(r[3].class_text, ",O1 13C1 ");
    EXPECT_DOUBLE_EQ(r[3].group_iso_sum, 5 / total);
    EXPECT_EQ(r[4].class_text, "");

    const PetroTable c = class_table(r);
    // Five rows: N1, O1 13C1 and the empty class, with dividers at 2 and 4. The No-Hit class ","
    // gets no row.
    ASSERT_EQ(c.rows, 5);
    EXPECT_EQ(text(c, 1, 1), ",N1 ");
    EXPECT_DOUBLE_EQ(number(c, 2, 1), 17 / total);
    EXPECT_EQ(text(c, 1, 3), ",O1 13C1 ");
    EXPECT_EQ(text(c, 1, 5), "");
    EXPECT_EQ(c.divider_rows, (std::vector<int>{2, 4}));

    // N1 holds two runs at DBE 6, one per list.
    const PetroTable d = dbe_table(r);
    // Six rows: two N1 rows (one per run), a divider at 3, O1 13C1 at 4, a divider at 5, and the
    // empty class at 6.
    ASSERT_EQ(d.rows, 6);
    EXPECT_EQ(text(d, 4, 1), ",N1 ");
    EXPECT_DOUBLE_EQ(number(d, 2, 2), 7 / total);
    EXPECT_EQ(text(d, 4, 4), ",O1 13C1 ");
    EXPECT_EQ(text(d, 4, 6), "");
    EXPECT_EQ(d.divider_rows, (std::vector<int>{3, 5}));
}

TEST(PetroRecords, DbeTableTakesThreeIsotopologueClassesAndLeadingSeriesOnly)
{
    std::vector<KendrickRecord> o;
    // Parent S1: DBE 2 (a real series) and DBE 9 (a trace below the 1e-5 floor).
    o.push_back(assigned(0, 300, 100000, counts(20, 38, 0, 0, 1), 2));
    o.push_back(assigned(0, 314, 50000, counts(21, 40, 0, 0, 1), 2));
    o.push_back(assigned(1, 330, 1, counts(22, 28, 0, 0, 1), 9));
    // Four isotopologue classes at DBE 2, largest first.
    o.push_back(assigned(2, 301, 300, counts(19, 38, 0, 0, 1, 1), 2));
    o.push_back(assigned(3, 302, 200, counts(20, 38, 0, 0, 0, 0, 1), 2));
    o.push_back(assigned(4, 303, 100, counts(18, 38, 0, 0, 1, 2), 2));
    o.push_back(assigned(5, 304, 50, counts(19, 38, 0, 0, 0, 1, 1), 2));
    const std::vector<ProcessedRecord> r = build(list_of(std::move(o)));
    const PetroTable d = dbe_table(r);
    ASSERT_EQ(d.rows, 1);  // DBE 9 holds less than 1e-5 of the total
    EXPECT_EQ(text(d, 7, 1), ",S1 13C1 ");
    EXPECT_EQ(text(d, 10, 1), ",HC34S1 ");
    EXPECT_EQ(text(d, 13, 1), ",S1 13C2 ");
    const double total = 150651;
    EXPECT_DOUBLE_EQ(number(d, 5, 1), 300 / total);
    // Each isotopologue class has only its DBE 2 record, so its DBE share and its total are equal,
    // e.g. 200/150651 in both columns 8 and 9.
    EXPECT_DOUBLE_EQ(number(d, 8, 1), 200 / total);
    EXPECT_DOUBLE_EQ(number(d, 9, 1), 200 / total);
    EXPECT_DOUBLE_EQ(number(d, 11, 1), 100 / total);
    EXPECT_DOUBLE_EQ(number(d, 12, 1), 100 / total);
    // Black: the group fractions and the isotopologue cells written.
    std::set<std::pair<int, int>> black(d.black_cells.begin(), d.black_cells.end());
    for (int column : {3, 4, 5, 6, 8, 9, 11, 12, 14})
        EXPECT_TRUE(black.count({column, 1})) << column;
    EXPECT_FALSE(black.count({2, 1}));
}

TEST(PetroRecords, CarbonTableMapsTheProcessedColumns)
{
    const std::vector<ProcessedRecord> r = build(parent_with_isotopologues());
    const PetroTable p = processed_table(r);
    const PetroTable n = carbon_table(r);
    ASSERT_EQ(p.rows, 6);
    ASSERT_EQ(p.columns.size(), 29u);
    ASSERT_EQ(n.columns.size(), 20u);
    // Carbon column i comes from processed column map[i - 1]. The 0 marks column 8, which has no
    // source and stays unwritten on every row.
    const int map[] = {1, 2, 4, 12, 13, 14, 15, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    for (int row = 1; row <= n.rows; ++row) {
        for (int column = 1; column <= 20; ++column) {
            const int from = map[column - 1];
            if (from == 0) {
                EXPECT_FALSE(filled(n, column, row));
                continue;
            }
            // The text flags must agree before comparing, because text columns are read as strings
            // and the rest as numbers.
            ASSERT_EQ(n.columns[size_t(column - 1)].text, p.columns[size_t(from - 1)].text);
            if (n.columns[size_t(column - 1)].text)
                EXPECT_EQ(text(n, column, row), text(p, from, row));
            else
                EXPECT_EQ(number(n, column, row), number(p, from, row)) << column;
        }
    }
    // Row 4 is the first 13C record (m/z 301) in sorted order. In row 1, column 6 is m/z 300
    // divided by kKendrickFactor and column 7 is the m/z itself.
    EXPECT_EQ(text(p, 15, 4), ",N1 S1 13C1 ");
    EXPECT_DOUBLE_EQ(number(p, 22, 4), 1);
    EXPECT_DOUBLE_EQ(number(p, 6, 1), 300 / kKendrickFactor);
    EXPECT_DOUBLE_EQ(number(p, 7, 1), 300);
    EXPECT_DOUBLE_EQ(number(p, 8, 1), 1);
    // Rows 3 to 6 each begin a new series (1, 2, 3, 4). Row 1 is not listed, and row 2 continues
    // series 0.
    EXPECT_EQ(series_start_rows(r), (std::vector<int>{3, 4, 5, 6}));
}

TEST(PetroRecords, DegenerateInputs)
{
    // Both lists empty.
    const std::vector<ProcessedRecord> none = build({}, {});
    // Every table built from an empty record list has zero rows.
    EXPECT_TRUE(none.empty());
    for (const PetroTable& t :
         {processed_table(none), class_table(none), dbe_table(none), carbon_table(none)})
        EXPECT_EQ(t.rows, 0);

    // Nothing assigned: no Class or DBE row, every peak in the carbon-number table.
    const std::vector<ProcessedRecord> nohits = build(list_of([] {
        std::vector<KendrickRecord> v;
        v.push_back(no_hit(0, 300, 5));
        v.push_back(no_hit(1, 301, 7));
        return v;
    }()));
    // Only No-Hit records: there is no Class or DBE row, but the carbon-number table keeps both
    // records.
    EXPECT_EQ(class_table(nohits).rows, 0);
    EXPECT_EQ(dbe_table(nohits).rows, 0);
    EXPECT_EQ(carbon_table(nohits).rows, 2);

    // Records never searched count 0 of everything.
    KendrickRecord bare;
    bare.series = 0;
    bare.mz = 250;
    bare.height = 1;
    bare.class_text = ",HC";
    std::vector<KendrickRecord> v;
    v.push_back(std::move(bare));
    const std::vector<ProcessedRecord> unsearched = build(list_of(std::move(v)));
    ASSERT_EQ(unsearched.size(), 1u);
    EXPECT_EQ(unsearched[0].counts, Counts{});

    // No height at all: every fraction 0, one Class row per class.
    std::vector<KendrickRecord> z;
    // With zero total height every fraction comes out 0, not NaN. The alternating N1 and HC
    // records still give HC, a divider, and N1.
    z.reserve(4);
    for (int i = 0; i < 4; ++i)
        z.push_back(assigned(i, 300 + i, 0, i % 2 ? counts(20, 30) : counts(20, 31, 1), i));
    const std::vector<ProcessedRecord> zero = build(list_of(std::move(z)));
    for (const ProcessedRecord& p : zero) {
        EXPECT_EQ(p.dbe_sum, 0);
        EXPECT_EQ(p.group_sum, 0);
        EXPECT_EQ(p.group_iso_sum, 0);
    }
    const PetroTable c = class_table(zero);
    EXPECT_EQ(c.rows, 3);
    EXPECT_EQ(text(c, 1, 1), ",HC");
    EXPECT_EQ(text(c, 1, 3), ",N1 ");
}

// The generator's formulas written straight into the records, no search.
TEST(PetroRecords, SyntheticListSumsMatchTheGenerator)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(2000);
    KendrickList odd, even;
    ASSERT_EQ(
        kendrick_calculate(list.rows, int(list.rows.size()), list.spectrum, -1, {}, odd, even), 0);
    std::map<std::string, double> generated;  // class text -> summed height
    std::map<std::string, std::string> parent;
    double total = 0;
    size_t mono = 0;
    for (KendrickList* l : {&odd, &even}) {
        for (KendrickRecord& r : l->array) {
            // Each record's peak_index points back into the generator's peaks. Every height joins
            // the total, noise included. The search hit is dropped so that only the counts written
            // here are used.
            const PetroleumPeak& p = list.peaks[size_t(r.peak_index)];
            total += r.height;
            r.hit.reset();
            if (p.kind == peak_noise) {
                r.class_text = ",";
                continue;
            }
            Counts k{};
            // Reads the class name as letter-then-digit pairs, so a name like N1S1 gives N 1 and S
            // 1. The carbons come from the peak.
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
            // Hydrogen comes from carbons, nitrogen and DBE: 20 carbons, no N and DBE 5 give 40 +
            // 3 + 0 - 10 = 33.
            k[hit_h] = 2 * p.carbons + 3 + k[hit_n] - 2 * p.dbe;
            // The parent text is taken before the isotope shift, so each isotopologue class maps
            // back to its parent class.
            const std::string parent_text = class_of(k);
            // A 13C or 13C2 peak moves one or two carbons into the first user slot. A 34S peak
            // moves one sulfur into the second. Any other non-noise peak is a mono parent.
            if (p.kind == peak_13c || p.kind == peak_13c2) {
                const int n = p.kind == peak_13c ? 1 : 2;
                k[hit_c] -= n;
                k[hit_user1] = n;
            } else if (p.kind == peak_34s) {
                k[hit_s] -= 1;
                k[hit_user1 + 1] = 1;
            } else {
                ++mono;
            }
            // Parent peaks are marked assigned 1 and isotopologues -1.
            r.assigned = p.kind == peak_mono ? 1 : -1;
            r.dbe = p.dbe;
            r.hit = std::make_unique<FormulaHit>();
            r.hit->counts = k;
            r.class_text = class_of(k);
            generated[r.class_text] += r.height;
            parent[r.class_text] = parent_text;
        }
    }
    // Each parent's sum with its isotopologue classes added in: the expected numerator of
    // group_iso_sum.
    std::map<std::string, double> folded;
    for (const auto& [cls, sum] : generated)
        folded[parent[cls]] += sum;

    const std::vector<ProcessedRecord> r = build(odd, even);
    ASSERT_EQ(r.size(), list.rows.size());
    std::map<std::string, std::pair<double, double>> seen;
    size_t carbon_rows_with_class = 0;
    for (const ProcessedRecord& p : r) {
        if (p.class_text == ",")
            continue;
        // All records of a class carry the same sums, so keeping the last one per class text loses
        // nothing.
        seen[p.class_text] = {p.group_sum, p.group_iso_sum};
        carbon_rows_with_class += p.counts[hit_user1] == 0 && p.counts[hit_user1 + 1] == 0;
    }
    ASSERT_EQ(seen.size(), generated.size());
    size_t isotopologue_classes = 0;
    for (const auto& [cls, sums] : seen) {
        // group_sum is the class's own height over the total; group_iso_sum is its parent's folded
        // height over the total.
        EXPECT_NEAR(sums.first, generated[cls] / total, 1e-12) << cls;
        EXPECT_NEAR(sums.second, folded[parent[cls]] / total, 1e-12) << cls;
        isotopologue_classes += parent[cls] != cls;
    }
    EXPECT_GT(isotopologue_classes, 9u);
    EXPECT_EQ(carbon_rows_with_class, mono);
    // Each class with its isotopologues is one block: one Class row per generated parent.
    const PetroTable c = class_table(r);
    // One Class row per parent, with a divider between neighbours: n parents give 2n - 1 rows.
    EXPECT_EQ(c.rows, 2 * int(folded.size()) - 1);
    int noise = 0;
    for (const PetroleumPeak& p : list.peaks)
        noise += p.kind == peak_noise;
    // The carbon-number table takes the mono parent peaks and the noise peaks, but not the
    // isotopologues.
    EXPECT_EQ(carbon_table(r).rows, int(mono) + noise);
}

}  // namespace
