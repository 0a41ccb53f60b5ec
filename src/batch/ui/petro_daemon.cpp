#include "batch/ui/petro_daemon.h"

#include "batch/batch_state.h"
#include "batch/job_params.h"
#include "batch/job_scan.h"
#include "batch/remote_job_files.h"
#include "batch/ui/remote_job.h"
#include "panels/petro.h"
#include "panels/remote.h"
#include "peaks/ui/user_work.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A job parameter file is a few hundred bytes; anything this large is no job file.
constexpr long long kJobFileMax = 1 << 20;
constexpr double kDefaultInterval = 10.0;
// A job whose inputs could not be moved is run this many times in all before it fails: a full
// disk may clear, a name that stands in the way will not.
constexpr int kNotMovedRuns = 3;

double now_seconds()
{
    const auto& clock = petro_daemon_hooks().clock;
    return clock ? clock() : Timer();
}

// The PDRAVO control a job file's field sets.
int control_of(JobField f)
{
    switch (f) {
    case JobField::MODE: return PDRAVO_MODE;
    case JobField::TRUNC: return PDRAVO_TRUNC;
    case JobField::FILLS: return PDRAVO_FILLS;
    case JobField::APOD: return PDRAVO_APOD;
    case JobField::BASELINE: return PDRAVO_BASELINE;
    case JobField::STARTPHASE: return PDRAVO_STARTPHASE;
    case JobField::ENDPHASE: return PDRAVO_ENDPHASE;
    case JobField::STEPS: return PDRAVO_STEPS;
    case JobField::PHASEMETHOD: return PDRAVO_PHASEMETHOD;
    case JobField::CMIN: return PDRAVO_CMIN;
    case JobField::CMAX: return PDRAVO_CMAX;
    case JobField::HMIN: return PDRAVO_HMIN;
    case JobField::HMAX: return PDRAVO_HMAX;
    case JobField::NMIN: return PDRAVO_NMIN;
    case JobField::NMAX: return PDRAVO_NMAX;
    case JobField::OMIN: return PDRAVO_OMIN;
    case JobField::OMAX: return PDRAVO_OMAX;
    case JobField::SMIN: return PDRAVO_SMIN;
    case JobField::SMAX: return PDRAVO_SMAX;
    case JobField::BODFILTER: return PDRAVO_BODFILTER;
    case JobField::IONTYPE: return PDRAVO_IONTYPE;
    case JobField::HC: return PDRAVO_HC;
    case JobField::S1: return PDRAVO_S1;
    case JobField::S2: return PDRAVO_S2;
    case JobField::S1O1: return PDRAVO_S1O1;
    case JobField::N1: return PDRAVO_N1;
    case JobField::N1O2: return PDRAVO_N1O2;
    case JobField::O1: return PDRAVO_O1;
    case JobField::O2: return PDRAVO_O2;
    case JobField::CALMAIN: return PDRAVO_CALMAIN;
    case JobField::AUTOCALERR: return PDRAVO_AUTOCALERR;
    case JobField::KENDRICKERR: return PDRAVO_KENDRICKERR;
    case JobField::MASSIGNERR: return PDRAVO_MASSIGNERR;
    case JobField::TERM3ERR: return PDRAVO_THREETERMERR;
    }
    return 0;
}

// The range of a field's control on `panel`: ring entries, or the numeric's limits.
JobValueRange range_on(int panel, JobField f)
{
    const int control = control_of(f);
    for (const JobParamKey& k : job_param_keys())
        if (k.field == f && k.kind == JobValueKind::ring_index) {
            int count = 0;
            get_num_list_items(panel, control, count);
            return {0, static_cast<double>(count - 1)};
        }
    JobValueRange r;
    double lo = 0, hi = 0;
    if (get_ctrl_attr(panel, control, ATTR_MIN_VALUE, lo) >= 0 &&
        get_ctrl_attr(panel, control, ATTR_MAX_VALUE, hi) >= 0)
        r = {lo, hi};
    else
        r = {0, 1};  // check boxes
    return r;
}

// The job file from its one opening: a link not followed, a FIFO not waited on, a regular file of
// at most kJobFileMax bytes; nullopt with `why` when it cannot be read.
std::optional<RemoteJobFileRead> read_job_file(const std::string& path, std::string& why)
{
    RemoteJobFileRead read;
    struct stat st {};
    if (!read_user_file(AT_FDCWD, path, kJobFileMax, read.text, why, &st))
        return std::nullopt;
    read.path = path;
    read.identity = file_identity_of(st);
    read.mode = st.st_mode & 0777;
    return read;
}

