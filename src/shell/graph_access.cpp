/*
 * Each graph operation behaves as if no graph were there: it returns -1, and any output parameters
 * are zeroed first.
 */
#include "shell/graph_access.h"

// Until the platform's graph calls are in, the windows have no graph to draw into.
int graph_plot_trace(int, int, const std::vector<double>&, const std::vector<float>&, const TraceStyle&) { return -1; }
int graph_delete_plot(int, int, int, bool) { return -1; }
int graph_get_trace_style(int, int, int, TraceStyle&) { return -1; }
int graph_set_axis_label(int, int, bool, const std::string&) { return -1; }
int graph_set_y_format(int, int, bool) { return -1; }
int graph_set_y_range(int, int, double, double) { return -1; }
int graph_x_autoscale(int, int) { return -1; }
// The outputs are set to 0 before returning -1, so a caller that ignores the result still reads
// defined values.
int graph_get_cursor(int, int, int, double& x, double& y) { x = y = 0; return -1; }
int graph_set_extended_mouse_events(int, int, bool, double) { return -1; }
int graph_plot_area_width(int, int, int& width) { width = 0; return -1; }
int graph_set_cursors(int, int, int, bool) { return -1; }
