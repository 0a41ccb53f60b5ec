/*
 * Drives panels in tests by sending made-up Qt mouse, key, close and drag-and-drop events straight
 * to widgets looked up by panel and control handle, and reads back what is drawn, where windows
 * stand and which control has the focus. The helpers that wait for a pop-up menu or a modal dialog
 * start a 5 ms polling timer owned by the application; it acts once that widget appears and then
 * deletes itself. ui_test_process pumps the event loop, deferred deletes included, so that queued
 * work and those timers get to run. ui_test_start must come first, since the widget lookups go
 * through ui_guard and give null before the UI starts.
 */
#include "platform/ui/test_support.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/panel_windows.h"
#include "platform/ui/panels.h"
#include "platform/ui/qt_access.h"
#include "platform/ui/ui_state.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>

void ui_test_start()
{
    // A second call does nothing, so every test may call this.
    if (ui_started())
        return;
    // A platform the environment already names is kept; only when none is set is offscreen chosen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static so that argc and argv outlive this call, for whatever ui_start keeps of them.
    static int argc = 1;
    static char name[] = "tavix-tests";
    static char* argv[] = {name, nullptr};
    ui_start(argc, argv);
}

void ui_test_click(int panel, int control)
{
    QWidget* w = ui_control_widget(panel, control);
    if (!w)
        return;
    // The middle of the widget, e.g. (50, 12.5) for a 100x25 button; press and release use the
    // same point, so the click stays inside.
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QPointer<QWidget> alive(w);
    if (!alive)
        return;
    // The release reports LeftButton as the button that changed and NoButton as still held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void ui_test_double_click(int panel, int control)
{
    QWidget* w = ui_control_widget(panel, control);
    if (!w)
        return;
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    // Only the double-click event is sent, with no press or release around it.
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

namespace {

void send_mouse(int panel, int control, QEvent::Type type, int x, int y, TestMouseButton button,
                bool ctrl)
{
    QWidget* w = ui_control_widget(panel, control);
    if (!w)
        return;
    // Any button other than left is sent as the right one.
    const Qt::MouseButton b = button == TestMouseButton::left ? Qt::LeftButton : Qt::RightButton;
    // A move changes no button but still reports it as held, as during a drag; a release reports
    // the button with none held.
    const Qt::MouseButton event_button = type == QEvent::MouseMove ? Qt::NoButton : b;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    const QPointF at(x, y);
    QMouseEvent e(type, at, w->mapToGlobal(at), event_button, held,
                  ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void ui_test_mouse_press(int panel, int control, int x, int y, TestMouseButton button, bool ctrl)
{
    // A press from the window system first gives the focus to the nearest widget that takes it
    // on a click; an event sent by code does not, so the stand-in does it here.
    if (QWidget* w = ui_control_widget(panel, control))
        for (QWidget* f = w; f; f = f->parentWidget()) {
            // The walk stops at the first enabled widget, the control or an ancestor, that takes
            // focus on a click, or else at its window, so the focus never moves into another
            // window.
            if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
                f->setFocus(Qt::MouseFocusReason);
                break;
            }
            if (f->isWindow())
                break;
        }
    // The focus is set before the press, so the widget's press handling already sees itself
    // focused.
    send_mouse(panel, control, QEvent::MouseButtonPress, x, y, button, ctrl);
}

void ui_test_mouse_move(int panel, int control, int x, int y, TestMouseButton button, bool ctrl)
{
    send_mouse(panel, control, QEvent::MouseMove, x, y, button, ctrl);
}

void ui_test_mouse_release(int panel, int control, int x, int y, TestMouseButton button, bool ctrl)
{
    send_mouse(panel, control, QEvent::MouseButtonRelease, x, y, button, ctrl);
}

void ui_test_mouse_drag(int panel, int control, int x0, int y0, int x1, int y1,
                        TestMouseButton button, bool ctrl)
{
    // Exactly one move, straight to the end point, so code that looks at intermediate positions
    // sees none.
    ui_test_mouse_press(panel, control, x0, y0, button, ctrl);
    ui_test_mouse_move(panel, control, x1, y1, button, ctrl);
    ui_test_mouse_release(panel, control, x1, y1, button, ctrl);
}

void ui_test_type(int panel, int control, const std::string& text)
{
    QWidget* w = ui_control_widget(panel, control);
    if (!w)
        return;
    QWidget* target = w;
    // A spin box takes keys in its inner line edit, so the events go there.
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w))
        target = sb->findChild<QLineEdit*>();
    // Any existing text is cleared first, so the typed text replaces it; in other widgets the keys
    // add to what is there.
    if (auto* le = qobject_cast<QLineEdit*>(target)) {
        le->selectAll();
        le->del();
    }
    for (QChar ch : qstr(text)) {
        // Key code 0 with the character as its text: line edits insert the text, while handlers
        // that test key codes see no key.
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &k);
    }
    // Return comes last, so that a line edit or spin box commits what was typed.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &ret);
}

void ui_test_close_panel(int panel)
{
    QWidget* w = ui_panel_window(panel);
    if (!w)
        return;
    // A child panel's frame is closed with its own title-bar button, which runs whatever that
    // button is connected to; other windows get a close event instead.
    if (qobject_cast<ChildPanelFrame*>(w)) {
        // The box drawn in the child's own title bar.
        if (auto* box = w->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            box->click();
        return;
    }
    // A close event, as a window manager's close box sends, so the window's own close handling
    // decides what happens.
    QCloseEvent e;
    QApplication::sendEvent(w, &e);
}

int ui_test_count_color(int panel, int control, int rgb, int tolerance)
{
    QWidget* w = ui_control_widget(panel, control);
    if (!w)
        return -1;
    // Counts on a fresh rendering of the widget, not on the screen.
    const QImage image = w->grab().toImage();
    // 0xRRGGBB split into channels, e.g. 0x3366CC gives 51, 102, 204; with tolerance 60 the pixel
    // (90, 120, 160) counts, as its channels differ by 39, 18 and 44.
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bool of the comparison adds 1 or 0.
            n += std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
                 std::abs(c.blue() - b) <= tolerance;
        }
    return n;
}

void ui_test_dialog_round_trip(int panel)
{
    QWidget* w = ui_panel_widget(panel);
    if (!w)
        return;
    // The dialog is parented to the top-level window, so it opens over it and takes the activation
    // from it.
    QWidget* top = w->window();
    // A dialog with a text field takes the activation and the focus, as a file dialog does.
    {
        // Scoped so the dialog is gone before the window is activated again; show keeps it
        // non-modal, unlike exec.
        QDialog d(top);
        auto* field = new QLineEdit(&d);
        d.show();
        d.activateWindow();
        field->setFocus();
        // Gives the window system 20 ms to move the activation and focus to the dialog before it
        // hides.
        ui_test_process(20);
        d.hide();
    }
    // The activation is handed back, then the loop runs again so the window's focus handling is
    // done before the caller checks.
    top->activateWindow();
    ui_test_process(20);
}

void ui_test_drop_files(int panel, const std::vector<std::string>& paths)
{
    QWidget* w = ui_panel_window(panel);
    if (!w)
        return;
    // The mime data is owned here and deleted after both events, which only refer to it.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const auto& p : paths)
        urls << QUrl::fromLocalFile(qstr(p));
    mime->setUrls(urls);
    QPointF at(5, 5);
    // The enter comes at (5, 5) in the panel's window; the drop follows only when the window
    // accepted the enter.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (enter.isAccepted()) {
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
    }
    delete mime;
}

