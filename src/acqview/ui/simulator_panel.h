// The transient simulator's panel TTB: its settings and ion table in, a synthetic transient out,
// written as a TAVIX data file, drawn on the panel's graph and, with Generate into Entry,
// placed in a spectrum-table entry (the resolution-test batch generates its tests that way).
#pragma once

#include "acqview/transient_simulator.h"
#include "platform/ui/ui_types.h"

#include <vector>

// The panel, loaded on first use (it keeps its settings while hidden).
int ttb_panel_handle();

// The ion table's first `count` rows (seven columns each).
std::vector<SimIon> read_ion_rows(int panel, int count);
// Writes the rows into the table's first rows (the table must have them).
void write_ion_rows(int panel, const std::vector<SimIon>& rows);

// Generate: read the panel, generate, write the file, draw. 0, or -1 when refused or the file
// could not be written.
CtrlCallbackFn GoTTB_callback;
// Generate into Entry: as Generate, but the no-file switch leaves out the file and the drawing,
// and the transient always goes into the target entry (0 to 31).
CtrlCallbackFn GoTTBEx_callback;
// The table gets as many rows as the ion count (rows appended at the end or cut from it).
CtrlCallbackFn Ion_Callback;
// A save dialog for the output file; replacing an existing file is confirmed. -1 when cancelled.
CtrlCallbackFn Load_callback;
// Dims the maximum delay, transients and plot-each settings while scramble is off.
CtrlCallbackFn Scramble_callback;
// A change of the points (or bandwidth): the damping times, τ50 and τ25 shown.
CtrlCallbackFn Datacount_callback;
// Fill: abundance, damping and frequency of every ion row; Fill2: only the damping.
CtrlCallbackFn Fill_callback;
CtrlCallbackFn Fill2_callback;
CtrlCallbackFn Table_callback;
// The close box hides the panel.
PanelCallbackFn PanelTTB_callback;
// Saves a bitmap of the whole panel.
CtrlCallbackFn TTB_Jpeg_callback;

// Binds the panel's callbacks by name; call once at start-up.
void register_simulator_callbacks();
