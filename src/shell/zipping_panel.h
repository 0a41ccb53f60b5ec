// The two bulk-packing commands of File > Zip Files and their progress panel (ZIPPING).
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

// Packs files chosen in a multi-file dialog.
MenuCallbackFn ZipUpCallback;
// Packs every "*.dat" file in a chosen folder and the folders below it.
MenuCallbackFn ZipUpDirCallback;
// The panel's Stop button: a left click asks the running command to stop before the next file.
CtrlCallbackFn StopZip;

// Registers the three callbacks above under their names (call once at start-up).
void register_zipping_callbacks();

// Packs `files` in order with the progress panel shown; what both commands share.
void run_zipping(const std::vector<std::string>& files);
