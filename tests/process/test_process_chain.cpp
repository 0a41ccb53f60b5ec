/*
 * Tests the chain that turns a transient record (ScanParams) into a spectrum. Process_Data
 * truncates, pads to a power of two, takes a range with its mean removed, windows, zero-fills and
 * transforms, and each result is checked against numbers computed here from definitions. The
 * single-argument Process_Data reads the global process_settings, while the two-argument form
 * takes explicit settings. The ProcessChain fixture resets the program state and the zero-fill
 * scheme around each test so that settings do not leak between tests. Further tests check that the
 * three zero-fill schemes agree, that refusals leave records untouched, that quadrature channels
 * are balanced, and that records split in two.
 */
#include "process/apodization.h"
#include "process/fft.h"
#include "process/process_chain.h"
#include "program_state.h"

#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// A real transient of n samples: a DC offset plus cosines at whole-cycle frequencies.
struct Tone {
    double cycles;
    double amplitude;
};
// Sums the offset and the cosines for each sample and stores the result as a float; points is set
// to n. For example, n=4, offset 1 and tone {1, 2} give 3, 1, -1, 1. The cycles need not be whole,
// as some callers pass fractional ones.
ScanParams transient_of(int n, double offset, std::initializer_list<Tone> tones)
{
    ScanParams sp;
    sp.points = n;
    sp.data.resize(n);
    for (int j = 0; j < n; ++j) {
        double v = offset;
        for (auto t : tones)
            v += t.amplitude * std::cos(2.0 * pi * t.cycles * j / n);
        sp.data[j] = float(v);
    }
    return sp;
}

// Window sums computed here from the textbook definitions, independently of the library.
double window_sum(int kind, int L)
{
    double s = 0;
    for (int k = 0; k < L; ++k) {
        double x = double(k) / (L - 1);
        switch (kind) {
        case apod_none: s += 1; break;
        case apod_quarter_sine: {
            int q = L / 4;
            s += k < q        ? std::sin(2 * pi * k / L)
                 : k >= L - q ? std::sin(2 * pi * k / L - pi)
                              : 1.0;
            break;
        }
        case apod_hamming: s += 0.54 - 0.46 * std::cos(2 * pi * x); break;
        case apod_hann: s += 0.5 - 0.5 * std::cos(2 * pi * x); break;
        case apod_half_hann: s += 0.5 * (1 - std::cos(2 * pi * (L + k) / (2.0 * L - 1))); break;
        case apod_half_hamming: s += 0.54 + 0.46 * std::cos(pi * x); break;
        case apod_kaiser: {
            double r = 2 * x - 1;
            // This is a Kaiser window with beta 6. The max() keeps rounding from giving a negative
            // value under the square root at the edges, where r*r can reach 1.
            s += std::cyl_bessel_i(0.0, 6.0 * std::sqrt(std::max(0.0, 1 - r * r))) /
                 std::cyl_bessel_i(0.0, 6.0);
            break;
        }
        }
    }
    return s;
}

class ProcessChain : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override
    {
        reset_program_state();
        // The zero-fill scheme is restored here because some tests below force a scheme.
        set_zero_fill_scheme(ZeroFillScheme::automatic);
    }
    PopupResponder popups_;
};

}  // namespace

// The defaults are Hann, baseline removal, one zero-fill and a magnitude FFT. The count stays
// 16384 because the doubled transform keeps half its bins.
TEST_F(ProcessChain, DefaultsTurn16384PointsInto16384PointMagnitudeSpectrum)
{
    ScanParams sp = transient_of(16384, 250.0, {{1000, 40.0}});
    ASSERT_EQ(Process_Data(&sp), process_done);
    EXPECT_EQ(sp.points, 16384);
    EXPECT_EQ(sp.data.size(), 16384u);
    EXPECT_EQ(sp.domain, domain_frequency);
    EXPECT_EQ(sp.applied_truncations, 0);
    EXPECT_EQ(sp.applied_window, apod_hann);
    EXPECT_EQ(sp.applied_baseline, 1);
    EXPECT_EQ(sp.applied_zerofills, 1);
    // With no cursor range, the full range 0 to n-1 is written back into the settings.
    EXPECT_EQ(process_settings.process_start, 0);
    EXPECT_EQ(process_settings.process_end, 16383);
    // The offset was removed before the window: the DC output is tiny next to the tone.
    EXPECT_LT(std::fabs(sp.data[0]), 1e-4 * sp.data[2000]);
    EXPECT_TRUE(popups_.log().empty());
}

