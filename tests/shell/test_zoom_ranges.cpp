#include "shell/zoom_ranges.h"

#include "datafiles/conversions.h"
#include "shell/cursor_readouts.h"
#include "shell/display_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A spectrum of 65536 points on the default frequency grid (15.26 Hz per point) whose home
// range is points 10000 to 60000: about 311 down to 52 m/z, or 152.6 to 915.5 kHz.
DataRecord spectrum_record(int axis_mode, int detect_mode = detect_direct)
{
    DataRecord r;
    Set_Default_Parameters(&r.spectrum);
    r.spectrum.points = 65536;
    r.spectrum.domain = axis_mode == AXIS_FREQUENCY ? domain_frequency : domain_frequency_mz;
    r.spectrum.detect_mode = detect_mode;
    r.spectrum.ref_freq = detect_mode == detect_direct ? 0 : 500000;
    r.spectrum.data.assign(65536, 1.0f);
    r.axis_mode = axis_mode;
    r.home_min = r.prev_min = r.x_min = 10000;
    r.home_max = r.prev_max = r.x_max = 60000;
    return r;
}

const std::string end_of_data = "Can Not Zoom Any Further - Reached End of Data.";
const std::string end_no_stop = "Can Not Zoom Any Further - Reached End of Data";
const std::string try_reset = "Can Not Zoom Any Further - Reached End of Data. Try Zoom Full>Reset";

}  // namespace

// Each pan either moves the view by one step or is refused with its own message; a refusal
// changes nothing but the step.
TEST(PanRange, LimitsAndMessagesInMassAndFrequencyViews)
{
    struct Case {
        const char* what;
        int mode;
        int detect;
        PanDirection dir;
        double L, R;
        std::string text;  // empty: accepted
        double lo, hi;
    };
    const auto left = PanDirection::left, right = PanDirection::right;
    const Case cases[] = {
        {"m/z left inside", AXIS_MASS, 0, left, 100, 120, "", 80, 100},
        {"m/z right inside", AXIS_MASS, 0, right, 100, 120, "", 120, 140},
        {"m/z left below zero", AXIS_MASS, 0, left, 10, 30, end_of_data, 0, 0},
        {"m/z left past the lowest m/z", AXIS_MASS, 0, left, 55, 75, end_no_stop, 0, 0},
        {"m/z left from above the home range", AXIS_MASS, 0, left, 400, 420, end_of_data, 0, 0},
        {"m/z right past the highest m/z", AXIS_MASS, 0, right, 290, 310, try_reset, 0, 0},
        {"m/z right from below the home range", AXIS_MASS, 0, right, 30, 40, end_of_data, 0, 0},
        {"kHz left inside", AXIS_FREQUENCY, 0, left, 300, 400, "", 200, 300},
        {"kHz right inside", AXIS_FREQUENCY, 0, right, 300, 400, "", 400, 500},
        {"kHz left below zero", AXIS_FREQUENCY, 0, left, 50, 150, end_of_data, 0, 0},
        {"kHz left past the home range", AXIS_FREQUENCY, 0, left, 150, 250, try_reset, 0, 0},
        {"kHz right past the home range", AXIS_FREQUENCY, 0, right, 800, 900, end_of_data, 0, 0},
        // Pans that end exactly at the data limit (the home range's frequencies are exact in
        // binary: 152.587890625 and 915.52734375 kHz) are refused; just inside, accepted.
        {"kHz right ending exactly at the limit", AXIS_FREQUENCY, 0, right, 715.52734375,
         815.52734375, end_of_data, 0, 0},
        {"kHz right ending just inside", AXIS_FREQUENCY, 0, right, 715.5, 815.5, "", 815.5, 915.5},
        {"kHz left ending exactly at the limit", AXIS_FREQUENCY, 0, left, 252.587890625,
         352.587890625, try_reset, 0, 0},
        {"m/z left ending exactly at zero", AXIS_MASS, 0, left, 20, 40, end_of_data, 0, 0},
        // Heterodyne data start at the reference frequency: 652.6 to 1415.5 kHz here.
        {"heterodyne kHz right inside", AXIS_FREQUENCY, 1, right, 1200, 1300, "", 1300, 1400},
        {"heterodyne kHz left past the home range", AXIS_FREQUENCY, 1, left, 700, 800, try_reset, 0,
         0},
    };
    for (const Case& c : cases) {
        DataRecord r = spectrum_record(c.mode, c.detect);
        const PanResult res = pan_range(&r, c.dir, c.L, c.R);
        EXPECT_EQ(res.accepted, c.text.empty()) << c.what;
        if (c.text.empty()) {
            EXPECT_DOUBLE_EQ(res.lo, c.lo) << c.what;
            EXPECT_DOUBLE_EQ(res.hi, c.hi) << c.what;
        } else {
            EXPECT_EQ(res.title, "Zoom Error") << c.what;
            EXPECT_EQ(res.text, c.text) << c.what;
        }
        EXPECT_DOUBLE_EQ(r.pan_offset, c.R - c.L) << c.what;
        EXPECT_EQ(r.x_min, 10000) << c.what;  // the visible range is the caller's to change
    }
}

