// Answers popups from a script and logs every title and text. Used by tests (and only by tests):
// construct one, queue the answers the code under test will ask for, and inspect the log.
#pragma once

#include "platform/base/no_copy.h"
#include "platform/base/popups.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct PopupLogEntry {
    std::string kind;  // "message", "confirm", "prompt", "generic", "file", "multifile", "dir"
    std::string title;
    std::string text;
};

class PopupResponder : NoCopy {
public:
    PopupResponder();   // installs itself as the popup backend
    ~PopupResponder();  // restores the previous backend

    // Answers are taken in order per kind; when a queue is empty the default answer is used
    // (confirm: 0, prompt: cancelled, generic: 0, file dialogs: cancelled).
    void confirm(int answer);
    void prompt(const std::string& response);  // OK with this text
    void prompt_cancel();
    void generic(int button);
    void file(const std::string& path, int status = VAL_EXISTING_FILE_SELECTED);
    void file_cancel();
    void files(const std::vector<std::string>& paths);
    void dir(const std::string& path);

    std::vector<PopupLogEntry> log() const;
    void clear_log();
    // The number of log entries whose title or text contains `needle`.
    int count(const std::string& needle) const;
    // The last logged entry (empty entry when none).
    PopupLogEntry last() const;

private:
    struct PromptAnswer {
        bool ok;
        std::string text;
    };
    struct FileAnswer {
        int status;
        std::string path;
    };
    void record(const char* kind, const std::string& title, const std::string& text);

    mutable std::mutex mutex_;
    std::vector<PopupLogEntry> log_;
    std::deque<int> confirms_;
    std::deque<PromptAnswer> prompts_;
    std::deque<int> generics_;
    std::deque<FileAnswer> files_;
    std::deque<std::vector<std::string>> multi_;
    std::deque<std::string> dirs_;
    PopupBackend previous_;
};
