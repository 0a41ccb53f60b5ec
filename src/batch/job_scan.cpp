/*
 * Finds remote jobs in users' input folders. A job is a '.dat' file with a '.txt' of the same
 * stem, offered only once both files' sizes and modification times are unchanged between two
 * consecutive calls of JobScan::next. next() keeps stamps and first-seen scan numbers from the
 * previous call only, so a file missing for one scan starts over. It hands out one job per call,
 * taking turns between users and, within a turn, choosing the longest-waiting job. Lone '.txt'
 * files are collected with the same two-scan rule, and paths marked handled are skipped in every
 * later scan.
 */
#include "batch/job_scan.h"

#include "platform/base/files.h"
#include "platform/base/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

// The name may contain '.dat' anywhere, but the last four characters are always the ones replaced:
// "run1.dat" gives "run1.txt". next() checks the suffix first.
int CheckforDat(const std::string& name, std::string& txt_name)
{
    if (name.find(".dat") == std::string::npos)
        return -1;
    txt_name = name.substr(0, name.size() - std::min<size_t>(4, name.size())) + ".txt";
    return 1;
}

int CheckforTxt(const std::string& name, const std::vector<std::string>& names, int count)
{
    // Only the first count names are searched, and a count larger than the list is cut to its
    // size.
    const int n = std::min(count, static_cast<int>(names.size()));
    for (int i = 0; i < n; ++i)
        if (names[static_cast<size_t>(i)] == name)
            return 1;
    return -1;
}

// Compares year through second in order. When b is earlier, a is overwritten with b and 1 is
// returned, so repeated calls leave the earliest time in a; later b gives -1 and equal gives 0.
int CompareFileTimes(int a[6], const int b[6])
{
    for (int i = 0; i < 6; ++i) {
        if (b[i] < a[i]) {
            std::copy(b, b + 6, a);
            return 1;
        }
        if (b[i] > a[i])
            return -1;
    }
    return 0;
}

void file_time_fields(std::time_t t, int out[6])
{
    std::tm tm{};
    // Local time, so the fields follow the machine's time zone; months come out 1 to 12 and years
    // in full.
    localtime_r(&t, &tm);
    out[0] = tm.tm_year + 1900;
    out[1] = tm.tm_mon + 1;
    out[2] = tm.tm_mday;
    out[3] = tm.tm_hour;
    out[4] = tm.tm_min;
    out[5] = tm.tm_sec;
}

FileIdentity file_identity_of(const struct stat& st)
{
    FileIdentity id;
    id.dev = static_cast<unsigned long long>(st.st_dev);
    id.ino = static_cast<unsigned long long>(st.st_ino);
    // This is the change time in nanoseconds, which moves with any change to the file's content or
    // metadata.
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

bool file_identity_at(int folder_fd, const std::string& name, FileIdentity& out)
{
    struct stat st {};
    // A link is described as itself, not its target.
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out = file_identity_of(st);
    return true;
}

namespace {

// The file itself, a link not followed: size and modification time, false when it is missing.
bool stamp_of(const std::string& path, long long& size, long long& time, std::time_t* seconds,
              FileIdentity* identity)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    size = static_cast<long long>(st.st_size);
    // Nanosecond modification time, so two writes within one second still change the stamp.
    time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (seconds)
        *seconds = st.st_mtim.tv_sec;
    if (identity)
        *identity = file_identity_of(st);
    return true;
}

}  // namespace

