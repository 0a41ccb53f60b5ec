// A file dialog asked with its four usual settings.
#pragma once

#include <string>

// The dialog of `kind` (FileSelectKind) under `title`, starting at the pattern `spec`, with
// `types` its type list (none when empty). FileSelectPopup's status; `path` is filled only when a
// file was chosen.
int select_file(const std::string& title, const std::string& spec, const std::string& types,
                int kind, std::string& path);
