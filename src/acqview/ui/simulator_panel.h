// The transient simulator's panel TTB: its settings and ion table in, a synthetic transient out,
// written as a TAVIX data file, drawn on the panel's graph and, with Generate into Entry,
// placed in a spectrum-table entry (the resolution-test batch generates its tests that way).
#pragma once

#include "acqview/transient_simulator.h"

#include <vector>

// The panel, loaded on first use (it keeps its settings while hidden).
int ttb_panel_handle();

// The ion table's first `count` rows (seven columns each).
std::vector<SimIon> read_ion_rows(int panel, int count);
// Writes the rows into the table's first rows (the table must have them).
void write_ion_rows(int panel, const std::vector<SimIon>& rows);

// Generate: read the panel, generate, write the file, draw. 0, or -1 when refused or the file
// could not be written.
int GoTTB_callback(int panel, int control, int event, void* callback_data, int event_data1,
                   int event_data2);
// Generate into Entry: as Generate, but the no-file switch leaves out the file and the drawing,
// and the transient always goes into the target entry (0 to 31).
int GoTTBEx_callback(int panel, int control, int event, void* callback_data, int event_data1,
                     int event_data2);
// The table gets as many rows as the ion count (rows appended at the end or cut from it).
int Ion_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                 int event_data2);
// A save dialog for the output file; replacing an existing file is confirmed. -1 when cancelled.
int Load_callback(int panel, int control, int event, void* callback_data, int event_data1,
                  int event_data2);
// Dims the maximum delay, transients and plot-each settings while scramble is off.
int Scramble_callback(int panel, int control, int event, void* callback_data, int event_data1,
                      int event_data2);
// A change of the points (or bandwidth): the damping times, τ50 and τ25 shown.
int Datacount_callback(int panel, int control, int event, void* callback_data, int event_data1,
                       int event_data2);
// Fill: abundance, damping and frequency of every ion row; Fill2: only the damping.
int Fill_callback(int panel, int control, int event, void* callback_data, int event_data1,
                  int event_data2);
int Fill2_callback(int panel, int control, int event, void* callback_data, int event_data1,
                   int event_data2);
int Table_callback(int panel, int control, int event, void* callback_data, int event_data1,
                   int event_data2);
// The close box hides the panel.
int PanelTTB_callback(int panel, int event, void* callback_data, int event_data1, int event_data2);
// Saves a bitmap of the whole panel.
int TTB_Jpeg_callback(int panel, int control, int event, void* callback_data, int event_data1,
                      int event_data2);

// Binds the panel's callbacks by name; call once at start-up.
void register_simulator_callbacks();