// The first pan takes the view width as its step; later pans keep it whatever the view.
TEST(PanRange, StepIsKeptUntilAZoom)
{
    DataRecord r = spectrum_record(AXIS_MASS);
    PanResult a = pan_range(&r, PanDirection::left, 200, 240);
    ASSERT_TRUE(a.accepted);
    EXPECT_DOUBLE_EQ(a.lo, 160);
    PanResult b = pan_range(&r, PanDirection::left, 150, 160);  // a narrower view now
    ASSERT_TRUE(b.accepted);
    EXPECT_DOUBLE_EQ(b.lo, 110);
    EXPECT_DOUBLE_EQ(b.hi, 150);
    zoom_to_range(&r, 100, 110);
    EXPECT_EQ(r.pan_offset, 0);
    PanResult c = pan_range(&r, PanDirection::right, 100, 110);
    EXPECT_DOUBLE_EQ(c.hi, 120);
}

TEST(PanRange, OnlyMassAndFrequencyViewsPan)
{
    for (int mode : {AXIS_POINT, AXIS_TIME, AXIS_CHROMATOGRAM, AXIS_PEAKS, AXIS_EXPLICIT_MASS}) {
        DataRecord r = spectrum_record(AXIS_MASS);
        r.axis_mode = mode;
        const PanResult res = pan_range(&r, PanDirection::right, 100, 200);
        EXPECT_FALSE(res.accepted) << mode;
        EXPECT_EQ(res.title, "Zoom Error");
        EXPECT_EQ(res.text, "Panning function only for Mass and Frequency at this time");
        EXPECT_EQ(r.pan_offset, 0) << mode;
    }
}

TEST(ExactZoomLimits, OrderedAndClampedIntoTheAxis)
{
    struct Case {
        const char* what;
        double lower, upper;
        double want_lower, want_upper;
        bool lower_changed, upper_changed;
    };
    const Case cases[] = {
        {"inside", 10, 20, 10, 20, false, false},
        {"reversed", 20, 10, 10, 20, true, true},
        {"below the left end", -5, 20, 0, 20, true, false},
        {"beyond the right end", 150, 200, 99, 100, true, true},
        {"upper beyond the right end", 50, 150, 50, 100, false, true},
        {"lower at the right end", 100, 100, 99, 100, true, false},
    };
    for (const Case& c : cases) {
        const ExactZoomLimits lim = clamp_exact_limits(c.lower, c.upper, 0, 100);
        EXPECT_DOUBLE_EQ(lim.lower, c.want_lower) << c.what;
        EXPECT_DOUBLE_EQ(lim.upper, c.want_upper) << c.what;
        EXPECT_EQ(lim.lower_changed, c.lower_changed) << c.what;
        EXPECT_EQ(lim.upper_changed, c.upper_changed) << c.what;
    }
}

