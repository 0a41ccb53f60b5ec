// The range arithmetic of panning and of the exact zoom, worked out without touching a
// window: the pan step and its limits, the clamping of typed limits into the axis, and the
// limits of an m/z pair in a window's own x unit.
#pragma once

#include "shell/spectrum_table.h"

#include <string>

enum class PanDirection { left, right };

// Outcome of a pan button.
struct PanResult {
    bool accepted = false;
    std::string title;  // refusal message
    std::string text;
    double lo = 0;  // the new limits in the window's axis unit
    double hi = 0;
};

// Pans the record's view by one step from the graph's x range [L, R]. The first pan after a
// zoom takes the view width as its step (kept in pan_offset); later pans reuse it. A refused
// pan changes nothing but the step.
PanResult pan_range(DataRecord* record, PanDirection direction, double L, double R);

// Typed limits of the exact-zoom panel, ordered and clamped into the axis [amin, amax].
struct ExactZoomLimits {
    double lower = 0;
    double upper = 0;
    bool lower_changed = false;  // the panel must show the new value
    bool upper_changed = false;
};
ExactZoomLimits clamp_exact_limits(double lower, double upper, double amin, double amax);

// The m/z pair [low_mz, high_mz] as lower and upper limits in the record's x unit: points in
// the point view, kHz in the frequency view, m/z in the m/z view; 1 and 2 in any other view.
ExactZoomLimits zoom_exact_limits(const DataRecord& record, double high_mz, double low_mz);
