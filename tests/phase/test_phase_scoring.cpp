#include "phase/phase_scoring.h"

#include "phase/score_pass.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr double deg = std::numbers::pi / 180.0;

// A band whose absorption, after its per-point phase and the constant `optimum` (degrees), is a
// row of positive peaks and nothing else: positive only near that one constant.
struct Band {
    ScanParams sp;
    std::vector<double> phase;
};

Band make_band(int n, double optimum)
{
    Band b;
    b.sp.points = n;
    b.sp.real.resize(n);
    b.sp.imag.resize(n);
    b.phase.resize(n);
    for (int k = 0; k < n; ++k) {
        const double x = k - n / 2.0;
        b.phase[k] = 3e-6 * x * x + 0.0123 * k;
        double a = 0;
        for (int p = 1; p <= 5; ++p) {
            const double d = (k - p * n / 6.0) / 3.0;
            a += (1.0 + 0.3 * p) * std::exp(-0.5 * d * d);
        }
        const double turn = -(b.phase[k] + optimum * deg);
        b.sp.real[k] = float(a * std::cos(turn));
        b.sp.imag[k] = float(a * std::sin(turn));
    }
    return b;
}

ZeroOrderPhase search(const Band& b, int slots, double threshold = 0.05, int diagnostic = 0)
{
    const int saved = thread_count;
    thread_count = slots;
    ZeroOrderPhase r;
    EXPECT_EQ(search_zero_order_phase(b.sp, 0, b.sp.points, b.phase.data(), threshold, 52, 0.002,
                                      diagnostic, &r),
              zero_order_done);
    thread_count = saved;
    return r;
}

using PhaseScoring = PhaseScratch;

}  // namespace

TEST_F(PhaseScoring, RecoversEachConstantToTheDegreeAtEverySlotCount)
{
    for (const int optimum : {-179, 0, 37, 143}) {
        const Band b = make_band(6000, optimum);
        const ZeroOrderPhase one = search(b, 1);
        EXPECT_EQ(one.degrees, optimum);
        EXPECT_DOUBLE_EQ(one.constant, optimum * deg);
        // Everything is absorption at the optimum: the score is the energy of the peaks.
        double energy = 0;
        for (int k = 0; k < b.sp.points; ++k) {
            const double a = std::hypot(double(b.sp.real[k]), double(b.sp.imag[k]));
            energy += a > 0.05 ? a * a : 0;
        }
        EXPECT_NEAR(one.score, energy, 1e-4 * energy);
        EXPECT_LT(one.drop, 1e-6 * energy);
        for (const int slots : {2, 8}) {
            SCOPED_TRACE(slots);
            const ZeroOrderPhase r = search(b, slots);
            EXPECT_EQ(r.degrees, one.degrees);
            EXPECT_EQ(r.score, one.score);
            EXPECT_EQ(r.drop, one.drop);
            EXPECT_EQ(r.constant, one.constant);
        }
    }
    EXPECT_FALSE(any_thread_busy(kPhaseSlots));
    EXPECT_EQ(thread_slots_holder(), "");
}

// The set-up's sine and cosine agree with the library's to single precision over one turn,
// and are exact where the trials meet them exactly (0 and the quarter turns' signs).
TEST(PhaseSinCos, MatchesTheLibraryOverOneTurn)
{
    double worst = 0;
    for (int k = -200000; k <= 200000; ++k) {
        const float x = static_cast<float>(std::numbers::pi * k / 200000.0);
        float sn = 0, cs = 0;
        phase_sincos(x, sn, cs);
        worst = std::max(
            {worst, std::fabs(sn - std::sin(double(x))), std::fabs(cs - std::cos(double(x)))});
    }
    EXPECT_LT(worst, 2.5e-7);
    float sn = 1, cs = 0;
    phase_sincos(0.0f, sn, cs);
    EXPECT_EQ(sn, 0.0f);
    EXPECT_EQ(cs, 1.0f);
    phase_sincos(static_cast<float>(std::numbers::pi / 2), sn, cs);
    EXPECT_NEAR(sn, 1.0f, 1e-7);
    phase_sincos(static_cast<float>(-std::numbers::pi), sn, cs);
    EXPECT_NEAR(cs, -1.0f, 1e-7);
}

