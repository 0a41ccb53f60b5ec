// The few graph-control operations the graph windows use, over the platform's graph calls.
// Every call addresses a graph by its panel handle and control number and returns 0 on
// success, negative when the graph is not there.
#pragma once

#include <string>
#include <vector>

// A trace's style as the preference settings keep it (colours 0xRRGGBB, -1 = transparent).
struct TraceStyle {
  int color = 0;
  int line_style = 0;
  int thickness = 1;
  int plot_area_color = 0xFFFFFF;
};

// Plots x against y as a thin solid line in the style; returns the plot handle (> 0).
int graph_plot_trace(int panel, int control, const std::vector<double>& x,
                     const std::vector<float>& y, const TraceStyle& style);
int graph_delete_plot(int panel, int control, int plot, bool delayed);
int graph_get_trace_style(int panel, int control, int plot, TraceStyle& style);
int graph_set_axis_label(int panel, int control, bool y_axis, const std::string& label);
// y numbers in scientific (true) or plain floating-point format.
int graph_set_y_format(int panel, int control, bool scientific);
int graph_set_y_range(int panel, int control, double low, double high);
int graph_x_autoscale(int panel, int control);
int graph_get_cursor(int panel, int control, int cursor, double& x, double& y);
int graph_set_extended_mouse_events(int panel, int control, bool on, double period_s);
// Gives the graph `count` cursors; the last one is enabled only when `last_enabled`.
int graph_set_cursors(int panel, int control, int count, bool last_enabled);
// Width of the plot area in pixels.
int graph_plot_area_width(int panel, int control, int& width);
