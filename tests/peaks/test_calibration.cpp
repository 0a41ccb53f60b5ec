/*
 * Checks the two-term calibration law and walking calibration. The tests fit A and B from
 * calibrant rows, fill the ppm error columns, check the popups of calculate_calibration and the
 * table sort, and run apply_calibration_to_record, which writes either one law or a list of
 * segments into a spectrum's ScanParams. Calibrants are made with law_frequency and law_mz
 * themselves, so the exact law is known; drifting_table bends A with the row index to give walking
 * something to follow. remass_peaks and the point-to-mass conversions are run against the segments
 * that an apply produced, so those checks need apply to be called first.
 */
#include "peaks/calibration.h"

#include "datafiles/conversions.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// The reference A and B of the law used by the tables below; the fits are expected to give them
// back.
constexpr double kA = 47536770.867829;
constexpr double kB = -3379711463.376564;

// A calibrant made with the law itself, so a fit over such rows must give the law back.
CalibrantRow calibrant(int number, double mz, double a, double b, double v)
{
    CalibrantRow r;
    r.peak_number = number;
    r.frequency = law_frequency(a, b, v, mz);
    // Taken back through the law rather than set to mz, so theoretical and frequency agree to
    // rounding, and measured starts out equal to theoretical.
    r.theoretical = law_mz(a, b, v, r.frequency);
    r.measured = r.theoretical;
    return r;
}

// Rows are numbered from 1 in the order of mzs.
CalibrationTable table_of(const std::vector<double>& mzs, double a, double b, double v)
{
    CalibrationTable t;
    for (size_t i = 0; i < mzs.size(); ++i)
        t.push_back(calibrant(int(i) + 1, mzs[i], a, b, v));
    return t;
}

// Calibrants whose true law drifts slowly with m/z, the case walking calibration is for.
CalibrationTable drifting_table(const std::vector<double>& mzs, double v)
{
    CalibrationTable t;
    for (size_t i = 0; i < mzs.size(); ++i) {
        CalibrantRow r;
        r.peak_number = int(i) + 1;
        // A grows by 2 ppm times the squared row index, so row 3 uses an A 18 ppm above kA.
        // Frequencies come from this drifting law while measured uses the fixed kA law, so
        // measured and theoretical drift further apart with each row.
        const double a = kA * (1.0 + 2e-6 * double(i * i));
        r.frequency = law_frequency(a, kB, v, mzs[i]);
        r.theoretical = mzs[i];
        r.measured = law_mz(kA, kB, v, r.frequency);
        t.push_back(r);
    }
    return t;
}

// Only domain and trap voltage are set; every other calibration field keeps its ScanParams
// default, which the refusal test checks against.
ScanParams spectrum_with_voltage(double v)
{
    ScanParams sp;
    sp.domain = domain_frequency_mz;
    sp.trap_voltage = v;
    return sp;
}

}  // namespace

TEST(CalibrationLaw, FitRecoversAAndBPerVolt)
{
    struct Case {
        double a, b, v;
    } cases[] = {
        {kA, kB, 1.0},
        {kA, kB, 3.5},                // B must come out per volt, not B x |V|
        {kA * 1.01, kB * 0.5, -2.0},  // negative ion mode: only |V| enters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        CalibrationTable t = table_of({200, 350, 500, 650, 800, 1200}, c.a, c.b, c.v);
        LawFit fit = fit_calibration_law(t, c.v);
        ASSERT_TRUE(fit.ok);
        // The tolerances are relative: 1e-9 of A and 1e-7 of B.
        EXPECT_NEAR(fit.a, c.a, std::fabs(c.a) * 1e-9);
        EXPECT_NEAR(fit.b, c.b, std::fabs(c.b) * 1e-7);
    }
}

