/*
 * Holds one process-wide popup backend behind a mutex and forwards each popup call to a copy of
 * it. Until a UI or test installs a backend, a headless one prints messages to stderr and answers
 * every question with its refusal. File dialogs get a start folder from the current-folder
 * callback when it names an existing folder. Otherwise they start in the folder last chosen under
 * the same dialog title, which is recorded after each successful choice.
 */
#include "platform/base/popups.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

std::mutex backend_mutex;

// Without a UI (command-line tools, early start-up) popups go to stderr and questions get "no".
PopupBackend headless_backend()
{
    PopupBackend b;
    b.message = [](const std::string& title, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    };
    b.confirm = [](const std::string&, const std::string&) { return 0; };
    b.prompt = [](const std::string&, const std::string&, std::string&, int) { return -1; };
    b.generic = [](const std::string&, const std::string&, const std::vector<std::string>&) {
        return 0;
    };
    b.file_select = [](const FileSelectRequest&, std::string&) {
        return int(VAL_NO_FILE_SELECTED);
    };
    b.multi_file_select = [](const FileSelectRequest&, std::vector<std::string>&) { return 0; };
    b.dir_select = [](const std::string&, const std::string&, bool, std::string&) { return 0; };
    return b;
}

// A function-local static, so the headless default exists on first use whatever the order of
// static initialisation.
PopupBackend& backend()
{
    static PopupBackend b = headless_backend();
    return b;
}

// Returns a copy taken under the lock. The backend function then runs unlocked, so it may show
// another popup or install a backend without deadlocking.
PopupBackend current()
{
    std::lock_guard<std::mutex> lock(backend_mutex);
    return backend();
}

}  // namespace

PopupBackend set_popup_backend(PopupBackend b)
{
    // Each function the caller left empty is filled from the headless backend, so popup calls
    // never meet an empty std::function. PopupSink relies on this when it installs {} to fetch the
    // old backend.
    const PopupBackend fallback = headless_backend();
    const auto or_fallback = [](auto& mine, const auto& theirs) {
        if (!mine)
            mine = theirs;
    };
    or_fallback(b.message, fallback.message);
    or_fallback(b.confirm, fallback.confirm);
    or_fallback(b.prompt, fallback.prompt);
    or_fallback(b.generic, fallback.generic);
    or_fallback(b.file_select, fallback.file_select);
    or_fallback(b.multi_file_select, fallback.multi_file_select);
    or_fallback(b.dir_select, fallback.dir_select);
    std::lock_guard<std::mutex> lock(backend_mutex);
    PopupBackend old = backend();
    backend() = std::move(b);
    return old;
}

void MessagePopup(const std::string& title, const std::string& text)
{
    current().message(title, text);
}

void NotAvailableYetPopup(const std::string& what)
{
    MessagePopup(kNotAvailableYetTitle,
                 what + " is not available yet in this version of TAVIX Analysis.");
}

PopupKind message_popup_kind(const std::string& title)
{
    std::string t;
    for (char c : title)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Error is tested first, so a title like "Warning: save failed" counts as an error.
    if (t.find("error") != std::string::npos || t.find("fail") != std::string::npos)
        return PopupKind::error;
    if (t.find("warning") != std::string::npos)
        return PopupKind::warning;
    return PopupKind::information;
}

int ConfirmPopup(const std::string& title, const std::string& text)
{
    return current().confirm(title, text);
}

int PromptPopup(const std::string& title, const std::string& text, std::string& response,
                int max_len)
{
    std::string answer;
    int rc = current().prompt(title, text, answer, max_len);
    // Truncation and the copy into response happen only on success, so a cancelled prompt leaves
    // response as the caller set it. A negative max_len means no limit.
    if (rc >= 0) {
        if (max_len >= 0 && answer.size() > static_cast<size_t>(max_len))
            answer.resize(max_len);
        response = answer;
    }
    return rc;
}

int GenericMessagePopup(const std::string& title, const std::string& text,
                        const std::vector<std::string>& buttons)
{
    return current().generic(title, text, buttons);
}

namespace {

std::mutex folders_mutex;
std::function<std::string()> current_folder;
std::map<std::string, std::string> last_folders;  // by dialog title

std::string folder_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // "/data" has its slash at index 0 and yields "/". A bare file name yields empty, which
    // remember_folder ignores.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    // An empty path is rejected before stat, and a path that no longer exists also fails.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileSelectRequest with_start_folder(const FileSelectRequest& req)
{
    FileSelectRequest r = req;
    if (r.default_dir.empty())
        r.default_dir = file_dialog_start_folder(r.title);
    return r;
}

void remember_folder(const std::string& title, const std::string& chosen)
{
    const std::string folder = folder_of(chosen);
    if (folder.empty())
        return;
    std::lock_guard<std::mutex> lock(folders_mutex);
    last_folders[title] = folder;
}

}  // namespace

void set_file_dialog_current_folder(std::function<std::string()> folder)
{
    std::lock_guard<std::mutex> lock(folders_mutex);
    current_folder = std::move(folder);
}

std::string file_dialog_start_folder(const std::string& title)
{
    std::function<std::string()> now;
    std::string last;
    {
        std::lock_guard<std::mutex> lock(folders_mutex);
        now = current_folder;
        if (auto it = last_folders.find(title); it != last_folders.end())
            last = it->second;
    }
    if (now) {
        std::string folder = now();
        if (is_folder(folder))
            return folder;
    }
    return is_folder(last) ? last : std::string();
}

void forget_file_dialog_folders()
{
    std::lock_guard<std::mutex> lock(folders_mutex);
    last_folders.clear();
}

int FileSelectPopup(const FileSelectRequest& req, std::string& path)
{
    std::string chosen;
    int rc = current().file_select(with_start_folder(req), chosen);
    // Only a positive status (existing or new file) fills path and records the folder; a cancel or
    // an error leaves both alone.
    if (rc > 0) {
        path = chosen;
        remember_folder(req.title, chosen);
    }
    return rc;
}

int MultiFileSelectPopup(const FileSelectRequest& req, std::vector<std::string>& paths)
{
    std::vector<std::string> chosen;
    int rc = current().multi_file_select(with_start_folder(req), chosen);
    if (rc > 0) {
        // Only the folder of the first chosen file is remembered.
        if (!chosen.empty())
            remember_folder(req.title, chosen.front());
        paths = std::move(chosen);
    }
    return rc;
}

int DirSelectPopup(const std::string& default_dir, const std::string& title, bool allow_create,
                   std::string& path)
{
    std::string chosen;
    int rc = current().dir_select(default_dir, title, allow_create, chosen);
    if (rc > 0)
        path = chosen;
    return rc;
}

std::vector<std::string> split_type_list(const std::string& type_list)
{
    std::vector<std::string> out;
    std::string cur;
    // Trims blanks and drops fields that are empty after trimming, so "*.dat;;, *.Z " gives
    // {"*.dat", "*.Z"}.
    auto flush = [&] {
        size_t a = cur.find_first_not_of(" \t");
        size_t b = cur.find_last_not_of(" \t");
        if (a != std::string::npos)
            out.push_back(cur.substr(a, b - a + 1));
        cur.clear();
    };
    for (char c : type_list) {
        if (c == ';' || c == ',')
            flush();
        else
            cur += c;
    }
    // Flushes the last field, which no separator ends.
    flush();
    return out;
}
