// The transient of a Bruker XMASS data set. The parameter files are not read: the record gets
// the fixed acquisition values of the one instrument whose data sets are opened here.
#pragma once

#include "datafiles/scan_params.h"

#include <string>

// Samples of the transient that the reader makes, whatever "fid" holds.
inline constexpr int bruker_points = 4194304;

// Reads "<folder>/fid" (little-endian signed 32-bit integers, taken as samples without scaling)
// into `rec` with the fixed acquisition values; a shorter "fid" leaves the tail 0, values past
// bruker_points are not read. A "fid" that cannot be opened, is empty or is no whole number of
// 32-bit values is reported naming the file. 0, or -1 with rec's samples unchanged.
int Get_Bruker_Data(const std::string& folder, ScanParams* rec);
