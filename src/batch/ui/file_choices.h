// The file dialogs of the batch panels.
#pragma once

#include <string>

// A save dialog under `title` offering the files of `ext` (".csv": "*.csv"). The name chosen, with
// `ext` added when it was typed without an extension (asking before such a name replaces a
// file); empty when nothing was chosen or the answer was No.
std::string choose_save_file(const std::string& title, const std::string& ext);
