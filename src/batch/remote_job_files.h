// The files of a remote petroleum job: the job's names and folders, checked because submitters
// choose them; the moves of its inputs into the output or fail folder; its error report and its
// peak list.
#pragma once

#include <string>

#include "batch/batch_state.h"
#include "datafiles/scan_params.h"

// The job's result codes (0 success).
inline constexpr int kJobUnreadable = -1;      // the data file could not be read
inline constexpr int kJobNoClass = -2;         // no allowed calibration class
inline constexpr int kJobRefused = -5;         // the job's name, user or files were refused
inline constexpr int kJobPhaseFailed = -6;     // the phase optimisation failed
inline constexpr int kJobNotWritten = -7;      // a requested result file was not written
inline constexpr int kJobNotMoved = -8;        // the inputs could not be moved: taken again
inline constexpr int kJobBusy = -9;            // another long run held the program
inline constexpr int kJobNotchOutside = -10;   // an exclusion notch below the search range
inline constexpr int kJobNotCalibrated = -11;  // the calibration series gave no calibration
inline constexpr int kJobNoiseHigh = -44;      // the noise above the peak threshold

// The folders and names of one job: each base is root / folder / user / name.
struct RemoteJobBases {
    std::string name;  // FILENAME less its ".dat"
    std::string user;
    std::string output;
    std::string input;
    std::string fail;
};

// A job's data-file name is a bare name ending in ".dat": no '/', '\', "..", control character,
// at most 255 bytes, something before the extension.
bool remote_job_file_name_ok(const std::string& file_name);
// The user is one of the site's users, and a bare name itself.
bool remote_job_user_ok(const RemoteJobSite& site, const std::string& user);
// The job's bases. False, with the reason in `why`, when the site has no root, the name or the
// user is refused, or a base does not lie below its folder, or one of the user's three job
// folders leads outside the root (remote_job_folder_inside).
bool remote_job_bases(const RemoteJobSite& site, const std::string& file_name,
                      const std::string& user, RemoteJobBases& out, std::string& why);
// True when `folder`, with every link in it followed (the part that exists; a part still to be
// made adds nothing), lies below the root, itself resolved the same way. A job folder that is a
// link, or lies in one, leading elsewhere is no job folder.
bool remote_job_folder_inside(const std::string& root, const std::string& folder);
// The user's input, output and fail folders: root / folder / user.
std::string remote_job_user_folder(const RemoteJobSite& site, const std::string& folder,
                                   const std::string& user);
// True for a regular file that is not a symbolic link.
bool remote_job_input_ok(const std::string& path);

// The job name as a refused job's report names it: every character but letters, digits, '.',
// '_' and '-' replaced by '_', the ".dat" left off, at most 200 bytes.
std::string cleaned_job_name(const std::string& file_name);
// Where a refused job's report goes: root / fail / user / cleaned name; empty when the site has
// no root, the user is not one of its users or the user's fail folder leads outside the root
// (the refusal is then only logged).
std::string refused_job_fail_base(const RemoteJobSite& site, const std::string& file_name,
                                  const std::string& user);

// The report's second line for a code, empty for codes that have none.
std::string job_error_reason(int code);
// The error report's text: "Error Code = <code>" and the reason when there is one, CR LF lines.
std::string job_error_report(int code);
// Writes fail base + "_err0r.txt", replacing whatever stands at that name (a link is not
// followed). 0, or negative when it could not be written.
int PrintErrorFile(const std::string& fail_base, int code);

// Moves input base + ".dat" and ".txt" to target base + the same extensions: both are copied
// under temporary names into the target folder (inputs opened without following links), with
// the inputs' permission bits, checked by size and renamed over the targets (a link standing at
// a target's name is replaced); only then are both inputs deleted. A failed copy leaves every
// input and target as it was. 0 when both were moved, negative otherwise (logged).
int MoveSourceFilestoProcessedDir(const std::string& target_base, const std::string& input_base);
int MoveSourceFilestoFailDir(const std::string& target_base, const std::string& input_base);

// A job's ".txt" left alone in the input folder (its ".dat" gone): the leftover of a move cut
// short between the two deletes when the output or fail folder holds the job's ".dat" and a
// ".txt" of the same bytes. Such a leftover is deleted: 1. 0 when it is no leftover (nothing is
// touched), -1 when it could not be deleted.
int remove_leftover_job_txt(const std::string& txt_path, const std::string& output_base,
                            const std::string& fail_base);

// What the job's peak list takes besides the spectrum.
struct RemotePeakListOptions {
    double search_low_mz = 0;
    double search_high_mz = 0;
    float noise_threshold = 0;
    float peak_threshold = 0;
    double y_ref = 1.0;  // the record's largest intensity: 100 % of the height column
    double scale = 1.0;  // the peak-search panel's scaled-abundance factor
    int mz_decimals = 4;
};
// The job's ".pks" text: the header, then one row per peak from the last record to the first.
std::string format_remote_peak_list(const ScanParams& spectrum, const RemotePeakListOptions& o);
