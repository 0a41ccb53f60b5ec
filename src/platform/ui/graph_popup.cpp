/*
 * Opens a modal dialog holding one GraphWidget that shows y against x, after converting float or
 * double input into double vectors. A hook installed through set_xy_graph_popup_hook takes
 * precedence and receives the data instead of any window. Without a hook and without a
 * QApplication, only a one-line summary is printed to the console. The dialog's parent is the
 * active window, and a KeepActiveWindow is held while exec runs.
 */
#include "platform/ui/graph_popup.h"

#include "platform/base/console.h"
#include "platform/ui/active_window.h"
#include "platform/ui/graph_widget.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace {

XyGraphPopupHook& hook()
{
    // The hook is a function-local static, built on first use and empty until one is set.
    static XyGraphPopupHook h;
    return h;
}

int show(const std::string& title, std::vector<double> x, std::vector<double> y)
{
    if (hook()) {
        hook()(title, x, y);
        return 0;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        console_printf("%s: %zu points (no window without a screen)\n", title.c_str(), x.size());
        return 0;
    }
    KeepActiveWindow keep;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* graph = new GraphWidget(&dialog);
    graph->set_grid(GraphAxis::x, true);
    graph->set_grid(GraphAxis::y, true);
    graph->plot_xy(std::move(x), std::move(y), QColor(200, 0, 0));
    layout->addWidget(graph, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(560, 420);
    dialog.exec();
    return 0;
}

template <typename TX, typename TY>
int popup(const std::string& title, const TX* x, const TY* y, long n)
{
    // A null array is accepted only together with a count of 0.
    if (n < 0 || (n > 0 && (!x || !y)))
        return -1;
    return show(title, std::vector<double>(x, x + n), std::vector<double>(y, y + n));
}

}  // namespace

XyGraphPopupHook set_xy_graph_popup_hook(XyGraphPopupHook h)
{
    // The old hook is moved out before the new one is stored, so it can be handed back to the
    // caller.
    XyGraphPopupHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

int xy_graph_popup(const std::string& title, const double* x, const double* y, long n)
{
    return popup(title, x, y, n);
}
int xy_graph_popup(const std::string& title, const double* x, const float* y, long n)
{
    return popup(title, x, y, n);
}
int xy_graph_popup(const std::string& title, const float* x, const float* y, long n)
{
    return popup(title, x, y, n);
}
