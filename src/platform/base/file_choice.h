// The program's file choices: the dialogs as the commands ask them, and the names typed into a
// save dialog. Without Qt, so that computation code may ask too; the dialogs themselves are
// FileSelectPopup's.
#pragma once

#include <string>
#include <vector>

#include "platform/base/popups.h"

// A dialog of `kind` (VAL_LOAD_BUTTON, VAL_SAVE_BUTTON) under `title` starting at the pattern
// `spec` and offering `types` (none when empty). The file chosen: an existing one, or for a save
// dialog a new name too; empty when nothing was.
std::string choose_file(const std::string& title, const std::string& spec, const std::string& types,
                        int kind = VAL_LOAD_BUTTON);

// The same for several files at once: those chosen, none when the dialog was cancelled.
std::vector<std::string> choose_files(const std::string& title, const std::string& spec,
                                      const std::string& types);

// A save dialog under `title` offering the files of `ext` (".csv": "*.csv"). The name chosen, with
// `ext` added when it was typed without an extension (asking before such a name replaces a
// file); empty when nothing was chosen or the answer was No.
std::string choose_save_file(const std::string& title, const std::string& ext);

// The calibration reference list ("Choose calibration reference file to use"); empty unless an
// existing file was chosen.
std::string choose_reference_list();

// A name typed into a save dialog without an extension gets `ext` (with its dot), the kind of
// file the dialog offered; a name with an extension of its own keeps it.
std::string with_default_extension(const std::string& path, const std::string& ext);
// The file a save dialog chose, with `ext` added as above. The dialog could not warn about a
// name that only got its extension here: when that file exists, asks "File exists" / "The file
// <name> exists. Overwrite this file?". Empty when nothing was chosen or the answer was No.
std::string save_name_with_extension(const std::string& chosen, const std::string& ext);
