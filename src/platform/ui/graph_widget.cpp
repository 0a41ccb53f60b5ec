/*
 * Draws xy traces, text labels, intensity maps, annotations and cursors in a Qt widget, and turns
 * mouse input into cursor moves, zoom, pan and handler callbacks. Plots and annotations live in
 * maps keyed by counter-issued handles. Each edit calls changed(), which marks the picture for
 * re-rendering when auto-redraw is on. paintEvent renders the grid, plots, axes and colour scale
 * into the cached content_ image only when needed, then paints cursors and the zoom band over it
 * each time. current_view derives the ranges from a zoom, fixed ranges or data extents, and
 * layout_area fits the plot area around the labels.
 */
#include "platform/ui/graph_widget.h"

#include "platform/ui/events.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Length in pixels of the axis tick marks; layout_area counts it into the left and bottom margins.
constexpr int tick_length = 4;
// Right margin reserved while the colour scale is shown, leaving room for its bar, ticks and
// labels.
constexpr int color_scale_space = 78;
constexpr double pixel_clamp = 1e6;  // keeps far-off points inside the rasteriser's range

Qt::PenStyle qt_pen_style(GraphLineStyle s)
{
    switch (s) {
    case GraphLineStyle::dash: return Qt::DashLine;
    case GraphLineStyle::dot: return Qt::DotLine;
    case GraphLineStyle::dash_dot: return Qt::DashDotLine;
    case GraphLineStyle::dash_dot_dot: return Qt::DashDotDotLine;
    // A solid style, and any value not listed above, gives a solid line.
    default: return Qt::SolidLine;
    }
}

// Cursor numbers are 1-based: cursor 1 is red, 2 blue, 3 green, 4 purple, and cursor 5 starts over
// with red.
QColor default_cursor_color(int c)
{
    static const QColor colors[] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 130, 0),
                                    QColor(160, 0, 160)};
    return colors[(c - 1) % 4];
}

// Applied before std::round and lround, so that huge coordinates from a deep zoom still convert to
// int.
double clampd(double v) { return std::clamp(v, -pixel_clamp, pixel_clamp); }

QFont text_font(const GraphTextStyle& s)
{
    QFont f(s.face);
    // The point size is held at 1 or more, so a zero or negative size in the style still gives a
    // usable font.
    f.setPointSize(std::max(1, s.point_size));
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    f.setStrikeOut(s.strikeout);
    return f;
}

// Returns the index of the first element not below x in an ascending vector, or v.size() when
// every element is below x. Comparing T against double lets float and double x arrays share one
// search.
template <typename T>
std::size_t lower_index(const std::vector<T>& v, double x)
{
    return std::size_t(
        std::lower_bound(v.begin(), v.end(), x, [](T a, double b) { return a < b; }) - v.begin());
}

}  // namespace

// Rewrites the four arrow letters of the symbol face checked here as Unicode arrows and switches
// the face to DejaVu Sans. The face comparison ignores case, and other letters pass unchanged. For
// any other face it returns false and leaves both strings alone.
bool map_symbol_font_text(QString& face, QString& text)
{
    if (face.compare(QStringLiteral("Wingdings 3"), Qt::CaseInsensitive) != 0)
        return false;
    QString out;
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case 'l': out += QChar(0x2190); break;  // left
        case 'm': out += QChar(0x2192); break;  // right
        case 'i': out += QChar(0x2193); break;  // down
        case 'h': out += QChar(0x2191); break;  // up
        default: out += ch;
        }
    }
    text = out;
    face = QStringLiteral("DejaVu Sans");
    return true;
}

// Sets the 8.5 pt default font that tick labels and margins are measured with. It also starts
// move_timer_, which spaces out the pointer-move events sent to the handler.
GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(8.5);
    setFont(f);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    move_timer_.start();
}

GraphWidget::~GraphWidget() = default;

// ---------------------------------------------------------------- plots

int GraphWidget::add_plot(Plot p)
{
    // Handles come from a counter that is only incremented here, so the handle of a deleted plot
    // is not given out again.
    const int h = next_handle_++;
    const bool xy = p.kind == Kind::xy;
    plots_.emplace(h, std::move(p));
    // A new plot ends any mouse zoom, so the view returns to its autoscaled or fixed ranges and
    // can take in the new data.
    zoom_.active = false;
    // Only a new trace can give snapping cursors that have no plot a point to land on.
    if (xy)
        resnap_cursors();
    changed(true);
    return h;
}

// Trims x and y to a common length n, whichever of the float or double arrays holds each axis. It
// records whether x never decreases and computes the extent that autoscaling uses. For example, 5
// x values and 3 y values give n 3, and both arrays end up with 3 elements.
void GraphWidget::finish_xy(Plot& p)
{
    XyData& d = p.xy;
    d.n = std::min(d.xd.empty() ? d.xf.size() : d.xd.size(),
                   d.yd.empty() ? d.yf.size() : d.yd.size());
    if (!d.xd.empty()) {
        d.xd.resize(d.n);
        // sorted decides later whether drawing, snapping and the column reduction may use binary
        // search.
        d.sorted = is_non_decreasing(d.xd.data(), d.n);
    } else {
        d.xf.resize(d.n);
        d.sorted = is_non_decreasing(d.xf.data(), d.n);
    }
    if (!d.yd.empty())
        d.yd.resize(d.n);
    else
        d.yf.resize(d.n);
    double xl = 0, xh = 0, yl = 0, yh = 0;
    bool okx;
    // In a sorted trace the two ends are the extremes, so no scan is needed. is_non_decreasing
    // already ruled out NaNs, so only an infinite end can make the extent unusable here.
    if (d.sorted && d.n > 0) {
        xl = d.x(0);
        xh = d.x(d.n - 1);
        okx = std::isfinite(xl) && std::isfinite(xh);
    } else if (!d.xd.empty()) {
        // minmax_scan skips NaNs and returns false when no value is a number.
        okx = minmax_scan(d.xd.data(), d.n, xl, xh);
    } else {
        float a, b;
        okx = minmax_scan(d.xf.data(), d.n, a, b);
        xl = a, xh = b;
    }
    bool oky;
    if (!d.yd.empty()) {
        oky = minmax_scan(d.yd.data(), d.n, yl, yh);
    } else {
        float a, b;
        oky = minmax_scan(d.yf.data(), d.n, a, b);
        yl = a, yh = b;
    }
    // Without a finite extent the trace is still drawn, but current_view leaves it out of
    // autoscaling.
    d.has_extent = okx && oky && std::isfinite(yl) && std::isfinite(yh) && std::isfinite(xl) &&
                   std::isfinite(xh);
    d.x_lo = xl, d.x_hi = xh, d.y_lo = yl, d.y_hi = yh;
}

// A new xy plot whose data `fill` puts in place.
template <typename Fill>
int GraphWidget::add_xy(const QColor& color, GraphPlotStyle style, Fill&& fill)
{
    Plot p;
    p.color = color;
    p.style = style;
    // fill moves the caller's vectors into the new plot before finish_xy trims and measures them.
    fill(p.xy);
    finish_xy(p);
    return add_plot(std::move(p));
}

// Takes x as double and y as float. The vectors are taken by value and moved into the plot inside
// the fill lambda.
int GraphWidget::plot_xy(std::vector<double> x, std::vector<float> y, const QColor& color,
                         GraphPlotStyle style)
{
    return add_xy(color, style, [&](XyData& d) {
        d.xd = std::move(x);
        d.yf = std::move(y);
    });
}

int GraphWidget::plot_xy(std::vector<double> x, std::vector<double> y, const QColor& color,
                         GraphPlotStyle style)
{
    return add_xy(color, style, [&](XyData& d) {
        d.xd = std::move(x);
        d.yd = std::move(y);
    });
}

int GraphWidget::plot_xy(std::vector<float> x, std::vector<float> y, const QColor& color,
                         GraphPlotStyle style)
{
    return add_xy(color, style, [&](XyData& d) {
        d.xf = std::move(x);
        d.yf = std::move(y);
    });
}

