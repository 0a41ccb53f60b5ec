#include "phase/roll_correction.h"

#include "phase_scratch.h"
#include "process/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The running mean exactly as written: for k = 20 .. n-1, b[k-10] = (b[k-20] + .. + b[k]) / 21.
std::vector<double> literal_smooth(std::vector<double> b)
{
    for (std::size_t k = 20; k < b.size(); ++k) {
        double s = 0;
        for (std::size_t i = k - 20; i <= k; ++i)
            s += b[i];
        b[k - 10] = s / 21;
    }
    return b;
}

// The whole correction in one pass over the spectrum, each step as the method reads: the marked
// minima, joined by lines from one to the next, the running mean as written, the subtraction.
template <class T>
std::vector<T> literal_correct(std::vector<T> x, const RollLimits& l)
{
    const int n = l.last - l.first + 1;
    std::vector<double> b(static_cast<size_t>(n), 0.0);
    for (int j = l.mark_first; j <= l.mark_last; ++j) {
        const double v = x[j], left = x[j - 1], right = x[j + 1];
        const bool ratio_ok = left != 0.0 && right / left > -2.0 && right / left < 2.0;
        if (left > v && right > v && v < l.mark_limit && (!l.ratio_test || ratio_ok))
            b[static_cast<size_t>(j - l.first)] = v;
    }
    if (l.join) {
        std::vector<int> marks;
        for (int j = l.walk_first; j < l.walk_end; ++j) {
            const double v = b[static_cast<size_t>(j - l.first)];
            if (l.join_thousandths ? std::trunc(1000.0 * v) != 0.0 : v != 0.0)
                marks.push_back(j - l.first);
        }
        std::vector<double> values(marks.size());
        for (size_t k = 0; k < marks.size(); ++k)
            values[k] = b[static_cast<size_t>(marks[k])];
        // Each line, from one marked point to the next, overwrites the start of the one before.
        for (size_t k = 0; k + 1 < marks.size(); ++k) {
            const int p = marks[k], e = marks[k + 1];
            const double slope = (values[k + 1] - values[k]) / (e - p);
            for (int t = 0; t <= e - p; ++t)
                b[static_cast<size_t>(p) + static_cast<size_t>(t)] = values[k] + t * slope;
        }
    }
    if (l.smooth && n >= 21)
        b = literal_smooth(b);
    for (int j = l.subtract_first; j <= l.subtract_last; ++j) {
        const double r = double(x[j]) - b[static_cast<size_t>(j - l.first)];
        x[j] = r < l.floor ? static_cast<T>(l.floor) : static_cast<T>(r);
    }
    return x;
}

std::vector<float> flat(int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); }

void expect_values(const std::vector<float>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5 * (1 + std::fabs(want[i]))) << "point " << i;
}

// x minus a baseline that is 0 except where given.
std::vector<double> minus(const std::vector<float>& x, const std::vector<double>& b)
{
    std::vector<double> r(x.begin(), x.end());
    for (size_t i = 0; i < r.size(); ++i)
        r[i] -= b[i];
    return r;
}

using RollCorrection = PhaseScratch;

}  // namespace

TEST(RollSmoothing, MatchesTheRunningMeanAsWritten)
{
    for (size_t n : {20u, 21u, 22u, 57u, 1000u}) {
        std::vector<double> b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = ((i * 7919) % 23) * 0.37 - 3.0 + (i % 5 == 0 ? -40.0 : 0.0);
        const std::vector<double> want = literal_smooth(b);
        smooth_baseline_21(b.data(), n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(b[i], want[i], 1e-12) << n << " " << i;
    }
}

// Spectra of some hundred thousand points are worked in blocks (on several threads when there
// are): the result is that of one pass over the whole spectrum, but for the running mean, whose
// blocks start from their own points and may differ in the last bits.
TEST(RollSmoothing, LargeBaselinesMatchOnePass)
{
    const size_t n = 3 * 65536 + 777;
    std::vector<double> b(n);
    uint32_t s = 7;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        b[i] = ((s >> 8) / 16777216.0 - 0.5) * 1e4 + (i % 977 == 0 ? -3e5 : 0.0);
    }
    const std::vector<double> want = literal_smooth(b);
    smooth_baseline_21(b.data(), n);
    double magnitude = 0;
    for (double v : want)
        magnitude = std::max(magnitude, std::fabs(v));
    for (size_t i = 0; i < n; ++i)
        ASSERT_NEAR(b[i], want[i], 1e-12 * magnitude) << i;
}