std::optional<FoundJob> JobScan::next(const std::vector<JobFolder>& folders, int& waiting)
{
    // scans_ numbers the calls, and a path's first_seen is the number of the scan that first
    // listed it.
    ++scans_;
    std::map<std::string, Stamp> now;
    std::map<std::string, unsigned long long> first_now;
    struct Ready {
        FoundJob job;
        unsigned long long first_seen;
        int when[6];
        long long time;
    };
    std::vector<Ready> ready;
    std::map<std::string, Stamp> lone_now;
    // The lone '.txt' list is rebuilt from scratch in every scan.
    lone_txts_.clear();
    waiting = 0;
    for (const JobFolder& folder : folders) {
        std::error_code ec;
        fs::directory_iterator it(folder.path, ec);
        if (ec)
            continue;
        // An iteration error ends this folder's listing but keeps what it found so far.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const std::string name = it->path().filename().string();
            // A '.txt' never names a job itself; note_lone_txt drops those that have a '.dat'
            // beside them.
            if (ends_with(name, ".txt") && name.size() > 4) {
                note_lone_txt(folder, name, lone_now);
                continue;
            }
            std::string txt;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dat") != 0 ||
                CheckforDat(name, txt) != 1)
                continue;
            // Links are taken too: the job's checks refuse them with a report.
            const fs::file_type type = it->symlink_status(ec).type();
            // Any other type, such as a folder or device, is passed over silently.
            if (ec || (type != fs::file_type::regular && type != fs::file_type::symlink))
                continue;
            const std::string dat_path = join_path(folder.path, name);
            if (handled(dat_path))
                continue;
            // waiting counts every unhandled '.dat', settled or not, including one whose stat
            // fails just below.
            ++waiting;
            const auto first = first_seen_.find(dat_path);
            // A path keeps its first scan number only while every scan lists it, because
            // first_seen_ is replaced by first_now after the loop.
            const unsigned long long first_seen =
                first == first_seen_.end() ? scans_ : first->second;
            first_now[dat_path] = first_seen;
            Stamp st;
            std::time_t seconds = 0;
            FileIdentity identity;
            if (!stamp_of(dat_path, st.dat_size, st.dat_time, &seconds, &identity))
                continue;
            const std::string txt_path = join_path(folder.path, txt);
            FileIdentity txt_identity;
            if (!stamp_of(txt_path, st.txt_size, st.txt_time, nullptr, &txt_identity))
                st.txt_size = -1;
            now[dat_path] = st;
            auto before = seen_.find(dat_path);
            // A job is ready only when its '.txt' exists and its stamp equals the previous scan's.
            // A job first listed in scan 5 is ready in scan 6 at the earliest, and a write in
            // between costs it another scan.
            if (st.txt_size < 0 || before == seen_.end() || !(before->second == st))
                continue;
            Ready r{{folder.user, name, dat_path, txt_path, identity, txt_identity},
                    first_seen,
                    {},
                    st.dat_time};
            file_time_fields(seconds, r.when);
            ready.push_back(std::move(r));
        }
    }
    // The maps are replaced, not merged, so paths missing from this scan lose their history.
    seen_ = std::move(now);
    first_seen_ = std::move(first_now);
    seen_lone_ = std::move(lone_now);
    if (ready.empty())
        return std::nullopt;

    // A round of turns ends when every user with a job ready has had one.
    const auto waiting_turn = [this](const Ready& r) { return served_.count(r.job.user) == 0; };
    // When every ready job belongs to an already-served user, a new round begins, which also
    // ensures a candidate below. With an empty set, A holding three ready jobs and B one, and A's
    // earliest: the first call serves A, the second B, and the third clears the set and serves A.
    if (std::none_of(ready.begin(), ready.end(), waiting_turn))
        served_.clear();
    // First seen first; jobs first seen together by their file times (they only order one
    // scan's finds), then by path.
    const auto earlier = [](const Ready& a, const Ready& b) {
        if (a.first_seen != b.first_seen)
            return a.first_seen < b.first_seen;
        int when[6];
        std::copy(a.when, a.when + 6, when);
        // CompareFileTimes writes into its first argument, hence the copy; -1 means b is later, so
        // a comes first.
        const int r = CompareFileTimes(when, b.when);
        if (r != 0)
            return r == -1;
        if (a.time != b.time)
            return a.time < b.time;
        return a.job.dat_path < b.job.dat_path;
    };
    std::optional<size_t> best;
    for (size_t i = 0; i < ready.size(); ++i)
        if (waiting_turn(ready[i]) && (!best || earlier(ready[i], ready[*best])))
            best = i;
    // The chosen job leaves the waiting count.
    --waiting;
    Ready& chosen = ready[*best];
    served_.insert(chosen.job.user);
    // Erasing its stamp means that, unless marked handled, the same job can be offered again only
    // two scans later at the earliest.
    seen_.erase(chosen.job.dat_path);
    return std::move(chosen.job);
}

void JobScan::note_lone_txt(const JobFolder& folder, const std::string& name,
                            std::map<std::string, Stamp>& lone_now)
{
    // A '.dat' of the same stem of any type, even a link, marks the '.txt' as a job's own.
    const std::string dat = name.substr(0, name.size() - 4) + ".dat";
    struct stat st {};
    if (lstat(join_path(folder.path, dat).c_str(), &st) == 0)
        return;  // a job's own ".txt"
    const std::string path = join_path(folder.path, name);
    Stamp stamp;
    if (!stamp_of(path, stamp.txt_size, stamp.txt_time, nullptr, nullptr))
        return;
    lone_now[path] = stamp;
    const auto before = seen_lone_.find(path);
    // The '.txt' is reported only once it is unchanged since the previous scan, with the would-be
    // '.dat' name and an empty '.dat' path.
    if (before != seen_lone_.end() && before->second == stamp)
        lone_txts_.push_back({folder.user, dat, "", path, {}, {}});
}

std::vector<std::string> jobs_of_unknown_users(const std::string& input_top,
                                               const std::vector<std::string>& users)
{
    std::vector<std::string> found;
    std::error_code ec;
    // An error reading the top folder ends the listing with what was found so far.
    for (fs::directory_iterator top(input_top, ec), end; !ec && top != end; top.increment(ec)) {
        const std::string user = top->path().filename().string();
        if (std::find(users.begin(), users.end(), user) != users.end())
            continue;
        std::error_code tec;
        const fs::file_type type = top->symlink_status(tec).type();
        if (tec)
            continue;
        // A link in place of a user folder is reported as "name/" without being followed.
        if (type == fs::file_type::symlink) {
            found.push_back(user + "/");
            continue;
        }
        if (type != fs::file_type::directory)
            continue;
        std::error_code iec;
        for (fs::directory_iterator it(top->path(), iec); !iec && it != end; it.increment(iec)) {
            const std::string name = it->path().filename().string();
            // Entries are listed by name whatever their type, as "user/file.dat", and sorted for a
            // stable listing.
            if (name.size() > 4 && ends_with(name, ".dat"))
                found.push_back(join_path(user, name));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void JobScan::mark_handled(const std::string& dat_path)
{
    // Duplicates are not stored; handled() is a linear search over every handled path.
    if (!handled(dat_path))
        handled_.push_back(dat_path);
}

bool JobScan::handled(const std::string& dat_path) const
{
    return CheckforTxt(dat_path, handled_, static_cast<int>(handled_.size())) == 1;
}