int GraphWidget::plot_text(double x, double y, const QString& text, const GraphTextStyle& style,
                           GraphTextAnchor anchor)
{
    Plot p;
    p.kind = Kind::text;
    p.tx = x;
    p.ty = y;
    p.text = text;
    p.text_style = style;
    // The plot colour mirrors the style colour, because set_plot_color and draw_text_plot work
    // through plot.color.
    p.color = style.color;
    p.anchor = anchor;
    // The symbol-face mapping runs once here rather than on every draw.
    map_symbol_font_text(p.text_style.face, p.text);
    return add_plot(std::move(p));
}

// Adds nothing and returns -1 when the grid is empty, when z holds fewer than columns·rows values,
// or when a cell step is zero or not finite. z is read row by row: cell (c, r) is z[r·columns + c]
// and is centred on x0 + c·dx, y0 + r·dy.
int GraphWidget::plot_intensity(std::vector<double> z, int columns, int rows, double x0, double dx,
                                double y0, double dy, std::vector<GraphColorMapEntry> color_map,
                                const QColor& above_color, bool interpolate)
{
    // The product is taken in size_t, so large grids do not overflow int.
    if (columns <= 0 || rows <= 0 || z.size() < std::size_t(columns) * std::size_t(rows))
        return -1;
    if (!(std::isfinite(dx) && dx != 0) || !(std::isfinite(dy) && dy != 0))
        return -1;
    Plot p;
    p.kind = Kind::intensity;
    p.z = std::move(z);
    p.columns = columns;
    p.rows = rows;
    p.x0 = x0, p.dx = dx, p.y0 = y0, p.dy = dy;
    // The map is sorted ascending, as intensity_color requires. stable_sort keeps entries with
    // equal values in the order they were given.
    std::stable_sort(
        color_map.begin(), color_map.end(),
        [](const GraphColorMapEntry& a, const GraphColorMapEntry& b) { return a.value < b.value; });
    p.cmap = std::move(color_map);
    p.above = above_color;
    p.interpolate = interpolate;
    return add_plot(std::move(p));
}

bool GraphWidget::delete_plot(int handle, bool delayed)
{
    auto it = plots_.find(handle);
    if (it == plots_.end())
        return false;
    // A delayed deletion leaves the plot in the picture until the next change is drawn, even
    // when the picture is painted only later (the window shown after the call).
    if (delayed)
        fading_.insert(std::move(*it));
    plots_.erase(it);
    // Cursors snapped to the removed plot lose their point but keep their position.
    for (Cursor& c : cursors_)
        if (c.plot == handle)
            c.plot = -1, c.index = -1;
    changed(!delayed);
    return true;
}

void GraphWidget::delete_all_plots(bool delayed)
{
    // merge splices the map nodes into fading_, so no trace data is copied.
    if (delayed)
        fading_.merge(plots_);
    plots_.clear();
    for (Cursor& c : cursors_)
        c.plot = -1, c.index = -1;
    changed(!delayed);
}

// ---------------------------------------------------------------- annotations

int GraphWidget::add_annotation(GraphAnnotationSpec a)
{
    // Annotation handles have their own counter, separate from plot handles.
    const int h = next_annotation_++;
    // For the symbol face, the caption and face are rewritten once here.
    map_symbol_font_text(a.style.face, a.caption);
    annotations_.emplace(h, std::move(a));
    changed(true);
    return h;
}

bool GraphWidget::delete_annotation(int handle)
{
    if (annotations_.erase(handle) == 0)
        return false;
    changed(true);
    return true;
}

void GraphWidget::delete_all_annotations()
{
    annotations_.clear();
    changed(true);
}

std::vector<int> GraphWidget::annotation_handles() const
{
    std::vector<int> h;
    for (const auto& kv : annotations_)
        h.push_back(kv.first);
    return h;
}

const GraphAnnotationSpec* GraphWidget::annotation(int handle) const
{
    auto it = annotations_.find(handle);
    return it == annotations_.end() ? nullptr : &it->second;
}

// Returns an empty rectangle when the handle is unknown or the annotation's point lies outside the
// current view.
QRectF GraphWidget::annotation_caption_box(int handle) const
{
    const GraphAnnotationSpec* a = annotation(handle);
    QPointF point;
    QRectF box;
    if (!a || !place_annotation(*a, current_view(), point, box))
        return {};
    return box;
}

std::vector<int> GraphWidget::plot_handles() const
{
    std::vector<int> h;
    for (const auto& kv : plots_)
        h.push_back(kv.first);
    return h;
}

GraphWidget::Plot* GraphWidget::plot_of(int handle)
{
    auto it = plots_.find(handle);
    return it == plots_.end() ? nullptr : &it->second;
}

const GraphWidget::Plot* GraphWidget::plot_of(int handle) const
{
    auto it = plots_.find(handle);
    return it == plots_.end() ? nullptr : &it->second;
}

// Changes a plot through `edit` (false: the change is refused) and redraws the graph.
template <typename Edit>
bool GraphWidget::edit_plot(int handle, Edit&& edit)
{
    Plot* p = plot_of(handle);
    // When edit returns false, the plot stays as it was and nothing is redrawn.
    if (!p || !edit(*p))
        return false;
    changed(true);
    return true;
}

template <typename T>
bool GraphWidget::set_plot_field(int handle, T Plot::*field, T value)
{
    return edit_plot(handle, [&](Plot& p) {
        p.*field = value;
        return true;
    });
}

template <typename T>
std::optional<T> GraphWidget::plot_field(int handle, T Plot::*field) const
{
    if (const Plot* p = plot_of(handle))
        return p->*field;
    return std::nullopt;
}

bool GraphWidget::set_plot_color(int handle, const QColor& color)
{
    return edit_plot(handle, [&](Plot& p) {
        p.color = color;
        // For a text plot the style colour follows, so the two colours stay equal.
        if (p.kind == Kind::text)
            p.text_style.color = color;
        return true;
    });
}

std::optional<QColor> GraphWidget::plot_color(int handle) const
{
    return plot_field(handle, &Plot::color);
}

bool GraphWidget::set_plot_line_style(int handle, GraphLineStyle style)
{
    return set_plot_field(handle, &Plot::line_style, style);
}

std::optional<GraphLineStyle> GraphWidget::plot_line_style(int handle) const
{
    return plot_field(handle, &Plot::line_style);
}

bool GraphWidget::set_plot_thickness(int handle, int thickness)
{
    return edit_plot(handle, [&](Plot& p) {
        // A thickness below 1 is refused and leaves the plot unchanged.
        if (thickness < 1)
            return false;
        p.thickness = thickness;
        return true;
    });
}

bool GraphWidget::set_plot_autoscaled(int handle, bool on)
{
    return edit_plot(handle, [&](Plot& p) {
        // Only xy plots carry this flag; current_view counts intensity maps into the extents
        // regardless of it.
        if (p.kind != Kind::xy)
            return false;
        p.autoscaled = on;
        return true;
    });
}

std::optional<int> GraphWidget::plot_thickness(int handle) const
{
    return plot_field(handle, &Plot::thickness);
}

bool GraphWidget::set_plot_style(int handle, GraphPlotStyle style)
{
    return set_plot_field(handle, &Plot::style, style);
}

std::optional<GraphPlotStyle> GraphWidget::plot_style(int handle) const
{
    return plot_field(handle, &Plot::style);
}

std::size_t GraphWidget::plot_point_count(int handle) const
{
    const Plot* p = plot_of(handle);
    // Returns 0 for an unknown handle and for text and intensity plots.
    return p && p->kind == Kind::xy ? p->xy.n : 0;
}

// Copies the trimmed trace out as doubles, whichever precision it is stored in. For an unknown or
// non-xy plot it returns false and leaves x and y untouched.
bool GraphWidget::plot_data(int handle, std::vector<double>& x, std::vector<double>& y) const
{
    const Plot* p = plot_of(handle);
    if (!p || p->kind != Kind::xy)
        return false;
    const XyData& d = p->xy;
    x.resize(d.n);
    y.resize(d.n);
    for (std::size_t i = 0; i < d.n; ++i)
        x[i] = d.x(i), y[i] = d.y(i);
    return true;
}

// ---------------------------------------------------------------- appearance and axes

