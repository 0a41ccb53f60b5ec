/*
 * Exposes graph controls, and the mouse, image and print services of any control, through (panel,
 * control) handles. Each call checks that it runs on the Qt application's thread and finds the
 * panel and the control widget. Graph-specific calls also require a GraphWidget and run a lambda
 * on it whose int result is the call's status; the first successful lookup routes the widget's
 * events to the control callback. Colours cross the boundary as 0xRRGGBB ints, and enum arguments
 * are range-checked before casting. Optional results from the widget become UI_ERR_BAD_VALUE when
 * absent, and extended mouse events come from the graph itself or from a filter on other controls.
 */
#include "platform/ui/graph.h"

#include "platform/ui/graph_widget.h"
#include "platform/ui/print_widget.h"
#include "platform/ui/qt_access.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>

#include <cmath>

namespace {

// Negative values and values with the GRAPH_TRANSPARENT bit give a fully transparent colour;
// otherwise the low three bytes are red, green and blue, so 0x336699 gives opaque (0x33, 0x66,
// 0x99).
QColor to_qcolor(int c)
{
    if (c < 0 || (c & GRAPH_TRANSPARENT))
        return Qt::transparent;
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Inverse of to_qcolor: zero alpha gives GRAPH_TRANSPARENT, any other alpha is dropped, and only
// red, green and blue are packed back.
int from_qcolor(const QColor& c)
{
    if (c.alpha() == 0)
        return GRAPH_TRANSPARENT;
    return (c.red() << 16) | (c.green() << 8) | c.blue();
}

// Widgets may be touched only from the thread that owns the application object; the other failure
// is that no application exists at all.
int check_thread()
{
    if (!QCoreApplication::instance())
        return UI_ERR_NO_UI;
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return UI_ERR_WRONG_THREAD;
    return UI_OK;
}

int find_widget(int panel, int control, QWidget*& w)
{
    // Nulled first, so w is null on every failure; the checks run thread, then panel, then
    // control, and that order decides which status is reported.
    w = nullptr;
    if (int st = check_thread(); st < 0)
        return st;
    if (!ui_panel_widget(panel))
        return UI_ERR_BAD_PANEL;
    w = ui_control_widget(panel, control);
    return w ? UI_OK : UI_ERR_BAD_CONTROL;
}

int find_graph(int panel, int control, GraphWidget*& g)
{
    g = nullptr;
    QWidget* w;
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    // A control that is not a graph fails with UI_ERR_WRONG_KIND.
    g = qobject_cast<GraphWidget*>(w);
    if (!g)
        return UI_ERR_WRONG_KIND;
    // The graph raises its events through the control's callback.
    if (!g->property("tavix_graph_bound").toBool()) {
        // The dynamic property marks the widget as bound, so the handler is installed once; it
        // captures the panel and control of that first lookup and passes each event's two data
        // values on unchanged.
        g->set_event_handler([panel, control](int event, int d1, int d2) {
            return ui_send_control_event(panel, control, event, d1, d2);
        });
        g->setProperty("tavix_graph_bound", true);
    }
    return UI_OK;
}

// Runs f on the graph, or returns the lookup's status.
template <typename F>
int with_graph(int panel, int control, F&& f)
{
    GraphWidget* g;
    if (int st = find_graph(panel, control, g); st < 0)
        return st;
    // f must return int; lookup failures return before f runs.
    return f(*g);
}

// Hands a value read from the graph out through `convert`; UI_ERR_BAD_VALUE when there is none.
template <typename T, typename Out, typename Convert>
int hand_out(const std::optional<T>& value, Out& out, Convert&& convert)
{
    if (!value)
        return UI_ERR_BAD_VALUE;
    out = convert(*value);
    return UI_OK;
}

bool valid_axis(int axis) { return axis == GRAPH_X_AXIS || axis == GRAPH_Y_AXIS; }
GraphAxis to_axis(int axis) { return axis == GRAPH_X_AXIS ? GraphAxis::x : GraphAxis::y; }

// Both accept any value in the inclusive span between the first and last enumerator, since the int
// is cast to the enum afterwards.
bool valid_plot_style(int s) { return s >= PLOT_THIN_LINE && s <= PLOT_SCATTER; }
bool valid_line_style(int s) { return s >= LINE_SOLID && s <= LINE_DASH_DOT_DOT; }

template <typename TX, typename TY>
int plot_xy(int panel, int control, const TX* x, const TY* y, long count, int color, int style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // A zero count may come with null arrays and gives an empty plot; a negative count is
        // refused before it could form a reversed pointer range. The int(...) casts give every
        // return of the lambda one type, which return type deduction requires.
        if (count < 0 || (count > 0 && (!x || !y)) || !valid_plot_style(style))
            return int(UI_ERR_BAD_VALUE);
        // The points are copied, so the caller's arrays may be freed or reused once the call
        // returns.
        std::vector<TX> xs(x, x + count);
        std::vector<TY> ys(y, y + count);
        return g.plot_xy(std::move(xs), std::move(ys), to_qcolor(color), GraphPlotStyle(style));
    });
}