// Three tones at whole-cycle frequencies: after the chain each peak sits exactly on its bin
// (twice the cycle count after one zero-fill), with height A/2 x (sum of the window) x 1e6/N,
// under every window.
TEST_F(ProcessChain, ThreeTonesGivePeaksOnTheirBinsWithTheWindowsHeights)
{
    const int n = 4096;
    const Tone tones[] = {{256, 1000.0}, {1024, 500.0}, {1792, 250.0}};
    // Runs every window kind from apod_none to apod_kaiser in turn.
    for (int kind = apod_none; kind <= apod_kaiser; ++kind) {
        ScanParams sp = transient_of(n, 123.0, {tones[0], tones[1], tones[2]});
        process_settings.apodization = kind;
        ASSERT_EQ(Process_Data(&sp), process_done) << kind;
        ASSERT_EQ(sp.points, n);
        const double wsum = window_sum(kind, n);
        for (auto t : tones) {
            // One zero-fill doubles the length, so c cycles fall on bin 2c: 512, 2048 and 3584,
            // all below n.
            int bin = int(2 * t.cycles);
            int best = bin;
            // Searches 8 bins on each side and requires the maximum to sit exactly on the expected
            // bin.
            for (int k = bin - 8; k <= bin + 8; ++k)
                if (sp.data[k] > sp.data[best])
                    best = k;
            EXPECT_EQ(best, bin) << "window " << kind;
            // With no window, the 1000-amplitude tone gives 500 × 4096 × 1e6 / 8192 = 2.5e8.
            double expected = t.amplitude / 2 * wsum * 1e6 / (2.0 * n);
            EXPECT_NEAR(sp.data[bin] / expected, 1.0, 5e-3)
                << "window " << kind << " tone " << t.cycles;
        }
    }
}

TEST_F(ProcessChain, CursorRangeZeroesOutsideAndWindowsInside)
{
    ScanParams sp = transient_of(1024, 10.0, {{37, 3.0}});
    std::vector<float> before = sp.data;
    int start = -1, end = -1;
    // The two cursors are put in order and their fractions dropped, so 100.7 and 50.2 give points
    // 50 to 100.
    cursor_range_to_points(100.7, 50.2, AXIS_POINT, sp, &start, &end);
    EXPECT_EQ(start, 50);
    EXPECT_EQ(end, 100);
    process_settings.use_cursor_range = 1;
    process_settings.process_start = start;
    process_settings.process_end = end;
    // With a cursor range set, the truncations do not shorten the record but are still recorded.
    process_settings.truncations = 2;
    process_settings.zero_fills = 0;
    process_settings.transform_mode = transform_none;
    ASSERT_EQ(Process_Data(&sp), process_done);

    ASSERT_EQ(sp.points, 1024);            // no truncation with the cursor range...
    EXPECT_EQ(sp.applied_truncations, 2);  // ...but it is recorded
    double mean = 0;
    for (int k = 50; k <= 100; ++k)
        mean += before[k];
    // The range is inclusive, so it holds 51 samples.
    mean /= 51;
    // Outside the range every sample is zero. Inside, each sample has the range's mean removed and
    // is then weighted.
    for (int k = 0; k < 1024; ++k) {
        if (k < 50 || k > 100) {
            ASSERT_EQ(sp.data[k], 0.0f) << k;
        } else {
            double w = 0.5 - 0.5 * std::cos(2 * pi * (k - 50) / 50.0);  // Hann over 51 samples
            ASSERT_NEAR(sp.data[k], (before[k] - mean) * w, 1e-4) << k;
        }
    }
    EXPECT_EQ(sp.domain, domain_transient);
}

