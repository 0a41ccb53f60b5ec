/*
 * Replaces the popup backend with one whose functions log each call and answer from per-kind
 * queues that the test filled beforehand, and puts back the displaced backend on destruction. All
 * queues and the log share one mutex, so popups raised on other threads do not race with the
 * test's queueing and inspection. record and take_next each lock it separately, never nested. An
 * empty queue yields the default answer for that kind.
 */
#include "platform/base/popup_responder.h"

#include <optional>
#include <utility>

namespace {

// The next queued answer, taken off its queue; none when the test queued none.
template <typename T>
std::optional<T> take_next(std::mutex& mutex, std::deque<T>& queue)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.empty())
        return std::nullopt;
    T a = std::move(queue.front());
    queue.pop_front();
    return a;
}

}  // namespace

PopupResponder::PopupResponder()
{
    PopupBackend b;
    b.message = [this](const std::string& t, const std::string& m) { record("message", t, m); };
    b.confirm = [this](const std::string& t, const std::string& m) {
        record("confirm", t, m);
        // With no queued answer, a confirm reads as 0, i.e. No.
        return take_next(mutex_, confirms_).value_or(0);
    };
    b.prompt = [this](const std::string& t, const std::string& m, std::string& resp, int) {
        record("prompt", t, m);
        const std::optional<PromptAnswer> a = take_next(mutex_, prompts_);
        // A missing answer and a queued prompt_cancel both return -1 and leave resp untouched.
        if (!a || !a->ok)
            return -1;
        resp = a->text;
        return 0;
    };
    b.generic = [this](const std::string& t, const std::string& m,
                       const std::vector<std::string>&) {
        record("generic", t, m);
        return take_next(mutex_, generics_).value_or(0);
    };
    b.file_select = [this](const FileSelectRequest& req, std::string& path) {
        // The request's default_spec is logged as the entry's text, so count can match a file
        // pattern.
        record("file", req.title, req.default_spec);
        const std::optional<FileAnswer> a = take_next(mutex_, files_);
        // With nothing queued the dialog reports VAL_NO_FILE_SELECTED; a queued status of 0 or
        // below, as file_cancel queues, is returned without touching path.
        if (!a)
            return int(VAL_NO_FILE_SELECTED);
        if (a->status > 0)
            path = a->path;
        return a->status;
    };
    b.multi_file_select = [this](const FileSelectRequest& req, std::vector<std::string>& paths) {
        record("multifile", req.title, req.default_spec);
        std::optional<std::vector<std::string>> a = take_next(mutex_, multi_);
        if (!a)
            return 0;
        paths = std::move(*a);
        // Returns the number of queued paths, so a queued empty list reads as a cancel.
        return static_cast<int>(paths.size());
    };
    b.dir_select = [this](const std::string&, const std::string& title, bool, std::string& path) {
        // Logged with an empty text; only the title tells folder dialogs apart.
        record("dir", title, "");
        std::optional<std::string> a = take_next(mutex_, dirs_);
        if (!a)
            return 0;
        path = std::move(*a);
        return 1;
    };
    // Keeps the backend that was installed before, so the destructor can put it back.
    previous_ = set_popup_backend(std::move(b));
}

PopupResponder::~PopupResponder() { set_popup_backend(previous_); }

void PopupResponder::record(const char* kind, const std::string& title, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back({kind, title, text});
}

void PopupResponder::confirm(int answer)
{
    std::lock_guard<std::mutex> l(mutex_);
    confirms_.push_back(answer);
}
void PopupResponder::prompt(const std::string& r)
{
    std::lock_guard<std::mutex> l(mutex_);
    prompts_.push_back({true, r});
}
void PopupResponder::prompt_cancel()
{
    std::lock_guard<std::mutex> l(mutex_);
    prompts_.push_back({false, {}});
}
void PopupResponder::generic(int button)
{
    std::lock_guard<std::mutex> l(mutex_);
    generics_.push_back(button);
}
void PopupResponder::file(const std::string& path, int status)
{
    std::lock_guard<std::mutex> l(mutex_);
    files_.push_back({status, path});
}
void PopupResponder::file_cancel()
{
    std::lock_guard<std::mutex> l(mutex_);
    files_.push_back({VAL_NO_FILE_SELECTED, {}});
}
void PopupResponder::files(const std::vector<std::string>& p)
{
    std::lock_guard<std::mutex> l(mutex_);
    multi_.push_back(p);
}
void PopupResponder::dir(const std::string& path)
{
    std::lock_guard<std::mutex> l(mutex_);
    dirs_.push_back(path);
}

std::vector<PopupLogEntry> PopupResponder::log() const
{
    std::lock_guard<std::mutex> l(mutex_);
    // Returns a copy, so the caller reads it without holding the lock while popups keep logging.
    return log_;
}
void PopupResponder::clear_log()
{
    std::lock_guard<std::mutex> l(mutex_);
    log_.clear();
}

int PopupResponder::count(const std::string& needle) const
{
    std::lock_guard<std::mutex> l(mutex_);
    int n = 0;
    for (const auto& e : log_)
        if (e.title.find(needle) != std::string::npos || e.text.find(needle) != std::string::npos)
            ++n;
    return n;
}

PopupLogEntry PopupResponder::last() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return log_.empty() ? PopupLogEntry{} : log_.back();
}
