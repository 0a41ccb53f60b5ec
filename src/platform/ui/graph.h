// Graph controls addressed by panel handle and control number: plots, text plots, intensity maps,
// axes, cursors, mouse events, and pictures and printouts of controls and panels.
//
// Every call returns 0 (or a handle or count >= 0) on success and a negative UiStatus
// (ui_types.h) on failure: UI_ERR_BAD_PANEL / UI_ERR_BAD_CONTROL for bad handles,
// UI_ERR_WRONG_KIND when the control is not a graph, UI_ERR_BAD_VALUE for a bad plot handle,
// cursor number or argument. Colours are 0xRRGGBB; GRAPH_TRANSPARENT draws nothing.
// UI thread only.
#pragma once

#include "platform/ui/image_save.h"
#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

class GraphWidget;

constexpr int GRAPH_TRANSPARENT = 0x1000000;

enum GraphPlotStyleCode {
    PLOT_THIN_LINE = 0,         // a one-pixel line through the points, no markers
    PLOT_LINE = 1,              // a line of the plot's thickness
    PLOT_CONNECTED_POINTS = 2,  // a line with a marker at every point
    PLOT_SCATTER = 3,           // solid round markers only
};
enum GraphLineStyleCode {
    LINE_SOLID = 0,
    LINE_DASH = 1,
    LINE_DOT = 2,
    LINE_DASH_DOT = 3,
    LINE_DASH_DOT_DOT = 4
};
enum GraphAxisCode { GRAPH_X_AXIS = 0, GRAPH_Y_AXIS = 1 };
enum GraphNumberFormat {
    AXIS_FORMAT_AUTO = 0,
    AXIS_FORMAT_FLOATING = 1,
    AXIS_FORMAT_SCIENTIFIC = 2
};
enum GraphCursorModeCode { CURSOR_FREE_FORM = 0, CURSOR_SNAP_TO_POINT = 1 };
// What a cursor draws: a long cross, or only its vertical line (a cursor that marks an x value).
enum GraphCursorStyleCode { CURSOR_LONG_CROSS = 0, CURSOR_VERTICAL_LINE = 1 };
enum GraphDeleteMode { DELETE_IMMEDIATE = 0, DELETE_DELAYED = 1 };
enum PrintScaling { PRINT_ACTUAL_SIZE = 0, PRINT_SCALE_TO_FIT = 1 };

