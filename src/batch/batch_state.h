// The batch runs' state, in one place: the settings a run copies from its panel, the record of
// the file being worked on and the largest intensity of the last range searched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_peak_search.h"
#include "batch/batch_summaries.h"
#include "batch/job_scan.h"
#include "datafiles/scan_params.h"
#include "platform/base/no_copy.h"

// Scale factor of the "scaled abundance" values of the batch lists (BATCH control SCALE).
extern double batch_scale;
// Peak threshold of the batch panels (the interactive threshold is not used by a batch).
extern float batch_peak_threshold;
// 1 while a run auto-calibrates each file: the finders then keep point positions.
extern int batch_autocal;
// The largest intensity of the last range the grid finder searched.
extern float batch_range_max;
// The record of the file a batch works on; null between files. Not owned here: a
// BatchSpectrumScope sets it for the work on one file or scan.
extern ScanParams* batch_spectrum;

// Points batch_spectrum at `sp` for its lifetime (the work on one file or scan) and back at what
// it pointed at before when it ends, also when that work throws: the record lives on the stack.
class BatchSpectrumScope : NoCopy {
public:
    explicit BatchSpectrumScope(ScanParams& sp) : previous_(batch_spectrum)
    {
        batch_spectrum = &sp;
    }
    ~BatchSpectrumScope() { batch_spectrum = previous_; }

private:
    ScanParams* previous_;
};
// The general batch panel (batch.uir BATCH), 0 while not loaded.
extern int batch_panel;

// The reference masses the run in hand calibrates against (at most 100).
extern std::vector<double> batch_reference_masses;

// The summaries of the run in hand and what they need from file to file.
struct BatchSummaryState {
    BatchSummaryFile autocal[5];  // in the order of autocal_summary_names
    BatchSummaryFile max_peak;    // not open when no file was chosen
    bool find_max = false;        // "Find Max Peak": the files' maxima are searched
    bool with_stats = false;      // "Include Stats"
    MaxPeakOptions max_options;
    std::vector<BatchMassRange> region_bounds;  // the include table's rows
    std::vector<MaxPeakRegion> regions;         // of the file in hand
    FileGroups groups;

    // Drops every summary (their targets stay as they were) and forgets the run.
    void reset();
};
extern BatchSummaryState batch_summaries;

// The general batch run.
// The kind of the chosen files (menu item): 0 TAVIX, 1 Odyssey, 4 Thermo raw, 5 TAVIX to
// XMASS, 7 Qiv converted binary.
extern int batch_file_type;
// The chosen files, sorted by name; emptied when the run ends or is cancelled.
extern std::vector<std::string> batch_files;
// "Find Peaks" of the run in hand.
extern int batch_find_peaks_on;  // (the finder itself is batch_find_peaks)
// The largest intensity the finder met in the file (or scan) in hand.
extern float batch_spectrum_max;
// The silent-mode progress panel (batch.uir QUIETBATCH), 0 while not loaded.
extern int quietbatch_panel;
// True from the start of a run (or conversion) to its end.
extern bool batch_running;
// The batch panel's close box was pressed during the run, or its Stop button while a file was in
// hand: the Stop question is asked when the run is between files or scans, never inside a file's
// work (where a question is not asked).
extern bool batch_stop_question_pending;
// The finders' settings a run fixed at its start; without them the finders read the panel.
extern std::optional<BatchSearchSettings> batch_run_search_settings;

// The H/D-exchange batch.
// The files of its last start, in run order; kept after the run.
extern std::vector<std::string> hd_files;
// True from the start of an H/D run to its end.
extern bool hd_running;
// Its Stop (or close box) was pressed: asked about between files.
extern bool hd_stop_pending;
// "Silent" of the run in hand, and its progress panel (hd.uir QUIETHD, 0 while not loaded).
extern int hd_silent;
extern int quiethd_panel;
// The results panel of the last start (hd.uir RESULTS), 0 while not loaded.
extern int hd_results_panel;

// Co-adding (Add Spectra) and segmented processing (Qiv Special).
// The co-add's stop request: the answer to its Stop question.
extern int coadd_stop;
// The co-add's progress panel (batch.uir ADD), 0 while not loaded.
extern int add_panel;
// The segment run's stop request.
extern int qiv_stop;
// The segment panel (batch.uir QIV), 0 while not loaded.
extern int qiv_panel;
// The entry whose transient the panel cuts (current when it opened) and its point count then;
// -1 and 0 while no panel is open.
extern int qiv_source;
extern int qiv_source_points;

// The petroleum batch.
// Calibrant Threshold (S/N): the finder's S/N factor and the calibrants' S/N minimum.
extern float petro_cal_sn;
// PeakThreshold (S/N): passed to the finder, which does not use it.
extern float petro_peak_sn;
// The main window's PETRO box as the menu item last read it.
extern int petro_batch_mode;
// The petroleum batch panel (batchpetro.uir BATCHPETRO), 0 while not loaded.
extern int batchpetro_panel;
// True from the start of a petroleum run to its end.
extern bool petro_running;
// Its Stop (or close box) was pressed: asked about between files.
extern bool petro_stop_pending;
// The folder of the built-in reference lists: "petro ref files" in the program folder.
extern std::string petro_ref_folder;

// The remote jobs' heteroatom-class filter: its reference word (body_filter.h), set up once
// per job and raised by the verdicts after it.
extern std::uint32_t body_limits;
// The remote petroleum jobs. (`remote_job_running` lives with the shell's state: the formula
// panels the job drives read it too.)
// The site's job folders. Every job folder lies below `root`, which stands in for the drive the
// submission client shares; below each folder every user has a sub-folder of that user's name.
// The daemon fills it from the site's settings; jobs never choose a folder or a user.
struct RemoteJobSite {
    std::string root;                      // empty: not configured, no job runs
    std::string input = "Petro Incoming";  // jobs arrive in root / input / user
    std::string output = "Processed Petro";
    std::string fail = "Petro Failed";
    std::vector<std::string> users;  // the USER ring's entries, in order
};
extern RemoteJobSite remote_job_site;
// The heteroatom class of the job's calibration series, as the candidate list writes it (blank
// and escape included); empty outside a job.
extern std::string remote_class;
// The remote-job panel (remote.uir PDRAVO), 0 while not loaded.
extern int pdravo_panel;
// The job file Petro Daemon read the settings of the job in hand from: its path, its bytes and
// the file they came from, so that the job moves that very file. Empty between jobs and for a
// job run without the daemon.
struct RemoteJobFileRead {
    std::string path;
    std::string text;
    FileIdentity identity;
    unsigned mode = 0;  // its permission bits
};
extern std::optional<RemoteJobFileRead> remote_job_file_read;

// Petro Daemon: its status panel (petro.uir PDAEMON, 0 while not loaded), the scan of the input
// folders with the jobs it will not take again (kept while the daemon runs), whether a job is in
// hand, and an exit asked for during the job.
extern int pdaemon_panel;
extern JobScan petro_job_scan;
extern bool petro_job_running;
extern bool petro_daemon_exit_pending;

// Back to the start-up values. The panel is not discarded: discard it first.
void reset_batch_state();
