#include "platform/ui/stdio_window.h"
#include "platform/base/console.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui_state.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <atomic>

namespace {

QPointer<QWidget> window;
QPointer<QPlainTextEdit> text;
std::atomic<bool> refresh_queued{false};

void refresh()
{
    refresh_queued = false;
    if (!text)
        return;
    QString all;
    for (const auto& l : console_lines()) {
        all += qstr(l);
        all += '\n';
    }
    text->setPlainText(all);
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
}

}  // namespace

void install_stdio_window()
{
    if (window)
        return;
    window = new QWidget(nullptr);
    window->setWindowTitle(QStringLiteral("Standard Input/Output"));
    window->resize(640, 360);
    auto* lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    text = new QPlainTextEdit(window);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMaximumBlockCount(10000);
    lay->addWidget(text);
    // Workers print too: the window catches up on the UI thread, once per burst of lines.
    set_console_listener([] {
        if (!refresh_queued.exchange(true))
            ui_post(refresh);
    });
    refresh();
}

int set_stdio_window_visible(bool visible)
{
    UI_GUARD();
    if (!window)
        return UI_ERR_NO_UI;
    if (visible) {
        refresh();
        window->show();
        window->raise();
    } else {
        window->hide();
    }
    return UI_OK;
}

bool stdio_window_visible() { return ui_guard() == 0 && window && window->isVisible(); }

// For tests: the text the window shows.
std::string stdio_window_text()
{
    if (ui_guard() || !text)
        return {};
    return sstr(text->toPlainText());
}
