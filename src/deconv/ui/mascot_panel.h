// The Mascot search panel MASCOT (Mascot.uir): its settings, the saved profiles listed in
// Mascot.ini, and Submit Query, which writes the settings and the visible peak list as
// sendmascot.txt into the program folder and into the inbox folder that the search engine
// watches (MASCOTINBOX of dadereri.ini). Nothing goes over the network.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

int mascot_panel_handle();
// Analyze > "Mascot Submission...": reads the profile list once per run, then shows the panel.
void show_mascot_panel();
MenuCallbackFn MascotMenuCallback;

// Load, Add, Remove, Store, the mass-type pair, Reset and Cancel.
CtrlCallbackFn MascotCB;
// Submit Query.
CtrlCallbackFn MascotRunCallback;

// Writes the panel's settings and the visible peak list to `path` (replaced whole). 1, or 0
// when it could not be written (errno says why).
int storeProfile(const std::string& path);
// Resets the panel, then reads the profile of list item `index` over it. A profile whose file
// is gone leaves the panel reset. 1.
int loadProfile(int index);
// The panel's settings back to their defaults. 1.
int resetCtrl();
// Mascot.ini from the profile list (a message when it cannot be written).
void writeMascotINI();
// The profile list from Mascot.ini. 1.
int readMascotINI();
// Creates Mascot.ini when it is missing, reads it otherwise. 1.
int initializeMascot();

// Binds the panel's callbacks and the menu item's by name.
void register_mascot_callbacks();
