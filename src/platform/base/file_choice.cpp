/*
 * Wraps the file selection popups. choose_file and choose_files build a request with file_request,
 * override its type list, and reduce the popup's status to a path or an empty result.
 * choose_save_file adds the extension through save_name_with_extension, which uses
 * with_default_extension and asks before replacing an existing file.
 */
#include "platform/base/file_choice.h"

#include "platform/base/file_request.h"
#include "platform/base/files.h"

std::string choose_file(const std::string& title, const std::string& spec, const std::string& types,
                        int kind)
{
    FileSelectRequest req = file_request(title, spec, kind);
    req.type_list = types;
    std::string path;
    const int status = FileSelectPopup(req, path);
    // A new name counts only in a save dialog; a load dialog accepts only an existing file.
    const bool chosen = status == VAL_EXISTING_FILE_SELECTED ||
                        (kind == VAL_SAVE_BUTTON && status == VAL_NEW_FILE_SELECTED);
    return chosen ? path : std::string();
}

std::vector<std::string> choose_files(const std::string& title, const std::string& spec,
                                      const std::string& types)
{
    FileSelectRequest req = file_request(title, spec, VAL_LOAD_BUTTON);
    req.type_list = types;
    std::vector<std::string> files;
    // A result of zero or less, such as a cancel, gives no files even if the list was partly
    // filled.
    if (MultiFileSelectPopup(req, files) <= 0)
        files.clear();
    return files;
}

std::string choose_save_file(const std::string& title, const std::string& ext)
{
    const std::string spec = "*" + ext;
    return save_name_with_extension(choose_file(title, spec, spec, VAL_SAVE_BUTTON), ext);
}

std::string choose_reference_list()
{
    return choose_file("Choose calibration reference file to use", "*.ref", "*.ref");
}

std::string with_default_extension(const std::string& path, const std::string& ext)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // ".profile" is a name, not an extension; "run." ends in an empty one.
    const bool has_extension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (path.empty() || name.empty() || has_extension)
        return path;
    // For ext ".csv": "run" becomes "run.csv"; "run." becomes "run.csv" because the trailing dot
    // is dropped; ".profile" becomes ".profile.csv"; "run.txt" is returned unchanged.
    return (name.back() == '.' ? path.substr(0, path.size() - 1) : path) + ext;
}

std::string save_name_with_extension(const std::string& chosen, const std::string& ext)
{
    if (chosen.empty())
        return {};
    std::string path = with_default_extension(chosen, ext);
    // A name returned unchanged is left as chosen. Only a name that gained the extension here is
    // checked against existing files.
    if (path != chosen && file_exists(path) &&
        !ConfirmPopup("File exists", "The file " + path + " exists. Overwrite this file?"))
        return {};
    return path;
}
