#include "deconv/region_charge.h"

#include "deconv/native_ladder_fixture.h"
#include "deconv/region_fixtures.h"
#include "deconv/spectrum_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace regionfx;

namespace {

// m/z 1012.1 (point 0) down to 971.9 (point 8191), about 0.005 m/z per point at m/z 1000.
ScanParams isotope_spectrum(int z, int polarity)
{
    ScanParams s = grid_spectrum(8192, 49400, 0.25, polarity);
    add_isotope_series(s, point_mz(s), 1000.0, z, 200.0, 0.012);
    return s;
}

// m/z 1724 (point 0) down to 529 (point 131071): the charge states zlo..zhi of one molecule but
// `missing`, as peaks 0.1 m/z wide: a state looked for a few tenths of a unit off (as the other
// polarity's ladder places the distant ones) is missed.
ScanParams ladder_spectrum(double mass, int zlo, int zhi, int missing, int polarity)
{
    ScanParams s = grid_spectrum(131072, 29000, 0.5, polarity);
    const std::vector<double> mz = point_mz(s);
    for (int z = zlo; z <= zhi; ++z)
        if (z != missing)
            add_peak(s, mz, ladder_mz(mass, z, polarity), 40.0 + 20.0 * (z % 3), 0.1);
    return s;
}

// The charge state of `mass` whose m/z lies nearest `mz`.
int nearest_state(double mass, double mz, int polarity)
{
    int best = 1;
    for (int z = 1; z < 200; ++z)
        if (std::fabs(ladder_mz(mass, z, polarity) - mz) <
            std::fabs(ladder_mz(mass, best, polarity) - mz))
            best = z;
    return best;
}

SpectrumRegion region_of(const ScanParams& grid, bool on_explicit_axis)
{
    if (!on_explicit_axis)
        return build_region(grid, 0, grid.points - 1, AXIS_MASS);
    return build_region(explicit_copy(grid), 0, grid.points - 1, AXIS_EXPLICIT_MASS);
}

}  // namespace

TEST(SpectrumRegion, HoldsTheVisiblePointsWithMzFallingWithTheIndex)
{
    const ScanParams s = grid_spectrum(100, 49400, 0.25);
    const SpectrumRegion r = build_region(s, 10.5, 20.7, AXIS_MASS);
    ASSERT_EQ(r.count(), 11);  // trunc(20.7 - 10.5 + 1)
    EXPECT_FALSE(r.reversed);
    for (int i = 0; i < r.count(); ++i) {
        EXPECT_DOUBLE_EQ(r.mz[i], SPt_tomass(10.5 + i, s));
        EXPECT_EQ(r.y[i], s.data[10 + i]);
    }

    // A grid whose frequency falls with the index: m/z rises, so the region is turned round.
    ScanParams above = s;
    above.detect_mode = detect_heterodyne_above;
    above.ref_freq = 52000;
    const SpectrumRegion ra = build_region(above, 10.5, 20.7, AXIS_MASS);
    ASSERT_EQ(ra.count(), 11);
    EXPECT_TRUE(ra.reversed);
    EXPECT_DOUBLE_EQ(ra.mz[0], SPt_tomass(20.5, above));
    EXPECT_EQ(ra.y[0], s.data[20]);
    EXPECT_GT(ra.mz[0], ra.mz[10]);

    // The explicit m/z view reads the record's axis.
    const ScanParams e = explicit_copy(s);
    const SpectrumRegion re = build_region(e, 0, 99, AXIS_EXPLICIT_MASS);
    EXPECT_TRUE(re.reversed);
    EXPECT_EQ(re.mz, build_region(s, 0, 99, AXIS_MASS).mz);
    EXPECT_EQ(re.y, build_region(s, 0, 99, AXIS_MASS).y);

    EXPECT_EQ(build_region(s, 95, 120, AXIS_MASS).count(), 5);  // cut at the array's end
    EXPECT_EQ(build_region(s, 20, 10, AXIS_MASS).count(), 0);
    EXPECT_EQ(build_region(s, 150, 160, AXIS_MASS).count(), 0);
    EXPECT_EQ(build_region(e, 0, 99, AXIS_EXPLICIT_MASS).polarity, 1);
    ScanParams negative = s;
    negative.trap_voltage = -2;
    EXPECT_EQ(build_region(negative, 0, 99, AXIS_MASS).polarity, -1);
}

