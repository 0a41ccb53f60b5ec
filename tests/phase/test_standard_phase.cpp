#include "phase/standard_phase.h"

#include "phase/phase_fixer.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180.0;

// A chirp with lines every 5 kHz over its band, whose phases carry the extra-point shift of the
// standard phasing (1 / bandwidth) and, beyond the model, the residual `slope` f.
SyntheticChirp band_chirp(double low, double high, double slope = 0)
{
    SyntheticChirp c = standard_chirp(1 << 16);
    c.lines.clear();
    const double first = std::min(low, high) + 12000, end = std::max(low, high) - 10000;
    for (int i = 0; first + 5000.0 * i < end; ++i)
        c.lines.push_back({first + 5000.0 * i, 1.0 + 0.25 * (i % 4)});
    // -2 pi f (t_d - t_s): a shift of slope / (2 pi) more turns the phase by slope f.
    c.model.shift = 1.0 / c.bandwidth + slope / (2.0 * pi);
    return c;
}

class StandardPhase : public PhaseScratch {
protected:
    // Writes the chirp as a data file whose script carries `script` (the chirp's own by
    // default) and returns the record as the reader gives it.
    ScanParams chirp(const SyntheticChirp& c, const std::string& script = {})
    {
        const std::string p = path("chirp.dat");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fprintf(f,
                     "TAVIX Data File v4\nData Points: %d\nBandwidth: %.9g\nStorage Type: float\n",
                     c.points, c.bandwidth);
        std::fputs((script.empty() ? chirp_script(c) : script).c_str(), f);
        std::fputs("Data:\n", f);
        const std::vector<float> x = chirp_transient(c);
        std::fwrite(x.data(), sizeof(float), x.size(), f);
        std::fclose(f);
        ScanParams sp = chirp_record(c);
        sp.path = p;
        return sp;
    }

    // The spectrum index of each line after the standard chain (one zero fill: twice the
    // transient's bin).
    static std::vector<int> line_points(const SyntheticChirp& c)
    {
        std::vector<int> at;
        for (const ChirpLine& l : c.lines)
            at.push_back(2 * c.bin_of(l.freq));
        return at;
    }

    static void expect_positive_peaks(const ScanParams& sp, const SyntheticChirp& c)
    {
        const float top = *std::max_element(sp.data.begin(), sp.data.end());
        for (const int k : line_points(c)) {
            // The apex is the largest value near the line, and well above zero.
            float apex = sp.data[std::size_t(k)];
            for (int j = k - 2; j <= k + 2; ++j)
                apex = std::max(apex, sp.data[std::size_t(j)]);
            EXPECT_EQ(apex, sp.data[std::size_t(k)]) << "line at " << k;
            EXPECT_GT(apex, 0.2f * top) << "line at " << k;
        }
    }
};

}  // namespace

TEST_F(StandardPhase, ChirpBecomesAnAbsorptionSpectrum)
{
    SyntheticChirp c = band_chirp(300000, 700000);
    c.model.initial_freq = 300000;
    c.model.final_freq = 700000;
    // About the low frequency the model differs from the synthetic's by pi (fH^2 - fL^2) / R,
    // here 4000 pi: the zero-order angle is the chirp's own constant.
    c.model.constant = 144 * degree;
    ScanParams sp = chirp(c);
    int made_current = 0;
    StandardPhaseHooks hooks;
    hooks.make_phased_current = [&] { ++made_current; };
    StandardPhaseResult r;
    ASSERT_EQ(StandardPhaseSingle(&sp, {}, hooks, &r), standard_phase_done);

    EXPECT_EQ(made_current, 1);
    const int m = c.points;  // one zero fill, then half as many spectrum points
    EXPECT_EQ(sp.points, m);
    EXPECT_EQ(sp.domain, domain_frequency);
    EXPECT_EQ(sp.applied_truncations, 0);
    EXPECT_EQ(sp.applied_zerofills, 1);
    EXPECT_EQ(sp.data.size(), std::size_t(m));
    ASSERT_EQ(sp.phase.size(), std::size_t(m));
    EXPECT_EQ(sp.sed, 1);
    EXPECT_EQ(sp.phased_count, m);
    EXPECT_EQ(phasing_mode, 1);

    EXPECT_EQ(r.degrees, 144);
    EXPECT_EQ(sp.zero_degrees, 189);
    EXPECT_NEAR(sp.phase_zero, 189 * degree, 1e-12);
    EXPECT_GT(r.score, 0);
    EXPECT_DOUBLE_EQ(r.low_freq, 300000);
    EXPECT_DOUBLE_EQ(r.high_freq, 700000);
    EXPECT_DOUBLE_EQ(r.sweep_rate, 100);
    EXPECT_DOUBLE_EQ(r.delay, 0.002);
    const double df = c.bandwidth / m;
    EXPECT_EQ(r.first, int(std::floor(300000 / df)));
    EXPECT_EQ(r.last, int(std::ceil(700000 / df)));
    EXPECT_GT(r.threshold, 0);
    EXPECT_DOUBLE_EQ(sp.phase_threshold, r.threshold);

    // The kept phase: the model about fL with the delay from the sweep's start, plus the angle.
    ChirpPhaseModel model;
    model.initial_freq = 300000;
    model.sweep_rate = 100;
    model.delay = 0.002;
    model.duration = 0.004;
    model.shift = 1.0 / c.bandwidth;
    for (const int k : {0, 1000, r.first, 30000, m - 1})
        EXPECT_NEAR(sp.phase[std::size_t(k)], chirp_phase_alternate(k * df, model) + 144 * degree,
                    1e-6)
            << k;
    expect_positive_peaks(sp, c);

    for (const char* line : {"targetfreq1 = 420000.000000.", "targetfreq2 = 500000.000000.",
                             "targetfreq3 = 580000.000000.", "Half Han Apod4",
                             "usedelayf4 = ", "2. Aterm = ", "Thread Phasing started",
                             " Initfreq = 300000.000000, Finalfreq = 700000.000000.",
                             "threesigma = 1.000000.", "correctroll for phased data1."})
        EXPECT_TRUE(console_has(line)) << line;

    // A phase block from the file keeps its zero order.
    ScanParams again = chirp(c);
    again.phase_params = 1;
    again.phase_zero = 0.25;
    again.zero_degrees = 7;
    ASSERT_EQ(StandardPhaseSingle(&again, {}, {}, nullptr), standard_phase_done);
    EXPECT_EQ(again.phase_zero, 0.25);
    EXPECT_EQ(again.zero_degrees, 7);
}

