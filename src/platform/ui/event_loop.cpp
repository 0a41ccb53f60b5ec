/*
 * Starts Qt's application object on the calling thread and runs the program's event loop there.
 * ui_start records that thread, fixes the numeric locale and the font, and releases the work
 * ui_post queued before the start. RunUserInterface keeps each nested QEventLoop on a stack, so
 * QuitUserInterface can end the innermost one or, when none runs, leave its code for the next run.
 * Work from other threads reaches the loop as queued calls on the application object. The wait
 * cursor is a nesting counter around Qt's override cursor.
 */
#include "platform/ui/event_loop.h"
#include "platform/base/workers.h"
#include "platform/ui/beep.h"
#include "platform/ui/ui_state.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFont>
#include <QLocale>

#include <atomic>
#include <clocale>
#include <mutex>
#include <thread>
#include <vector>

void install_qt_popups();     // popup_backend_qt.cpp
void install_stdio_window();  // stdio_window.cpp

namespace {

// Atomic because ui_post reads it from any thread; it turns true before the early queue is
// drained, as ui_start shows.
std::atomic<bool> started{false};
std::thread::id ui_thread;
std::mutex early_mutex;
std::vector<std::function<void()>> early_work;  // posted before ui_start

// Stack of running RunUserInterface loops, innermost last; each pointer is to a local that lives
// only while its exec runs.
std::vector<QEventLoop*> loops;
bool quit_pending = false;
int quit_code = 0;
int wait_depth = 0;

void post_to_app(std::function<void()> work)
{
    // A queued call on qApp runs in the application object's thread from its event loop, so the
    // QApplication must already exist; that is why ui_post holds work back until ui_start.
    QMetaObject::invokeMethod(
        qApp, [w = std::move(work)]() { w(); }, Qt::QueuedConnection);
}

}  // namespace

void ui_start(int& argc, char** argv)
{
    if (started)
        return;
    if (!QApplication::instance())
        new QApplication(argc, argv);
    // Numbers are read and written with '.', whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication::setQuitOnLastWindowClosed(false);
    // One font by pixel size, whatever the display's resolution or desktop settings: the panels'
    // boxes are measured for it (and checked against it offscreen).
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    ui_thread = std::this_thread::get_id();
    // Set before the queue is swapped out: a ui_post that rechecks under the lock after the swap
    // sees true and posts directly, and one that locks before the swap lands in the swapped
    // vector.
    started = true;
    install_qt_popups();
    install_stdio_window();
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(early_mutex);
        pending.swap(early_work);
    }
    for (auto& w : pending)
        post_to_app(std::move(w));
}

bool ui_started() { return started; }

bool on_ui_thread() { return started && std::this_thread::get_id() == ui_thread; }

int RunUserInterface()
{
    UI_GUARD();
    // A quit asked with no loop running is consumed here once; a later call runs a loop again.
    if (quit_pending) {
        quit_pending = false;
        return quit_code;
    }
    QEventLoop loop;
    loops.push_back(&loop);
    int code = loop.exec();
    loops.pop_back();
    return code;
}

int QuitUserInterface(int code)
{
    UI_GUARD();
    if (loops.empty()) {
        // Asked before (or between) loops: the next RunUserInterface returns at once.
        quit_pending = true;
        quit_code = code;
    } else {
        loops.back()->exit(code);
    }
    return UI_OK;
}

int ProcessSystemEvents()
{
    UI_GUARD();
    const LongRunEventsScope events;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return UI_OK;
}

int ProcessDrawEvents()
{
    UI_GUARD();
    const LongRunEventsScope events;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
    return UI_OK;
}

void ui_post(std::function<void()> work)
{
    if (!work)
        return;
    if (!started) {
        std::lock_guard<std::mutex> lock(early_mutex);
        if (!started) {
            early_work.push_back(std::move(work));
            return;
        }
    }
    post_to_app(std::move(work));
}

void SetSleepPolicy(int) {}

bool wait_cursor_shown() { return wait_depth > 0; }

void Beep()
{
    if (ui_guard())
        return;
    QApplication::beep();
}

void set_wait_cursor(bool on)
{
    if (ui_guard())
        return;
    if (on) {
        if (wait_depth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (wait_depth > 0) {
        if (--wait_depth == 0)
            QApplication::restoreOverrideCursor();
    }
}
