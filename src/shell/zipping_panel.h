// The two bulk-packing commands of File > Zip Files and their progress panel (ZIPPING).
#pragma once

#include <string>
#include <vector>

// Packs files chosen in a multi-file dialog.
void ZipUpCallback(int menubar, int item, void* callback_data, int panel);
// Packs every "*.dat" file in a chosen folder and the folders below it.
void ZipUpDirCallback(int menubar, int item, void* callback_data, int panel);
// The panel's Stop button: a left click asks the running command to stop before the next file.
int StopZip(int panel, int control, int event, void* callback_data, int event_data1,
            int event_data2);

// Registers the three callbacks above under their names (call once at start-up).
void register_zipping_callbacks();

// Packs `files` in order with the progress panel shown; what both commands share.
void run_zipping(const std::vector<std::string>& files);
