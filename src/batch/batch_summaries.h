// The summaries of a general batch run, as comma-separated text: five auto-calibration
// summaries with a row per calibrated file, the maximum-peak summary with the highest peak of
// each include region per file, and the statistics of those maxima over groups of related
// files. Formatting and bookkeeping here; each summary is written through a staging file that
// replaces its target only when the run closes it.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/batch_autocal.h"
#include "batch/batch_peak_search.h"
#include "datafiles/scan_params.h"
#include "platform/base/files.h"
#include "platform/base/no_copy.h"

// A CSV field: as it is, or quoted (quotes doubled) when it holds a comma, a double quote or a
// line break.
std::string csv_field(const std::string& text);

// ---- auto-calibration summaries ----------------------------------------------------------

// The five files, in the folder of the run's first file.
inline constexpr const char* autocal_summary_names[5] = {
    "Total_Abundance.csv", "A_Term.csv", "B_Term.csv", "Mass_Accuracy.csv", "Abundance.csv"};
enum AutocalSummary {
    summary_total_abundance,
    summary_a_term,
    summary_b_term,
    summary_mass_accuracy,
    summary_abundance
};

// One file's rows in the five summaries, lines ended. `items` are the peak-value rows after the
// calibration (their m/z the list's labels), `result` what the calibration did with them.
struct AutocalSummaryRows {
    std::array<std::string, 5> text;
};
AutocalSummaryRows autocal_summary_rows(const std::string& path,
                                        const std::vector<BatchListItem>& items,
                                        const AutocalResult& result);

// ---- maximum-peak summary ----------------------------------------------------------------

// One include region of one file: its highest peak.
struct MaxPeakRegion {
    double max = -1;  // height; -1 when the region holds no peak
    double mz = 0;
    double low = 0;
    double high = 0;
    double sn = 0;    // with "Include S/N"
    double freq = 0;  // with "Include Frequency"
};

struct MaxPeakOptions {
    bool with_sn = false;    // "Include S/N"
    bool with_freq = false;  // "Include Frequency"
};

// The regions of a file before its search, from the include table's rows.
std::vector<MaxPeakRegion> prepare_max_peak_regions(const std::vector<BatchMassRange>& include);

// Each region's highest peak of the spectrum's records (bounds inclusive; a strictly higher
// peak replaces, so the earlier record keeps a tie). positions_are_points: the records hold
// point positions (the grid finder's auto-calibration mode), converted by the spectrum's law.
void search_max_peaks(std::vector<MaxPeakRegion>& regions, const ScanParams& spectrum,
                      bool positions_are_points, const MaxPeakOptions& options);

// The header line and one file's row, lines ended. The frequency columns come only with S/N.
std::string max_peak_header(int regions, const MaxPeakOptions& options);
std::string max_peak_row(const std::string& path, const std::vector<MaxPeakRegion>& regions,
                         const MaxPeakOptions& options);

// ---- file groups -------------------------------------------------------------------------

struct FileGroup {
    std::string key;
    int members = 0;  // files of the run with this key
    int filled = 0;   // members whose maxima were stored
    // Per region (index r), and per stored member k at k * R + r.
    std::vector<double> sn_sdev, sn_mean, sn_values;
    std::vector<double> mz_sdev, mz_mean, mz_values;
    std::vector<double> freq_sdev, freq_mean, freq_values;  // with "Include Frequency" only
};

// A file's group: its path up to its last '_' (the whole path without one).
std::string file_group_key(const std::string& path);

struct FileGroups {
    int regions = 0;
    bool with_freq = false;
    std::vector<FileGroup> groups;  // in order of first appearance
    std::unordered_map<std::string, int> index;

    // The groups of a run's files, their arrays zeroed.
    void build(const std::vector<std::string>& files, int region_count, bool frequency);
    // The group of a path, -1 when it belongs to none.
    int find(const std::string& path) const;
    // Stores the maxima of one searched member of group g.
    void store(int g, const std::vector<MaxPeakRegion>& maxima);
    // Mean and sample standard deviation (n - 1; 0 for one value) per region over the stored
    // members; 0 for a group with none stored.
    void compute();
};

// An empty line, the statistics header and a row per group, lines ended (compute() first).
std::string group_statistics_text(const FileGroups& groups);

// ---- summary files -----------------------------------------------------------------------

// A summary being written: a staging file beside the target, which replaces the target when the
// summary is closed. Nothing of an earlier file of that name is lost before then.
class BatchSummaryFile : NoCopy {
public:
    BatchSummaryFile() = default;
    ~BatchSummaryFile();

    // Creates the staging file; false when it cannot be created.
    bool open(const std::string& target);
    bool is_open() const;
    const std::string& target() const { return target_; }
    // Appends text; false once a write failed.
    bool write(const std::string& text);
    // Renames the staging file over the target; 0 on success, negative when the summary could
    // not be written (the target is then as it was). Closing a closed summary does nothing.
    int close();
    // Drops the staging file, leaving the target as it was.
    void discard();

private:
    std::unique_ptr<AtomicFileWriter> writer_;
    std::string target_;
    bool failed_ = false;
};

// True when two paths name one existing file.
bool same_existing_file(const std::string& a, const std::string& b);
// The first of `files` that `target` names, or "" when it names none of them.
std::string input_named_by(const std::string& target, const std::vector<std::string>& files);