TEST(CalibrationLaw, RowsWithoutTheoreticalOrFrequencyAreLeftOut)
{
    CalibrationTable t = table_of({300, 500, 700}, kA, kB, 2.0);
    CalibrantRow unassigned = calibrant(9, 600, kA, kB, 2.0);
    unassigned.theoretical = 0;
    CalibrantRow no_freq = calibrant(10, 400, kA, kB, 2.0);
    no_freq.frequency = 0;
    // The unassigned row goes in at index 1 and the row without a frequency at the end, so the
    // rows to be skipped sit both inside the table and at its edge.
    t.insert(t.begin() + 1, unassigned);
    t.push_back(no_freq);

    LawFit fit = fit_calibration_law(t, 2.0);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.a, kA, kA * 1e-9);
    EXPECT_NEAR(fit.b, kB, std::fabs(kB) * 1e-7);

    // The fit ignored both rows, so the error on the three usable rows is only rounding; the
    // skipped rows get NaN errors rather than 0.
    const double rms = update_calibration_table(t, fit.a, fit.b, 2.0);
    EXPECT_LT(rms, 1e-6);
    EXPECT_TRUE(std::isnan(t[1].error_ppm));
    EXPECT_TRUE(std::isnan(t.back().error_ppm));
    EXPECT_FALSE(std::isnan(t[0].error_ppm));
    // A row without a theoretical m/z still shows its measured m/z by the new law.
    EXPECT_NEAR(t[1].measured, 600.0, 1e-6);
}

TEST(CalibrationLaw, ErrorsAndRmsInPpm)
{
    CalibrationTable t = table_of({400, 600}, kA, kB, 1.0);
    // Measured stays the law's value; theoretical off by +2 ppm and -2 ppm of itself.
    t[0].theoretical = t[0].measured / (1 + 2e-6);
    t[1].theoretical = t[1].measured / (1 - 2e-6);
    const double rms = update_calibration_table(t, kA, kB, 1.0);
    EXPECT_NEAR(t[0].error_ppm, 2.0, 1e-6);
    EXPECT_NEAR(t[1].error_ppm, -2.0, 1e-6);
    EXPECT_NEAR(rms, 2.0, 1e-6);
}

