// The preference panel PREFTAB (General, Settings, Graph and the two element-preference pages)
// and the graph preferences that every new graph window receives.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>

// The graph attributes that the preferences drive on one window.
struct GraphPreferenceView {
    int color = 0;
    int linestyle = 0;
    int linethick = 1;
    int bgcolor = 0xFFFFFF;
    int grid = 1;
    int zoompan = 1;
    int addcursor = 0;
};

// One attribute of the current window's trace or graph.
enum class GraphPref { color, linestyle, linethick, bgcolor, grid };

// What the preferences do to the current entry's window. The graph windows install these; with
// an empty `has_current` there is no current window.
struct PreferenceGraphOps {
    std::function<bool()> has_current;
    // What the window shows now (cursor 4 from its enabled flag).
    std::function<GraphPreferenceView()> read;
    // Every attribute at once: grids, trace colour, style and thickness, background, own zoom and
    // pan, and cursor 4 with its readouts.
    std::function<void(const GraphPreferenceView&)> apply;
    std::function<void(GraphPref, int value)> set_one;
    // Cursor 4 (red when on, transparent when off) with its two readouts.
    std::function<void(bool on)> fourth_cursor;
    // The graph's x-axis range as shown now.
    std::function<bool(double& xmin, double& xmax)> x_range;
    // Cursor position (1-based cursor) and moving it; the graph is told of the change.
    std::function<bool(int cursor, double& x, double& y)> get_cursor;
    std::function<void(int cursor, double x, double y)> set_cursor;
    std::function<void()> cursors_changed;
    // The plot menu's zoom-in with the preferred range armed.
    std::function<void()> zoom_to_armed_range;
};
PreferenceGraphOps& preference_graph_ops();

// Applies the graph preferences to the current window; called after every new window with 0, or
// with 1 when the spectrum must not be processed again.
void SetGraphAttribute(int alreadyProcessed);
// Zooms the current window to the preferred m/z range; returns 1.
int doMassRange();
// Keeps the preferred range inside the current graph's x range.
void checkMassRange();

// Runs the Process command of the main menu on the current spectrum (installed by the menu code).
std::function<void()>& process_command();

// Main-menu item 70: a fresh preference panel filled from the settings.
void open_preference_panel();

CtrlCallbackFn PreferenceCallback;
CtrlCallbackFn GraphPrefCallback;
CtrlCallbackFn SettingsPrefCallback;
CtrlCallbackFn OpenPlot;
CtrlCallbackFn PreftabCallback;
void register_preference_callbacks();
