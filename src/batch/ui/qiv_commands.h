// Batch > Qiv Special: the panel QIV that cuts the current time-domain transient into equal
// segments, each a spectrum of its own that may be processed, zoomed, measured, saved and
// closed again, and the plots of the measurements against the segment number.
#pragma once

#include <string>

#include "platform/ui/ui_types.h"
#include "shell/shell_state.h"

// Menu item 37: opens the panel for the current transient (asking for a file when none is
// current). Nothing is shown when that is cancelled or the spectrum is not a transient.
void open_qiv_special();

// Fills the rings and counters for the current spectrum.
void SetupQivPanel();
// 0 when the segments fit in the transient, -1 otherwise (the warning light shows which).
int CheckQivSpecial();
// Offers the segment counts that fit with the chosen window and shift.
void RedoNumberQiv();
// The number of segment windows that may stay open, -1 when the segments do not fit.
int CheckTAVIXCount();
// The run. 0, or -1 when it was refused or ended early.
int ProcessQivSpecial();
// Saves the current record as segment `j` under `base` (type 0 CSV, 1 TAVIX data file): 0, or
// -1 after a line on the standard-I/O window saying why.
int QivSaveFiles(int j, const std::string& base, int type);
// The m/z of the largest point in the record's visible range (refined by the parabola through
// its neighbours when that opens downwards); also printed as "Maxmz equals %f".
double MaxPeakFromZoom(const DataRecord& record);

CtrlCallbackFn Qiv_Callback;
CtrlCallbackFn QivDisplay_CallBack;
PanelCallbackFn QivPanel_Callback;

// The name the segment run holds the long-run guard under.
inline constexpr const char* kQivRunName = "Qiv Special";

// Registers the panel's callbacks by name; call once at start-up.
void register_qiv_callbacks();