std::vector<std::string> split_users(const std::string& list)
{
    std::vector<std::string> users;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = list.substr(pos, comma - pos);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
        if (!name.empty())
            users.push_back(name);
        pos = comma + 1;
    }
    return users;
}

// A user name is a folder below each job folder: one plain name.
bool plain_folder_name(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 63)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

int user_index(const std::string& user)
{
    const auto& users = remote_job_site.users;
    const auto it = std::find(users.begin(), users.end(), user);
    return it == users.end() ? -1 : static_cast<int>(it - users.begin());
}

std::string current_user(int panel)
{
    int index = -1;
    std::string user;
    if (get_ctrl_index(panel, PDRAVO_USER, index) >= 0 && index >= 0)
        get_list_label(panel, PDRAVO_USER, index, user);
    return user;
}

// The job's name, user and files checked before its parameter file is read, as the pipeline
// checks them: a refused job gets its report in the user's fail folder and nothing is moved.
int check_petro_job(const std::string& user, const std::string& name)
{
    const RemoteJobSite& site = remote_job_site;
    RemoteJobBases bases;
    std::string why;
    bool ok = remote_job_bases(site, name, user, bases, why);
    for (const char* ext : {".dat", ".txt"})
        if (ok && !remote_job_input_ok(bases.input + ext)) {
            ok = false;
            why = "its " + std::string(ext) + " is no regular file";
        }
    if (ok)
        return 0;
    console_printf("Petro Daemon: the job \"%s\" of %s was refused: %s.\n",
                   cleaned_job_name(name).c_str(), user.c_str(), why.c_str());
    const std::string base = refused_job_fail_base(site, name, user);
    if (!base.empty()) {
        std::error_code ec;
        fs::create_directories(path_folder(base), ec);
        PrintErrorFile(base, kJobRefused);
    }
    return kJobRefused;
}

// The user's work as the daemon found it, given back when it closes. Never destroyed at exit,
// when the panels it would restore are gone.
std::optional<UserWorkHold>& user_work()
{
    static auto* kept = new std::optional<UserWorkHold>();
    return *kept;
}

void close_daemon()
{
    if (loaded(pdaemon_panel)) {
        set_ctrl_attr(pdaemon_panel, PDAEMON_TIMER, ATTR_ENABLED, 0);
        discard_pdravo_panel();
        hide_panel(pdaemon_panel);
        discard_panel(pdaemon_panel);
    }
    pdaemon_panel = 0;
    petro_daemon_exit_pending = false;
    if (loaded(parent_panel)) {
        display_panel(parent_panel);
        set_active_panel(parent_panel);
        // Files dropped on the main window open again.
        EnableDragAndDrop(parent_panel);
    }
    user_work().reset();
}

// EXIT, the close box and a job's Kill Daemon: at once between jobs, after the job during one
// (the job still reads the panels).
void exit_daemon()
{
    if (petro_job_running)
        petro_daemon_exit_pending = true;
    else
        close_daemon();
}

// The status panel over the panels a job opens: each step shows its own panels over it, and the
// status is what the daemon is watched for.
void show_status_panel()
{
    if (loaded(pdaemon_panel) && !petro_daemon_exit_pending)
        display_panel(pdaemon_panel);
}

// Makes one of the user's job folders; an existing folder is fine, one that leads outside the
// job root (a link) is refused.
bool make_job_folder(const std::string& folder)
{
    console_printf("checkdir = %s\n", folder.c_str());
    if (!remote_job_folder_inside(remote_job_site.root, folder)) {
        console_noticef("Petro Daemon: the folder %s leads outside the job root %s; it is not "
                        "used.\n",
                        folder.c_str(), remote_job_site.root.c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec) && remote_job_folder_inside(remote_job_site.root, folder))
        return true;
    console_printf("Petro Daemon: the folder %s could not be made.\n", folder.c_str());
    return false;
}

// What the scan has said once already while the daemon runs: a folder refused, a job of an
// unknown user, a lone ".txt". Said again only after it went away and came back.
std::set<std::string> said_before;
// What the pipeline returned for the job in hand (0 when it did not run).
int last_job_result = 0;
// The long run that jobs were said to wait for; empty while none holds the program.
std::string said_waiting_for;

void say_once(std::set<std::string>& now, const std::string& key, const std::string& text)
{
    now.insert(key);
    if (said_before.count(key) == 0)
        console_notice(text);
}

// The users' input folders that lie inside the job root; a refused one is said once.
std::vector<JobFolder> input_folders(std::set<std::string>& said)
{
    const RemoteJobSite& site = remote_job_site;
    std::vector<JobFolder> folders;
    for (const std::string& user : site.users) {
        const std::string path = remote_job_user_folder(site, site.input, user);
        if (remote_job_folder_inside(site.root, path))
            folders.push_back({user, path});
        else
            say_once(said, "outside:" + path,
                     "Petro Daemon: the input folder " + path + " leads outside the job root " +
                         site.root + "; its jobs are not taken.\n");
    }
    return folders;
}