TEST_F(ProcessChain, CursorRangeIsConvertedFromTimeAndClampedToTheData)
{
    ScanParams sp = transient_of(2048, 1.0, {{5, 1.0}});
    sp.bandwidth = 1e6;
    int start = 0, end = 0;
    cursor_range_to_points(0.2, 0.05, AXIS_TIME, sp, &start, &end);  // ms: 2 MHz sampling
    // A bandwidth of 1e6 means 2,000,000 samples per second, so 0.05 ms is 100 samples and 0.2 ms
    // is 400. The smaller cursor becomes the start.
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 400);

    process_settings.use_cursor_range = 1;
    process_settings.transform_mode = transform_none;
    process_settings.zero_fills = 0;
    // Limits that lie outside the data are clamped to 0 and points-1, and the clamped values are
    // written back.
    process_settings.process_start = -30;
    process_settings.process_end = 1000000;
    ASSERT_EQ(Process_Data(&sp), process_done);
    EXPECT_EQ(process_settings.process_start, 0);
    EXPECT_EQ(process_settings.process_end, 2047);

    // A range wholly outside the data is refused and the record is left as it was.
    ScanParams outside = transient_of(2048, 1.0, {{5, 1.0}});
    const std::vector<float> kept = outside.data;
    process_settings.process_start = 3000;
    process_settings.process_end = 4000;
    // A range starting past the last point is refused with an Operator Error popup, and the data
    // is left untouched.
    EXPECT_EQ(Process_Data(&outside), process_refused);
    EXPECT_EQ(outside.data, kept);
    EXPECT_EQ(popups_.last().title, "Operator Error");
}

TEST_F(ProcessChain, HalfWindowsStartAtZeroAndCoverTheAcquiredSamplesOnly)
{
    ScanParams sp;
    sp.points = 8;
    // stored_points marks the first 3 samples as acquired; the remaining 5 are padding.
    sp.stored_points = 3;
    sp.data = {2, 4, 6, 0, 0, 0, 0, 0};
    process_settings.apodization = apod_half_hamming;
    process_settings.use_cursor_range = 1;  // ignored by the half windows
    process_settings.process_start = 1;
    process_settings.process_end = 2;
    process_settings.zero_fills = 0;
    process_settings.transform_mode = transform_none;
    ASSERT_EQ(Process_Data(&sp), process_done);
    // Sample 0 is zeroed (before the range); the range 1..2 has its mean 5 removed and is
    // weighted by the half Hamming window over the 3 acquired samples: 1, 0.54.
    EXPECT_FLOAT_EQ(sp.data[0], 0.0f);
    EXPECT_FLOAT_EQ(sp.data[1], -1.0f * float(0.54 + 0.46 * std::cos(pi / 2)));
    // Sample 2 sits at the end of the window, where the weight is 0.54 - 0.46 = 0.08, so 6 - 5 = 1
    // becomes 0.08.
    EXPECT_FLOAT_EQ(sp.data[2], 1.0f * 0.08f);
    for (int k = 3; k < 8; ++k)
        EXPECT_EQ(sp.data[k], 0.0f);
}

TEST_F(ProcessChain, TruncationHalvesBeforeTheRangeIsTaken)
{
    ScanParams sp = transient_of(4096, 3.0, {{64, 1.0}});
    sp.stored_points = 3000;
    process_settings.truncations = 2;
    process_settings.zero_fills = 0;
    process_settings.transform_mode = transform_none;
    process_settings.apodization = apod_none;
    ASSERT_EQ(Process_Data(&sp), process_done);
    // Two truncations halve 4096 twice, giving 1024.
    EXPECT_EQ(sp.points, 1024);
    // The acquired count comes back 0, which the cases below take to mean that all samples are
    // acquired.
    EXPECT_EQ(sp.stored_points, 0);
    EXPECT_EQ(process_settings.process_end, 1023);
    EXPECT_EQ(sp.applied_truncations, 2);
}