TEST(CalibrationLaw, CalculateFailures)
{
    struct Case {
        const char* name;
        CalibrationTable table;
        double v;
        CalculateResult::Status status;
        const char* title;
        const char* text;
    };
    // Only one row keeps a theoretical m/z, which is too few for a line.
    CalibrationTable one_usable = table_of({300, 500}, kA, kB, 1.0);
    one_usable[1].theoretical = 0;
    // Both rows are at m/z 300 and so have one frequency, which leaves the fit no spread in x.
    CalibrationTable same_freq = table_of({300, 300}, kA, kB, 1.0);
    Case cases[] = {
        {"zero trap voltage", table_of({300, 500}, kA, kB, 1.0), 0.0,
         CalculateResult::zero_trap_voltage, "Trap Plate Voltage Error",
         "Trap plate voltage at the time of detection was set to 0 volts./n"
         "Calibration not possible because of divide by zero error"},
        {"one usable row", one_usable, 1.0, CalculateResult::fit_failed, "Calibration Error",
         "Linear Fit Failed"},
        {"no spread in frequency", same_freq, 1.0, CalculateResult::fit_failed, "Calibration Error",
         "Linear Fit Failed"},
        {"empty", {}, 1.0, CalculateResult::fit_failed, "Calibration Error", "Linear Fit Failed"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupResponder popups;
        // Kept to show that a failed calculation leaves every measured m/z as it was.
        CalibrationTable before = c.table;
        CalculateResult r = calculate_calibration(c.table, c.v, false, 2);
        EXPECT_EQ(r.status, c.status);
        // Each failure raises exactly one popup, with the title and text given in its case.
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, c.title);
        EXPECT_EQ(popups.last().text, c.text);
        ASSERT_EQ(c.table.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(c.table[i].measured, before[i].measured);
    }
}

TEST(CalibrationLaw, CalculateWithTwoPointWalkingShowsExactRows)
{
    CalibrationTable t = drifting_table({300, 400, 500, 600}, 1.0);
    PopupResponder popups;
    CalculateResult plain = calculate_calibration(t, 1.0, false, 2);
    ASSERT_EQ(plain.status, CalculateResult::ok);
    // One law cannot follow the drifting A, so the rms stays above 0.01 ppm.
    EXPECT_GT(plain.rms, 0.01);
    // The field is A times kTeslaPerA, with no rounding in between.
    EXPECT_DOUBLE_EQ(plain.field, plain.a * kTeslaPerA);

    CalculateResult walking = calculate_calibration(t, 1.0, true, 2);
    ASSERT_EQ(walking.status, CalculateResult::ok);
    // Walking keeps the overall A of the plain fit. With two points per segment each row lies on
    // its own segment's line, so measured equals theoretical exactly.
    EXPECT_EQ(walking.a, plain.a);
    for (const CalibrantRow& r : t) {
        EXPECT_EQ(r.measured, r.theoretical);
        EXPECT_EQ(r.error_ppm, 0.0);
    }
    // Three points per segment do not pass through their calibrants: errors stay.
    CalculateResult ladder = calculate_calibration(t, 1.0, true, 3);
    ASSERT_EQ(ladder.status, CalculateResult::ok);
    EXPECT_NE(t[0].error_ppm, 0.0);
    // None of the three calculations raised a popup.
    EXPECT_TRUE(popups.log().empty());
}

TEST(CalibrationLaw, FieldStrengthAndBack)
{
    char text[64];
    // Printed to 15 decimals, so the check covers the exact digits rather than a tolerance.
    std::snprintf(text, sizeof text, "%.15f", field_from_a(47536770.867829));
    EXPECT_STREQ(text, "3.095649089009644");
    // Exact equality, since a_from_field divides by this constant.
    EXPECT_EQ(a_from_field(3.0), 3.0 / 6.512114795548e-8);
}

TEST(CalibrationTableSort, ByMeasuredMz)
{
    // A comparator in qsort style on the first member only; equal masses with different indexes
    // compare as 0.
    EXPECT_EQ(MassIndexSort({1.0, 0}, {2.0, 1}), -1);
    EXPECT_EQ(MassIndexSort({2.0, 0}, {1.0, 1}), 1);
    EXPECT_EQ(MassIndexSort({2.0, 0}, {2.0, 1}), 0);

    CalibrationTable t = table_of({700, 300, 900, 500, 100}, kA, kB, 1.0);
    // Row 3 (m/z 900) gets a NaN measured value. The expected order 5, 2, 4, 1, 3 is ascending m/z
    // 100, 300, 500, 700, with the NaN row after them.
    t[2].measured = std::nan("");
    sort_table_by_measured(t);
    std::vector<int> order;
    for (const CalibrantRow& r : t)
        order.push_back(r.peak_number);
    EXPECT_EQ(order, (std::vector<int>{5, 2, 4, 1, 3}));
}

TEST(WalkingCalibration, TwoPointSegmentsOfFiveCalibrants)
{
    const double v = 1.5;
    CalibrationTable t = drifting_table({500, 200, 800, 350, 650}, v);  // not yet in order
    ScanParams sp = spectrum_with_voltage(v);
    PopupResponder popups;
    // Overall A and B, walking on, two points per segment and mode 0; the mode is set to 2 at the
    // end to get the ladder type.
    CalibrationRequest req{kA, kB, true, 2, 0};
    ASSERT_EQ(apply_calibration_to_record(sp, t, req), ApplyOutcome::walking);
    EXPECT_TRUE(popups.log().empty());

    // The table came back sorted by measured m/z.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_LT(t[i - 1].measured, t[i].measured);

    EXPECT_EQ(sp.cal_type, cal_walking);
    EXPECT_EQ(sp.cal_a, kA);
    EXPECT_EQ(sp.cal_b, kB);
    EXPECT_EQ(sp.segment_mode, 2);
    // Five calibrants at two points each give four segments, one for each adjacent pair.
    ASSERT_EQ(sp.segment_count, 4);
    ASSERT_EQ(sp.segments.size(), 4u);
    const auto& s = sp.segments;
    // The outer bounds are open: the first segment starts at frequency 1e99 and m/z 0, and the
    // last one ends at frequency 0 and m/z -1.
    EXPECT_EQ(s[0].startfreq, 1e99);
    EXPECT_EQ(s[0].start_mz, 0.0);
    EXPECT_EQ(s[3].endfreq, 0.0);
    EXPECT_EQ(s[3].end_mz, -1.0);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        // Each segment's law passes through its two calibrants.
        EXPECT_NEAR(law_mz(s[j].A, s[j].B, v, t[j].frequency), t[j].theoretical, 1e-9);
        EXPECT_NEAR(law_mz(s[j].A, s[j].B, v, t[j + 1].frequency), t[j + 1].theoretical, 1e-9);
        // A segment's row is the peak number of its upper calibrant; the last segment has none, so
        // it is -1.
        EXPECT_EQ(s[j].row, j == 3 ? -1 : t[j + 1].peak_number);
        if (j > 0) {
            EXPECT_EQ(s[j].startfreq, t[j].frequency);
            EXPECT_EQ(s[j].start_mz, t[j].theoretical);
        }
        if (j < 3) {
            EXPECT_EQ(s[j].endfreq, t[j + 1].frequency);
            EXPECT_EQ(s[j].end_mz, t[j + 1].theoretical);
        }
    }

    // Re-massing the peaks: a peak at a calibrant's frequency gets that calibrant's m/z.
    std::vector<double> freqs;
    for (const CalibrantRow& r : t)
        freqs.push_back(r.frequency);
    // Each calibrant's frequency is remassed through the segments with p = 2.
    auto mz = remass_peaks(freqs, kA, kB, v, sp.segments, 2);
    ASSERT_EQ(mz.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(mz[i].has_value());
        // The end calibrants go through their segment's law and may differ by rounding, while the
        // inner ones must come back exactly.
        if (i == 0 || i == 4)
            EXPECT_NEAR(*mz[i], t[i].theoretical, 1e-9);  // inside the outer segments
        else
            EXPECT_EQ(*mz[i], t[i].theoretical);  // at a segment bound
    }

    ScanParams ladder_mode = spectrum_with_voltage(v);
    req.mode = 2;
    apply_calibration_to_record(ladder_mode, t, req);
    // Mode 2 changes the recorded type to cal_walking_ladder.
    EXPECT_EQ(ladder_mode.cal_type, cal_walking_ladder);
}