TEST(RegionCharge, IsotopeSeriesGiveTheirChargeOnAGridAndOnAnExplicitAxis)
{
    for (int polarity : {1, -1})
        for (bool on_axis : {false, true})
            for (int z = 1; z <= 4; ++z) {
                SCOPED_TRACE(std::to_string(z) + (polarity > 0 ? "+" : "-") +
                             (on_axis ? " explicit axis" : " grid"));
                const SpectrumRegion region = region_of(isotope_spectrum(z, polarity), on_axis);
                EXPECT_EQ(region.reversed, on_axis);
                const ChargeRegion r = view_of(region);
                const int p = tallest_point(region.y);
                EXPECT_NEAR(region.mz[p], 1000.0 + kIsotopeSpacing / z, 0.006);
                const LocalThreshold level = local_threshold(r, p);
                EXPECT_EQ(determine_low_charge(r, p, level.threshold, false), z);
                EXPECT_EQ(determine_mixed_charge(r, p, level.threshold), z);
                const ChargeMassResult c = charge_and_mass(r);
                EXPECT_EQ(c.peak, p);
                EXPECT_EQ(c.charge, z);
                // The threshold stands on the noise, far below the peaks.
                EXPECT_GT(level.threshold, level.mean);
                EXPECT_LT(level.threshold, 2.0f);
            }
}

TEST(RegionCharge, ChargeStateLaddersGiveTheirChargesInBothPolarities)
{
    for (int polarity : {1, -1})
        for (bool on_axis : {false, true}) {
            SCOPED_TRACE(std::string(polarity > 0 ? "positive" : "negative") +
                         (on_axis ? " explicit axis" : " grid"));
            // 12 kDa, 8+ to 15+ without 11+.
            const SpectrumRegion region =
                region_of(ladder_spectrum(12000.0, 8, 15, 11, polarity), on_axis);
            const ChargeRegion r = view_of(region);
            for (int z = 8; z <= 15; ++z) {
                if (z == 11)
                    continue;
                const int p = apex_near(region, ladder_mz(12000.0, z, polarity), 0.3);
                ASSERT_GE(p, 0);
                const LocalThreshold level = local_threshold(r, p);
                EXPECT_EQ(determine_high_charge(r, p, level.threshold, 50.0), z) << "at " << z;
                // Negative ions lack protons: the positive ladder, placed further off the further
                // it reaches, finds little beyond the neighbouring states.
                if (polarity < 0 && z == 12) {
                    ChargeRegion positive_rule = r;
                    positive_rule.polarity = 1;
                    EXPECT_LT(score_high_charge(positive_rule, p, z, level.threshold),
                              score_high_charge(r, p, z, level.threshold) / 2);
                }
            }
        }
}

TEST(RegionCharge, HighChargeMethodTestsChargesUpToTheMassLimit)
{
    EXPECT_EQ(high_charge_limit(1000.0, 50.0), 51);
    EXPECT_EQ(high_charge_limit(1000.0, -5.0), 0);
    EXPECT_EQ(high_charge_limit(0.0, 50.0), 0);
    // A 50-kDa ladder: its 51+ peak is found at 50 kDa, and cannot be with a limit of 50 charges.
    const SpectrumRegion region = region_of(ladder_spectrum(50000.0, 30, 94, 0, 1), false);
    const ChargeRegion r = view_of(region);
    const int p = apex_near(region, ladder_mz(50000.0, 51, 1), 0.3);
    ASSERT_GE(p, 0);
    const float t = local_threshold(r, p).threshold;
    EXPECT_EQ(high_charge_limit(region.mz[p], 49.0), 50);
    EXPECT_EQ(determine_high_charge(r, p, t, 50.0), 51);
    EXPECT_NE(determine_high_charge(r, p, t, 49.0), 51);
}

