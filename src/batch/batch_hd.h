// The H/D-exchange batch's own rules: which files of a folder tree it takes and in what order,
// the lines of its lookup table, the report it writes and the targets it reads from the first
// worksheet of a workbook. Plain functions; the panels live in batch/ui/batch_hd_commands.
#pragma once

#include <string>
#include <vector>

#include "batch/xlsx_sheet.h"

// One target: an m/z window, a charge range, a tolerance, the terminus counts and a label.
struct HdTarget {
    double min_mz = 100.0;
    double max_mz = 200.0;
    int min_charge = 1;
    int max_charge = 1;
    double tolerance = 2.0;  // percent
    int n_terminus = 1;
    int c_terminus = 1;
    std::string label;
};

// The file kinds of the tree: TAVIX files (".Z" archives) or Thermo raw files (kind 4).
inline constexpr int hd_kind_tavix = 0;
inline constexpr int hd_kind_thermo = 4;

// The pattern of the files taken: "*.Z" for TAVIX files, "*.RAW" for raw files to be searched,
// "*_RAW_????.pks" for their earlier peak lists; "" when neither kind is chosen.
std::string hd_file_pattern(bool tavix, bool xcalibur, bool pick);
// The pattern matched in any letter case ('*' any run, '?' one character).
bool hd_name_matches(const std::string& name, const std::string& pattern);

// The scan number of a file name: the number right after "scan" (any letter case).
bool hd_scan_number(const std::string& name, int& number);

struct HdListOptions {
    std::string pattern;
    bool selected_only = false;  // "Selected Scans only": scan numbers from first to last
    int first = 6;
    int last = 10;
};

struct HdFileList {
    std::vector<std::string> files;         // full paths, in folder-listing order
    std::vector<std::string> without_scan;  // files that name no scan ("Selected Scans only")
};

// The first-level folders of the top folder, by name (their count is what "Load HD Directory"
// shows).
std::vector<std::string> getNumDir(const std::string& top);
// The files of one second-level folder that match.
HdFileList getNumFilesExt(const std::string& folder, const HdListOptions& options);
// One traversal of the tree: the first `folders` first-level folders of `top`, every folder in
// each, the matching files in those.
HdFileList BuildFileList(const std::string& top, int folders, const HdListOptions& options);
// The number of files BuildFileList takes.
int GetNumFiles(const std::string& top, int folders, const HdListOptions& options);

// The order of the run: the last four characters of the first-level folder name, then of the
// second-level folder name, then of the file name, each compared as plain characters.
bool hd_path_before(const std::string& a, const std::string& b);
// Orders the list by neighbour exchanges with that comparison (equal paths keep their order).
void SortFileList(std::vector<std::string>& files);

// The lookup-table line of a target (label and value of a LOOKUP list item).
std::string hd_lookup_line(const HdTarget& target);
// The first five numbers of a lookup line: m/z window, charges, tolerance. False when the line
// does not hold them.
bool parse_hd_lookup_line(const std::string& line, HdTarget& target);

// The HDX report: its header lines for the target, then one row per result (the texts of a
// result's ten columns joined by ","), then an empty line. '\n' line ends, as written.
std::string hd_report_text(const HdTarget& target,
                           const std::vector<std::vector<std::string>>& results);

// ---- the exchange found in the peak lists ----

// One peak of a searched list.
struct HdPeak {
    double mz = 0;
    double height = 0;
};

// The isotope envelope of a target in one peak list: its charge, its peaks and their
// height-weighted centre, and the neutral mass of that centre.
struct HdEnvelope {
    int charge = 0;
    int peaks = 0;
    double centroid_mz = 0;
    double neutral_mass = 0;
};

// The envelope of the target's window: its isotope positions out from the highest peak of the
// window, each 1.006174922/z from the centre of the one before and holding every peak within the
// target's tolerance (in percent of the step) of that place, up to the first position without a
// peak; z is the charge of the target's range that spans the most positions (the higher charge
// on a tie, since a lower-charge walk takes every second position of a higher-charge envelope).
// An envelope needs two positions; false when no charge gives one.
bool hd_find_envelope(const std::vector<HdPeak>& peaks, const HdTarget& target,
                      HdEnvelope& envelope);

// What one file showed of one target: the envelope of every scan searched (charge 0 where none
// was found).
struct HdFileFinding {
    std::string path;
    int target = 0;
    std::vector<HdEnvelope> scans;
};

// The rows of the results lists for one target, its files in run order, ten texts each: file
// (its last three path parts), time (the trailing number of the measurement folder's name, else
// that name), scans searched, the deuterons taken up in the first three scans with an envelope,
// their average over every such scan and SD (n - 1), the charges and the mean neutral mass.
// Uptake is the shift of the envelope's neutral mass from the reference, over the D - H mass
// difference. The reference is one mass for every charge: the mean neutral mass of the run's
// first file (its envelopes at whatever charges), which thereby reads 0.00. When that file has
// no envelope the others read "no reference" (their charges and masses still given); a file
// without an envelope reads "not found". A row with a charge the reference file did not show
// names the reference's beside its own ("3 (reference at 2)").
std::vector<std::vector<std::string>> hd_result_rows(const std::vector<HdFileFinding>& findings);

// The targets of a worksheet: columns L and M (m/z window), N (tolerance), O (charge), G (label
// text), from row 3 to the first row whose L or M cell is empty, at most `row_limit` rows.
inline constexpr int hd_sheet_row_limit = 2000;
struct HdSheetItem {
    std::string label;
    double value = 0;
};
struct HdSheetTargets {
    std::vector<HdSheetItem> min_mz, max_mz, error, max_charge, min_charge, sequence;
    std::vector<int> skipped_rows;  // sheet rows whose N or O cell holds no number
};
HdSheetTargets read_sheet_targets(const SheetGrid& grid, int row_limit = hd_sheet_row_limit);