TEST_F(ProcessChain, CountsThatAreNotPowersOfTwoArePaddedBeforeTheFft)
{
    ScanParams odd = transient_of(1000, 5.0, {{100, 2.0}});
    // This copy is padded by hand to the next power of two and marked as holding 1000 acquired
    // samples, which is what the chain is expected to do for itself.
    ScanParams padded = odd;
    padded.data.resize(1024, 0.0f);
    padded.points = 1024;
    padded.stored_points = 1000;
    ASSERT_EQ(Process_Data(&odd), process_done);
    EXPECT_EQ(odd.stored_points, 1000);
    ASSERT_EQ(Process_Data(&padded), process_done);
    ASSERT_EQ(odd.points, 1024);
    // The two outputs must agree to within float rounding.
    for (int k = 0; k < 1024; ++k)
        ASSERT_FLOAT_EQ(odd.data[k], padded.data[k]) << k;
}

// The usual chain (one zero-fill, FFT) takes a shortcut past the zero-filled array. It must
// give what the chain's steps give one by one: window without zero-fill, then Zerofill, then
// Fourier_Transform (itself checked against the direct sum).
TEST_F(ProcessChain, OneZeroFillShortcutMatchesTheStepByStepTransform)
{
    struct Case {
        int points;
        int stored;
        int kind;
        int start;
        int end;
    };
    const Case cases[] = {
        {8, 0, apod_hann, -1, -1},                // the smallest length it takes
        {1000, 0, apod_kaiser, -1, -1},           // padded to 1024
        {4096, 3000, apod_quarter_sine, -1, -1},  // padding past the acquired samples kept
        {4096, 0, apod_none, 101, 2999},          // cursor range
        {1 << 18, 0, apod_hann, -1, -1},          // long enough to run in parallel blocks
        {1 << 18, 0, apod_hamming, 12345, 200001},
    };
    // The fixed seed gives the same noise on every run.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " window " + std::to_string(c.kind));
        ScanParams sp =
            transient_of(c.points, 40.0, {{c.points / 7.3, 9.0}, {c.points / 3.1, 4.0}});
        for (float& v : sp.data)
            v += noise(rng);
        if (c.stored) {
            sp.stored_points = c.stored;
            std::fill(sp.data.begin() + c.stored, sp.data.end(), 0.0f);
            sp.data[c.stored + 5] = 3.0f;  // padding is carried over as it is, not zeroed
        }
        ProcessSettings settings;
        settings.apodization = c.kind;
        if (c.start >= 0) {
            settings.use_cursor_range = 1;
            settings.process_start = c.start;
            settings.process_end = c.end;
        }
        ScanParams steps = sp;
        // This finds the next power of two at or above the count, for example 1000 gives 1024.
        int p2 = 1;
        while (p2 < c.points)
            p2 *= 2;
        if (p2 != c.points) {  // the chain pads to a power of two before an FFT
            steps.data.resize(p2, 0.0f);
            steps.points = p2;
            steps.stored_points = c.points;
        }
        // The step-by-step path applies the same settings with no zero-fill and no transform, then
        // runs Zerofill once and Fourier_Transform.
        ProcessSettings no_fill = settings;
        no_fill.zero_fills = 0;
        no_fill.transform_mode = transform_none;
        ASSERT_EQ(Process_Data(&steps, no_fill), process_done);
        ASSERT_EQ(Zerofill(&steps, 1), 0);
        ASSERT_EQ(Fourier_Transform(&steps), process_done);

        ASSERT_EQ(Process_Data(&sp, settings), process_done);
        ASSERT_EQ(sp.points, steps.points);
        ASSERT_EQ(sp.data.size(), steps.data.size());
        EXPECT_EQ(sp.domain, domain_frequency);
        EXPECT_EQ(sp.applied_zerofills, 1);
        EXPECT_EQ(sp.applied_window, c.kind);
        float top = 0;
        for (float v : steps.data)
            top = std::max(top, std::fabs(v));
        EXPECT_NEAR(sp.data[0], steps.data[0], 2e-6 * top);  // the signed DC term
        // The tolerance is scaled by the largest magnitude in the stepwise result.
        for (std::size_t k = 0; k < sp.data.size(); ++k)
            ASSERT_NEAR(sp.data[k], steps.data[k], 2e-6 * top) << k;
    }
}