void GraphWidget::set_plot_area_color(const QColor& c)
{
    plot_area_color_ = c;
    changed(true);
}
void GraphWidget::set_background_color(const QColor& c)
{
    background_color_ = c;
    changed(true);
}
void GraphWidget::set_grid_color(const QColor& c)
{
    grid_color_ = c;
    changed(true);
}
void GraphWidget::set_title(const QString& t)
{
    title_ = t;
    changed(true);
}
void GraphWidget::set_color_scale_visible(bool on)
{
    color_scale_ = on;
    changed(true);
}

void GraphWidget::set_grid(GraphAxis axis, bool on)
{
    (axis == GraphAxis::x ? grid_x_ : grid_y_) = on;
    changed(true);
}

void GraphWidget::set_axis_label(GraphAxis axis, const QString& label)
{
    (axis == GraphAxis::x ? x_ : y_).label = label;
    changed(true);
}

void GraphWidget::set_axis_format(GraphAxis axis, GraphAxisFormat format, int precision)
{
    AxisState& a = axis == GraphAxis::x ? x_ : y_;
    a.format = format;
    a.precision = precision;
    changed(true);
}

void GraphWidget::set_autoscale(GraphAxis axis)
{
    (axis == GraphAxis::x ? x_ : y_).autoscale = true;
    // current_view prefers a mouse zoom over everything else, so the zoom is dropped for the
    // autoscale to show.
    zoom_.active = false;
    changed(true);
}

void GraphWidget::set_axis_range(GraphAxis axis, double lo, double hi)
{
    // Non-finite bounds are ignored, and reversed bounds are swapped. Equal bounds are kept here
    // and widened later by current_view.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    if (lo > hi)
        std::swap(lo, hi);
    AxisState& a = axis == GraphAxis::x ? x_ : y_;
    a.autoscale = false;
    a.lo = lo;
    a.hi = hi;
    zoom_.active = false;
    changed(true);
}

// Reports the view as it would be computed now, which can differ from the drawn picture while a
// redraw is pending.
void GraphWidget::axis_range(GraphAxis axis, double& lo, double& hi) const
{
    const View v = current_view();
    lo = axis == GraphAxis::x ? v.x0 : v.y0;
    hi = axis == GraphAxis::x ? v.x1 : v.y1;
}

void GraphWidget::restore_zoom()
{
    zoom_.active = false;
    changed(true);
}

QRect GraphWidget::plot_area() const { return current_view().area; }

// x0 maps to area.left() and x1 to left() + width() - 1. y is flipped, so y1 is at the top row.
QPointF GraphWidget::plot_to_pixel(double x, double y) const
{
    const View v = current_view();
    const QRect& a = v.area;
    return {a.left() + (x - v.x0) / (v.x1 - v.x0) * (a.width() - 1),
            a.top() + (v.y1 - y) / (v.y1 - v.y0) * (a.height() - 1)};
}

void GraphWidget::pixel_to_plot(QPointF p, double& x, double& y) const
{
    const View v = current_view();
    const QRect& a = v.area;
    // max(1, ...) keeps an area one pixel wide or high from dividing by zero.
    x = v.x0 + (p.x() - a.left()) / std::max(1, a.width() - 1) * (v.x1 - v.x0);
    y = v.y1 - (p.y() - a.top()) / std::max(1, a.height() - 1) * (v.y1 - v.y0);
}

// A zoom fixes all four bounds. Otherwise each axis takes its fixed range, or the union of the
// extents of autoscaled xy plots and intensity maps. Fading plots are included, so the axes stay
// put until the fading plots are cleared.
GraphWidget::View GraphWidget::current_view() const
{
    View v;
    if (zoom_.active) {
        v.x0 = zoom_.x0, v.x1 = zoom_.x1, v.y0 = zoom_.y0, v.y1 = zoom_.y1;
    } else {
        double xl = std::numeric_limits<double>::infinity(), xh = -xl, yl = xl, yh = -xl;
        for (const auto* drawn : {&plots_, &fading_})
            for (const auto& kv : *drawn) {
                const Plot& p = kv.second;
                if (p.kind == Kind::xy && p.xy.has_extent && p.autoscaled) {
                    xl = std::min(xl, p.xy.x_lo), xh = std::max(xh, p.xy.x_hi);
                    yl = std::min(yl, p.xy.y_lo), yh = std::max(yh, p.xy.y_hi);
                } else if (p.kind == Kind::intensity) {
                    // An intensity map spans from half a cell before its first centre to half a
                    // cell after its last. With a negative dx, a exceeds b, hence the min and max
                    // over both.
                    const double a = p.x0 - 0.5 * p.dx, b = p.x0 + (p.columns - 0.5) * p.dx;
                    const double c = p.y0 - 0.5 * p.dy, d = p.y0 + (p.rows - 0.5) * p.dy;
                    xl = std::min({xl, a, b}), xh = std::max({xh, a, b});
                    yl = std::min({yl, c, d}), yh = std::max({yh, c, d});
                }
            }
        auto fit = [](const AxisState& a, double lo, double hi, double& o0, double& o1) {
            if (!a.autoscale) {
                o0 = a.lo, o1 = a.hi;
            } else if (lo <= hi) {
                o0 = lo, o1 = hi;
            } else {
                // With no usable extent the axis shows 0 to 10.
                o0 = 0, o1 = 10;
            }
            // For example, a trace whose x values are all 3 gives o0 = o1 = 3; the pad is 1.5, so
            // the axis runs from 1.5 to 4.5.
            if (!(o1 > o0)) {
                // A single value: show it in the middle of a unit range around it.
                const double pad = o0 == 0 ? 1.0 : std::fabs(o0) * 0.5;
                o0 -= pad, o1 += pad;
            }
        };
        fit(x_, xl, xh, v.x0, v.x1);
        fit(y_, yl, yh, v.y0, v.y1);
    }
    v.area = layout_area(v);
    return v;
}

// The view of the picture on screen, so that mouse hits and cursors line up with what was drawn
// even while a new render is pending.
GraphWidget::View GraphWidget::shown_view() const { return drawn_valid_ ? drawn_ : current_view(); }

// Sizes the margins from text. The left margin fits the widest y tick label and the right margin
// fits half the label at x1, since that label is centred on the area's right edge. The area never
// shrinks below 10 by 10 pixels, even in a tiny widget.
QRect GraphWidget::layout_area(const View& v) const
{
    const QFontMetrics fm(font());
    const int h = fm.height();
    double step;
    int label_w = 0;
    const double ymag = std::max(std::fabs(v.y0), std::fabs(v.y1));
    // The y tick count is estimated from the widget height, because the area is not known yet.
    for (double t : nice_ticks(v.y0, v.y1, std::max(2, (height() - 3 * h) / (2 * h + 6)), step))
        label_w = std::max(label_w, fm.horizontalAdvance(QString::fromStdString(
                                        format_tick(t, step, ymag, y_.format, y_.precision))));
    const double xmag = std::max(std::fabs(v.x0), std::fabs(v.x1));
    const int last_w = fm.horizontalAdvance(QString::fromStdString(
        format_tick(v.x1, (v.x1 - v.x0) / 8, xmag, x_.format, x_.precision)));
    int left = 8 + label_w + tick_length + 4 + (y_.label.isEmpty() ? 0 : h + 6);
    int right = std::max(12, last_w / 2 + 6);
    if (color_scale_)
        right = std::max(right, color_scale_space);
    // A title takes a full text line plus spacing at the top; without one, a smaller gap leaves
    // room for the top y label's upper half.
    int top = title_.isEmpty() ? std::max(10, h / 2 + 4) : h + 12;
    int bottom = 6 + tick_length + 2 + h + (x_.label.isEmpty() ? 0 : h + 4);
    QRect r(left, top, width() - left - right, height() - top - bottom);
    if (r.width() < 10)
        r.setWidth(10);
    if (r.height() < 10)
        r.setHeight(10);
    return r;
}

// ---------------------------------------------------------------- cursors

