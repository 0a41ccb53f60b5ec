/*
 * Defines the batch runs' shared globals with their start-up values and restores them in
 * reset_batch_state, whose assignments mirror these initializers so that a later run starts as the
 * first one did.
 */
#include "batch/batch_state.h"

#include "platform/base/files.h"

double batch_scale = 1.0;
float batch_peak_threshold = 2.0f;
int batch_autocal = 0;
float batch_range_max = 0;
ScanParams* batch_spectrum = nullptr;
int batch_panel = 0;
std::vector<double> batch_reference_masses;
BatchSummaryState batch_summaries;
int batch_file_type = 0;
std::vector<std::string> batch_files;
int batch_find_peaks_on = 1;
float batch_spectrum_max = 0;
int quietbatch_panel = 0;
bool batch_running = false;
bool batch_stop_question_pending = false;
std::optional<BatchSearchSettings> batch_run_search_settings;
std::vector<std::string> hd_files;
bool hd_running = false;
bool hd_stop_pending = false;
int hd_silent = 0;
int quiethd_panel = 0;
int hd_results_panel = 0;
float petro_cal_sn = 10.0f;
float petro_peak_sn = 10.0f;
int petro_batch_mode = 0;
int batchpetro_panel = 0;
bool petro_running = false;
bool petro_stop_pending = false;
// Built once during static initialization from the program folder; reset_batch_state leaves it,
// and the petroleum thresholds, mode, panel and running flags above it, as they are.
std::string petro_ref_folder = join_path(program_folder(), "petro ref files");
std::uint32_t body_limits = 0;
int pdaemon_panel = 0;
JobScan petro_job_scan;
bool petro_job_running = false;
bool petro_daemon_exit_pending = false;
int coadd_stop = 0;
int add_panel = 0;
int qiv_stop = 0;
int qiv_panel = 0;
int qiv_source = -1;
int qiv_source_points = 0;
RemoteJobSite remote_job_site;
std::string remote_class;
int pdravo_panel = 0;
std::optional<RemoteJobFileRead> remote_job_file_read;

void BatchSummaryState::reset()
{
    // Each summary's staging file is dropped without a commit, so a run that is reset never
    // replaces a summary target.
    for (BatchSummaryFile& f : autocal)
        f.discard();
    max_peak.discard();
    find_max = false;
    with_stats = false;
    max_options = {};
    region_bounds.clear();
    regions.clear();
    // Assigning a fresh FileGroups also empties its key index and sets its region count back to 0.
    groups = {};
}

void reset_batch_state()
{
    batch_scale = 1.0;
    batch_peak_threshold = 2.0f;
    batch_autocal = 0;
    batch_range_max = 0;
    // A BatchSpectrumScope that is still alive after this puts back its saved pointer when it
    // ends.
    batch_spectrum = nullptr;
    batch_panel = 0;
    batch_reference_masses.clear();
    batch_summaries.reset();
    batch_file_type = 0;
    batch_files.clear();
    batch_find_peaks_on = 1;
    batch_spectrum_max = 0;
    quietbatch_panel = 0;
    batch_running = false;
    batch_stop_question_pending = false;
    batch_run_search_settings.reset();
    hd_files.clear();
    hd_running = false;
    hd_stop_pending = false;
    hd_silent = 0;
    quiethd_panel = 0;
    hd_results_panel = 0;
    coadd_stop = 0;
    add_panel = 0;
    qiv_stop = 0;
    qiv_panel = 0;
    qiv_source = -1;
    qiv_source_points = 0;
    body_limits = 0;
    // The default site has an empty root, so no remote job runs until the daemon fills the site in
    // again.
    remote_job_site = RemoteJobSite{};
    remote_class.clear();
    pdravo_panel = 0;
    remote_job_file_read.reset();
    pdaemon_panel = 0;
    petro_job_scan = JobScan();
    petro_job_running = false;
    petro_daemon_exit_pending = false;
}
