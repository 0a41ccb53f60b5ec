// Thermo (Xcalibur) raw files. Their own format can only be read by Thermo's server, which does
// not run here, so a raw file is read through its mzML conversion: "run.raw" is read from
// "run.mzML" (any case of the ending) in the same folder, and a chosen ".mzML" file directly.
// Scan numbers are those of the conversion's spectrum ids ("scan=N").
#pragma once

#include "datafiles/scan_params.h"

#include <string>

// The mzML file that stands for `path`: for a name ending in ".raw" (any case) the ".mzML" file
// of the same name beside it, empty when there is none; any other path as it is.
std::string mzml_conversion_path(const std::string& path);

// The number of scans (spectra) the file holds, whatever their numbers; 0 when nothing can be
// read, with the reason on the standard-I/O window (batch runs call it and must not stop on a
// popup) and in `why` when given.
int GetNumberFilesinRaw(const std::string& path, std::string* why = nullptr);

// Reads one scan into `record` as a spectrum with its own m/z axis: every field at its default,
// domain 5, points the scan's length, x_axis its m/z values (ascending), data its intensities.
// `scan` 0 asks the user to choose when the file holds more than one scan ("Xcalibur RAW file
// contains Multple Files : Please Select One", naming the scan numbers when they are not
// 1..N); a file of one scan opens at once; an answer naming no scan reads the first after
// saying so. 0 on success; -1 after a message when no conversion is beside the raw file, the
// scan does not exist, an array is missing or encoded in a way that cannot be read, or the
// user cancels the scan prompt (no message then). path and source_kind are left alone.
int Get_Xcalibur_Data(const std::string& path, ScanParams* record, int scan);
