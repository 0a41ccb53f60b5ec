// THRASH as the panels run it: the options panel THRASH ("Thrash Properties"), the silent panel
// SILENT loaded for each silent run, the mass panel's STOP THRASH and Close, and the rows the run
// appends to the peak table.
#pragma once

#include "deconv/thrash.h"
#include "deconv/ui/peak_table.h"
#include "platform/ui/ui_types.h"

// The name the run holds the long-run guard under.
inline constexpr const char* kThrashRunName = "THRASH";

// Analyze > Thrash... (item 104): shows the options panel.
void show_thrash_panel();
// A TAVIX open: two decimals in the options panel's begin and end m/z.
void thrash_two_decimals();

// The run on the current spectrum with the panels' options. Refused without a spectrum on the
// frequency grid, and while a long run is active. The run claims its spectrum's entry.
void thrash();

// The options of the THRASH and spectrum-properties panels and the polarity of `spectrum`; then
// the peak table: kept (its rows are appended to) or cleared, as the user answers. Shows the mass
// panel's STOP THRASH (normal mode) or loads the silent panel.
ThrashOptions ReadFromThrashPanels(const ScanParams& spectrum);

CtrlCallbackFn ThrashCallback;
CtrlCallbackFn SilentCallback;

// The silent panel of the run in progress; 0 when none.
int silent_panel_handle();

// Binds ThrashCallback, SilentCallback and MassCallback (peak_table.h) by name.
void register_thrash_callbacks();
