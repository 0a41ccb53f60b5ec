// The file dialogs of the batch panels.
#pragma once

#include <string>
#include <vector>

#include "platform/base/popups.h"

// A save dialog under `title` offering the files of `ext` (".csv": "*.csv"). The name chosen, with
// `ext` added when it was typed without an extension (asking before such a name replaces a
// file); empty when nothing was chosen or the answer was No.
std::string choose_save_file(const std::string& title, const std::string& ext);

// A dialog of `kind` under `title` starting at `spec` and offering `types` (none when empty). The
// file chosen; empty when nothing was.
std::string choose_file(const std::string& title, const std::string& spec, const std::string& types,
                        int kind = VAL_LOAD_BUTTON);

// The same for several files at once: those chosen, none when the dialog was cancelled.
std::vector<std::string> choose_files(const std::string& title, const std::string& spec,
                                      const std::string& types);

// The calibration reference list an auto-calibrating run reads ("Choose calibration reference
// file to use"). False unless an existing file was chosen.
bool choose_reference_list(std::string& path);
