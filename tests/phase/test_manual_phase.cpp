// Manual phasing on the records: the re-phasing of stored transform halves under the five
// abscissa modes, its range, partner slope and flip; the digit fields; the excitation
// calculators; and the companion panel's Iterate on a synthetic chirp.
#include "phase/manual_phase.h"

#include "phase/phase_scoring.h"
#include "phase/phased_transform.h"
#include "phase_scratch.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A record of m points holding known halves (and data that a re-phasing must overwrite).
ScanParams halves_record(int m, double bandwidth)
{
    // Halves cycle with periods 7 and 5 so neighbouring points differ; data starts at 9 so any
    // entry a re-phasing skips still shows.
    ScanParams sp;
    sp.points = m;
    sp.bandwidth = bandwidth;
    sp.domain = domain_frequency;
    for (int i = 0; i < m; ++i) {
        sp.real.push_back(static_cast<float>(1.0 + 0.25 * (i % 7)));
        sp.imag.push_back(static_cast<float>(0.5 - 0.125 * (i % 5)));
    }
    sp.data.assign(static_cast<std::size_t>(m), 9.0f);
    return sp;
}

ScanParams partner_record(int m)
{
    // The partner has no halves, only data at 7, so untouched entries stay visible after it
    // receives slopes.
    ScanParams sp;
    sp.points = m;
    sp.data.assign(static_cast<std::size_t>(m), 7.0f);
    return sp;
}

float absorption(const ScanParams& sp, int i, double phi)
{
    // The expected phased value real·cos φ − imag·sin φ, with which each re-phased data entry is
    // compared.
    return static_cast<float>(sp.real[std::size_t(i)] * std::cos(phi) -
                              sp.imag[std::size_t(i)] * std::sin(phi));
}

class ManualPhase : public PhaseScratch {};

}  // namespace

