#include "platform/ui/stdio_window.h"
#include "platform/base/console.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui_state.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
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
    const int h = std::min(window->height(), avail.height() - 2 * title_bar);
    window->resize(w, h);
    const int border = 8;
    // Asked for before the window is framed, the position is taken by some window managers as
    // that of the window itself, its frame (title bar and bottom edge) then added around it:
    // room for that as well keeps the whole frame on the screen.
    window->move(avail.right() + 1 - w - border, avail.bottom() + 1 - h - 2 * title_bar);
}

// Over the main window, as the tool panels are: a window of its own would open under it.
void float_over_main()
{
    const PanelRec* main = find_panel(ui_state().main_panel);
    if (!main || !main->window || window->parentWidget() == main->window)
        return;
    const QPoint at = window->pos();
    window->setParent(main->window, Qt::Tool);
    window->move(at);
}

void show_window()
{
    float_over_main();
    place_once();
    window->show();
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