int status(bool ok) { return ok ? UI_OK : UI_ERR_BAD_VALUE; }

GraphTextStyle text_style(const GraphFont& font, int color, int bg_color)
{
    GraphTextStyle s;
    s.face = QString::fromStdString(font.face);
    // A point size of zero or less falls back to 10.
    s.point_size = font.point_size > 0 ? font.point_size : 10;
    s.bold = font.bold;
    s.italic = font.italic;
    s.underline = font.underline;
    s.strikeout = font.strikeout;
    s.color = to_qcolor(color);
    s.background = to_qcolor(bg_color);
    return s;
}

// Extended mouse events of controls other than graphs: an event filter on the control and its
// children (a table's viewport receives the clicks).
class ExtendedMouseFilter : public QObject {
public:
    // Parented to the control, so it is destroyed with it; the object name lets
    // Enable/DisableExtendedMouseEvents find it again. Mouse tracking on the control and on the
    // children present at construction makes moves arrive without a button held.
    ExtendedMouseFilter(QWidget* control_widget, int panel, int control, double period)
        : QObject(control_widget), target_(control_widget), panel_(panel), control_(control),
          period_(period)
    {
        setObjectName(QStringLiteral("tavix_extended_mouse"));
        timer_.start();
        control_widget->installEventFilter(this);
        for (QWidget* child : control_widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
            child->setMouseTracking(true);
        }
        control_widget->setMouseTracking(true);
    }
    void set_period(double p) { period_ = p; }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        // Every path returns false, so the control still receives each mouse event it would get
        // without the filter.
        const auto t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
            t != QEvent::MouseButtonDblClick && t != QEvent::MouseMove)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w || !target_)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // Positions from a child, such as a table's viewport, are mapped into the control's own
        // coordinates.
        const QPoint p = w == target_ ? me->position().toPoint()
                                      : w->mapTo(target_.data(), me->position().toPoint());
        int event = 0;
        if (t == QEvent::MouseMove) {
            // period_ is in seconds and elapsed() in milliseconds: with 0.05, moves within 50 ms
            // of the last reported move are dropped, and with 0 every move is reported. Only
            // reported moves restart the timer.
            if (timer_.elapsed() < period_ * 1000.0)
                return false;
            timer_.restart();
            event = EVENT_MOUSE_POINTER_MOVE;
        } else if (me->button() == Qt::LeftButton) {
            event = t == QEvent::MouseButtonRelease ? EVENT_LEFT_MOUSE_UP : EVENT_LEFT_MOUSE_DOWN;
        } else if (me->button() == Qt::RightButton) {
            event = t == QEvent::MouseButtonRelease ? EVENT_RIGHT_MOUSE_UP : EVENT_RIGHT_MOUSE_DOWN;
        }
        if (event)
            ui_send_control_event(panel_, control_, event, p.y(), p.x());
        return false;
    }