TEST_F(StandardPhase, DownwardSweepNegatesTheRate)
{
    // The script names lowfreq 600 kHz above highfreq 100 kHz with a positive rate; the model
    // runs with the rate negated over the band 100 .. 600 kHz.
    SyntheticChirp c = band_chirp(600000, 100000);
    c.model.initial_freq = 600000;
    c.model.final_freq = 100000;
    c.model.sweep_rate = -100;
    SyntheticChirp named = c;
    named.model.sweep_rate = 100;
    ScanParams sp = chirp(c, chirp_script(named));
    StandardPhaseResult r;
    ASSERT_EQ(StandardPhaseSingle(&sp, {}, {}, &r), standard_phase_done);
    EXPECT_DOUBLE_EQ(r.sweep_rate, -100);
    const double df = c.bandwidth / sp.points;
    EXPECT_EQ(r.first, int(std::floor(100000 / df)));
    EXPECT_EQ(r.last, int(std::ceil(600000 / df)));
    expect_positive_peaks(sp, c);
}

TEST(StandardPhaseBand, HeldToTheSpectrum)
{
    struct Case {
        double low, high, rate;
        int m;
        double want_rate;
        int first, last;
    };
    for (const Case& k :
         {Case{300000, 700000, 50, 1000000, 50, 300000, 700000},
          Case{700000, 300000, 50, 1000000, -50, 300000, 700000},
          Case{300000, 300000, 50, 1000000, -50, 300000, 300000},
          Case{300000.5, 2e6, 50, 1000000, 50, 300000, 1000000}, Case{-5, 10, 1, 100, 1, 0, 10}}) {
        const StandardBand b = standard_phase_band(k.low, k.high, k.rate, 1.0, k.m);
        EXPECT_EQ(b.rate, k.want_rate) << k.low;
        EXPECT_EQ(b.first, k.first) << k.low;
        EXPECT_EQ(b.last, k.last) << k.low;
    }
}

TEST_F(StandardPhase, MissingExcitationIsAskedFor)
{
    // A script without a chirp: the five questions give the excitation.
    SyntheticChirp c = band_chirp(100000, 600000);
    ScanParams sp = chirp(c, "event: 1\nlabel:Quench\ntime: 0.001\nendevent:\n");
    PopupResponder popups;
    for (const char* a : {"100", "600", "100", "2", "T"})
        popups.prompt(a);
    StandardPhaseResult r;
    ASSERT_EQ(StandardPhaseSingle(&sp, {}, {}, &r), standard_phase_done);
    EXPECT_EQ(popups.count("Please provide the necessary phasing parameters"), 5);
    EXPECT_DOUBLE_EQ(r.low_freq, 100000);
    EXPECT_DOUBLE_EQ(r.high_freq, 600000);
    EXPECT_DOUBLE_EQ(r.delay, 0.002);
    expect_positive_peaks(sp, c);
}