void GraphWidget::set_cursor_count(int n)
{
    // Allows between 0 and 10 cursors. Existing cursors keep their settings when the count
    // changes; new ones get default colours.
    n = std::clamp(n, 0, 10);
    const int old = int(cursors_.size());
    cursors_.resize(std::size_t(n));
    for (int c = old; c < n; ++c) {
        cursors_[c].color = default_cursor_color(c + 1);
        // Spread new cursors over the view so that each can be seen and grabbed.
        const View v = current_view();
        // For example, with n 2 on a view from 0 to 30, new cursors sit at x 10 and 20.
        cursors_[c].x = v.x0 + (c + 1) * (v.x1 - v.x0) / (n + 1);
        cursors_[c].y = 0.5 * (v.y0 + v.y1);
    }
    // The active cursor stays within 1..n, and is 1 when there are no cursors.
    active_cursor_ = std::clamp(active_cursor_, 1, std::max(1, n));
    update();
}

GraphWidget::Cursor* GraphWidget::cursor_of(int c)
{
    // Cursor numbers are 1-based; 0 or an out-of-range number gives null.
    return c >= 1 && c <= cursor_count() ? &cursors_[c - 1] : nullptr;
}

const GraphWidget::Cursor* GraphWidget::cursor_of(int c) const
{
    return c >= 1 && c <= cursor_count() ? &cursors_[c - 1] : nullptr;
}

// Changes cursor c through `edit` and repaints the graph; false when there is no such cursor.
template <typename Edit>
bool GraphWidget::edit_cursor(int c, Edit&& edit)
{
    Cursor* k = cursor_of(c);
    if (!k)
        return false;
    edit(*k);
    // Calls update() rather than changed(): cursors belong to the overlay, so the cached picture
    // need not be re-rendered.
    update();
    return true;
}

template <typename T>
std::optional<T> GraphWidget::cursor_field(int c, T Cursor::*field) const
{
    if (const Cursor* k = cursor_of(c))
        return k->*field;
    return std::nullopt;
}

bool GraphWidget::set_cursor_position(int c, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    return edit_cursor(c, [&](Cursor& k) {
        // A snapping cursor goes to the nearest point, preferring its current plot. When no point
        // is found, it takes the given position.
        if (k.mode != GraphCursorMode::snap_to_point || !snap_cursor(k, x, y, shown_view(), k.plot))
            k.x = x, k.y = y;
    });
}

bool GraphWidget::cursor_position(int c, double& x, double& y) const
{
    const Cursor* k = cursor_of(c);
    if (!k)
        return false;
    x = k->x;
    y = k->y;
    return true;
}

bool GraphWidget::set_cursor_enabled(int c, bool on)
{
    return edit_cursor(c, [&](Cursor& k) { k.enabled = on; });
}

bool GraphWidget::cursor_enabled(int c) const
{
    return cursor_field(c, &Cursor::enabled).value_or(false);
}

bool GraphWidget::set_cursor_color(int c, const QColor& color)
{
    return edit_cursor(c, [&](Cursor& k) { k.color = color; });
}

std::optional<QColor> GraphWidget::cursor_color(int c) const
{
    return cursor_field(c, &Cursor::color);
}

bool GraphWidget::set_cursor_mode(int c, GraphCursorMode mode)
{
    return edit_cursor(c, [&](Cursor& k) {
        k.mode = mode;
        // Switching to snap mode moves the cursor at once to the nearest point of any plot. The
        // other modes forget the point.
        if (mode == GraphCursorMode::snap_to_point)
            snap_cursor(k, k.x, k.y, shown_view(), -1);
        else
            k.plot = -1, k.index = -1;
    });
}

bool GraphWidget::set_cursor_style(int c, GraphCursorStyle style)
{
    return edit_cursor(c, [&](Cursor& k) { k.style = style; });
}

std::optional<GraphCursorMode> GraphWidget::cursor_mode(int c) const
{
    return cursor_field(c, &Cursor::mode);
}

long GraphWidget::cursor_point_index(int c) const
{
    // Returns -1 when the cursor is unknown or not on a point.
    return cursor_field(c, &Cursor::index).value_or(-1);
}

int GraphWidget::cursor_plot(int c) const { return cursor_field(c, &Cursor::plot).value_or(-1); }

void GraphWidget::set_active_cursor(int c)
{
    if (c >= 1 && c <= cursor_count())
        active_cursor_ = c;
}

// Moves a cursor to the point nearest to (x, y) on screen. Traces with ordered x are searched by
// bisection (their two neighbours of x), others point by point.
bool GraphWidget::snap_cursor(Cursor& k, double x, double y, const View& v, int prefer_plot)
{
    // Distances are measured in pixels through sx and sy, so a view much wider than it is tall
    // does not let x differences dominate.
    const double sx = (v.area.width() - 1) / (v.x1 - v.x0),
                 sy = (v.area.height() - 1) / (v.y1 - v.y0);
    auto dist = [&](double px, double py) {
        const double dx = (px - x) * sx, dy = (py - y) * sy;
        return dx * dx + dy * dy;
    };
    double best = std::numeric_limits<double>::infinity();
    int best_plot = -1;
    long best_index = -1;
    for (const auto& kv : plots_) {
        // When prefer_plot names an existing plot, only that plot is searched; otherwise every xy
        // plot is.
        if (prefer_plot > 0 && plots_.count(prefer_plot) && kv.first != prefer_plot)
            continue;
        const Plot& p = kv.second;
        if (p.kind != Kind::xy || p.xy.n == 0)
            continue;
        const XyData& d = p.xy;
        auto consider = [&](std::size_t i) {
            const double px = d.x(i), py = d.y(i);
            if (!std::isfinite(px) || !std::isfinite(py))
                return;
            const double e = dist(px, py);
            if (e < best)
                best = e, best_plot = kv.first, best_index = long(i);
        };
        if (d.sorted) {
            // Along a trace the cursor follows x: the point nearest in x, and among points with
            // that same x (an upright run) the one nearest in y.
            const std::size_t i = d.xd.empty() ? lower_index(d.xf, x) : lower_index(d.xd, x);
            double xn;
            if (i >= d.n)
                xn = d.x(d.n - 1);
            else if (i == 0)
                xn = d.x(0);
            else
                xn = (x - d.x(i - 1) <= d.x(i) - x) ? d.x(i - 1) : d.x(i);
            // s is the first index of the run of points whose x equals xn.
            const std::size_t s = d.xd.empty() ? lower_index(d.xf, xn) : lower_index(d.xd, xn);
            double run_best = std::numeric_limits<double>::infinity();
            std::size_t run_index = s;
            for (std::size_t j = s; j < d.n && d.x(j) == xn; ++j) {
                const double e = std::fabs(d.y(j) - y);
                if (e < run_best)
                    run_best = e, run_index = j;
            }
            // Only the run's best point competes with other plots, so each sorted trace offers one
            // candidate.
            consider(run_index);
        } else {
            for (std::size_t i = 0; i < d.n; ++i)
                consider(i);
        }
    }
    // With nothing finite to land on, the cursor loses its plot and keeps its own x and y, and the
    // caller chooses what to do.
    if (best_plot < 0) {
        k.plot = -1, k.index = -1;
        return false;
    }
    const XyData& d = plots_.at(best_plot).xy;
    k.x = d.x(std::size_t(best_index));
    k.y = d.y(std::size_t(best_index));
    k.plot = best_plot;
    k.index = best_index;
    return true;
}

// Re-snaps only cursors in snap mode that have no plot or whose plot is gone; cursors already on a
// plot stay where they are.
void GraphWidget::resnap_cursors()
{
    const View v = current_view();
    for (Cursor& k : cursors_)
        if (k.mode == GraphCursorMode::snap_to_point && (k.plot < 0 || !plots_.count(k.plot)))
            snap_cursor(k, k.x, k.y, v, -1);
}

// ---------------------------------------------------------------- drawing

void GraphWidget::changed(bool redraw_now)
{
    // With redraw_now false or auto-redraw off, nothing is marked and fading plots stay visible.
    // The change then shows only after refresh() or a later real change.
    if (redraw_now && auto_redraw_) {
        fading_.clear();
        needs_render_ = true;
        update();
    }
}

void GraphWidget::set_auto_redraw(bool on) { auto_redraw_ = on; }

// Forces a re-render regardless of auto_redraw_, and drops the plots left over from delayed
// deletes.
void GraphWidget::refresh()
{
    fading_.clear();
    needs_render_ = true;
    update();
}

// Drops every trace's column reduction so that the next draw recomputes it. draw_xy itself only
// notices changes of the x range or the area width, not edits to the data.
void GraphWidget::invalidate_trace_cache()
{
    for (auto& kv : plots_)
        kv.second.cache.valid = false;
}