TEST_F(PhaseScoring, TheScoreIsThePassOverTheBandRotatedPointByPoint)
{
    // A length that leaves remainders wherever the range is cut into pieces.
    const Band b = make_band(10007, 37);
    std::vector<float> u(10007), v(10007);
    for (int k = 0; k < 10007; ++k) {
        // The phase brought into one turn in double, the sine and cosine in single precision.
        const double turn = 2.0 * std::numbers::pi;
        const double p = b.phase[k] - turn * std::nearbyint(b.phase[k] * (1.0 / turn));
        float sn = 0, cs = 0;
        phase_sincos(static_cast<float>(p), sn, cs);
        u[k] = b.sp.real[k] * cs - b.sp.imag[k] * sn;
        v[k] = b.sp.real[k] * sn + b.sp.imag[k] * cs;
    }
    for (const int slots : {1, 3, 8}) {
        SCOPED_TRACE(slots);
        const ZeroOrderPhase r = search(b, slots);
        double score = 0, drop = 0;
        score_pass(u.data(), v.data(), 10007, r.constant, 0.05, score, drop);
        EXPECT_EQ(r.degrees, 37);
        EXPECT_EQ(r.score, score);
        EXPECT_EQ(r.drop, drop);
    }
}

// Phases that double precision cannot place within a turn, or that are not numbers, leave the
// search defined: a finite score, the rest of the band still found at its angle.
TEST_F(PhaseScoring, PhasesBeyondPrecisionKeepTheSearchDefined)
{
    Band b = make_band(4096, 37);
    for (int k = 0; k < 8; ++k)
        b.phase[std::size_t(k)] = k % 2 ? 1.0e300 : std::numeric_limits<double>::quiet_NaN();
    const ZeroOrderPhase r = search(b, 8);
    EXPECT_TRUE(std::isfinite(r.score));
    EXPECT_EQ(r.degrees, 37);
}

TEST_F(PhaseScoring, EqualScoresKeepTheEarlierTrial)
{
    // Half the points point one way and half the other: the score is cos^2 C times the same
    // energy, so -180 and 0 degrees tie exactly in the first stage, and the earlier stays.
    Band b;
    b.sp.points = 64;
    b.sp.real.assign(64, 0.0f);
    b.sp.imag.assign(64, 0.0f);
    b.phase.assign(64, 0.0);
    for (int k = 0; k < 64; ++k)
        b.sp.real[k] = k % 2 ? 2.0f : -2.0f;
    EXPECT_EQ(search(b, 8).degrees, -180);
    EXPECT_EQ(search(b, 1).degrees, -180);

    // All scores 0 (nothing above the threshold, or no point at all): 0 degrees, score 0.
    for (const double threshold : {10.0, 0.0}) {
        Band empty = b;
        if (threshold == 0.0)
            empty.sp.points = 0;
        const int saved = thread_count;
        thread_count = 8;
        ZeroOrderPhase r;
        r.degrees = 99;
        ASSERT_EQ(search_zero_order_phase(empty.sp, 0, empty.sp.points, empty.phase.data(),
                                          threshold, 0, 0, 0, &r),
                  zero_order_done);
        thread_count = saved;
        EXPECT_EQ(r.degrees, 0);
        EXPECT_EQ(r.score, 0);
        EXPECT_EQ(r.constant, 0);
    }
}

TEST_F(PhaseScoring, DiagnosticLinesReachTheWindowThroughTheInterfaceThread)
{
    set_ui_poster(nullptr);
    run_posted_tasks();
    const Band b = make_band(500, 10);
    search(b, 4, 0.05, 1);
    int lines = 0;
    for (const std::string& l : console_lines())
        lines += l.rfind("Score = ", 0) == 0;
    EXPECT_EQ(lines, 0);  // nothing until the interface thread runs what the workers posted
    EXPECT_EQ(run_posted_tasks(), 34);
    for (const std::string& l : console_lines())
        lines += l.rfind("Score = ", 0) == 0 &&
                 l.find(", Aterm = 52.000000, Bterm = 0.002000") != std::string::npos;
    EXPECT_EQ(lines, 34);
}

