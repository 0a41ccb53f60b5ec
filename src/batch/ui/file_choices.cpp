#include "batch/ui/file_choices.h"

#include "platform/base/popups.h"
#include "platform/ui/save_names.h"

std::string choose_save_file(const std::string& title, const std::string& ext)
{
    FileSelectRequest req;
    req.default_spec = "*" + ext;
    req.type_list = req.default_spec;
    req.title = title;
    req.kind = VAL_SAVE_BUTTON;
    std::string path;
    if (FileSelectPopup(req, path) <= 0 || path.empty())
        return {};
    return save_name_with_extension(path, ext);
}
