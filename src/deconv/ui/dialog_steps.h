// Steps the deconvolution panels and menus share: the file dialog, the OK / Cancel pair of a
// settings panel and the cursor region of the current window.
#pragma once

#include <string>

// A file dialog of `kind` (VAL_LOAD_BUTTON, VAL_SAVE_BUTTON) under `title` starting at `spec`
// (with `types` its type list, or none when empty); true with `path` filled when an existing file
// was chosen, or for a save dialog a new name.
bool choose_file(const char* title, const char* spec, const char* types, int kind,
                 std::string& path);

// A panel callback's event on its Cancel or OK button: a commit on Cancel hides the panel. True
// only for a commit on OK.
bool ok_committed(int panel, int control, int event, int cancel, int ok);

// Cursors 1 and 2 of the current window, low <= high. False (after saying so) when they cannot
// be read.
bool cursor_region(double& low, double& high);
