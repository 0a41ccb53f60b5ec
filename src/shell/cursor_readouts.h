// The texts of the readouts under a graph: the zoom cursors' range, its width and its
// resolving power, the cross cursor and the height cursor. Also the x value under a mouse
// position. Plain functions of the cursor positions, so they are tested without a window.
#pragma once

#include <string>

struct CursorReadouts {
    std::string zoom;             // "lower - upper"
    std::string difference;       // upper - lower
    std::string resolving_power;  // m/dm without decimals; empty when the cursors coincide
    std::string cross;            // "x , y" of the cross cursor
};

// x1, x2: the zoom cursors in either order; (cross_x, cross_y): the cross cursor.
CursorReadouts cursor_readouts(double x1, double x2, double cross_x, double cross_y);
// "x , y", as the cross readout shows a cursor.
std::string cross_readout(double x, double y);
// A value as the readouts print it ("%f").
std::string readout_number(double v);

// The x-axis value under pixel `x` of a graph whose plot area starts at `left` and is `width`
// pixels wide, showing [amin, amax]. Positions outside the plot area give its ends.
double axis_value_at(double amin, double amax, int left, int width, int x);
