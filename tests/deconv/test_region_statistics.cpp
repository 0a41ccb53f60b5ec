/*
 * Tests that region_statistics turns two cursor positions, read in a given axis mode, into an
 * ordered point range clamped to the data, and reports that range's mean and sample standard
 * deviation. The expected values are recomputed straight from the data.
 */
#include "deconv/region_statistics.h"

#include "datafiles/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Mean and n - 1 standard deviation of data[lo..hi].
std::pair<double, double> expected_stats(const std::vector<float>& d, int lo, int hi)
{
    double sum = 0;
    for (int i = lo; i <= hi; ++i)
        sum += d[i];
    const double mean = sum / (hi - lo + 1);
    double ss = 0;
    for (int i = lo; i <= hi; ++i)
        ss += (d[i] - mean) * (d[i] - mean);
    // A single point gives hi - lo = 0, so the spread is set to 0 rather than divided by zero.
    return {mean, hi > lo ? std::sqrt(ss / (hi - lo)) : 0.0};
}

}  // namespace

TEST(RegionStatistics, CursorsBecomeOrderedPointIndicesOfTheView)
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.points = 1000;
    s.bandwidth = 500000.0;
    s.data.resize(1000);
    // Multiplying by 37 modulo 101 gives varied values from 0 to 100, so each range has its own
    // mean and spread.
    for (int i = 0; i < 1000; ++i)
        s.data[i] = static_cast<float>((i * 37) % 101);
    const struct {
        const char* what;
        double c1, c2;
        int axis_mode;
        int lo, hi;
    } cases[] = {
        {"points, either order", 20.7, 10.2, AXIS_POINT, 10, 20},
        {"time in ms", 0.01, 0.05, AXIS_TIME, 10, 50},  // ms * 2 * bandwidth / 1000
        {"beyond the array", -40, 5000, AXIS_POINT, 0, 999},
        {"chromatogram view: the first point alone", 3, 9, AXIS_CHROMATOGRAM, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RegionStatistics r = region_statistics(c.c1, c.c2, c.axis_mode, s);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
        const auto [mean, sd] = expected_stats(s.data, c.lo, c.hi);
        // The added 1 keeps the tolerance from vanishing when the mean is near zero.
        EXPECT_NEAR(r.mean, mean, 1e-4 * (1 + mean));
        EXPECT_NEAR(r.sd, sd, 1e-4 * (1 + sd));
    }
    // In the m/z view the cursors go through the calibration law.
    s.domain = domain_frequency_mz;
    // Point 300 is converted first, so the cursors arrive out of order. Rounding in the conversion
    // allows one point of slack.
    const double m1 = SPt_tomass(300, s), m2 = SPt_tomass(200, s);
    const RegionStatistics r = region_statistics(m1, m2, AXIS_MASS, s);
    EXPECT_NEAR(r.lo, 200, 1);
    EXPECT_NEAR(r.hi, 300, 1);
}