TEST(WalkingCalibration, LadderSegmentsOfSevenCalibrants)
{
    const double v = 1.0;
    std::vector<double> ladder;
    for (int k = 0; k < 7; ++k)
        ladder.push_back(300.2 + 14.01565006 * k);
    CalibrationTable t = drifting_table(ladder, v);
    ScanParams sp = spectrum_with_voltage(v);
    console_clear();
    ASSERT_EQ(apply_calibration_to_record(sp, t, {kA, kB, true, 3, 0}), ApplyOutcome::walking);
    // With three points per segment, seven calibrants give 7 - 3 + 1 = 5 segments.
    ASSERT_EQ(sp.segment_count, 5);
    ASSERT_EQ(sp.segments.size(), 5u);
    EXPECT_EQ(sp.segment_mode, 3);
    const auto& s = sp.segments;
    EXPECT_EQ(s[0].startfreq, 1e99);
    EXPECT_EQ(s[0].start_mz, 0.0);
    // The first segment ends half a spacing (7.00782503) above the lowest calibrant, the middle
    // ones end at calibrants 1 to 3, and the last ends one full spacing past the fourth segment's
    // bound.
    EXPECT_EQ(s[0].end_mz, ladder[0] + 7.00782503);
    for (int j = 1; j < 4; ++j)
        EXPECT_EQ(s[j].end_mz, ladder[j]);
    EXPECT_EQ(s[4].end_mz, s[3].end_mz + 14.01565006);
    EXPECT_EQ(s[4].endfreq, 0.0);
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(s[j].row, -1);
        if (j > 0) {
            // The segments are contiguous: each one starts where the previous one ends, in both
            // frequency and m/z.
            EXPECT_EQ(s[j].startfreq, s[j - 1].endfreq);
            EXPECT_EQ(s[j].start_mz, s[j - 1].end_mz);
        }
        if (j < 4) {  // the lower bound lies where the segment's own law reaches its m/z
            EXPECT_NEAR(law_mz(s[j].A, s[j].B, v, s[j].endfreq), s[j].end_mz, 1e-9);
        }
        // Segment j is the fit over calibrants j .. j+2 and follows them far better than
        // one law over all seven could.
        LawFit own = fit_calibration_law(CalibrationTable(t.begin() + j, t.begin() + j + 3), v);
        // Exact equality: the segment's law is the very fit over its three rows.
        EXPECT_EQ(s[j].A, own.a);
        EXPECT_EQ(s[j].B, own.b);
        for (int k = j; k < j + 3; ++k)
            EXPECT_NEAR(law_mz(s[j].A, s[j].B, v, t[k].frequency), ladder[k], 1e-3);
    }
    auto lines = console_lines();
    ASSERT_FALSE(lines.empty());
    // The first console line that apply_calibration_to_record prints gives the segment count.
    EXPECT_EQ(lines[0], "malloc 5 of calpair for alt calibaration.");

    // Re-massing with p = 3 prints one line per existing segment, no more.
    console_clear();
    std::vector<double> freqs{t[2].frequency, t[5].frequency};
    auto mz = remass_peaks(freqs, kA, kB, v, sp.segments, 3);
    // The two peaks produce five lines, which matches the five segments and not the number of
    // peaks.
    EXPECT_EQ(console_lines().size(), 5u);
    ASSERT_TRUE(mz[0] && mz[1]);
    EXPECT_NEAR(*mz[0], ladder[2], 1e-3);
    EXPECT_NEAR(*mz[1], ladder[5], 1e-3);
}

