#include "formula/kendrick_calibration.h"

#include "formula/element_masses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Ch2Ladder, StopsAtTheUpperMassWithinItsSlots)
{
    const double ch2 = 14.015650064;
    EXPECT_EQ(ch2_ladder_slots(300.0, 400.0, ch2), 9);
    const std::vector<double> ladder = ch2_ladder(300.0, 400.0, ch2);
    ASSERT_EQ(ladder.size(), 8u) << "412.1252 is past the upper mass";
    EXPECT_DOUBLE_EQ(ladder.front(), 300.0);
    EXPECT_NEAR(ladder[1], 314.0157, 5e-5);
    EXPECT_NEAR(ladder.back(), 398.1096, 5e-5);
    EXPECT_DOUBLE_EQ(kMassCH2, ch2);

    struct Case {
        double start, end;
        size_t masses;
    };
    const Case cases[] = {
        {300.0, 300.0, 1},            // the confirmed mass alone
        {300.0, 300.0 + 2 * ch2, 3},  // an end on a rung keeps it
        {300.0, 299.0, 0},            // a start above the end stores nothing
        {400.0, 300.0, 0},            // slots of 0 or less
        {std::nan(""), 400.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ch2_ladder(c.start, c.end, ch2).size(), c.masses) << c.start << " " << c.end;
    EXPECT_LE(ch2_ladder_slots(400.0, 300.0, ch2), 0);
    EXPECT_TRUE(ch2_ladder(300.0, 400.0, 0.0).empty());
}

}  // namespace
