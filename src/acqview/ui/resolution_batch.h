// The resolution-test batch's panel TTBBATCH: for every switched-on combination of magnet
// field, damping, mode, points, spacing, charge and ratio it simulates each test mass into a new
// spectrum entry, processes or phases it, searches its peaks and writes the combination's
// finaloutput.csv. It holds the long-run guard; Stop ends it after the current test.
#pragma once

#include "acqview/resolution_test.h"
#include "platform/ui/ui_types.h"

#include <string>

inline constexpr const char* kTtbRunName = "Resolution Test Batch";

// The panel, loaded on first use.
int ttb_batch_panel_handle();
// The panel's settings by role (the bandwidth in Hz).
TtbBatchSettings read_ttb_batch_panel(int panel);
// The folder the folder dialog starts in: "TTB ZOVO Data" in the user's home folder.
std::string ttb_default_folder();

// Runs the batch. 0; -1 when the folder dialog was cancelled or the run was refused.
CtrlCallbackFn GoBatchTTB_callback;
// Hides the panel (not during a run: Stop it first).
CtrlCallbackFn CancelBatchTTB_callback;
// Asks for the output folder; -1 when cancelled.
CtrlCallbackFn DirLoad_callback;
// Stop: the run ends after the test in hand, its combination's finaloutput.csv still written.
CtrlCallbackFn StopBatchTTB_callback;
// Simulator...: shows the simulator panel.
CtrlCallbackFn SimulatorTTB_callback;
// Main-menu item 112 shows the batch panel; other items do nothing.
MenuCallbackFn RunTTBCallback;

// The last line the run reported (its end message once it has ended).
std::string ttb_last_message();

// Binds the panel's callbacks by name; call once at start-up.
void register_resolution_batch_callbacks();