private:
    // Turns null if the control is destroyed, which eventFilter checks before mapping.
    QPointer<QWidget> target_;
    int panel_, control_;
    double period_;
    QElapsedTimer timer_;
};

int print_picture(QWidget* w, const std::string& file_name, int scaling, int confirm_dialog)
{
    PrintRequest r;
    r.pdf_path = file_name;
    r.show_dialog = confirm_dialog != 0;
    // Any scaling other than PRINT_ACTUAL_SIZE scales the picture to fit.
    r.scale_to_fit = scaling != PRINT_ACTUAL_SIZE;
    return print_widget(w, r);
}

}  // namespace

GraphWidget* graph_widget(int panel, int control)
{
    GraphWidget* g;
    // Null on any lookup failure; a successful lookup also binds the event handler.
    return find_graph(panel, control, g) < 0 ? nullptr : g;
}

// ---------------------------------------------------------------- plots

int graph_plot_xy(int panel, int control, const double* x, const float* y, long count, int color,
                  int style)
{
    // All three forms share plot_xy; the element types are kept as given in the copied vectors.
    return plot_xy(panel, control, x, y, count, color, style);
}

int graph_plot_xy(int panel, int control, const double* x, const double* y, long count, int color,
                  int style)
{
    return plot_xy(panel, control, x, y, count, color, style);
}

int graph_plot_xy(int panel, int control, const float* x, const float* y, long count, int color,
                  int style)
{
    return plot_xy(panel, control, x, y, count, color, style);
}

int graph_plot_text(int panel, int control, double x, double y, const std::string& text,
                    const GraphFont& font, int color, int bg_color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return int(UI_ERR_BAD_VALUE);
        return g.plot_text(x, y, QString::fromStdString(text), text_style(font, color, bg_color));
    });
}

int graph_plot_intensity(int panel, int control, const double* z, int columns, int rows, double x0,
                         double dx, double y0, double dy,
                         const std::vector<GraphColorMapItem>& color_map, int above_color,
                         bool interpolate)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // The value count is multiplied in size_t: 50000 by 50000 is 2.5e9, beyond the range of
        // int.
        if (!z || columns <= 0 || rows <= 0 || color_map.empty())
            return int(UI_ERR_BAD_VALUE);
        std::vector<GraphColorMapEntry> map;
        map.reserve(color_map.size());
        for (const GraphColorMapItem& m : color_map)
            map.push_back({m.value, to_qcolor(m.color)});
        const int h = g.plot_intensity(
            std::vector<double>(z, z + std::size_t(columns) * std::size_t(rows)), columns, rows, x0,
            dx, y0, dy, std::move(map), to_qcolor(above_color), interpolate);
        // A handle of 0 or less from the widget is reported as UI_ERR_BAD_VALUE.
        return h > 0 ? h : int(UI_ERR_BAD_VALUE);
    });
}

int graph_delete_plot(int panel, int control, int plot, int mode)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // Only DELETE_DELAYED passes true; every other mode passes false.
        return status(g.delete_plot(plot, mode == DELETE_DELAYED));
    });
}

int graph_delete_all_plots(int panel, int control, int mode)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.delete_all_plots(mode == DELETE_DELAYED);
        return int(UI_OK);
    });
}

int graph_set_auto_redraw(int panel, int control, bool on)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_auto_redraw(on);
        // Turning redraw back on refreshes at once, so changes made while it was off show up.
        if (on)
            g.refresh();
        return int(UI_OK);
    });
}

int graph_refresh(int panel, int control)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.refresh();
        // repaint() paints synchronously rather than waiting for the event loop, so the refreshed
        // graph is on screen when this returns.
        g.repaint();
        return int(UI_OK);
    });
}

int graph_set_plot_color(int panel, int control, int plot, int color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return status(g.set_plot_color(plot, to_qcolor(color)));
    });
}

int graph_get_plot_color(int panel, int control, int plot, int& color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.plot_color(plot), color, from_qcolor);
    });
}

