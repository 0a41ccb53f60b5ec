// Bruker XMASS data sets written from a TAVIX transient, so that Bruker software can open it: a
// folder named after the data file with the transient ("fid") and the JCAMP-DX parameter files
// of one fixed acquisition, in which only the calibration, bandwidth and size are the record's.
#pragma once

#include "datafiles/scan_params.h"

#include <cstdint>
#include <string>

// The values that the parameter files take from the record, as printed there.
struct XmassComputed {
    std::string ml1;     // A in single precision, "%f"
    std::string ml2;     // -B / ML1
    std::string fr_low;  // A/3000 + B/A: the frequency of m/z 3000
    std::string mw_low;  // ML1 / (ML2 + bandwidth)
    std::string sw_h;    // the bandwidth, "%f"
    std::string td;      // the point count
};
XmassComputed xmass_computed_values(const ScanParams& rec);

// The text of the parameter files: `which` is "acqu", "acqus", "proc" or "procs".
std::string xmass_parameter_file(const std::string& which, const XmassComputed& values);

// One sample as stored in "fid": the sample times 524288 in single precision, rounded to the
// nearest integer and held within the 32-bit range (not-a-number gives 0).
std::int32_t xmass_fid_value(float sample);

// Writes `rec` as the XMASS data set of the data file `path`: the folders base, base/1,
// base/1/pdata and base/1/pdata/1 (base is the path less its last 4 characters), then
// base/1/acqu, acqus, fid and SPTYPE, then base/1/pdata/1/proc and procs. Every file appears
// only once written whole. Messages go to popups, or to the standard-I/O window when
// `unattended`. 0 when every file was written, -1 when the writer stopped or a file failed.
int write_xmass_data_set(const std::string& path, const ScanParams& rec, bool unattended = false);
