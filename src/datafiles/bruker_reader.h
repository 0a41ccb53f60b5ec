// The transient of a Bruker XMASS data set. The record gets the fixed acquisition values of the
// one instrument whose data sets are opened here; of the parameter file "acqus", when it sits
// beside "fid", the byte order, the sample type and the size of the transient are honoured.
#pragma once

#include "datafiles/scan_params.h"

#include <string>

// Samples of the transient that the reader makes when no "acqus" tells the size.
inline constexpr int bruker_points = 4194304;
// Data sets written by this program store each sample times this factor (see xmass_writer.h).
inline constexpr double bruker_written_scale = 524288.0;

// What the reader takes from "acqus".
struct BrukerAcquisition {
    bool big_endian = false;    // BYTORDA 1
    bool doubles = false;       // DTYPA 2: 64-bit reals, else 32-bit integers
    long long td = 0;           // TD: values of the transient, 0 when not given
    bool written_here = false;  // ORIGIN names this program's writer: samples are scaled
};

// Reads the JCAMP-DX text of an "acqus" file. False with `error` set for a byte order or sample
// type this reader does not know.
bool parse_bruker_acqus(const std::string& text, BrukerAcquisition& acq, std::string& error);

// Reads "<folder>/fid" into `rec` with the fixed acquisition values.
// Without "<folder>/acqus": little-endian signed 32-bit integers, taken as samples without
// scaling, into bruker_points samples; a shorter "fid" leaves the tail 0, values past
// bruker_points are not read.
// With it: BYTORDA, DTYPA and TD decide the order, type and count; a "fid" shorter than TD is
// read as far as it goes (tail 0) and said on the standard-I/O window with both counts; a data
// set written by this program reads back the samples it was written from.
// A "fid" that cannot be opened, is empty or is no whole number of values, and an "acqus" that
// cannot be used, are reported naming the file. 0, or -1 with rec's samples unchanged.
int Get_Bruker_Data(const std::string& folder, ScanParams* rec);
