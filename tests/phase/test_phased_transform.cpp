/*
 * Checks the phased real transform and the steps around it against direct calculation. It covers
 * the packed half-spectrum layout (real holds bins 0 to n/2-1, imag[0] carries the Nyquist term),
 * its scaling, zero padding and inverse, the half windows and their start after the excitation,
 * the transfer-function division, and a synthetic chirp read back from a data file and phased by
 * the chirp model. Each test builds its own ScanParams, mostly through transient. The PhaseScratch
 * fixture supplies the scratch files, the console capture and the popups the assertions read.
 */
#include "phase/phased_transform.h"

#include "datafiles/tavix_reader.h"
#include "phase/excite_script.h"
#include "phase/phase_model.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"
#include "process/process_chain.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using PhasedTransform = PhaseScratch;

// Makes a record whose points equals its sample count, the state of a freshly acquired transient
// in these tests.
ScanParams transient(std::vector<float> x)
{
    ScanParams sp;
    sp.points = static_cast<int>(x.size());
    sp.data = std::move(x);
    return sp;
}

std::vector<float> pseudo_random(std::size_t n, uint32_t seed)
{
    std::vector<float> x(n);
    for (float& v : x) {
        // A linear congruential step on unsigned 32 bits, where wraparound is defined, so a given
        // seed always yields the same samples.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value in [0, 1); less 0.5, every sample lies in [-0.5,
        // 0.5).
        v = float((seed >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

}  // namespace

TEST_F(PhasedTransform, ImpulseInThePackedLayout)
{
    // Both scalings are checked: no_scale 1 leaves the raw sums, and 0 scales them, here to 500000
    // / 4 = 125000 for the unit impulse.
    for (const int no_scale : {1, 0}) {
        // A unit impulse has every bin equal to 1, so the expected spectrum is flat at the scale
        // s.
        ScanParams sp = transient({1, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_EQ(Fourier_Transform_Phased(&sp, no_scale), 0);
        const float s = no_scale ? 1.0f : 500000.0f / 4;
        // Eight real samples leave four complex bins.
        EXPECT_EQ(sp.points, 4);
        EXPECT_EQ(sp.real, (std::vector<float>{s, s, s, s}));
        EXPECT_EQ(sp.imag, (std::vector<float>{s, 0, 0, 0}));  // element 0: the Nyquist term
        EXPECT_EQ(sp.data.size(), 8u);                         // left for the caller to replace
    }
}

TEST_F(PhasedTransform, BinsOfTheDiscreteTransform)
{
    // Sizes from the smallest transform to a large one; the reference sum below costs n operations
    // per checked bin.
    for (const std::size_t n : {2u, 64u, 4096u}) {
        const std::vector<float> x = pseudo_random(n, 7);
        ScanParams sp = transient(x);
        ASSERT_EQ(Fourier_Transform_Phased(&sp, 1), 0);
        const std::size_t m = n / 2;
        ASSERT_EQ(sp.real.size(), m);
        // Every bin below 40, then every 97th, keeps the direct sum affordable at n = 4096; the
        // Nyquist bin k = m is reached for n = 2 and 64 but not on the grid at 4096.
        for (std::size_t k = 0; k <= m; k += (k < 40 ? 1 : 97)) {
            std::complex<double> want = 0;
            // k * j is reduced modulo n before the angle is formed, so the angle stays below 2 pi
            // and keeps its precision for large n.
            for (std::size_t j = 0; j < n; ++j)
                want += double(x[j]) *
                        std::polar(1.0, -2 * std::numbers::pi * double(k * j % n) / double(n));
            // Float rounding grows with the length of the sums, so the tolerance scales with
            // sqrt(n): 0.0064 at n = 4096.
            const double tol = 1e-4 * std::sqrt(double(n));
            // The Nyquist bin is real and is stored in imag[0].
            if (k == m) {
                EXPECT_NEAR(sp.imag[0], want.real(), tol) << n;
            } else {
                EXPECT_NEAR(sp.real[k], want.real(), tol) << n << " " << k;
                // Bin 0 is real as well, and its imaginary slot holds the Nyquist term, so 0 is
                // compared instead.
                EXPECT_NEAR(k == 0 ? 0.0 : sp.imag[k], want.imag(), tol) << n << " " << k;
            }
        }
    }
}

TEST_F(PhasedTransform, ForwardThenInverseGivesNTimesTheInput)
{
    struct Case {
        std::size_t acquired, transformed;
    };
    // A count that is not a power of two is padded with zeros first.
    for (const Case c : {Case{8, 8}, Case{1 << 14, 1 << 14}, Case{6, 8}, Case{1000, 1024}}) {
        SCOPED_TRACE(c.acquired);
        const std::vector<float> x = pseudo_random(c.acquired, 3);
        ScanParams sp = transient(x);
        ASSERT_EQ(Fourier_Transform_Phased(&sp, 1), 0);
        // points now counts complex bins, half the padded length; stored_points keeps the acquired
        // count only when padding took place, e.g. 1000 for a 1024-point transform.
        EXPECT_EQ(sp.points, int(c.transformed / 2));
        EXPECT_EQ(sp.stored_points, c.acquired == c.transformed ? 0 : int(c.acquired));
        // Clearing the console leaves only the inverse's messages for the checks below.
        console_clear();
        ASSERT_EQ(InvFourier_Transform_Phased(&sp), 0);
        ASSERT_EQ(sp.points, int(c.transformed));
        ASSERT_EQ(sp.data.size(), c.transformed);
        EXPECT_EQ(sp.real.size(), c.transformed / 2);  // the halves stay
        // The inverse is not normalised, so each sample comes back multiplied by the transformed
        // length and the padded tail comes back as zeros; the tolerance grows with that factor.
        for (std::size_t i = 0; i < c.transformed; ++i)
            EXPECT_NEAR(sp.data[i], i < c.acquired ? c.transformed * x[i] : 0.0f,
                        2e-5 * c.transformed)
                << i;
        char line[80];
        std::snprintf(line, sizeof line, "Performing Intel Real InvFFT with data count = %zu",
                      c.transformed);
        EXPECT_TRUE(console_has(line));
        EXPECT_TRUE(console_has("Finished ReFFT"));
    }
}

TEST_F(PhasedTransform, RefusalsAndTimingLine)
{
    // Records popups so the refusal's dialog title can be checked.
    PopupResponder popups;
    ScanParams one = transient({3});
    // A single sample cannot be transformed: the call returns -1 and leaves points and the halves
    // untouched.
    EXPECT_EQ(Fourier_Transform_Phased(&one, 0), -1);
    EXPECT_EQ(one.points, 1);
    EXPECT_TRUE(one.real.empty());
    EXPECT_EQ(popups.last().title, "Operator Error");
    ScanParams empty;
    empty.points = 4;
    // An inverse with no halves to read is refused, and data stays empty.
    EXPECT_EQ(InvFourier_Transform_Phased(&empty), -1);
    EXPECT_TRUE(empty.data.empty());

    // fft_timing is global; it is restored before the assertions so later tests see the saved
    // value.
    const int saved = process_settings.fft_timing;
    process_settings.fft_timing = 1;
    ScanParams sp = transient(pseudo_random(16, 1));
    Fourier_Transform_Phased(&sp, 0);
    InvFourier_Transform_Phased(&sp);
    process_settings.fft_timing = saved;
    int timings = 0;
    // rfind at position 0 tests that a line starts with the prefix; one timing line is expected
    // from the forward call and one from the inverse.
    for (const std::string& l : console_lines())
        timings += l.rfind("The FFT took ", 0) == 0 && l.find("  seconds") != std::string::npos;
    EXPECT_EQ(timings, 2);
}

TEST_F(PhasedTransform, HalfWindows)
{
    struct Case {
        const char* name;
        int kind;
        int points, stored;
        std::size_t samples;
        std::vector<double> want;  // the data after the window
    };
    // Kind 2 at five points matches 0.54 + 0.46 cos(pi i / 4), e.g. 0.54 + 0.46 * 0.7071 = 0.8653
    // at i = 1. A nonzero stored_points within the array limits the window to those samples.
    // Otherwise the window spans points, as the last two cases show with lengths 3 and 4. Kind 4
    // is refused and leaves the ones.
    const Case cases[] = {
        {"half Hamming", 2, 5, 0, 5, {1, 0.8653, 0.54, 0.2147, 0.08}},
        {"half Hann", 1, 5, 0, 5, {0.9698, 0.75, 0.4132, 0.1170, 0}},
        {"half Blackman-Harris ends at 0.006", 3, 3, 0, 3, {1, 0.424 - 0.079, 0.006}},
        {"another kind", 4, 5, 0, 5, {1, 1, 1, 1, 1}},
        {"stored_points 3 of 8", 2, 8, 3, 8, {1, 0.54, 0.08, 1, 1, 1, 1, 1}},
        // After a transform stored_points can name more samples than the array holds.
        {"stored_points beyond the array", 2, 3, 6, 3, {1, 0.54, 0.08}},
        {"acquired count beyond the transformed array", 2, 4, 7, 4, {1, 0.77, 0.31, 0.08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanParams sp;
        sp.points = c.points;
        sp.stored_points = c.stored;
        // All ones, so each sample ends as the window's own value.
        sp.data.assign(c.samples, 1.0f);
        EXPECT_EQ(HalfApod(&sp, c.kind, 0), c.kind == 4 ? -1 : 0);
        ASSERT_EQ(sp.data.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(sp.data[i], c.want[i], 5e-5) << i;
    }
}

TEST_F(PhasedTransform, HalfWindowAfterTheExcitation)
{
    // The excitation event's time 4 us at 1 MHz: samples 0 .. 7 keep their values.
    ScanParams phased;
    // The bandwidth turns the scripted event time into the sample where the window starts.
    phased.bandwidth = 1e6;
    phased.path = write("excite.dat", "TAVIX Data File v4\nevent: 1\ntime: 0.000004\nexcite:\n"
                                      "emode: chirp\ndetect:\nData:\n");
    ScanParams sp;
    sp.points = 16;
    sp.data.assign(16, 1.0f);
    // Copied before windowing, so whole gets the same window from sample 0 as a reference.
    ScanParams whole = sp;
    PopupResponder popups;
    // Switch 1 starts the window after the excitation; switch 0 starts it at the first sample.
    ASSERT_EQ(HalfApod(&sp, 2, 1, &phased), 0);
    ASSERT_EQ(HalfApod(&whole, 2, 0, &phased), 0);
    // Past the kept samples the values equal the whole window's at the same index, so the window
    // is not restarted at the excitation; its head is skipped.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sp.data[i], i < 8 ? 1.0f : whole.data[i]) << i;
    // Kind 1 ignores the switch.
    ScanParams hann = sp;
    hann.data.assign(16, 1.0f);
    ASSERT_EQ(HalfApod(&hann, 1, 1, &phased), 0);
    // The Hann window already lowers sample 3, which kind 2 with switch 1 kept at 1.
    EXPECT_LT(hann.data[3], 1.0f);
    EXPECT_TRUE(popups.log().empty());
    // A file error (time -1) starts the window at the first sample, never before the array.
    phased.path = path("missing.dat");
    sp.data.assign(16, 1.0f);
    ASSERT_EQ(HalfApod(&sp, 2, 1, &phased), 0);
    // The read failure is reported once, and the window still runs as the whole one.
    EXPECT_EQ(sp.data, whole.data);
    EXPECT_EQ(popups.count("File Input Error"), 1);
}

TEST_F(PhasedTransform, TransferFunctionReplacesBothRecords)
{
    // The response is the stimulus times -2, so each bin's ratio has magnitude 2 and phase pi.
    ScanParams response = transient(pseudo_random(16, 5));
    ScanParams stimulus = response;
    for (float& v : response.data)
        v *= -2.0f;
    // Both records are replaced, the response by magnitudes and the stimulus by phases, each with
    // half of the 16 samples.
    ASSERT_EQ(TryNIAA(&response, &stimulus, 16, 1e-6), 0);
    EXPECT_EQ(response.points, 8);
    EXPECT_EQ(stimulus.points, 8);
    ASSERT_EQ(response.data.size(), 8u);
    ASSERT_EQ(stimulus.data.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(response.data[k], 2.0, 1e-5);
        // The phase pi may come out as +pi or -pi, hence fabs.
        EXPECT_NEAR(std::fabs(stimulus.data[k]), std::numbers::pi, 1e-5);
    }
}

TEST_F(PhasedTransform, SyntheticChirpPhasesIntoPositiveAbsorptionPeaks)
{
    // 2^16 samples are written to a data file and read back, so the model's parameters come from
    // the file's own script.
    const SyntheticChirp chirp = standard_chirp(1 << 16);
    const std::string file = path("chirp.dat");
    ASSERT_TRUE(write_chirp_file(file, chirp));
    PopupResponder popups;
    ScanParams sp;
    ASSERT_EQ(Get_Tavix_Data(file, &sp), 0);
    ASSERT_EQ(sp.points, chirp.points);
    ASSERT_EQ(sp.bandwidth, chirp.bandwidth);

    // The model's parameters from the file's own script.
    ChirpPhaseModel m;
    // GetExciteTime returns the pre-excitation time and fills the model's frequencies, sweep rate
    // and delay.
    ASSERT_EQ(
        GetExciteTime(sp, &m.final_freq, &m.initial_freq, &m.sweep_rate, &m.delay, nullptr, 0),
        chirp.pre_excite);
    EXPECT_EQ(m.final_freq, chirp.model.final_freq);
    EXPECT_EQ(m.initial_freq, chirp.model.initial_freq);
    EXPECT_EQ(m.sweep_rate, chirp.model.sweep_rate);
    EXPECT_NEAR(m.delay, chirp.model.delay, 1e-12);
    // The constant is not read from the file, so the synthetic model's constant is used.
    m.constant = chirp.model.constant;

    ASSERT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    // After the transform points is the bin count, so df is the spacing of the complex bins.
    const double df = sp.bandwidth / sp.points;
    ASSERT_DOUBLE_EQ(df, chirp.bin_width());
    for (const ChirpLine& line : chirp.lines) {
        const int i = chirp.bin_of(line.freq);
        const double phi = chirp_phase(i * df, m);
        const double a = absorption_value(sp.real[i], sp.imag[i], phi);
        const double mag = std::hypot(double(sp.real[i]), double(sp.imag[i]));
        // Positive absorption within 1% of the magnitude means the model phase turns nearly all of
        // the line's energy into absorption.
        EXPECT_GT(a, 0) << line.freq;
        EXPECT_NEAR(a, mag, 0.01 * mag) << line.freq;
        // The apex: its neighbours' absorption is lower.
        EXPECT_LT(absorption_value(sp.real[i - 1], sp.imag[i - 1], chirp_phase((i - 1) * df, m)),
                  a);
        EXPECT_LT(absorption_value(sp.real[i + 1], sp.imag[i + 1], chirp_phase((i + 1) * df, m)),
                  a);
        // A wrong constant turns the peak away.
        EXPECT_LT(absorption_value(sp.real[i], sp.imag[i], phi + std::numbers::pi / 2), 0.5 * mag);
    }
    EXPECT_TRUE(popups.log().empty());
}
