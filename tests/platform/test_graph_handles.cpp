/*
 * Exercises the graph control API against a panel loaded from an inline resource: plots, cursors,
 * annotations, axis ranges, coordinate conversions, extended mouse events, and image and print
 * output. The fixture starts the offscreen app, registers the resource and one recording callback
 * for both controls, loads panel 1 and empties the shared event log. Teardown discards the panel
 * and processes pending UI work. Tests synthesise Qt mouse events sent straight to a control's
 * widget, then inspect the global log of control, event kind and the two data arguments.
 */
#include "platform/ui/graph.h"
#include "platform/ui/graph_widget.h"
#include "platform/ui/qt_access.h"
#include "platform/ui/ui.h"
#include "test_graph_app.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// The panel is 700x450, with text message control 2 and a 600x380 graph control 12 at left 20, top
// 30. The tests check these exact numbers for image sizes, graph width and control origin.
constexpr const char* graph_uir = R"uir(
panel 1 PLOT
  title "Plot"
  width 700  height 450
  control 2 NOTE textmsg
    label "Cursor"  top 5 left 5
    callback NoteCallback
  end
  control 12 GRAPH graph
    top 30 left 20  width 600  height 380
    callback GraphCallback
  end
end
)uir";

// Filled by record_event and emptied in SetUp after load_panel, so events raised while the panel
// loads are never counted.
std::vector<std::array<int, 4>> events;  // control, event, data1, data2

// Shared by both controls; it drops the panel and callback data arguments and returns 0.
int record_event(int, int control, int event, void*, int d1, int d2)
{
    events.push_back({control, event, d1, d2});
    return 0;
}

class GraphHandles : public ::testing::Test {
protected:
    // The app must be started, and the resource and both callback names registered, before
    // load_panel binds the names the resource refers to.
    void SetUp() override
    {
        ensure_graph_test_app();
        ui_register_resource("graphtest.uir", graph_uir);
        register_ctrl_callback("GraphCallback", record_event);
        register_ctrl_callback("NoteCallback", record_event);
        panel = load_panel(0, "graphtest.uir", 1);
        ASSERT_GT(panel, 0);
        events.clear();
    }
    void TearDown() override
    {
        discard_panel(panel);
        ui_test_process();
    }
    // Held buttons include b except on release, and moves carry NoButton as their own button.
    // sendEvent delivers synchronously, so any callbacks have already run when this returns.
    void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton b)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    int panel = 0;
    // Must match control 12 in graph_uir.
    static constexpr int graph = 12;
};

TEST_F(GraphHandles, PlotsInEveryTypeCombinationAndTheirAttributes)
{
    const double xd[] = {0, 1, 2, 3};
    const double yd[] = {1, 3, 2, 4};
    const float xf[] = {0, 1, 2, 3};
    const float yf[] = {1, 3, 2, 4};
    // The three plots cover double/float, double/double and float/float data; c also checks that a
    // transparent colour reads back unchanged.
    const int a = graph_plot_xy(panel, graph, xd, yf, 4, 0xFF0000);
    const int b = graph_plot_xy(panel, graph, xd, yd, 4, 0x00FF00, PLOT_CONNECTED_POINTS);
    const int c = graph_plot_xy(panel, graph, xf, yf, 4, GRAPH_TRANSPARENT, PLOT_SCATTER);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    std::vector<int> plots;
    EXPECT_EQ(graph_get_plot_handles(panel, graph, plots), 3);

    int v = 0;
    EXPECT_EQ(graph_get_plot_color(panel, graph, c, v), UI_OK);
    EXPECT_EQ(v, GRAPH_TRANSPARENT);
    EXPECT_EQ(graph_set_plot_color(panel, graph, a, 0x123456), UI_OK);
    graph_get_plot_color(panel, graph, a, v);
    EXPECT_EQ(v, 0x123456);
    EXPECT_EQ(graph_set_plot_line_style(panel, graph, a, LINE_DOT), UI_OK);
    graph_get_plot_line_style(panel, graph, a, v);
    EXPECT_EQ(v, LINE_DOT);
    EXPECT_EQ(graph_set_plot_thickness(panel, graph, a, 3), UI_OK);
    graph_get_plot_thickness(panel, graph, a, v);
    EXPECT_EQ(v, 3);
    graph_get_plot_style(panel, graph, b, v);
    EXPECT_EQ(v, PLOT_CONNECTED_POINTS);
    std::vector<double> x, y;
    // Data plotted from floats reads back as doubles.
    EXPECT_EQ(graph_get_plot_data(panel, graph, c, x, y), UI_OK);
    EXPECT_EQ(y, (std::vector<double>{1, 3, 2, 4}));

    // Errors name what was wrong.
    EXPECT_EQ(graph_plot_xy(panel + 1000, graph, xd, yd, 4, 0), UI_ERR_BAD_PANEL);
    EXPECT_EQ(graph_plot_xy(panel, 99, xd, yd, 4, 0), UI_ERR_BAD_CONTROL);
    EXPECT_EQ(graph_plot_xy(panel, 2, xd, yd, 4, 0), UI_ERR_WRONG_KIND);
    // A negative point count is rejected before anything is plotted.
    EXPECT_EQ(graph_plot_xy(panel, graph, xd, yd, -1, 0), UI_ERR_BAD_VALUE);
    EXPECT_EQ(graph_set_plot_style(panel, graph, a, 17), UI_ERR_BAD_VALUE);
    EXPECT_EQ(graph_set_plot_color(panel, graph, 4242, 0), UI_ERR_BAD_VALUE);
    // Cursor 1 does not exist yet because graph_set_cursor_count has not been called.
    EXPECT_EQ(graph_set_cursor(panel, graph, 1, 0, 0), UI_ERR_BAD_VALUE) << "no cursors yet";

    EXPECT_EQ(graph_delete_plot(panel, graph, a, DELETE_DELAYED), UI_OK);
    // Even a delayed delete retires the handle at once, so a second delete of a fails.
    EXPECT_EQ(graph_delete_plot(panel, graph, a), UI_ERR_BAD_VALUE);
    EXPECT_EQ(graph_delete_all_plots(panel, graph), UI_OK);
    EXPECT_EQ(graph_get_plot_handles(panel, graph, plots), 0);
}

