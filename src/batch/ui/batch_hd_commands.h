// The H/D-exchange batch (hd.uir): its panel, the lookup table and its workbook import, the run
// over a folder tree and the HDX report. A run works on private records one file at a time;
// once the first file is taken no modal popup is shown until the end message: the readers', the
// processing's and the finders' messages become lines tagged with the file on the standard-I/O
// window.
#pragma once

#include <string>

#include "batch/batch_hd.h"
#include "batch/batch_run.h"
#include "platform/ui/ui_types.h"

// Batch menu item 33: shows the H/D panel.
MenuCallbackFn BatchHDCallback;

CtrlCallbackFn StartBatchHD;
CtrlCallbackFn CancelBatchHD;
CtrlCallbackFn HdStopCallback;
CtrlCallbackFn LoadDirCallback;
CtrlCallbackFn PickHdCallback;
CtrlCallbackFn SelectedCallback;
CtrlCallbackFn RecalibrateCallback;
CtrlCallbackFn AutoSaveCallback;
CtrlCallbackFn Filetype_Callback;
CtrlCallbackFn HdRelativeCallback;
CtrlCallbackFn ScanCallback;
PanelCallbackFn LookupCallback;
CtrlCallbackFn AddlookupCallback;
PanelCallbackFn AddlookuppanelCallback;
CtrlCallbackFn QuietHDBatchCallback;
CtrlCallbackFn ResultsCallback;
PanelCallbackFn ResultsPanelCallback;

// The import of a workbook's targets into the lookup table: a file dialog "Import Excel
// Worksheet", then the first sheet read into LOOKUP_2 and turned into lookup lines. A workbook
// that cannot be read is refused with its reason and the lookup table stays as it was.
void Excel();
// The lookup lines from LOOKUP_2's lists, in place of the lookup table's lines.
void getGroupData();

// The run of the files of hd_files (kind 0 TAVIX, 4 Thermo raw) with the panel's settings.
void BeginHDBatchPeaks(int panel, int kind, int count);
// The processing, peak search and peak list of batch_spectrum.
void ProcessHDData(BatchFileOutcome& outcome, int panel, const std::string& path, int pick,
                   int scan);
// Writes the HDX report: to `path` when given, else to the file a dialog asks for (nothing
// written when none is chosen); the targets of lookup line `row` when the table is on. 0 when
// written or nothing was asked, -1 when it could not be written.
int SaveBatchHD(const std::string& path, bool path_given, int row);

// The outcomes of the last run (tests, and the end message).
const BatchRunTally& last_hd_tally();

// Registers the callbacks by name; call once at start-up.
void register_batch_hd_callbacks();
