// The summaries of a general batch run, as the run calls them: at its start (while the user is
// there, so a refusal is a "Batch Error" popup and the run does not start), after each file,
// and at its end (also after a stop). Their state is batch_summaries (batch_state.h).
#pragma once

#include <string>
#include <vector>

#include "batch/batch_summaries.h"
#include "datafiles/scan_params.h"

// What the summaries take from the batch panel, read once when a run starts.
struct BatchSummarySettings {
    bool find_max = false;                // "Find Max Peak" (control 28)
    bool with_stats = false;              // "Include Stats" (26)
    MaxPeakOptions options;               // "Include S/N" (27), "Include Frequency" (24)
    std::vector<BatchMassRange> regions;  // rows 1 .. control 20 of the include table (18)
};
BatchSummarySettings read_batch_summary_settings(int panel);

// ---- start of a run ----------------------------------------------------------------------
// Each returns 0 to go on, -1 when the run must not start (told in a popup). A refusal after an
// earlier step opened summaries should be followed by discard_batch_summaries().

// "Find Max Peak": asks for the summary file and writes its header. A cancelled dialog leaves
// the run without that summary (the maxima are still searched for the statistics). Refused
// without include regions, for a file that cannot be created, or one that is an input file.
int start_max_peak_summary(const BatchSummarySettings& settings,
                           const std::vector<std::string>& files);
// Auto-calibration: asks for the reference list (into batch_reference_masses) and opens the
// five summaries in the folder of the first file. Refused when no list is chosen, it holds no
// mass, or a summary cannot be created or is an input file.
int start_autocal_summaries(const std::vector<std::string>& files);
// "Include Stats": the file groups of the run.
void start_file_groups(const BatchSummarySettings& settings, const std::vector<std::string>& files);

// ---- per file ----------------------------------------------------------------------------

// The five rows of a calibrated file (for a Thermo raw file of each scan).
void write_autocal_summary_rows(const AutocalSummaryRows& rows);
// The file's regions prepared before it is read.
void prepare_file_regions();
// After the search (and calibration) of a TAVIX or Qiv file: each region's highest peak, the
// file's group into spectrum.file_group and its maxima stored in the group.
void search_file_maxima(ScanParams& spectrum, const std::string& path);
// The file's row of the maximum-peak summary (for every file, searched or not).
void write_max_peak_row(const std::string& path);

// ---- end of a run ------------------------------------------------------------------------

// The group statistics (with "Find Max Peak" and "Include Stats"), then every summary closed:
// each replaces its target now. Returns 0, or -1 when one could not be written (logged; its
// target is as it was).
int finish_batch_summaries();
// A run that does not start: the summaries opened so far are dropped, their targets untouched.
void discard_batch_summaries();
