/*
 * Wraps the platform's file dialogs so each returns the chosen path or paths directly, empty on
 * cancel.
 */
#include "batch/ui/file_choices.h"

#include "platform/base/file_choice.h"
#include "platform/base/file_request.h"
#include "platform/base/popups.h"
#include "platform/ui/save_names.h"

std::string choose_save_file(const std::string& title, const std::string& ext)
{
    const std::string spec = "*" + ext;
    const std::string path = choose_file(title, spec, spec, VAL_SAVE_BUTTON);
    // An empty path means nothing was chosen, so it is returned as is rather than given the
    // extension.
    return path.empty() ? path : save_name_with_extension(path, ext);
}

std::string choose_file(const std::string& title, const std::string& spec, const std::string& types,
                        int kind)
{
    std::string path;
    // A zero or negative result counts as no choice, so any path select_file filled is dropped.
    if (select_file(title, spec, types, kind, path) <= 0)
        return {};
    return path;
}

std::vector<std::string> choose_files(const std::string& title, const std::string& spec,
                                      const std::string& types)
{
    FileSelectRequest req = file_request(title, spec, VAL_LOAD_BUTTON);
    req.type_list = types;
    std::vector<std::string> files;
    // Cleared so a cancelled popup yields no files, whatever it put in the vector.
    if (MultiFileSelectPopup(req, files) <= 0)
        files.clear();
    return files;
}

bool choose_reference_list(std::string& path)
{
    return select_file("Choose calibration reference file to use", "*.ref", "*.ref",
                       VAL_LOAD_BUTTON, path) == VAL_EXISTING_FILE_SELECTED;
}