TEST_F(GraphHandles, CursorMovesReachTheControlCallbackAndSettingRaisesNothing)
{
    // 200 points with x = 0..199 and y cycling 0..9, so every integer x has a point to snap to.
    std::vector<double> x(200), y(200);
    for (int i = 0; i < 200; ++i)
        x[i] = i, y[i] = i % 10;
    graph_plot_xy(panel, graph, x.data(), y.data(), 200, 0x0000FF);
    ASSERT_EQ(graph_set_cursor_count(panel, graph, 2), UI_OK);
    ASSERT_EQ(graph_set_cursor_mode(panel, graph, 2, CURSOR_SNAP_TO_POINT), UI_OK);
    // In snap mode, 120.2 lands on the point at index 120, as checked below.
    ASSERT_EQ(graph_set_cursor(panel, graph, 2, 120.2, 0), UI_OK);
    ASSERT_EQ(graph_set_cursor(panel, graph, 1, 50, 5), UI_OK);
    // Setting cursors from code raises no callback events; only user input does.
    EXPECT_TRUE(events.empty());
    int plot;
    long index;
    graph_get_cursor_point(panel, graph, 2, plot, index);
    EXPECT_EQ(index, 120);
    EXPECT_EQ(graph_set_cursor_color(panel, graph, 1, GRAPH_TRANSPARENT), UI_OK);
    int color;
    graph_get_cursor_color(panel, graph, 1, color);
    EXPECT_EQ(color, GRAPH_TRANSPARENT);

    GraphWidget* g = graph_widget(panel, graph);
    ASSERT_NE(g, nullptr);
    g->render_now();
    // The drag runs from cursor 2's x of 120 to 150.3, and snapping should leave the cursor on
    // index 150.
    const QPoint from = g->plot_to_pixel(120, 0).toPoint();
    const QPoint to = g->plot_to_pixel(150.3, 0).toPoint();
    mouse(g, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(g, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(g, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    std::vector<int> kinds;
    for (auto& e : events) {
        EXPECT_EQ(e[0], graph);
        kinds.push_back(e[1]);
    }
    // Each event comes from control 12, in this order: left click, two value changes, then commit
    // on release.
    EXPECT_EQ(kinds, (std::vector<int>{EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_VAL_CHANGED,
                                       EVENT_COMMIT}));
    graph_get_cursor_point(panel, graph, 2, plot, index);
    EXPECT_EQ(index, 150);

    // Extended mouse events only once switched on, with the mouse position (y, x).
    events.clear();
    ASSERT_EQ(EnableExtendedMouseEvents(panel, graph, 0.1), UI_OK);
    mouse(g, QEvent::MouseButtonPress, QPoint(30, 40), Qt::RightButton);
    mouse(g, QEvent::MouseButtonRelease, QPoint(31, 41), Qt::RightButton);
    // The first entry is not checked; the extended down and up events follow it.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1][1], EVENT_RIGHT_MOUSE_DOWN);
    EXPECT_EQ(events[2][1], EVENT_RIGHT_MOUSE_UP);
    // data1 carries y (41) and data2 carries x (31), taken from the release point (31, 41).
    EXPECT_EQ(events[2][2], 41);
    EXPECT_EQ(events[2][3], 31);
    // The synthesised events carry no modifiers, so Ctrl reads as up.
    EXPECT_EQ(graph_mouse_ctrl_down(panel, graph), 0);
    DisableExtendedMouseEvents(panel, graph);
    events.clear();
    mouse(g, QEvent::MouseButtonPress, QPoint(30, 40), Qt::RightButton);
    mouse(g, QEvent::MouseButtonRelease, QPoint(30, 40), Qt::RightButton);
    // After disabling, only the ordinary event remains for the same press and release.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(GraphHandles, ExtendedMouseEventsOnOtherControls)
{
    QWidget* note = ui_control_widget(panel, 2);
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(EnableExtendedMouseEvents(panel, 2, 0.1), UI_OK);
    mouse(note, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton);
    mouse(note, QEvent::MouseButtonRelease, QPoint(3, 4), Qt::LeftButton);
    std::vector<std::array<int, 4>> ext;
    // This filter assumes extended event codes are above 1000 and ordinary ones below.
    for (auto& e : events)
        if (e[1] > 1000)
            ext.push_back(e);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0][1], EVENT_LEFT_MOUSE_DOWN);
    // As on the graph, data1 is y (4) and data2 is x (3).
    EXPECT_EQ(ext[0][2], 4);
    EXPECT_EQ(ext[0][3], 3);
    EXPECT_EQ(ext[1][1], EVENT_LEFT_MOUSE_UP);
    ASSERT_EQ(DisableExtendedMouseEvents(panel, 2), UI_OK);
    events.clear();
    mouse(note, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton);
    // After disabling, no extended codes may appear.
    for (auto& e : events)
        EXPECT_LT(e[1], 1000);
}

TEST_F(GraphHandles, RangesAreaAndCoordinateConversions)
{
    const double x[] = {100, 200, 300};
    const double y[] = {0, 50, 10};
    graph_plot_xy(panel, graph, x, y, 3, 0);
    // Only the y range is set, so the x range must still come out as 100..300, matching the data.
    graph_set_axis_range(panel, graph, GRAPH_Y_AXIS, -10, 60);
    double lo, hi;
    graph_get_axis_range(panel, graph, GRAPH_X_AXIS, lo, hi);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 300);
    graph_get_axis_range(panel, graph, GRAPH_Y_AXIS, lo, hi);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 60);
    // An empty range with min equal to max is rejected.
    EXPECT_EQ(graph_set_axis_range(panel, graph, GRAPH_Y_AXIS, 1, 1), UI_ERR_BAD_VALUE);

    int width = 0, left, top, w, h;
    graph_get_width(panel, graph, width);
    EXPECT_EQ(width, 600);
    graph_get_plot_area(panel, graph, left, top, w, h);
    EXPECT_GT(left, 0);
    EXPECT_LT(left + w, 600);
    int ox, oy;
    graph_control_origin(panel, graph, ox, oy);
    // The origin matches left 20 and top 30 in the resource.
    EXPECT_EQ(ox, 20);
    EXPECT_EQ(oy, 30);
    // The plot area's left edge in panel coordinates is the x axis minimum.
    double px, py;
    // The plot area's top-left corner maps to x = 100 and y = 60, the y maximum, because pixel y
    // grows downward.
    graph_panel_to_plot(panel, graph, ox + left, oy + top, px, py);
    EXPECT_DOUBLE_EQ(px, 100);
    EXPECT_DOUBLE_EQ(py, 60);
    int qx, qy;
    graph_plot_to_panel(panel, graph, 300, -10, qx, qy);
    // The last pixel of the area lies at w-1 and h-1 from its corner and maps to x = 300, y = -10.
    EXPECT_EQ(qx, ox + left + w - 1);
    EXPECT_EQ(qy, oy + top + h - 1);
}

