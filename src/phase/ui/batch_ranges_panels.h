// The batch phase seekers' m/z scoring ranges and Thermo bounds: the three regions panels
// (PSREG, PSREG2, PSREG3), the range switches that show them, the reference-list loader that
// fills their tables, and Thermo Load on the second and third batch panel.
#pragma once

#include "platform/ui/ui_types.h"

// Range switches of the batch panels: turned on, they show their regions panel.
CtrlCallbackFn UseRanges_callback;
CtrlCallbackFn UseRanges2_callback;
CtrlCallbackFn UseRanges3_callback;

// "Number of scoring regions": the table holds exactly that many rows.
CtrlCallbackFn PSRegions_callback;
CtrlCallbackFn PSRegions2_callback;
CtrlCallbackFn PSRegions3_callback;

// Done: hides the regions panel and stores its table as the range list.
CtrlCallbackFn PSRegDone_callback;
CtrlCallbackFn PS2RegDone2_callback;
CtrlCallbackFn PS2RegDone3_callback;

// "Load Cal File": the table from a calibration reference list.
CtrlCallbackFn PSRegLoad_callback;
CtrlCallbackFn PS2RegLoad2_callback;

// The first `count control` rows of the table: the values above 1.0 become `mz_values` in row
// order, their number `mz_range_count`. A count of 0 switches the batch panel's range switch
// off. Returns 0.
int StoreMZRanges(int regions_panel, int count_control, int table_control, int batch_panel,
                  int switch_control);
int StoreMZRanges2(int regions_panel, int count_control, int table_control, int batch_panel,
                   int switch_control);
// The same for pairs: rows whose two values are above 1.0 and differ become `mz_pairs`, each
// (smaller, larger).
int StoreMZRanges3(int regions_panel, int count_control, int table_control, int batch_panel,
                   int switch_control);

// Asks for a reference list and puts its masses into the table, one row each, and their number
// into the count control; the stored `mz_values` are emptied until the next Done. Returns 0, or
// -1 when no file was chosen, it could not be read or it yielded no m/z ("Calibration error"
// with no_reference_masses_text); the table and the stored list then stay as they were.
int LoadMZRanges(int regions_panel, int count_control, int table_control);

// "Thermo Load" of the second and third batch panel: the delay and excitation-time bounds
// (the file's value -/+ 0.001) and the two frequencies from a Thermo phase-parameter file.
CtrlCallbackFn ThermoLoad_callback;

// Binds the callbacks above to their names in the panel file.
void register_batch_ranges_callbacks();
