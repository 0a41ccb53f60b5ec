#include "platform/analysis/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Spline, PassesThroughTheKnotsWithNaturalEnds)
{
    const std::vector<double> x = {0, 1, 2.5, 4, 6};
    const std::vector<double> y = {1, 3, -2, 0.5, 4};
    const std::vector<double> y2 = Spline(x, y);
    ASSERT_EQ(y2.size(), x.size());
    EXPECT_EQ(y2.front(), 0.0);
    EXPECT_EQ(y2.back(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(SpInterp(x, y, y2, x[i]), y[i], 1e-12);
    // Held end values outside the knots.
    EXPECT_EQ(SpInterp(x, y, y2, -3), 1.0);
    EXPECT_EQ(SpInterp(x, y, y2, 9), 4.0);
}

TEST(Spline, ReproducesStraightLinesAndKnownValues)
{
    // A natural spline through points of a straight line is that line.
    const std::vector<double> x = {0, 0.5, 2, 3, 7};
    std::vector<double> y;
    for (double v : x)
        y.push_back(2 * v - 1);
    const auto y2 = Spline(x, y);
    for (double t : {0.25, 1.0, 2.7, 5.0})
        EXPECT_NEAR(SpInterp(x, y, y2, t), 2 * t - 1, 1e-12) << t;

    // Through (0,0), (1,1), (2,0): second derivative -3 at the middle knot, value 0.6875 at 0.5.
    const std::vector<double> xs = {0, 1, 2}, ys = {0, 1, 0};
    const auto d2 = Spline(xs, ys);
    EXPECT_NEAR(d2[1], -3.0, 1e-12);
    EXPECT_NEAR(SpInterp(xs, ys, d2, 0.5), 0.6875, 1e-12);
    EXPECT_NEAR(SpInterp(xs, ys, d2, 1.5), 0.6875, 1e-12);
}

}  // namespace
