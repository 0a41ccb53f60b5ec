// The user's side of the TAVIX and XMASS writers: File > Save As > Halvoran File and Halvoran
// SED File, and the forms with a given name that the batches call.
#pragma once

#include <string>

struct DataRecord;

// Saves the current transient as a TAVIX data file. With use_name 0 it asks for the file and
// takes the header of the transient's own data file; with use_name 1 it writes `name` under the
// header of the data file of the transient's parent entry, without asking anything: its messages
// then go to the standard-I/O window. 0 when written, 1 when the user cancelled the dialog, -1
// when refused or failed (the reason has been reported).
int SaveasTAVIX(int use_name, const char* name);

// Saves the current processed SED pair as a processed SED (".ftd") file, asking for its name.
void SaveasTAVIX_SEDFT();

// Writes the current spectrum as a Bruker XMASS data set named after `path` (the folder is the
// path less its extension). With `unattended` the messages go to the standard-I/O window. 0 when
// every file was written, -1 when the writer stopped.
int Store_Data_XMASS(const std::string& path, bool unattended = false);

// The current entry a save or an export writes, or null after "No file is currently opened.".
const DataRecord* record_to_save();