TEST(RegionCharge, HighChargeScoreCountsOneMissingStateAndEndsAtTwo)
{
    // m/z 1700 down to 500 in steps of 0.01; flat at 1 with the states of a 10-kDa molecule as
    // plateaus of 64, threshold 2: a present state adds ln 32, a missing one ln 0.5.
    constexpr int n = 120001;
    std::vector<double> mz(n);
    std::vector<float> y(n, 1.0f);
    for (int i = 0; i < n; ++i)
        mz[i] = 1700.0 - 0.01 * i;
    // Lower charges: 9 present, 8 and 7 missing (the direction ends), 6 present but never reached.
    // Higher: 11 present, 12 missing, 13 present, 14 and 15 missing, 16 present, never reached.
    for (int q : {10, 9, 6, 11, 13, 16}) {
        const double c = ladder_mz(10000.0, q, 1);
        for (int i = 0; i < n; ++i)
            if (std::fabs(mz[i] - c) <= 0.3)
                y[i] = 64.0f;
    }
    ChargeRegion r;
    r.mz = mz;
    r.y = y;
    const int i0 = static_cast<int>(std::lround((1700.0 - ladder_mz(10000.0, 10, 1)) / 0.01));
    const double ln2 = std::log(2.0);
    EXPECT_NEAR(score_high_charge(r, i0, 10, 2.0f), 5 * ln2 + (10 * ln2 - ln2), 1e-9);
}

TEST(RegionCharge, NeighbourDistanceCapsTheChargesTestedAndTheSpacingPicksTheCharge)
{
    ScanParams s = grid_spectrum(8192, 49400, 0.25);
    const std::vector<double> mz = point_mz(s);
    add_peak(s, mz, 1000.0, 100.0, 0.012);
    add_peak(s, mz, 1000.49, 60.0, 0.012);
    SpectrumRegion region = build_region(s, 0, 8191, AXIS_MASS);
    ChargeRegion r = view_of(region);
    int p = tallest_point(region.y);
    float t = local_threshold(r, p).threshold;
    EXPECT_EQ(largest_charge_to_test(r, p, t), 4);  // trunc(1/0.49 + 2)

    // A 2+ series five points per peak: 2 scores highest of the charges tested.
    region = region_of(isotope_spectrum(2, 1), false);
    r = view_of(region);
    p = tallest_point(region.y);
    t = local_threshold(r, p).threshold;
    const double s2 = score_low_charge(r, p, 2, t, false);
    EXPECT_GT(s2, 0);
    for (int z : {1, 3, 4})
        EXPECT_LT(score_low_charge(r, p, z, t, false), s2) << z;
    // Used isotope peaks count as half the threshold, which ends each side at once.
    const std::vector<std::int16_t> used(region.y.size(), 2);
    r.used = used;
    EXPECT_EQ(score_low_charge(r, p, 2, t, true), 0.0);
    EXPECT_EQ(score_low_charge(r, p, 2, t, false), s2);
    EXPECT_EQ(determine_low_charge(r, p, t, true), 0);
}

