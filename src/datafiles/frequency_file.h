// Frequency data files (".hfd"): a processed spectrum on its frequency grid with its calibration
// and phase terms, so that it opens again without processing the transient.
#pragma once

#include "datafiles/scan_params.h"

#include <cstdio>
#include <string>

// StoreHFDFile's results besides 0 (every point written).
inline constexpr int hfd_short_write = -1;    // the file could not be written whole
inline constexpr int hfd_not_frequency = -2;  // the record is no frequency spectrum

// Writes `rec` (domain 1 or 2) to `path`: the text header with CR LF line ends, then `points`
// 32-bit reals of its data. The file is written beside `path` under a temporary name and
// renamed over it only when whole, so a failed write leaves an existing file as it was.
// "Phased: " records the phasing mode at the time of writing.
int StoreHFDFile(const ScanParams& rec, const std::string& path);

// The ".hfd" name of a data file: its file name cut at the first ".dat", then at the first
// ".new", with ".hfd" appended. Only the file name is cut, never a folder of its path.
std::string hfd_path_for(const std::string& data_path);

// A real as "Bandwidth: " and its kin are written: the shortest fixed notation (never an
// exponent) that reads back to the same double.
std::string hfd_real_text(double value);

// Reader of a "Halvoran Frequency Datafile v1.0": `file` is open for binary reading after the
// first line and is closed in every case. 0, or -1 after the user has been told why. The
// record is a spectrum on the frequency grid shown against m/z (domain 2), calibration law 0.
int Get_Tavix_Frequency_Data_v10(std::FILE* file, ScanParams* rec);
// The same reader for the second read of a dual file.
int Get_Tavix_Frequency_Data_v10_SED(std::FILE* file, ScanParams* rec);
