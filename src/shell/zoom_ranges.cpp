/*
 * Works out the range arithmetic for panning and exact zoom from a record's home range and scan
 * parameters, without touching a window. The home range is kept as point indices (home_min,
 * home_max). pan_range converts those indices into the view's unit, m/z or Hz, to check a proposed
 * step. pan_range is the only function here that writes to the record, and only its pan_offset.
 * clamp_exact_limits and zoom_exact_limits return an ExactZoomLimits that the panel code writes
 * back to its fields.
 */
#include "shell/zoom_ranges.h"

#include "datafiles/conversions.h"
#include "shell/display_trace.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* zoom_error = "Zoom Error";
constexpr const char* end_of_data = "Can Not Zoom Any Further - Reached End of Data.";
constexpr const char* end_of_data_no_stop = "Can Not Zoom Any Further - Reached End of Data";
constexpr const char* end_try_reset =
    "Can Not Zoom Any Further - Reached End of Data. Try Zoom Full>Reset";

// Pt_tofreq works on arrays; a single point is passed as an array of length 1.
double freq_of_point(double p, const ScanParams& s)
{
    double f = 0;
    Pt_tofreq(&p, &f, 1, s);
    return f;
}

}  // namespace

PanResult pan_range(DataRecord* r, PanDirection dir, double L, double R)
{
    PanResult out;
    const ScanParams& s = r->spectrum;
    const int mode = r->axis_mode;
    auto refuse = [&](const char* text) {
        out.accepted = false;
        out.title = zoom_error;
        out.text = text;
        return out;
    };
    // Only the m/z and frequency views pan; the explicit-axis views have no way to place limits
    // outside what is visible, so they are refused like the point and time views.
    if (mode != AXIS_MASS && mode != AXIS_FREQUENCY)
        return refuse("Panning function only for Mass and Frequency at this time");

    // The step is set only when none is stored: the first pan of a view [400, 600] stores 200, and
    // any later pan reuses 200 even after the view changes.
    if (r->pan_offset <= 0)
        r->pan_offset = R - L;
    const double step = r->pan_offset;
    const bool left = dir == PanDirection::left;
    // Left gives [L - step, L] and right gives [R, R + step]: from [400, 600] with a step of 200,
    // left gives [200, 400] and right gives [600, 800].
    out.lo = left ? L - step : R;
    out.hi = left ? L : R + step;

    if (mode == AXIS_MASS) {
        const double mz_low_end = SPt_tomass(r->home_max, s);  // m/z falls as the index rises
        const double mz_high_end = SPt_tomass(r->home_min, s);
        if (left) {
            // An m/z at or below zero cannot be reached.
            if (L - step <= 0)
                return refuse(end_of_data);
            // Converted back to a point index, a new low m/z at or past home_max lies beyond the
            // end of the home range.
            if (SMass_toPt(L - step, s) >= r->home_max)
                return refuse(end_of_data_no_stop);
            if (mz_low_end > L - step || L > mz_high_end)
                return refuse(end_of_data);
        } else {
            // To the right, a new upper m/z whose point index is at or below home_min lies past
            // the home range's high m/z end.
            if (r->home_min >= SMass_toPt(R + step, s))
                return refuse(end_try_reset);
            if (mz_low_end > R || R + step > mz_high_end)
                return refuse(end_of_data);
        }
    } else {
        // The home range's frequency bounds by the record's own grid (for direct detection
        // this is index * bandwidth / N).
        const double fa = freq_of_point(r->home_min, s), fb = freq_of_point(r->home_max, s);
        const double f_low = std::min(fa, fb), f_high = std::max(fa, fb);
        if (left) {
            if (L - step <= 0)
                return refuse(end_of_data);
            // The view is in kHz and the home bounds are in Hz, hence the factor 1000: from L of
            // 100 with a step of 20, the check is f_low >= 80000.
            if (f_low >= (L - step) * 1000)
                return refuse(end_try_reset);
        } else {
            if ((R + step) * 1000 >= f_high)
                return refuse(end_of_data);
        }
    }
    out.accepted = true;
    return out;
}

ExactZoomLimits clamp_exact_limits(double lower, double upper, double amin, double amax)
{
    ExactZoomLimits out;
    // A reversed pair is swapped, and both fields are marked for rewriting.
    if (upper < lower) {
        std::swap(lower, upper);
        out.lower_changed = out.upper_changed = true;
    }
    if (lower < amin) {
        lower = amin;
        out.lower_changed = true;
    }
    // A lower limit at or past the axis end is put one unit below it: on [0, 10], typed 12 and 15
    // become 9 and 10.
    if (lower >= amax) {
        lower = amax - 1;
        out.lower_changed = true;
    }
    if (upper > amax) {
        upper = amax;
        out.upper_changed = true;
    }
    out.lower = lower;
    out.upper = upper;
    return out;
}

ExactZoomLimits zoom_exact_limits(const DataRecord& r, double high_mz, double low_mz)
{
    ExactZoomLimits out;
    const ScanParams& s = r.spectrum;
    switch (r.axis_mode) {
    case AXIS_POINT:
        // The high m/z gives the lower point index because m/z falls as the index rises; floor
        // keeps whole points.
        out.lower = std::floor(SMass_toPt(high_mz, s));
        out.upper = std::floor(SMass_toPt(low_mz, s));
        break;
    case AXIS_FREQUENCY:
        // The frequency view is scaled in kHz.
        out.lower = freq_of_point(std::floor(SMass_toPt(high_mz, s)), s) / 1000.0;
        out.upper = freq_of_point(std::floor(SMass_toPt(low_mz, s)), s) / 1000.0;
        break;
    case AXIS_MASS:
        // The m/z view takes the pair as given.
        out.lower = low_mz;
        out.upper = high_mz;
        break;
    default:
        out.lower = 1;
        out.upper = 2;
        break;
    }
    return out;
}
