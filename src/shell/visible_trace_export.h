// The Plot command: the visible part of the current window's trace, as the window shows it,
// previewed and then saved as x,y lines.
#pragma once

#include "shell/spectrum_table.h"

// Builds the record's visible trace, shows it in the "Check Popup" preview and asks for the
// file. Nothing is exported from the peak-list and explicit m/z views. Returns 0.
int Save_Data(DataRecord* record);
