// State of the zoom, pan and cursor gestures of the graph windows, shared by every window.
// The pop-up menu's handle is float_menubar (startup.h) and the right-drag switch is
// shell_settings.quick_zoom (settings_state.h).
#pragma once

// A right-button press inside a window may start a drag zoom.
extern int drag_armed;
// x pixel of that press, in panel coordinates.
extern int drag_start_pixel;
// x-axis values at the press and at the release.
extern double drag_start_value;
extern double drag_end_value;
// A Ctrl + left click was seen: the next left release adopts the graph's own x range.
extern int axis_zoom_armed;
// Set by the preferred-range command: the next zoom-in uses LEFTRANGE..RIGHTRANGE.
extern int mass_range_armed;
// The exact-zoom panel MANUALZOOM ("Zoom Range"); loaded on first use when start-up has not.
extern int manualzoom_panel;
