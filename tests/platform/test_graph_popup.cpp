/*
 * Tests the xy graph popup in two ways. The first installs a hook. The call then hands the hook
 * the title and the values, with float y widened to double, and returns 0. A negative count or a
 * null x array makes it return -1. The second test, with the earlier hook back in place, expects a
 * modal dialog that holds a GraphWidget.
 */
#include "platform/ui/graph_popup.h"
#include "platform/ui/graph_widget.h"
#include "test_graph_app.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(GraphPopup, HookReceivesTitleAndValues)
{
    ensure_graph_test_app();
    std::string title;
    std::vector<double> xs, ys;
    auto old =
        set_xy_graph_popup_hook([&](const std::string& t, const std::vector<double>& x,
                                    const std::vector<double>& y) { title = t, xs = x, ys = y; });
    const double x[] = {1, 2, 3};
    const float y[] = {0.5f, 1.5f, -2.0f};
    EXPECT_EQ(xy_graph_popup("Check Popup", x, y, 3), 0);
    EXPECT_EQ(title, "Check Popup");
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ys, (std::vector<double>{0.5, 1.5, -2.0}));
    EXPECT_EQ(xy_graph_popup("bad", x, y, -1), -1);
    EXPECT_EQ(xy_graph_popup("bad", static_cast<const double*>(nullptr), y, 2), -1);
    // Puts back the hook returned by the first call, so this test's lambda does not outlive its
    // captured locals.
    set_xy_graph_popup_hook(old);
}

TEST(GraphPopup, WindowShowsTheGraphModallyUntilClosed)
{
    ensure_graph_test_app();
    std::size_t points = 0;
    QString shown_title;
    // A zero-delay timer fires only once an event loop runs, which here is the dialog's own modal
    // loop. So it finds the dialog open, and accept ends the loop so the popup call can return.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown_title = d->windowTitle();
        if (auto* g = d->findChild<GraphWidget*>())
            points = g->plot_point_count(g->plot_handles().at(0));
        d->accept();
    });
    const double x[] = {1, 2, 3, 4};
    const double y[] = {1, 4, 9, 16};
    EXPECT_EQ(xy_graph_popup("Total points:  4.000000", x, y, 4), 0);
    EXPECT_EQ(shown_title, "Total points:  4.000000");
    EXPECT_EQ(points, 4u);
}

}  // namespace
