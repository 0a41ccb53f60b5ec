#include "platform/ui/events.h"
#include "platform/ui/graph_widget.h"
#include "test_graph_app.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const QColor red(220, 0, 0);

class GraphWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g.resize(600, 400);
        g.set_plot_area_color(Qt::white);
    }
    QImage shot() { return g.render_now(); }
    // The pixel column/row under a data point, as drawn.
    int col(double x) { return int(std::lround(g.plot_to_pixel(x, 0).x())); }
    int row(double y) { return int(std::lround(g.plot_to_pixel(0, y).y())); }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = {})
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent e(type, QPointF(p), g.mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : b, held, mods);
        QCoreApplication::sendEvent(&g, &e);
    }
    // Number of pixels of roughly this colour inside r.
    static int count_color(const QImage& img, QRect r, QColor c, int tol = 60)
    {
        int n = 0;
        r = r.intersected(img.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += near_color(img.pixelColor(x, y), c, tol);
        return n;
    }
    struct AppFirst {
        AppFirst() { ensure_graph_test_app(); }
    } app_first_;
    GraphWidget g;
};

// A step from 0 to 1 at x = 50 over x in [0, 100).
struct StepCase {
    const char* name;
    std::size_t points;
    int kind;  // 0 double/float, 1 double/double, 2 float/float
};

class GraphStep : public GraphWidgetTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(GraphStep, StepShowsAtItsPixelColumn)
{
    const StepCase& sc = GetParam();
    std::vector<double> xd(sc.points);
    std::vector<float> xf(sc.points), yf(sc.points);
    std::vector<double> yd(sc.points);
    for (std::size_t i = 0; i < sc.points; ++i) {
        xd[i] = 100.0 * double(i) / double(sc.points);
        xf[i] = float(xd[i]);
        yd[i] = xd[i] >= 50.0 ? 1.0 : 0.0;
        yf[i] = float(yd[i]);
    }
    if (sc.kind == 0)
        g.plot_xy(xd, yf, red);
    if (sc.kind == 1)
        g.plot_xy(xd, yd, red);
    if (sc.kind == 2)
        g.plot_xy(xf, yf, red);
    g.set_axis_range(GraphAxis::y, -0.5, 1.5);
    const QImage img = shot();
    const QRect a = g.plot_area();
    const int top = row(1.0), bottom = row(0.0);
    // Along the upper level, the trace starts at the step's column; along the lower one it ends
    // there.
    int first_high = -1, last_low = -1;
    for (int x = a.left() + 2; x < a.right() - 2; ++x) {
        if (first_high < 0 && near_color(img.pixelColor(x, top), red, 120))
            first_high = x;
        if (near_color(img.pixelColor(x, bottom), red, 120))
            last_low = x;
    }
    double last_low_x = 0, first_high_x = 0;
    for (double x : xd)
        (x < 50.0 ? last_low_x : first_high_x) = x < 50.0 ? x : (first_high_x ? first_high_x : x);
    EXPECT_NEAR(first_high, col(first_high_x), 1);
    EXPECT_NEAR(last_low, col(last_low_x), 1);
    // Halfway up the step, the vertical edge is in that column and nowhere else.
    const int mid = (top + bottom) / 2;
    EXPECT_TRUE(near_color(img.pixelColor(col(50.0), mid), red, 120) ||
                near_color(img.pixelColor(col(50.0) - 1, mid), red, 120));
    EXPECT_EQ(count_color(img, QRect(a.left(), mid, col(50.0) - a.left() - 2, 1), red, 120), 0);
    EXPECT_EQ(count_color(img, QRect(col(50.0) + 2, mid, a.right() - col(50.0) - 2, 1), red, 120),
              0);
}