TEST_F(GraphHandles, AnnotationsAreAddedReadBackAndDeletedOneOrAll)
{
    const double x[] = {100, 200, 300};
    const double y[] = {0, 50, 10};
    const int plot = graph_plot_xy(panel, graph, x, y, 3, 0);
    // One struct is reused: the second annotation changes only caption, dy and colour.
    GraphAnnotation a;
    a.x = 200;
    a.y = 50;
    a.caption = "N1 O2";
    a.dx = 10;
    a.dy = -10;
    a.color = 0xFF0000;
    a.font.point_size = 8;
    const int first = graph_add_annotation(panel, graph, a);
    a.caption = "Single";
    a.dy = 0;
    a.color = 0x0000FF;
    const int second = graph_add_annotation(panel, graph, a);
    ASSERT_GT(first, 0);
    // Annotation handles grow in the order they were added.
    ASSERT_GT(second, first);
    std::vector<int> handles;
    EXPECT_EQ(graph_get_annotation_handles(panel, graph, handles), 2);
    EXPECT_EQ(handles, (std::vector<int>{first, second}));
    std::vector<int> plots;
    EXPECT_EQ(graph_get_plot_handles(panel, graph, plots), 1) << "annotations are no plots";

    GraphAnnotation back;
    ASSERT_EQ(graph_get_annotation(panel, graph, first, back), 0);
    EXPECT_EQ(back.caption, "N1 O2");
    EXPECT_EQ(back.color, 0xFF0000);
    // The background and line were never set, so these check their defaults: transparent and on.
    EXPECT_EQ(back.bg_color, GRAPH_TRANSPARENT);
    EXPECT_EQ(back.dx, 10);
    EXPECT_EQ(back.dy, -10);
    EXPECT_EQ(back.font.point_size, 8);
    EXPECT_TRUE(back.line);

    a.x = std::nan("");
    // A NaN position is rejected.
    EXPECT_EQ(graph_add_annotation(panel, graph, a), UI_ERR_BAD_VALUE);
    EXPECT_EQ(graph_add_annotation(panel, 2, a), UI_ERR_WRONG_KIND);
    EXPECT_EQ(graph_delete_annotation(panel, graph, first), 0);
    EXPECT_EQ(graph_delete_annotation(panel, graph, first), UI_ERR_BAD_VALUE);
    EXPECT_EQ(graph_get_annotation(panel, graph, first, back), UI_ERR_BAD_VALUE);
    // GRAPH_ALL_ANNOTATIONS removes what remains, and the plot survives.
    EXPECT_EQ(graph_delete_annotation(panel, graph, GRAPH_ALL_ANNOTATIONS), 0);
    EXPECT_EQ(graph_get_annotation_handles(panel, graph, handles), 0);
    EXPECT_EQ(graph_get_plot_handles(panel, graph, plots), 1);
    EXPECT_EQ(plots, std::vector<int>{plot});
}