TEST(RegionCharge, APeakWithoutNeighboursGetsMinusOneAndItsLabelSaysNoChargeWasFound)
{
    ScanParams s = grid_spectrum(8192, 49400, 0.25);
    add_peak(s, point_mz(s), 1000.0, 100.0, 0.012);
    const SpectrumRegion region = build_region(s, 0, 8191, AXIS_MASS);
    const ChargeMassResult c = charge_and_mass(view_of(region));
    EXPECT_EQ(c.charge, -1);
    EXPECT_EQ(charge_label(1000.5, c.charge), "No charge found");
    EXPECT_EQ(charge_label(1000.5, 0), "No charge found");
    EXPECT_EQ(charge_label(1001.0, 2), " 2000.0000 (2+)");
    // Below its threshold a peak is not judged at all.
    const ChargeRegion r = view_of(region);
    EXPECT_EQ(determine_low_charge(r, 0, 1000.0f, false), -1);
    EXPECT_EQ(determine_high_charge(r, 0, 1000.0f, 50.0), -1);
    EXPECT_EQ(determine_mixed_charge(r, 0, 1000.0f), -1);
}

TEST(RegionCharge, HeightLookupReachesAsFarAsTheMassAccuracy)
{
    // A peak 0.05 m/z beside m/z 1000: inside 100 ppm (0.1 m/z), outside 10 ppm.
    std::vector<double> mz(41);
    std::vector<float> y(41, 1.0f);
    for (int i = 0; i < 41; ++i)
        mz[i] = 1000.2 - 0.01 * i;
    y[25] = 50.0f;  // m/z 999.95
    ChargeRegion r;
    r.mz = mz;
    r.y = y;
    EXPECT_EQ(get_max_height(r, 20, 2.0f), 50.0f);
    r.accuracy_ppm = 10.0;
    EXPECT_EQ(get_max_height(r, 20, 2.0f), 1.0f);
    // A used point is skipped, and a used start counts as the threshold.
    r.accuracy_ppm = 100.0;
    std::vector<std::int16_t> used(41, 0);
    used[25] = 3;
    used[20] = 3;
    r.used = used;
    EXPECT_EQ(get_max_height(r, 20, 2.0f), 2.0f);
}

TEST(RegionCharge, NoiseThresholdEndsWhenNothingIsLeftOrNothingIsPositive)
{
    double mean = -1, sd = -1;
    // Every point belongs to the one peak: the base level of the peak is what is left.
    const std::vector<float> one_peak = {1, 2, 5, 2, 1};
    EXPECT_EQ(auto_find_threshold(one_peak, 0, 4, mean, sd), 1.0f);
    const std::vector<float> none_positive = {0, -1, 0, -2};
    EXPECT_EQ(auto_find_threshold(none_positive, 0, 3, mean, sd), 0.0f);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(sd, 0.0);
    EXPECT_EQ(auto_find_threshold({}, 0, 3, mean, sd), 0.0f);

    // A tall peak on the rippled baseline: mean and deviation describe the baseline.
    ScanParams s = grid_spectrum(2000, 49400, 0.25);
    add_peak(s, point_mz(s), SPt_tomass(1000, s), 500.0, 0.03);
    const float t = auto_find_threshold(s.data, 0, 1999, mean, sd);
    EXPECT_GT(mean, 1.0);
    EXPECT_LT(mean, 1.2);
    EXPECT_LT(sd, 0.1);
    EXPECT_GE(t, mean + sd);
    EXPECT_LT(t, 1.5f);
}

