/*
 * Exercises the helpers that cut a transient into overlapping segments and measure each one. The
 * cases cover which window lengths and segment counts are offered, whether the segments fit in the
 * points left after a skip, and how one window is copied and its file named. They also check the
 * per-segment measures: centre of frequency, sweep rate between neighbouring centres and a
 * parabola-refined maximum.
 */
#include "batch/qiv_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// N = 65536: the window rings offer 1024 ... 32768, the count ring 2 ... 128.
TEST(QivSegments, ChoicesForATransient)
{
    const std::vector<int> points = qiv_point_choices(65536);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points.front(), 1024);
    EXPECT_EQ(points.back(), 32768);
    const std::vector<int> counts = qiv_first_counts(65536);
    EXPECT_EQ(counts.front(), 2);
    EXPECT_EQ(counts.back(), 128);
    EXPECT_EQ(counts.size(), 127u);
    EXPECT_EQ(qiv_point_label(512), "512 Sample");
    EXPECT_EQ(qiv_point_label(16384), "16 KSample");
    EXPECT_EQ(qiv_point_label(1048576), "1 MSample");
    // Windows of 16384 points stepped by 8192 over 65536 points: (65536 - 16384) / 8192 + 1 = 7
    // segments.
    EXPECT_EQ(qiv_counts(65536, 16384, 8192).back(), 7);
    EXPECT_TRUE(qiv_counts(1000, 1024, 1024).empty());
}

TEST(QivSegments, FitOfTheSegments)
{
    struct Case {
        int N, K, P, S, n;
        bool most;
        int count, required;
        bool fits;
    };
    // The required points are P + (count - 1) * S. In the fourth case, with 64536 points
    // available, the most that fit is (64536 - 16384) / 8192 + 1 = 6, needing 16384 + 5 * 8192 =
    // 57344.
    const Case cases[] = {
        {65536, 0, 16384, 8192, 2, true, 7, 65536, true},
        {65536, 0, 16384, 8192, 8, false, 8, 73728, false},
        {65536, 1000, 16384, 8192, 7, false, 7, 65536, false},
        {65536, 1000, 16384, 8192, 2, true, 6, 57344, true},
        {1000, 0, 1024, 1024, 2, true, 0, -1024 + 1024, false},
    };
    for (const Case& c : cases) {
        const QivFit f = qiv_fit(c.N, c.K, c.P, c.S, c.n, c.most);
        EXPECT_EQ(f.count, c.count) << c.n;
        EXPECT_EQ(f.required, c.required) << c.n;
        EXPECT_EQ(f.available, c.N - c.K);
        EXPECT_EQ(f.fits, c.fits) << c.n;
    }
}

TEST(QivSegments, SegmentHoldsTheShiftedWindow)
{
    std::vector<float> source(100);
    for (int i = 0; i < 100; ++i)
        source[i] = static_cast<float>(i);
    std::vector<float> out;
    // Segment 3 with a step of 7 starts at 5 + 3 * 7 = 26.
    ASSERT_TRUE(qiv_copy_segment(source, 5, 7, 3, 10, out));
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(out[k], static_cast<float>(5 + 3 * 7 + k));
    // 0 + 9 * 10 + 10 = 100 ends exactly at the source's end; starting at 1 needs 101 points and
    // is refused.
    EXPECT_TRUE(qiv_copy_segment(source, 0, 10, 9, 10, out));
    EXPECT_FALSE(qiv_copy_segment(source, 1, 10, 9, 10, out));
}

TEST(QivSegments, Names)
{
    // Whatever extension the base has is dropped, the index is padded to four digits but never
    // cut, and 1 picks ".dat" while 0 picks ".csv".
    EXPECT_EQ(qiv_segment_name("/d/data", 12, 1), "/d/data0012.dat");
    EXPECT_EQ(qiv_segment_name("/d/data", 12, 0), "/d/data0012.csv");
    EXPECT_EQ(qiv_segment_name("run.csv", 7, 0), "run0007.csv");
    EXPECT_EQ(qiv_segment_name("run.csv", 0, 1), "run0000.dat");
    EXPECT_EQ(qiv_segment_name("run", 1234, 0), "run1234.csv");
    EXPECT_EQ(qiv_segment_name("run", 12345, 0), "run12345.csv");
}

// One tone: its centre of frequency lies within one bin; no point above the threshold gives 0.
TEST(QivSegments, CentreOfFrequencyAndSweepRate)
{
    const int N = 4096;
    const double bw = 100000, f = 12345.6;
    std::vector<float> spectrum(N);
    for (int k = 0; k < N; ++k) {
        // x is the distance from the tone in bins of bw / N (about 24.4 Hz), so the spectrum peaks
        // at 1 on the tone.
        const double x = (k * bw / N - f) / (bw / N);
        spectrum[k] = static_cast<float>(x == 0 ? 1.0 : std::fabs(std::sin(M_PI * x) / (M_PI * x)));
    }
    EXPECT_NEAR(qiv_centre_of_frequency(spectrum.data(), N, bw, 0.3), f, bw / N);
    // 2.0 lies above the peak of 1, so no point passes.
    EXPECT_EQ(qiv_centre_of_frequency(spectrum.data(), N, bw, 2.0), 0.0);

    // Centres 1000 Hz apart, segments 500 points apart at 2 x 100 kHz: 400 kHz/s.
    const std::vector<double> rates = qiv_sweep_rates({1000, 2000, 2500}, 500, bw);
    ASSERT_EQ(rates.size(), 2u);
    // One rate for each neighbouring pair: 1000 Hz over 2.5 ms here, then 500 Hz over 2.5 ms.
    EXPECT_DOUBLE_EQ(rates[0], 1000 / (500 / (2 * bw)));
    EXPECT_DOUBLE_EQ(rates[1], 500 / (500 / (2 * bw)));
    EXPECT_TRUE(qiv_sweep_rates({1}, 500, bw).empty());
}

TEST(QivSegments, RefinedMaximum)
{
    const std::vector<float> v = {0, 1, 4, 9, 7, 2, 10, 1};
    // Within [0, 6) the largest is 9 at 3: parabola through 4, 9, 7.
    const double c1 = (7.0 - 4.0) / 2, c2 = (7.0 + 4.0) / 2 - 9;
    // c1 = 1.5 and c2 = -3.5, giving 3 + 1.5 / 7; the 10 at index 6 lies outside the range.
    EXPECT_DOUBLE_EQ(qiv_refined_maximum(v.data(), 8, 0, 6), 3 - c1 / (2 * c2));
    // Over the whole range the 10 at 6 wins, with neighbours 2 and 1.
    EXPECT_DOUBLE_EQ(qiv_refined_maximum(v.data(), 8, 0, 8),
                     6 + (-(1.0 - 2.0) / 2) / (2 * ((1.0 + 2.0) / 2 - 10)));
    const std::vector<float> flat = {1, 1, 1, 1};
    // The first of equal values is taken, at index 0.
    EXPECT_DOUBLE_EQ(qiv_refined_maximum(flat.data(), 4, 0, 4), 0);
    EXPECT_DOUBLE_EQ(qiv_refined_maximum(flat.data(), 4, 1, 3), 1);  // c2 = 0: the index
    // An empty range gives -1.
    EXPECT_EQ(qiv_refined_maximum(flat.data(), 4, 3, 3), -1);
}

}  // namespace