TEST_F(StandardPhase, NoSweepRateLeavesTheTransient)
{
    SyntheticChirp c = band_chirp(100000, 600000);
    SyntheticChirp named = c;
    named.model.sweep_rate = 0;
    const std::string script = chirp_script(named);
    {
        // Asked, and answered with a rate of 0 again.
        ScanParams sp = chirp(c, script);
        const ScanParams before = sp;
        PopupResponder popups;
        for (const char* a : {"100", "600", "0", "2", "T"})
            popups.prompt(a);
        EXPECT_EQ(StandardPhaseSingle(&sp, {}, {}, nullptr), standard_phase_insufficient);
        EXPECT_EQ(popups.count("Insufficient information to phase data."), 1);
        EXPECT_EQ(sp.data, before.data);
        EXPECT_EQ(sp.points, before.points);
        EXPECT_EQ(sp.domain, before.domain);
        EXPECT_EQ(sp.applied_zerofills, before.applied_zerofills);
        EXPECT_TRUE(sp.phase.empty());
    }
    {
        // Unattended: nobody is asked, the message goes to the standard-I/O window.
        ScanParams sp = chirp(c, script);
        const std::vector<float> before = sp.data;
        PopupResponder popups;
        StandardPhaseSettings s;
        s.unattended = true;
        EXPECT_EQ(StandardPhaseSingle(&sp, s, {}, nullptr), standard_phase_insufficient);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_TRUE(console_has("Insufficient information to phase data."));
        EXPECT_EQ(sp.data, before);
    }
    {
        // Another run holds the worker slots.
        ScanParams sp = chirp(c);
        const std::vector<float> before = sp.data;
        PopupResponder popups;
        ThreadSlotLock other("another search");
        EXPECT_EQ(StandardPhaseSingle(&sp, {}, {}, nullptr), standard_phase_refused);
        EXPECT_EQ(popups.count("another search"), 1);
        EXPECT_EQ(sp.data, before);
    }
}

TEST_F(StandardPhase, SectionsFollowAResidualSlope)
{
    // A linear residual that "Use D" would take into the model, one line in the middle of each of
    // ten sections. The section score (energy above the threshold) is nearly flat about its best
    // angle for sampled lines, so single angles scatter about the slope line; their trend follows
    // it, and Batch Calculate leaves every peak positive.
    const double slope = 4e-6;
    SyntheticChirp c = band_chirp(100000, 600000, slope);
    c.lines.clear();
    c.decay = 3.0 * c.points / (2.0 * c.bandwidth);
    for (int i = 0; i < 10; ++i)
        c.lines.push_back({125000.0 + 50000.0 * i, 1.0 + 0.1 * i});

    // The least-squares slope of the section angles against their centre frequencies.
    auto fitted_slope = [](ScanParams& sp, const StandardPhaseResult& r) {
        PhaseSections s;
        EXPECT_EQ(divide_phase_sections(r.first, r.last, 10, 8192, true, sp.points, &s), 0);
        PhaseSectionSettings settings;
        settings.threshold = sp.phase_threshold;
        std::vector<double> angles;
        ThreadSlotLock slots("phase fixer test");
        EXPECT_EQ(ThreadedPhaseSections(slots, &sp, s, settings, {}, &angles), sections_done);
        double mx = 0, my = 0;
        for (int i = 0; i < s.count; ++i) {
            EXPECT_GT(angles[std::size_t(i)], kNoSectionAngle) << i;
            mx += section_centre(s, i) * sp.bandwidth / sp.points / s.count;
            my += angles[std::size_t(i)] / s.count;
        }
        double sxy = 0, sxx = 0;
        for (int i = 0; i < s.count; ++i) {
            const double dx = section_centre(s, i) * sp.bandwidth / sp.points - mx;
            sxy += dx * (angles[std::size_t(i)] - my);
            sxx += dx * dx;
        }
        return sxy / sxx;
    };
    ScanParams sp = chirp(c);
    StandardPhaseResult r;
    ASSERT_EQ(StandardPhaseSingle(&sp, {}, {}, &r), standard_phase_done);
    EXPECT_NEAR(fitted_slope(sp, r), slope, 0.25 * slope);
    expect_positive_peaks(sp, c);

    // With the slope in the model the residual is gone.
    ScanParams with_d = chirp(c);
    StandardPhaseSettings use_d;
    use_d.slope = slope;
    ASSERT_EQ(StandardPhaseSingle(&with_d, use_d, {}, &r), standard_phase_done);
    EXPECT_NEAR(fitted_slope(with_d, r), 0.0, 0.25 * slope);
    expect_positive_peaks(with_d, c);
}
