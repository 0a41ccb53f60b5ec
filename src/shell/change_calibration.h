// File > Change Calibration: the two panels that write recalibrated copies of TAVIX and Odyssey
// data files, and the coefficient fields of the converted-file panel.
#pragma once

#include "platform/ui/ui_types.h"

// Menu handlers: show panel CHANGECAL or CHANGECAL2 with its progress bar hidden.
void Change_TAVIX_Calibration();
void Change_ODYSSEY_Calibration();

// The panels' buttons: Select Files asks for the files and copies each one with the panel's
// A and B; Close discards the panel.
CtrlCallbackFn ChangeCalCallback;
CtrlCallbackFn ChangeCal2Callback;

// Done on the UPDATECAL panel: A, B and the trap voltage go to the current record (ignored
// when there is none) and DONE becomes 1, which ends the wait of the reader that showed it.
CtrlCallbackFn UpdateCal_Callback;

// The handle of the open CHANGECAL (4) or CHANGECAL2 (5) panel, 0 while it is not open.
int change_calibration_panel(int number);

// Registers the callbacks above and the two menu items (call once at start-up).
void register_change_calibration();
