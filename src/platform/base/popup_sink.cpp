/*
 * For the object's lifetime, swaps in a backend that turns every popup into one reported line and
 * answers each question with its refusal value, then reinstates the saved backend. The constructor
 * first installs an empty backend to obtain the previous one. It then builds the quiet backend
 * from a copy of that previous one and replaces every function.
 */
#include "platform/base/popup_sink.h"

#include <algorithm>
#include <utility>
#include <vector>

PopupSink::PopupSink(const std::string& during, std::function<void(const std::string&)> report)
    : previous_(set_popup_backend({}))
{
    auto say = [report = std::move(report)](const std::string& title, const std::string& text) {
        // With an empty title the line is the text alone. Newlines become spaces so a multi-line
        // message stays one reported line.
        std::string line = title.empty() ? text : title + ": " + text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        if (report)
            report(line);
    };
    // Each caller adds the closing part, e.g. "Overwrite? (not asked during a batch: No)".
    const std::string not_asked = " (not asked during " + during;
    const std::string no_file = "no file is chosen during " + during;
    PopupBackend quiet = previous_;
    quiet.message = say;
    quiet.confirm = [say, not_asked](const std::string& title, const std::string& text) {
        say(title, text + not_asked + ": No)");
        return 0;
    };
    quiet.prompt = [say, not_asked](const std::string& title, const std::string& text, std::string&,
                                    int) {
        say(title, text + not_asked + ": the default)");
        return -1;
    };
    quiet.generic = [say](const std::string& title, const std::string& text,
                          const std::vector<std::string>&) {
        say(title, text);
        return 0;
    };
    quiet.file_select = [say, no_file](const FileSelectRequest& req, std::string&) {
        say(req.title, no_file);
        return static_cast<int>(VAL_NO_FILE_SELECTED);
    };
    quiet.multi_file_select = [say, no_file](const FileSelectRequest& req,
                                             std::vector<std::string>&) {
        say(req.title, no_file);
        return 0;
    };
    quiet.dir_select = [say, during](const std::string&, const std::string& title, bool,
                                     std::string&) {
        say(title, "no folder is chosen during " + during);
        return 0;
    };
    set_popup_backend(std::move(quiet));
}

PopupSink::~PopupSink() { set_popup_backend(std::move(previous_)); }