TEST_F(GraphHandles, PicturesAndPrintoutsOfControlsAndPanels)
{
    QTemporaryDir dir;
    // The files live in a temporary directory that is removed when dir goes out of scope.
    const std::string bmp = dir.filePath("panel.bmp").toStdString();
    const std::string jpg = dir.filePath("graph.jpg").toStdString();
    const std::string pdf = dir.filePath("graph.pdf").toStdString();
    ASSERT_EQ(save_panel_image(panel, bmp, ImageFileFormat::bmp), IMAGE_OK);
    ASSERT_EQ(save_ctrl_image(panel, graph, jpg, ImageFileFormat::jpeg, 80), IMAGE_OK);
    // Saved images have the same sizes as the panel and the graph control in the resource.
    EXPECT_EQ(QImage(QString::fromStdString(bmp)).size(), QSize(700, 450));
    EXPECT_EQ(QImage(QString::fromStdString(jpg)).size(), QSize(600, 380));
    EXPECT_EQ(PrintCtrl(panel, graph, pdf, PRINT_SCALE_TO_FIT, 0), IMAGE_OK);
    // The size check only shows the PDF is not empty.
    EXPECT_GT(QFile(QString::fromStdString(pdf)).size(), 1000);
    // Writes over the same PDF path.
    EXPECT_EQ(print_panel(panel, pdf, PRINT_ACTUAL_SIZE, 0), IMAGE_OK);
    EXPECT_EQ(save_panel_image(panel + 1000, bmp, ImageFileFormat::bmp), UI_ERR_BAD_PANEL);
    // No control 77 exists on the panel.
    EXPECT_EQ(PrintCtrl(panel, 77, pdf, 1, 0), UI_ERR_BAD_CONTROL);
}

}  // namespace