struct GraphFont {
    std::string face = "DejaVu Sans";
    int point_size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

struct GraphColorMapItem {
    double value;
    int color;
};

// The widget of a graph control, or nullptr. Binds the graph's events to the control's callback.
GraphWidget* graph_widget(int panel, int control);

// ---- plots: each returns a plot handle > 0 ----
int graph_plot_xy(int panel, int control, const double* x, const float* y, long count, int color,
                  int style = PLOT_THIN_LINE);
int graph_plot_xy(int panel, int control, const double* x, const double* y, long count, int color,
                  int style = PLOT_THIN_LINE);
int graph_plot_xy(int panel, int control, const float* x, const float* y, long count, int color,
                  int style = PLOT_THIN_LINE);
// Text with its lower-left corner at (x, y); bg_color GRAPH_TRANSPARENT for none. Text in the
// symbol font "Wingdings 3" is drawn as the matching arrows of DejaVu Sans.
int graph_plot_text(int panel, int control, double x, double y, const std::string& text,
                    const GraphFont& font, int color, int bg_color = GRAPH_TRANSPARENT);
// z: rows × columns values, row-major, row r at y0 + r·dy, column c at x0 + c·dx.
int graph_plot_intensity(int panel, int control, const double* z, int columns, int rows, double x0,
                         double dx, double y0, double dy,
                         const std::vector<GraphColorMapItem>& color_map, int above_color,
                         bool interpolate);
// mode DELETE_DELAYED keeps the present picture until the next redraw.
int graph_delete_plot(int panel, int control, int plot, int mode = DELETE_IMMEDIATE);
int graph_delete_all_plots(int panel, int control, int mode = DELETE_IMMEDIATE);
int graph_set_auto_redraw(int panel, int control, bool on);
int graph_refresh(int panel, int control);
int graph_set_plot_color(int panel, int control, int plot, int color);
int graph_get_plot_color(int panel, int control, int plot, int& color);
int graph_set_plot_line_style(int panel, int control, int plot, int line_style);
int graph_get_plot_line_style(int panel, int control, int plot, int& line_style);
int graph_set_plot_thickness(int panel, int control, int plot, int thickness);
int graph_get_plot_thickness(int panel, int control, int plot, int& thickness);
int graph_set_plot_style(int panel, int control, int plot, int style);
// Whether an x/y plot's extent counts when an axis scales itself to the plots (on by default):
// off for lines a command draws over a trace, which must not widen the range the trace shows.
int graph_set_plot_autoscaled(int panel, int control, int plot, bool on);
int graph_get_plot_style(int panel, int control, int plot, int& style);
// The points of an x/y plot.
int graph_get_plot_data(int panel, int control, int plot, std::vector<double>& x,
                        std::vector<double>& y);
int graph_get_plot_handles(int panel, int control, std::vector<int>& plots);

// ---- annotations: a caption tied to a data point, kept apart from the plots ----
// The caption sits (dx, dy) pixels from the point at any zoom, with a line back to the point;
// its box starts at the offset (ends there for a negative dx) and is centred on it vertically.
// Only annotations whose point is in the range shown are drawn.
struct GraphAnnotation {
    double x = 0, y = 0;  // the point, in plot values
    std::string caption;
    int dx = 0, dy = 0;                // pixels right and down
    int color = 0;                     // the caption and the line
    int bg_color = GRAPH_TRANSPARENT;  // behind the caption
    GraphFont font;
    bool line = true;
};
constexpr int GRAPH_ALL_ANNOTATIONS = -1;

// Returns the annotation's handle > 0.
int graph_add_annotation(int panel, int control, const GraphAnnotation& annotation);
// GRAPH_ALL_ANNOTATIONS deletes every annotation of the graph.
int graph_delete_annotation(int panel, int control, int annotation);
// Returns the number of annotations.
int graph_get_annotation_handles(int panel, int control, std::vector<int>& annotations);
int graph_get_annotation(int panel, int control, int annotation, GraphAnnotation& out);

// ---- appearance ----
int graph_set_plot_area_color(int panel, int control, int color);
int graph_get_plot_area_color(int panel, int control, int& color);
int graph_set_background_color(int panel, int control, int color);
int graph_get_background_color(int panel, int control, int& color);
int graph_set_grid(int panel, int control, int axis, bool on);
int graph_set_grid_color(int panel, int control, int color);
int graph_set_axis_label(int panel, int control, int axis, const std::string& label);
int graph_get_axis_label(int panel, int control, int axis, std::string& label);
int graph_set_axis_format(int panel, int control, int axis, int format, int precision = -1);
int graph_set_title(int panel, int control, const std::string& title);
int graph_set_color_scale_visible(int panel, int control, bool on);
// The graph's own zoom (Ctrl + left drag) and pan (Ctrl + Shift + left drag).
int graph_set_zoom_enabled(int panel, int control, bool on);

// ---- axes ----
int graph_set_autoscale(int panel, int control, int axis);
int graph_set_axis_range(int panel, int control, int axis, double lo, double hi);
// The range shown now, also after the graph's own zoom.
int graph_get_axis_range(int panel, int control, int axis, double& lo, double& hi);
// The plot area in control coordinates.
int graph_get_plot_area(int panel, int control, int& left, int& top, int& width, int& height);
int graph_get_width(int panel, int control, int& width);
// Between panel coordinates (pixels from the panel's top-left corner) and plot values.
int graph_panel_to_plot(int panel, int control, int panel_x, int panel_y, double& x, double& y);
int graph_plot_to_panel(int panel, int control, double x, double y, int& panel_x, int& panel_y);
// Between control coordinates and panel coordinates.
int graph_control_origin(int panel, int control, int& panel_x, int& panel_y);

// ---- cursors, numbered from 1 ----
int graph_set_cursor_count(int panel, int control, int count);
// Raises no event; a snap-to-point cursor lands on the nearest point.
int graph_set_cursor(int panel, int control, int cursor, double x, double y);
int graph_get_cursor(int panel, int control, int cursor, double& x, double& y);
int graph_set_cursor_enabled(int panel, int control, int cursor, bool on);
int graph_get_cursor_enabled(int panel, int control, int cursor, int& on);
int graph_set_cursor_color(int panel, int control, int cursor, int color);
int graph_get_cursor_color(int panel, int control, int cursor, int& color);
int graph_set_cursor_mode(int panel, int control, int cursor, int mode);
int graph_get_cursor_mode(int panel, int control, int cursor, int& mode);
// A click grabs the cursor whose vertical line lies nearest, within 5 pixels; the horizontal line
// of a long cross grabs too.
int graph_set_cursor_style(int panel, int control, int cursor, int style);
// The plot and the index of the point under a snapped cursor (-1 and -1 for a free cursor).
int graph_get_cursor_point(int panel, int control, int cursor, int& plot, long& index);
int graph_set_active_cursor(int panel, int control, int cursor);

// ---- mouse ----
// Extended mouse events (EVENT_LEFT_MOUSE_DOWN .. EVENT_RIGHT_MOUSE_UP, data1 = y, data2 = x in
// control coordinates) for a control; moves raise EVENT_MOUSE_POINTER_MOVE at most once per
// min_period seconds. Works for graphs and for any other control.
int EnableExtendedMouseEvents(int panel, int control, double min_period);
int DisableExtendedMouseEvents(int panel, int control);
// Whether Ctrl was held during the graph's last mouse event (1/0).
int graph_mouse_ctrl_down(int panel, int control);

// ---- pictures and printing (ImageStatus values of image_save.h, or a UiStatus for bad handles)
// ----
int save_ctrl_image(int panel, int control, const std::string& path, ImageFileFormat format,
                    int jpeg_quality = 80);
int save_panel_image(int panel, const std::string& path, ImageFileFormat format,
                     int jpeg_quality = 80);
// With an empty file name the picture goes to a printer (through the print dialog when
// confirm_dialog is set); otherwise into that PDF file. scaling: PrintScaling.
int PrintCtrl(int panel, int control, const std::string& file_name, int scaling,
              int confirm_dialog);
int print_panel(int panel, const std::string& file_name, int scaling, int confirm_dialog);