// Jobs waiting in folders of users the site does not list: said once each.
void report_unknown_users(std::set<std::string>& said)
{
    const RemoteJobSite& site = remote_job_site;
    const std::string top = join_path(site.root, site.input);
    for (const std::string& found : jobs_of_unknown_users(top, site.users)) {
        // Names the submitters chose: shown so that none makes a log line of its own.
        const std::string entry = escaped_job_name(found);
        const std::string user = entry.substr(0, entry.find('/'));
        say_once(said, "unknown:" + found,
                 entry.back() == '/'
                     ? "Petro Daemon: " + join_path(top, user) +
                           " is a link and no user of this site; it is not looked into.\n"
                     : "Petro Daemon: " + join_path(top, entry) + " waits in the folder of \"" +
                           user +
                           "\", who is not a user of this site (PETROUSERS); it is not "
                           "taken.\n");
    }
}

// A ".txt" without its ".dat": the leftover of a move cut short is deleted, anything else is
// said once (a submission whose ".dat" is still to come is left alone).
void handle_lone_txts(const std::vector<FoundJob>& lone, std::set<std::string>& said)
{
    const RemoteJobSite& site = remote_job_site;
    for (const FoundJob& t : lone) {
        const std::string shown = escaped_job_name(t.txt_path);
        RemoteJobBases bases;
        std::string why;
        const int r = remote_job_bases(site, t.name, t.user, bases, why)
                          ? remove_leftover_job_txt(t.txt_path, bases.output, bases.fail)
                          : 0;
        if (r == 1)
            console_printf("Petro Daemon: %s was left over from a job already moved to the "
                           "output or fail folder; it is deleted.\n",
                           shown.c_str());
        else if (r < 0)
            say_once(said, "lone:" + t.txt_path,
                     "Petro Daemon: " + shown +
                         " was left over from a job already moved, but it could not be "
                         "deleted.\n");
        else
            say_once(said, "lone:" + t.txt_path,
                     "Petro Daemon: " + shown +
                         " has no .dat beside it; it is no job until its .dat comes.\n");
    }
}

// One of the user's job folders, made when missing (never through a link leading outside the
// root) and held where it was checked to be; not ok() when it leads outside or cannot be made.
HeldFolder make_and_hold(const std::string& folder)
{
    const std::string& root = remote_job_site.root;
    if (!remote_job_folder_inside(root, folder))
        return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    return hold_job_folder(root, folder);
}

// The report of a job that did not run, under its name in its user's fail folder (made when
// missing). True when it was written.
bool report_job(const std::string& user, const std::string& file_name, int code)
{
    RemoteJobBases bases;
    std::string why;
    if (!remote_job_bases(remote_job_site, file_name, user, bases, why))
        return false;
    const HeldFolder fail = make_and_hold(path_folder(bases.fail));
    return fail.ok() && PrintErrorFile(fail, bases.name, code) == 0;
}

// ---- the runs of jobs whose inputs could not be moved ------------------------------------------

// The runs of each job (by its ".dat", with the file it was) that ended with its inputs not
// moved. Kept in the daemon's own folder, which only its account can write, so that a restart
// goes on counting and no submitter can change the count.
struct NotMovedRuns {
    FileIdentity dat;
    int runs = 0;
};
std::map<std::string, NotMovedRuns> not_moved_runs;
constexpr const char* kNotMovedFile = "petro-daemon-unmoved.txt";

std::string state_folder()
{
    if (const std::string& mine = petro_daemon_hooks().state_folder; !mine.empty())
        return mine;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return join_path(state, "tavix-analysis");
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return join_path(home, ".local/state/tavix-analysis");
    return {};
}

// The state folder held, once it is a folder of ours that nobody else may enter (not a link);
// made so when `make` and it is missing. Not ok() otherwise, which is said once.
HeldFolder hold_state_folder(bool make)
{
    static std::string said;
    const std::string folder = state_folder();
    if (folder.empty())
        return {};
    if (make) {
        std::error_code ec;
        fs::create_directories(path_folder(folder), ec);
        ::mkdir(folder.c_str(), 0700);
    }
    HeldFolder held(folder);
    struct stat st {};
    if (held.ok() && ::fstat(held.fd(), &st) == 0 && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0)
        return held;
    if (!held.ok() && !make)
        return {};
    if (said != folder)
        console_noticef("Petro Daemon: %s is no folder of this account's alone (or a link); the "
                        "runs of jobs whose inputs could not be moved are counted only until the "
                        "daemon stops.\n",
                        folder.c_str());
    said = folder;
    return {};
}

