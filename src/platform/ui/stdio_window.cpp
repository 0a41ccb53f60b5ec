#include "platform/ui/stdio_window.h"
#include "platform/base/console.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui_state.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace {

QPointer<QWidget> window;
QPointer<QPlainTextEdit> text;
bool placed = false;
std::atomic<bool> refresh_queued{false};
// The notices the window has caught up with: a newer one shows a hidden window, once.
unsigned long seen_notices = 0;

// The first time it shows, the window goes to the lower right of the screen, wholly on it and clear
// of the panels that open at the top left; a window manager left to itself could hang it off the
// bottom edge. After that it stays where the user puts it.
void place_once()
{
    if (placed || !window)
        return;
    placed = true;
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const int title_bar = 30;
    const int w = std::min(window->width(), avail.width());
    const int h = std::min(window->height(), avail.height() - title_bar);
    window->resize(w, h);
    const int border = 8;
    window->move(avail.right() + 1 - w - border, avail.bottom() + 1 - h - title_bar);
}

// Once the window manager has framed the window, its real frame is known: a frame that still
// reaches past the screen (a border or title bar thicker than guessed) is moved, and if need be
// shrunk, to lie wholly on it.
void keep_frame_on_screen()
{
    if (!window || !window->isVisible())
        return;
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.height() > avail.height()) {
        window->resize(window->width(),
                       std::max(100, window->height() - (frame.height() - avail.height())));
        frame = window->frameGeometry();
    }
    int dx = 0, dy = 0;
    if (frame.right() > avail.right())
        dx = avail.right() - frame.right();
    if (frame.left() + dx < avail.left())
        dx = avail.left() - frame.left();
    if (frame.bottom() > avail.bottom())
        dy = avail.bottom() - frame.bottom();
    if (frame.top() + dy < avail.top())
        dy = avail.top() - frame.top();
    if (dx != 0 || dy != 0)
        window->move(window->pos() + QPoint(dx, dy));
}

void show_window()
{
    const bool first = !placed;
    place_once();
    window->show();
    if (first) {
        // The frame comes some time after the window is shown; look again as it settles.
        for (int ms : {50, 300, 1000})
            QTimer::singleShot(ms, window, keep_frame_on_screen);
    }
}

void refresh()
{
    refresh_queued = false;
    if (!text)
        return;
    const unsigned long notices = console_notice_count();
    if (notices != seen_notices) {
        seen_notices = notices;
        // A refusal or a skipped file must be seen; the window comes up without taking the
        // keyboard from the window the user works in.
        if (window && !window->isVisible()) {
            window->setAttribute(Qt::WA_ShowWithoutActivating, true);
            show_window();
            window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    }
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
    seen_notices = console_notice_count();
    refresh();
}

int set_stdio_window_visible(bool visible)
{
    UI_GUARD();
    if (!window)
        return UI_ERR_NO_UI;
    // What was printed before stays in the window; only later notices show it again.
    seen_notices = console_notice_count();
    if (visible) {
        refresh();
        show_window();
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