void ui_test_choose_in_next_popup_menu(int menubar, int item)
{
    // Polls until the menu is up, then picks the item with the keyboard as a user would.
    auto* t = new QTimer(qApp);
    // Polls every 5 ms; owned by qApp, so a timer whose menu never opens goes with the
    // application.
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, menubar, item] {
        // Waits for any active pop-up, which need not be the expected menu; the timer then stops
        // and deletes itself, so it handles one menu only.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        t->stop();
        t->deleteLater();
        MenuBarRec* m = find_menubar(menubar);
        QAction* a = nullptr;
        if (m && m->items.count(item))
            a = m->items[item].action;
        // An item unknown to this menu bar's records, or not in the open menu, closes the menu
        // with nothing chosen.
        if (!a || !menu->actions().contains(a)) {
            menu->close();
            return;
        }
        // Highlights the action and sends Return, so the choice takes the menu's own keyboard path
        // instead of triggering the action directly.
        menu->setActiveAction(a);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &ret);
    });
    t->start();
}

void ui_test_dismiss_next_dialog()
{
    auto* t = new QTimer(qApp);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t] {
        // Only a modal dialog counts; reject gives the same result as Cancel or Escape.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        t->stop();
        t->deleteLater();
        d->reject();
    });
    t->start();
}

void ui_test_process(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // A do-while, so a call with 0 ms still runs one round, handling what is pending for up to 5
    // ms.
    do {
        // Deferred deletes are flushed each round, so objects passed to deleteLater, such as the
        // finished polling timers, go away while no event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < milliseconds);
}

std::vector<int> ui_test_list_ink(int panel, int control, int index)
{
    std::vector<int> xs;
    auto* l = qobject_cast<QListWidget*>(ui_control_widget(panel, control));
    if (!l || index < 0 || index >= l->count())
        return xs;
    // Widens the list to at least 700 pixels, so that the item's text is measured unclipped.
    l->resize(std::max(l->width(), 700), l->height());
    QRect r = l->visualItemRect(l->item(index));
    // Without the highlight, so that only the text is dark.
    l->blockSignals(true);
    QList<QListWidgetItem*> selected = l->selectedItems();
    l->clearSelection();
    QImage img = l->viewport()->grab().toImage();
    for (auto* it : selected)
        it->setSelected(true);
    l->blockSignals(false);
    QColor base = l->palette().color(QPalette::Base);
    for (int x = r.left(); x <= r.right() && x < img.width(); ++x) {
        for (int y = r.top(); y <= r.bottom() && y < img.height(); ++y) {
            QColor c = img.pixelColor(x, y);
            // A pixel counts as ink when its lightness is more than 80 away from the base
            // colour's, e.g. black text (0) on a white base (255); each column is recorded once,
            // at its first such pixel.
            if (std::abs(c.lightness() - base.lightness()) > 80) {
                // Relative to the item's left edge: for an item whose left edge is at 3, ink at x
                // 10 gives 7.
                xs.push_back(x - r.left());
                break;
            }
        }
    }
    return xs;
}

int ui_test_front_child(int parent)
{
    const PanelRec* p = find_panel(parent);
    if (!p || !p->canvas)
        return 0;
    // Siblings are stacked in the order of their parent's child list, the last on top.
    const QObjectList& stack = p->canvas->children();
    // Walked from the end, so the first visible frame found is the topmost.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const auto* frame = qobject_cast<const ChildPanelFrame*>(*it);
        if (frame && frame->isVisible())
            return frame->panel();
    }
    return 0;
}

