// The ".pks" peak lists of the batch runs: the list of a file (or of one scan of a Thermo raw
// file) straight from the finder's records, and the list written after auto-calibration from
// the recalibrated value lists. Lines end in CR LF; files are written through a temporary file.
#pragma once

#include <string>
#include <vector>

#include "datafiles/scan_params.h"

// What the writers take besides the spectrum.
struct BatchPeakListOptions {
    double search_low_mz = 0;  // written on the first line
    double search_high_mz = 0;
    float noise_threshold = 0;
    float peak_threshold = 0;  // batch_peak_threshold
    double scale = 1.0;        // batch_scale
    int decimals = 5;          // of the location column (frequency-grid rows)
    bool with_sn = false;      // the header with the SN column (and S/N on grid rows)
};

// The list's name: the data file's name with its last '.' turned into '_' (a name without one
// is kept whole); for a Thermo raw scan (source kind 4) the scan number scan_index + 1 follows
// as "_%04d"; then ".pks".
std::string batch_peak_list_name(const std::string& data_path, int source_kind, int scan_index);
// The auto-calibration list's name: as above without a scan number, for every source kind.
std::string batch_autocal_peak_list_name(const std::string& data_path);

// The text of the list of the finder's records: rows from the last record to the first on the
// frequency grid, in record order (fixed five decimals, no S/N) on an explicit m/z axis. `max`
// is the finder's largest intensity.
std::string format_batch_peak_list(const ScanParams& spectrum, float max,
                                   const BatchPeakListOptions& options);
// The text of the list after auto-calibration: `positions` are the values of the centroid list
// (point positions, in list order: the reverse of the record order); `range_max` is
// batch_range_max.
std::string format_autocal_peak_list(const ScanParams& spectrum,
                                     const std::vector<double>& positions, float range_max,
                                     const BatchPeakListOptions& options);

// Writes a list's text under the name; 0 on success, negative when it cannot be written (the
// target is then untouched).
int write_batch_peak_list(const std::string& path, const std::string& text);
