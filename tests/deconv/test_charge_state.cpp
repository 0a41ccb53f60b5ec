/*
 * Tests the charge-state scorer on a synthetic isotope cluster. cluster_spectrum builds a
 * frequency-grid spectrum, and score runs charge_scores over an m/z region, returning the three
 * score curves and the chosen charge. The tests check several things: the picked charge and that
 * the product curve is the Fourier score times the autocorrelation score; that curve length grows
 * with the maximum charge; that degenerate regions give zeros; that fcharge and acharge treat
 * negatives in the working copy differently; and how charge_of_scores breaks ties.
 */
#include "deconv/charge_state.h"

#include "datafiles/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kIsotopeSpacing = 1.00335;

// A mass spectrum on the frequency grid (2^20 points, 1 MHz, default calibration) holding one
// isotope cluster of charge z starting at `mono` m/z.
ScanParams cluster_spectrum(int z, double mono)
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.domain = domain_frequency_mz;
    s.points = 1 << 20;
    s.bandwidth = 1e6;
    s.detect_mode = detect_direct;
    s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
    const double amp[] = {0.55, 1.0, 0.85, 0.5, 0.22, 0.08};
    const double sigma = 0.012;
    // On this grid the point index falls as m/z rises, so the higher bound gives the first index.
    // The window from mono - 1 to mono + 4 holds all six isotopes for z of 2 or more, since the
    // sixth sits at mono + 5 * 1.00335 / z, which is at most mono + 2.51.
    const long first = static_cast<long>(One_mass_topt(mono + 4.0, s));
    const long last = static_cast<long>(One_mass_topt(mono - 1.0, s));
    for (long i = first; i <= last; ++i) {
        const double m = One_pt_tomass(static_cast<double>(i), s);
        double v = 0;
        for (int k = 0; k < 6; ++k) {
            // Distance to isotope k, whose centre is mono + k * spacing / z; for z = 3 and k = 1
            // that centre is 800.3345.
            const double d = m - (mono + k * kIsotopeSpacing / z);
            // Each isotope is a Gaussian of width 0.012 m/z and height 1000 times its relative
            // abundance.
            v += 1000.0 * amp[k] * std::exp(-d * d / (2 * sigma * sigma));
        }
        s.data[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return s;
}

struct Scores {
    std::vector<double> fourier, autocorr, product;
    int charge = -1;
};

Scores score(const ScanParams& s, double low, double high, int zmax)
{
    Scores r;
    // kChargePointsPerUnit points per unit of charge, which is the length charge_scores fills for
    // zmax. The -1 prefill shows any entry left unwritten.
    const std::size_t n = static_cast<std::size_t>(kChargePointsPerUnit * zmax);
    r.fourier.assign(n, -1);
    r.autocorr.assign(n, -1);
    r.product.assign(n, -1);
    r.charge =
        charge_scores(low, high, zmax, r.fourier.data(), r.autocorr.data(), r.product.data(), &s);
    return r;
}

TEST(ChargeState, CleanClustersGiveTheirCharge)
{
    for (int z : {2, 3, 4, 5}) {
        SCOPED_TRACE(z);
        const double mono = 800.0;
        const ScanParams s = cluster_spectrum(z, mono);
        // The region brackets the cluster, from 0.3 below the monoisotopic peak to 2.2 above it.
        const Scores r = score(s, mono - 0.3, mono + 2.2, 20);
        EXPECT_EQ(r.charge, z);
        for (std::size_t k = 0; k < r.product.size(); ++k) {
            ASSERT_TRUE(std::isfinite(r.product[k])) << k;
            EXPECT_DOUBLE_EQ(r.product[k], r.fourier[k] * r.autocorr[k]) << k;
        }
    }
}

TEST(ChargeState, ArraysFollowTheMaximumCharge)
{
    const ScanParams s = cluster_spectrum(3, 800.0);
    const Scores r20 = score(s, 799.7, 802.2, 20);
    const Scores r40 = score(s, 799.7, 802.2, 40);
    // Doubling zmax doubles the length of each curve.
    ASSERT_EQ(r40.product.size(), 2 * r20.product.size());
    EXPECT_EQ(r40.charge, 3);
    // Charge points up to 20 lie on the same curves whatever the upper limit: only the band kept
    // for the spline differs, so the values near the top may differ but stay finite.
    for (double v : r40.product)
        EXPECT_TRUE(std::isfinite(v));
    for (int k = 0; k < 6 * 10; ++k)
        EXPECT_NEAR(r40.fourier[k], r20.fourier[k], 1e-6 * (1 + std::abs(r20.fourier[k]))) << k;
}

TEST(ChargeState, DegenerateRegionsGiveChargeZeroAndZeroCurves)
{
    const ScanParams s = cluster_spectrum(3, 800.0);
    // Snaps 800 to the m/z of its grid point, so the region below holds exactly that one point.
    const double point_mz = One_pt_tomass(One_mass_topt(800.0, s), s);
    const struct {
        const char* what;
        double low, high;
        int zmax;
    } cases[] = {
        {"one point", point_mz, point_mz + 1e-6, 20},
        {"empty region", 801.0, 801.0, 20},
        {"region beyond the array", 5.0, 6.0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scores r = score(s, c.low, c.high, c.zmax);
        EXPECT_EQ(r.charge, 0);
        for (std::size_t k = 0; k < r.product.size(); ++k) {
            EXPECT_EQ(r.fourier[k], 0.0) << k;
            EXPECT_EQ(r.autocorr[k], 0.0) << k;
            EXPECT_EQ(r.product[k], 0.0) << k;
        }
    }
    // No maximum charge: no array is touched.
    double untouched = 7;
    // With zmax 0 the arrays have no points; all three pointers share one double, so any write
    // would change the 7.
    EXPECT_EQ(charge_scores(799.7, 802.2, 0, &untouched, &untouched, &untouched, &s), 0);
    EXPECT_EQ(untouched, 7);
}

TEST(ChargeState, WorkingCopyNegativesCountAsZeroOnlyInTheFourierScore)
{
    ScanParams s = cluster_spectrum(3, 800.0);
    // data2 is the working copy. Every third point in the region is set to -50, and
    // use_working_copy makes the scorers read data2.
    s.data2 = s.data;
    const long first = static_cast<long>(One_mass_topt(802.2, s));
    const long last = static_cast<long>(One_mass_topt(799.7, s));
    for (long i = first; i <= last; i += 3)
        s.data2[static_cast<std::size_t>(i)] = -50.0f;
    s.use_working_copy = 1;

    // Both references read data directly. clipped holds the working copy with negatives raised to
    // 0, and raw holds it unchanged, so fcharge must match the clipped copy and acharge the raw
    // one.
    ScanParams clipped = s, raw = s;
    clipped.use_working_copy = raw.use_working_copy = 0;
    clipped.data = s.data2;
    for (float& v : clipped.data)
        v = std::max(v, 0.0f);
    raw.data = s.data2;

    const int n = 6 * 20;
    std::vector<double> working(n), expected(n);
    fcharge(799.7, 802.2, 20, working.data(), &s);
    fcharge(799.7, 802.2, 20, expected.data(), &clipped);
    EXPECT_EQ(working, expected);
    acharge(799.7, 802.2, 20, working.data(), &s);
    acharge(799.7, 802.2, 20, expected.data(), &raw);
    EXPECT_EQ(working, expected);
}

}  // namespace

TEST(ChargeState, TheFirstOfEqualScoresGivesTheCharge)
{
    // Charge point k stands for the charge (k + 1) / 6.
    const struct {
        const char* what;
        std::vector<double> product;
        int charge;
    } cases[] = {
        {"two equal maxima: the lower charge", {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2}, 1},
        {"three equal maxima", {0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4}, 1},
        {"a plateau across a charge boundary", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 0}, 1},
        {"one maximum", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 2},
        // Point 16 is charge 17 / 6 = 2.83: truncated to 2, never rounded to 3.
        {"a maximum at charge 2.83",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 1, 0, 0},
         2},
        {"nothing above zero", {0, 0, 0, 0, 0, 0}, 0},
        {"no points", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases with several equal maxima expect the lowest charge, so the first maximum point
        // wins.
        EXPECT_EQ(charge_of_scores(c.product.data(), static_cast<int>(c.product.size())), c.charge);
    }
}
