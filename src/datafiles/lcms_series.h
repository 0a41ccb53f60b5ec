// LC-MS series: one data file per scan, each with its peak list ("scan.Z" beside
// "scan_Z.pks"). A series becomes a chromatogram, one point per scan: the scan's detection
// time and the summed abundance of its peaks.
#pragma once

#include <string>
#include <vector>

#include "datafiles/scan_params.h"

// The peak list kept beside a scan's data file: a name ending in ".Z" ends in "_Z.pks"
// instead; any other name is the list itself.
std::string lcms_list_name(const std::string& scan_path);
// The data file of a scan's peak list: a name ending in "_Z.pks" ends in ".Z" instead; any
// other name is returned as it is.
std::string lcms_scan_name(const std::string& list_path);

// An m/z window, limits included, lo <= hi.
struct MzWindow {
    double lo = 0;
    double hi = 0;
};

// One scan's list, summed.
struct LcmsScanSum {
    bool has_time = false;  // line 4 holds the detection time
    double time = 0;        // seconds
    double abundance = 0;   // the rows' abundances (within the window, when one was given)
    int rows = 0;           // rows read, in the window or not
    bool marker = false;    // the list has the centre-of-mass line
};

// Reads one scan's peak list, in the layout that its line 5 shows; at most the line-1 count
// of rows are read. False when the file cannot be read.
bool sum_lcms_scan_list(const std::string& list_path, const MzWindow* window, LcmsScanSum& out);

// Sums every list of a series into `times` (the list's detection time, or its index when it
// has none or cannot be read) and `sums` (0 for a list that cannot be read). Returns the
// lists that could not be read, in order.
std::vector<std::string> sum_lcms_series(const std::vector<std::string>& list_paths,
                                         const MzWindow* window, std::vector<double>& times,
                                         std::vector<float>& sums);

// One message that names the lists of a series that could not be read (nothing when none).
void report_unread_lcms_lists(const std::vector<std::string>& lists);

// Reads the first `count` peak lists of `lists` into `record` as a chromatogram (domain 4):
// x_axis the scans' times, data their summed abundances, lc_files their data files (".Z"
// names), path the first of them. A list that cannot be read keeps its point (0 at its
// index) and is named in one message. 0; -1 (with a message, record untouched) when there
// is nothing to read.
int Get_Tavix_Lcms_Data(int count, const std::vector<std::string>& lists, ScanParams* record);
