// The file dialog request most commands make: one pattern, shown as the default and offered as
// the only type.
#pragma once

#include <string>

#include "platform/base/popups.h"

inline FileSelectRequest file_request(const std::string& title, const std::string& spec, int kind,
                                      const std::string& dir = {})
{
    FileSelectRequest req;
    req.default_dir = dir;
    req.default_spec = spec;
    req.type_list = spec;
    req.title = title;
    req.kind = kind;
    return req;
}