namespace {

TestRect test_rect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

void ui_test_set_screen_area(TestRect area)
{
    ui_state().screen_area = QRect(area.x, area.y, area.width, area.height);
    ui_state().test_frame = ui_state().screen_area.isEmpty()
                                ? std::nullopt
                                : std::optional<QMargins>(QMargins(1, 20, 1, 5));
    // Places remembered under the former area are dropped, so no panel reopens at one of them.
    ui_state().panel_places.clear();
}

void ui_test_display_from(int opener, int panel)
{
    // Saved and restored around display_panel, which sees opener as the acting panel, as it would
    // during opener's callback.
    const int before = ui_state().acting_panel;
    ui_state().acting_panel = opener;
    display_panel(panel);
    ui_state().acting_panel = before;
}

TestRect ui_test_window_rect(int panel)
{
    PanelRec* p = find_panel(panel);
    // A missing panel or window gives an all-zero rectangle.
    return p && p->window ? test_rect(window_screen_rect(*p)) : TestRect{};
}

TestRect ui_test_head_rect(int panel)
{
    PanelRec* p = find_panel(panel);
    return p && p->window ? test_rect(window_head_rect(*p)) : TestRect{};
}

TestRect ui_test_control_rect(int panel, int control)
{
    const ControlRec* c = find_control(panel, control);
    PanelRec* p = find_panel(panel);
    // Pages and panels without a window of their own are walked up to the first parent that has
    // one, since screen positions are taken from that window.
    while (p && (p->is_page || !p->window))
        p = find_panel(p->parent);
    if (!c || !c->widget || !p)
        return {};
    return test_rect(widget_screen_rect(c->widget, p->window));
}

int ui_test_focus_control(int panel)
{
    PanelRec* p = find_panel(panel);
    // focusWidget names the widget last focused in the window even while the window is inactive,
    // so an inactive window still reports its control.
    const QWidget* f = p && p->window ? p->window->focusWidget() : nullptr;
    // Walks up from the focused widget, so a focus held by an inner part, such as a spin box's
    // line edit, maps to its control.
    for (; f; f = f->parentWidget())
        for (const auto& [number, c] : p->controls)
            if (c.widget == f)
                return number;
    return 0;
}
