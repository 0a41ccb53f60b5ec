// Modal popups and file dialogs. Computation code calls these directly; the UI layer installs
// its Qt backend at start-up, and tests install a PopupResponder that answers from a script.
#pragma once

#include <functional>
#include <string>
#include <vector>

// File-dialog statuses, as the callers test them.
enum FileSelectStatus {
    VAL_NO_FILE_SELECTED = 0,
    VAL_EXISTING_FILE_SELECTED = 1,
    VAL_NEW_FILE_SELECTED = 2,
};
// Dialog kinds for FileSelectPopup.
enum FileSelectKind {
    VAL_LOAD_BUTTON = 0,
    VAL_SAVE_BUTTON = 1,
    VAL_SELECT_BUTTON = 2,
    VAL_OK_BUTTON = 3
};

struct FileSelectRequest {
    std::string default_dir;
    std::string default_spec;  // e.g. "*.dat"
    std::string type_list;     // e.g. "*.dat;*.Z", split on ';' and ','
    std::string title;
    int kind = VAL_LOAD_BUTTON;
    bool restrict_dir = false;
    bool restrict_ext = false;
    bool allow_cancel = true;
    bool allow_mkdir = false;
};

struct PopupBackend {
    std::function<void(const std::string& title, const std::string& text)> message;
    std::function<int(const std::string& title, const std::string& text)> confirm;
    // Returns 0 when OK was pressed (response filled), negative when cancelled.
    std::function<int(const std::string& title, const std::string& text, std::string& response,
                      int max_len)>
        prompt;
    // Returns the index of the pressed button.
    std::function<int(const std::string& title, const std::string& text,
                      const std::vector<std::string>& buttons)>
        generic;
    // Returns a FileSelectStatus (negative on error); path filled only on success.
    std::function<int(const FileSelectRequest& req, std::string& path)> file_select;
    // Returns the number of files chosen (0 when cancelled, negative on error).
    std::function<int(const FileSelectRequest& req, std::vector<std::string>& paths)>
        multi_file_select;
    // Returns 1 when a folder was chosen (path filled), 0 when cancelled.
    std::function<int(const std::string& default_dir, const std::string& title, bool allow_create,
                      std::string& path)>
        dir_select;
};

// Installs a backend and returns the previous one (so a test can restore it).
PopupBackend set_popup_backend(PopupBackend backend);

void MessagePopup(const std::string& title, const std::string& text);
// The one message for a command this version does not offer yet: "<what> is not available yet
// in this version of TAVIX Analysis." under the title "Not Available Yet".
void NotAvailableYetPopup(const std::string& what);
inline constexpr const char* kNotAvailableYetTitle = "Not Available Yet";

// How a message popup is marked: an error when its title speaks of an error or a failure, a
// warning when it says so, plain information otherwise.
enum class PopupKind { information, warning, error };
PopupKind message_popup_kind(const std::string& title);
// 1 for Yes/OK, 0 for No/Cancel.
int ConfirmPopup(const std::string& title, const std::string& text);
// 0 when OK was pressed; response is truncated to max_len characters. Negative when cancelled.
int PromptPopup(const std::string& title, const std::string& text, std::string& response,
                int max_len);
int GenericMessagePopup(const std::string& title, const std::string& text,
                        const std::vector<std::string>& buttons);
// A request without a default_dir starts in the folder of the current spectrum's file (see
// set_file_dialog_current_folder), else in the folder last chosen in a dialog of the same
// title during this run.
int FileSelectPopup(const FileSelectRequest& req, std::string& path);
int MultiFileSelectPopup(const FileSelectRequest& req, std::vector<std::string>& paths);
// The function that names the current spectrum's folder (empty when there is none), set once
// at start-up.
void set_file_dialog_current_folder(std::function<std::string()> folder);
// The folder a dialog of this title starts in when its request names none (empty: the
// dialog's own choice).
std::string file_dialog_start_folder(const std::string& title);
// Forgets the folders of earlier dialogs (tests).
void forget_file_dialog_folders();
int DirSelectPopup(const std::string& default_dir, const std::string& title, bool allow_create,
                   std::string& path);

// Splits a type list such as "*.dat; *.Z,*.swf" on ';' and ',' with blanks trimmed.
std::vector<std::string> split_type_list(const std::string& type_list);
