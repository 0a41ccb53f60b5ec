/*
 * Tests for ScanParams defaults and parameter transfer. A freshly constructed record and one reset
 * by Set_Default_Parameters must hold the same defaults. Resetting must leave the arrays, path,
 * source, parent, segment and working-copy fields untouched. TransferParametersfromSpectrum copies
 * the acquisition values and a two-term calibration into another record and leaves that record's
 * other fields alone. busy_record moves every field off its default, so each check can tell a
 * reset value from one that was left.
 */
#include "datafiles/scan_params.h"

#include <gtest/gtest.h>

// A record with every field moved away from its default, arrays filled.
static ScanParams busy_record()
{
    ScanParams s;
    s.data = {1, 2, 3};
    s.data2 = {4};
    s.x_axis = {5.0};
    s.peaks.resize(2);
    s.peak_count = 2;
    s.segments.resize(3);
    s.segment_count = 3;
    s.segment_mode = 4;
    s.path = "/data/run1.dat";
    s.source_kind = source_odyssey;
    s.parent = 7;
    s.root_sign = 1;
    s.use_working_copy = 1;
    s.envelope_target = 2;
    s.points = 3;
    s.stored_points = 2;
    s.bandwidth = 2e6;
    s.detect_mode = detect_quadrature;
    s.ref_freq = 12.5;
    s.cal_type = cal_three_term;
    s.cal_a = 1;
    s.cal_b = 2;
    s.cal_c = 3;
    s.cal_d = 4;
    s.cal_e = 5;
    s.trap_voltage = -2.5;
    s.detect_time = 0.75;
    s.positive_data = 0;
    s.collected_on = "today";
    s.project_code = "P1";
    s.collected_by = "me";
    s.date = 99;
    s.expcount = 9;
    // The chained assignment puts 8 into five fields at once, away from the -1 default that
    // init_freq and detect_bw are checked for later.
    s.init_freq = s.final_freq = s.sweep_rate = s.delay = s.detect_bw = 8;
    s.opt_constant = 1.5;
    s.init_constant = 2.5;
    s.use_delay_f = 0;
    s.phase_params = 1;
    s.storage_mode = 1;
    s.relative_x = 3;
    s.phase_zero = s.phase_first = s.phase_second = 1;
    s.zero_degrees = s.phase_intercept = 5;
    s.phased_count = 11;
    return s;
}

TEST(ScanParams, FreshRecordHoldsTheDefaults)
{
    ScanParams fresh;
    ScanParams reset = busy_record();
    Set_Default_Parameters(&reset);
    // Both records go through the same checks, so the constructor and Set_Default_Parameters
    // cannot drift apart on any field listed here.
    for (const ScanParams* s : {&fresh, &reset}) {
        EXPECT_EQ(s->points, 16384);
        EXPECT_EQ(s->bandwidth, 1000000.0);
        EXPECT_EQ(s->cal_type, 0);
        EXPECT_EQ(s->cal_a, 47536770.867829);
        EXPECT_EQ(s->cal_b, -3379711463.376564);
        EXPECT_EQ(s->cal_c, 0);
        EXPECT_EQ(s->cal_e, 0);
        EXPECT_EQ(s->trap_voltage, 1.0);
        EXPECT_EQ(s->detect_mode, 0);
        EXPECT_EQ(s->stored_points, 0);
        EXPECT_EQ(s->peak_count, 0);
        EXPECT_EQ(s->collected_on, "Unknown");
        EXPECT_EQ(s->project_code, "Unknown");
        EXPECT_EQ(s->collected_by, "Unknown");
        EXPECT_EQ(s->date, 0);
        EXPECT_EQ(s->expcount, 1);
        EXPECT_EQ(s->positive_data, 1);
        EXPECT_EQ(s->use_delay_f, 1);
        EXPECT_EQ(s->phase_params, 0);
        EXPECT_EQ(s->init_freq, -1);
        EXPECT_EQ(s->detect_bw, -1);
        EXPECT_EQ(s->relative_x, -1);
        EXPECT_EQ(s->phase_zero, 0);
        EXPECT_EQ(s->zero_degrees, 0);
    }
    // parent is checked only on the fresh record, because a reset keeps the 7 that busy_record
    // set, as the next test shows.
    EXPECT_EQ(fresh.parent, -1);
}

TEST(ScanParams, DefaultsKeepArraysPathAndSegments)
{
    ScanParams s = busy_record();
    // The buffer address is kept so the test proves the same storage survives the reset, not
    // merely an array of equal size.
    const float* data_before = s.data.data();
    Set_Default_Parameters(&s);
    EXPECT_EQ(s.data.data(), data_before);
    EXPECT_EQ(s.data.size(), 3u);
    EXPECT_EQ(s.peaks.size(), 2u);
    EXPECT_EQ(s.path, "/data/run1.dat");
    EXPECT_EQ(s.source_kind, source_odyssey);
    EXPECT_EQ(s.parent, 7);
    EXPECT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.segment_count, 3);
    EXPECT_EQ(s.segment_mode, 4);
    EXPECT_EQ(s.root_sign, 1);
    EXPECT_EQ(s.use_working_copy, 1);
    EXPECT_EQ(s.envelope_target, 2);
    EXPECT_EQ(s.init_constant, 2.5);
    EXPECT_EQ(s.storage_mode, 1);
    EXPECT_EQ(s.phased_count, 11);
}

TEST(ScanParams, TransferCopiesAcquisitionAndPlainCalibrationOnly)
{
    const ScanParams src = busy_record();
    ScanParams dst;
    // These destination fields start at values that neither default nor source holds, so they show
    // what the transfer leaves alone.
    dst.cal_c = 42;
    dst.stored_points = 17;
    TransferParametersfromSpectrum(&src, &dst);
    EXPECT_EQ(dst.points, 3);
    EXPECT_EQ(dst.bandwidth, 2e6);
    EXPECT_EQ(dst.detect_mode, detect_quadrature);
    EXPECT_EQ(dst.ref_freq, 12.5);
    EXPECT_EQ(dst.cal_a, 1);
    EXPECT_EQ(dst.cal_b, 2);
    EXPECT_EQ(dst.trap_voltage, -2.5);
    EXPECT_EQ(dst.detect_time, 0.75);
    EXPECT_EQ(dst.path, "/data/run1.dat");
    // A three-term source arrives as cal_two_term, so only cal_a and cal_b are copied and cal_c
    // keeps the destination's 42.
    EXPECT_EQ(dst.cal_type, cal_two_term);  // source was three-term
    EXPECT_EQ(dst.cal_c, 42);
    EXPECT_EQ(dst.stored_points, 17);
    // Sample arrays and segments are not transferred, so the fresh destination's arrays stay
    // empty.
    EXPECT_TRUE(dst.data.empty());
    EXPECT_TRUE(dst.segments.empty());
}
