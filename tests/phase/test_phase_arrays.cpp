/*
 * Checks the builders of per-point phase arrays against closed forms. Alt6 is compared with
 * chirp_phase for both sweep directions, and Alt5 with Alt6. The cumulative Alt and Alt3 builders
 * are checked as they walk outward from a split point, taking the sweep from the record's file,
 * the manual-excite hook or their arguments. Several checks read the console log that the builders
 * write.
 */
#include "phase/phase_arrays.h"

#include "phase/phase_model.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
using PhaseArrays = PhaseScratch;

// Sweep of the script below: fH 600000 Hz, fL 100000 Hz, 100 Hz/us, delay 0.002 s.
const char* script = "TAVIX Data File v4\nevent: 1\ntime: 0.001\nexcite:\nemode: chirp\n"
                     "lowfreq: 100000\nhighfreq: 600000\nsweeprate: 100\nendevent:\n"
                     "event: 2\ntime: 0.002\nendevent:\nevent: 3\ntime: 0.5\ndetect:\nData:\n";

}  // namespace

TEST_F(PhaseArrays, ClosedFormTakesTheSweepDirectionsSign)
{
    struct Case {
        // used is the rate the model must apply: the magnitude of rate, negative when initial is
        // above final_freq, positive when below, and left as given when the two are equal.
        double initial, final_freq, rate, used;
    };
    const Case cases[] = {
        {600000, 70000, 52, -52},    // downward sweep with a positive rate
        {70000, 600000, -52, 52},    // upward sweep with a negative rate
        {300000, 300000, -52, -52},  // equal frequencies keep the sign
        {300000, 300000, 52, 52},
    };
    // 2e6 Hz over 2^20 points gives a df of about 1.907 Hz; the range 10000 to 10050 fills the 50
    // slots of out.
    const double bw = 2e6, df = bw / (1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        // extra must enter the model only as a time shift of extra / bw seconds, 0.5 us for extra
        // = 1.
        for (int extra : {0, 1}) {
            std::vector<double> out(50);
            console_clear();
            ASSERT_EQ(CalculateFirstOrderDelayAlt6(bw, df, 10000, 10050, out.data(), c.rate, 0.003,
                                                   c.final_freq, c.initial, 2, extra, 1),
                      0);
            ChirpPhaseModel m;
            m.final_freq = c.final_freq;
            m.sweep_rate = c.used;
            m.delay = 0.003;
            m.shift = extra / bw;
            m.constant = 2;
            for (int i = 0; i < 50; ++i)
                EXPECT_NEAR(out[i], chirp_phase((10000 + i) * df, m), 1e-9);
            char line[64];
            std::snprintf(line, sizeof line, "sweep_rate = %f, total_delay", c.used);
            EXPECT_TRUE(console_has(line));
            EXPECT_TRUE(console_has("startpoint = 10000, endpoint = 10050,initC + 2.000000"));
        }
    }
    // Alt5 takes the bin width and bandwidth from the phased record.
    ScanParams phased;
    phased.bandwidth = bw;
    phased.points = 1 << 20;
    std::vector<double> a(5), b(5);
    // Alt5 reads bandwidth and points from the record, and 2e6 / 2^20 is the same df that Alt6 is
    // given, so the two arrays must match bit for bit.
    CalculateFirstOrderDelayAlt5(phased, 7, 12, a.data(), 52, 0.001, 70000, 600000, 0, 1);
    CalculateFirstOrderDelayAlt6(bw, df, 7, 12, b.data(), 52, 0.001, 70000, 600000, 0, 1, 0);
    EXPECT_EQ(a, b);
}

