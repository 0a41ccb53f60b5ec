#include "phase/batch_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A slow roll with a few dips below 1.0 on it: the minima the correction joins.
std::vector<double> rolling_trace(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        v[std::size_t(k)] = 5.0 + 4.0 * std::sin(k * 0.05);
    return v;
}

}  // namespace

TEST(CorrectRoll, LeavesTracesWithoutLowMinimaAndShortTracesAlone)
{
    // No minimum below 1.0: only the floor acts (on points 1 .. n-1; point 0 is never touched).
    std::vector<double> v = rolling_trace(60);
    v[0] = -200000;
    v[30] = -200000;
    v[31] = -190000;
    std::vector<double> expected = v;
    expected[30] = -150000;
    expected[31] = -150000;
    EXPECT_EQ(CorrectRoll(v.data(), 60, 12.5), 0);
    EXPECT_EQ(v, expected);

    // Ten points are left as they are, minima and floor alike.
    std::vector<double> shortv = {3, 0.5, 3, -200000, 3, 0.2, 3, 0.1, 3, 4};
    const std::vector<double> before = shortv;
    CorrectRoll(shortv.data(), 10, 1.0);
    EXPECT_EQ(shortv, before);
}

TEST(CorrectRoll, OneMinimumSpreadsOverTheTwentyOnePointsAroundIt)
{
    const int n = 80, at = 40;
    std::vector<double> v(n, 2.0);
    v[at] = 0.42;
    std::vector<double> same = v;
    CorrectRoll(v.data(), n, 3.0);
    CorrectRoll(same.data(), n, 99.0);
    EXPECT_EQ(v, same);  // the Hz per point changes nothing
    // The running mean takes each smoothed value into the next, so the spread is not exactly
    // 0.42 / 21 everywhere; compute it the way the correction does.
    std::vector<double> b(n, 0.0);
    b[at] = 0.42;
    for (int i = 10; i <= n - 11; ++i) {
        double s = 0;
        for (int j = i - 10; j <= i + 10; ++j)
            s += b[std::size_t(j)];
        b[std::size_t(i)] = s / 21.0;
    }
    for (int k = 1; k < n; ++k) {
        const double base = double(k == at ? 0.42 : 2.0);
        EXPECT_NEAR(v[std::size_t(k)], base - b[std::size_t(k)], 1e-12) << k;
        if (k < at - 10) {
            EXPECT_EQ(v[std::size_t(k)], 2.0) << k;
        }
    }
    EXPECT_LT(v[at - 10], 2.0);
    EXPECT_EQ(v[0], 2.0);
}

TEST(CorrectRoll, JoinsNeighbouringMinimaByAStraightLine)
{
    // Two dips, joined: before smoothing the baseline is the line between them; a trace of
    // fewer than 21 points is joined and subtracted but not smoothed.
    std::vector<double> v(18, 3.0);
    v[4] = 0.5;
    v[12] = 0.9;
    CorrectRoll(v.data(), 18, 1.0);
    for (int k = 4; k <= 12; ++k) {
        const double line = 0.5 + (k - 4) * (0.9 - 0.5) / 8.0;
        const double orig = k == 4 ? 0.5 : k == 12 ? 0.9 : 3.0;
        EXPECT_NEAR(v[std::size_t(k)], orig - line, 1e-12) << k;
    }
    EXPECT_EQ(v[3], 3.0);
    EXPECT_EQ(v[13], 3.0);
}

TEST(CalculateNoiseIndexed, ConstantAndShortSpans)
{
    std::vector<double> flat(200, 7.5);
    double noise = -1;
    const double base = CalculateNoiseIndexed(flat.data(), &noise, 150, 20);
    EXPECT_EQ(noise, 0.0);
    EXPECT_TRUE(std::isfinite(base));

    // Fewer than three points: their median, no noise.
    const std::vector<double> v = {1, 10, 4, 100};
    noise = -1;
    EXPECT_DOUBLE_EQ(CalculateNoiseIndexed(v.data(), &noise, 2, 1), 7.0);
    EXPECT_EQ(noise, 0.0);
    EXPECT_DOUBLE_EQ(CalculateNoiseIndexed(v.data(), &noise, 3, 3), 100.0);
}

TEST(CalculateNoiseIndexed, ReadsOnlyItsIndexRange)
{
    // Noise of width about 1 around 10 in 1000 .. 2999, wild values outside.
    std::vector<double> v(4000, 1e6);
    unsigned seed = 7;
    for (int k = 1000; k < 3000; ++k) {
        double s = 0;
        for (int j = 0; j < 12; ++j) {
            seed = seed * 1103515245u + 12345u;
            s += double((seed >> 8) & 0xffff) / 65535.0;
        }
        v[std::size_t(k)] = 10.0 + (s - 6.0);
    }
    double noise = 0;
    const double base = CalculateNoiseIndexed(v.data(), &noise, 2999, 1000);
    EXPECT_NEAR(base, 10.0, 0.3);
    EXPECT_GT(noise, 0.0);
    // The same as the range on its own; the level step is sd / 999 (half the span in points).
    const std::vector<double> alone(v.begin() + 1000, v.begin() + 3000);
    double alone_noise = 0;
    EXPECT_EQ(CalculateNoiseIndexed(alone.data(), &alone_noise, 1999, 0), base);
    EXPECT_EQ(alone_noise, noise);
}