// The counts a restart goes on from, less those of jobs whose ".dat" is gone or another file.
void load_not_moved_runs()
{
    not_moved_runs.clear();
    const HeldFolder folder = hold_state_folder(false);
    std::string text, why;
    if (!folder.ok() || !read_user_file(folder.fd(), kNotMovedFile, kJobFileMax, text, why))
        return;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        NotMovedRuns n;
        int used = 0;
        if (std::sscanf(line.c_str(), "%d %llu %llu %lld %n", &n.runs, &n.dat.dev, &n.dat.ino,
                        &n.dat.changed, &used) < 4 ||
            used <= 0 || n.runs <= 0)
            continue;
        const std::string path = line.substr(static_cast<size_t>(used));
        FileIdentity now;
        if (file_identity_at(AT_FDCWD, path, now) && now == n.dat)
            not_moved_runs[path] = n;
    }
}

void save_not_moved_runs()
{
    const HeldFolder folder = hold_state_folder(!not_moved_runs.empty());
    if (!folder.ok())
        return;
    if (not_moved_runs.empty()) {
        ::unlinkat(folder.fd(), kNotMovedFile, 0);
        return;
    }
    std::string text;
    for (const auto& [path, n] : not_moved_runs)
        text += c_sprintf("%d %llu %llu %lld ", n.runs, n.dat.dev, n.dat.ino, n.dat.changed) +
                path + kLineEnd;
    if (write_text_file_atomic(folder, kNotMovedFile, text) != 0)
        console_printf("Petro Daemon: the runs of jobs whose inputs could not be moved could not "
                       "be kept in %s.\n",
                       folder.path().c_str());
}

// One more run of the job that ended with its inputs not moved; the runs so far.
int count_not_moved_run(const FoundJob& j)
{
    NotMovedRuns& n = not_moved_runs[j.dat_path];
    // Another file at the name is another job: its count starts again.
    if (!(n.dat == j.dat))
        n = {j.dat, 0};
    ++n.runs;
    save_not_moved_runs();
    return n.runs;
}

void forget_not_moved_runs(const FoundJob& j)
{
    if (not_moved_runs.erase(j.dat_path) > 0)
        save_not_moved_runs();
}

// A job whose inputs a killed daemon had already moved whole but not yet deleted ran: its inputs
// go and it is not run again. True when the job is not to run.
bool moved_before(const FoundJob& j)
{
    RemoteJobBases bases;
    std::string why;
    if (!remote_job_bases(remote_job_site, j.name, j.user, bases, why))
        return false;
    const int r = remove_moved_job_inputs(bases.input, bases.output, bases.fail);
    if (r == 1)
        console_printf("Petro Daemon: %s was done before the daemon stopped (its inputs lie in "
                       "the output or fail folder); its inputs are deleted and it is not run "
                       "again.\n",
                       j.dat_path.c_str());
    if (r < 0) {
        console_printf("Petro Daemon: %s was done before the daemon stopped, but its inputs "
                       "could not be deleted; it is not taken again.\n",
                       j.dat_path.c_str());
        petro_job_scan.mark_handled(j.dat_path);
    }
    return r != 0;
}

// A job whose inputs could not be moved on its last run fails as any failed job does: its inputs
// go to the user's fail folder (made when missing, a link to a folder inside the root followed
// as for every job) with its report. Only the files the job read are moved. One line says how
// often it ran and where its files are.
void fail_unmoved_job(const FoundJob& j, int runs)
{
    const RemoteJobSite& site = remote_job_site;
    RemoteJobBases bases;
    std::string why;
    bool moved = false, reported = false;
    FileIdentity now;
    // Files put at the job's name since its last run are a job of their own.
    const bool replaced = !file_identity_at(AT_FDCWD, j.dat_path, now) || !(now == j.dat);
    if (remote_job_bases(site, j.name, j.user, bases, why)) {
        RemoteJobFolders folders;
        folders.input = hold_job_folder(site.root, path_folder(bases.input));
        folders.fail = make_and_hold(path_folder(bases.fail));
        folders.data.source = j.dat;
        folders.params.source = j.txt;
        if (!replaced)
            moved = MoveSourceFilestoFailDir(bases, folders) == 0;
        reported = folders.fail.ok() && PrintErrorFile(folders.fail, bases.name, kJobNotMoved) == 0;
    }
    const std::string fail = site.fail + "/" + j.user;
    const std::string input = site.input + "/" + j.user;
    const std::string stay = replaced ? "; the files now at its name came in since and are taken "
                                        "as a job of their own"
                                      : "; its files stay in " + input + " and are not taken again";
    std::string where;
    if (moved && reported)
        where = "its files and its report are in " + fail;
    else if (reported)
        where = "its report is in " + fail + stay;
    else if (moved)
        where = "its files are in " + fail + " (its report could not be written)";
    else
        where = "neither its files nor its report could be put into " + fail + stay;
    console_noticef("Petro Daemon: the inputs of %s could not be moved in %d runs; the job has "
                    "failed (error %d): %s.\n",
                    escaped_job_name(j.name).c_str(), runs, kJobNotMoved, where.c_str());
}

