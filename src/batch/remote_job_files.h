// The files of a remote petroleum job: the job's names and folders, checked because submitters
// choose them; the moves of its inputs into the output or fail folder; its error report and its
// peak list.
#pragma once

#include <sys/types.h>

#include <climits>

#include <optional>
#include <string>

#include "batch/batch_state.h"
#include "datafiles/scan_params.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/files.h"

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

// The largest job files read: a parameter file is a few hundred bytes; a data file holds at most
// two blocks (an SED collection) of the readers' largest point count in doubles, and its header.
inline constexpr long long kJobTextMax = 1 << 20;
inline constexpr long long kJobDataMax = 2LL * 8 * max_tavix_points + (1 << 20);

// The folders and names of one job: each base is root / folder / user / name.
struct RemoteJobBases {
    std::string name;  // FILENAME less its ".dat"
    std::string user;
    std::string output;
    std::string input;
    std::string fail;
};

// The longest ending a job adds to its name ("_preprocessed.csv"), and so the longest name a
// job may have (less its ".dat") for every file it makes to fit the system's limit on names.
inline constexpr size_t kJobSuffixMax = sizeof("_preprocessed.csv") - 1;
inline constexpr size_t kJobNameMax = NAME_MAX - kJobSuffixMax;
// A job's data-file name is a bare name ending in ".dat": no '/', '\', "..", control character,
// something before the extension, at most kJobNameMax bytes before it, and UTF-8 text (the
// panels carry names as text). What is wrong with it, as "is ...", or empty when it is fine.
std::string remote_job_file_name_problem(const std::string& file_name);
bool remote_job_file_name_ok(const std::string& file_name);
// A name a submitter chose as the log shows it: control characters, quotes, backslashes and
// bytes that are no UTF-8 as \xNN, so that no name can make a line of its own; the quoted form
// in double quotes.
std::string escaped_job_name(const std::string& name);
std::string quoted_job_name(const std::string& name);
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
// One of the user's job folders held open, once the folder it holds lies below the root (every
// link resolved): the check is made on what is held, so nothing swapped in after it is used.
// Every later read, write, rename and removal in it is made relative to it. Not ok() when it is
// missing or does not lie below the root.
HeldFolder hold_job_folder(const std::string& root, const std::string& folder);

// A job's input as it was read from its one opening: copied into the job's private staging
// folder (the transient), or held here (the small parameter file). What stands at its name in
// the input folder after the job is deleted only when it is still the file that was read.
struct StagedInput {
    std::string path;                     // the private copy; empty before the copy
    mode_t mode = 0;                      // the submitted file's permission bits
    std::optional<std::string> contents;  // the bytes, when they are held instead of a copy
    std::optional<FileIdentity> source;   // the submitted file that was read
};
// Opens `name` in the held folder `folder_fd` (AT_FDCWD: `name` is a path) as a file of a user
// (open_user_file: no link followed, no FIFO waited on, a regular file of at most `max_size`
// bytes) and copies it to the new file `to`. 0; kJobRefused with `why` when the file itself is
// refused; kJobUnreadable with `why` when the copy could not be made (nothing is left at `to`).
int stage_job_input(int folder_fd, const std::string& name, long long max_size,
                    const std::string& to, StagedInput& out, std::string& why);
// Reads `name` in the held folder `folder_fd` as a file of a user (as above, at most
// kJobTextMax bytes) into out.contents. 0, or kJobRefused with `why`.
int read_job_input(int folder_fd, const std::string& name, StagedInput& out, std::string& why);
// Copies the file the job made at `made` (in its private staging folder) to `name` in the held
// job folder (replacing whatever stands there, with the program's own permissions). 0, or
// negative when it was not written (logged).
int install_job_result(const std::string& made, const HeldFolder& folder, const std::string& name);

// The held folders of one job and its staged data file.
struct RemoteJobFolders {
    HeldFolder input;
    HeldFolder output;
    HeldFolder fail;
    StagedInput data;    // the job's ".dat" as it was read, once it was
    StagedInput params;  // its ".txt" as it was read, once it was
};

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
// The same for the report of the job `name` in a held fail folder.
int PrintErrorFile(const HeldFolder& fail, const std::string& name, int code);

// Moves input base + ".dat" and ".txt" to target base + the same extensions: both are copied
// under temporary names into the target folder (each input opened once as a user's file:
// open_user_file), with the inputs' permission bits, checked by size and renamed over the
// targets (a link standing at a target's name is replaced); only then are both inputs deleted.
// A failed copy leaves every input and target as it was. 0 when both were moved, negative
// otherwise (logged).
int MoveSourceFilestoProcessedDir(const std::string& target_base, const std::string& input_base);
int MoveSourceFilestoFailDir(const std::string& target_base, const std::string& input_base);
// The same for a job in its held folders: each input moved is the one the job read (folders.data
// and folders.params) when it was read, and every file is made and removed relative to the held
// folders. An input that was read is deleted only when the file at its name is still that one:
// one the submitter put there since (a corrected job of the same name) stays for the next scan,
// and one the submitter removed is no failure; both are logged.
int MoveSourceFilestoProcessedDir(const RemoteJobBases& bases, const RemoteJobFolders& folders);
int MoveSourceFilestoFailDir(const RemoteJobBases& bases, const RemoteJobFolders& folders);

// A job's ".txt" left alone in the input folder (its ".dat" gone): the leftover of a move cut
// short between the two deletes when the output or fail folder holds the job's ".dat" and a
// ".txt" of the same bytes. Such a leftover is deleted: 1. 0 when it is no leftover (nothing is
// touched; a link, FIFO or file over kJobTextMax is none), -1 when it could not be deleted. Each
// file is read once as a user's file (open_user_file).
int remove_leftover_job_txt(const std::string& txt_path, const std::string& output_base,
                            const std::string& fail_base);

// A job's ".dat" and ".txt" still in the input folder although a move that was cut short (the
// daemon killed between its copies and its deletes) put both whole into the output folder, or
// into the fail folder beside the job's report: the job ran, and its inputs are deleted. Copies
// count only when they hold the same bytes and were made after the inputs last changed (so a
// pair submitted again later is a new job). 1 when the inputs were deleted, 0 when they are no
// such leftover (nothing is touched), -1 when they could not be deleted. Each file is opened once
// as a user's file (open_user_file).
int remove_moved_job_inputs(const std::string& input_base, const std::string& output_base,
                            const std::string& fail_base);
// What a daemon killed mid-job left of its own: hidden copies (staging names) in the users'
// output and fail folders and staging folders in the work folder whose process is gone, of any
// age. Returns how many it removed.
int remove_daemon_leftovers(const RemoteJobSite& site);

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
