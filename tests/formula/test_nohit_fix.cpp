/*
 * Tests the No Hit handling of a Kendrick table. find_nohit_row walks the series and DBE columns
 * to the next row to offer, and clear_nohit_series wipes the assignment of a whole series in a
 * KendrickList. table() turns a row picture into those columns plus a divider row, so each case
 * reads as a short string. member() builds a fully assigned record for the clearing test.
 */
#include "formula/nohit_fix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

// The series and DBE columns of a table: one letter per row, '|' for the divider row, upper
// case for an unassigned row; a new letter starts a new series.
struct Table {
    std::vector<double> series, dbe;
    int divider = 0;
};

Table table(const std::string& rows)
{
    Table t;
    for (char c : rows) {
        if (c == '|') {
            // divider is the 1-based row that '|' takes; that row gets filler series and DBE
            // values so the rows after it keep their numbers.
            t.divider = int(t.series.size()) + 1;
            t.series.push_back(0);
            t.dbe.push_back(0);
            continue;
        }
        const bool unassigned = std::isupper(static_cast<unsigned char>(c)) != 0;
        // Letters map to series numbers from 'a' = 0, so repeated letters form one series.
        t.series.push_back(std::tolower(static_cast<unsigned char>(c)) - 'a');
        // A NaN DBE marks an unassigned row; an assigned row gets a number.
        t.dbe.push_back(unassigned ? N : 3.0);
    }
    return t;
}

TEST(NoHitWalk, OffersTheMemberWhereTheRunReachesTheMinimum)
{
    struct Case {
        const char* rows;
        int start, minimum, expected;
        const char* why;
    };
    const Case cases[] = {
        {"aAbb", 1, 2, 2, "second member unassigned"},
        {"AbBcc", 1, 2, 3, "a one-member series is never offered"},
        {"AAbb", 1, 1, 2, "minimum 1 tests the second member too"},
        {"aAAb", 1, 3, 3, "minimum 3: the third member"},
        {"aAaaB", 1, 3, 0, "the run's tested member is assigned; later ones are not tested"},
        {"aA", 2, 2, 0, "a walk from the returned row starts a new run there"},
        {"aAA", 2, 2, 3, "... so the member Min Number - 1 below it is next"},
        {"aAAA", 2, 3, 4, "... with minimum 3, two rows below"},
        {"aaaa", 1, 2, 0, "everything assigned"},
        {"a|A", 1, 2, 0, "a run does not cross the divider"},
        {"aA|AA", 1, 2, 2, "odd block first"},
        {"aa|AA", 1, 2, 5, "after the divider the run counts from 1 again"},
        {"a|aA", 1, 2, 4, "the same series number after the divider is a new run"},
        {"", 1, 2, 0, "empty table"},
        {"aA", 9, 2, 0, "start past the last row"},
    };
    for (const Case& c : cases) {
        const Table t = table(c.rows);
        // Without '|', a divider of 1000 lies past every row. Rows count from 1, and 0 means
        // nothing was found: in "aAbb" from row 1 with minimum 2, row 2 is series a's second
        // member and is unassigned.
        EXPECT_EQ(
            find_nohit_row(t.series, t.dbe, t.divider > 0 ? t.divider : 1000, c.start, c.minimum),
            c.expected)
            << c.rows << ": " << c.why;
    }
}

KendrickRecord member(int series, double dbe, bool with_hit)
{
    KendrickRecord r;
    r.series = series;
    r.dbe = dbe;
    r.assigned = 1;
    r.theoretical_mass = 300;
    r.ppm_error = 0.2;
    r.class_text = ",HC";
    r.formula = ",C,20,H,30,";
    if (with_hit) {
        // Only records built with a hit get counts; the third record in the test below has none.
        r.hit = std::make_unique<FormulaHit>();
        r.hit->counts = {20, 30};
    }
    return r;
}

TEST(NoHitWalk, AssignNoHitClearsTheWholeSeriesOnly)
{
    KendrickList l;
    l.array.push_back(member(0, 4, true));
    l.array.push_back(member(1, 5, true));
    l.array.push_back(member(1, 5, false));  // assigned without counts
    l.array.push_back(member(1, 5, true));
    l.array.push_back(member(2, 6, true));
    l.count = int(l.array.size());
    // From a middle member: back to the series' first record, on to its last.
    ASSERT_TRUE(clear_nohit_series(l, 2));
    for (int i : {1, 2, 3}) {
        const KendrickRecord& r = l.array[size_t(i)];
        EXPECT_EQ(r.assigned, 0) << i;
        EXPECT_TRUE(std::isnan(r.dbe)) << i;
        EXPECT_TRUE(std::isnan(r.ppm_error)) << i;
        EXPECT_EQ(r.theoretical_mass, 0) << i;
        EXPECT_EQ(r.class_text, ",") << i;
        EXPECT_EQ(r.formula, "No Hit") << i;
        // A record without a hit gets one as well, and every record's counts end up all zero.
        ASSERT_TRUE(r.hit) << i;
        EXPECT_EQ(r.hit->counts, (std::array<std::int32_t, kHitElementCount>{})) << i;
    }
    for (int i : {0, 4}) {
        EXPECT_EQ(l.array[size_t(i)].assigned, 1) << i;
        EXPECT_EQ(l.array[size_t(i)].class_text, ",HC") << i;
    }
    // The first record's series stops at index 0; records outside the list change nothing.
    EXPECT_TRUE(clear_nohit_series(l, 0));
    EXPECT_EQ(l.array[0].formula, "No Hit");
    EXPECT_EQ(l.array[4].assigned, 1);
    EXPECT_FALSE(clear_nohit_series(l, 5));
    EXPECT_FALSE(clear_nohit_series(l, -1));
    KendrickList empty;
    EXPECT_FALSE(clear_nohit_series(empty, 0));
}

}  // namespace