// After a job's turn: a job the program was too busy for, or whose inputs could not be moved
// (fewer than kNotMovedRuns times), is taken again by a later scan; any other job whose files
// are still in the input folder is not taken again while the daemon runs. Files that came in at
// the job's name during its run are a new job, taken by a later scan.
void after_job(const FoundJob& j, int result)
{
    const std::string input = remote_job_site.input + "/" + j.user;
    const std::string name = escaped_job_name(j.name);
    if (result == kJobBusy) {
        console_printf("Petro Daemon: %s stays in %s and is taken again once the program is "
                       "free.\n",
                       name.c_str(), input.c_str());
        return;
    }
    if (result == kJobNotMoved) {
        const int runs = count_not_moved_run(j);
        if (runs < kNotMovedRuns) {
            console_printf("Petro Daemon: %s stays in %s and is taken again (run %d of %d).\n",
                           name.c_str(), input.c_str(), runs, kNotMovedRuns);
            return;
        }
        fail_unmoved_job(j, runs);
    }
    forget_not_moved_runs(j);
    FileIdentity now;
    if (!file_identity_at(AT_FDCWD, j.dat_path, now))
        return;
    if (!(now == j.dat)) {
        console_printf("Petro Daemon: a new %s came into %s during the job; it is taken as a job "
                       "of its own.\n",
                       name.c_str(), input.c_str());
        return;
    }
    // A ".dat" without its ".txt" is no job until one comes.
    struct stat st {};
    if (::lstat(j.txt_path.c_str(), &st) != 0 && errno == ENOENT)
        return;
    petro_job_scan.mark_handled(j.dat_path);
    console_printf("Petro Daemon: %s stays in %s and is not taken again.\n", name.c_str(),
                   input.c_str());
}

}  // namespace

PetroDaemonHooks& petro_daemon_hooks()
{
    static PetroDaemonHooks hooks;
    return hooks;
}

bool petro_daemon_running() { return loaded(pdaemon_panel); }

std::string daemon_time_text(std::time_t t)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d\n", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buf;
}

int RunPetroDaemon()
{
    if (loaded(pdaemon_panel)) {
        display_panel(pdaemon_panel);
        return 0;
    }
    // The jobs drive the panels and settings the running batch, walk or THRASH run works on.
    if (!long_run_holder().empty()) {
        show_long_run_busy();
        return -1;
    }
    const ShellSettings& s = shell_settings;
    const auto refuse = [](const std::string& why) {
        MessagePopup("Petro Daemon", why + "\nPetro Daemon cannot start.");
        return -1;
    };
    if (s.petro_root.empty())
        return refuse("dadereri.ini does not set PETROROOT, the folder that holds the job "
                      "folders.");
    const std::vector<std::string> users = split_users(s.petro_users);
    if (users.empty())
        return refuse("dadereri.ini does not set PETROUSERS, the users whose jobs are taken.");
    for (const std::string& u : users)
        if (!plain_folder_name(u))
            return refuse("PETROUSERS in dadereri.ini names \"" + u +
                          "\", which is no plain folder name.");
    for (const std::string* folder : {&s.petro_input, &s.petro_output, &s.petro_fail})
        if (!folder->empty() && !plain_folder_name(*folder))
            return refuse("The job folder \"" + *folder +
                          "\" in dadereri.ini is no plain folder name.");

    RemoteJobSite site;
    site.root = s.petro_root;
    if (!s.petro_input.empty())
        site.input = s.petro_input;
    if (!s.petro_output.empty())
        site.output = s.petro_output;
    if (!s.petro_fail.empty())
        site.fail = s.petro_fail;
    site.users = users;
    remote_job_site = site;
    // Copies and staging folders of a daemon killed mid-job, which no one else would remove.
    if (const int n = remove_daemon_leftovers(site); n > 0)
        console_printf("Petro Daemon: %d file(s) left by a daemon stopped mid-job removed.\n", n);
    double interval = s.petro_interval;
    if (!(interval > 0) || !std::isfinite(interval)) {
        console_printf("Petro Daemon: PETROINTERVAL must be a number of seconds above 0; "
                       "%g is used.\n",
                       kDefaultInterval);
        interval = kDefaultInterval;
    }

    petro_job_scan = JobScan();
    said_before.clear();
    last_job_result = 0;
    load_not_moved_runs();
    said_waiting_for.clear();
    petro_job_running = false;
    petro_daemon_exit_pending = false;
    if (!user_work())
        user_work().emplace();
    if (loaded(parent_panel))
        DisableDragAndDrop(parent_panel);
    pdaemon_panel = load_panel(0, "petro.uir", PDAEMON);
    discard_pdravo_panel();
    pdravo_panel_handle();
    if (loaded(parent_panel))
        hide_panel(parent_panel);
    set_ctrl_attr(pdaemon_panel, PDAEMON_TIMER, ATTR_INTERVAL, interval);
    set_ctrl_attr(pdaemon_panel, PDAEMON_TIMER, ATTR_ENABLED, 1);
    set_panel_pos(pdaemon_panel, 100, 100);
    display_panel(pdaemon_panel);
    console_printf("Petro Daemon: taking jobs for %zu user(s) below %s every %g s.\n", users.size(),
                   site.root.c_str(), interval);
    return 0;
}

