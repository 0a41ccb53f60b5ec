/*
 * Tests for the remote phasing steps, each fed synthetic data whose right answer is known. The
 * steps are: turning real and imaginary parts into absorption and dispersion by a per-point phase;
 * one pass of the baseline filter over a range of points; the band of bins that pass zeroes; the
 * point range of an m/z window; and apply_remote_phase, which rotates into two ScanParams and runs
 * the filter passes. baseline_and_peak supplies a baseline the filter must remove and a Lorentzian
 * it must keep. printed checks the messages the filter writes to the console.
 */
#include "batch/remote_phase.h"

#include "datafiles/conversions.h"
#include "platform/base/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// True when some console line equals `line` whole, so each expected message must match word for
// word, counts included.
bool printed(const std::string& line)
{
    const std::vector<std::string> lines = console_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The pair of a filter test: a slow baseline of bins 1 .. 7 of the range's length, and one
// complex Lorentzian of FWHM 2 points (absorption 1/(1+x^2), dispersion -x/(1+x^2)), whose
// transform lies in the other half of the bins; `conjugate` mirrors both (bins -1 .. -7).
struct BaselineAndPeak {
    // The float pair the filter changes in place: the baseline plus the peak.
    std::vector<float> absorption, dispersion;
    // The peak alone, in double: what should remain once the baseline is gone.
    std::vector<double> peak_a, peak_d;
    // Sum of the baseline coefficients' magnitudes, 40+25+18+12+9+6+4 = 114, a bound on the
    // baseline at any point that scales the tolerance of the filter test.
    double baseline_amplitude = 0;
};

BaselineAndPeak baseline_and_peak(int length, int centre, double height, bool conjugate)
{
    BaselineAndPeak b;
    const auto n = static_cast<std::size_t>(length);
    b.absorption.resize(n);
    b.dispersion.resize(n);
    b.peak_a.resize(n);
    b.peak_d.resize(n);
    // c[0] is zero, so the baseline has no constant term and lies wholly in bins 1 .. 7.
    const double c[] = {0, 40, -25, 18, 12, -9, 6, 4};
    for (int k = 1; k <= 7; ++k)
        b.baseline_amplitude += std::fabs(c[k]);
    for (int i = 0; i < length; ++i) {
        std::complex<double> base = 0;
        for (int k = 1; k <= 7; ++k)
            base += c[k] * std::polar(1.0, (conjugate ? -2.0 : 2.0) * pi * k * i / length);
        const double x = i - centre;
        const auto u = static_cast<std::size_t>(i);
        b.peak_a[u] = height / (1 + x * x);
        // Flipping the dispersion's sign with `conjugate` turns height/(1+ix) into its conjugate,
        // so the peak mirrors along with the baseline.
        b.peak_d[u] = (conjugate ? height : -height) * x / (1 + x * x);
        // Stored as float, so the sums carry rounding of about 1e-7 of their size.
        b.absorption[u] = static_cast<float>(base.real() + b.peak_a[u]);
        b.dispersion[u] = static_cast<float>(base.imag() + b.peak_d[u]);
    }
    return b;
}

}  // namespace

TEST(RemotePhase, RotationTurnsRealAndImaginaryIntoAbsorptionAndDispersion)
{
    const float re[] = {1, -2, 0.5f, 3};
    const float im[] = {0.25f, 4, -1, 0};
    struct Case {
        double phi;
        float a[4], d[4];
    } cases[] = {
        {0.0, {1, -2, 0.5f, 3}, {0.25f, 4, -1, 0}},
        // pi/2: absorption -im, dispersion re.
        {pi / 2, {-0.25f, -4, 1, 0}, {1, -2, 0.5f, 3}},
    };
    for (const Case& c : cases) {
        // One phase per point, all equal here. At pi/2 the point re 1, im 0.25 must become
        // absorption -0.25 and dispersion 1.
        const double phase[] = {c.phi, c.phi, c.phi, c.phi};
        float a[4] = {}, d[4] = {};
        rotate_by_phase(re, im, phase, 4, a, d);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(a[i], c.a[i], 1e-6) << c.phi << " " << i;
            EXPECT_NEAR(d[i], c.d[i], 1e-6) << c.phi << " " << i;
        }
    }
}