// The usual chain reaches its spectrum by one of three schemes, chosen per length and thread
// count; at every length all must give the same spectrum, to 1e-6 of its largest value.
TEST_F(ProcessChain, EveryZeroFillSchemeGivesTheSameSpectrum)
{
    struct Case {
        int log2_points;
        int kind;
        int stored;  // acquired samples when the record is padded (0: all)
        int start;   // cursor range, -1 for none
        int end;
    };
    const Case cases[] = {
        {3, apod_hann, 0, -1, -1},
        {6, apod_hamming, 50, -1, -1},
        {10, apod_hann, 0, -1, -1},
        {11, apod_none, 0, -1, -1},
        {12, apod_hamming, 3000, -1, -1},
        {13, apod_kaiser, 0, 77, 6001},
        {14, apod_quarter_sine, 0, -1, -1},
        {15, apod_hann, 0, 1000, 32767},
        {16, apod_hann, 50000, -1, -1},
        {17, apod_hamming, 0, -1, -1},
        {18, apod_kaiser, 0, 3, 200000},
        {19, apod_hann, 0, -1, -1},
        {20, apod_quarter_sine, 900000, -1, -1},
        {21, apod_hann, 0, -1, -1},
    };
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    for (const Case& c : cases) {
        const int n = 1 << c.log2_points;
        SCOPED_TRACE("2^" + std::to_string(c.log2_points) + " window " + std::to_string(c.kind));
        ScanParams sp = transient_of(n, 250.0, {{n / 9.7, 30.0}, {n / 2.3, 0.5}, {n / 4.1, 7.0}});
        for (float& v : sp.data)
            v += noise(rng);
        if (c.stored) {
            sp.stored_points = c.stored;
            std::fill(sp.data.begin() + c.stored, sp.data.end(), 0.0f);
            sp.data[c.stored + 9] = -2.0f;  // padding, carried over as it is
        }
        ProcessSettings settings;
        settings.apodization = c.kind;
        if (c.start >= 0) {
            settings.use_cursor_range = 1;
            settings.process_start = c.start;
            settings.process_end = c.end;
        }
        struct Run {
            ZeroFillScheme scheme;
            const char* name;
            ScanParams record;
            // A cap of 1 makes the blocked scheme run its passes in turn on one thread.
            int threads;  // the cap on the transforms' threads; 0: the default
        };
        // The blocked scheme splits its passes among threads, or runs them in turn on one.
        Run runs[] = {{ZeroFillScheme::real_transform, "real transform", sp, 0},
                      {ZeroFillScheme::half_length, "half length", sp, 0},
                      {ZeroFillScheme::blocked, "blocked", sp, 0},
                      {ZeroFillScheme::blocked, "blocked on one thread", sp, 1}};
        for (Run& r : runs) {
            ProcessSettings run_settings = settings;
            // The scheme and the thread cap are forced only around this call. The status is
            // checked after the cap is reset, so a failed assert cannot leave the cap in place.
            set_zero_fill_scheme(r.scheme);
            set_fft_max_threads(r.threads);
            const int status = Process_Data(&r.record, run_settings);
            set_fft_max_threads(0);
            ASSERT_EQ(status, process_done) << r.name;
            ASSERT_EQ(r.record.points, n) << r.name;
            ASSERT_EQ(r.record.data.size(), std::size_t(n)) << r.name;
        }
        set_zero_fill_scheme(ZeroFillScheme::automatic);

        // The real-transform run serves as the reference for the other three.
        const std::vector<float>& reference = runs[0].record.data;
        float top = 0;
        for (float v : reference)
            top = std::max(top, std::fabs(v));
        ASSERT_GT(top, 0.0f);
        for (const Run& r : runs) {
            float worst = 0;
            std::size_t at = 0;
            for (std::size_t k = 0; k < reference.size(); ++k)
                if (std::fabs(r.record.data[k] - reference[k]) > worst) {
                    worst = std::fabs(r.record.data[k] - reference[k]);
                    at = k;
                }
            EXPECT_LE(worst, 1e-6f * top) << r.name << " at output " << at;
            EXPECT_NEAR(r.record.data[0], reference[0], 1e-6 * top) << r.name;  // the signed DC
        }
    }
}

