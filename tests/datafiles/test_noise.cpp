#include "datafiles/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/moving_average.h"
#include "platform/analysis/statistics.h"

namespace {

// 2^18 points over 1 MHz: about 5000 points between m/z 450 and 550.
ScanParams noisy_spectrum(unsigned seed, double mean, double sd)
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.domain = domain_frequency;
    s.points = 1 << 18;
    s.data.resize(s.points);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(mean, sd);
    for (float& v : s.data)
        v = static_cast<float>(gauss(rng));
    return s;
}

// The estimate written out plainly, level by level, as a yardstick for the fast one.
double reference_noise(const std::vector<double>& w, double h, double* noise)
{
    const double median = Median(w);
    const double d = StdDev(w, SdForm::sample) / h;
    double hist[100], deriv[100];
    for (int k = 0; k < 100; ++k) {
        const double level = std::max(0.0, median + (k - 50) * d);
        hist[k] = static_cast<double>(
            std::count_if(w.begin(), w.end(), [&](double v) { return v < level; }));
    }
    for (int p = 0; p < 5; ++p)
        DMH_smooth(hist, 100, 5);
    for (int k = 1; k < 99; ++k)
        deriv[k] = (hist[k + 1] - hist[k - 1]) / 2;
    deriv[0] = (-3 * hist[0] + 4 * hist[1] - hist[2]) / 2;
    deriv[99] = (3 * hist[99] - 4 * hist[98] + hist[97]) / 2;
    const int kmax = static_cast<int>(std::max_element(deriv, deriv + 100) - deriv);
    *noise = 0.5 * d * static_cast<double>(std::count_if(deriv, deriv + 100, [&](double v) {
                 return v > 0.5 * deriv[kmax];
             }));
    return median + (kmax - 50) * d;
}

}  // namespace

TEST(MovingAverage, ShrinksAtTheEnds)
{
    std::vector<double> a = {1, 2, 3, 4, 5};
    DMH_smooth(a.data(), 5, 3);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3, 4, 5}));
    std::vector<double> b = {0, 3, 0, 3, 0};
    DMH_smooth(b.data(), 5, 3);
    EXPECT_EQ(b, (std::vector<double>{0, 1, 2, 1, 0}));
    // Width 5: the second point averages three values, the middle ones five.
    std::vector<double> c = {10, 0, 0, 5, 0, 0, 10};
    DMH_smooth(c.data(), 7, 5);
    EXPECT_EQ(c, (std::vector<double>{10, 10.0 / 3, 3, 1, 3, 10.0 / 3, 10}));
}

TEST(CalculateNoise, BaselineStaysAtNoiseDespiteTallPeaks)
{
    ScanParams s = noisy_spectrum(7, 10.0, 2.0);
    const int i_hi = static_cast<int>(One_mass_topt(550, s));
    const int i_lo = static_cast<int>(One_mass_topt(450, s));
    ASSERT_GT(i_lo - i_hi, 4000);
    // Thirty tall peaks, each a few points wide, inside the window.
    for (int p = 0; p < 30; ++p) {
        const int c = i_hi + 50 + p * (i_lo - i_hi - 100) / 30;
        for (int j = -3; j <= 3; ++j)
            s.data[c + j] += static_cast<float>(2000.0 * std::exp(-j * j / 2.0));
    }
    std::vector<double> window(s.data.begin() + i_hi, s.data.begin() + i_lo + 1);
    ASSERT_GT(Mean(window), 20.0);  // the peaks pull the mean far off

    double noise = -1;
    const double baseline = CalculateNoise(&s, 500.0, &noise, 100.0);
    EXPECT_NEAR(baseline, 10.0, 1.5);
    // The peaks widen the level step (sd / 50) to about 4, so the width is counted in coarse steps,
    // but it stays on the scale of the noise, far below the peaks.
    EXPECT_GT(noise, 2.0);
    EXPECT_LT(noise, 30.0);

    // A window without peaks resolves the noise finely: half the FWHM of N(10, 2) is 2.35,
    // widened a little by the five smoothing passes over steps of 0.4.
    ScanParams clean = noisy_spectrum(11, 10.0, 2.0);
    const double b2 = CalculateNoise(&clean, 500.0, &noise, 10.0);
    EXPECT_NEAR(b2, 10.0, 0.3);
    EXPECT_NEAR(noise, 2.8, 0.3);
}

