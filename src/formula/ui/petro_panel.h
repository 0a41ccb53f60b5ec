// The petroleum panel's own events (closing, resizing, its PETROCHECK box and Save button) and
// the opening of the single-peak calculator on a Kendrick record.
#pragma once

#include "platform/ui/ui_types.h"

// Discards any single-peak calculator and opens a fresh one on record `record` (0-based) of the
// odd (parity 1) or even list, with `op_index` naming who opened it. False when the record does
// not exist or the panel could not be loaded.
bool open_single_calculator(int parity, int record, int op_index);

PanelCallbackFn Petropanel_callback;
CtrlCallbackFn petrocheck_callback;
CtrlCallbackFn SavePetroCallback;
// The single-peak check on the Kendrick list's current line, bound to no control.
CtrlCallbackFn CheckFormulaCallback2;

// Binds the callbacks above by name.
void register_petro_panel_callbacks();
