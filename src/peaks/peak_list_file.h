// Peak-list files (".pks"): the writers of the live peak list (the reader, which the
// spectrum table's opener uses too, lives with the other readers).
#pragma once

#include <string>

#include "datafiles/peak_list_reader.h"
#include "datafiles/scan_params.h"

// What the writers take besides the spectrum's peak records.
struct PeakListFileOptions {
    double search_low_mz = 0;  // written on the first line
    double search_high_mz = 0;
    float noise_threshold = 0;  // as stored (percentages when relative)
    float peak_threshold = 0;
    double y_ref = 1.0;    // y_max of the current record, 100 % of the relative abundance
    double scale = 1.0;    // scale factor of the scaled abundance
    int mz_decimals = 5;   // decimals of the m/z column
    bool with_sn = false;  // the layout with the S/N column
};

// Rounded resolving power; a width of 0 or a value beyond the int range cannot be written
// as a number of the resolving-power column and is written as 0.
int rounded_resolving_power(double mz, double fwhm);

// The file's text, lines ending in CR LF.
std::string format_peak_list(const ScanParams& spectrum, const PeakListFileOptions& options);
// Writes the file through a temporary file beside it. 0 on success, negative when the file
// cannot be written (an empty path included); the target is then untouched.
int write_peak_list(const std::string& path, const ScanParams& spectrum,
                    const PeakListFileOptions& options);

// The name under which the list of a data file is saved without asking: the data path with
// its last four characters replaced by ".pks"; a packed file "name.Z" gives "name_Z.pks".
std::string automatic_peak_list_name(const std::string& data_path);

// The save commands of the visible peak list. Both refuse (with a message) when `current`
// is not the spectrum whose peaks the list shows, and report a file that cannot be written.
// Beside the data file, under automatic_peak_list_name, without asking:
int save_peak_list_beside_data(const ScanParams* current, const PeakListFileOptions& options);
// Under a name the user chooses ("Print Peaks To File"); a cancelled dialog writes nothing.
int save_peak_list_as(const ScanParams* current, const PeakListFileOptions& options);