// An m/z pair in each view's own unit.
TEST(ExactZoomLimits, MassPairInTheWindowsUnit)
{
    DataRecord r = spectrum_record(AXIS_MASS);
    const ScanParams& s = r.spectrum;
    ExactZoomLimits m = zoom_exact_limits(r, 858, 855);
    EXPECT_DOUBLE_EQ(m.lower, 855);
    EXPECT_DOUBLE_EQ(m.upper, 858);

    r.axis_mode = AXIS_POINT;
    const double p_high = std::floor(SMass_toPt(858, s)), p_low = std::floor(SMass_toPt(855, s));
    ExactZoomLimits p = zoom_exact_limits(r, 858, 855);
    EXPECT_DOUBLE_EQ(p.lower, p_high);
    EXPECT_DOUBLE_EQ(p.upper, p_low);
    EXPECT_LT(p.lower, p.upper);

    // The frequency view is in kHz, like its axis.
    r.axis_mode = AXIS_FREQUENCY;
    ExactZoomLimits f = zoom_exact_limits(r, 858, 855);
    const double df = s.bandwidth / s.points;
    EXPECT_NEAR(f.lower, p_high * df / 1000, 1e-9);
    EXPECT_NEAR(f.upper, p_low * df / 1000, 1e-9);

    for (int mode : {AXIS_TIME, AXIS_PEAKS, AXIS_CHROMATOGRAM}) {
        r.axis_mode = mode;
        ExactZoomLimits o = zoom_exact_limits(r, 858, 855);
        EXPECT_EQ(o.lower, 1);
        EXPECT_EQ(o.upper, 2);
    }
}

TEST(CursorReadouts, RangeDifferenceResolvingPowerAndCross)
{
    struct Case {
        double x1, x2, cx, cy;
        const char* zoom;
        const char* difference;
        const char* rp;
        const char* cross;
    };
    const Case cases[] = {
        {501.8, 500.2, 3.5, -2, "500.200000 - 501.800000", "1.600000", "313",
         "3.500000 , -2.000000"},
        {1000.05, 999.95, 0, 0, "999.950000 - 1000.050000", "0.100000", "10000",
         "0.000000 , 0.000000"},
        // Coinciding cursors have no resolving power.
        {42, 42, 1, 1, "42.000000 - 42.000000", "0.000000", "", "1.000000 , 1.000000"},
    };
    for (const Case& c : cases) {
        const CursorReadouts r = cursor_readouts(c.x1, c.x2, c.cx, c.cy);
        EXPECT_EQ(r.zoom, c.zoom);
        EXPECT_EQ(r.difference, c.difference);
        EXPECT_EQ(r.resolving_power, c.rp);
        EXPECT_EQ(r.cross, c.cross);
    }
}

TEST(CursorReadouts, AxisValueUnderTheMouse)
{
    // Plot area from pixel 50, 400 pixels wide, showing 100 to 200.
    EXPECT_DOUBLE_EQ(axis_value_at(100, 200, 50, 400, 50), 100);
    EXPECT_DOUBLE_EQ(axis_value_at(100, 200, 50, 400, 250), 150);
    EXPECT_DOUBLE_EQ(axis_value_at(100, 200, 50, 400, 450), 200);
    // Outside the plot area: its ends.
    EXPECT_DOUBLE_EQ(axis_value_at(100, 200, 50, 400, 10), 100);
    EXPECT_DOUBLE_EQ(axis_value_at(100, 200, 50, 400, 600), 200);
}

// Last swaps the visible and previous ranges, so twice returns; Set to Current makes the
// visible range home and takes the global extremes from it.
TEST(ZoomItems, LastTwiceAndSetToCurrent)
{
    DataRecord r = spectrum_record(AXIS_POINT);
    r.spectrum.data[20000] = 9.0f;
    r.spectrum.data[40000] = 50.0f;
    r.x_min = 15000;
    r.x_max = 25000;
    r.prev_min = 100;
    r.prev_max = 200;
    r.pan_offset = 7;
    zoom_last(&r);
    EXPECT_EQ(r.x_min, 100);
    EXPECT_EQ(r.x_max, 200);
    EXPECT_EQ(r.pan_offset, 0);
    zoom_last(&r);
    EXPECT_EQ(r.x_min, 15000);
    EXPECT_EQ(r.x_max, 25000);

    Set_Global_MinMax(&r);
    EXPECT_EQ(r.y_max, 50.0f);
    r.pan_offset = 3;
    zoom_set_current(&r);
    EXPECT_EQ(r.home_min, 15000);
    EXPECT_EQ(r.home_max, 25000);
    EXPECT_EQ(r.y_max, 9.0f);
    EXPECT_EQ(r.pan_offset, 0);
}
