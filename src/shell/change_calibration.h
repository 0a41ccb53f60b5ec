// File > Change Calibration: the two panels that write recalibrated copies of TAVIX and Odyssey
// data files, and the coefficient fields of the converted-file panel.
#pragma once

// Menu handlers: show panel CHANGECAL or CHANGECAL2 with its progress bar hidden.
void Change_TAVIX_Calibration();
void Change_ODYSSEY_Calibration();

// The panels' buttons: Select Files asks for the files and copies each one with the panel's
// A and B; Close discards the panel.
int ChangeCalCallback(int panel, int control, int event, void* callback_data, int event_data1,
                      int event_data2);
int ChangeCal2Callback(int panel, int control, int event, void* callback_data, int event_data1,
                       int event_data2);

// Done on the UPDATECAL panel: A, B and the trap voltage go to the current record (ignored
// when there is none) and DONE becomes 1, which ends the wait of the reader that showed it.
int UpdateCal_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                       int event_data2);

// The handle of the open CHANGECAL (4) or CHANGECAL2 (5) panel, 0 while it is not open.
int change_calibration_panel(int number);

// Registers the callbacks above and the two menu items (call once at start-up).
void register_change_calibration();