TEST_F(PhaseScoring, ThreadedPhaseScoresTheStoredRangeAndAppliesNothing)
{
    Band b = make_band(3000, 37);
    ScanParams sp = b.sp;
    sp.phase = b.phase;
    sp.phase_range_first = -50;  // held to the spectrum
    sp.phase_range_last = 1 << 20;
    sp.phase_threshold = 0.05;
    sp.phase_params = 1;
    sp.init_constant = 0.7;
    const ScanParams before = sp;
    ASSERT_EQ(ThreadedPhase(&sp), 0);
    EXPECT_EQ(sp.phase_params, 0);
    EXPECT_EQ(sp.init_constant, 0);
    EXPECT_EQ(sp.real, before.real);
    EXPECT_EQ(sp.phase, before.phase);
    EXPECT_TRUE(console_has("Thread Phasing started"));
    // The last stage's trials stay in the tables, around the second stage's 36 degrees (its
    // centre, not scored again); 37 degrees scores highest.
    for (int j = 0; j < 9; ++j)
        EXPECT_DOUBLE_EQ(phase_angles[j], (32 + j) * deg);
    EXPECT_EQ(phase_scores[4], 0);
    for (int j = 0; j < 9; ++j) {
        if (j != 5) {
            EXPECT_GT(phase_scores[5], phase_scores[j]) << j;
        }
    }

    // An empty range scores nothing.
    sp.phase_range_first = 200;
    sp.phase_range_last = 100;
    ASSERT_EQ(ThreadedPhase(&sp), 0);
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(phase_scores[j], 0);
    EXPECT_DOUBLE_EQ(phase_angles[0], -4 * deg);
}

TEST_F(PhaseScoring, ARunHoldingTheSlotsRefusesTheOthers)
{
    const Band big = make_band(1 << 20, 37);
    const Band small = make_band(2000, 143);
    const ZeroOrderPhase small_alone = search(small, 8);

    // Another run (here the peak search) holds the slots: the search is refused, nothing changes.
    {
        PopupResponder popups;
        ThreadSlotLock peaks("peak search");
        ZeroOrderPhase r;
        r.degrees = 5;
        phase_scores[3] = 42;
        EXPECT_EQ(search_zero_order_phase(small.sp, 0, 2000, small.phase.data(), 0.05, 0, 0, 0, &r),
                  zero_order_busy);
        EXPECT_EQ(r.degrees, 5);
        EXPECT_EQ(phase_scores[3], 42);
        EXPECT_EQ(popups.last().title, "Phasing");
        EXPECT_NE(popups.last().text.find("peak search"), std::string::npos);
    }

    // A phase search holds them: a second search and the peak search's guard are refused.
    const int saved = thread_count;
    thread_count = 1;
    ZeroOrderPhase first;
    int status = -7;
    std::thread run([&] {
        status = search_zero_order_phase(big.sp, 0, big.sp.points, big.phase.data(), 0.05, 0, 0, 0,
                                         &first);
    });
    while (thread_slots_holder() != "phase scoring")
        std::this_thread::yield();
    PopupResponder popups;
    ZeroOrderPhase second;
    second.degrees = 5;
    EXPECT_EQ(
        search_zero_order_phase(small.sp, 0, 2000, small.phase.data(), 0.05, 0, 0, 0, &second),
        zero_order_busy);
    ThreadSlotLock peaks("peak search");
    EXPECT_FALSE(peaks.owns());
    EXPECT_EQ(peaks.holder(), "phase scoring");
    run.join();
    thread_count = saved;
    EXPECT_EQ(status, zero_order_done);
    EXPECT_EQ(first.degrees, 37);
    EXPECT_EQ(second.degrees, 5);
    EXPECT_EQ(popups.count("is using the worker threads"), 1);
    // The slots are free again and give the same result as before.
    EXPECT_EQ(search(small, 8).score, small_alone.score);
}
