// The petroleum panel's own events (closing, resizing, its PETROCHECK box and Save button) and
// the opening of the single-peak calculator on a Kendrick record.
#pragma once

// Discards any single-peak calculator and opens a fresh one on record `record` (0-based) of the
// odd (parity 1) or even list, with `op_index` naming who opened it. False when the record does
// not exist or the panel could not be loaded.
bool open_single_calculator(int parity, int record, int op_index);

int Petropanel_callback(int panel, int event, void* callback_data, int event_data1,
                        int event_data2);
int petrocheck_callback(int panel, int control, int event, void* callback_data, int event_data1,
                        int event_data2);
int SavePetroCallback(int panel, int control, int event, void* callback_data, int event_data1,
                      int event_data2);
// The single-peak check on the Kendrick list's current line, bound to no control.
int CheckFormulaCallback2(int panel, int control, int event, void* callback_data, int event_data1,
                          int event_data2);

// Binds the callbacks above by name.
void register_petro_panel_callbacks();
