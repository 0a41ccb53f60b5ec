#include "peaks/profile_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct AxisPeak {
    double mz;
    double height;
    double sigma;  // m/z
};

// A spectrum with its own m/z axis: points every `step` from `first`, Gaussian peaks on a flat
// baseline, no noise.
ScanParams axis_spectrum(double first, double step, int points, const std::vector<AxisPeak>& peaks,
                         double baseline = 1.0)
{
    ScanParams sp;
    sp.domain = domain_explicit_mz;
    sp.points = points;
    sp.x_axis.resize(static_cast<size_t>(points));
    sp.data.assign(static_cast<size_t>(points), static_cast<float>(baseline));
    for (int i = 0; i < points; ++i) {
        const double x = first + step * i;
        sp.x_axis[static_cast<size_t>(i)] = x;
        double y = baseline;
        for (const AxisPeak& p : peaks) {
            const double u = (x - p.mz) / p.sigma;
            y += p.height * std::exp(-0.5 * u * u);
        }
        sp.data[static_cast<size_t>(i)] = static_cast<float>(y);
    }
    return sp;
}

PeakSearchSettings bounds(double low, double high)
{
    PeakSearchSettings s;
    s.search_low_mz = low;
    s.search_high_mz = high;
    s.peak_threshold = 50;
    s.noise_threshold = 20;
    return s;
}

std::vector<double> found_mz(const PeakSearchResult& r)
{
    std::vector<double> m;
    for (const PeakRecord& p : r.peaks)
        m.push_back(std::round(p.mz * 10) / 10);
    return m;
}

}  // namespace

TEST(ProfileSearch, CentroidAndWidthOnTheStoredAxis)
{
    const double step = 0.002;
    const ScanParams sp =
        axis_spectrum(390, step, 60000, {{410.3337, 500, 0.01}, {455.5, 2000, 0.02}});
    const PeakSearchResult r = search_peaks_profile(sp, bounds(400, 500), {});
    ASSERT_EQ(r.status, 2);
    ASSERT_EQ(r.peaks.size(), 2u);
    const double truth[] = {410.3337, 455.5};
    const double sigma[] = {0.01, 0.02};
    for (size_t i = 0; i < 2; ++i) {
        const PeakRecord& p = r.peaks[i];
        EXPECT_NEAR(p.mz, truth[i], 2e-4) << i;
        // The position is the fractional point index of the centroid.
        EXPECT_NEAR(390 + step * p.position, p.mz, 1e-9) << i;
        EXPECT_EQ(p.frequency, 0);
        EXPECT_EQ(p.sn, 0);
        EXPECT_EQ(p.flag, 0);
        // The width is the distance of two axis points: a whole number of steps, near 2.3548 sigma.
        const double steps = p.fwhm / step;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << i;
        EXPECT_NEAR(p.fwhm, 2.3548 * sigma[i], 2 * step) << i;
    }
    EXPECT_GT(r.peaks[1].height, 1990);
}

TEST(ProfileSearch, BoundsAreOrderedAndTruncated)
{
    const ScanParams sp = axis_spectrum(
        390, 0.005, 24000,
        {{399.8, 500, 0.02}, {400.3, 500, 0.02}, {499.7, 500, 0.02}, {500.4, 500, 0.02}});
    struct Case {
        double low, high;
        std::vector<double> found;
    } cases[] = {
        // 400.9 to 500.9 searches from 400 up to below 500.
        {400.9, 500.9, {400.3, 499.7}},
        {500.9, 400.9, {400.3, 499.7}},
        {399.5, 501, {399.8, 400.3, 499.7, 500.4}},
        // No axis value inside: nothing, and no complaint.
        {600, 700, {}},
        {450.2, 450.7, {}},
    };
    for (const Case& c : cases) {
        const PeakSearchResult r = search_peaks_profile(sp, bounds(c.low, c.high), {});
        EXPECT_EQ(found_mz(r), c.found) << c.low << " to " << c.high;
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST(ProfileSearch, RelativeThresholdsTakeTheRecordsLargestIntensity)
{
    // A tall peak outside the range sets the record's largest intensity.
    const ScanParams sp = axis_spectrum(
        390, 0.005, 24000, {{395, 10000, 0.02}, {420.3, 100, 0.02}, {450.3, 700, 0.02}});
    PeakSearchSettings s = bounds(400, 500);
    s.relative_thresholds = 1;
    s.peak_threshold = 5;  // 500 of the record's 10001, but 35 of the range's 701
    s.noise_threshold = 1;
    PeakSearchContext ctx;
    ctx.y_ref = 10001;
    EXPECT_EQ(found_mz(search_peaks_profile(sp, s, ctx)), (std::vector<double>{450.3}));
    s.relative_thresholds = 0;
    EXPECT_EQ(found_mz(search_peaks_profile(sp, s, ctx)), (std::vector<double>{420.3, 450.3}));
}

TEST(ProfileSearch, ApexOnTheSpanEndsIsRejected)
{
    // Peaks centred on the first point of the span (400) and on its end (the first point at 500).
    const ScanParams sp = axis_spectrum(
        390, 0.005, 24000, {{400.0, 800, 0.02}, {450.3, 800, 0.02}, {500.0, 800, 0.02}});
    EXPECT_EQ(found_mz(search_peaks_profile(sp, bounds(400, 500), {})),
              (std::vector<double>{450.3}));
    // Moved inside, both are found.
    EXPECT_EQ(found_mz(search_peaks_profile(sp, bounds(399, 501), {})),
              (std::vector<double>{400.0, 450.3, 500.0}));
}

TEST(ProfileSearch, FindPeaksProfileStoresTheRecordsAndOrdersTheStoredBounds)
{
    ScanParams sp = axis_spectrum(390, 0.005, 24000, {{420.3, 800, 0.02}, {450.3, 700, 0.02}});
    search_settings = bounds(480, 410);
    const int count = FindPeaksProfile(&sp, {});
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sp.peak_count, 2);
    ASSERT_EQ(sp.peaks.size(), 2u);
    EXPECT_NEAR(sp.peaks[0].mz, 420.3, 1e-3);
    EXPECT_EQ(search_settings.search_low_mz, 410);
    EXPECT_EQ(search_settings.search_high_mz, 480);
    EXPECT_TRUE(peak_list_belongs_to(&sp));
    search_settings = bounds(600, 700);
    EXPECT_EQ(FindPeaksProfile(&sp, {}), 0);
    EXPECT_TRUE(sp.peaks.empty());
    search_settings = {};
    clear_peak_list_source();
}