TEST_F(ManualPhase, LimitPhasesOnlyTheRangeAndZeroesBothEntriesElsewhere)
{
    ScanParams sp = halves_record(400, 400000.0);
    ScanParams partner = partner_record(400);
    ManualPhaseSettings s;
    s.second = 2.0;
    s.exponent2 = -9;
    s.first = 3.0;
    s.exponent = -5;
    s.zero = 0.7;
    s.pivot = 150;
    s.final_khz = 20;
    s.limit = 1;
    s.process1 = 100;
    s.process2 = 200;
    // Mantissa and exponent pairs give 2e-9 and 3e-5; zero is 0.7 rad; only [100, 200) is phased
    // because limit is set.
    ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
    // manual_phase_at gives the expected phase at point i for 400 points over 400000 Hz.
    auto phi = [&](int i) { return manual_phase_at(s, i, 400, 400000.0); };
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        if (i < 100 || i >= 200) {
            EXPECT_EQ(sp.data[std::size_t(i)], 0.0f);
            EXPECT_EQ(partner.data[std::size_t(i)], 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(sp.data[std::size_t(i)], absorption(sp, i, phi(i)));
        // The partner holds the phase step to the next point, but the range's last two points, 198
        // and 199, hold the phase itself.
        const double slope = i < 198 ? phi(i) - phi(i + 1) : phi(i);
        EXPECT_FLOAT_EQ(partner.data[std::size_t(i)], static_cast<float>(slope));
    }
    // The phase terms of the record.
    EXPECT_DOUBLE_EQ(sp.phase_zero, 0.7);
    // 0.7 rad is about 40.1 degrees, stored as the whole 40.
    EXPECT_EQ(sp.zero_degrees, 40);
    EXPECT_NEAR(sp.phase_first, 3e-5, 1e-18);
    EXPECT_NEAR(sp.phase_second, 2e-9, 1e-22);
    EXPECT_EQ(sp.phase_intercept, 150);
}

TEST_F(ManualPhase, TheFiveAbscissaModes)
{
    // 8 points over 800 Hz: 100 Hz a point; pivot 3, the extra point on, F = 200 Hz.
    const int m = 8;
    // df is bw / m = 100 Hz, and e / bw is the extra point, 1/800.
    const double bw = 800.0, df = 100.0, p = 3, e = 1, f = 200.0;
    struct Mode {
        int mode;
        std::function<double(int)> h, g;
    };
    // h is the abscissa behind the second-order term and g the one behind the first-order term;
    // modes 1 to 3 count from the final frequency F less the extra point, 4 and 5 from the pivot
    // in opposite directions, and mode 0 matches mode 5.
    const Mode modes[] = {
        {1, [&](int i) { return ((p + i) - e / bw) * df - f; }, [&](int i) { return i * df; }},
        {2, [&](int i) { return ((p - i) - e / bw) * df - f; },
         [&](int i) { return (i - p) * df; }},
        {3, [&](int i) { return i * df - e / bw - f; }, [&](int i) { return i * df; }},
        {4, [&](int i) { return (i - p) * df; }, [&](int i) { return (i - p) * df; }},
        {5, [&](int i) { return (p - i) * df; }, [&](int i) { return (p - i) * df; }},
        {0, [&](int i) { return (p - i) * df; }, [&](int i) { return (p - i) * df; }},
    };
    // a and b match the mantissa and exponent pairs set below; c is the zero-order phase in
    // radians.
    const double a = 1.5e-5, b = 2.5e-3, c = -0.4;
    for (const Mode& md : modes) {
        SCOPED_TRACE(md.mode);
        ScanParams sp = halves_record(m, bw);
        ScanParams partner = partner_record(m);
        ManualPhaseSettings s;
        s.second = 1.5;
        s.exponent2 = -5;
        s.first = 2.5;
        s.exponent = -3;
        s.zero = c;
        s.pivot = 3;
        s.extra_point = 1;
        s.final_khz = 0.2;
        s.mode = md.mode;
        ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
        auto phi = [&](int i) {
            // sigma flips the first-order sign below the pivot; in mode 4 at i = 5, h = g = 200
            // and φ = 1.5e-5·40000 − 2.5e-3·200 − 0.4 = −0.3.
            const double sigma = i < p ? -1.0 : 1.0;
            return a * md.h(i) * md.h(i) - sigma * b * md.g(i) + c;
        };
        for (int i = 0; i < m; ++i) {
            EXPECT_NEAR(sp.data[std::size_t(i)], absorption(sp, i, phi(i)), 1e-5) << i;
            // With no limit the range is the whole record, so points 6 and 7 of 8 hold the phase
            // itself.
            const double slope = i < m - 2 ? phi(i) - phi(i + 1) : phi(i);
            EXPECT_NEAR(partner.data[std::size_t(i)], slope, 1e-5) << i;
        }
    }
}

TEST_F(ManualPhase, ExponentsScaleTheMantissas)
{
    ScanParams sp = halves_record(16, 16000.0);
    ManualPhaseSettings s;
    s.first = 2.5;
    s.exponent = -3;
    s.second = 4.0;
    s.exponent2 = 2;
    // The partner may be null; only the record is written.
    ASSERT_EQ(manual_rephase(&sp, nullptr, s), manual_phase_done);
    // 2.5·10⁻³ = 0.0025 and 4·10² = 400.
    EXPECT_DOUBLE_EQ(sp.phase_first, 0.0025);
    EXPECT_DOUBLE_EQ(sp.phase_second, 400.0);
}

TEST_F(ManualPhase, FlipNegatesEveryTimeAndDoesNotToggle)
{
    ScanParams sp = halves_record(32, 32000.0);
    ScanParams partner = partner_record(32);
    ManualPhaseSettings s;
    s.first = 1.0;
    s.exponent = -4;
    s.zero = 0.3;
    ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
    const std::vector<float> plain = sp.data, plain_slope = partner.data;
    s.flip = 1;
    // Both flipped runs give the exact negation of the unflipped one, so each run starts from the
    // stored halves rather than from the last data.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(sp.data[i], -plain[i]) << run << " " << i;
            EXPECT_EQ(partner.data[i], -plain_slope[i]) << run << " " << i;
        }
    }
}