TEST(CalculateNoise, MatchesTheLevelByLevelEstimate)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 1.0);
    struct Case {
        const char* name;
        std::vector<double> w;
        double h;
    };
    std::vector<Case> cases;
    std::vector<double> gauss(3000), skewed(3000), with_nan(500);
    for (double& v : gauss)
        v = 5 + g(rng);
    for (double& v : skewed)
        v = std::fabs(g(rng)) * 0.3;  // median near 0: levels raised to 0
    for (double& v : with_nan)
        v = g(rng);
    with_nan[17] = NAN;
    with_nan[18] = INFINITY;
    cases.push_back({"gauss, 100 m/z", gauss, 50});
    cases.push_back({"gauss, 10 m/z", gauss, 5});
    cases.push_back({"non-negative", skewed, 50});
    cases.push_back({"tiny step", gauss, 1e12});
    cases.push_back({"constant", std::vector<double>(40, 3.0), 50});
    cases.push_back({"integers", {1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 9, 9}, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double want_noise, got_noise;
        const double want = reference_noise(c.w, c.h, &want_noise);
        const double got =
            histogram_noise(c.w.data(), static_cast<int>(c.w.size()), c.h, &got_noise);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got_noise, want_noise);
        // Never wider than 50 level steps.
        EXPECT_LE(got_noise, 0.5 * StdDev(c.w, SdForm::sample) / c.h * 100 + 1e-12);
    }
    double noise = 0;
    const std::vector<double> odd = with_nan;
    histogram_noise(odd.data(), static_cast<int>(odd.size()), 50, &noise);  // must not misbehave
}

TEST(CalculateNoise, WindowBoundsAndEmptyWindows)
{
    ScanParams s = noisy_spectrum(5, 0.0, 1.0);
    for (int i = 0; i < s.points; ++i)
        s.data[i] += static_cast<float>(i % 7);  // index-dependent data
    auto slice_noise = [&](long long a, long long b, double h, double* noise) {
        std::vector<double> w(s.data.begin() + a, s.data.begin() + b + 1);
        return histogram_noise(w.data(), static_cast<int>(w.size()), h, noise);
    };
    double noise = 0, want_noise = 0;

    // A plain window: from the index of the high edge to that of the low edge.
    double got = CalculateNoise(&s, 500.0, &noise, 100.0);
    double want = slice_noise(static_cast<long long>(One_mass_topt(550, s)),
                              static_cast<long long>(One_mass_topt(450, s)), 50, &want_noise);
    EXPECT_EQ(got, want);
    EXPECT_EQ(noise, want_noise);

    // Past the last point (highest m/z in detect mode 0): the end becomes N - 1.
    const double last_mz = SPt_tomass(s.points - 1, s);
    got = CalculateNoise(&s, last_mz, &noise, 2 * last_mz * 0.01);
    want = slice_noise(static_cast<long long>(One_mass_topt(last_mz * 1.01, s)), s.points - 1,
                       last_mz * 0.01, &want_noise);
    EXPECT_EQ(got, want);
    EXPECT_EQ(noise, want_noise);
    EXPECT_GT(noise, 0.0);

    // Detect mode 3 (m/z rises with the index): the ends are ordered, the window holds data.
    ScanParams rev = s;
    rev.detect_mode = detect_heterodyne_above;
    rev.ref_freq = 1.2e6;
    const double mid = SPt_tomass(100000, rev);
    got = CalculateNoise(&rev, mid, &noise, 0.02 * mid);
    want = slice_noise(static_cast<long long>(One_mass_topt(mid * 0.99, rev)),
                       static_cast<long long>(One_mass_topt(mid * 1.01, rev)), 0.01 * mid,
                       &want_noise);
    EXPECT_EQ(got, want);
    EXPECT_GT(noise, 0.0);

    // Empty windows and widths give 0 and 0.
    struct Empty {
        double centre, width;
    };
    const Empty empties[] = {
        {500.0, 0.0}, {500.0, -4.0}, {1.0, 0.001}};  // the last lies beyond point 0
    for (const Empty& e : empties) {
        noise = -1;
        EXPECT_EQ(CalculateNoise(&s, e.centre, &noise, e.width), 0.0);
        EXPECT_EQ(noise, 0.0);
    }
    ScanParams none;
    noise = -1;
    EXPECT_EQ(CalculateNoise(&none, 500.0, &noise, 100.0), 0.0);  // no data at all
    EXPECT_EQ(noise, 0.0);
}

