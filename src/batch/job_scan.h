// The petroleum daemon's job scan: a job is a "*.dat" transient and its ".txt" parameter file in a
// user's input folder. A job is taken only when both files were seen unchanged over two scans
// (a submission still being copied is left alone), one per scan. The users take turns: each
// user with a job ready gets one before anyone gets a second; a user's own jobs go in the order
// the scan first saw them, never by a file time the submitter can set.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// When `name` contains ".dat": txt_name := name with its last four characters replaced by
// ".txt", 1; else -1 (case-sensitive: ".DAT" is no job).
int CheckforDat(const std::string& name, std::string& txt_name);
// 1 when `name` equals one of the first `count` names (exactly), else -1.
int CheckforTxt(const std::string& name, const std::vector<std::string>& names, int count);
// a and b are dates and times as six integers, most significant first. When b is earlier,
// a := b and 1; when b is later -1; when equal 0.
int CompareFileTimes(int a[6], const int b[6]);
// The local date and time of `t` as CompareFileTimes takes it.
void file_time_fields(std::time_t t, int out[6]);

// One user's input folder.
struct JobFolder {
    std::string user;
    std::string path;
};

// What tells a file from another put at its name later: its device and inode, and the time of
// its last status change, which nobody can set (an inode freed and used again gets a new one).
struct FileIdentity {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    long long changed = 0;  // ctime in nanoseconds
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity_of(const struct stat& st);
// The identity of `name` in the folder `folder_fd` (AT_FDCWD: a path), a link not followed;
// false when nothing stands there.
bool file_identity_at(int folder_fd, const std::string& name, FileIdentity& out);

// A job ready to run.
struct FoundJob {
    std::string user;
    std::string name;      // the ".dat" file's name
    std::string dat_path;  // input folder / name
    std::string txt_path;  // input folder / the ".txt" name
    FileIdentity dat;      // the ".dat" the scan saw
    FileIdentity txt;      // and its ".txt"
};

class JobScan {
public:
    // One scan of the folders: the next job, by the users' turns, whose files are unchanged since
    // the previous scan and that was not handled before. Within a turn the users go by their
    // first job's order of first sight, then its file time (only jobs first seen by the same
    // scan are ordered by that). `waiting` := the jobs found and not handled, less the one
    // returned. Folders that cannot be listed are skipped.
    std::optional<FoundJob> next(const std::vector<JobFolder>& folders, int& waiting);
    // Jobs whose files stay in the input folder after their turn (not moved, refused, bypassed)
    // are marked so they are not taken again while the daemon runs.
    void mark_handled(const std::string& dat_path);
    bool handled(const std::string& dat_path) const;
    const std::vector<std::string>& handled_jobs() const { return handled_; }
    // The ".txt" files of the last scan that have no ".dat" beside them and were unchanged since
    // the scan before (`name` holds the ".dat" name they stand for, `dat_path` is empty).
    const std::vector<FoundJob>& lone_txts() const { return lone_txts_; }

private:
    struct Stamp {
        long long dat_size = -1, dat_time = 0;
        long long txt_size = -1, txt_time = 0;  // txt_size -1: no ".txt"
        bool operator==(const Stamp&) const = default;
    };
    void note_lone_txt(const JobFolder& folder, const std::string& name,
                       std::map<std::string, Stamp>& lone_now);

    std::map<std::string, Stamp> seen_;  // by ".dat" path, from the previous scan
    // The scan that first saw each ".dat" still there, by path.
    std::map<std::string, unsigned long long> first_seen_;
    unsigned long long scans_ = 0;
    // The users who had their job in the current round of turns.
    std::set<std::string> served_;
    std::map<std::string, Stamp> seen_lone_;  // lone ".txt" files by path, from the previous scan
    std::vector<FoundJob> lone_txts_;
    std::vector<std::string> handled_;
};

// The ".dat" files waiting in the input folder `input_top` in sub-folders that are no user of
// `users`, as "folder/name", sorted; a sub-folder that is a link is named as "folder/" alone
// (it is not looked into).
std::vector<std::string> jobs_of_unknown_users(const std::string& input_top,
                                               const std::vector<std::string>& users);