void UpdatePDaemonStatus(const std::string& text)
{
    if (!loaded(pdaemon_panel)) {
        console_print("Remote job: " + text + "\n");
        return;
    }
    set_ctrl_val(pdaemon_panel, PDAEMON_FILEACTION, text);
    set_ctrl_val(pdaemon_panel, PDAEMON_TIME, daemon_time_text(std::time(nullptr)));
    // The panels the last step showed are shown first, or one could still come up over it.
    ProcessSystemEvents();
    show_status_panel();
    ProcessSystemEvents();
}

namespace {

// The job file's settings into PDRAVO; the ignored lines are logged.
void apply_job_file(const std::string& path, const std::string& text)
{
    const int panel = pdravo_panel_handle();
    const JobParams params =
        parse_job_params(text, [panel](JobField f) { return range_on(panel, f); });
    for (const std::string& line : params.ignored)
        console_printf("%s: %s\n", path.c_str(), line.c_str());
    for (const JobParamValue& v : params.values) {
        const int control = control_of(v.field);
        switch (v.kind) {
        case JobValueKind::ring_index:
            set_ctrl_index(panel, control, static_cast<int>(v.value));
            break;
        case JobValueKind::integer: set_ctrl_val(panel, control, static_cast<int>(v.value)); break;
        case JobValueKind::number: set_ctrl_val(panel, control, v.value); break;
        }
    }
}

}  // namespace

int LoadPetroDravoPanel2(const std::string& path)
{
    std::string why;
    const std::optional<RemoteJobFileRead> read = read_job_file(path, why);
    if (!read)
        return -1;
    apply_job_file(path, read->text);
    return 0;
}

