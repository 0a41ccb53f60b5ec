/*
 * Checks the array helpers on ScanParams records. They cover power-of-two truncation and
 * zero-filling of the point count, zeroing an index range, min/max search by index or by m/z, and
 * the small numeric helpers and comparators. Each test builds its record with ramp, so point k
 * holds k + 1.
 */
#include "datafiles/array_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "datafiles/conversions.h"

namespace {

// Because the ramp starts at 1, a 0 in the data can only come from the call under test, and the
// zeroing checks rely on that.
ScanParams ramp(int n)
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.points = n;
    s.data.resize(n);
    std::iota(s.data.begin(), s.data.end(), 1.0f);
    return s;
}

}  // namespace

TEST(ArrayUtils, TruncateAndZerofill)
{
    ScanParams s = ramp(16384);
    s.stored_points = 16000;
    // Truncate divides the count by 2 to the given power, so 16384 / 4 = 4096. It keeps the first
    // points, so the last one holds 4096, and it resets stored_points to 0.
    ASSERT_EQ(Truncate(&s, 2), 0);
    EXPECT_EQ(s.points, 4096);
    EXPECT_EQ(s.data.size(), 4096u);
    EXPECT_EQ(s.stored_points, 0);
    EXPECT_EQ(s.data.back(), 4096.0f);

    // Zerofill doubles the count per step, so 4096 * 2 = 8192. It keeps the old points and pads
    // the new tail with zeros.
    ASSERT_EQ(Zerofill(&s, 1), 0);
    EXPECT_EQ(s.points, 8192);
    ASSERT_EQ(s.data.size(), 8192u);
    EXPECT_EQ(s.data[4095], 4096.0f);
    EXPECT_TRUE(std::all_of(s.data.begin() + 4096, s.data.end(), [](float v) { return v == 0; }));

    ASSERT_EQ(Truncate(&s, 0), 0);
    EXPECT_EQ(s.points, 8192);

    // Counts that would leave no point or overflow are refused and change nothing.
    const ScanParams before = s;
    // 8192 / 2^14 would leave less than one point, while 8192 / 2^13 = 1 is the smallest count
    // accepted.
    EXPECT_EQ(Truncate(&s, 14), -1);
    EXPECT_EQ(Truncate(&s, -1), -1);
    EXPECT_EQ(Zerofill(&s, 19), -1);  // 8192 * 2^19 > INT_MAX
    EXPECT_EQ(Zerofill(&s, 1000), -1);
    EXPECT_EQ(Zerofill(&s, -2), -1);
    EXPECT_EQ(s.points, before.points);
    EXPECT_EQ(s.data, before.data);
    EXPECT_EQ(Truncate(&s, 13), 0);
    EXPECT_EQ(s.points, 1);
}

TEST(ArrayUtils, ZerooutRangesAreClamped)
{
    struct Case {
        double x1, x2;
        int first, last;
    };
    // Each case gives the first and last index expected to be zeroed. A first of -1 with a last of
    // -2 makes the inclusive range empty, so no point may be zero.
    const Case cases[] = {
        {10.7, 3.2, 3, 10},  // either order; trunc of the lower, strictly below the upper
        {3.0, 5.0, 3, 4},      {-5.0, 2.5, 0, 2},
        {17.5, 400.0, 17, 19}, {-9.0, -1.0, -1, -2},  // nothing
        {25.0, 30.0, -1, -2},                         // nothing
    };
    for (const Case& c : cases) {
        ScanParams s = ramp(20);
        Zeroout(&s, c.x1, c.x2);
        for (int k = 0; k < 20; ++k) {
            const bool zeroed = k >= c.first && k <= c.last;
            EXPECT_EQ(s.data[k] == 0.0f, zeroed) << c.x1 << ".." << c.x2 << " at " << k;
        }
    }
}

TEST(ArrayUtils, MinMaxByIndexOrMz)
{
    ScanParams s = ramp(1000);
    s.data[500] = -7;
    s.data[501] = 900000;
    float mx = 0, mn = 0;
    // Here the bounds are indices and may come in either order. The range 490..510 takes in both
    // planted extremes, at 500 and 501.
    Min_max(&mx, &mn, 510.0, 490.0, &s);
    EXPECT_EQ(mx, 900000);
    EXPECT_EQ(mn, -7);
    Min_max(&mx, &mn, 2.0, 4.0, &s);  // inclusive
    EXPECT_EQ(mn, 3);
    EXPECT_EQ(mx, 5);
    Min_max(&mx, &mn, 990.0, 5000.0, &s);  // clamped to the array
    EXPECT_EQ(mx, 1000);
    EXPECT_EQ(mn, 991);
    // A range lying wholly before the array yields 0 for both results.
    Min_max(&mx, &mn, -50.0, -1.0, &s);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(mn, 0);

    // Domain 2: the bounds are m/z values.
    s.domain = domain_frequency_mz;
    // In the m/z domain the bounds are m/z values, so the same two points are found from their
    // converted m/z.
    const double m_a = SPt_tomass(490, s), m_b = SPt_tomass(510, s);
    Min_max(&mx, &mn, m_a, m_b, &s);
    EXPECT_EQ(mx, 900000);
    EXPECT_EQ(mn, -7);
}

TEST(ArrayUtils, SmallHelpers)
{
    std::vector<float> x = {1, 2, 3, 6};
    // Baseline_Correct subtracts the mean, which is 12 / 4 = 3 here.
    Baseline_Correct(x.data(), 4);
    EXPECT_EQ(x, (std::vector<float>{-2, -1, 0, 3}));

    std::vector<double> r = {4, 9, 0.25};
    Array_root(r.data(), 3);
    EXPECT_EQ(r, (std::vector<double>{2, 3, 0.5}));

    ScanParams s;
    Set_Default_Parameters(&s);
    EXPECT_EQ(High_Mass(&s), 25000.0);  // point 1 lies at 61 Hz
    s.detect_mode = detect_heterodyne_below;
    s.ref_freq = 1.0e5;
    EXPECT_DOUBLE_EQ(High_Mass(&s), SPt_tomass(0, s));
    s.detect_mode = detect_direct;
    EXPECT_DOUBLE_EQ(Low_Mass(&s), SPt_tomass(s.points, s));  // the m/z at the full bandwidth

    std::vector<double> v = {3, -1, 2, -1};
    // mycompar orders values ascending for qsort. mycompar2 returns 1 when its first operand is
    // the larger and 0 when the two are equal.
    std::qsort(v.data(), v.size(), sizeof(double), mycompar);
    EXPECT_EQ(v, (std::vector<double>{-1, -1, 2, 3}));
    const double a = 1, b = 2;
    EXPECT_EQ(mycompar2(&b, &a), 1);
    EXPECT_EQ(mycompar2(&a, &a), 0);
}