TEST(RemotePhase, FilterRemovesTheBaselineAndKeepsThePeak)
{
    // LOWFIL 8, one pass, over 16384 points; with FLIP the kept band is the top 8 bins, for
    // data whose transform is mirrored.
    constexpr int length = 16384, centre = 6000;
    constexpr double height = 1000;
    // Each flip value is paired with input conjugated the same way, so the mirrored band meets a
    // baseline in bins -1 .. -7.
    for (bool flip : {false, true}) {
        BaselineAndPeak b = baseline_and_peak(length, centre, height, flip);
        ASSERT_TRUE(
            remove_baseline_pass(b.absorption.data(), b.dispersion.data(), {0, length}, 8, flip));
        double worst = 0;
        // Points within 50 of the centre are left out of the baseline check; only the peak top is
        // checked there.
        for (int i = 0; i < length; ++i) {
            if (std::abs(i - centre) < 50)
                continue;
            const auto u = static_cast<std::size_t>(i);
            worst = std::max({worst, std::fabs(b.absorption[u] - b.peak_a[u]),
                              std::fabs(b.dispersion[u] - b.peak_d[u])});
        }
        // 1% of 114 is 1.14, in the units of the peak height 1000.
        EXPECT_LT(worst, 0.01 * b.baseline_amplitude) << flip;
        const double top = b.absorption[static_cast<std::size_t>(centre)];
        // That is, between 990 and 1010.
        EXPECT_GT(top, 0.99 * height) << flip;
        EXPECT_LT(top, 1.01 * height) << flip;
    }
}

TEST(RemotePhase, FilterWorksOnTheRangeOnlyAndSkipsRangesTooShort)
{
    // A 1000-point block placed at 1000 .. 1999 in 3000 points filled with 7 and -7, so any write
    // outside the range shows.
    BaselineAndPeak b = baseline_and_peak(1000, 500, 10, false);
    std::vector<float> a(3000, 7.0f), d(3000, -7.0f);
    std::copy(b.absorption.begin(), b.absorption.end(), a.begin() + 1000);
    std::copy(b.dispersion.begin(), b.dispersion.end(), d.begin() + 1000);
    ASSERT_TRUE(remove_baseline_pass(a.data(), d.data(), {1000, 2000}, 8, false));
    // The message gives the zeroed band over the range's own 1000 points, the same as
    // filter_zeroed_band(1000, 8, false) gives by the next test's cases.
    EXPECT_TRUE(printed("startfilter = 8, endfilter = 1000"));
    // Points on both sides of each range edge. Point 2000 staying untouched shows the range's end
    // is exclusive.
    for (int i : {0, 999, 2000, 2999}) {
        EXPECT_EQ(a[static_cast<std::size_t>(i)], 7.0f) << i;
        EXPECT_EQ(d[static_cast<std::size_t>(i)], -7.0f) << i;
    }
    // 1500 is the peak's centre, 500 into the range, where its height 10 must survive.
    EXPECT_NEAR(a[1500], 10.0, 0.1);

    const std::vector<float> before = a;
    // A one-point range and a reversed range are both refused: each returns false and writes
    // nothing.
    EXPECT_FALSE(remove_baseline_pass(a.data(), d.data(), {5, 6}, 8, false));
    EXPECT_FALSE(remove_baseline_pass(a.data(), d.data(), {6, 5}, 8, false));
    EXPECT_TRUE(printed("The filter range holds 1 points: no baseline filter."));
    EXPECT_EQ(a, before);
}

