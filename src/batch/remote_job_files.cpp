/*
 * Does the file side of remote jobs: it checks job and user names, builds the per-user output,
 * input and fail paths below the job root and confirms they stay there once links are followed. It
 * also stages or reads a job's inputs, moves the inputs into the output or fail folder, writes
 * error reports and peak lists, and removes leftovers. A move first copies both inputs under
 * staging names in the held target folder, then renames both into place and syncs the folder, and
 * only then deletes the inputs, so a failure before the deletes leaves the inputs where they were.
 * An input read during the job travels as a StagedInput, which holds a private copy path or the
 * bytes themselves plus the identity of the file read; open_input and delete_input compare the
 * file now at the name against that identity.
 */
#include "batch/remote_job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/packed_files.h"
#include "peaks/peak_list_file.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/regular_file.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;

namespace {

// This is the most bytes cleaned_job_name keeps.
constexpr size_t kMaxCleanedName = 200;

// No separator, no parent step, no control character: a name that stays in its folder.
bool bare_name(const std::string& s)
{
    // Any "..", even inside a name such as "a..b", is refused along with the parent step itself.
    if (s.empty() || s == "." || s.find("..") != std::string::npos)
        return false;
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Both separators are refused, as are control bytes below 0x20 and DEL.
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

// The length of a valid UTF-8 sequence at the start of `s`, 0 when there is none.
size_t utf8_sequence(std::string_view s)
{
    const auto b = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    // For some lead bytes the second byte's range narrows, which rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    unsigned lo = 0x80, hi = 0xbf;  // the second byte's range
    if (c < 0x80)
        return 1;
    // 0xc0 and 0xc1 fall through to 0, since they can only begin overlong encodings.
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        lo = c == 0xe0 ? 0xa0 : 0x80;
        hi = c == 0xed ? 0x9f : 0xbf;  // no UTF-16 surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        lo = c == 0xf0 ? 0x90 : 0x80;
        hi = c == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is rejected here, before any byte past the end
    // is read.
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xbf)
            return 0;
    return n;
}

// True when `path` lies below `folder` once both are normalised.
bool lies_below(const std::string& path, const std::string& folder)
{
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path f = fs::path(folder).lexically_normal();
    const fs::path rel = p.lexically_relative(f);
    // A rel of "." means the same path, which does not count as below; for "/r/a/../b" under "/r",
    // rel is "b" and the answer is true.
    return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute() && rel != ".";
}

// The absolute path with every link in its existing part followed, the part still to be made
// appended as it stands; nullopt for a link that leads nowhere (or in a loop) and for a path
// that cannot be looked at.
std::optional<fs::path> physical_path(const std::string& path)
{
    std::error_code ec;
    // An empty path stands for the current folder.
    const fs::path abs = fs::absolute(fs::path(path.empty() ? "." : path), ec);
    if (ec)
        return std::nullopt;
    fs::path done;
    fs::path rest;
    for (const fs::path& part : abs) {
        if (done.empty()) {
            // The first element of an absolute POSIX path is the root "/", which seeds the
            // resolved part.
            done = part;  // the root directory
            continue;
        }
        if (part.empty() || part == ".")
            continue;
        // After the first missing part, every later part is kept as written, including "..", and
        // the final lexically_normal collapses it.
        if (!rest.empty()) {
            rest /= part;
            continue;
        }
        // ".." is applied to the path resolved so far, so it steps out of a followed link's target
        // and not out of the folder holding the link.
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // Any error other than a missing entry, such as a denied permission, makes the path
            // unresolvable.
            if (errno != ENOENT)
                return std::nullopt;
            rest = part;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        // canonical resolves the whole chain of links and fails for a dangling link or a loop.
        done = fs::canonical(next, ec);
        if (ec)
            return std::nullopt;
    }
    // For "/r/link/new/x" where link leads to "/s" and "new" does not exist, this gives
    // "/s/new/x".
    return (done / rest).lexically_normal();
}

// A copy of the open file `from` (`size` bytes), or of `bytes` when `from` is -1, under a new
// staging name in the held folder, with the permission bits `mode`; `temp` receives its name.
// 0, or -1 with nothing left behind.
int copy_into(const HeldFolder& folder, int from, const std::string* bytes, long long size,
              mode_t mode, std::string& temp)
{
    // Private while it is written, then the input's own permission bits: a submitter's private
    // file stays private.
    const int out = create_staging_file_at(folder, temp, 0600);
    if (out < 0)
        return -1;
    long long copied = 0;
    // The final bits are set on the open descriptor before any data is written, and only the 0777
    // bits are kept.
    bool ok = ::fchmod(out, mode & 0777) == 0;
    if (from >= 0) {
        // Checking copied == size catches an input that shrank while it was being copied.
        ok = ok && copy_descriptor(from, out, size, copied) && copied == size;
    } else {
        // Partial writes are resumed; a write that returns 0 or -1 stops the loop with a failure.
        for (size_t done = 0; ok && done < bytes->size();) {
            const ssize_t n = ::write(out, bytes->data() + done, bytes->size() - done);
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    // Data reaches the disk before the staging file can be renamed into place.
    ok = ok && ::fsync(out) == 0;
    // close is called first, so the descriptor is closed even when an earlier step failed.
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlinkat(folder.fd(), temp.c_str(), 0);
        temp.clear();
        return -1;
    }
    return 0;
}

// The input of one extension opened for its move: the job's staged copy when it has one, else
// the file in the input folder as a user's file. The descriptor, or -1 with `why`.
int open_input(const HeldFolder& input, const std::string& name, const StagedInput* staged,
               struct stat& st, mode_t& mode, std::string& why)
{
    // A staged copy, made when the job began, is preferred so that the bytes the job used are the
    // ones moved.
    if (staged && !staged->path.empty()) {
        const int fd = ::open(staged->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            why = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        // The mode is taken from the file the job read, not from the copy's own 0600.
        mode = staged->mode;
        return fd;
    }
    // The size limit depends on the extension: the data limit for ".dat", the text limit
    // otherwise.
    const long long max = ends_with(name, ".dat") ? kJobDataMax : kJobTextMax;
    const int fd = open_user_file(input.fd(), name, max, why, &st);
    mode = st.st_mode;
    // If the file at the name is no longer the one the job read, it is refused, so a replacement
    // is never moved in its place.
    if (fd >= 0 && staged && staged->source && !(file_identity_of(st) == *staged->source)) {
        ::close(fd);
        why = "is no longer the file the job read";
        return -1;
    }
    return fd;
}

// Deletes the input `name` once it was copied. An input the job read is deleted only when the
// file at its name is still that one. 0, or -3 when it could not be deleted (logged).
int delete_input(const HeldFolder& input, const std::string& name, const StagedInput* staged,
                 const HeldFolder& target)
{
    // Without a recorded source the input is deleted without any identity check.
    if (staged && staged->source) {
        FileIdentity now;
        if (!file_identity_at(input.fd(), name, now)) {
            console_printf("Remote job: %s/%s had been removed from the input folder during the "
                           "job; the file the job read is in %s.\n",
                           input.path().c_str(), escaped_job_name(name).c_str(),
                           target.path().c_str());
            // A missing input is no failure, since its copy already stands in the target.
            return 0;
        }
        // Nothing tells an unlink which file to remove: a file renamed over the name between
        // this look and the unlink would go (only the submitter's own, in that instant).
        if (!(now == *staged->source)) {
            console_printf("Remote job: a new %s/%s came in during the job; it stays there for "
                           "the next scan (the file the job read is in %s).\n",
                           input.path().c_str(), escaped_job_name(name).c_str(),
                           target.path().c_str());
            return 0;
        }
    }
    if (remove_user_file(input.fd(), name) != 0) {
        console_printf("Remote job: could not delete %s/%s after copying it.\n",
                       input.path().c_str(), name.c_str());
        return -3;
    }
    return 0;
}

// Moves input_name + ".dat" and ".txt" of the held input folder to target_name + the same
// extensions in the held target folder; each from `staged` when the job read it.
int move_inputs(const HeldFolder& target, const std::string& target_name, const HeldFolder& input,
                const std::string& input_name, const StagedInput* dat, const StagedInput* txt)
{
    // The message names whichever folder cannot be used, the input folder only when the target is
    // fine.
    if (!target.ok() || !input.ok()) {
        console_printf("Remote job: the folder %s cannot be used; the inputs stay.\n",
                       (target.ok() ? input : target).path().c_str());
        return -1;
    }
    const char* const extensions[] = {".dat", ".txt"};
    const StagedInput* const staged[] = {dat, txt};
    std::string temps[2];
    int result = 0;
    // The copying stops at the first failure; inputs read into memory are written straight from
    // their bytes.
    for (int i = 0; i < 2 && result == 0; ++i) {
        const std::string name = input_name + extensions[i];
        const StagedInput* read = staged[i];
        if (read && read->contents) {
            if (copy_into(target, -1, &*read->contents, 0, read->mode, temps[i]) != 0) {
                console_printf("Remote job: could not copy %s/%s into %s; the inputs stay.\n",
                               input.path().c_str(), name.c_str(), target.path().c_str());
                result = -1;
            }
            continue;
        }
        struct stat st {};
        mode_t mode = 0;
        std::string why;
        const int from = open_input(input, name, read, st, mode, why);
        // When open_input fails it fills `why`, and the message then ends with ": it " and the
        // reason.
        if (from < 0 || copy_into(target, from, nullptr, st.st_size, mode, temps[i]) != 0) {
            console_printf("Remote job: could not copy %s/%s into %s%s%s; the inputs stay.\n",
                           input.path().c_str(), name.c_str(), target.path().c_str(),
                           why.empty() ? "" : ": it ", why.c_str());
            result = -1;
        }
        if (from >= 0)
            ::close(from);
    }
    // Renaming starts only when both staging copies exist, ".dat" first and then ".txt".
    for (int i = 0; i < 2 && result == 0; ++i) {
        const std::string name = target_name + extensions[i];
        if (::renameat(target.fd(), temps[i].c_str(), target.fd(), name.c_str()) != 0) {
            console_printf("Remote job: could not replace %s/%s; the inputs stay.\n",
                           target.path().c_str(), name.c_str());
            result = -2;
            // No half of a move stays beside inputs that stay.
            if (i == 1)
                ::unlinkat(target.fd(), (target_name + extensions[0]).c_str(), 0);
        } else {
            // A name that was renamed is cleared so the cleanup below does not unlink the
            // installed file.
            temps[i].clear();
        }
    }
    // Staging copies that were never renamed into place are removed here.
    for (const std::string& t : temps)
        if (!t.empty())
            ::unlinkat(target.fd(), t.c_str(), 0);
    if (result != 0)
        return result;
    // The renames are made durable before any input is deleted; the other order could lose both
    // the copy and the input in a crash.
    target.sync();
    // Both deletions are tried even when the first fails, and the result keeps the last nonzero
    // code.
    for (int i = 0; i < 2; ++i)
        if (const int r = delete_input(input, input_name + extensions[i], staged[i], target); r)
            result = r;
    return result;
}

// True when `name` in `folder` is the very file `st` describes (not swapped since).
bool still_there(const HeldFolder& folder, const std::string& name, const struct stat& st)
{
    struct stat now {};
    // Only the device and inode are compared, so a file changed in place still counts as the same
    // one.
    return ::fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

}  // namespace

std::string remote_job_file_name_problem(const std::string& file_name)
{
    // A length of four or less refuses ".dat" on its own.
    if (file_name.size() <= 4 || !ends_with(file_name, ".dat") || !bare_name(file_name))
        return "is not a bare name ending in \".dat\"";
    // The stem is limited so that it plus the longest result suffix stays within NAME_MAX.
    if (file_name.size() - 4 > kJobNameMax)
        return "is too long: its results' names would pass the system's limit of " +
               std::to_string(NAME_MAX) + " bytes (at most " + std::to_string(kJobNameMax + 4) +
               " bytes are taken)";
    // The name is walked one sequence at a time, and any invalid sequence refuses it.
    for (size_t i = 0; i < file_name.size();) {
        const size_t n = utf8_sequence(std::string_view(file_name).substr(i));
        if (n == 0)
            return "is not UTF-8 text";
        i += n;
    }
    return {};
}

bool remote_job_file_name_ok(const std::string& file_name)
{
    return remote_job_file_name_problem(file_name).empty();
}

std::string escaped_job_name(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::string_view rest = std::string_view(name).substr(i);
        const size_t n = utf8_sequence(rest);
        // The controls and line separators of Unicode break lines in some viewers too.
        const bool breaks =
            (n == 2 && c == 0xc2 && static_cast<unsigned char>(rest[1]) < 0xa0) ||
            (n == 3 && rest.substr(0, 2) == "\xe2\x80" && (rest[2] == '\xa8' || rest[2] == '\xa9'));
        // Valid multibyte characters are kept unless they break lines, and ASCII bytes are kept
        // unless they are controls, DEL, a quote or a backslash; "a\"b" becomes a\x22b.
        if ((n > 1 && !breaks) || (n == 1 && c >= 0x20 && c != 0x7f && c != '"' && c != '\\')) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        // An invalid byte (n of 0) is escaped alone; a line-breaking character has all of its
        // bytes escaped, so U+2028 becomes \xe2\x80\xa8.
        for (size_t k = 0; k < std::max<size_t>(n, 1); ++k)
            out += c_sprintf("\\x%02x", static_cast<unsigned char>(rest[k]));
        i += std::max<size_t>(n, 1);
    }
    return out;
}

std::string quoted_job_name(const std::string& name) { return '"' + escaped_job_name(name) + '"'; }

bool remote_job_user_ok(const RemoteJobSite& site, const std::string& user)
{
    // A user must both be a bare name and appear in the site's list.
    return bare_name(user) &&
           std::find(site.users.begin(), site.users.end(), user) != site.users.end();
}

bool remote_job_bases(const RemoteJobSite& site, const std::string& file_name,
                      const std::string& user, RemoteJobBases& out, std::string& why)
{
    if (site.root.empty()) {
        why = "no job root is configured";
        return false;
    }
    if (const std::string problem = remote_job_file_name_problem(file_name); !problem.empty()) {
        why = "the file name " + quoted_job_name(file_name) + " " + problem;
        return false;
    }
    if (!remote_job_user_ok(site, user)) {
        why = "\"" + user + "\" is not a user of this site";
        return false;
    }
    // The name was checked above, so it surely ends in ".dat", which is stripped here.
    out.name = file_name.substr(0, file_name.size() - 4);
    out.user = user;
    // Each configured folder is paired with the field of `out` that receives its base path.
    const std::pair<const std::string*, std::string*> folders[] = {
        {&site.output, &out.output}, {&site.input, &out.input}, {&site.fail, &out.fail}};
    for (const auto& [folder, base] : folders) {
        const std::string top = join_path(site.root, *folder);
        *base = join_path(join_path(top, user), out.name);
        // These are lexical checks: an empty folder setting, or one such as "../x", is refused
        // before any link is followed.
        if (folder->empty() || !lies_below(top, site.root) || !lies_below(*base, top)) {
            why = "the folder \"" + *folder + "\" does not lie below the job root";
            return false;
        }
        // The base path leaves room for the longest suffix added to it, within PATH_MAX.
        if (base->size() + kJobSuffixMax >= PATH_MAX) {
            why = "the paths of its files in " + top + " would pass the system's limit of " +
                  std::to_string(PATH_MAX) + " bytes";
            return false;
        }
    }
    // This second pass follows links, so a user folder that leads outside the root through a link
    // is refused too.
    for (const std::string* folder : {&site.output, &site.input, &site.fail}) {
        const std::string mine = remote_job_user_folder(site, *folder, user);
        if (!remote_job_folder_inside(site.root, mine)) {
            why = "the folder " + mine + " leads outside the job root " + site.root;
            return false;
        }
    }
    return true;
}

bool remote_job_folder_inside(const std::string& root, const std::string& folder)
{
    const std::optional<fs::path> real_root = physical_path(root);
    const std::optional<fs::path> real = physical_path(folder);
    // Both paths are resolved, so a root that is itself a link still compares correctly.
    return real_root && real && lies_below(real->string(), real_root->string());
}

std::string remote_job_user_folder(const RemoteJobSite& site, const std::string& folder,
                                   const std::string& user)
{
    return join_path(join_path(site.root, folder), user);
}

bool remote_job_input_ok(const std::string& path)
{
    struct stat st {};
    // lstat is used so that a link, even one to a regular file, is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HeldFolder hold_job_folder(const std::string& root, const std::string& folder)
{
    // A link that stays inside the root is a job folder like any other: what counts is where the
    // folder held lies, judged after it was opened.
    HeldFolder held(folder, true);
    const std::optional<fs::path> real_root = physical_path(root);
    const std::string real = held.real_path();
    // On failure a default HeldFolder is returned, and callers test ok() on it.
    if (!held.ok() || !real_root || real.empty() || !lies_below(real, real_root->string()))
        return {};
    return held;
}

int stage_job_input(int folder_fd, const std::string& name, long long max_size,
                    const std::string& to, StagedInput& out, std::string& why)
{
    struct stat st {};
    const int from = open_user_file(folder_fd, name, max_size, why, &st);
    if (from < 0)
        return kJobRefused;
    // The copy is ours alone: created new, never through a name that stood there before.
    const int copy = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    long long copied = 0;
    // copy_descriptor copies at most max_size bytes.
    bool ok = copy >= 0 && copy_descriptor(from, copy, max_size, copied);
    if (copy < 0 || !ok)
        why = std::strerror(errno);
    ::close(from);
    // A close that fails after a good copy counts as a failure, since the data may not have
    // reached the file.
    if (copy >= 0 && ::close(copy) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        // A partial copy is deleted so that no half-written file stays at `to`.
        if (copy >= 0)
            ::unlink(to.c_str());
        return kJobUnreadable;
    }
    out.path = to;
    out.mode = st.st_mode & 0777;
    // The identity of the file read is recorded so that open_input and delete_input can later tell
    // whether the name still holds it.
    out.source = file_identity_of(st);
    return 0;
}

int read_job_input(int folder_fd, const std::string& name, StagedInput& out, std::string& why)
{
    struct stat st {};
    std::string bytes;
    // Text inputs are held in memory, up to kJobTextMax bytes.
    if (!read_user_file(folder_fd, name, kJobTextMax, bytes, why, &st))
        return kJobRefused;
    out.contents = std::move(bytes);
    out.mode = st.st_mode & 0777;
    out.source = file_identity_of(st);
    return 0;
}

int install_job_result(const std::string& made, const HeldFolder& folder, const std::string& name)
{
    std::string reason;
    FILE* in = open_regular_file(made, reason);
    int r = -1;
    if (in) {
        // The callback copies the result in 64 KiB blocks and reports false on a short write or a
        // read error, which write_file_atomic then sees.
        r = write_file_atomic(folder, name, [in](FILE* out) {
            char buf[1 << 16];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
                if (std::fwrite(buf, 1, n, out) != n)
                    return false;
            return std::ferror(in) == 0;
        });
        std::fclose(in);
    }
    // r stays -1 when the made file cannot be opened, so that case is logged as well.
    if (r != 0)
        console_printf("Remote job: could not write %s/%s.\n", folder.path().c_str(), name.c_str());
    return r;
}

std::string cleaned_job_name(const std::string& file_name)
{
    std::string name = file_name;
    if (ends_with(name, ".dat"))
        name.resize(name.size() - 4);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Every byte other than an ASCII letter or digit, '.', '_' or '-' becomes '_'; "Öl
        // run.dat" becomes "__l_run", because Ö takes two bytes.
        if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '_' && c != '-')
            c = '_';
    }
    // The result is cut to kMaxCleanedName bytes.
    if (name.size() > kMaxCleanedName)
        name.resize(kMaxCleanedName);
    return name;
}

std::string refused_job_fail_base(const RemoteJobSite& site, const std::string& file_name,
                                  const std::string& user)
{
    if (site.root.empty() || site.fail.empty() || !remote_job_user_ok(site, user))
        return {};
    const std::string folder = remote_job_user_folder(site, site.fail, user);
    // Joined by hand: an empty cleaned name still names a report inside the folder.
    const std::string base = folder + "/" + cleaned_job_name(file_name);
    // The report name is checked lexically and the folder is checked after links are followed; an
    // empty result means there is no place for a report.
    return lies_below(base + "_err0r.txt", folder) && remote_job_folder_inside(site.root, folder)
               ? base
               : std::string();
}

std::string job_error_reason(int code)
{
    switch (code) {
    case kJobUnreadable: return "The data file could not be read.";
    case kJobNoClass: return "No Suitable Calibration Class was found.";
    case kJobRefused: return "The job name or its files were refused.";
    case kJobPhaseFailed: return "The phase optimisation failed.";
    case kJobNotWritten: return "A result file could not be written.";
    case kJobNotMoved: return "The job's input files could not be moved.";
    case kJobNotCalibrated:
        return "The calibration series had too few peaks within the calibration error limit.";
    case kJobNoiseHigh: return "Peak Picking parameters too low. See Administrator.";
    // An unknown code has no reason, so its report holds only the code line.
    default: return {};
    }
}

std::string job_error_report(int code)
{
    std::string text = c_sprintf("Error Code = %i", code) + kLineEnd;
    const std::string reason = job_error_reason(code);
    if (!reason.empty())
        text += reason + kLineEnd;
    return text;
}

int PrintErrorFile(const HeldFolder& fail, const std::string& name, int code)
{
    const std::string report = name + "_err0r.txt";
    const int r = write_text_file_atomic(fail, report, job_error_report(code));
    if (r != 0)
        console_printf("Remote job: could not write the error report %s/%s.\n", fail.path().c_str(),
                       report.c_str());
    return r;
}

int PrintErrorFile(const std::string& fail_base, int code)
{
    // The fail folder is opened here from the folder part of the base path.
    return PrintErrorFile(HeldFolder(path_folder(fail_base)), path_file_name(fail_base), code);
}

int MoveSourceFilestoProcessedDir(const std::string& target_base, const std::string& input_base)
{
    console_printf("outputfilebase = %s inpufilebase = %s\n", target_base.c_str(),
                   input_base.c_str());
    // With no staged inputs, the files at the names are moved and then deleted without any
    // identity check.
    return move_inputs(HeldFolder(path_folder(target_base)), path_file_name(target_base),
                       HeldFolder(path_folder(input_base)), path_file_name(input_base), nullptr,
                       nullptr);
}

int MoveSourceFilestoFailDir(const std::string& target_base, const std::string& input_base)
{
    console_printf("move to failed outputfilebase = %s inpufilebase = %s\n", target_base.c_str(),
                   input_base.c_str());
    return move_inputs(HeldFolder(path_folder(target_base)), path_file_name(target_base),
                       HeldFolder(path_folder(input_base)), path_file_name(input_base), nullptr,
                       nullptr);
}

int MoveSourceFilestoProcessedDir(const RemoteJobBases& bases, const RemoteJobFolders& folders)
{
    console_printf("outputfilebase = %s inpufilebase = %s\n", bases.output.c_str(),
                   bases.input.c_str());
    // The held folders are used, together with the staged inputs the job actually read.
    return move_inputs(folders.output, bases.name, folders.input, bases.name, &folders.data,
                       &folders.params);
}

int MoveSourceFilestoFailDir(const RemoteJobBases& bases, const RemoteJobFolders& folders)
{
    console_printf("move to failed outputfilebase = %s inpufilebase = %s\n", bases.fail.c_str(),
                   bases.input.c_str());
    return move_inputs(folders.fail, bases.name, folders.input, bases.name, &folders.data,
                       &folders.params);
}

int remove_leftover_job_txt(const std::string& txt_path, const std::string& output_base,
                            const std::string& fail_base)
{
    const HeldFolder input(path_folder(txt_path));
    const std::string name = path_file_name(txt_path);
    struct stat st {};
    std::string why;
    std::string mine;
    // A ".txt" that cannot be read as a user file is left alone, and 0 is returned.
    if (!read_user_file(input.fd(), name, kJobTextMax, mine, why, &st))
        return 0;
    // The output base is tried first, then the fail base; the first whose ".dat" is a regular file
    // and whose ".txt" matches these bytes decides.
    for (const std::string* base : {&output_base, &fail_base}) {
        const HeldFolder moved(path_folder(*base));
        const std::string job = path_file_name(*base);
        struct stat dat {};
        std::string copy;
        if (moved.ok() &&
            ::fstatat(moved.fd(), (job + ".dat").c_str(), &dat, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(dat.st_mode) &&
            read_user_file(moved.fd(), job + ".txt", kJobTextMax, copy, why) && copy == mine) {
            // Something else put at the name since it was read is no leftover.
            if (!still_there(input, name, st))
                return 0;
            // 1 means removed and -1 means the unlink failed; 0 above means nothing was done.
            return ::unlinkat(input.fd(), name.c_str(), 0) == 0 ? 1 : -1;
        }
    }
    return 0;
}

namespace {

// True when the open files `a` and `b` hold the same bytes.
bool same_bytes(int a, int b)
{
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        // A block is read from `a`, then exactly as many bytes are read from `b` to compare with
        // it.
        const ssize_t n = ::read(a, x.data(), x.size());
        if (n < 0)
            return false;
        ssize_t m = 0;
        while (m < n) {
            const ssize_t r = ::read(b, y.data() + m, static_cast<size_t>(n - m));
            // If `b` ends or fails before matching the block, the files differ.
            if (r <= 0)
                return false;
            m += r;
        }
        // At the end of `a`, the files are equal only if `b` is at its end too.
        if (n == 0)
            return ::read(b, y.data(), 1) == 0;
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0)
            return false;
    }
}

// True when time a is not later than time b.
bool not_after(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// True when `name` in the held `copies` is a copy of the open input `input` (status `st`) made
// after it last changed.
bool copied_whole(int input, const struct stat& st, const HeldFolder& copies,
                  const std::string& name, long long max)
{
    struct stat copy_st {};
    std::string why;
    const int copy = open_user_file(copies.fd(), name, max, why, &copy_st);
    if (copy < 0)
        return false;
    // The copy must match in size and have changed no earlier than the input; the input is rewound
    // because the same descriptor is compared against each candidate.
    const bool same = copy_st.st_size == st.st_size && not_after(st.st_ctim, copy_st.st_ctim) &&
                      ::lseek(input, 0, SEEK_SET) == 0 && same_bytes(input, copy);
    ::close(copy);
    return same;
}

}  // namespace

int remove_moved_job_inputs(const std::string& input_base, const std::string& output_base,
                            const std::string& fail_base)
{
    const std::string job = path_file_name(input_base);
    const std::pair<const char*, long long> kinds[] = {{".dat", kJobDataMax},
                                                       {".txt", kJobTextMax}};
    // Where both copies stand, of their inputs' sizes and made after them (and, for a failed
    // job, its report: before that it runs again). Nothing is opened for a job run anew.
    const HeldFolder input(path_folder(input_base));
    struct stat named[2]{};
    // Both inputs must stand at their names, seen without following links, or nothing happens.
    for (int i = 0; i < 2; ++i)
        if (!input.ok() || ::fstatat(input.fd(), (job + kinds[i].first).c_str(), &named[i],
                                     AT_SYMLINK_NOFOLLOW) != 0)
            return 0;
    std::vector<std::pair<HeldFolder, std::string>> candidates;
    for (const std::string* base : {&output_base, &fail_base}) {
        HeldFolder copies(path_folder(*base));
        const std::string name = path_file_name(*base);
        const auto copy_of = [&copies](const std::string& n, const struct stat* of) {
            struct stat st {};
            return ::fstatat(copies.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(st.st_mode) &&
                   (!of || (st.st_size == of->st_size && not_after(of->st_ctim, st.st_ctim)));
        };
        // Cheap stat checks come before anything is opened, and a fail-folder candidate also needs
        // its "_err0r.txt" report.
        const bool complete = copies.ok() && copy_of(name + ".dat", &named[0]) &&
                              copy_of(name + ".txt", &named[1]) &&
                              (base != &fail_base || copy_of(name + "_err0r.txt", nullptr));
        if (complete)
            candidates.emplace_back(std::move(copies), name);
    }
    if (candidates.empty())
        return 0;
    // Only now are the inputs opened, each once.
    int fds[2] = {-1, -1};
    struct stat st[2]{};
    std::string why;
    for (int i = 0; i < 2; ++i)
        fds[i] = open_user_file(input.fd(), job + kinds[i].first, kinds[i].second, why, &st[i]);
    bool moved = false;
    for (const auto& [copies, name] : candidates) {
        // The loop stops at the first candidate whose two copies match.
        if (fds[0] < 0 || fds[1] < 0 || moved)
            break;
        moved = true;
        for (int i = 0; i < 2 && moved; ++i)
            moved = copied_whole(fds[i], st[i], copies, name + kinds[i].first, kinds[i].second);
    }
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    if (!moved)
        return 0;
    // Only the very files compared go; a pair put at the names since is left for the scan.
    for (int i = 0; i < 2; ++i)
        if (!still_there(input, job + kinds[i].first, st[i]))
            return 0;
    int result = 1;
    // Both unlinks are tried, and the result is -1 if either one fails.
    for (const auto& kind : kinds)
        if (::unlinkat(input.fd(), (job + kind.first).c_str(), 0) != 0)
            result = -1;
    return result;
}

int remove_daemon_leftovers(const RemoteJobSite& site)
{
    int removed = 0;
    for (const std::string& user : site.users)
        for (const std::string* folder : {&site.output, &site.fail}) {
            removed += remove_dead_staging_files(
                hold_job_folder(site.root, remote_job_user_folder(site, *folder, user)));
        }
    std::string why;
    // The work folder's temporary folder is cleared as well.
    removed += remove_dead_staging_files(hold_temp_folder(work_folder(), why));
    return removed;
}

std::string format_remote_peak_list(const ScanParams& sp, const RemotePeakListOptions& o)
{
    // The decimals are clamped to 0 through 15 for the %.*f below.
    const int decimals = std::clamp(o.mz_decimals, 0, 15);
    const size_t n = sp.peaks.size();
    std::vector<double> positions(n), mz(n), freq(n);
    for (size_t i = 0; i < n; ++i)
        positions[i] = sp.peaks[i].position;
    if (n > 0) {
        // The conversions are called only when there are peaks to convert.
        Pt_tomass(positions.data(), mz.data(), static_cast<int>(n), sp);
        Pt_tofreq(positions.data(), freq.data(), static_cast<int>(n), sp);
    }
    double weighted = 0;
    double total = 0;
    // The mean is weighted by height: heights 1 and 3 at m/z 100 and 200 give 175.
    for (size_t i = 0; i < n; ++i) {
        weighted += sp.peaks[i].height * mz[i];
        total += sp.peaks[i].height;
    }
    // Without peaks (or heights) there is no centre of mass: 0 stands for it.
    const double centre = total != 0 ? weighted / total : 0.0;

    std::string text;
    auto line = [&text](const std::string& s) {
        text += s;
        text += kLineEnd;
    };
    line(c_sprintf("There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.",
                   static_cast<int>(n), o.search_low_mz, o.search_high_mz));
    line(sp.trap_voltage >= 0 ? "POSITIVE ION MODE" : "NEGATIVE ION MODE");
    line(c_sprintf("Noise threshold: %f        Peak threshold: %f",
                   static_cast<double>(o.noise_threshold), static_cast<double>(o.peak_threshold)));
    // When there is no detect time an empty line is still written, so the line count stays the
    // same.
    line(sp.detect_time != 0 ? c_sprintf("Data Detected at (seconds): %f", sp.detect_time)
                             : std::string());
    line("Center of Mass for the Assigned Window is  " + c_sprintf("%9.4f", centre));
    line("");
    // The centre's line leaves one blank in front of the column heads.
    line("  Peak Location    Peak Height      Scaled Abundance      Resolving Power     Frequency");
    line("");
    // Heights become a percentage of y_ref, or 0 when y_ref is 0.
    const double per_cent = o.y_ref != 0 ? 100.0 / o.y_ref : 0.0;
    // Peaks are written from last to first; testing k-- > 0 makes the unsigned count run no loop
    // for n of 0.
    for (size_t k = n; k-- > 0;) {
        const PeakRecord& p = sp.peaks[k];
        // A peak with no width is written with a resolving power of 0.
        line(c_sprintf(" %10.*f       %9.4f       %14.7f              %d         %14.6f", decimals,
                       mz[k], p.height * per_cent, p.height * o.scale,
                       p.fwhm != 0 ? rounded_resolving_power(mz[k], p.fwhm) : 0, freq[k]));
    }
    return text;
}
