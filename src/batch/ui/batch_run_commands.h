// The general batch run: the Batch menu, the batch panel (BATCH) and its silent-mode progress
// panel (QUIETBATCH), and the conversion of TAVIX files into XMASS data sets. A run works on
// private records, one file at a time; a file that fails is recorded and the run goes on. Once
// the first file is taken no modal popup is shown until the end message: the readers', the
// processing's and the finders' messages become lines tagged with the file on the standard-I/O
// window.
#pragma once

#include <string>

#include "batch/batch_run.h"
#include "datafiles/scan_params.h"
#include "platform/ui/ui_types.h"

// Batch menu items 30 (TAVIX), 31 (Odyssey), 32 (Thermo raw), 35 (Qiv), 36 (TAVIX to XMASS).
MenuCallbackFn MenuBatchCallback;
// Loads and shows the batch panel for batch_files (already chosen and sorted).
void BatchFileProcessing();

CtrlCallbackFn StartBatch;
CtrlCallbackFn CancelBatch;
CtrlCallbackFn RELvABSCallBack;
CtrlCallbackFn QuietBatchCallback;
CtrlCallbackFn FindPeaksCallback;
CtrlCallbackFn ThrashPeaksCallback;
void DimPeakBatchPanel(int on);
void DimThrashBatchPanel(int on);

// The processing, peak search and peak list of batch_spectrum (scan: 0-based scan index of a
// Thermo raw file). The outcome says how far it got.
void ProcessData(BatchFileOutcome& outcome, const std::string& path, int scan, int decimals,
                 int find_peaks, int with_sn);

// The outcomes of the last run or conversion (tests, and the end message).
const BatchRunTally& last_batch_tally();

// Registers the callbacks by name; call once at start-up.
void register_batch_run_callbacks();