// grab() paints the widget through paintEvent, so the image includes the overlay and triggers a
// render first if one is due.
QImage GraphWidget::render_now() { return grab().toImage(); }

void GraphWidget::resizeEvent(QResizeEvent*)
{
    // Nothing to do: paintEvent redraws when the picture no longer has the control's size. (Qt
    // also repeats resize events of hidden widgets on every grab, so they must not force a redraw.)
}

void GraphWidget::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    const QSize px = size() * dpr;
    // The cached picture is reused unless something marked it, or unless the widget's device-pixel
    // size no longer matches it.
    if (needs_render_ || content_.isNull() || content_.size() != px)
        render_content();
    QPainter p(this);
    // content_ carries the device pixel ratio, so it is drawn at logical size.
    p.drawImage(QPoint(0, 0), content_);
    draw_overlay(p);
}

void GraphWidget::render_content()
{
    const qreal dpr = devicePixelRatioF();
    // The picture's buffer is kept across redraws: a fresh one of a few megabytes costs page
    // faults on every redraw.
    if (content_.size() != size() * dpr || content_.format() != QImage::Format_ARGB32_Premultiplied)
        content_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    content_.setDevicePixelRatio(dpr);
    // An opaque background covers every pixel: one fill with it instead of two.
    const bool opaque = background_color_.alpha() == 255;
    content_.fill(opaque ? background_color_ : QColor(Qt::transparent));
    const View v = current_view();
    QPainter p(&content_);
    p.setFont(font());
    // A translucent background is painted over the transparent fill.
    if (!opaque && background_color_.alpha() > 0)
        p.fillRect(rect(), background_color_);
    if (plot_area_color_.alpha() > 0)
        p.fillRect(v.area, plot_area_color_);

    // Grid under the plots.
    double xs, ys;
    const QFontMetrics fm(font());
    // Allows one x tick per width of the text "0.000000" plus 24 pixels, at least 60 pixels.
    // draw_axes uses the same formula, so grid lines and ticks coincide.
    const auto xt = nice_ticks(
        v.x0, v.x1,
        std::max(2, v.area.width() / std::max(60, fm.horizontalAdvance("0.000000") + 24)), xs);
    const auto yt =
        nice_ticks(v.y0, v.y1, std::max(2, v.area.height() / (2 * fm.height() + 6)), ys);
    if ((grid_x_ || grid_y_) && grid_color_.alpha() > 0) {
        QPen gp(grid_color_, 0, Qt::DotLine);
        p.setPen(gp);
        if (grid_x_)
            for (double t : xt) {
                const int c = int(
                    std::lround(v.area.left() + (t - v.x0) / (v.x1 - v.x0) * (v.area.width() - 1)));
                p.drawLine(c, v.area.top(), c, v.area.bottom());
            }
        if (grid_y_)
            for (double t : yt) {
                const int r = int(
                    std::lround(v.area.top() + (v.y1 - t) / (v.y1 - v.y0) * (v.area.height() - 1)));
                p.drawLine(v.area.left(), r, v.area.right(), r);
            }
    }

    p.save();
    p.setClipRect(v.area);
    // Fading plots are drawn first, under the live ones. Intensity maps go below traces, and text
    // goes above both.
    for (auto* drawn : {&fading_, &plots_})
        for (auto& kv : *drawn)
            if (kv.second.kind == Kind::intensity)
                draw_intensity(p, v, kv.second);
    for (auto* drawn : {&fading_, &plots_})
        for (auto& kv : *drawn)
            if (kv.second.kind == Kind::xy)
                draw_xy(p, v, kv.second);
    // Text and annotations are antialiased; draw_xy sets its own hint for each trace.
    p.setRenderHint(QPainter::Antialiasing, true);
    for (auto* drawn : {&fading_, &plots_})
        for (auto& kv : *drawn)
            if (kv.second.kind == Kind::text)
                draw_text_plot(p, v, kv.second);
    draw_annotations(p, v);
    // Axes and the colour scale are drawn after the clip is restored, so they can use the margins.
    p.restore();

    draw_axes(p, v);
    if (color_scale_)
        draw_color_scale(p, v);
    p.end();

    // drawn_ keeps the view this picture was made with, for shown_view.
    drawn_ = v;
    drawn_valid_ = true;
    needs_render_ = false;
}

