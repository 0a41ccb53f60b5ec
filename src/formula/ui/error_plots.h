// The petroleum panel's error plots: the ppm error of every assigned peak against its m/z or
// its S/N, each in a window of its own that saves the plotted pairs as CSV.
#pragma once

#include "platform/ui/ui_types.h"

// Plot Error vs. Mass and Plot Error vs SN: a new plot window each press (its handle in
// mass_error_plot_panel or sn_error_plot_panel). 0.
CtrlCallbackFn MassError_Callback;
CtrlCallbackFn SNError_Callback;
// Save to .CSV of a plot window: the pairs that window plotted, under a chosen name. The dialog
// status when no file was chosen, else 0 (a failed write is reported and leaves the old file).
CtrlCallbackFn SaveMassError_Callback;
CtrlCallbackFn SaveSNError_Callback;
// The plot window's close box discards it. 0.
PanelCallbackFn Petro_Panel_Callback;

// Binds the callbacks above by name.
void register_error_plot_callbacks();
