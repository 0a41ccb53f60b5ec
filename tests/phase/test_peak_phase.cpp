#include "phase/peak_phase.h"
#include "phase/phase_model.h"
#include "phase/phased_transform.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

TEST(PeakPhase, ParabolaApexTable)
{
    struct Case {
        const char* what;
        double ym, y0, yp, apex;
    };
    const Case cases[] = {
        {"equal neighbours: vertex at 0", 1, 3, 1, 3},
        {"vertex at exactly +1 counts", 0, 3, 4, 4},  // c1 = 2, c2 = -1: x = 1
        {"vertex at exactly -1 counts", 4, 3, 0, 4},
        {"vertex beyond +1", 0, 3, 4.5, 0},
        {"vertex beyond -1", 4.5, 3, 0, 0},
        {"opens upwards", 3, 1, 3, 0},
        {"a straight line", 1, 2, 3, 0},
        // c1 = 0.5, c2 = -1.5: x = 1/6.
        {"off-centre apex", 2, 4, 3, 4 + 0.5 / 6 - 1.5 / 36},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parabola_apex(c.ym, c.y0, c.yp), c.apex) << c.what;
}

// A single point whose three values are (1, 3, 1) in the real half: the absorption
// cos(theta) * y at every angle; it peaks at theta = 0 and is negative past +-90 degrees.
TEST(PeakPhase, ScanFindsTheHighestApexAndKeepsTheFirstOfEqualHeights)
{
    const std::vector<float> re = {0, 1, 3, 1, 0};
    const std::vector<float> im = {0, 0, 0, 0, 0};
    AngleScan scan{-pi, pi / 4, 8};  // -180 .. 135 degrees
    PeakPhaseResult r = scan_peak_phase(re.data(), im.data(), 5, 2, scan);
    EXPECT_DOUBLE_EQ(r.best_angle, 0);
    EXPECT_DOUBLE_EQ(r.best_height, 3);
    ASSERT_EQ(r.heights.size(), 8u);
    EXPECT_EQ(r.heights[0], 0);  // -180: opens upwards

    // Angles mirrored about 0 give exactly the same height; the earlier one wins.
    const AngleScan mirror{-(pi / 3), 2 * (pi / 3), 2};
    r = scan_peak_phase(re.data(), im.data(), 5, 2, mirror);
    ASSERT_EQ(r.heights[0], r.heights[1]);
    EXPECT_GT(r.heights[0], 0);
    EXPECT_DOUBLE_EQ(r.best_angle, -(pi / 3));

    // No positive apex anywhere: angle 0, height 0.
    const std::vector<float> dip = {0, -1, -3, -1, 0};
    r = scan_peak_phase(dip.data(), im.data(), 5, 2, AngleScan{-0.5, 0.1, 10});
    EXPECT_EQ(r.best_angle, 0);
    EXPECT_EQ(r.best_height, 0);
}

TEST(PeakPhase, PointsWithoutTwoNeighboursGiveZero)
{
    const std::vector<float> re = {5, 3, 1};
    const std::vector<float> im = {0, 0, 0};
    for (long long k : {-1LL, 0LL, 2LL, 3LL, 1000LL}) {
        const PeakPhaseResult r = scan_peak_phase(re.data(), im.data(), 3, k, AngleScan{0, 0.1, 5});
        EXPECT_EQ(r.best_height, 0) << k;
        EXPECT_EQ(r.best_angle, 0) << k;
        for (double h : r.heights)
            EXPECT_EQ(h, 0) << k;
    }
    EXPECT_EQ(peak_point(1e300, 1e6, 1024), -1);
    EXPECT_EQ(peak_point(100000, 0, 1024), -1);
    EXPECT_EQ(peak_point(100000, 1e6, 1024), 102);  // 97.66 Hz a point
}

TEST(PeakPhase, RangesAndRefinement)
{
    PhaseRange r = phase_range_from_degrees(0, 359, 360);
    EXPECT_DOUBLE_EQ(r.step, 359.0 / 360.0 * pi / 180);
    EXPECT_DOUBLE_EQ(r.final_r, 359 * pi / 180);
    EXPECT_EQ(phase_range_from_degrees(0, 359, 0).step, 0);

    const DegreeRange d = refined_range(0, 2 * pi, pi);
    EXPECT_NEAR(d.initial_deg, 162, 1e-9);
    EXPECT_NEAR(d.final_deg, 198, 1e-9);
    // Reversed range: the width is taken whole.
    const DegreeRange back = refined_range(2 * pi, 0, pi);
    EXPECT_NEAR(back.initial_deg, 162, 1e-9);
}