INSTANTIATE_TEST_SUITE_P(Traces, GraphStep,
                         ::testing::Values(StepCase{"few_points_drawn_directly", 400, 0},
                                           StepCase{"raw_trace_reduced_by_the_control", 300000, 0},
                                           StepCase{"double_y", 300000, 1},
                                           StepCase{"float_x", 1000, 2}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(GraphWidgetTest, ReducedTraceKeepsNarrowSpikes)
{
    // One sample in a million stands out; the drawn trace must still reach it.
    const std::size_t n = 1 << 20;
    std::vector<double> x(n);
    std::vector<float> y(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = double(i);
    y[777777] = 1.0f;
    y[123456] = -1.0f;
    g.plot_xy(x, y, red);
    g.set_axis_range(GraphAxis::y, -1.2, 1.2);
    const QImage img = shot();
    EXPECT_TRUE(near_color(img.pixelColor(col(777777), row(0.99)), red, 120));
    EXPECT_TRUE(near_color(img.pixelColor(col(123456), row(-0.99)), red, 120));
}

TEST_F(GraphWidgetTest, DelayedDeleteKeepsThePictureUntilTheNextRedraw)
{
    const int h = g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    g.set_axis_range(GraphAxis::y, 0, 10);
    const QPoint probe(col(5), row(5));
    ASSERT_TRUE(near_color(shot().pixelColor(probe), red));

    EXPECT_TRUE(g.delete_plot(h, true));
    EXPECT_FALSE(g.has_plot(h));
    EXPECT_TRUE(near_color(shot().pixelColor(probe), red)) << "old picture stays";
    g.refresh();
    EXPECT_TRUE(near_color(shot().pixelColor(probe), Qt::white)) << "gone after refresh";

    // An immediate delete clears at once; a delayed one is drawn away by the next plot.
    const int h2 = g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    ASSERT_TRUE(near_color(shot().pixelColor(probe), red));
    g.delete_plot(h2);
    EXPECT_TRUE(near_color(shot().pixelColor(probe), Qt::white));
    const int h3 = g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    shot();
    g.delete_plot(h3, true);
    g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{2, 2}, Qt::blue);
    const QImage after = shot();
    EXPECT_TRUE(near_color(after.pixelColor(probe), Qt::white));
    EXPECT_TRUE(near_color(after.pixelColor(col(5), row(2)), Qt::blue));
    EXPECT_FALSE(g.delete_plot(h3));
}

TEST_F(GraphWidgetTest, AutoRedrawOffWaitsForRefresh)
{
    g.set_axis_range(GraphAxis::x, 0, 10);
    g.set_axis_range(GraphAxis::y, 0, 10);
    shot();
    g.set_auto_redraw(false);
    g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    const QPoint probe(col(5), row(5));
    EXPECT_TRUE(near_color(shot().pixelColor(probe), Qt::white));
    g.refresh();
    EXPECT_TRUE(near_color(shot().pixelColor(probe), red));
}

TEST_F(GraphWidgetTest, StylesColoursAndTransparency)
{
    const int h = g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    g.set_axis_range(GraphAxis::y, 0, 10);
    EXPECT_EQ(*g.plot_color(h), red);
    EXPECT_TRUE(g.set_plot_thickness(h, 5));
    EXPECT_TRUE(g.set_plot_line_style(h, GraphLineStyle::dash));
    EXPECT_EQ(*g.plot_thickness(h), 5);
    EXPECT_EQ(*g.plot_line_style(h), GraphLineStyle::dash);
    EXPECT_FALSE(g.plot_color(h + 100).has_value());
    EXPECT_FALSE(g.set_plot_thickness(h, 0));
    // A thickness of 5 paints rows two pixels off the line.
    EXPECT_GT(count_color(shot(), QRect(col(1), row(5) + 2, col(9) - col(1), 1), red), 0);

    // A transparent trace paints nothing; a transparent plot area shows the graph's background.
    g.set_plot_color(h, Qt::transparent);
    g.set_plot_area_color(Qt::transparent);
    g.set_background_color(QColor(10, 200, 10));
    const QImage img = shot();
    EXPECT_EQ(count_color(img, g.plot_area(), red), 0);
    EXPECT_TRUE(near_color(img.pixelColor(col(5), row(5)), QColor(10, 200, 10), 10));
    g.set_plot_area_color(QColor(0, 0, 80));
    EXPECT_TRUE(near_color(shot().pixelColor(col(3), row(3)), QColor(0, 0, 80), 10));
}

TEST_F(GraphWidgetTest, GridLinesAndLabelsAreDrawn)
{
    g.set_axis_range(GraphAxis::x, 0, 100);
    g.set_axis_range(GraphAxis::y, 0, 1);
    g.set_grid_color(QColor(0, 160, 0));
    const QImage plain = shot();
    g.set_grid(GraphAxis::x, true);
    g.set_grid(GraphAxis::y, true);
    const QImage grid = shot();
    // Ticks fall on round values; grid lines pass through x = 40 and y = 0.5.
    EXPECT_EQ(count_color(plain, g.plot_area(), QColor(0, 160, 0)), 0);
    EXPECT_GT(count_color(grid, QRect(col(40), g.plot_area().top(), 1, g.plot_area().height()),
                          QColor(0, 160, 0)),
              20);
    EXPECT_GT(count_color(grid, QRect(g.plot_area().left(), row(0.5), g.plot_area().width(), 1),
                          QColor(0, 160, 0)),
              20);
    // An axis label widens the margin that holds it.
    const int left = g.plot_area().left();
    g.set_axis_label(GraphAxis::y, "Relative Signal");
    EXPECT_GT(g.plot_area().left(), left);
}

TEST_F(GraphWidgetTest, TextPlotAppearsWhereItIsPlacedAndGoesWithItsHandle)
{
    g.set_axis_range(GraphAxis::x, 0, 100);
    g.set_axis_range(GraphAxis::y, 0, 100);
    GraphTextStyle s;
    s.point_size = 20;
    s.bold = true;
    s.color = Qt::black;
    const int h = g.plot_text(50, 50, "MM", s);
    QImage img = shot();
    const int x = col(50), y = row(50);
    // The text's lower-left corner is at the anchor: ink above-right of it, none below-left.
    EXPECT_GT(count_color(img, QRect(x, y - 30, 40, 30), Qt::black, 90), 30);
    EXPECT_EQ(count_color(img, QRect(x - 40, y + 2, 38, 30), Qt::black, 90), 0);
    ASSERT_TRUE(g.delete_plot(h));
    img = shot();
    EXPECT_EQ(count_color(img, QRect(x, y - 30, 40, 30), Qt::black, 90), 0);

    // A label on a point at the top of the range (the tallest peak of an autoscaled spectrum)
    // hangs below it, inside the plot area, instead of being clipped above it.
    const int top = g.plot_text(50, 100, "MM", s);
    img = shot();
    const QRect area = g.plot_area();
    EXPECT_GT(count_color(img, QRect(x, area.top(), 40, 30), Qt::black, 90), 30);
    ASSERT_TRUE(g.delete_plot(top));

    // A symbol-font arrow is drawn as a Unicode arrow, on a background when one is given.
    QString face = "Wingdings 3", text = "lmih";
    EXPECT_TRUE(map_symbol_font_text(face, text));
    EXPECT_EQ(face, "DejaVu Sans");
    EXPECT_EQ(text, QString::fromUtf8("\u2190\u2192\u2193\u2191"));
    s.face = "Wingdings 3";
    s.background = QColor(255, 255, 0);
    g.plot_text(50, 50, "i", s, GraphTextAnchor::center);
    img = shot();
    EXPECT_GT(count_color(img, QRect(x - 12, y - 15, 24, 30), Qt::black, 90), 15);
    EXPECT_GT(count_color(img, QRect(x - 12, y - 15, 24, 30), QColor(255, 255, 0), 30), 30);
}

TEST_F(GraphWidgetTest, AnnotationKeepsItsPixelOffsetAndItsLineAtAnyZoom)
{
    g.set_axis_range(GraphAxis::x, 0, 100);
    g.set_axis_range(GraphAxis::y, 0, 100);
    const QColor magenta(255, 0, 255);
    GraphAnnotationSpec a;
    a.x = 40;
    a.y = 50;
    a.caption = "MMMM";
    a.style.point_size = 14;
    a.style.bold = true;
    a.style.color = magenta;
    a.dx = 30;
    a.dy = -20;
    const int h = g.add_annotation(a);
    ASSERT_GT(h, 0);
    const int plain = g.plot_xy(std::vector<double>{0, 100}, std::vector<double>{0, 0}, red);

    for (double zoom_hi : {100.0, 60.0}) {
        g.set_axis_range(GraphAxis::x, 0, zoom_hi);
        const QImage img = shot();
        const QPointF point = g.plot_to_pixel(40, 50);
        const QRectF box = g.annotation_caption_box(h);
        // The caption starts at the offset, centred on it vertically, whatever the zoom.
        EXPECT_NEAR(box.left(), point.x() + 30, 1) << zoom_hi;
        EXPECT_NEAR(box.center().y(), point.y() - 20, 1) << zoom_hi;
        EXPECT_GT(count_color(img, box.toRect(), magenta), 20) << zoom_hi;
        // The line runs from the point to the caption in the caption's colour; the caption's
        // background is transparent.
        const QPointF mid = point + QPointF(15, -10);
        EXPECT_GT(count_color(img, QRect(mid.toPoint() - QPoint(2, 2), QSize(5, 5)), magenta), 0)
            << zoom_hi;
        EXPECT_TRUE(
            near_color(img.pixelColor(box.toRect().bottomRight() - QPoint(1, 1)), Qt::white, 90))
            << zoom_hi;
    }

    // Off the range shown it is not drawn; deleting the plots leaves it; it goes by its handle.
    g.set_axis_range(GraphAxis::x, 50, 100);
    EXPECT_TRUE(g.annotation_caption_box(h).isEmpty());
    g.set_axis_range(GraphAxis::x, 0, 100);
    g.delete_plot(plain);
    g.delete_all_plots();
    ASSERT_NE(g.annotation(h), nullptr);
    EXPECT_EQ(g.annotation(h)->caption, "MMMM");
    const QRect box = g.annotation_caption_box(h).toRect();
    EXPECT_GT(count_color(shot(), box, magenta), 20);
    EXPECT_TRUE(g.delete_annotation(h));
    EXPECT_FALSE(g.delete_annotation(h));
    EXPECT_EQ(count_color(shot(), box, magenta), 0);

    // A negative dx puts the caption's end at the offset; a background fills its box.
    a.dx = -10;
    a.dy = 0;
    a.style.background = QColor(255, 255, 0);
    const int left = g.add_annotation(a);
    g.add_annotation(a);
    const QRectF lbox = g.annotation_caption_box(left);
    EXPECT_NEAR(lbox.right(), g.plot_to_pixel(40, 50).x() - 10, 1);
    EXPECT_GT(count_color(shot(), lbox.toRect(), QColor(255, 255, 0), 30), 20);
    g.delete_all_annotations();
    EXPECT_TRUE(g.annotation_handles().empty());
    EXPECT_EQ(count_color(shot(), lbox.toRect(), QColor(255, 255, 0), 30), 0);
}

TEST_F(GraphWidgetTest, CursorsSnapToPointsAndSurviveTheGraphsZoom)
{
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i)
        x[i] = i * 0.1, y[i] = std::sin(i * 0.05);
    const int h = g.plot_xy(x, y, red);
    g.set_cursor_count(4);
    g.set_cursor_mode(1, GraphCursorMode::snap_to_point);
    ASSERT_TRUE(g.set_cursor_position(1, 37.04, 0.0));
    double cx, cy;
    g.cursor_position(1, cx, cy);
    EXPECT_EQ(g.cursor_point_index(1), 370);
    EXPECT_EQ(g.cursor_plot(1), h);
    EXPECT_DOUBLE_EQ(cx, x[370]);
    EXPECT_DOUBLE_EQ(cy, y[370]);
    g.set_cursor_position(2, 12.5, 0.25);
    EXPECT_EQ(g.cursor_point_index(2), -1) << "free-form cursors sit on no point";
    shot();

    // The graph's own zoom: Ctrl + left drag over a rectangle of the plot area.
    int events = 0;
    g.set_event_handler([&](int, int, int) { return ++events, 0; });
    const QRect a = g.plot_area();
    const QPoint p0(a.left() + 100, a.top() + 10), p1(a.left() + 300, a.bottom() - 20);
    double zx0, zy1, zx1, zy0;
    g.pixel_to_plot(p0, zx0, zy1);
    g.pixel_to_plot(p1, zx1, zy0);
    mouse(QEvent::MouseButtonPress, p0, Qt::LeftButton, Qt::ControlModifier);
    mouse(QEvent::MouseMove, p1, Qt::LeftButton, Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, p1, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(g.zoomed());
    double lo, hi;
    g.axis_range(GraphAxis::x, lo, hi);
    EXPECT_NEAR(lo, zx0, 1e-9);
    EXPECT_NEAR(hi, zx1, 1e-9);
    g.axis_range(GraphAxis::y, lo, hi);
    EXPECT_NEAR(lo, zy0, 1e-9);
    EXPECT_NEAR(hi, zy1, 1e-9);
    g.cursor_position(1, cx, cy);
    EXPECT_DOUBLE_EQ(cx, x[370]);
    EXPECT_EQ(g.cursor_point_index(1), 370);
    shot();

    // Dragging the snapped cursor in the zoomed view lands on the point under the mouse.
    const QPoint on_cursor = g.plot_to_pixel(x[370], y[370]).toPoint();
    const QPoint target = g.plot_to_pixel(x[400], y[400]).toPoint();
    mouse(QEvent::MouseButtonPress, on_cursor, Qt::LeftButton);
    mouse(QEvent::MouseMove, target, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, target, Qt::LeftButton);
    EXPECT_EQ(g.cursor_point_index(1), 400);
    g.cursor_position(1, cx, cy);
    EXPECT_DOUBLE_EQ(cx, x[400]);

    // The zoom lasts until the program sets a range.
    g.set_axis_range(GraphAxis::y, -1, 1);
    EXPECT_FALSE(g.zoomed());
    g.axis_range(GraphAxis::x, lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 99.9);
}

TEST_F(GraphWidgetTest, CursorDragRaisesValueChangedThenCommitAndSettingRaisesNothing)
{
    g.plot_xy(std::vector<double>{0, 100}, std::vector<double>{0, 100}, red);
    g.set_cursor_count(2);
    shot();
    std::vector<std::array<int, 3>> log;
    g.set_event_handler([&](int e, int d1, int d2) { return log.push_back({e, d1, d2}), 0; });
    g.set_cursor_position(1, 20, 20);
    g.set_cursor_position(2, 80, 80);
    EXPECT_TRUE(log.empty());

    const QPoint c2 = g.plot_to_pixel(80, 80).toPoint();
    const QPoint to = g.plot_to_pixel(60, 30).toPoint();
    mouse(QEvent::MouseButtonPress, c2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0][0], EVENT_LEFT_CLICK);
    EXPECT_EQ(log[0][1], c2.y());
    EXPECT_EQ(log[0][2], c2.x());
    EXPECT_EQ(log[1][0], EVENT_VAL_CHANGED);
    EXPECT_EQ(log[2][0], EVENT_VAL_CHANGED);
    EXPECT_EQ(log[3][0], EVENT_COMMIT);
    EXPECT_EQ(g.active_cursor(), 2);
    double x, y;
    g.cursor_position(2, x, y);
    EXPECT_NEAR(x, 60, 0.5);
    EXPECT_NEAR(y, 30, 0.5);
    g.cursor_position(1, x, y);
    EXPECT_EQ(x, 20);

    // A swallowed click moves no cursor.
    log.clear();
    g.set_event_handler([&](int e, int d1, int d2) {
        return log.push_back({e, d1, d2}), e == EVENT_LEFT_CLICK;
    });
    mouse(QEvent::MouseButtonPress, g.plot_to_pixel(10, 10).toPoint(), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, g.plot_to_pixel(10, 10).toPoint(), Qt::LeftButton);
    g.cursor_position(2, x, y);
    EXPECT_NEAR(x, 60, 0.5);
    ASSERT_EQ(log.size(), 1u);
}

TEST_F(GraphWidgetTest, ExtendedMouseEventsOnlyWhenSwitchedOnWithCtrlState)
{
    g.set_axis_range(GraphAxis::x, 0, 10);
    std::vector<std::array<int, 3>> log;
    g.set_event_handler([&](int e, int d1, int d2) { return log.push_back({e, d1, d2}), 0; });
    const QPoint p(200, 150);
    auto click = [&](Qt::MouseButton b, Qt::KeyboardModifiers m) {
        mouse(QEvent::MouseButtonPress, p, b, m);
        mouse(QEvent::MouseButtonRelease, p, b, m);
    };
    click(Qt::RightButton, {});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0], EVENT_RIGHT_CLICK);
    log.clear();
    g.set_extended_mouse_events(true, 0.0);
    click(Qt::RightButton, {});
    click(Qt::LeftButton, Qt::ControlModifier);
    std::vector<int> kinds;
    kinds.reserve(log.size());
    for (auto& e : log)
        kinds.push_back(e[0]);
    EXPECT_EQ(kinds,
              (std::vector<int>{EVENT_RIGHT_CLICK, EVENT_RIGHT_MOUSE_DOWN, EVENT_RIGHT_MOUSE_UP,
                                EVENT_LEFT_CLICK, EVENT_LEFT_MOUSE_DOWN, EVENT_LEFT_MOUSE_UP}));
    EXPECT_EQ(log[2][1], p.y());
    EXPECT_EQ(log[2][2], p.x());
    EXPECT_TRUE(g.last_mouse_ctrl());
    log.clear();
    g.set_extended_mouse_events(false);
    click(Qt::LeftButton, {});
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(g.last_mouse_ctrl());
}

