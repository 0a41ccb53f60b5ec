/*
 * Formats the readouts under a graph and converts a mouse pixel to an x value, as plain functions
 * of numbers. cursor_readouts orders the zoom cursors and builds each text through readout_number.
 * cross_readout gives the cross cursor the same "x , y" form.
 */
#include "shell/cursor_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string readout_number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

std::string cross_readout(double x, double y)
{
    return readout_number(x) + " , " + readout_number(y);
}

CursorReadouts cursor_readouts(double x1, double x2, double cross_x, double cross_y)
{
    CursorReadouts out;
    const double lower = std::min(x1, x2), upper = std::max(x1, x2);
    out.zoom = readout_number(lower) + " - " + readout_number(upper);
    out.difference = readout_number(upper - lower);
    // Coinciding cursors have no resolving power: the readout stays empty rather than "inf".
    const double width = upper - lower;
    // Resolving power is the midpoint over the width: cursors at 999 and 1001 give 1000 / 2 =
    // "500".
    const double rp = (upper + lower) * 0.5 / width;
    if (width > 0 && std::isfinite(rp)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", rp);
        out.resolving_power = buf;
    }
    out.cross = cross_readout(cross_x, cross_y);
    return out;
}

double axis_value_at(double amin, double amax, int left, int width, int x)
{
    // A plot area with no width maps every pixel to amin.
    if (width <= 0)
        return amin;
    // Pixels outside the area clamp to its ends: with left 50 and width 400, x = 30 gives offset
    // 0, so the result is amin.
    const int offset = std::clamp(x - left, 0, width);
    return amin + std::fabs(amax - amin) / width * offset;
}
