#include "batch/ui/batch_popup_sink.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "batch/batch_run.h"
#include "platform/base/console.h"

BatchPopupSink::BatchPopupSink(const std::string& path,
                               std::function<void(const std::string&)> status)
    : previous_(set_popup_backend({}))
{
    const std::string tag = batch_file_label(path) + ": ";
    auto say = [tag, status = std::move(status)](const std::string& title,
                                                 const std::string& text) {
        std::string line = title.empty() ? text : title + ": " + text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        console_print(tag + line + "\n");
        if (status)
            status(line);
    };
    PopupBackend quiet = previous_;
    quiet.message = say;
    quiet.confirm = [say](const std::string& title, const std::string& text) {
        say(title, text + " (not asked during a batch: No)");
        return 0;
    };
    quiet.prompt = [say](const std::string& title, const std::string& text, std::string&, int) {
        say(title, text + " (not asked during a batch: the default)");
        return -1;
    };
    quiet.generic = [say](const std::string& title, const std::string& text,
                          const std::vector<std::string>&) {
        say(title, text);
        return 0;
    };
    quiet.file_select = [say](const FileSelectRequest& req, std::string&) {
        say(req.title, "no file is chosen during a batch");
        return static_cast<int>(VAL_NO_FILE_SELECTED);
    };
    quiet.multi_file_select = [say](const FileSelectRequest& req, std::vector<std::string>&) {
        say(req.title, "no file is chosen during a batch");
        return 0;
    };
    quiet.dir_select = [say](const std::string&, const std::string& title, bool, std::string&) {
        say(title, "no folder is chosen during a batch");
        return 0;
    };
    set_popup_backend(std::move(quiet));
}

BatchPopupSink::~BatchPopupSink() { set_popup_backend(std::move(previous_)); }