int ProcessDaemon(const std::string& job_name, const std::string& param_file,
                  const std::string& data_path, int, const std::string& ref_file, int use_ref_file,
                  int)
{
    const double start = now_seconds();
    int panel = pdravo_panel_handle();
    petro_job_running = true;
    if (ctrl_int(panel, PDRAVO_BYPASSDEBUG))
        bypass_debug = 1;

    int result = 0;
    bool run = true;
    last_job_result = 0;
    if (bypass_debug == 1) {
        // The whole name: the pipeline strips the extension itself.
        set_ctrl_val(panel, PDRAVO_FILENAME, job_name);
    } else {
        // The job's settings over the defaults; the user stays the one the job came from.
        const std::string user = current_user(panel);
        discard_pdravo_panel();
        panel = pdravo_panel_handle();
        if (const int u = user_index(user); u >= 0)
            set_ctrl_index(panel, PDRAVO_USER, u);
        display_panel(panel);
        std::string why;
        std::optional<RemoteJobFileRead> read = read_job_file(param_file, why);
        if (!read) {
            Delay(petro_daemon_hooks().retry_delay);
            display_panel(panel);
            read = read_job_file(param_file, why);
        }
        if (!read) {
            result = -4;
            run = false;
            struct stat st {};
            if (::lstat(param_file.c_str(), &st) != 0 && errno == ENOENT) {
                // Taken back by its submitter: a job again once a job file comes.
                console_printf("Petro Daemon: the job file %s is gone; the job %s waits for it.\n",
                               param_file.c_str(), job_name.c_str());
            } else {
                console_printf("Petro Daemon: the job file %s could not be read (it %s); the job "
                               "%s is refused (error %d) and stays where it is.\n",
                               param_file.c_str(), why.c_str(), job_name.c_str(), kJobRefused);
                report_job(user, job_name, kJobRefused);
                last_job_result = kJobRefused;
            }
        } else {
            apply_job_file(param_file, read->text);
            remote_job_file_read = std::move(read);
            if (loaded(pdaemon_panel)) {
                set_ctrl_val(pdaemon_panel, PDAEMON_CURRENT, job_name);
                set_ctrl_val(pdaemon_panel, PDAEMON_FILEACTION, "Open File");
                set_ctrl_val(pdaemon_panel, PDAEMON_TIME, daemon_time_text(std::time(nullptr)));
            }
            show_status_panel();
            ProcessSystemEvents();
            set_ctrl_val(panel, PDRAVO_FILENAME, job_name);
            set_ctrl_val(panel, PDRAVO_KILLDAEMON, 0);
            const std::string u = current_user(panel);
            const RemoteJobSite& site = remote_job_site;
            if (!make_job_folder(join_path(join_path(join_path(site.root, site.output), u), "")) ||
                !make_job_folder(join_path(join_path(join_path(site.root, site.fail), u), ""))) {
                console_printf("Petro Daemon: the job %s was not run; its files stay where "
                               "they are.\n",
                               job_name.c_str());
                result = -3;
                run = false;
            }
        }
    }

    if (run) {
        const auto& job = petro_daemon_hooks().run_job;
        const int r = job ? job(data_path, ref_file, use_ref_file, bypass_debug)
                          : ProcessPetroDravo(data_path, 0, 0, ref_file, use_ref_file, pdravo_panel,
                                              bypass_debug);
        bypass_debug = 0;
        last_job_result = r;
        if (r < 0) {
            result = -3;
            // Not the step the job was in when it failed: the job is over.
            if (loaded(pdaemon_panel))
                UpdatePDaemonStatus("Failed error " + std::to_string(-r));
        } else if (loaded(pdaemon_panel)) {
            set_ctrl_val(pdaemon_panel, PDAEMON_TIMER2, (now_seconds() - start) / 60.0);
        }
    }

    remote_job_file_read.reset();
    petro_job_running = false;
    if (petro_daemon_exit_pending)
        close_daemon();
    else
        show_status_panel();
    return result;
}

int CheckForPetroJobs(int, int, int event, void*, int, int)
{
    if (event != EVENT_TIMER_TICK || !loaded(pdaemon_panel) || petro_job_running ||
        petro_daemon_exit_pending)
        return 0;
    std::set<std::string> said;
    const std::vector<JobFolder> folders = input_folders(said);
    int waiting = 0;
    std::optional<FoundJob> job = petro_job_scan.next(folders, waiting);
    set_ctrl_val(pdaemon_panel, PDAEMON_FILES, waiting);
    report_unknown_users(said);
    handle_lone_txts(petro_job_scan.lone_txts(), said);
    // A job's own refusal is said with the job; what the scan says is said again once it went.
    said_before = std::move(said);
    // A batch or another long run the user started holds the program (the timer ticks while it
    // processes events): the jobs wait for a later scan instead of being refused by it.
    const std::string busy = long_run_holder();
    if (busy.empty())
        said_waiting_for.clear();
    if (!job)
        return 0;
    if (!busy.empty()) {
        if (said_waiting_for != busy)
            console_printf("Petro Daemon: the jobs wait until the program is free (busy: %s is "
                           "running).\n",
                           busy.c_str());
        said_waiting_for = busy;
        return 0;
    }

    if (moved_before(*job))
        return 0;
    const auto& check = petro_daemon_hooks().check_job;
    if ((check ? check(job->user, job->name) : check_petro_job(job->user, job->name)) != 0) {
        after_job(*job, kJobRefused);
        return 0;
    }
    set_ctrl_index(pdravo_panel_handle(), PDRAVO_USER, user_index(job->user));
    ProcessDaemon(job->name, job->txt_path, job->dat_path, 0, "", 0, 0);
    after_job(*job, last_job_result);
    return 0;
}

int Pdaemon_callback(int, int event, void*, int, int)
{
    if (event == EVENT_CLOSE)
        exit_daemon();
    return 0;
}

int ExitDaemon_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        exit_daemon();
    return 0;
}

int ViewControl_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        display_panel(pdravo_panel_handle());
    return 0;
}

