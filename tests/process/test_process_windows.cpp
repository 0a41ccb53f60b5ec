/*
 * Checks the apodization routines against closed-form values. Half windows scale samples in place
 * by tabulated weights from a start index. Full windows subtract an offset and multiply by the
 * symmetric window of the range's length, and the quarter-sine kind tapers only the outer
 * quarters. The window cache is cleared between rounds so rebuilt windows are checked too, and
 * bessel_i0 is compared with known values.
 */
#include "process/apodization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

TEST(HalfWindows, FiveSamplesOfOneGiveTheTabulatedWeights)
{
    struct Case {
        int kind;
        double w[5];
    };
    const Case cases[] = {
        {2, {1.0, 0.8653, 0.54, 0.2147, 0.08}},
        {1, {0.9698, 0.7500, 0.4132, 0.1170, 0.0}},
        {3, {1.0, 0.0, 0.0, 0.0, 0.006}},  // half Blackman-Harris: only its ends are tabulated
    };
    for (const auto& c : cases) {
        std::vector<float> d(5, 1.0f);
        // With five samples of one, each output is the weight itself, so the table can be compared
        // directly; zero is the success return.
        ASSERT_EQ(apply_half_window(d.data(), 5, c.kind), 0);
        for (int i = 0; i < 5; ++i) {
            if (c.kind == 3 && i > 0 && i < 4)
                continue;
            EXPECT_NEAR(d[i], c.w[i], 5e-5) << "kind " << c.kind << " sample " << i;
        }
    }
}

TEST(HalfWindows, UnknownKindIsRefusedAndSamplesBeforeTheStartKeepTheirValues)
{
    std::vector<float> d = {3, 3, 3, 3, 3};
    // An unknown kind returns -1 and must leave every sample untouched.
    EXPECT_EQ(apply_half_window(d.data(), 5, 4), -1);
    EXPECT_EQ(d, std::vector<float>(5, 3.0f));
    // Start index 2: samples 0 and 1 keep 3, and sample 2 gets the weight for index 2 in the kind
    // 2 row, 0.54.
    ASSERT_EQ(apply_half_window(d.data(), 5, 2, 2), 0);
    EXPECT_EQ(d[0], 3.0f);
    EXPECT_EQ(d[1], 3.0f);
    EXPECT_FLOAT_EQ(d[2], 3.0f * 0.54f);  // weighted at its own index: the window is not shifted
    EXPECT_FLOAT_EQ(d[4], 3.0f * 0.08f);
}

TEST(Windows, SymmetricWindowsMatchTheirDefinitionsAtEveryLength)
{
    const double pi = std::numbers::pi;
    for (int L : {1, 2, 3, 10, 11, 4097}) {
        for (int kind : {apod_hamming, apod_hann, apod_kaiser}) {
            std::vector<float> d(L, 2.0f);
            apply_window(d.data(), L, kind, 1.0f);  // (2 - 1) * w
            for (int k = 0; k < L; ++k) {
                // x runs from 0 to 1 over the range, so k = 0 and k = L - 1 are the window's ends;
                // for L = 1 the 0.5 midpoint is overridden by a weight of one below.
                double x = L > 1 ? double(k) / (L - 1) : 0.5;
                // The third branch is a Kaiser form with parameter 6, divided by I0(6) so the
                // centre weight is one.
                double w =
                    kind == apod_hamming ? 0.54 - 0.46 * std::cos(2 * pi * x)
                    : kind == apod_hann
                        ? 0.5 - 0.5 * std::cos(2 * pi * x)
                        : std::cyl_bessel_i(
                              0.0, 6.0 * std::sqrt(std::max(0.0, 1 - (2 * x - 1) * (2 * x - 1)))) /
                              std::cyl_bessel_i(0.0, 6.0);
                if (L == 1)
                    w = 1.0;
                ASSERT_NEAR(d[k], w, 1e-6) << "kind " << kind << " L " << L << " k " << k;
            }
        }
    }
}

TEST(Windows, QuarterSineTapersTheOuterQuartersAndSkipsShortRanges)
{
    std::vector<float> d(12, 1.0f);
    apply_window(d.data(), 12, apod_quarter_sine);
    const double pi = std::numbers::pi;
    // For 12 samples q = 3: samples 0 to 2 rise as sin(2πk/12) and 9 to 11 use that sine shifted
    // by π, so k = 11 gives sin(5π/6) = 0.5.
    const int q = 3;
    for (int k = 0; k < 12; ++k) {
        double w = k < q         ? std::sin(2 * pi * k / 12)
                   : k >= 12 - q ? std::sin(2 * pi * k / 12 - pi)
                                 : 1.0;
        EXPECT_NEAR(d[k], w, 1e-6) << k;
    }
    EXPECT_GT(d[11], 0.0f);  // the falling quarter is positive, not a negative half-period

    std::vector<float> shorter = {5, 6, 7};
    apply_window(shorter.data(), 3, apod_quarter_sine, 1.0f);
    EXPECT_EQ(shorter, (std::vector<float>{4, 5, 6}));  // no taper, the offset still comes off
}

TEST(Windows, CachedWindowFollowsTheLengthAndKind)
{
    // Alternating lengths and kinds must never reuse a window built for another one.
    for (int round = 0; round < 2; ++round) {
        for (int L : {16, 17, 16}) {
            for (int kind : {apod_hann, apod_hamming}) {
                std::vector<float> d(L, 1.0f);
                apply_window(d.data(), L, kind);
                // Integer division picks index 7 for L = 16 and 8 for L = 17, so x is 7/15 or
                // exactly 1/2.
                float mid = d[(L - 1) / 2];
                double x = double((L - 1) / 2) / (L - 1);
                double w = kind == apod_hann ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * x)
                                             : 0.54 - 0.46 * std::cos(2 * std::numbers::pi * x);
                ASSERT_NEAR(mid, w, 1e-6);
                ASSERT_NEAR(d[0], kind == apod_hann ? 0.0 : 0.08, 1e-6);
            }
        }
        // Clearing makes the second round rebuild every window instead of reading cached ones.
        clear_window_cache();
    }
}

TEST(Windows, BesselI0KnownValues)
{
    EXPECT_DOUBLE_EQ(bessel_i0(0.0), 1.0);
    EXPECT_NEAR(bessel_i0(1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR(bessel_i0(6.0), 67.23440697647798, 1e-12);
}