TEST_F(PhaseArrays, CumulativeModel)
{
    ScanParams sp;
    sp.path = write("excite.dat", script);
    sp.bandwidth = 1e6;
    sp.points = 1 << 20;
    const double df = sp.bandwidth / sp.points;
    // At 1e6 bandwidth one point is 1 us, so d = 0.002 - 0.000001 = 0.001999 s; the logged shift
    // 0.000001000 is that point.
    const double d = 0.002 - 1 / sp.bandwidth;  // one extra point
    auto tau = [&](double f) { return d + (600000 - f) * 1e-6 / 100; };
    PopupResponder popups;

    // Without Adaptive the array is a line through the split point at the split point's slope.
    {
        std::vector<double> out(100);
        const int s = 300000;
        const double test = s * df + 0.2 * df;
        // The split point 300000 lands at index 40 of the 100 slots; the test frequency sits 0.2
        // of a point above it.
        const double r = CalculateFirstOrderDelayAlt(sp, test, s - 40, s + 60, out.data(), {}, sp);
        const double slope = two_pi * df * tau(s * df);
        // Going down from index 40 each step adds the split point's slope, and going up each step
        // subtracts it, so out[0] is 40 steps away and out[99] is 59 steps away.
        EXPECT_NEAR(out[39], slope, 1e-12);
        EXPECT_NEAR(out[41], -slope, 1e-12);
        EXPECT_NEAR(out[0], 40 * slope, 1e-9);
        EXPECT_NEAR(out[99], -59 * slope, 1e-9);
        // The returned value is built from the test frequency's offset (test - 600000), and it is
        // also stored at the split index.
        EXPECT_NEAR(r, -two_pi * df * ((test - 600000) * 1e-6 / 100 + d), 1e-15);
        EXPECT_EQ(out[40], r);
        EXPECT_TRUE(console_has("Total Delay = 0.002000"));
        EXPECT_TRUE(console_has("Hi Freq = 600000.000000"));
        EXPECT_TRUE(console_has("Splitpoint = 300000 and Test freq"));
        EXPECT_TRUE(console_has("Splitpoint = 40 and Test freq"));
        EXPECT_TRUE(console_has("shift = 0.000001000"));
    }
    // With Adaptive each step takes its own frequency's delay: the slope changes by a constant.
    {
        std::vector<double> out(100);
        DelayBuilderSettings adaptive;
        adaptive.adaptive = 1;
        CalculateFirstOrderDelayAlt(sp, 300000 * df, 299960, 300060, out.data(), adaptive, sp);
        EXPECT_NEAR(out[39], two_pi * df * tau(300000 * df), 1e-12);
        // Each step uses the delay of the point it starts from. Index 39 holds point 299999, so
        // the step to index 38 uses tau(299999 · df); above the split, the step from index 41 uses
        // point 300001.
        EXPECT_NEAR(out[38] - out[39], two_pi * df * tau(299999 * df), 1e-12);
        EXPECT_NEAR(out[41], -two_pi * df * tau(300000 * df), 1e-12);
        EXPECT_NEAR(out[42] - out[41], -two_pi * df * tau(300001 * df), 1e-12);
    }
    // The split point at the start of the range: round 1 writes nothing.
    {
        std::vector<double> out(10, 99.0);
        // With the split equal to the start, index 0 holds the returned value and every later slot
        // lies above it; the 99 presets show that all ten slots get written.
        const double r = CalculateFirstOrderDelayAlt3(sp, 5000 * df, 5000, 5010, out.data(), 100,
                                                      0.002, 600000, 100000, 5000);
        EXPECT_EQ(out[0], r);
        auto tau3 = [&](double f) { return 0.002 + (600000 - f) * 1e-6 / 100; };
        EXPECT_NEAR(out[1], -two_pi * df * tau3(5000 * df), 1e-12);
        EXPECT_NEAR(out[2], out[1] - two_pi * df * tau3(5001 * df), 1e-12);
        for (double v : out)
            EXPECT_NE(v, 99.0);
    }
    // The manual centre sets the split point and the test frequency.
    {
        // The hook stands in for the file's sweep; delay_ms 2 gives 0.002 s, and the expected
        // value still takes one point off it, as d does.
        phase_hooks().manual_excite = [](ManualExcite& m) {
            m.high_freq = 600000;
            m.low_freq = 100000;
            m.sweep_rate = 100;
            m.delay_ms = 2;
            return true;
        };
        DelayBuilderSettings manual;
        manual.manual_excite = 1;
        // center 1003 overrides the frequency argument 123456: the result uses 1003 · df and sits
        // at index 3 of the range that starts at 1000.
        manual.center = 1003;
        std::vector<double> out(10);
        const double r =
            CalculateFirstOrderDelayAlt(sp, 123456, 1000, 1010, out.data(), manual, sp);
        EXPECT_NEAR(r, -two_pi * df * ((1003 * df - 600000) * 1e-6 / 100 + d), 1e-15);
        EXPECT_EQ(out[3], r);
    }
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(PhaseArrays, SplitPointOutsideTheRangeWritesOnlyTheArray)
{
    ScanParams sp;
    sp.bandwidth = 1e6;
    sp.points = 1 << 16;
    const double df = sp.bandwidth / sp.points;
    struct Case {
        int start, end, split;
    };
    for (const Case c : {Case{100, 110, 90}, Case{100, 110, 110}, Case{100, 110, 5000},
                         Case{100, 100, 100}, Case{100, 90, 95}}) {
        SCOPED_TRACE(c.split);
        // Guards on both sides of the array.
        std::vector<double> buf(30, 7.0);
        const int n = std::max(0, c.end - c.start);
        double* out = buf.data() + 10;
        const double r = CalculateFirstOrderDelayAlt3(sp, c.split * df, c.start, c.end, out, 100,
                                                      0.002, 600000, 100000, c.split);
        EXPECT_DOUBLE_EQ(r, -two_pi * df * ((c.split * df - 600000) * 1e-6 / 100 + 0.002));
        for (int i = 0; i < 30; ++i) {
            if (i < 10 || i >= 10 + n) {
                EXPECT_EQ(buf[i], 7.0) << i;
            }
        }
        // Inside, the values continue the model from the split point.
        if (n > 0 && c.split < c.start) {
            double sum = 0;
            // j covers start - split points, split .. start - 1. For split 90 and start 100 that
            // is ten negated delays, so out[0] carries the phase gathered from the split up to the
            // range.
            for (int j = 0; c.split - c.start + 1 + j < 1; ++j)
                sum -= 0.002 + (600000 - (c.split + j) * df) * 1e-6 / 100;
            EXPECT_NEAR(out[0], two_pi * df * sum, 1e-9);
        }
    }
}
