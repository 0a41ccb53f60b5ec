#include "platform/base/file_choice.h"

#include "platform/base/popups.h"

int select_file(const std::string& title, const std::string& spec, const std::string& types,
                int kind, std::string& path)
{
    FileSelectRequest req;
    req.title = title;
    req.default_spec = spec;
    req.type_list = types;
    req.kind = kind;
    return FileSelectPopup(req, path);
}