void GraphWidget::draw_axes(QPainter& p, const View& v)
{
    const QRect& a = v.area;
    const QFontMetrics fm(font());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(axis_color_, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(a.adjusted(-1, -1, 0, 0));  // frame just outside the plot area
    double xs, ys;
    // Uses the same tick counts as the grid in render_content, so ticks fall on grid lines.
    const auto xt = nice_ticks(
        v.x0, v.x1, std::max(2, a.width() / std::max(60, fm.horizontalAdvance("0.000000") + 24)),
        xs);
    const auto yt = nice_ticks(v.y0, v.y1, std::max(2, a.height() / (2 * fm.height() + 6)), ys);
    const double xmag = std::max(std::fabs(v.x0), std::fabs(v.x1));
    const double ymag = std::max(std::fabs(v.y0), std::fabs(v.y1));
    int last_right = -1000;
    for (double t : xt) {
        const int c = int(std::lround(a.left() + (t - v.x0) / (v.x1 - v.x0) * (a.width() - 1)));
        p.drawLine(c, a.bottom() + 1, c, a.bottom() + tick_length);
        const QString s = QString::fromStdString(format_tick(t, xs, xmag, x_.format, x_.precision));
        const int w = fm.horizontalAdvance(s);
        const int left = c - w / 2;
        // A label that would start within 6 pixels of the previous one is skipped, though its tick
        // is still drawn.
        if (left < last_right + 6)
            continue;  // keep labels apart when they are wide
        p.drawText(QRect(left, a.bottom() + tick_length + 2, w, fm.height()), Qt::AlignCenter, s);
        last_right = left + w;
    }
    for (double t : yt) {
        const int r = int(std::lround(a.top() + (v.y1 - t) / (v.y1 - v.y0) * (a.height() - 1)));
        p.drawLine(a.left() - 1 - tick_length, r, a.left() - 2, r);
        const QString s = QString::fromStdString(format_tick(t, ys, ymag, y_.format, y_.precision));
        const int w = fm.horizontalAdvance(s);
        p.drawText(QRect(a.left() - tick_length - 4 - w, r - fm.height() / 2, w, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, s);
    }
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (!x_.label.isEmpty()) {
        const int y = a.bottom() + tick_length + 4 + fm.height();
        p.drawText(QRect(a.left(), y, a.width(), fm.height() + 2), Qt::AlignHCenter | Qt::AlignTop,
                   x_.label);
    }
    if (!y_.label.isEmpty()) {
        p.save();
        // The y label is drawn rotated a quarter turn anticlockwise, centred on the area's height,
        // 4 pixels from the widget's left edge.
        p.translate(4, a.top() + a.height() / 2.0);
        p.rotate(-90);
        p.drawText(QRect(-a.height() / 2, 0, a.height(), fm.height() + 2),
                   Qt::AlignHCenter | Qt::AlignTop, y_.label);
        p.restore();
    }
    if (!title_.isEmpty()) {
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        // The title is bold and centred over the plot area, not over the whole widget.
        p.drawText(QRect(a.left(), 2, a.width(), fm.height() + 6), Qt::AlignCenter, title_);
        p.setFont(font());
    }
}

// Takes one of two paths. A sorted trace with more than two points per pixel column in view is
// reduced to each column's min and max, cached in plot.cache until the x range or area width
// changes. Any other trace is drawn point by point and split at non-finite points into separate
// polylines.
void GraphWidget::draw_xy(QPainter& p, const View& v, Plot& plot)
{
    const XyData& d = plot.xy;
    if (d.n == 0 || plot.color.alpha() == 0)
        return;
    const QRect& a = v.area;
    const double sx = (a.width() - 1) / (v.x1 - v.x0), sy = (a.height() - 1) / (v.y1 - v.y0);
    // Dense traces (and every reduced one) are drawn aliased with vertices on whole pixels: their
    // segments are a pixel or two long, and antialiasing would only wash them out. Sparse curves
    // are antialiased, with vertices on pixel centres so that level and upright segments stay
    // sharp.
    std::size_t i0 = 0, i1 = d.n;
    // For a sorted trace, only the points inside the x range plus one neighbour on each side are
    // used, so lines still run out to the area edges.
    if (d.sorted) {
        i0 = d.xd.empty() ? lower_index(d.xf, v.x0) : lower_index(d.xd, v.x0);
        // nextafter makes points exactly at x1 count as inside.
        i1 = d.xd.empty() ? lower_index(d.xf, std::nextafter(v.x1, INFINITY))
                          : lower_index(d.xd, std::nextafter(v.x1, INFINITY));
        i0 = i0 > 0 ? i0 - 1 : 0;
        i1 = std::min(d.n, i1 + 1);
    }
    // For example, an area 600 pixels wide antialiases fewer than 200 visible points.
    const bool aa = (i1 - i0) * 3 < std::size_t(a.width());
    p.setRenderHint(QPainter::Antialiasing, aa);
    const double off = aa ? 0.5 : 0.0;
    auto map = [&](double x, double y) {
        return QPointF(std::round(clampd(a.left() + (x - v.x0) * sx)) + off,
                       std::round(clampd(a.top() + (v.y1 - y) * sy)) + off);
    };
    const bool lines = plot.style != GraphPlotStyle::scatter;
    const bool markers =
        plot.style == GraphPlotStyle::connected_points || plot.style == GraphPlotStyle::scatter;
    QPen pen(plot.color, std::max(1, plot.thickness));
    pen.setCosmetic(true);
    pen.setStyle(qt_pen_style(plot.line_style));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    std::vector<QPointF> pts;
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // polyline pieces between NaNs
    const int columns = a.width();

    // Reduction is used only above two points per column; with fewer than 2 columns,
    // reduce_to_columns would return nothing.
    if (d.sorted && i1 - i0 > 2 * std::size_t(columns) && columns >= 2) {
        TraceCache& c = plot.cache;
        // The cache holds data-space extremes, so a change of y range reuses it, while data edits
        // need invalidate_trace_cache.
        if (!c.valid || c.x0 != v.x0 || c.x1 != v.x1 || c.columns != columns) {
            if (!d.xd.empty() && !d.yf.empty())
                c.cols = reduce_to_columns(d.xd.data(), d.yf.data(), d.n, v.x0, v.x1, columns);
            else if (!d.xd.empty())
                c.cols = reduce_to_columns(d.xd.data(), d.yd.data(), d.n, v.x0, v.x1, columns);
            else
                c.cols = reduce_to_columns(d.xf.data(), d.yf.data(), d.n, v.x0, v.x1, columns);
            c.valid = true, c.x0 = v.x0, c.x1 = v.x1, c.columns = columns;
        }
        pts.reserve(c.cols.size() * 2 + 2);
        // The point just before the first column links the reduced trace to its neighbour outside
        // the view; the point just after the last column does the same at the other end.
        if (!c.cols.empty() && c.cols.front().first > 0) {
            const std::size_t j = c.cols.front().first - 1;
            if (std::isfinite(d.y(j)))
                pts.push_back(map(d.x(j), d.y(j)));
        }
        for (const ReducedColumn& col : c.cols) {
            const double px = a.left() + col.column + off;
            const double lo = std::round(clampd(a.top() + (v.y1 - col.y_min) * sy)) + off;
            const double hi = std::round(clampd(a.top() + (v.y1 - col.y_max) * sy)) + off;
            // Enter each column at the end nearer to where the trace came from.
            if (!pts.empty() && std::fabs(pts.back().y() - hi) < std::fabs(pts.back().y() - lo)) {
                pts.emplace_back(px, hi);
                pts.emplace_back(px, lo);
            } else {
                pts.emplace_back(px, lo);
                pts.emplace_back(px, hi);
            }
        }
        if (!c.cols.empty() && c.cols.back().last < d.n) {
            const std::size_t j = c.cols.back().last;
            if (std::isfinite(d.y(j)))
                pts.push_back(map(d.x(j), d.y(j)));
        }
        // The reduced trace is one polyline. Columns whose samples are all NaN are missing from
        // cols, and the line bridges them.
        runs.emplace_back(0, pts.size());
    } else {
        pts.reserve(i1 - i0);
        std::size_t start = 0;
        for (std::size_t i = i0; i < i1; ++i) {
            const double x = d.x(i), y = d.y(i);
            // A non-finite point ends the current run. A lone finite point between two gaps forms
            // a one-point run.
            if (!std::isfinite(x) || !std::isfinite(y)) {
                if (pts.size() > start)
                    runs.emplace_back(start, pts.size());
                start = pts.size();
                continue;
            }
            pts.push_back(map(x, y));
        }
        if (pts.size() > start)
            runs.emplace_back(start, pts.size());
    }
    if (lines)
        for (auto [s, e] : runs) {
            if (e - s >= 2)
                p.drawPolyline(pts.data() + s, int(e - s));
            else if (e - s == 1 && !markers)
                p.drawPoint(pts[s]);
        }
    if (markers) {
        QPen mp(plot.color, 1);
        mp.setCosmetic(true);
        p.setPen(mp);
        p.setBrush(plot.style == GraphPlotStyle::scatter ? QBrush(plot.color)
                                                         : QBrush(Qt::NoBrush));
        // Scatter points are solid dots; the markers on a line stay open squares.
        for (const QPointF& q : pts) {
            if (plot.style == GraphPlotStyle::scatter)
                p.drawEllipse(q, 2.5, 2.5);
            else
                p.drawRect(QRectF(q.x() - 2, q.y() - 2, 4, 4));
        }
        p.setBrush(Qt::NoBrush);
    }
}

void GraphWidget::draw_text_plot(QPainter& p, const View& v, const Plot& plot)
{
    const GraphTextStyle& s = plot.text_style;
    const QFont f = text_font(s);
    const QFontMetrics fm(f);
    const QRect& a = v.area;
    const double px = a.left() + (plot.tx - v.x0) / (v.x1 - v.x0) * (a.width() - 1);
    const double py = a.top() + (v.y1 - plot.ty) / (v.y1 - v.y0) * (a.height() - 1);
    // Returns before drawing anything when the anchor maps to a non-finite pixel.
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    const int w = fm.horizontalAdvance(plot.text), h = fm.height();
    // A centre anchor centres the box on the point. A bottom-left anchor puts the box above the
    // point, starting at its x.
    QRectF box = plot.anchor == GraphTextAnchor::center ? QRectF(px - w / 2.0, py - h / 2.0, w, h)
                                                        : QRectF(px, py - h + 1, w, h);
    // A label standing on the tallest peak of an autoscaled view would rise above the plot
    // area and be clipped away: it hangs below its point instead.
    if (plot.anchor == GraphTextAnchor::bottom_left && box.top() < a.top() && py >= a.top())
        box.moveTop(py);
    // The background is filled even when the text colour is transparent.
    if (s.background.alpha() > 0)
        p.fillRect(box, s.background);
    if (plot.color.alpha() == 0)
        return;
    p.setFont(f);
    p.setPen(plot.color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, plot.text);
    p.setFont(font());
}

// Returns false when the anchor point is outside the view. Otherwise the caption box, 2 pixels
// wider than the text, is centred vertically on point + (dx, dy). It extends to the right of that
// point, or to the left when dx is negative.
bool GraphWidget::place_annotation(const GraphAnnotationSpec& a, const View& v, QPointF& point,
                                   QRectF& box) const
{
    const QRect& r = v.area;
    if (!(a.x >= std::min(v.x0, v.x1) && a.x <= std::max(v.x0, v.x1) &&
          a.y >= std::min(v.y0, v.y1) && a.y <= std::max(v.y0, v.y1)))
        return false;
    point = QPointF(r.left() + (a.x - v.x0) / (v.x1 - v.x0) * (r.width() - 1),
                    r.top() + (v.y1 - a.y) / (v.y1 - v.y0) * (r.height() - 1));
    const QFontMetrics fm(text_font(a.style));
    const double w = fm.horizontalAdvance(a.caption) + 2, h = fm.height();
    const QPointF at = point + QPointF(a.dx, a.dy);
    box = QRectF(a.dx < 0 ? at.x() - w : at.x(), at.y() - h / 2, w, h);
    return true;
}

void GraphWidget::draw_annotations(QPainter& p, const View& v)
{
    if (annotations_.empty())
        return;
    QFont caption_font;
    bool font_set = false;
    GraphTextStyle last;
    for (const auto& kv : annotations_) {
        const GraphAnnotationSpec& a = kv.second;
        QPointF point;
        QRectF box;
        if (!place_annotation(a, v, point, box))
            continue;
        const GraphTextStyle& s = a.style;
        // Labels of one kind share a font: build it once for a run of them.
        if (!font_set || s.face != last.face || s.point_size != last.point_size ||
            s.bold != last.bold || s.italic != last.italic || s.underline != last.underline ||
            s.strikeout != last.strikeout) {
            caption_font = text_font(s);
            p.setFont(caption_font);
            last = s;
            font_set = true;
        }
        // The leader line runs from the anchor point to the point the caption box hangs on.
        if (a.line && s.color.alpha() > 0) {
            p.setPen(QPen(s.color, 1));
            p.drawLine(point, point + QPointF(a.dx, a.dy));
        }
        if (s.background.alpha() > 0)
            p.fillRect(box, s.background);
        if (s.color.alpha() > 0) {
            p.setPen(s.color);
            p.drawText(box, Qt::AlignCenter, a.caption);
        }
    }
    // Restores the widget font for the drawing that follows.
    p.setFont(this->font());
}

// Values at or below the first entry take its colour, values above the last take the above colour,
// and non-finite values are transparent. Between entries k - 1 and k, the result is the lower
// colour, or the upper one on an exact match, or a linear mix. For example, entries 0 black and 10
// white with value 2.5 interpolate to grey 64.
QColor GraphWidget::intensity_color(const Plot& plot, double value) const
{
    const auto& m = plot.cmap;
    if (m.empty() || !std::isfinite(value))
        return Qt::transparent;
    if (value > m.back().value)
        return plot.above;
    if (value <= m.front().value)
        return m.front().color;
    std::size_t k = 1;
    // Linear search for the first entry not below value; value is already known to lie inside the
    // map's range.
    while (k < m.size() && m[k].value < value)
        ++k;
    const GraphColorMapEntry& lo = m[k - 1];
    const GraphColorMapEntry& hi = m[k];
    if (!plot.interpolate)
        return value >= hi.value ? hi.color : lo.color;
    // Entries with equal values give the upper colour.
    const double t = hi.value > lo.value ? (value - lo.value) / (hi.value - lo.value) : 1.0;
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(lo.color.red(), hi.color.red()), mix(lo.color.green(), hi.color.green()),
                  mix(lo.color.blue(), hi.color.blue()), mix(lo.color.alpha(), hi.color.alpha()));
}

void GraphWidget::draw_intensity(QPainter& p, const View& v, const Plot& plot)
{
    // Builds one image pixel per cell, then lets the painter scale the image to the cells' screen
    // rectangle without smoothing, so cells stay sharp blocks.
    QImage img(plot.columns, plot.rows, QImage::Format_ARGB32);
    for (int r = 0; r < plot.rows; ++r) {
        // Row 0 of the image is the top of the map.
        const int src = plot.dy > 0 ? plot.rows - 1 - r : r;
        for (int c = 0; c < plot.columns; ++c) {
            // A negative dx mirrors the columns, so the image's left edge always holds the
            // smallest x.
            const int sc = plot.dx > 0 ? c : plot.columns - 1 - c;
            img.setPixelColor(c, r,
                              intensity_color(plot, plot.z[std::size_t(src) * plot.columns + sc]));
        }
    }
    const QRect& a = v.area;
    const double sx = (a.width() - 1) / (v.x1 - v.x0), sy = (a.height() - 1) / (v.y1 - v.y0);
    const double xa = std::min(plot.x0 - 0.5 * plot.dx, plot.x0 + (plot.columns - 0.5) * plot.dx);
    const double xb = std::max(plot.x0 - 0.5 * plot.dx, plot.x0 + (plot.columns - 0.5) * plot.dx);
    const double ya = std::min(plot.y0 - 0.5 * plot.dy, plot.y0 + (plot.rows - 0.5) * plot.dy);
    const double yb = std::max(plot.y0 - 0.5 * plot.dy, plot.y0 + (plot.rows - 0.5) * plot.dy);
    const QRectF target(QPointF(clampd(a.left() + (xa - v.x0) * sx) + 0.5,
                                clampd(a.top() + (v.y1 - yb) * sy) + 0.5),
                        QPointF(clampd(a.left() + (xb - v.x0) * sx) + 0.5,
                                clampd(a.top() + (v.y1 - ya) * sy) + 0.5));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, img);
}

