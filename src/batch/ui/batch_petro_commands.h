// The petroleum batch: Batch > Petro Files, its panel (batchpetro.uir BATCHPETRO) and the run.
// Each chosen TAVIX transient is processed, searched with the petroleum finder (the noise
// estimate follows the scan), optionally auto-calibrated against one reference list, written as
// a ".pks" list, analysed into Kendrick series, assigned formulas by the batch Formula
// Calculator (MOLECAL) and written as a Kendrick CSV table beside the data file. Once the first
// file is taken no modal popup is shown until the end message, but the Stop question: the
// messages of the readers, the finder, the calibration and the formula search become lines
// tagged with the file on the standard-I/O window and in the panel's message box.
#pragma once

#include <string>

#include "batch/batch_run.h"
#include "datafiles/scan_params.h"
#include "platform/ui/ui_types.h"

// The name the long-run guard shows while the run is active.
inline constexpr const char* kPetroRunName = "The petroleum batch";

// The petroleum finder on `spectrum` (on the frequency grid) into the empty peak-value panel
// `panel` and, in the auto-calibration mode, the top of the visible peak list: one range
// [low, high] (exchanged when low > high), peak limit sn_factor x the moving noise estimate in
// S/N mode, rejection_threshold as the segment test's limit, the scale factor of the panel's
// SCALE. `second_sn` is not used. Stores the records and their count in the spectrum and the
// largest intensity in *max and batch_range_max. 0 after a range without points ("Operator
// Error" / "Incorrect Mass Range": nothing stored, *max unchanged). With diagnostics the
// estimates are printed, and the standard-I/O window is cleared and hidden at the end.
int BatchFindPeaksExt(ScanParams* spectrum, float* max, int panel, double low, double high,
                      float sn_factor, float second_sn, float rejection_threshold, double min_width,
                      int sn_mode, int diagnostics);

// Batch menu item 34: with the main window's PETRO box on, loads the panel and the batch
// Formula Calculator (hidden) and shows the panel; otherwise nothing.
MenuCallbackFn BatchPetroCallback;

CtrlCallbackFn StartPetroBatch;
CtrlCallbackFn CancelPetroBatch;
CtrlCallbackFn StopPetroBatch_callback;
CtrlCallbackFn AutocalPetro_Callback;
CtrlCallbackFn RescalePetro_Callback;
CtrlCallbackFn UserCal_Callback;
CtrlCallbackFn UpdateFormCalc_calback;
CtrlCallbackFn ContinueBatchPetro_callback;
CtrlCallbackFn RecalPetro_Callback;

// The number of checked boxes among the seven series boxes and User Selected.
int CountCalFilesfromPanel(int panel);
// The built-in list of the first checked series box (in the order 1DBE O2, 3O2, -8Z N1, 4DBE
// SO3, 1DBE SO4, -6Z N1, 2O2) as a path in petro_ref_folder; empty when none is checked.
std::string GetCalFilenamefromPanel(int panel, std::string& path);

// The processing, search and (without auto-calibration) peak list of batch_spectrum, read from
// `path`. Only a transient is handled. The outcome says how far it got; returns the peak count.
int ProcessPetroData(BatchFileOutcome& outcome, int panel, const std::string& path, int autocal,
                     int diagnostics);

// The outcomes of the last run (tests, and the end message).
const BatchRunTally& last_petro_tally();

// Registers the callbacks by name; call once at start-up.
void register_batch_petro_callbacks();
