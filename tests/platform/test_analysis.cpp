/*
 * Tests the statistics, line and polynomial fitting, and sorting helpers against values worked by
 * hand. It also tests the results on degenerate input: empty, single, repeated or non-finite rows.
 * Each test builds its own vectors, and no state is shared between tests. Where a helper takes an
 * output argument, the tests check that failure leaves it as it was.
 */
#include "platform/analysis/fitting.h"
#include "platform/analysis/sorting.h"
#include "platform/analysis/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(Statistics, MeanAndBothStandardDeviationForms)
{
    // Mean 40/8 = 5. Squared deviations 9,1,1,1,0,0,4,16 sum to 32, so the population form gives
    // sqrt(32/8) = 2 and the sample form sqrt(32/7).
    const std::vector<double> x = {2, 4, 4, 4, 5, 5, 7, 9};
    double mean = 0;
    EXPECT_DOUBLE_EQ(StdDev(x, SdForm::population, &mean), 2.0);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_DOUBLE_EQ(StdDev(x, SdForm::sample), std::sqrt(32.0 / 7.0));
    const std::vector<float> xf(x.begin(), x.end());
    EXPECT_DOUBLE_EQ(Mean(xf), 5.0);
    EXPECT_DOUBLE_EQ(StdDev(xf, SdForm::sample), std::sqrt(32.0 / 7.0));
    // A large common offset must not wipe out the spread.
    const std::vector<double> shifted = {1e9 + 1, 1e9 + 2, 1e9 + 3};
    // Deviations from the mean are -1, 0, 1, so the squares sum to 2 and 2/(3-1) gives 1. Raw
    // squares near 1e18 would lose these units in a double.
    EXPECT_DOUBLE_EQ(StdDev(shifted, SdForm::sample), 1.0);
    // Degenerate sizes give 0 rather than a division by zero.
    const std::vector<double> one = {3.0};
    EXPECT_EQ(StdDev(one, SdForm::sample), 0.0);
    EXPECT_EQ(StdDev(one, SdForm::population), 0.0);
    EXPECT_EQ(StdDev(std::span<const double>{}, SdForm::population), 0.0);
    EXPECT_EQ(Mean(std::span<const double>{}), 0.0);
    // sqrt((9 + 16 + 0 + 0) / 4) = sqrt(6.25) = 2.5.
    EXPECT_DOUBLE_EQ(RMS(std::vector<double>{3, -4, 0, 0}), 2.5);
}

TEST(Statistics, MedianOddEvenAndInputUntouched)
{
    struct Case {
        std::vector<double> x;
        double median;
    };
    // {7,7,1,9,7,2} sorts to 1,2,7,7,7,9, whose two middle values are both 7. An empty vector
    // gives 0.
    const Case cases[] = {
        {{5, 1, 3}, 3},          {{4, 1, 3, 2}, 2.5},  // mean of the two middle values
        {{7, 7, 1, 9, 7, 2}, 7}, {{-1.5}, -1.5},      {{}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<double> before = c.x;
        EXPECT_DOUBLE_EQ(Median(c.x), c.median);
        // Median must work on its own copy, since the caller's order is unchanged.
        EXPECT_EQ(c.x, before);
    }
    // Sorted 0,4,6,10: the middle pair 4 and 6 averages to 5.
    EXPECT_DOUBLE_EQ(Median(std::vector<float>{10, 0, 4, 6}), 5.0);
}

TEST(Statistics, MaxMinFindsFirstOccurrence)
{
    const std::vector<double> x = {1, 9, -3, 9, -3};
    double mx, mn;
    int imx, imn;
    // Both extremes occur twice. The reported indices are the first ones, 1 for 9 and 2 for -3.
    MaxMin1D(x, &mx, &imx, &mn, &imn);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(imx, 1);
    EXPECT_EQ(mn, -3);
    EXPECT_EQ(imn, 2);
    // An empty span sets both indices to -1. The value outputs are not checked.
    MaxMin1D(std::span<const double>{}, &mx, &imx, &mn, &imn);
    EXPECT_EQ(imx, -1);
    EXPECT_EQ(imn, -1);
}

TEST(LinFit, RecoversCalibrationLineAtTinyAbscissae)
{
    // m*f = A + B*(1/f): abscissae near 1e-5, ordinates near 5e7.
    const double A = 47536770.867829, B = -3379711463.376564;
    std::vector<double> x, y;
    // Abscissae 1/f run from 1.25e-5 to 2.5e-6, so the slope is about 1e11 times larger than the
    // spread of x.
    for (double f : {80000.0, 120000.0, 250000.0, 400000.0}) {
        x.push_back(1.0 / f);
        y.push_back(A + B / f);
    }
    std::vector<double> fitted;
    const LineFit r = LinFit(x, y, &fitted);
    ASSERT_TRUE(r.ok);
    // The tolerance is 1e-9 of A, relative.
    EXPECT_NEAR(r.intercept, A, 1e-6 * std::abs(A) * 1e-3);
    EXPECT_NEAR(r.slope, B, 1e-9 * std::abs(B));
    EXPECT_NEAR(r.mse, 0.0, 1e-6);
    ASSERT_EQ(fitted.size(), 4u);
    EXPECT_NEAR(fitted[2], y[2], 1e-6);
}

TEST(LinFit, MeanSquaredErrorOfScatteredRows)
{
    // Best line through (0,0),(1,2),(2,1),(3,3): slope 0.8, intercept 0.3.
    const LineFit r = LinFit(std::vector<double>{0, 1, 2, 3}, std::vector<double>{0, 2, 1, 3});
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.slope, 0.8);
    EXPECT_NEAR(r.intercept, 0.3, 1e-15);
    // Residuals -0.3, 0.9, -0.9, 0.3.
    EXPECT_NEAR(r.mse, (0.09 + 0.81 + 0.81 + 0.09) / 4, 1e-15);
}