TEST_F(GraphWidgetTest, IntensityPlotColoursCellsByTheMap)
{
    // 3 columns × 2 rows; row 0 is the lower one.
    std::vector<double> z{0, 5, 10, 2.5, 20, 7.5};
    std::vector<GraphColorMapEntry> map{
        {0, Qt::white}, {5, QColor(0, 0, 255)}, {10, QColor(255, 0, 0)}};
    g.plot_intensity(z, 3, 2, 0, 1, 0, 1, map, QColor(128, 0, 0), true);
    g.set_color_scale_visible(true);
    const QImage img = shot();
    auto at = [&](double x, double y) { return img.pixelColor(col(x), row(y)); };
    EXPECT_TRUE(near_color(at(0, 0), Qt::white, 6));
    EXPECT_TRUE(near_color(at(1, 0), QColor(0, 0, 255), 6));
    EXPECT_TRUE(near_color(at(2, 0), QColor(255, 0, 0), 6));
    EXPECT_TRUE(near_color(at(0, 1), QColor(128, 128, 255), 6)) << "halfway between white and blue";
    EXPECT_TRUE(near_color(at(1, 1), QColor(128, 0, 0), 6)) << "above the map";
    EXPECT_TRUE(near_color(at(2, 1), QColor(128, 0, 128), 6));
    // The axes span the cells' edges.
    double lo, hi;
    g.axis_range(GraphAxis::x, lo, hi);
    EXPECT_DOUBLE_EQ(lo, -0.5);
    EXPECT_DOUBLE_EQ(hi, 2.5);
    // The colour scale beside the plot area shows the map from blue to red.
    EXPECT_GT(count_color(img, QRect(g.plot_area().right() + 5, 0, 40, img.height()),
                          QColor(0, 0, 255), 30),
              5);
    EXPECT_EQ(g.plot_intensity(z, 4, 2, 0, 1, 0, 1, map, Qt::black, true), -1) << "too few values";
}

}  // namespace