TEST_F(ManualPhase, RangesAndPartnersAreHeldToWhatTheRecordsHold)
{
    // A limit far outside the spectrum is clamped; a smaller partner is written to its own
    // count only (the sanitizer sees any write past it).
    ScanParams sp = halves_record(64, 64000.0);
    ScanParams partner = partner_record(10);
    // The capacity then matches the 10 entries, so the sanitizer catches any write past index 9.
    partner.data.shrink_to_fit();
    ManualPhaseSettings s;
    s.zero = 1.0;
    s.limit = 1;
    // A range of -50 to 2^30 is clamped to the whole record, so both end points are phased; the
    // pivot lies far below the spectrum.
    s.process1 = -50;
    s.process2 = 1 << 30;
    s.flip = 1;
    s.pivot = -1000000;
    ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
    ASSERT_EQ(partner.data.size(), 10u);
    EXPECT_NE(sp.data[0], 0.0f);
    EXPECT_NE(sp.data[63], 0.0f);
    // Entry 9 is not among the range's last two, so it holds the flipped step φ(9) − φ(10), though
    // point 10 lies beyond the partner.
    EXPECT_FLOAT_EQ(partner.data[9], static_cast<float>(-(manual_phase_at(s, 9, 64, 64000.0) -
                                                          manual_phase_at(s, 10, 64, 64000.0))));
    // An empty limited range zeroes everything.
    s.process1 = 40;
    // Start 40 above end 20 leaves an empty range, so the record and the partner are zeroed
    // throughout.
    s.process2 = 20;
    s.flip = 0;
    ASSERT_EQ(manual_rephase(&sp, &partner, s), manual_phase_done);
    EXPECT_TRUE(std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(
        std::all_of(partner.data.begin(), partner.data.end(), [](float v) { return v == 0; }));
}

TEST_F(ManualPhase, WithoutHalvesNothingChanges)
{
    // A transient chirp record has data but no halves.
    ScanParams transient = chirp_record(standard_chirp(1 << 10));
    ScanParams partner = partner_record(1 << 10);
    const std::vector<float> before = transient.data;
    ManualPhaseSettings s;
    s.zero = 1.0;
    // With no halves the data, phase_zero and partner all keep their values.
    EXPECT_EQ(manual_rephase(&transient, &partner, s), manual_phase_no_halves);
    EXPECT_EQ(transient.data, before);
    EXPECT_EQ(transient.phase_zero, 0.0);
    EXPECT_TRUE(
        std::all_of(partner.data.begin(), partner.data.end(), [](float v) { return v == 7.0f; }));
    // Halves shorter than the points are not halves of this spectrum.
    ScanParams short_halves = halves_record(16, 1000.0);
    // 16 halves cannot serve 32 points.
    short_halves.points = 32;
    EXPECT_EQ(manual_rephase(&short_halves, nullptr, s), manual_phase_no_halves);
    EXPECT_EQ(manual_rephase(nullptr, nullptr, s), manual_phase_no_halves);
}

TEST_F(ManualPhase, DigitFieldsCarryTheSignOfTheValue)
{
    // Each field keeps the value's sign, so -0.05 gives only a negative hundredths, and 12.3456
    // rounds to 12.346, giving thousandths 6.
    const struct {
        double v;
        DecimalDigits d;
    } cases[] = {
        {-1.234, {-1, -2, -3, -4}}, {1.234, {1, 2, 3, 4}},  {2.5, {2, 5, 0, 0}},
        {0.0, {0, 0, 0, 0}},        {-0.05, {0, 0, -5, 0}}, {12.3456, {12, 3, 4, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        const DecimalDigits d = decimal_digits(c.v);
        EXPECT_EQ(d.integer, c.d.integer);
        EXPECT_EQ(d.tenths, c.d.tenths);
        EXPECT_EQ(d.hundredths, c.d.hundredths);
        EXPECT_EQ(d.thousandths, c.d.thousandths);
        // digits_value rebuilds the value rounded to thousandths.
        EXPECT_NEAR(digits_value(d), std::round(c.v * 1000) / 1000, 1e-12);
    }
    // Values no field can hold do not overflow the conversion.
    EXPECT_GT(decimal_digits(1e300).integer, 0);
}

TEST_F(ManualPhase, CalculatorsFromSweepRateAndExcitationTime)
{
    // Inputs in panel units: kHz, Hz/µs and ms.
    ExcitationFields in;
    in.bandwidth_khz = 1000;
    in.sweep = 100;  // Hz/us
    in.delay_ms = 2;
    in.init_khz = 600;  // falling chirp: the final frequency below the initial one
    in.final_khz = 100;
    in.extra_point = 1;
    ExcitationSolution r;
    // Extime is (100 − 600) kHz / 100 Hz/µs = −5 ms, signed by direction; a is π / (100·1e6); b is
    // 2π(0.002 s − 1/1e6 s) with the extra point.
    ASSERT_TRUE(solve_from_sweep(in, r));
    EXPECT_DOUBLE_EQ(r.extime_ms, -5.0);
    EXPECT_DOUBLE_EQ(r.a, kPi / 1e8);
    EXPECT_NEAR(r.b, 2 * kPi * (0.002 - 1e-6), 1e-15);
    EXPECT_DOUBLE_EQ(r.c, -77 * kPi / 180);

    in.extime_ms = 5;
    // From 5 ms the rate is −500 kHz / 5 ms = −100 Hz/µs, and a takes that sign.
    ASSERT_TRUE(solve_from_excite_time(in, r));
    EXPECT_DOUBLE_EQ(r.sweep, -100.0);
    EXPECT_DOUBLE_EQ(r.a, -kPi / 1e8);

    // The companion panel: the band's width whichever way, B from the delay as it stands.
    ASSERT_TRUE(phaseman_calculate(in, true, r));
    EXPECT_DOUBLE_EQ(r.extime_ms, 5.0);
    EXPECT_DOUBLE_EQ(r.b, 2 * kPi * 2);
    EXPECT_EQ(r.c, 0.0);
    in.extime_ms = 10;
    ASSERT_TRUE(phaseman_calculate(in, false, r));
    EXPECT_DOUBLE_EQ(r.sweep, 50.0);
    EXPECT_DOUBLE_EQ(r.a, kPi / 50e6);

    // A zero rate, time or bandwidth (with the extra point) leaves the solution alone.
    const ExcitationSolution kept = r;
    ExcitationFields bad = in;
    bad.sweep = 0;
    EXPECT_FALSE(solve_from_sweep(bad, r));
    EXPECT_FALSE(phaseman_calculate(bad, true, r));
    bad = in;
    bad.extime_ms = 0;
    EXPECT_FALSE(solve_from_excite_time(bad, r));
    EXPECT_FALSE(phaseman_calculate(bad, false, r));
    bad = in;
    bad.bandwidth_khz = 0;
    EXPECT_FALSE(solve_from_sweep(bad, r));
    EXPECT_EQ(r.sweep, kept.sweep);
    EXPECT_EQ(r.a, kept.a);
}

TEST_F(ManualPhase, IterateScoresTheExcitedBandAndAppliesNothing)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    ScanParams sp = chirp_record(c);
    ASSERT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    // Transformed with phase 0 so the halves exist; data is cleared so any write by Iterate would
    // show.
    sp.data.assign(std::size_t(sp.points), 0.0f);
    double peak = 0;
    for (int i = 0; i < sp.points; ++i)
        peak = std::max(
            peak, std::hypot(double(sp.real[std::size_t(i)]), double(sp.imag[std::size_t(i)])));
    // Threshold at 5% of the largest magnitude; phase_params and init_constant start non-default
    // to show Iterate resets them.
    sp.phase_threshold = 0.05 * peak;
    sp.phase_params = 1;
    sp.init_constant = 0.5;
    ExcitationFields in;
    in.bandwidth_khz = c.bandwidth / 1000;
    in.init_khz = c.model.initial_freq / 1000;
    in.final_khz = c.model.final_freq / 1000;
    in.delay_ms = c.model.delay * 1000;
    // Band width in kHz over the rate in Hz/µs gives the time in ms.
    in.extime_ms = std::fabs(in.final_khz - in.init_khz) / c.model.sweep_rate;
    in.sweep = 1;  // ignored: the rate comes from the excitation time

    double best = 99;
    // true takes the rate from the excitation time; best must fall within one degree of the model
    // constant.
    ASSERT_EQ(phaseman_iterate(&sp, in, true, &best), manual_phase_done);
    EXPECT_NEAR(best, c.model.constant, 1.0 * kPi / 180);
    EXPECT_DOUBLE_EQ(sp.sweep_rate, c.model.sweep_rate);
    EXPECT_DOUBLE_EQ(sp.init_freq, c.model.initial_freq);
    EXPECT_DOUBLE_EQ(sp.final_freq, c.model.final_freq);
    EXPECT_DOUBLE_EQ(sp.delay, c.model.delay);
    EXPECT_EQ(sp.phase_params, 0);
    EXPECT_EQ(sp.init_constant, 0.0);
    const double df = c.bandwidth / sp.points;
    // The range runs from floor(initial / df) to ceil(final / df), the excited band.
    EXPECT_EQ(sp.phase_range_first, int(std::floor(c.model.initial_freq / df)));
    EXPECT_EQ(sp.phase_range_last, int(std::ceil(c.model.final_freq / df)));
    EXPECT_TRUE(sp.phase.empty());
    EXPECT_EQ(sp.sed, 1);
    EXPECT_EQ(sp.phased_count, sp.points);
    EXPECT_TRUE(std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return v == 0; }));

    // The sweep field given as it stands gives the same; a zero rate changes nothing.
    in.sweep = c.model.sweep_rate;
    ASSERT_EQ(phaseman_iterate(&sp, in, false, &best), manual_phase_done);
    EXPECT_NEAR(best, c.model.constant, 1.0 * kPi / 180);
    in.sweep = 0;
    sp.sweep_rate = 42;
    // A zero rate returns manual_phase_bad_rate and leaves the record's 42 untouched.
    EXPECT_EQ(phaseman_iterate(&sp, in, false, &best), manual_phase_bad_rate);
    EXPECT_EQ(sp.sweep_rate, 42);
}