int graph_set_plot_line_style(int panel, int control, int plot, int line_style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_line_style(line_style))
            return int(UI_ERR_BAD_VALUE);
        return status(g.set_plot_line_style(plot, GraphLineStyle(line_style)));
    });
}

int graph_get_plot_line_style(int panel, int control, int plot, int& line_style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.plot_line_style(plot), line_style, [](auto x) { return int(x); });
    });
}

int graph_set_plot_thickness(int panel, int control, int plot, int thickness)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return status(g.set_plot_thickness(plot, thickness));
    });
}

int graph_set_plot_autoscaled(int panel, int control, int plot, bool on)
{
    return with_graph(panel, control,
                      [&](GraphWidget& g) { return status(g.set_plot_autoscaled(plot, on)); });
}

int graph_get_plot_thickness(int panel, int control, int plot, int& thickness)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.plot_thickness(plot), thickness, [](auto x) { return x; });
    });
}

int graph_set_plot_style(int panel, int control, int plot, int style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_plot_style(style))
            return int(UI_ERR_BAD_VALUE);
        return status(g.set_plot_style(plot, GraphPlotStyle(style)));
    });
}

int graph_get_plot_style(int panel, int control, int plot, int& style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.plot_style(plot), style, [](auto x) { return int(x); });
    });
}

int graph_get_plot_data(int panel, int control, int plot, std::vector<double>& x,
                        std::vector<double>& y)
{
    return with_graph(panel, control,
                      [&](GraphWidget& g) { return status(g.plot_data(plot, x, y)); });
}

int graph_get_plot_handles(int panel, int control, std::vector<int>& plots)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        plots = g.plot_handles();
        // The result is the handle count, not UI_OK: 0 means no plots, and negatives are lookup
        // errors.
        return int(plots.size());
    });
}

// ---------------------------------------------------------------- annotations

int graph_add_annotation(int panel, int control, const GraphAnnotation& annotation)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!std::isfinite(annotation.x) || !std::isfinite(annotation.y))
            return int(UI_ERR_BAD_VALUE);
        GraphAnnotationSpec a;
        a.x = annotation.x;
        a.y = annotation.y;
        a.caption = QString::fromStdString(annotation.caption);
        a.dx = annotation.dx;
        a.dy = annotation.dy;
        a.line = annotation.line;
        a.style = text_style(annotation.font, annotation.color, annotation.bg_color);
        return g.add_annotation(std::move(a));
    });
}

int graph_delete_annotation(int panel, int control, int annotation)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // GRAPH_ALL_ANNOTATIONS clears every annotation and succeeds even when there are none.
        if (annotation == GRAPH_ALL_ANNOTATIONS) {
            g.delete_all_annotations();
            return int(UI_OK);
        }
        return status(g.delete_annotation(annotation));
    });
}

int graph_get_annotation_handles(int panel, int control, std::vector<int>& annotations)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        annotations = g.annotation_handles();
        return int(annotations.size());
    });
}

int graph_get_annotation(int panel, int control, int annotation, GraphAnnotation& out)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        const GraphAnnotationSpec* a = g.annotation(annotation);
        if (!a)
            return int(UI_ERR_BAD_VALUE);
        // Every field is copied out of the widget's annotation, colours through from_qcolor, so
        // out holds no reference into the widget.
        out.x = a->x;
        out.y = a->y;
        out.caption = a->caption.toStdString();
        out.dx = a->dx;
        out.dy = a->dy;
        out.line = a->line;
        out.color = from_qcolor(a->style.color);
        out.bg_color = from_qcolor(a->style.background);
        out.font.face = a->style.face.toStdString();
        out.font.point_size = a->style.point_size;
        out.font.bold = a->style.bold;
        out.font.italic = a->style.italic;
        out.font.underline = a->style.underline;
        out.font.strikeout = a->style.strikeout;
        return int(UI_OK);
    });
}

// ---------------------------------------------------------------- appearance