void GraphWidget::draw_color_scale(QPainter& p, const View& v)
{
    const Plot* ip = nullptr;
    // Uses the last intensity map that has a colour map, in plots_ iteration order.
    for (const auto& kv : plots_)
        if (kv.second.kind == Kind::intensity && !kv.second.cmap.empty())
            ip = &kv.second;
    if (!ip)
        return;
    const QRect& a = v.area;
    const QFontMetrics fm(font());
    const QRect bar(a.right() + 12, a.top(), 14, a.height());
    const double lo = ip->cmap.front().value, hi = ip->cmap.back().value;
    // The bar is painted one pixel row per value, from the last entry at the top to the first at
    // the bottom.
    for (int r = 0; r < bar.height(); ++r) {
        const double val = hi - (hi - lo) * r / std::max(1, bar.height() - 1);
        p.setPen(intensity_color(*ip, val));
        p.drawLine(bar.left(), bar.top() + r, bar.right(), bar.top() + r);
    }
    p.setPen(QPen(axis_color_, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar.adjusted(-1, -1, 0, 0));
    // A map whose entries all share one value gets the bar with no ticks.
    if (!(hi > lo))
        return;
    double step;
    for (double t : nice_ticks(lo, hi, std::max(2, bar.height() / (2 * fm.height())), step)) {
        const int r = int(std::lround(bar.top() + (hi - t) / (hi - lo) * (bar.height() - 1)));
        p.drawLine(bar.right() + 1, r, bar.right() + 3, r);
        const QString s = QString::fromStdString(format_tick(
            t, step, std::max(std::fabs(lo), std::fabs(hi)), GraphAxisFormat::automatic));
        p.drawText(QRect(bar.right() + 5, r - fm.height() / 2, 200, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, s);
    }
}

// Painted on every paintEvent over the cached picture, in the shown view, so cursors and the zoom
// band move without a re-render.
void GraphWidget::draw_overlay(QPainter& p)
{
    const View v = shown_view();
    const QRect& a = v.area;
    p.save();
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Cursor& k : cursors_) {
        if (!k.enabled || k.color.alpha() == 0)
            continue;
        const double fx = a.left() + (k.x - v.x0) / (v.x1 - v.x0) * (a.width() - 1);
        const double fy = a.top() + (v.y1 - k.y) / (v.y1 - v.y0) * (a.height() - 1);
        if (!std::isfinite(fx) || !std::isfinite(fy))
            continue;
        const int cx = int(std::lround(clampd(fx))), cy = int(std::lround(clampd(fy)));
        p.setPen(QPen(k.color, 0));
        p.drawLine(cx, a.top(), cx, a.bottom());
        if (k.style == GraphCursorStyle::long_cross)
            p.drawLine(a.left(), cy, a.right(), cy);
        p.setBrush(Qt::NoBrush);
        // A 6-pixel square marks the cursor's point.
        p.drawRect(cx - 3, cy - 3, 6, 6);
    }
    if (drag_ == Drag::zoom) {
        QPen zp(QColor(60, 60, 60), 0, Qt::DashLine);
        p.setPen(zp);
        p.setBrush(QColor(100, 140, 220, 40));
        p.drawRect(QRectF(drag_start_, drag_now_).normalized());
    }
    p.restore();
}

// ---------------------------------------------------------------- mouse

int GraphWidget::send(int event, int d1, int d2) { return handler_ ? handler_(event, d1, d2) : 0; }

// Returns 0 when no enabled cursor is within 5 pixels. When several are in reach, the nearest
// wins, and on a tie the lower number.
int GraphWidget::cursor_at(QPointF pos) const
{
    const View v = shown_view();
    const QRect& a = v.area;
    constexpr double reach = 5.0;  // pixels
    int best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (int c = 1; c <= cursor_count(); ++c) {
        const Cursor& k = cursors_[c - 1];
        if (!k.enabled)
            continue;
        const double cx = a.left() + (k.x - v.x0) / (v.x1 - v.x0) * (a.width() - 1);
        const double cy = a.top() + (v.y1 - k.y) / (v.y1 - v.y0) * (a.height() - 1);
        // The vertical line decides; a horizontal line grabs only as part of a cross.
        double d = std::fabs(pos.x() - cx);
        if (k.style == GraphCursorStyle::long_cross)
            d = std::min(d, std::fabs(pos.y() - cy));
        if (d <= reach && d < best_d)
            best_d = d, best = c;
    }
    return best;
}

void GraphWidget::move_cursor_to_pixel(int c, QPointF pos)
{
    if (c < 1 || c > cursor_count())
        return;
    const View v = shown_view();
    const QRect& a = v.area;
    // The pointer is clamped to the plot area, so dragging outside keeps the cursor on the edge.
    const double px = std::clamp(pos.x(), double(a.left()), double(a.right()));
    const double py = std::clamp(pos.y(), double(a.top()), double(a.bottom()));
    const double x = v.x0 + (px - a.left()) / std::max(1, a.width() - 1) * (v.x1 - v.x0);
    const double y = v.y1 - (py - a.top()) / std::max(1, a.height() - 1) * (v.y1 - v.y0);
    Cursor& k = cursors_[c - 1];
    if (k.mode == GraphCursorMode::snap_to_point) {
        // A snapping cursor sticks to its own plot while that plot exists.
        if (!snap_cursor(k, x, y, v, k.plot))
            k.x = x, k.y = y;
    } else {
        k.x = x, k.y = y;
    }
    update();
}

void GraphWidget::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    last_ctrl_ = e->modifiers() & Qt::ControlModifier;
    // The handler may delete the widget; self then turns null, and it is checked before members
    // are touched after a send.
    QPointer<GraphWidget> self(this);
    if (e->button() == Qt::LeftButton) {
        // Event arguments are row then column, that is y then x.
        int swallowed = send(EVENT_LEFT_CLICK, pos.y(), pos.x());
        if (!self)
            return;
        if (ext_mouse_)
            swallowed |= send(EVENT_LEFT_MOUSE_DOWN, pos.y(), pos.x());
        // A non-zero result from the handler for either event stops the default handling.
        if (!self || swallowed)
            return;
        const View v = shown_view();
        if (!v.area.contains(pos))
            return;
        // When zoom is enabled, Ctrl-drag zooms and Ctrl+Shift-drag pans. The view at press time
        // is kept in drag_view_ as the reference for both.
        if (last_ctrl_ && zoom_enabled_) {
            drag_ = (e->modifiers() & Qt::ShiftModifier) ? Drag::pan : Drag::zoom;
            drag_start_ = drag_now_ = e->position();
            drag_view_ = v;
            return;
        }
        if (cursor_count() == 0)
            return;
        int c = cursor_at(e->position());
        // A press away from every cursor moves the active cursor to the pointer.
        if (c == 0)
            c = active_cursor_;
        if (!cursor_enabled(c))
            return;
        active_cursor_ = c;
        drag_ = Drag::cursor;
        drag_cursor_ = c;
        move_cursor_to_pixel(c, e->position());
        send(EVENT_VAL_CHANGED, 0, 0);
    } else if (e->button() == Qt::RightButton) {
        send(EVENT_RIGHT_CLICK, pos.y(), pos.x());
        if (self && ext_mouse_)
            send(EVENT_RIGHT_MOUSE_DOWN, pos.y(), pos.x());
    }
}

void GraphWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    last_ctrl_ = e->modifiers() & Qt::ControlModifier;
    QPointer<GraphWidget> self(this);
    if (e->button() == Qt::LeftButton) {
        send(EVENT_LEFT_DOUBLE_CLICK, pos.y(), pos.x());
        if (self && ext_mouse_)
            send(EVENT_LEFT_MOUSE_DOWN, pos.y(), pos.x());
    } else if (e->button() == Qt::RightButton) {
        send(EVENT_RIGHT_DOUBLE_CLICK, pos.y(), pos.x());
        if (self && ext_mouse_)
            send(EVENT_RIGHT_MOUSE_DOWN, pos.y(), pos.x());
    }
}

void GraphWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    QPointer<GraphWidget> self(this);
    switch (drag_) {
    case Drag::cursor:
        move_cursor_to_pixel(drag_cursor_, e->position());
        send(EVENT_VAL_CHANGED, 0, 0);
        if (!self)
            return;
        break;
    case Drag::zoom:
        drag_now_ = e->position();
        update();
        break;
    case Drag::pan: {
        const View& v = drag_view_;
        const double dx =
            (e->position().x() - drag_start_.x()) / std::max(1, v.area.width() - 1) * (v.x1 - v.x0);
        const double dy = (e->position().y() - drag_start_.y()) / std::max(1, v.area.height() - 1) *
                          (v.y1 - v.y0);
        // Pan sets the zoom from the press-time view shifted by the total pointer distance, so
        // moves do not pile up rounding. dy is added because pixel y grows downwards.
        zoom_ = {true, v.x0 - dx, v.x1 - dx, v.y0 + dy, v.y1 + dy};
        needs_render_ = true;
        update();
        break;
    }
    default: break;
    }
    // Pointer moves are passed on at most once per ext_period_ seconds; a period of 0 passes every
    // move.
    if (ext_mouse_ && move_timer_.elapsed() >= ext_period_ * 1000.0) {
        move_timer_.restart();
        last_ctrl_ = e->modifiers() & Qt::ControlModifier;
        send(EVENT_MOUSE_POINTER_MOVE, pos.y(), pos.x());
    }
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    last_ctrl_ = e->modifiers() & Qt::ControlModifier;
    QPointer<GraphWidget> self(this);
    if (e->button() == Qt::LeftButton) {
        const Drag d = drag_;
        drag_ = Drag::none;
        if (d == Drag::zoom) {
            const QRectF r = QRectF(drag_start_, e->position()).normalized();
            // A band smaller than 3 pixels either way counts as a click and leaves the view
            // unchanged; update() still clears the band.
            if (r.width() >= 3 && r.height() >= 3) {
                const View& v = drag_view_;
                const QRect& a = v.area;
                auto xat = [&](double px) {
                    return v.x0 + (px - a.left()) / std::max(1, a.width() - 1) * (v.x1 - v.x0);
                };
                auto yat = [&](double py) {
                    return v.y1 - (py - a.top()) / std::max(1, a.height() - 1) * (v.y1 - v.y0);
                };
                // The band is first trimmed to the plot area.
                const double l = std::max(r.left(), double(a.left())),
                             rr = std::min(r.right(), double(a.right()));
                const double t = std::max(r.top(), double(a.top())),
                             b = std::min(r.bottom(), double(a.bottom()));
                if (rr > l && b > t) {
                    // The pixel bottom gives the lower y and the pixel top the upper y, since y
                    // grows upwards in the view.
                    zoom_ = {true, xat(l), xat(rr), yat(b), yat(t)};
                    needs_render_ = true;
                }
            }
            update();
        } else if (d == Drag::cursor) {
            // A finished cursor drag sends EVENT_COMMIT once, after the EVENT_VAL_CHANGED sent on
            // each move.
            send(EVENT_COMMIT, 0, 0);
            if (!self)
                return;
        }
        if (ext_mouse_)
            send(EVENT_LEFT_MOUSE_UP, pos.y(), pos.x());
    } else if (e->button() == Qt::RightButton) {
        if (ext_mouse_)
            send(EVENT_RIGHT_MOUSE_UP, pos.y(), pos.x());
    }
}

// Turns mouse tracking on or off with the events, so moves arrive without a button held. A
// negative period is treated as 0.
void GraphWidget::set_extended_mouse_events(bool on, double min_period_s)
{
    ext_mouse_ = on;
    ext_period_ = std::max(0.0, min_period_s);
    setMouseTracking(on);
}