TEST(PeakPhase, UnwrapUndoesJumpsBothWaysFromTheLastPeak)
{
    struct Case {
        const char* what;
        std::vector<double> in, out;
    };
    const std::vector<Case> cases = {
        {"no wrap", {0.1, 0.5, 1.0}, {0.1, 0.5, 1.0}},
        {"upward jump", {6.0, 0.2, 0.4}, {6.0 - 2 * pi, 0.2, 0.4}},
        {"downward jump", {0.2, 6.0, 6.2}, {0.2 + 2 * pi, 6.0, 6.2}},
        // A falling line of slope -2.5 wrapped into 0 .. 2 pi.
        {"two wraps the same way",
         {13 - 4 * pi, 10.5 - 2 * pi, 8 - 2 * pi, 5.5, 3.0},
         {13, 10.5, 8, 5.5, 3.0}},
        {"a wrap undone by the next", {1.0, 6.0, 1.1}, {1.0, 6.0 - 2 * pi, 1.1}},
        {"one angle", {4.0}, {4.0}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = unwrap_phase_angles(c.in);
        ASSERT_EQ(got.size(), c.out.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.out[i], 1e-12) << c.what << " " << i;
    }
}

// On a chirp-excited transient the best angle of each line is the model phase at its point,
// wrapped into the scanned range, within one scan step.
TEST(PeakPhase, SyntheticChirpAnglesFollowTheModel)
{
    const SyntheticChirp chirp = standard_chirp(1 << 14);
    ScanParams sp = chirp_record(chirp);
    ASSERT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    const AngleScan scan{0, 2 * pi / 360, 360};
    for (const ChirpLine& line : chirp.lines) {
        const double f = chirp.bin_of(line.freq) * chirp.bin_width();
        const long long k = peak_point(f, sp.bandwidth, sp.points);
        ASSERT_EQ(k, chirp.bin_of(line.freq));
        const PeakPhaseResult r = scan_peak_phase(sp.real.data(), sp.imag.data(),
                                                  static_cast<long long>(sp.real.size()), k, scan);
        const double want =
            std::fmod(std::fmod(chirp_phase(f, chirp.model), 2 * pi) + 2 * pi, 2 * pi);
        double diff = std::fabs(r.best_angle - want);
        diff = std::min(diff, 2 * pi - diff);
        EXPECT_LE(diff, scan.step) << line.freq;
        EXPECT_GT(r.best_height, 0);
    }
}

TEST(PeakPhase, ApplyRotatesEveryPointAndRefusesAShortPhaseArray)
{
    ScanParams phased;
    phased.points = 3;
    phased.real = {1, 2, 3};
    phased.imag = {0, 1, -1};
    phased.data = {9, 9, 9, 9, 9, 9};
    phased.phase = {0, pi / 2, pi};
    ScanParams partner;
    partner.data = {7, 7};  // shorter than the phased count: written as far as it reaches
    ASSERT_TRUE(apply_point_phase(phased, &partner));
    EXPECT_NEAR(phased.data[0], 1, 1e-6);
    EXPECT_NEAR(phased.data[1], -1, 1e-6);  // 2 cos 90 - 1 sin 90
    EXPECT_NEAR(phased.data[2], -3, 1e-6);  // 3 cos 180 + 1 sin 180
    EXPECT_EQ(phased.data[3], 9);
    EXPECT_NEAR(partner.data[0], 0, 1e-6);
    EXPECT_NEAR(partner.data[1], 2, 1e-6);  // 2 sin 90 + 1 cos 90
    ASSERT_EQ(partner.data.size(), 2u);

    ScanParams short_phase = phased;
    short_phase.phase.pop_back();
    const std::vector<float> before = short_phase.data;
    EXPECT_FALSE(apply_point_phase(short_phase, nullptr));
    EXPECT_EQ(short_phase.data, before);
}

}  // namespace