int graph_set_plot_area_color(int panel, int control, int color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_plot_area_color(to_qcolor(color));
        return int(UI_OK);
    });
}

int graph_get_plot_area_color(int panel, int control, int& color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        color = from_qcolor(g.plot_area_color());
        return int(UI_OK);
    });
}

int graph_set_background_color(int panel, int control, int color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_background_color(to_qcolor(color));
        return int(UI_OK);
    });
}

int graph_get_background_color(int panel, int control, int& color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        color = from_qcolor(g.background_color());
        return int(UI_OK);
    });
}

int graph_set_grid(int panel, int control, int axis, bool on)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_axis(axis))
            return int(UI_ERR_BAD_VALUE);
        g.set_grid(to_axis(axis), on);
        return int(UI_OK);
    });
}

int graph_set_grid_color(int panel, int control, int color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_grid_color(to_qcolor(color));
        return int(UI_OK);
    });
}

int graph_set_axis_label(int panel, int control, int axis, const std::string& label)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_axis(axis))
            return int(UI_ERR_BAD_VALUE);
        g.set_axis_label(to_axis(axis), QString::fromStdString(label));
        return int(UI_OK);
    });
}

int graph_get_axis_label(int panel, int control, int axis, std::string& label)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_axis(axis))
            return int(UI_ERR_BAD_VALUE);
        label = g.axis_label(to_axis(axis)).toStdString();
        return int(UI_OK);
    });
}

int graph_set_axis_format(int panel, int control, int axis, int format, int precision)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // format must lie in the inclusive span from AXIS_FORMAT_AUTO to AXIS_FORMAT_SCIENTIFIC
        // before it is cast.
        if (!valid_axis(axis) || format < AXIS_FORMAT_AUTO || format > AXIS_FORMAT_SCIENTIFIC)
            return int(UI_ERR_BAD_VALUE);
        g.set_axis_format(to_axis(axis), GraphAxisFormat(format), precision);
        return int(UI_OK);
    });
}

int graph_set_title(int panel, int control, const std::string& title)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_title(QString::fromStdString(title));
        return int(UI_OK);
    });
}

int graph_set_color_scale_visible(int panel, int control, bool on)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_color_scale_visible(on);
        return int(UI_OK);
    });
}

int graph_set_zoom_enabled(int panel, int control, bool on)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        g.set_zoom_enabled(on);
        return int(UI_OK);
    });
}

// ---------------------------------------------------------------- axes

int graph_set_autoscale(int panel, int control, int axis)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_axis(axis))
            return int(UI_ERR_BAD_VALUE);
        g.set_autoscale(to_axis(axis));
        return int(UI_OK);
    });
}

int graph_set_axis_range(int panel, int control, int axis, double lo, double hi)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // Equal limits are refused; lo above hi is passed on unchanged.
        if (!valid_axis(axis) || !std::isfinite(lo) || !std::isfinite(hi) || lo == hi)
            return int(UI_ERR_BAD_VALUE);
        g.set_axis_range(to_axis(axis), lo, hi);
        return int(UI_OK);
    });
}

int graph_get_axis_range(int panel, int control, int axis, double& lo, double& hi)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!valid_axis(axis))
            return int(UI_ERR_BAD_VALUE);
        g.axis_range(to_axis(axis), lo, hi);
        return int(UI_OK);
    });
}

int graph_get_plot_area(int panel, int control, int& left, int& top, int& width, int& height)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        const QRect r = g.plot_area();
        left = r.left(), top = r.top(), width = r.width(), height = r.height();
        return int(UI_OK);
    });
}

int graph_get_width(int panel, int control, int& width)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        width = g.width();
        return int(UI_OK);
    });
}

int graph_control_origin(int panel, int control, int& panel_x, int& panel_y)
{
    QWidget* w;
    // Works for any control kind, since it uses find_widget rather than find_graph.
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    QWidget* p = ui_panel_widget(panel);
    const QPoint o = w->mapTo(p, QPoint(0, 0));
    panel_x = o.x(), panel_y = o.y();
    return UI_OK;
}