TEST(LinFit, FailsOnDegenerateInput)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {{}, {}},
        {{1}, {2}},                // one row
        {{2, 2, 2}, {1, 2, 3}},    // no spread in x
        {{1, 2, inf}, {1, 2, 3}},  // non-finite abscissa
        {{1, 2, 3}, {1, NAN, 3}},  // non-finite ordinate
        {{1, 2, 3}, {1, 2}},       // lengths differ
    };
    for (const Case& c : cases) {
        // The output is seeded with 42 so the check can show a failed fit leaves it unchanged.
        std::vector<double> fitted = {42};
        EXPECT_FALSE(LinFit(c.x, c.y, &fitted).ok);
        EXPECT_EQ(fitted, std::vector<double>{42});
    }
}

TEST(PolyFit, ParabolaThroughThreePoints)
{
    // Apex test of the peak search: y = 5 + 2x - 3x^2 at -1, 0, 1.
    const PolyFitResult r = PolyFit(std::vector<double>{-1, 0, 1}, std::vector<double>{0, 5, 4}, 2);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.coef.size(), 3u);
    EXPECT_NEAR(r.coef[0], 5, 1e-12);
    EXPECT_NEAR(r.coef[1], 2, 1e-12);
    EXPECT_NEAR(r.coef[2], -3, 1e-12);
}

TEST(PolyFit, CubicAtLargeAbscissaeAndResiduals)
{
    std::vector<double> x, y;
    for (int i = 0; i < 50; ++i) {
        const double t = 100000.0 + 300.0 * i;  // frequency-like abscissae
        const double u = (t - 100000.0) / 1000.0;
        x.push_back(t);
        // The cubic itself is fitted exactly, so what is left is the alternating ±1e-3 term. The
        // expected mse is about (1e-3)^2 = 1e-6.
        y.push_back(1.0 + 0.5 * u - 0.25 * u * u + 0.01 * u * u * u + (i % 2 ? 1e-3 : -1e-3));
    }
    std::vector<double> fitted;
    const PolyFitResult r = PolyFit(x, y, 3, &fitted);
    ASSERT_TRUE(r.ok);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(fitted[i], y[i], 2e-3);
    EXPECT_NEAR(r.mse, 1e-6, 2e-7);
}

TEST(PolyFit, FailsOnTooFewOrRepeatedRows)
{
    // Two rows cannot fix three coefficients, and four rows at one x cannot either. Order -1 and
    // an infinite ordinate also fail.
    EXPECT_FALSE(PolyFit(std::vector<double>{1, 2}, std::vector<double>{1, 2}, 2).ok);
    EXPECT_FALSE(PolyFit(std::vector<double>{1, 1, 1, 1}, std::vector<double>{1, 2, 3, 4}, 2).ok);
    EXPECT_FALSE(PolyFit(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}, -1).ok);
    EXPECT_FALSE(PolyFit(std::vector<double>{1, 2, 3}, std::vector<double>{1, INFINITY, 3}, 1).ok);
    // Order 0 is the mean.
    const PolyFitResult r = PolyFit(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 6}, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.coef[0], 3.0);
}

TEST(Sorting, OrdersKeepNanLastAndReverse)
{
    std::vector<double> x = {3, NAN, -1, 2};
    // NaN goes last in descending order as well as ascending.
    Sort(x, SortOrder::descending);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 2);
    EXPECT_EQ(x[2], -1);
    EXPECT_TRUE(std::isnan(x[3]));
    Sort(x);
    EXPECT_EQ(x[0], -1);
    EXPECT_EQ(x[2], 3);
    EXPECT_TRUE(std::isnan(x[3]));
    // Reverse only flips the order, so the NaN comes first.
    Reverse(x);
    EXPECT_TRUE(std::isnan(x[0]));
    EXPECT_EQ(x[3], -1);
    const double a = 1, b = 2;
    EXPECT_EQ(compare_doubles(&a, &b), -1);
    EXPECT_EQ(compare_doubles(&b, &a), 1);
    EXPECT_EQ(compare_doubles(&a, &a), 0);
    // The first index whose value is not below 2 is 1. A key above all values gives the size, 4.
    EXPECT_EQ(lower_bound_index(std::vector<double>{1, 2, 2, 5}, 2), 1);
    EXPECT_EQ(lower_bound_index(std::vector<double>{1, 2, 2, 5}, 9), 4);
}