BodyFilterLimits pdravo_filter_limits(int panel)
{
    static constexpr std::pair<int BodyFilterLimits::*, int> kCounts[] = {
        {&BodyFilterLimits::nmax, PDRAVO_NMAX}, {&BodyFilterLimits::nmin, PDRAVO_NMIN},
        {&BodyFilterLimits::omax, PDRAVO_OMAX}, {&BodyFilterLimits::omin, PDRAVO_OMIN},
        {&BodyFilterLimits::smax, PDRAVO_SMAX}, {&BodyFilterLimits::smin, PDRAVO_SMIN}};
    BodyFilterLimits job;
    for (const auto& [field, control] : kCounts)
        job.*field = ctrl_int(panel, control);
    job.vanadyl = ctrl_int(panel, PDRAVO_VPORPHORIN) != 0;
    job.nickel = ctrl_int(panel, PDRAVO_NIPORPHORIN) != 0;
    return job;
}

int job_body_filter_setup(const std::string& calibration_class)
{
    return BodyFilterSetup(calibration_class, pdravo_filter_limits(pdravo_panel_handle()),
                           body_limits);
}

int job_class_check(const std::string& class_text)
{
    return UseBodyFilter(class_text, pdravo_filter_limits(pdravo_panel_handle()), body_limits);
}

std::string body_filter_verdict_text(const std::string& cls, int verdict)
{
    if (verdict == 1)
        return cls + ": accepted";
    return cls + ": rejected (" + std::to_string(verdict) + "), " + body_filter_reason(verdict);
}

int Body_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // A reference word of its own: a press during a job leaves the job's alone.
    const BodyFilterLimits job = pdravo_filter_limits(panel);
    std::uint32_t limits = 0;
    BodyFilterSetup(std::nullopt, job, limits);
    const std::string cls = ctrl_string(panel, PDRAVO_TESTCLASS);
    const int verdict = UseBodyFilter(cls, job, limits);
    MessagePopup("Class Filter", body_filter_verdict_text(cls, verdict));
    return 0;
}

namespace {
// A porphyrin switch: its class box is dimmed while it is off, and cleared when switched off.
void porphyrin_switch(int panel, int switch_control, int class_control)
{
    const int on = ctrl_int(panel, switch_control);
    set_ctrl_attr(panel, class_control, ATTR_DIMMED, on ? 0 : 1);
    if (!on)
        set_ctrl_val(panel, class_control, 0);
}
}  // namespace

int Vanadium_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        porphyrin_switch(panel, PDRAVO_VPORPHORIN, PDRAVO_N4V1O4);
    return 0;
}

int Nickel_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        porphyrin_switch(panel, PDRAVO_NIPORPHORIN, PDRAVO_N4NI1);
    return 0;
}

int GoRemoteTest_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        bypass_debug = 1;
    return 0;
}

int Bypassdebug_callback(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        bypass_debug = ctrl_int(panel, control);
    return 0;
}

int Caltype_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        int index = 0;
        get_ctrl_index(panel, PDRAVO_CALMAIN, index);
        set_ctrl_attr(panel, PDRAVO_FIT, ATTR_DIMMED, index < 3 ? 1 : 0);
    }
    return 0;
}

int Pdravoexit_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        hide_panel(panel);
    return 0;
}

int Pdravopanel_callback(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

int FailFile() { return 0; }
int LoadRefFile() { return 0; }

namespace {
int nothing(int, int, int, void*, int, int) { return 0; }
}  // namespace

void register_petro_daemon_callbacks()
{
    register_panel_callback("Pdaemon_callback", Pdaemon_callback);
    register_ctrl_callback("ExitDaemon_callback", ExitDaemon_callback);
    register_ctrl_callback("ViewControl_callback", ViewControl_callback);
    register_ctrl_callback("CheckForPetroJobs", CheckForPetroJobs);
    register_panel_callback("Pdravopanel_callback", Pdravopanel_callback);
    register_ctrl_callback("Pdravoexit_callback", Pdravoexit_callback);
    register_ctrl_callback("GoRemoteTest_callback", GoRemoteTest_callback);
    register_ctrl_callback("Bypassdebug_callback", Bypassdebug_callback);
    register_ctrl_callback("Caltype_callback", Caltype_callback);
    register_ctrl_callback("Body_callback", Body_callback);
    register_ctrl_callback("Vanadium_callback", Vanadium_callback);
    register_ctrl_callback("Nickel_callback", Nickel_callback);
    // Buttons and switches of the two panels that do nothing.
    for (const char* name : {"ChangeDrive_callback", "Pdravomode_callback", "SNabs_callback",
                             "Loaddat_callback",     "Submit_callback",     "Storeuir_callback",
                             "Loaduir_callback",     "Defaultuir_callback", "Custom_callback",
                             "Customcheck_callback", "Print_callback",      "N_callback",
                             "O_callback",           "S_callback",          "Positive_callback",
                             "Negative_callback",    "Radical_callback",    "Proton_callback",
                             "Cancel_callback",      "Go_callback"})
        register_ctrl_callback(name, nothing);
}