int graph_panel_to_plot(int panel, int control, int panel_x, int panel_y, double& x, double& y)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        const QPoint o = g.mapTo(ui_panel_widget(panel), QPoint(0, 0));
        // Panel coordinates are shifted by the control's origin: origin (100, 40) and panel point
        // (150, 90) give pixel (50, 50) inside the graph.
        g.pixel_to_plot(QPointF(panel_x - o.x(), panel_y - o.y()), x, y);
        return int(UI_OK);
    });
}

int graph_plot_to_panel(int panel, int control, double x, double y, int& panel_x, int& panel_y)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return int(UI_ERR_BAD_VALUE);
        const QPoint o = g.mapTo(ui_panel_widget(panel), QPoint(0, 0));
        const QPointF p = g.plot_to_pixel(x, y);
        // Clamping to ±1e9 before rounding keeps a far-off plot position within int range; such a
        // point lands far outside the panel instead of overflowing.
        panel_x = int(std::lround(std::clamp(p.x(), -1e9, 1e9))) + o.x();
        panel_y = int(std::lround(std::clamp(p.y(), -1e9, 1e9))) + o.y();
        return int(UI_OK);
    });
}

// ---------------------------------------------------------------- cursors

int graph_set_cursor_count(int panel, int control, int count)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        // At most 10 cursors; cursor numbers then run from 1 to cursor_count(), as the checks
        // below require.
        if (count < 0 || count > 10)
            return int(UI_ERR_BAD_VALUE);
        g.set_cursor_count(count);
        return int(UI_OK);
    });
}

int graph_set_cursor(int panel, int control, int cursor, double x, double y)
{
    return with_graph(panel, control,
                      [&](GraphWidget& g) { return status(g.set_cursor_position(cursor, x, y)); });
}

int graph_get_cursor(int panel, int control, int cursor, double& x, double& y)
{
    return with_graph(panel, control,
                      [&](GraphWidget& g) { return status(g.cursor_position(cursor, x, y)); });
}

int graph_set_cursor_enabled(int panel, int control, int cursor, bool on)
{
    return with_graph(panel, control,
                      [&](GraphWidget& g) { return status(g.set_cursor_enabled(cursor, on)); });
}

int graph_get_cursor_enabled(int panel, int control, int cursor, int& on)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (cursor < 1 || cursor > g.cursor_count())
            return int(UI_ERR_BAD_VALUE);
        on = g.cursor_enabled(cursor) ? 1 : 0;
        return int(UI_OK);
    });
}

int graph_set_cursor_color(int panel, int control, int cursor, int color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return status(g.set_cursor_color(cursor, to_qcolor(color)));
    });
}

int graph_get_cursor_color(int panel, int control, int cursor, int& color)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.cursor_color(cursor), color, from_qcolor);
    });
}

int graph_set_cursor_mode(int panel, int control, int cursor, int mode)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (mode != CURSOR_FREE_FORM && mode != CURSOR_SNAP_TO_POINT)
            return int(UI_ERR_BAD_VALUE);
        // Only the two named modes are accepted, and each is translated explicitly rather than
        // cast.
        return status(g.set_cursor_mode(cursor, mode == CURSOR_SNAP_TO_POINT
                                                    ? GraphCursorMode::snap_to_point
                                                    : GraphCursorMode::free_form));
    });
}

int graph_set_cursor_style(int panel, int control, int cursor, int style)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (style != CURSOR_LONG_CROSS && style != CURSOR_VERTICAL_LINE)
            return int(UI_ERR_BAD_VALUE);
        return status(g.set_cursor_style(cursor, style == CURSOR_VERTICAL_LINE
                                                     ? GraphCursorStyle::vertical_line
                                                     : GraphCursorStyle::long_cross));
    });
}

int graph_get_cursor_mode(int panel, int control, int cursor, int& mode)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        return hand_out(g.cursor_mode(cursor), mode, [](auto x) {
            // Every mode other than snap_to_point reads back as CURSOR_FREE_FORM.
            return x == GraphCursorMode::snap_to_point ? CURSOR_SNAP_TO_POINT : CURSOR_FREE_FORM;
        });
    });
}