TEST(WalkingCalibration, TooFewPointsGivesPlainCalibration)
{
    ScanParams sp = spectrum_with_voltage(1.0);
    sp.cal_type = cal_walking;
    sp.segments.resize(3);
    sp.segment_count = 3;
    struct Case {
        const char* name;
        CalibrationTable table;
        CalibrationRequest req;
    } cases[] = {
        {"n = p = 3", table_of({300, 400, 500}, kA, kB, 1.0), {kA * 1.001, kB, true, 3, 0}},
        {"walking off", table_of({300, 400, 500, 600}, kA, kB, 1.0), {kA * 1.002, kB, false, 2, 2}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases fall back to one law: three usable rows with p = 3 leave nothing to walk
        // over, and the second case turns walking off. The segments set up above are released each
        // time.
        EXPECT_EQ(apply_calibration_to_record(sp, c.table, c.req), ApplyOutcome::plain);
        EXPECT_EQ(sp.cal_type, cal_two_term);
        EXPECT_EQ(sp.cal_a, c.req.a);
        EXPECT_EQ(sp.cal_b, c.req.b);
        EXPECT_EQ(sp.segment_count, 0);
        EXPECT_TRUE(sp.segments.empty());
    }
}

TEST(WalkingCalibration, UnusableRowsAreNotSegmentBounds)
{
    CalibrationTable t = drifting_table({200, 350, 500, 650, 800}, 1.0);
    // An unassigned row at m/z 575, added last; it has a frequency but no theoretical m/z.
    CalibrantRow unassigned = calibrant(42, 575, kA, kB, 1.0);
    unassigned.theoretical = 0;
    t.push_back(unassigned);
    ScanParams sp = spectrum_with_voltage(1.0);
    ASSERT_EQ(apply_calibration_to_record(sp, t, {kA, kB, true, 2, 0}), ApplyOutcome::walking);
    // Only the five usable rows become bounds, which gives four segments.
    ASSERT_EQ(sp.segment_count, 4);
    for (const calpair& s : sp.segments) {
        EXPECT_NE(s.endfreq, unassigned.frequency);
        EXPECT_NE(s.row, 42);
        EXPECT_TRUE(std::isfinite(s.A) && std::isfinite(s.B));
    }
    // With only n = p usable rows left the calibration is plain.
    for (int i = 0; i < 3; ++i)
        t[size_t(i)].theoretical = 0;
    EXPECT_EQ(apply_calibration_to_record(sp, t, {kA, kB, true, 2, 0}), ApplyOutcome::plain);
}

TEST(WalkingCalibration, FailedSegmentFitKeepsTheOverallLaw)
{
    // Two calibrants at one frequency: the segment between them has nothing to fit.
    CalibrationTable t = drifting_table({200, 350, 500, 650}, 1.0);
    CalibrantRow twin = t[1];
    twin.peak_number = 9;
    // The twin gets a measured m/z 1e-9 higher, so it sorts right after row 1 while sharing its
    // frequency.
    twin.measured += 1e-9;
    t.insert(t.begin() + 2, twin);
    ScanParams sp = spectrum_with_voltage(1.0);
    PopupResponder popups;
    ASSERT_EQ(apply_calibration_to_record(sp, t, {kA, kB, true, 2, 0}), ApplyOutcome::walking);
    // The segment with no spread raises one Linear Fit Failed popup, but the apply still succeeds.
    EXPECT_EQ(popups.count("Linear Fit Failed"), 1);
    ASSERT_EQ(sp.segment_count, 4);
    // The failed segment 1 keeps the overall A and B, while its neighbour, segment 2, got a fit of
    // its own.
    EXPECT_EQ(sp.segments[1].A, kA);
    EXPECT_EQ(sp.segments[1].B, kB);
    EXPECT_NE(sp.segments[2].A, kA);

    // Ladder: a failed segment keeps A and B, and its lower bound comes from the last good fit.
    CalibrationTable flat = drifting_table({200, 214, 228, 242, 256}, 1.0);
    for (int i = 2; i < 4; ++i)
        flat[size_t(i)].frequency = flat[1].frequency;  // rows 2..4 share one frequency
    ScanParams lp = spectrum_with_voltage(1.0);
    popups.clear_log();
    ASSERT_EQ(apply_calibration_to_record(lp, flat, {kA, kB, true, 3, 0}), ApplyOutcome::walking);
    ASSERT_EQ(lp.segment_count, 3);
    EXPECT_EQ(popups.count("Linear Fit Failed"), 1);
    const auto& s = lp.segments;
    EXPECT_EQ(s[1].A, kA);
    EXPECT_EQ(s[1].B, kB);
    EXPECT_EQ(s[1].end_mz, 214.0);
    // Its lower bound is m/z 214, placed in frequency by segment 0's law, the last fit that
    // succeeded.
    EXPECT_EQ(s[1].endfreq, law_frequency(s[0].A, s[0].B, 1.0, 214.0));
    EXPECT_NE(s[0].A, kA);
}

TEST(WalkingCalibration, SpectraWithTheirOwnAxisAreRefused)
{
    // Both domains are refused, for plain and walking requests alike.
    for (int domain : {int(domain_stick_list), int(domain_explicit_mz)}) {
        SCOPED_TRACE(domain);
        ScanParams sp = spectrum_with_voltage(1.0);
        sp.domain = domain;
        CalibrationTable t = table_of({200, 350, 500, 650}, kA, kB, 1.0);
        PopupResponder popups;
        for (bool walking : {false, true}) {
            EXPECT_EQ(apply_calibration_to_record(sp, t, {1.0, 2.0, walking, 2, 0}),
                      ApplyOutcome::refused);
            // The requested A of 1.0 is not written: cal_a keeps the ScanParams default, which
            // equals kA.
            EXPECT_EQ(sp.cal_a, 47536770.867829);
            EXPECT_EQ(sp.cal_type, cal_two_term);
            EXPECT_TRUE(sp.segments.empty());
        }
        // One Calibration Error popup for each refused call.
        EXPECT_EQ(popups.count("Calibration Error"), 2);
    }
}

TEST(RemassPeaks, PlainLawGapsAndUnknownFrequencies)
{
    std::vector<double> freqs{100000.0, 0.0, 250000.0};
    // With no segments and p = 0, every known frequency goes through the plain law.
    auto plain = remass_peaks(freqs, kA, kB, 1.0, {}, 0);
    ASSERT_TRUE(plain[0]);
    EXPECT_NEAR(*plain[0], 475.0297375319523, 1e-9);
    EXPECT_FALSE(plain[1]);  // frequency unknown: the row keeps its m/z
    EXPECT_NEAR(*plain[2], law_mz(kA, kB, 1.0, 250000.0), 1e-12);

    // Segments that leave a gap: a peak in the gap keeps its m/z.
    calpair high{kA, kB, 1e99, 300000.0, 0, 158.0, -1};
    calpair low{kA, kB, 200000.0, 0.0, 237.0, -1.0, -1};
    for (int p : {2, 3}) {
        // The overall A and B are zero here, so the value at 100000 can only come from the low
        // segment.
        auto mz = remass_peaks(freqs, 0, 0, 1.0, {high, low}, p);
        EXPECT_TRUE(mz[0]);
        EXPECT_FALSE(mz[2]);
    }
}

TEST(RecalibrateSpecial, CopyReleasesTheTargetsSegments)
{
    ScanParams source = spectrum_with_voltage(1.0);
    source.cal_a = 47000000.0;
    source.cal_b = -3000000000.0;
    source.cal_type = cal_walking;
    source.segments.resize(4);
    source.segment_count = 4;
    ScanParams target = source;
    target.cal_a = 1;
    target.segments.resize(2);
    target.segment_count = 2;
    // The target takes A, B and the type but not the segments: its own two are dropped and none
    // are copied, while the source keeps its four.
    copy_calibration(source, target);
    EXPECT_EQ(target.cal_a, 47000000.0);
    EXPECT_EQ(target.cal_b, -3000000000.0);
    EXPECT_EQ(target.cal_type, cal_walking);
    EXPECT_EQ(target.segment_count, 0);
    EXPECT_TRUE(target.segments.empty());
    EXPECT_EQ(source.segment_count, 4);
}

TEST(WalkingCalibration, ConversionsFollowTheAppliedCalibration)
{
    const double v = 2.0;
    ScanParams sp = spectrum_with_voltage(v);
    sp.points = 1 << 20;
    sp.bandwidth = 2.0e6;
    // 2e6 / 2^20 is about 1.907 per point; dividing a calibrant's frequency by it gives that
    // calibrant's fractional point position.
    const double df = sp.bandwidth / sp.points;
    CalibrationTable t = drifting_table({200, 350, 500, 650, 800}, v);
    ASSERT_EQ(apply_calibration_to_record(sp, t, {kA, kB, true, 2, 0}), ApplyOutcome::walking);

    // The array conversions go through the segments and hit every calibrant.
    std::vector<double> points, mz(t.size());
    for (const CalibrantRow& r : t)
        points.push_back(r.frequency / df);
    // Pt_tomass converts all positions in one call, using the segments that the apply above wrote
    // into sp.
    Pt_tomass(points.data(), mz.data(), int(points.size()), sp);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(mz[i], t[i].theoretical, 1e-9);

    // The single-value conversion (the graph axis) keeps the overall law.
    EXPECT_NEAR(SPt_tomass(points[2], sp), law_mz(kA, kB, v, t[2].frequency), 1e-9);

    // A plain calibration afterwards converts every point by the new law again.
    const LawFit fit = fit_calibration_law(t, v);
    ASSERT_EQ(apply_calibration_to_record(sp, t, {fit.a, fit.b, false, 2, 0}), ApplyOutcome::plain);
    Pt_tomass(points.data(), mz.data(), int(points.size()), sp);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(mz[i], law_mz(fit.a, fit.b, v, t[i].frequency), 1e-9);
}
