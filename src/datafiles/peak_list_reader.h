// The reader of peak-list files (".pks"): a saved list becomes a stick spectrum with its peak
// records, so that it can be viewed and worked on like a list just found.
#pragma once

#include <string>

#include "datafiles/scan_params.h"

// Reads a peak list into `record` as a stick spectrum (domain 3) with one PeakRecord per
// row (flag -1) and stores the path it read in record->path. A path that ends in ".Z" (a packed
// scan) is changed in place to the "_Z.pks" list kept beside it; any other path is read as
// given. 0 on success; -1 (with a message, record untouched) when the file cannot be read, holds
// a line longer than 64 KiB, or needs more memory than there is.
int Get_Tavix_Peak_List(std::string& path, ScanParams* record);