TEST_F(GraphWidgetTest, ADelayedDeleteRightAfterThePlotIsStillPainted)
{
    // Plot, show, delete with a delayed redraw, all before the window paints (the charge-state
    // graph): the picture painted afterwards shows the plot until a redraw draws a change.
    const int h = g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{5, 5}, red);
    g.set_axis_range(GraphAxis::y, 0, 10);
    ASSERT_TRUE(g.delete_plot(h, true));
    EXPECT_FALSE(g.has_plot(h));
    const QPoint probe(col(5), row(5));
    EXPECT_TRUE(near_color(shot().pixelColor(probe), red)) << "painted after the delete";
    g.resize(620, 410);
    EXPECT_TRUE(near_color(shot().pixelColor(QPoint(col(5), row(5))), red))
        << "a resize is no change of content";
    g.plot_xy(std::vector<double>{0, 10}, std::vector<double>{2, 2}, Qt::blue);
    const QImage after = shot();
    EXPECT_TRUE(near_color(after.pixelColor(col(5), row(5)), Qt::white));
    EXPECT_TRUE(near_color(after.pixelColor(col(5), row(2)), Qt::blue));
}

TEST_F(GraphWidgetTest, AClickGrabsTheCursorWhoseVerticalLineIsNearest)
{
    g.plot_xy(std::vector<double>{0, 100}, std::vector<double>{0, 100}, red);
    g.set_axis_range(GraphAxis::x, 0, 100);
    g.set_axis_range(GraphAxis::y, 0, 100);
    g.set_cursor_count(2);
    g.set_cursor_style(1, GraphCursorStyle::vertical_line);
    g.set_cursor_position(1, 20, 50);
    g.set_cursor_position(2, 80, 20);  // a long cross
    shot();
    auto click = [&](QPoint p) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton);
    };
    auto x_of = [&](int c) {
        double x = 0, y = 0;
        g.cursor_position(c, x, y);
        return x;
    };
    // On the level of cursor 1 but far from every vertical line: the active cursor moves there.
    g.set_active_cursor(2);
    click(g.plot_to_pixel(50, 50).toPoint());
    EXPECT_EQ(x_of(1), 20);
    EXPECT_NEAR(x_of(2), 50, 0.5);
    // The horizontal line of a cross grabs it.
    g.set_cursor_position(2, 80, 20);
    g.set_active_cursor(1);
    click(g.plot_to_pixel(40, 20).toPoint());
    EXPECT_EQ(g.active_cursor(), 2);
    EXPECT_NEAR(x_of(2), 40, 0.5);
    EXPECT_EQ(x_of(1), 20);
    // Four pixels beside a vertical line grab that cursor, wherever the click is in height.
    const QPoint beside = g.plot_to_pixel(20, 90).toPoint() + QPoint(4, 0);
    click(beside);
    EXPECT_EQ(g.active_cursor(), 1);
}
