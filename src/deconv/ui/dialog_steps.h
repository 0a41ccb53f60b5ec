// Steps the deconvolution panels and menus share: the OK / Cancel pair of a settings panel and
// the cursor region of the current window.
#pragma once

// A panel callback's event on its Cancel or OK button: a commit on Cancel hides the panel. True
// only for a commit on OK.
bool ok_committed(int panel, int control, int event, int cancel, int ok);

// Cursors 1 and 2 of the current window, low <= high. False (after saying so) when they cannot
// be read.
bool cursor_region(double& low, double& high);
