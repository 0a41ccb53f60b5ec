// Inside platform_ui only: the window that was active before a popup is active again after it.
#pragma once

#include "platform/base/no_copy.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Window managers pass the focus of a closed dialog to a window of their choosing (openbox
// picks the main window over the tool window that opened it): give it back to its owner.
inline void reactivate_window(QWidget* window, QWidget* focus)
{
    if (!window || !window->isVisible())
        return;
    window->activateWindow();
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

// Held for the span of a modal dialog.
class KeepActiveWindow : NoCopy {
public:
    KeepActiveWindow() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget())
    {}
    ~KeepActiveWindow() { reactivate_window(window_, focus_); }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};
