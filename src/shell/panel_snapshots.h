// Panel snapshots: the panel PRINT ("Save Panels To Disk") with one button per panel of the
// program, each saving a bitmap of its panel as it looks now, and the main window's JPEG button,
// which presses the button that PRINT's AUTO field names.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>
#include <map>

// Buttons of PRINT whose panels belong to subsystems above the shell: the function gives the
// panel's handle, or a value <= 0 while it is not loaded. Filled at start-up; a button without
// an entry saves nothing.
std::map<int, std::function<int()>>& snapshot_panel_hooks();

// The panel that button `button` (2 to 27) of PRINT saves, or -1 when it is not open: the
// title panel counts as open (button 6 loads it for the snapshot when it has to), MAIN is the
// current graph window and PREFERENCE a page of the preference panel; every other panel must
// be on screen.
int snapshot_panel(int button);

// Main menu item 117: loads a new PRINT and shows it.
MenuCallbackFn OpenPrintsave_Callback;
// PRINT's buttons: asks for a ".bmp" file and saves the button's panel there.
CtrlCallbackFn Printsave_Callback;
// PRINT's panel callback: its close box hides and discards it.
PanelCallbackFn PRINT_CALLBACK;
// The main window's JPEG button: presses the button named by AUTO of the PRINT opened last (the
// title panel's button while none is open).
CtrlCallbackFn Jpeg_callback;

// Registers the callbacks above by name (call once at start-up).
void register_snapshot_callbacks();
