#include "platform/ui/fd_watch.h"

#include "platform/ui/event_loop.h"
#include "platform/ui/ui_types.h"

#include <QSocketNotifier>

#include <map>
#include <memory>

namespace {

struct Watch {
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> on_ready;
};

std::map<int, Watch>& watches()
{
    static std::map<int, Watch> w;
    return w;
}
int next_id = 1;

}  // namespace

int watch_fd(int fd, FdWatchKind kind, std::function<void()> on_ready)
{
    if (!ui_started() || !on_ui_thread())
        return UI_ERR_WRONG_THREAD;
    const int id = next_id++;
    auto notifier = std::make_unique<QSocketNotifier>(
        static_cast<qintptr>(fd),
        kind == FdWatchKind::readable ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [id] {
        auto it = watches().find(id);
        if (it == watches().end())
            return;
        // A copy: the callback may remove this watch (and so the stored function).
        const std::function<void()> f = it->second.on_ready;
        if (f)
            f();
    });
    watches()[id] = Watch{std::move(notifier), std::move(on_ready)};
    return id;
}

void unwatch_fd(int watch_id)
{
    auto it = watches().find(watch_id);
    if (it == watches().end())
        return;
    // The notifier may be the sender of the signal being handled: delete it once control is back
    // in the event loop.
    QSocketNotifier* n = it->second.notifier.release();
    n->setEnabled(false);
    n->deleteLater();
    watches().erase(it);
}

void enable_fd_watch(int watch_id, bool enabled)
{
    auto it = watches().find(watch_id);
    if (it != watches().end())
        it->second.notifier->setEnabled(enabled);
}