TEST_F(RollCorrection, LargeSpectraMatchOnePass)
{
    const int n = 3 * 65536 + 501;
    // A rolling baseline with noise (minima all along), and one with three minima far apart, so
    // that the lines and the running mean cross the blocks' edges.
    std::vector<float> noisy(static_cast<size_t>(n)), sparse(static_cast<size_t>(n));
    uint32_t s = 99;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = ((s >> 8) / 16777216.0 - 0.5) * 0.2;
        const double roll = -0.6 + 0.4 * std::sin(i * 1e-4);
        noisy[static_cast<size_t>(i)] = float(roll + noise + (i % 4099 < 6 ? 50.0 : 0.0));
        sparse[static_cast<size_t>(i)] = float(0.9 + 1e-6 * i);
    }
    for (const int at : {40000, 65546, 150000})
        sparse[static_cast<size_t>(at)] = -0.2f - at * 1e-6f;
    struct Case {
        const char* name;
        const std::vector<float>& x;
        RollLimits limits;
    };
    const Case cases[] = {
        {"absorption joined", noisy, absorption_roll_limits(n, true)},
        {"absorption not joined", noisy, absorption_roll_limits(n, false)},
        {"absorption sparse", sparse, absorption_roll_limits(n, true)},
        {"trace", noisy, trace_roll_limits(n)},
        {"complex division", noisy, complex_division_roll_limits(n, 1.0, 1, true)},
        {"window", noisy, window_roll_limits(n, 1000, n - 3000, 0.1)},
        {"window sparse", sparse, window_roll_limits(n, 30000, 160000, 1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> want = literal_correct(c.x, c.limits);
        std::vector<std::vector<float>> runs;
        // One thread and several lay the blocks out alike: the same values, bit for bit.
        for (const int threads : {1, 8}) {
            set_fft_max_threads(threads);
            std::vector<float> x = c.x;
            roll_correct(x.data(), n, c.limits);
            runs.push_back(x);
        }
        set_fft_max_threads(0);
        EXPECT_EQ(runs[0], runs[1]);
        for (int i = 0; i < n; ++i) {
            const double w = want[static_cast<size_t>(i)];
            ASSERT_NEAR(runs[1][static_cast<size_t>(i)], w, 1e-6 * (1 + std::fabs(w))) << i;
        }
    }
}

TEST_F(RollCorrection, AbsorptionVariant)
{
    // Only the floor acts when no minimum lies below 1.0 (the plateau is no strict minimum).
    {
        std::vector<float> x = {5, -200000, -200000, 5, 3, 5, 4, 6, 2, 7, -300000};
        const std::vector<float> before = x;
        roll_correct(x.data(), int(x.size()), absorption_roll_limits(int(x.size()), true));
        std::vector<double> want(before.begin(), before.end());
        want[1] = want[2] = -150000;  // the last value is outside the subtracted range
        expect_values(x, want);
    }
    // One minimum, not joined, spread by the running mean over the points around it.
    {
        console_clear();
        std::vector<float> x = flat(61, 10);
        x[30] = -5;
        std::vector<double> b(61, 0.0);
        b[30] = -5;
        const std::vector<double> want = minus(x, literal_smooth(b));
        roll_correct(x.data(), 61, absorption_roll_limits(61, false));
        expect_values(x, want);
        EXPECT_GT(x[20], 10);  // the baseline is lowered there, so the values rise
        EXPECT_FLOAT_EQ(x[19], 10);
        EXPECT_FALSE(console_has("correctroll"));
    }
    // Fewer than 21 points: the joined minima are subtracted as they are, from 1 .. M-2.
    {
        std::vector<float> x = flat(15, 8);
        x[4] = -2;
        x[10] = -4;
        std::vector<double> b(15, 0.0);
        for (int j = 4; j <= 10; ++j)
            b[j] = -2 - (j - 4) / 3.0;
        const std::vector<double> want = minus(x, b);
        roll_correct(x.data(), 15, absorption_roll_limits(15, true));
        expect_values(x, want);
        EXPECT_TRUE(console_has("correctroll for phased data1."));
    }
    // The neighbours' ratio: a zero left neighbour, and a ratio of exactly 2, fail it.
    {
        std::vector<float> x = {9, 0, -1, 5, 9, 1, -1, 2, 9, 1, -1, 1.99f, 9};
        std::vector<double> b(13, 0.0);
        b[10] = -1;
        const std::vector<double> want = minus(x, b);
        roll_correct(x.data(), 13, absorption_roll_limits(13, false));
        expect_values(x, want);
    }
}

TEST_F(RollCorrection, ComplexDivisionVariant)
{
    struct Case {
        double bandwidth;
        int points;
        bool marked;  // a minimum of 0.3 counts only under the limit 0.45
    };
    // 2 bandwidth / points exactly 0.25 takes the larger limit.
    for (const Case c : {Case{1.0, 8, true}, Case{1.0, 9, false}}) {
        std::vector<float> x = {0.9f, 0.5f, 0.3f, 0.5f, 0.9f, 0.8f, -0.5f, 0.1f};
        std::vector<double> want(x.begin(), x.end());
        if (c.marked)
            want[2] = 0;
        want[6] = 0;  // marked under either limit
        roll_correct(x.data(), 8, complex_division_roll_limits(8, c.bandwidth, c.points, false));
        expect_values(x, want);
    }
    // Joined minima, and the floor over the whole range.
    std::vector<float> x = {-3, 0.02f, 0.01f, 0.02f, 0.5f, 0.5f, 0.03f, 0.04f, -0.4f, 0.7f};
    std::vector<double> want = {-0.1,        0.02, 0,    0.02 - 0.015, 0.5 - 0.02,
                                0.5 - 0.025, 0.0,  0.04, -0.4,         0.7};
    // Minima at 2 (0.01) and 6 (0.03) are joined; 8 fails the ratio test (0.7 / 0.04 > 2).
    want[8] = -0.1;
    roll_correct(x.data(), 10, complex_division_roll_limits(10, 1.0, 1, true));
    expect_values(x, want);
    EXPECT_TRUE(console_has("correctroll for phased data."));
    // Fewer than 4 points: nothing is marked.
    std::vector<float> three = {1, 0.01f, 1};
    roll_correct(three.data(), 3, complex_division_roll_limits(3, 1.0, 1, true));
    expect_values(three, {1, 0.01, 1});
}

TEST_F(RollCorrection, WindowVariant)
{
    // A bin width of exactly 0.5 takes the limit 1.0 and the floor -1.
    for (const double bin : {0.5, 0.4}) {
        SCOPED_TRACE(bin);
        std::vector<float> x = {9, 9, 0.5f, 9, 9, -3, -3, 9};
        std::vector<double> want(x.begin(), x.end());
        if (bin == 0.5)
            want[2] = 0;
        want[5] = want[6] = bin == 0.5 ? -1 : -0.15;
        roll_correct(x.data(), 8, window_roll_limits(8, 1, 6, bin));
        expect_values(x, want);
    }
    // A minimum of 0.0004 does not join: between two joined minima the line passes over it,
    // outside them it stays as an isolated value of the baseline.
    {
        std::vector<float> x = {1, 0.02f, 1, 0.0004f, 1, 0.03f, 1, 0.0004f, 1};
        std::vector<double> b = {0, 0.02, 0.0225, 0.025, 0.0275, 0.03, 0, 0.0004, 0};
        const std::vector<double> want = minus(x, b);
        roll_correct(x.data(), 9, window_roll_limits(9, 1, 7, 0.1));
        expect_values(x, want);
    }
    // g > h is empty, and a window over the whole spectrum keeps its neighbours inside it.
    {
        std::vector<float> x = {1, 0.01f, 1, -5, 1};
        roll_correct(x.data(), 5, window_roll_limits(5, 3, 2, 0.1));
        expect_values(x, {1, 0.01, 1, -5, 1});
        std::vector<float> y = {0.001f, 0.02f, 1, 0.02f, 0.001f};
        roll_correct(y.data(), 5, window_roll_limits(5, 0, 4, 0.1));
        // Points 1 and 3 are no minima (their outer neighbours are lower); 0 and 4 are outside.
        expect_values(y, {0.001, 0.02, 1, 0.02, 0.001});
    }
    // Smoothed when the window holds 21 points.
    {
        std::vector<float> x = flat(40, 1);
        x[15] = 0.02f;
        x[25] = 0.01f;
        std::vector<double> b(30, 0.0);  // window 5 .. 34
        for (int j = 15; j <= 25; ++j)
            b[j - 5] = 0.02 - (j - 15) * 0.001;
        b = literal_smooth(b);
        std::vector<double> want(x.begin(), x.end());
        for (int j = 5; j <= 34; ++j)
            want[j] -= b[j - 5];
        roll_correct(x.data(), 40, window_roll_limits(40, 5, 34, 0.1));
        expect_values(x, want);
    }
}