TEST_F(ProcessChain, RefusesRecordsItCannotProcessAndLeavesThemAlone)
{
    struct Case {
        int points;
        int mode;
        int truncations;
        int zero_fills;
    };
    const Case cases[] = {
        {1, detect_direct, 0, 1},         // fewer than 2 points
        {6, detect_quadrature, 0, 1},     // quadrature count not divisible by 4
        {16, detect_direct, 4, 1},        // truncated below 2 points
        {1 << 20, detect_direct, 0, 12},  // zero-filled past the longest array
    };
    for (auto c : cases) {
        ScanParams sp;
        sp.points = c.points;
        sp.detect_mode = c.mode;
        sp.data.assign(c.points, 1.5f);
        process_settings.truncations = c.truncations;
        process_settings.zero_fills = c.zero_fills;
        // The log is cleared so each case can expect exactly one popup.
        popups_.clear_log();
        EXPECT_EQ(Process_Data(&sp), process_refused) << c.points;
        EXPECT_EQ(sp.points, c.points);
        EXPECT_EQ(sp.data, std::vector<float>(c.points, 1.5f));
        // A refused record has no window recorded against it.
        EXPECT_EQ(sp.applied_window, 0);
        EXPECT_EQ(popups_.log().size(), 1u);
    }
}

TEST_F(ProcessChain, ExplicitMassSpectraAreLeftUnchanged)
{
    ScanParams sp;
    sp.domain = domain_explicit_mz;
    sp.points = 4;
    sp.data = {1, 2, 3, 4};
    // A record in the explicit m/z domain is returned as done without any change.
    EXPECT_EQ(Process_Data(&sp), process_done);
    EXPECT_EQ(sp.data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(sp.domain, domain_explicit_mz);
}

// Quadrature data with a gain mismatch: real 2 cos, imaginary sin, with offsets on both. After
// the channel means are removed and the gains balanced, the signal is one complex exponential:
// one peak at the positive frequency and (nearly) nothing at its mirror.
TEST_F(ProcessChain, QuadratureChannelsAreCenteredAndBalanced)
{
    const int pairs = 256, cycles = 16;
    ScanParams sp;
    sp.detect_mode = detect_quadrature;
    sp.points = 2 * pairs;
    // Samples are stored as interleaved real and imaginary pairs.
    sp.data.resize(2 * pairs);
    for (int j = 0; j < pairs; ++j) {
        sp.data[2 * j] = float(7.0 + 2.0 * std::cos(2 * pi * cycles * j / pairs));
        sp.data[2 * j + 1] = float(-3.0 + std::sin(2 * pi * cycles * j / pairs));
    }
    process_settings.apodization = apod_none;
    process_settings.zero_fills = 0;
    ASSERT_EQ(Process_Data(&sp), process_done);
    ASSERT_EQ(popups_.log().size(), 1u);
    EXPECT_EQ(popups_.last().title, "Message");
    // The gain ratio of 2 is the real channel's amplitude 2 over the imaginary channel's amplitude
    // 1.
    EXPECT_EQ(popups_.last().text, "the gain ratio between the two channels (0/1) is: 2.000000\n");
    // applied_baseline reads 0 here, unlike the default of 1 for direct detection.
    EXPECT_EQ(sp.applied_baseline, 0);
    // The 256 complex pairs become 256 spectrum points.
    ASSERT_EQ(sp.points, pairs);
    // Zero frequency sits at the centre bin 128, so the tone is at 144 and its mirror at 112.
    const int c = pairs / 2;
    const float peak = sp.data[c + cycles];
    // This is amplitude 2 times the unwindowed sum of 256 samples, times 1e6/256, which is 2e6.
    EXPECT_NEAR(peak, 2.0e6, 20.0);
    EXPECT_LT(sp.data[c - cycles], 1e-4 * peak);
    EXPECT_LT(sp.data[c], 1e-4 * peak);
}

TEST_F(ProcessChain, SilentImaginaryChannelSkipsTheBalancing)
{
    ScanParams sp;
    sp.detect_mode = detect_quadrature;
    sp.points = 8;
    // The imaginary channel is all zeros, so balancing is skipped entirely; even the real
    // channel's mean stays in.
    sp.data = {1, 0, 3, 0, 5, 0, 7, 0};
    Balance_Channels(&sp);
    EXPECT_EQ(sp.data, (std::vector<float>{1, 0, 3, 0, 5, 0, 7, 0}));
    ASSERT_EQ(popups_.log().size(), 1u);
    EXPECT_NE(popups_.last().text.find("imaginary channel holds only zeros"), std::string::npos);
}

TEST(SplitRecords, QuadratureSpectrumSplitsIntoPositiveAndNegativeIons)
{
    ScanParams s, t;
    s.domain = domain_frequency;
    s.points = 4;
    // The spectrum a, b, c, d splits into b, a for the positive ions and c, d for the negative
    // ions. Both halves have their bandwidth halved, become direct detection, and keep the
    // calibration.
    s.data = {1, 2, 3, 4};  // a, b, c, d
    s.bandwidth = 500000;
    s.detect_mode = detect_quadrature;
    s.path = "/data/q.dat";
    s.cal_type = cal_three_term;
    s.cal_a = 11;
    s.cal_b = 22;
    s.cal_c = 33;
    s.trap_voltage = -2;
    // The target's old contents are replaced, not appended to.
    t.data = {9, 9, 9};
    split_quadrature_spectrum(&s, &t);
    EXPECT_EQ(s.data, (std::vector<float>{2, 1}));
    EXPECT_EQ(t.data, (std::vector<float>{3, 4}));
    for (const ScanParams* r : {&s, &t}) {
        EXPECT_EQ(r->points, 2);
        EXPECT_EQ(r->domain, domain_frequency);
        EXPECT_EQ(r->detect_mode, detect_direct);
        EXPECT_EQ(r->bandwidth, 250000);
        EXPECT_EQ(r->cal_type, cal_three_term);
        EXPECT_EQ(r->cal_c, 33);
        EXPECT_EQ(r->trap_voltage, -2);
    }
    EXPECT_EQ(s.path, "/data/q.dat--Positive Ions");
    EXPECT_EQ(t.path, "/data/q.dat--Negative Ions");
}

TEST(SplitRecords, ComplexTransientSplitsIntoRealAndImaginaryParts)
{
    PopupResponder popups;
    ScanParams s, t;
    s.detect_mode = detect_quadrature;
    s.points = 4;
    s.data = {1, -1, 2, -2};
    s.bandwidth = 1e6;
    s.ref_freq = 0;
    s.path = "p";
    // Even samples form the real part and odd samples the imaginary part; each half has its
    // bandwidth halved.
    ASSERT_EQ(split_complex_transient(&s, &t), 0);
    EXPECT_EQ(s.data, (std::vector<float>{1, 2}));
    EXPECT_EQ(t.data, (std::vector<float>{-1, -2}));
    EXPECT_EQ(s.bandwidth, 5e5);
    EXPECT_EQ(t.bandwidth, 5e5);
    EXPECT_EQ(s.detect_mode, detect_direct);
    EXPECT_EQ(s.path, "p--real part");
    EXPECT_EQ(t.path, "p--imaginary part");

    ScanParams h, u;
    h.detect_mode = detect_quadrature;
    // A nonzero reference frequency makes both halves detect_heterodyne_below, and the value is
    // copied to the second record.
    h.ref_freq = 80000;
    h.points = 4;
    h.data = {1, -1, 2, -2};
    ASSERT_EQ(split_complex_transient(&h, &u), 0);
    EXPECT_EQ(h.detect_mode, detect_heterodyne_below);
    EXPECT_EQ(u.detect_mode, detect_heterodyne_below);
    EXPECT_EQ(u.ref_freq, 80000);

    // Both a default record and a quadrature record in the frequency domain are refused with -1,
    // and their data is kept at its size.
    for (ScanParams bad : {ScanParams{}, [] {
                               ScanParams q;
                               q.detect_mode = detect_quadrature;
                               q.domain = domain_frequency;
                               return q;
                           }()}) {
        bad.data.assign(bad.points, 1.0f);
        ScanParams other;
        EXPECT_EQ(split_complex_transient(&bad, &other), -1);
        EXPECT_EQ(popups.last().text, "You can only split time domain complex data.");
        EXPECT_EQ(bad.data.size(), std::size_t(bad.points));
    }
}
