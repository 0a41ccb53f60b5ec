#include "platform/base/file_choice.h"

#include "platform/base/file_request.h"
#include "platform/base/popups.h"

int select_file(const std::string& title, const std::string& spec, const std::string& types,
                int kind, std::string& path)
{
    FileSelectRequest req = file_request(title, spec, kind);
    req.type_list = types;
    return FileSelectPopup(req, path);
}
