// Saving the Kendrick records as a CSV table: the writer that the Kendrick list's save buttons,
// the petroleum batch and the remote job call, with the settings it takes from the peak search,
// the peak-value lists and the current spectrum.
#pragma once

#include "datafiles/scan_params.h"

#include <string>

// Writes the program's Kendrick lists as a CSV table in `layout` (kendrick_export.h), header and
// peaks from `spectrum` (a copy of the caller's). autoName 0 asks for the name ("Print Peaks To
// File"); 1, 2 and 3 name it after `dataPath` ("_preprocessed.csv", "_processed.csv",
// "_save3.csv"; other values: the path less its last four characters) and put the name into
// *nameOut. 0 when written, -1 when the dialog was cancelled, -2 when the file could not be
// created or `dataPath` is too short to name one ("File Error", a standard-I/O line while a
// remote job runs). `verbose` has no effect.
int SaveKendrick(int autoName, const std::string& dataPath, const ScanParams& spectrum, int verbose,
                 std::string* nameOut, int layout);

// The Kendrick list's Save Absolute (layout 0), Save 3 (2) and Save (1): a file the user names
// (".csv" added to a name typed without an extension), header and rows from the spectrum
// analysed, whichever window is current. Refused ("Operator Error") when that spectrum is not
// open.
int kendrick_save_command(int layout);
