// The graph control: x/y plots, text plots, intensity maps, cursors, the graph's own zoom and pan,
// and mouse events, drawn with Qt.
//
// What is on screen is a cached picture of the axes and plots; cursors and the zoom rectangle are
// drawn over it. A change redraws the picture only when automatic redrawing is on (and, for
// deletions, when the deletion asks for it); otherwise the old picture stays until refresh().
#pragma once

#include "platform/ui/graph_axis.h"
#include "platform/ui/graph_reduce.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class GraphPlotStyle { thin_line, line, connected_points, scatter };
enum class GraphLineStyle { solid, dash, dot, dash_dot, dash_dot_dot };
enum class GraphCursorMode { free_form, snap_to_point };
enum class GraphCursorStyle { long_cross, vertical_line };
enum class GraphAxis { x, y };

// A colour-map entry of an intensity plot: cells with this value get this colour.
struct GraphColorMapEntry {
    double value;
    QColor color;
};

struct GraphTextStyle {
    QString face = QStringLiteral("DejaVu Sans");
    int point_size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QColor color = Qt::black;
    QColor background = Qt::transparent;
};

// Where a text plot sits relative to its (x, y) anchor.
enum class GraphTextAnchor { bottom_left, center };

// A caption tied to a data point, kept apart from the plots: it sits a fixed number of pixels
// from its point, whatever the zoom, with a line back to the point. Its caption box starts at
// the offset (ends there for a negative dx) and is centred on it vertically.
struct GraphAnnotationSpec {
    double x = 0, y = 0;  // the point, in plot values
    QString caption;
    GraphTextStyle style;  // the caption's font; its colour also draws the line
    int dx = 0, dy = 0;    // from the point to the caption, pixels right and down
    bool line = true;
};

// Text in a symbol font that has no Debian counterpart (arrow glyphs) is drawn as the matching
// Unicode arrows in DejaVu Sans. Returns true when face/text were replaced.
bool map_symbol_font_text(QString& face, QString& text);

class GraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit GraphWidget(QWidget* parent = nullptr);
    ~GraphWidget() override;

    // Receives the control's events (event numbers of events.h; mouse events carry y in data1 and
    // x in data2, in control coordinates). A non-zero result swallows the event: a swallowed click
    // neither moves a cursor nor starts a zoom.
    using EventHandler = std::function<int(int event, int data1, int data2)>;
    void set_event_handler(EventHandler handler) { handler_ = std::move(handler); }

    // ---- plots; each returns a handle > 0 ----
    int plot_xy(std::vector<double> x, std::vector<float> y, const QColor& color,
                GraphPlotStyle style = GraphPlotStyle::thin_line);
    int plot_xy(std::vector<double> x, std::vector<double> y, const QColor& color,
                GraphPlotStyle style = GraphPlotStyle::thin_line);
    int plot_xy(std::vector<float> x, std::vector<float> y, const QColor& color,
                GraphPlotStyle style = GraphPlotStyle::thin_line);
    int plot_text(double x, double y, const QString& text, const GraphTextStyle& style,
                  GraphTextAnchor anchor = GraphTextAnchor::bottom_left);
    // z holds rows × columns values, row-major; row r is drawn at y0 + r·dy and column c at x0 +
    // c·dx. Values are coloured by the map (interpolated between entries when interpolate is set);
    // values above the last entry get above_color.
    int plot_intensity(std::vector<double> z, int columns, int rows, double x0, double dx,
                       double y0, double dy, std::vector<GraphColorMapEntry> color_map,
                       const QColor& above_color, bool interpolate);

    // delayed = the plot stays in the picture until the next redraw that draws a change (a new
    // plot, an attribute, refresh()); it is gone from the plot list at once.
    bool delete_plot(int handle, bool delayed = false);
    void delete_all_plots(bool delayed = false);
    bool has_plot(int handle) const { return plots_.count(handle) != 0; }
    std::vector<int> plot_handles() const;

    bool set_plot_color(int handle, const QColor& color);
    std::optional<QColor> plot_color(int handle) const;
    bool set_plot_line_style(int handle, GraphLineStyle style);
    std::optional<GraphLineStyle> plot_line_style(int handle) const;
    bool set_plot_thickness(int handle, int thickness);
    std::optional<int> plot_thickness(int handle) const;
    bool set_plot_style(int handle, GraphPlotStyle style);
    std::optional<GraphPlotStyle> plot_style(int handle) const;
    // Whether an x/y plot's extent counts in the autoscaled axis ranges (it does by default).
    bool set_plot_autoscaled(int handle, bool on);
    // Number of points of an x/y plot (0 for other plots or a bad handle).
    std::size_t plot_point_count(int handle) const;
    // The x/y values of an x/y plot, as doubles.
    bool plot_data(int handle, std::vector<double>& x, std::vector<double>& y) const;

    // ---- annotations; each returns a handle > 0, numbered apart from the plots ----
    int add_annotation(GraphAnnotationSpec a);
    bool delete_annotation(int handle);
    void delete_all_annotations();
    std::vector<int> annotation_handles() const;
    const GraphAnnotationSpec* annotation(int handle) const;
    // The caption's box as drawn now, in control coordinates; empty when its point is not in
    // the range shown.
    QRectF annotation_caption_box(int handle) const;

    // ---- appearance ----
    void set_plot_area_color(const QColor& c);
    QColor plot_area_color() const { return plot_area_color_; }
    void set_background_color(const QColor& c);
    QColor background_color() const { return background_color_; }
    void set_grid(GraphAxis axis, bool on);
    bool grid(GraphAxis axis) const { return axis == GraphAxis::x ? grid_x_ : grid_y_; }
    void set_grid_color(const QColor& c);
    void set_axis_label(GraphAxis axis, const QString& label);
    QString axis_label(GraphAxis axis) const { return axis == GraphAxis::x ? x_.label : y_.label; }
    void set_axis_format(GraphAxis axis, GraphAxisFormat format, int precision = -1);
    GraphAxisFormat axis_format(GraphAxis axis) const
    {
        return axis == GraphAxis::x ? x_.format : y_.format;
    }
    void set_title(const QString& title);
    void set_color_scale_visible(bool on);
    // The graph's own zoom (Ctrl + left drag) and pan (Ctrl + Shift + left drag).
    void set_zoom_enabled(bool on) { zoom_enabled_ = on; }
    bool zoom_enabled() const { return zoom_enabled_; }

    // ---- axes ----
    void set_autoscale(GraphAxis axis);
    void set_axis_range(GraphAxis axis, double lo, double hi);  // manual; lo > hi are swapped
    bool autoscale(GraphAxis axis) const
    {
        return axis == GraphAxis::x ? x_.autoscale : y_.autoscale;
    }
    // The range the axis shows now (after the graph's own zoom, when one is in effect).
    void axis_range(GraphAxis axis, double& lo, double& hi) const;
    bool zoomed() const { return zoom_.active; }
    // Ends the graph's own zoom and returns to the configured scaling.
    void restore_zoom();
    // The plot area, in control coordinates.
    QRect plot_area() const;
    QPointF plot_to_pixel(double x, double y) const;
    void pixel_to_plot(QPointF p, double& x, double& y) const;

    // ---- cursors, numbered from 1 ----
    void set_cursor_count(int n);
    int cursor_count() const { return int(cursors_.size()); }
    // Raises no event. A snap-to-point cursor goes to the nearest point of a plot.
    bool set_cursor_position(int c, double x, double y);
    bool cursor_position(int c, double& x, double& y) const;
    bool set_cursor_enabled(int c, bool on);
    bool cursor_enabled(int c) const;
    bool set_cursor_color(int c, const QColor& color);
    std::optional<QColor> cursor_color(int c) const;
    bool set_cursor_mode(int c, GraphCursorMode mode);
    std::optional<GraphCursorMode> cursor_mode(int c) const;
    bool set_cursor_style(int c, GraphCursorStyle style);
    // The plot and point index under a snapped cursor; -1 when it is free or on no plot.
    long cursor_point_index(int c) const;
    int cursor_plot(int c) const;
    void set_active_cursor(int c);
    int active_cursor() const { return active_cursor_; }

    // ---- mouse ----
    // Button presses and releases raise the extended mouse events; moves (EVENT_MOUSE_POINTER_MOVE)
    // are raised at most once per min_period_s seconds.
    void set_extended_mouse_events(bool on, double min_period_s = 0.1);
    bool extended_mouse_events() const { return ext_mouse_; }
    // Whether Ctrl was held during the last mouse event.
    bool last_mouse_ctrl() const { return last_ctrl_; }

    // ---- drawing ----
    void set_auto_redraw(bool on);
    bool auto_redraw() const { return auto_redraw_; }
    void refresh();
    // Drops cached reductions of every trace (they are rebuilt on the next redraw).
    void invalidate_trace_cache();
    // Renders the graph as it would be drawn now, cursors included, into an image of the control's
    // size.
    QImage render_now();

    QSize sizeHint() const override { return {400, 300}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    struct XyData {
        std::vector<double> xd, yd;
        std::vector<float> xf, yf;
        std::size_t n = 0;
        bool sorted = false;
        double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
        bool has_extent = false;
        double x(std::size_t i) const { return xd.empty() ? double(xf[i]) : xd[i]; }
        double y(std::size_t i) const { return yd.empty() ? double(yf[i]) : yd[i]; }
    };
    struct TraceCache {
        bool valid = false;
        double x0 = 0, x1 = 0;
        int columns = 0;
        std::vector<ReducedColumn> cols;
    };
    enum class Kind { xy, text, intensity };
    struct Plot {
        Kind kind = Kind::xy;
        QColor color = Qt::black;
        GraphPlotStyle style = GraphPlotStyle::thin_line;
        GraphLineStyle line_style = GraphLineStyle::solid;
        int thickness = 1;
        XyData xy;
        bool autoscaled = true;
        TraceCache cache;
        // text
        double tx = 0, ty = 0;
        QString text;
        GraphTextStyle text_style;
        GraphTextAnchor anchor = GraphTextAnchor::bottom_left;
        // intensity
        std::vector<double> z;
        int columns = 0, rows = 0;
        double x0 = 0, dx = 1, y0 = 0, dy = 1;
        std::vector<GraphColorMapEntry> cmap;
        QColor above;
        bool interpolate = true;
    };
    struct AxisState {
        bool autoscale = true;
        double lo = 0, hi = 10;
        QString label;
        GraphAxisFormat format = GraphAxisFormat::automatic;
        int precision = -1;
    };
    struct View {
        double x0 = 0, x1 = 10, y0 = 0, y1 = 10;
        QRect area;
    };
    struct Cursor {
        bool enabled = true;
        double x = 0, y = 0;
        QColor color;
        GraphCursorMode mode = GraphCursorMode::free_form;
        GraphCursorStyle style = GraphCursorStyle::long_cross;
        int plot = -1;
        long index = -1;
    };
    struct Zoom {
        bool active = false;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    enum class Drag { none, cursor, zoom, pan };

    int add_plot(Plot p);
    // The plot with this handle, or null; cursor c (from 1), or null.
    Plot* plot_of(int handle);
    const Plot* plot_of(int handle) const;
    Cursor* cursor_of(int c);
    const Cursor* cursor_of(int c) const;
    template <typename Edit>
    bool edit_plot(int handle, Edit&& edit);
    template <typename Edit>
    bool edit_cursor(int c, Edit&& edit);
    // One member of a plot or cursor; none when there is no such plot or cursor.
    template <typename T>
    bool set_plot_field(int handle, T Plot::*field, T value);
    template <typename T>
    std::optional<T> plot_field(int handle, T Plot::*field) const;
    template <typename T>
    std::optional<T> cursor_field(int c, T Cursor::*field) const;
    void finish_xy(Plot& p);
    template <typename Fill>
    int add_xy(const QColor& color, GraphPlotStyle style, Fill&& fill);
    void changed(bool redraw_now);
    View current_view() const;
    View shown_view() const;
    QRect layout_area(const View& v) const;
    void render_content();
    void draw_axes(QPainter& p, const View& v);
    void draw_xy(QPainter& p, const View& v, Plot& plot);
    void draw_text_plot(QPainter& p, const View& v, const Plot& plot);
    void draw_intensity(QPainter& p, const View& v, const Plot& plot);
    void draw_annotations(QPainter& p, const View& v);
    // Where annotation `a` is drawn in view `v`: its point and its caption box; false when the
    // point is not shown.
    bool place_annotation(const GraphAnnotationSpec& a, const View& v, QPointF& point,
                          QRectF& box) const;
    void draw_color_scale(QPainter& p, const View& v);
    void draw_overlay(QPainter& p);
    QColor intensity_color(const Plot& plot, double value) const;
    bool snap_cursor(Cursor& c, double x, double y, const View& v, int prefer_plot);
    int cursor_at(QPointF pos) const;
    void move_cursor_to_pixel(int c, QPointF pos);
    int send(int event, int d1, int d2);
    void resnap_cursors();

    std::map<int, Plot> plots_;
    std::map<int, Plot> fading_;  // deleted with a delayed redraw, still drawn
    int next_handle_ = 1;
    std::map<int, GraphAnnotationSpec> annotations_;
    int next_annotation_ = 1;
    EventHandler handler_;

    QColor plot_area_color_ = Qt::white;
    QColor background_color_ = QColor(236, 236, 236);
    QColor axis_color_ = Qt::black;
    QColor grid_color_ = QColor(200, 200, 200);
    bool grid_x_ = false, grid_y_ = false;
    QString title_;
    bool color_scale_ = false;
    bool zoom_enabled_ = true;
    AxisState x_, y_;
    Zoom zoom_;

    std::vector<Cursor> cursors_;
    int active_cursor_ = 1;

    bool ext_mouse_ = false;
    double ext_period_ = 0.1;
    QElapsedTimer move_timer_;
    bool last_ctrl_ = false;

    bool auto_redraw_ = true;
    bool needs_render_ = true;
    QImage content_;
    View drawn_;
    bool drawn_valid_ = false;

    Drag drag_ = Drag::none;
    int drag_cursor_ = 0;
    QPointF drag_start_, drag_now_;
    View drag_view_;
};