// A window's estimate may be made in parts on several threads: its level counts, counted part
// by part and summed, give the estimate of the whole, value for value, in single and double
// precision alike.
TEST(CalculateNoise, WindowCountedInPartsGivesTheSameEstimate)
{
    std::mt19937 rng(17);
    std::normal_distribution<double> g(10.0, 1.5);
    std::vector<float> window(300001);
    for (float& v : window)
        v = static_cast<float>(g(rng));
    for (size_t i = 0; i < window.size(); i += 997)
        window[i] += 400.0f;  // peaks in the noise
    const std::vector<double> as_double(window.begin(), window.end());
    for (double half_width : {50.0, 5.0}) {
        SCOPED_TRACE(half_width);
        double want_noise = 0;
        const double want = histogram_noise(as_double.data(), static_cast<int>(as_double.size()),
                                            half_width, &want_noise);
        double whole_noise = 0;
        EXPECT_EQ(histogram_noise(window.data(), window.size(), half_width, &whole_noise), want);
        EXPECT_EQ(whole_noise, want_noise);

        const double median = noise_window_median(window.data(), window.size());
        const double step = noise_level_step(window.data(), window.size(), half_width);
        NoiseLevelCounts counts = {};
        size_t at = 0;
        for (size_t part : {size_t{1}, size_t{131072}, size_t{7}, size_t{131072}}) {
            count_noise_levels(window.data() + at, part, median, step, counts);
            at += part;
        }
        count_noise_levels(window.data() + at, window.size() - at, median, step, counts);
        double parts_noise = 0;
        EXPECT_EQ(noise_from_level_counts(counts, median, step, &parts_noise), want);
        EXPECT_EQ(parts_noise, want_noise);
    }
}

// A long single-precision window takes its step and median in two passes and counts its levels by
// the points' keys: the estimate stays the double-precision one, value for value, whatever the
// data: levels raised to 0 (several on one key), points lying exactly on levels, all levels within
// a few keys, negative values, and infinities or a NaN (counted the plain way).
TEST(CalculateNoise, LongSinglePrecisionWindowsMatchTheDoubleEstimate)
{
    std::mt19937 rng(41);
    std::normal_distribution<double> g(0.0, 1.0);
    const size_t n = (size_t{1} << 18) + 3;
    auto make = [&](auto value) {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<float>(value(i));
        return v;
    };
    struct Case {
        const char* name;
        std::vector<float> w;
        double half_width;
    };
    std::vector<Case> cases = {
        {"non-negative, median near 0", make([&](size_t) { return std::fabs(g(rng)) * 0.3; }), 5},
        {"integers on the levels", make([&](size_t i) { return static_cast<double>(i % 9); }), 4},
        {"levels within a few keys", make([&](size_t) { return 1000.0 + g(rng); }), 1e6},
        {"negative values", make([&](size_t i) { return -20.0 + g(rng) + (i % 501 ? 0 : 300); }),
         50},
    };
    std::vector<float> odd = make([&](size_t) { return 10.0 + g(rng); });
    odd[1234] = std::numeric_limits<float>::quiet_NaN();
    odd[5678] = std::numeric_limits<float>::infinity();
    cases.push_back({"an infinity and a NaN", odd, 50});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> as_double(c.w.begin(), c.w.end());
        double want_noise = 0, got_noise = 0;
        const double want = histogram_noise(as_double.data(), static_cast<int>(as_double.size()),
                                            c.half_width, &want_noise);
        const double got = histogram_noise(c.w.data(), c.w.size(), c.half_width, &got_noise);
        // An infinity makes the deviation, and so the estimate, NaN in both.
        auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(got, want)) << got << " " << want;
        EXPECT_TRUE(same(got_noise, want_noise)) << got_noise << " " << want_noise;
    }
}

