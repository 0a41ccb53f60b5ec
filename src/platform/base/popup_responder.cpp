#include "platform/base/popup_responder.h"

PopupResponder::PopupResponder()
{
    PopupBackend b;
    b.message = [this](const std::string& t, const std::string& m) { record("message", t, m); };
    b.confirm = [this](const std::string& t, const std::string& m) {
        record("confirm", t, m);
        std::lock_guard<std::mutex> lock(mutex_);
        if (confirms_.empty())
            return 0;
        int a = confirms_.front();
        confirms_.pop_front();
        return a;
    };
    b.prompt = [this](const std::string& t, const std::string& m, std::string& resp, int) {
        record("prompt", t, m);
        std::lock_guard<std::mutex> lock(mutex_);
        if (prompts_.empty())
            return -1;
        PromptAnswer a = prompts_.front();
        prompts_.pop_front();
        if (!a.ok)
            return -1;
        resp = a.text;
        return 0;
    };
    b.generic = [this](const std::string& t, const std::string& m,
                       const std::vector<std::string>&) {
        record("generic", t, m);
        std::lock_guard<std::mutex> lock(mutex_);
        if (generics_.empty())
            return 0;
        int a = generics_.front();
        generics_.pop_front();
        return a;
    };
    b.file_select = [this](const FileSelectRequest& req, std::string& path) {
        record("file", req.title, req.default_spec);
        std::lock_guard<std::mutex> lock(mutex_);
        if (files_.empty())
            return int(VAL_NO_FILE_SELECTED);
        FileAnswer a = files_.front();
        files_.pop_front();
        if (a.status > 0)
            path = a.path;
        return a.status;
    };
    b.multi_file_select = [this](const FileSelectRequest& req, std::vector<std::string>& paths) {
        record("multifile", req.title, req.default_spec);
        std::lock_guard<std::mutex> lock(mutex_);
        if (multi_.empty())
            return 0;
        paths = multi_.front();
        multi_.pop_front();
        return static_cast<int>(paths.size());
    };
    b.dir_select = [this](const std::string&, const std::string& title, bool, std::string& path) {
        record("dir", title, "");
        std::lock_guard<std::mutex> lock(mutex_);
        if (dirs_.empty())
            return 0;
        path = dirs_.front();
        dirs_.pop_front();
        return 1;
    };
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
