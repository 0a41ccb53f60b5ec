// Names typed into save dialogs.
#pragma once

#include <string>

// A name typed into a save dialog without an extension gets `ext` (with its dot), the kind of
// file the dialog offered; a name with an extension of its own keeps it.
std::string with_default_extension(const std::string& path, const std::string& ext);
// The file a save dialog chose, with `ext` added as above. The dialog could not warn about a
// name that only got its extension here: when that file exists, asks "File exists" / "The file
// <name> exists. Overwrite this file?". Empty when nothing was chosen or the answer was No.
std::string save_name_with_extension(const std::string& chosen, const std::string& ext);