TEST(RemotePhase, ZeroedBandFollowsWidthAndFlip)
{
    struct Case {
        int length, width;
        bool flip;
        int start, end;
    } cases[] = {
        {100, 8, false, 8, 100},     {100, 8, true, 0, 92},  {100, 0, false, 0, 100},
        {100, 250, false, 100, 100}, {100, 250, true, 0, 0}, {100, -3, false, 0, 100},
    };
    // The band stays within 0 .. length. Width 8 zeroes [8, 100), or [0, 92) with flip. A width of
    // zero or less zeroes the whole length. A width past the length leaves an empty band, at the
    // top without flip and at 0 with it.
    for (const Case& c : cases) {
        const FilterRange z = filter_zeroed_band(c.length, c.width, c.flip);
        EXPECT_EQ(z.start, c.start) << c.width << c.flip;
        EXPECT_EQ(z.end, c.end) << c.width << c.flip;
    }
}

TEST(RemotePhase, RangeOfTheMzWindowIsHeldToTheSpectrum)
{
    ScanParams s;
    s.points = 1 << 20;
    s.bandwidth = 1e6;
    s.domain = domain_frequency;
    s.cal_a = 1.443474e8;
    s.cal_b = 0;
    s.cal_type = 0;
    // Higher m/z lies at a lower point, so 700 gives the start and 300 the end, each floored.
    const FilterRange r = filter_range_of_mz(s, 300, 700);
    EXPECT_EQ(r.start, static_cast<int>(std::floor(One_mass_topt(700, s))));
    EXPECT_EQ(r.end, static_cast<int>(std::floor(One_mass_topt(300, s))));
    EXPECT_LT(r.start, r.end);
    // Below the spectrum's lowest m/z the range ends at the last point; a window wholly outside
    // it is empty.
    EXPECT_EQ(filter_range_of_mz(s, 50, 700).end, s.points);
    // Under two points, the length the filter refuses.
    EXPECT_LT(filter_range_of_mz(s, 1, 2).length(), 2);
}

TEST(RemotePhase, PassesZeroRotatesWithoutFilteringAndFurtherPassesChangeNothing)
{
    constexpr int n = 4096;
    BaselineAndPeak b = baseline_and_peak(n, 2000, 100, false);
    ScanParams phased, partner;
    phased.points = partner.points = n;
    phased.real = b.absorption;
    phased.imag = b.dispersion;
    // At pi/2 the absorption is minus the imaginary part and the dispersion is the real part. With
    // passes 0 there is no filtering, so phased.data gets -dispersion and partner.data the input
    // absorption.
    phased.phase.assign(n, pi / 2);
    phased.data.assign(n, 0.0f);
    partner.data.assign(n, 0.0f);
    RemotePhaseFilter f;
    f.width = 8;
    f.range = {0, n};
    f.passes = 0;
    // The return is the number of points written, here all n.
    EXPECT_EQ(apply_remote_phase(phased, partner, f), std::size_t{n});
    for (std::size_t i : {0u, 2000u, 4095u}) {
        EXPECT_FLOAT_EQ(phased.data[i], -b.dispersion[i]);
        EXPECT_FLOAT_EQ(partner.data[i], b.absorption[i]);
    }
    // Rotated back by -pi/2 and filtered once, then twice: the same spectrum.
    phased.phase.assign(n, 0.0);
    f.passes = 1;
    // At phase 0 the rotation passes the data through unchanged, and one filter pass must leave
    // the peak top at 100 within 1.
    apply_remote_phase(phased, partner, f);
    const std::vector<float> once = phased.data;
    EXPECT_NEAR(once[2000], 100.0, 1.0);
    f.passes = 2;
    // Two passes must match one pass within 1e-3, checked at every 97th point.
    apply_remote_phase(phased, partner, f);
    for (std::size_t i = 0; i < once.size(); i += 97)
        EXPECT_NEAR(phased.data[i], once[i], 1e-3) << i;
    // Arrays shorter than the point count: only what all of them hold.
    phased.phase.resize(100);
    EXPECT_EQ(apply_remote_phase(phased, partner, f), 100u);
}
