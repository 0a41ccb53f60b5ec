// The user's side of the trace exports: File > Save As CSV, Binary and Binary (XY), the wave-file
// command, and the Stop button of the general batch panel.
#pragma once

#include "platform/ui/ui_types.h"

// The outcome of an export command besides the statuses of the writers (trace_exports.h).
inline constexpr int export_cancelled = 1;  // the user cancelled a dialog or a question

// Exports the current spectrum whole, whatever its window shows. With use_name 0 it asks for
// the file (mode 0 CSV, 1 binary after the "Scale Factor" prompt, 2 XY binary ending ".bin")
// and tells the user when the file cannot be written. With use_name 1 it writes `name` without
// asking anything, as the batches need: a failure is reported to the standard-I/O window.
// Returns 0 when written, export_cancelled, or a negative status.
int SaveRawSpectrum(int use_name, const char* name, int mode);

// Asks for a ".wav" file and writes the samples as sound; `path` (the data file's) is not used.
// No samples, or a file that cannot be written, is reported.
void MakeWavFile(const float* samples, int count, const char* path);

// The main menu's wave-file item: the current spectrum's samples, or "No file is currently
// opened.".
void save_wave_file_command();

// The batch panel's Stop button: the answer to its question becomes stop_batch (1 yes, 0 no).
CtrlCallbackFn StopBatch_Callback;

// Binds the callbacks above, and the frequency data file's menu item, by their resource names.
void register_datafiles_callbacks();