// The single-precision median is Median()'s value, however the middle values fall: the two
// middle values far apart or equal, runs of equal values across the middle, negative values and
// zeros of both signs, and a window holding an infinity.
TEST(CalculateNoise, SinglePrecisionMedianIsTheMedian)
{
    std::mt19937 rng(29);
    std::normal_distribution<double> g(0.0, 1.0);
    auto gauss = [&](size_t n, double mean, double sd) {
        std::vector<float> v(n);
        for (float& x : v)
            x = static_cast<float>(mean + sd * g(rng));
        return v;
    };
    struct Case {
        const char* name;
        std::vector<float> w;
    };
    std::vector<Case> cases = {
        {"odd count", gauss(1001, 10, 2)},
        {"even count", gauss(1000, 10, 2)},
        {"middle values far apart", {1.0f, 1000.0f}},
        {"one value", {3.5f}},
        {"equal values across the middle", {2, 2, 2, 2, 1, 3, 2, 2}},
        {"negative values and zeros of both signs", {-0.0f, 0.0f, -1.5f, 0.0f, -0.0f, 2.0f}},
        {"an infinity", {1.0f, std::numeric_limits<float>::infinity(), 3.0f, 2.0f}},
    };
    std::vector<float> lumps = gauss(4000, -50, 30);
    for (size_t i = 0; i < lumps.size(); i += 3)
        lumps[i] = 7.25f;  // a third of the points on one value, the middle among them
    cases.push_back({"a third on one value", lumps});
    for (const Case& c : cases) {
        const std::vector<double> as_double(c.w.begin(), c.w.end());
        EXPECT_EQ(noise_window_median(c.w.data(), c.w.size()), Median(as_double)) << c.name;
    }
}

// A window longer than one block has its deviation summed block by block: the pieces give the
// step of the whole, single and double precision agree, and the step is the deviation's within
// rounding.
TEST(CalculateNoise, LongWindowsSumTheirDeviationInBlocks)
{
    std::mt19937 rng(31);
    std::normal_distribution<double> g(10.0, 1.5);
    std::vector<float> window(noise_step_block * 2 + 70001);
    for (float& v : window)
        v = static_cast<float>(g(rng));
    for (size_t i = 0; i < window.size(); i += 997)
        window[i] += 400.0f;
    const std::vector<double> as_double(window.begin(), window.end());
    const double half_width = 50;
    const double step = noise_level_step(window.data(), window.size(), half_width);

    // Each block summed in order, as a caller that spreads the blocks over threads does.
    std::vector<double> sums, squares;
    for (size_t at = 0; at < window.size(); at += noise_step_block) {
        const size_t end = std::min(at + noise_step_block, window.size());
        double sum = 0;
        for (size_t i = at; i < end; ++i)
            sum += static_cast<double>(window[i]);
        sums.push_back(sum);
    }
    ASSERT_EQ(sums.size(), 3u);
    const double mean = noise_mean_from_blocks(sums.data(), sums.size(), window.size());
    for (size_t at = 0; at < window.size(); at += noise_step_block) {
        const size_t end = std::min(at + noise_step_block, window.size());
        double sum = 0;
        for (size_t i = at; i < end; ++i) {
            const double d = static_cast<double>(window[i]) - mean;
            sum += d * d;
        }
        squares.push_back(sum);
    }
    EXPECT_EQ(noise_step_from_blocks(squares.data(), squares.size(), window.size(), half_width),
              step);
    EXPECT_NEAR(step, StdDev(as_double, SdForm::sample) / half_width, 1e-12 * step);

    double single_noise = 0, double_noise = 0;
    EXPECT_EQ(histogram_noise(window.data(), window.size(), half_width, &single_noise),
              histogram_noise(as_double.data(), static_cast<int>(as_double.size()), half_width,
                              &double_noise));
    EXPECT_EQ(single_noise, double_noise);
}