TEST(RegionCharge, PeaksAtTheRegionsEndsKeepEveryRuleInside)
{
    // The 2+ series cut so that its tallest point is the first point, then the last one; and a
    // small region whose first point above the threshold right of the peak is its last point.
    const SpectrumRegion full = region_of(isotope_spectrum(2, 1), false);
    const int apex = tallest_point(full.y);
    struct Case {
        const char* what;
        std::vector<double> mz;
        std::vector<float> y;
        int i0;
        float t;  // < 0: the local threshold
    };
    std::vector<Case> cases;
    cases.push_back({"apex first",
                     {full.mz.begin() + apex, full.mz.end()},
                     {full.y.begin() + apex, full.y.end()},
                     0,
                     -1});
    cases.push_back({"apex last",
                     {full.mz.begin(), full.mz.begin() + apex + 1},
                     {full.y.begin(), full.y.begin() + apex + 1},
                     apex,
                     -1});
    cases.push_back({"neighbour on the last point",
                     {1001.0, 1000.9, 1000.8, 1000.7, 1000.6, 1000.5, 1000.4},
                     {1, 1, 1, 10, 1, 1, 8},
                     3,
                     2.0f});
    cases.push_back({"one point", {1000.0}, {5}, 0, -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int16_t> used(c.y.size(), 0);
        ChargeRegion r;
        r.mz = c.mz;
        r.y = c.y;
        r.used = used;
        const float t = c.t >= 0 ? c.t : local_threshold(r, c.i0).threshold;
        int left = -1, right = -1;
        find_peak(c.y, c.i0, kPeakHalfWidth, t, left, right);
        EXPECT_GE(left, 0);
        EXPECT_LT(right, r.count());
        const int top = climb_to_top(c.y, c.i0);
        EXPECT_GE(top, 0);
        EXPECT_LT(top, r.count());
        for (int z : {determine_low_charge(r, c.i0, t, true), determine_mixed_charge(r, c.i0, t),
                      determine_high_charge(r, c.i0, t, 50.0)}) {
            EXPECT_GE(z, -1);
        }
    }
    // The 2+ series seen from its first point still shows its spacing toward lower m/z.
    ChargeRegion first;
    first.mz = cases[0].mz;
    first.y = cases[0].y;
    EXPECT_EQ(determine_low_charge(first, 0, local_threshold(first, 0).threshold, false), 2);
    // The neighbour on the last point is 0.3 m/z away: charges up to trunc(1/0.3 + 2) = 5.
    ChargeRegion edge;
    edge.mz = cases[2].mz;
    edge.y = cases[2].y;
    EXPECT_EQ(largest_charge_to_test(edge, 3, 2.0f), 5);
}

// A native spectrum whose states are wider than the ±4 m/z noise window: the window widens until
// it measures the noise beside the peak, and the ladder then gives the tallest state its charge
// whatever the mass limit lets the method try.
TEST(RegionCharge, UnresolvedLadderWiderThanTheNoiseWindowKeepsItsCharge)
{
    const NativeLadderSpec spec;
    for (int polarity : {1, -1}) {
        SCOPED_TRACE(polarity);
        const SpectrumRegion region = region_of(native_ladder(spec, polarity).spectrum, false);
        const ChargeRegion view = view_of(region);
        const int p = tallest_point(region.y);
        ASSERT_EQ(nearest_state(66000.0, region.mz[static_cast<std::size_t>(p)], polarity), 15);
        // The noise is the baseline's, not the peak's nor nothing.
        const LocalThreshold level = local_threshold(view, p);
        // Magnitude noise: mean 1.25 and deviation 0.66 of the quadratures' deviation.
        EXPECT_NEAR(level.mean, 1.25 * spec.noise, 0.3 * spec.noise);
        EXPECT_NEAR(level.sd, 0.66 * spec.noise, 0.3 * spec.noise);
        EXPECT_GT(level.threshold, level.mean + level.sd);
        EXPECT_LT(level.threshold, level.mean + 6 * level.sd);
        for (int kda = 100; kda <= 600; kda += 50) {
            const auto limit = static_cast<double>(kda);
            SCOPED_TRACE(limit);
            EXPECT_EQ(determine_high_charge(view, p, level.threshold, limit), 15);
        }
        // The states taken as the charge's confirmation.
        EXPECT_EQ(ladder_states_found(view, p, 15, level.threshold), 6);
        // "Charge & Mass" reads isotope spacings, which a native state lacks: it says no charge
        // was found, and shows no mass.
        const ChargeMassResult c = charge_and_mass(view);
        EXPECT_LT(c.charge, 1);
        EXPECT_EQ(charge_label(region.mz[static_cast<std::size_t>(c.peak)], c.charge),
                  "No charge found");
    }
}
