// The H/D-exchange batch (hd.uir): its panel, the lookup table and its workbook import, the run
// over a folder tree and the HDX report. A run works on private records one file at a time;
// once the first file is taken no modal popup is shown until the end message: the readers', the
// processing's and the finders' messages become lines tagged with the file on the standard-I/O
// window.
#pragma once

#include <string>

#include "batch/batch_hd.h"
#include "batch/batch_run.h"

// Batch menu item 33: shows the H/D panel.
void BatchHDCallback(int menubar, int item, void* callback_data, int panel);

int StartBatchHD(int panel, int control, int event, void* callback_data, int data1, int data2);
int CancelBatchHD(int panel, int control, int event, void* callback_data, int data1, int data2);
int HdStopCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int LoadDirCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int PickHdCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int SelectedCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int RecalibrateCallback(int panel, int control, int event, void* callback_data, int data1,
                        int data2);
int AutoSaveCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int Filetype_Callback(int panel, int control, int event, void* callback_data, int data1, int data2);
int HdRelativeCallback(int panel, int control, int event, void* callback_data, int data1,
                       int data2);
int ScanCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int LookupCallback(int panel, int event, void* callback_data, int data1, int data2);
int AddlookupCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int AddlookuppanelCallback(int panel, int event, void* callback_data, int data1, int data2);
int QuietHDBatchCallback(int panel, int control, int event, void* callback_data, int data1,
                         int data2);
int ResultsCallback(int panel, int control, int event, void* callback_data, int data1, int data2);
int ResultsPanelCallback(int panel, int event, void* callback_data, int data1, int data2);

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