int graph_get_cursor_point(int panel, int control, int cursor, int& plot, long& index)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (cursor < 1 || cursor > g.cursor_count())
            return int(UI_ERR_BAD_VALUE);
        plot = g.cursor_plot(cursor);
        index = g.cursor_point_index(cursor);
        return int(UI_OK);
    });
}

int graph_set_active_cursor(int panel, int control, int cursor)
{
    return with_graph(panel, control, [&](GraphWidget& g) {
        if (cursor < 1 || cursor > g.cursor_count())
            return int(UI_ERR_BAD_VALUE);
        g.set_active_cursor(cursor);
        return int(UI_OK);
    });
}

// ---------------------------------------------------------------- mouse

int EnableExtendedMouseEvents(int panel, int control, double min_period)
{
    QWidget* w;
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    // A non-finite or negative minimum period becomes 0, which reports every move.
    if (!std::isfinite(min_period) || min_period < 0)
        min_period = 0;
    if (auto* g = qobject_cast<GraphWidget*>(w)) {
        GraphWidget* bound;
        // Looked up again only to make sure the graph's event handler is bound, since its extended
        // events go through the control callback.
        find_graph(panel, control, bound);
        g->set_extended_mouse_events(true, min_period);
        return UI_OK;
    }
    // Only a direct child filter with that name is searched for, so a second call updates the
    // period instead of adding a second filter.
    if (auto* f = w->findChild<ExtendedMouseFilter*>(QStringLiteral("tavix_extended_mouse"),
                                                     Qt::FindDirectChildrenOnly))
        f->set_period(min_period);
    else
        new ExtendedMouseFilter(w, panel, control, min_period);
    return UI_OK;
}

int DisableExtendedMouseEvents(int panel, int control)
{
    QWidget* w;
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    if (auto* g = qobject_cast<GraphWidget*>(w)) {
        g->set_extended_mouse_events(false);
        return UI_OK;
    }
    // Deleting a null pointer does nothing when no filter exists; Qt removes a destroyed filter
    // from the objects it watched.
    delete w->findChild<ExtendedMouseFilter*>(QStringLiteral("tavix_extended_mouse"),
                                              Qt::FindDirectChildrenOnly);
    return UI_OK;
}

int graph_mouse_ctrl_down(int panel, int control)
{
    // 1 or 0 from the graph's last mouse event, or a negative lookup status.
    return with_graph(panel, control, [&](GraphWidget& g) { return g.last_mouse_ctrl() ? 1 : 0; });
}

// ---------------------------------------------------------------- pictures and printing

int save_ctrl_image(int panel, int control, const std::string& path, ImageFileFormat format,
                    int jpeg_quality)
{
    QWidget* w;
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    return save_widget_image(w, path, format, jpeg_quality);
}

int save_panel_image(int panel, const std::string& path, ImageFileFormat format, int jpeg_quality)
{
    // A panel needs only the thread check and a panel lookup, since no control is involved.
    if (int st = check_thread(); st < 0)
        return st;
    QWidget* p = ui_panel_widget(panel);
    if (!p)
        return UI_ERR_BAD_PANEL;
    return save_widget_image(p, path, format, jpeg_quality);
}

int PrintCtrl(int panel, int control, const std::string& file_name, int scaling, int confirm_dialog)
{
    QWidget* w;
    if (int st = find_widget(panel, control, w); st < 0)
        return st;
    return print_picture(w, file_name, scaling, confirm_dialog);
}

int print_panel(int panel, const std::string& file_name, int scaling, int confirm_dialog)
{
    if (int st = check_thread(); st < 0)
        return st;
    QWidget* p = ui_panel_widget(panel);
    if (!p)
        return UI_ERR_BAD_PANEL;
    return print_picture(p, file_name, scaling, confirm_dialog);
}
