/*
 * Provides the program's POSIX file-system helpers: path string handling, checked opening and
 * reading of regular files, and atomic replacement of files. AtomicFileWriter creates a uniquely
 * named staging file beside the target, and the caller writes into it. On commit it flushes,
 * fsyncs, renames the staging file over the target and syncs the folder. Staging names carry the
 * writer's process id, so remove_stale_staging_at can later delete leftovers whose process is
 * gone. HeldFolder keeps a folder open by descriptor so that later *at calls act on that same
 * folder, and hold_private_folder hands one out only after checking its type, owner and write
 * permissions.
 */
#include "platform/base/files.h"

#include "platform/base/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <utility>

namespace fs = std::filesystem;

// Reads the /proc/self/exe link to find the executable; if that fails, the current working folder
// is returned instead.
std::string program_folder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

// dir keeps its trailing slash, so dir + name rebuilds path: "/a/b.txt" gives "/a/" and "b.txt",
// and "b.txt" gives an empty dir.
SplitPathResult split_path(const std::string& path)
{
    SplitPathResult r;
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        r.name = path;
    } else {
        r.dir = path.substr(0, slash + 1);
        r.name = path.substr(slash + 1);
    }
    return r;
}

std::string join_path(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    // An absolute b replaces a, so join_path("/x", "/y") is "/y".
    if (b.front() == '/')
        return b;
    if (a.back() == '/')
        return a + b;
    return a + "/" + b;
}

std::string path_file_name(const std::string& path) { return split_path(path).name; }

std::string path_folder(const std::string& path)
{
    std::string dir = split_path(path).dir;
    // A root path keeps its slash: "/f" gives "/", while "/a/f" gives "/a".
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string path_extension(const std::string& path)
{
    std::string name = path_file_name(path);
    auto dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".bashrc" gives "", and "a.tar.gz"
    // gives ".gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot);
}

std::string replace_extension(const std::string& path, const std::string& ext)
{
    // Strips the current extension, if any, then appends ext, adding a dot when ext has none.
    // "a.txt" with "csv" gives "a.csv"; with "" it gives "a".
    std::string base = path.substr(0, path.size() - path_extension(path).size());
    if (ext.empty())
        return base;
    return ext.front() == '.' ? base + ext : base + "." + ext;
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the path cannot be examined.
    return fs::is_regular_file(path, ec);
}

namespace {

std::string kind_reason(const std::string& path, mode_t mode)
{
    if (S_ISDIR(mode))
        return path + " is a folder, not a file.";
    return path + " is not a regular file (a pipe, device or socket).";
}

}  // namespace

FILE* open_regular_file(const std::string& path, std::string& reason)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // fstat on the open descriptor checks the very file that was opened, so a name swapped after
    // the open cannot pass the check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = kind_reason(path, st.st_mode);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored before the stream is made, so stdio reads wait normally.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // On success the FILE owns fd and fclose releases it; on failure fd is closed here.
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        reason = path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}

std::string not_regular_reason(const std::string& path)
{
    struct stat st {};
    // Empty when the path is a regular file or cannot be examined; only an existing non-regular
    // entry gives a reason.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return kind_reason(path, st.st_mode);
}

bool folder_exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

long long file_size(const std::string& path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    // Gives -1 for a missing or unreadable path instead of throwing.
    return ec ? -1 : static_cast<long long>(n);
}

// Returns 0 on success; -1 when the source cannot be opened as a regular file; -2 when no staging
// file can be made; -3 on a read or write error; -4 when the commit fails.
int copy_file(const std::string& from, const std::string& to)
{
    std::string reason;
    FILE* in = open_regular_file(from, reason);
    if (!in)
        return -1;
    // The copy goes through a staging file, so the target is either left as it was or fully
    // replaced.
    AtomicFileWriter out(to);
    if (!out.ok()) {
        std::fclose(in);
        return -2;
    }
    char buf[1 << 16];
    bool good = true;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out.file()) != n) {
            good = false;
            break;
        }
    if (std::ferror(in))
        good = false;
    std::fclose(in);
    // On -3 the writer's destructor deletes the staging file, leaving the target alone.
    if (!good)
        return -3;
    return out.commit() == 0 ? 0 : -4;
}

int delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -1; }

int rename_file(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

int make_folder(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success means the folder exists afterwards, so a folder that was already there counts as
    // made.
    return folder_exists(path) ? 0 : -1;
}

std::vector<std::string> list_files(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Stops quietly at the first iteration error and keeps what was found; entries that cannot be
    // examined are skipped.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        std::string name = it->path().filename().string();
        // FNM_PERIOD keeps a leading dot from matching a wildcard, so "*" skips hidden files.
        if (pattern.empty() || fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            names.push_back(std::move(name));
    }
    // Sorted so that the result does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

bool folder_writable(const std::string& folder)
{
    // X_OK is required as well, because creating a file in a folder needs search permission
    // besides write.
    return folder_exists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

namespace {
constexpr std::string_view kStagingPrefix = ".tavix-";
constexpr std::string_view kStagingSuffix = ".part";
constexpr std::size_t kStagingTagLength = 8;
}  // namespace

// Accepts the form new_staging_name makes: the prefix, 1 to 10 digits, '-', eight lowercase
// letters or digits, then the suffix. pid receives the digits only on a match, so prefix + "1234-"
// + an eight-character tag + suffix gives 1234.
bool is_staging_name(std::string_view name, long* pid)
{
    if (name.substr(0, kStagingPrefix.size()) != kStagingPrefix)
        return false;
    std::size_t i = kStagingPrefix.size();
    long number = 0;
    const std::size_t digits_at = i;
    // At most ten digits are read; an eleventh digit then fails the '-' test below.
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits_at < 10)
        number = number * 10 + (name[i++] - '0');
    if (i == digits_at || i >= name.size() || name[i] != '-')
        return false;
    ++i;
    for (std::size_t k = 0; k < kStagingTagLength; ++k, ++i) {
        if (i >= name.size())
            return false;
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    if (name.substr(i, kStagingSuffix.size()) != kStagingSuffix)
        return false;
    if (pid)
        *pid = number;
    return true;
}

namespace {

// A fresh staging name: ".tavix-<pid>-<tag>.part".
std::string new_staging_name()
{
    // Each thread has its own generator, seeded from random_device mixed with the process id in
    // the high bits, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                            static_cast<uint64_t>(::getpid()) << 32};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag(kStagingTagLength, 'x');
    for (char& c : tag)
        c = digits[rng() % (sizeof digits - 1)];
    return std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" + tag +
           std::string(kStagingSuffix);
}

std::string new_staging_path(const std::string& folder)
{
    // An empty folder means the current one, written as "./name".
    return join_path(folder.empty() ? "." : folder, new_staging_name());
}

// A new staging file relative to `folder_fd` (AT_FDCWD: `folder` is the path); `name` receives
// what it was created as.
int create_staging_in(int folder_fd, const std::string& folder, std::string& name, mode_t mode)
{
    // O_EXCL makes creation fail rather than reuse an existing name, so an EEXIST collision is
    // retried with a new tag, up to 100 times; any other error stops at once. O_NOFOLLOW keeps a
    // link placed at the name from being followed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder_fd == AT_FDCWD ? new_staging_path(folder) : new_staging_name();
        const int fd = ::openat(folder_fd, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    // errno is saved and restored around the clear, so the caller sees the open's error.
    const int saved = errno;
    name.clear();
    errno = saved;
    return -1;
}

}  // namespace

int create_staging_file(const std::string& folder, std::string& path, mode_t mode)
{
    return create_staging_in(AT_FDCWD, folder, path, mode);
}

int create_staging_file_at(const HeldFolder& folder, std::string& name, mode_t mode)
{
    // EBADF reports a folder that failed to open, the same way a failed openat would.
    if (!folder.ok()) {
        name.clear();
        errno = EBADF;
        return -1;
    }
    return create_staging_in(folder.fd(), folder.path(), name, mode);
}

std::string create_staging_folder(const std::string& folder)
{
    // mkdir fails with EEXIST on a taken name, so the folder returned is always newly made, with
    // at most mode 0700 after the umask.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = new_staging_path(folder);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    return {};
}

namespace {

// Removes the folder `name` in `dir_fd` with everything in it, links not followed.
bool remove_tree_at(int dir_fd, const std::string& name)
{
    // O_NOFOLLOW refuses a link at name, and each entry is examined with AT_SYMLINK_NOFOLLOW.
    // Links inside are therefore unlinked rather than followed, and nothing outside the tree is
    // removed.
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        struct stat st {};
        // An entry that vanished or cannot be examined is skipped; if it is still there, the final
        // folder removal fails.
        if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // ok sits on the right of &&, so every entry is still tried after an earlier failure.
        ok = (S_ISDIR(st.st_mode) ? remove_tree_at(fd, entry)
                                  : ::unlinkat(fd, entry.c_str(), 0) == 0) &&
             ok;
    }
    ::closedir(d);
    // The folder itself is removed last, after its contents and after its descriptor is closed.
    return ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

// The staging files and folders of ours in the folder `dir_fd` that a killed run left, at least
// `min_age` old (see remove_stale_staging_files).
int remove_stale_staging_at(int dir_fd, std::chrono::seconds min_age = std::chrono::hours(24))
{
    // A duplicate is read because fdopendir takes ownership of its descriptor and closedir closes
    // it, which leaves dir_fd open. A dup shares the file offset, so rewinddir is needed to start
    // from the first entry.
    const int fd = ::dup(dir_fd);
    if (fd < 0)
        return 0;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    ::rewinddir(d);
    const auto now = std::chrono::system_clock::now();
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        long pid = 0;
        if (!is_staging_name(name, &pid))
            continue;
        struct stat st {};
        // Only regular files and folders owned by this user are candidates; a link with a staging
        // name is left alone.
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_uid != me)
            continue;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
        // An entry modified within min_age is kept. With min_age 0, only the process test below
        // decides. kill with signal 0 only tests the process, and any result other than ESRCH,
        // EPERM included, keeps the entry.
        if (now - modified < min_age)
            continue;
        // A live process of that number may still be writing it (or a new one took the number:
        // then the file waits for another day, which does no harm).
        if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        // Staging folders are removed with their contents; each entry removed counts once.
        if (S_ISDIR(st.st_mode) ? remove_tree_at(dir_fd, name)
                                : ::unlinkat(dir_fd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

}  // namespace

int remove_stale_staging_files(const std::string& folder)
{
    // Opened without O_NOFOLLOW, so a link named as the folder is followed.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int removed = remove_stale_staging_at(fd);
    ::close(fd);
    return removed;
}

int remove_stale_staging_files(const HeldFolder& folder)
{
    return folder.ok() ? remove_stale_staging_at(folder.fd()) : 0;
}

int remove_dead_staging_files(const HeldFolder& folder)
{
    // Age 0 removes at once every staging entry whose process has ended, and keeps those of live
    // processes.
    return folder.ok() ? remove_stale_staging_at(folder.fd(), std::chrono::seconds(0)) : 0;
}

void remove_stale_staging_files_once(const std::string& folder)
{
    // A folder is looked through once per run: a bulk pack writes thousands of files into one.
    static std::mutex lock;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> hold(lock);
    // insert's second is true only the first time a folder string is seen; the same folder spelt
    // differently is cleaned again.
    if (done.insert(folder).second)
        remove_stale_staging_files(folder);
}

std::string unique_temp_name(const std::string& folder)
{
    std::string path;
    // The staging file is created and then closed, so the returned name exists, empty, until the
    // caller replaces or removes it.
    int fd = create_staging_file(folder, path);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

std::string resolve_links(const std::string& path)
{
    std::string current = path;
    // Follows at most 40 links. A relative target is resolved from the link's own folder, so a
    // link /d/l to "../t" gives /t after lexical normalisation.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // symlink_status does not follow the final link. A dangling link therefore resolves to the
        // path it names, where a writer can then create the file.
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        if (target.is_relative())
            target = fs::path(current).parent_path() / target;
        current = target.lexically_normal().string();
    }
    return current;  // a loop of links: the write then fails on it, as it should
}

// With follow_link false, O_NOFOLLOW makes the open fail on a link. A failed open leaves fd_
// negative, and an empty path holds the current folder.
HeldFolder::HeldFolder(const std::string& path, bool follow_link)
    : fd_(::open(path.empty() ? "." : path.c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW))),
      path_(path)
{}

// Takes ownership of an already open descriptor, which the destructor closes.
HeldFolder HeldFolder::adopt(int fd, const std::string& path)
{
    HeldFolder held;
    held.fd_ = fd;
    held.path_ = path;
    return held;
}

std::string HeldFolder::fd_path() const
{
    if (fd_ < 0)
        return {};
    // This path reaches the held folder through the process's descriptor table for as long as fd_
    // stays open, whatever the folder's name becomes.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{}

// The old descriptor is closed before the other's is taken, and the other is left at -1 so its
// destructor closes nothing.
HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::string HeldFolder::real_path() const
{
    if (fd_ < 0)
        return {};
    std::error_code ec;
    // The /proc link gives the folder's current absolute path, which reflects renames made since
    // it was opened.
    const fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec);
    // A folder removed since it was opened has no path.
    struct stat st {};
    if (ec || !p.is_absolute() || ::fstat(fd_, &st) != 0 || st.st_nlink == 0)
        return {};
    return p.string();
}

bool HeldFolder::sync() const
{
    // Some file systems cannot sync a folder at all (EINVAL); their renames are as durable as
    // they get.
    return fd_ >= 0 && (::fsync(fd_) == 0 || errno == EINVAL);
}

std::function<void(int folder_fd, const std::string& name)>& user_file_open_hook()
{
    // Function-local statics, so each hook exists on first use; callers assign through the
    // returned reference.
    static std::function<void(int, const std::string&)> hook;
    return hook;
}

std::function<void(int folder_fd, const std::string& name)>& user_file_remove_hook()
{
    static std::function<void(int, const std::string&)> hook;
    return hook;
}

int remove_user_file(int folder_fd, const std::string& name)
{
    // The hook is copied before the call, as in open_user_file, so it may replace itself.
    if (const auto hook = user_file_remove_hook())
        hook(folder_fd, name);
    return ::unlinkat(folder_fd, name.c_str(), 0) == 0 ? 0 : -1;
}

// Returns an open, blocking descriptor for a regular file of at most max_size bytes named within
// folder_fd. On failure it returns -1, with why set to a short phrase that follows the file's
// name.
int open_user_file(int folder_fd, const std::string& name, long long max_size, std::string& why,
                   struct stat* st_out)
{
    // A copy: the hook may replace itself.
    if (const auto hook = user_file_open_hook())
        hook(folder_fd, name);
    // Non-blocking, so that a FIFO without a writer does not hold the open; not following a link,
    // so that nothing outside the folder is read in its name.
    const int fd =
        ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW gives for a link at the name.
        why = errno == ELOOP ? "is a link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file (a pipe, device or socket)";
    } else if (st.st_size > max_size) {
        // This checks the size at open time; read_user_file checks again while reading, because
        // the file can still grow.
        why = "is larger than " + std::to_string(max_size) + " bytes";
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
            if (st_out)
                *st_out = st;
            return fd;
        }
        why = std::strerror(errno);
    }
    ::close(fd);
    return -1;
}

bool read_user_file(int folder_fd, const std::string& name, long long max_size,
                    std::string& contents, std::string& why, struct stat* st_out)
{
    struct stat st {};
    const int fd = open_user_file(folder_fd, name, max_size, why, &st);
    if (fd < 0)
        return false;
    contents.clear();
    // Reserving st_size avoids regrowth for a file whose size stays the same.
    contents.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is rechecked after every read, so a file that grew since the fstat still stops
        // at max_size. contents then holds a partial read, and the function returns false.
        if (n < 0 || static_cast<long long>(contents.size()) + n > max_size) {
            why = n < 0 ? std::strerror(errno)
                        : "is larger than " + std::to_string(max_size) + " bytes";
            good = false;
            break;
        }
        contents.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (good && st_out)
        *st_out = st;
    return good;
}

namespace {

// Writes all `n` bytes of `buffer` to `to`.
bool write_all(int to, const char* buffer, size_t n)
{
    // write may accept fewer bytes than asked, so it is repeated from where it stopped. EINTR
    // retries, and 0 or any other error fails.
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(to, buffer + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Copies from `from` until its end, `copied` counting on.
bool copy_stream(int from, int to, long long max_size, std::vector<char>& buffer, long long& copied)
{
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // EFBIG tells the caller that the limit was reached rather than an I/O error; the chunk
        // that would cross the limit is not written.
        if (copied + n > max_size) {
            errno = EFBIG;
            return false;
        }
        if (!write_all(to, buffer.data(), static_cast<size_t>(n)))
            return false;
        copied += n;
    }
}

// Copies up to `length` bytes from the current offset of `from`; `got` receives how many came
// (fewer when the file was cut short under us).
bool copy_span(int from, int to, long long length, std::vector<char>& buffer, long long& got)
{
    got = 0;
    while (got < length) {
        // Each read asks for no more than what remains of the span, so the copy stops at the hole.
        const size_t want = static_cast<size_t>(
            std::min<long long>(length - got, static_cast<long long>(buffer.size())));
        const ssize_t n = ::read(from, buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before length is not an error; got tells how much came.
        if (n <= 0)
            return n == 0;
        if (!write_all(to, buffer.data(), static_cast<size_t>(n)))
            return false;
        got += n;
    }
    return true;
}

}  // namespace

// Copies from the current offsets of from and to, up to max_size bytes, keeping the holes of
// sparse regular files. Each data extent found with SEEK_DATA and SEEK_HOLE is written at the same
// relative offset in to, and ftruncate then sets the length. Example: from offset 0, with data at
// 0..4096 and 8192..12288 in a 16384-byte file, two spans are copied, the loop ends on ENXIO, and
// to is truncated to 16384, which copied then holds.
bool copy_descriptor(int from, int to, long long max_size, long long& copied)
{
    std::vector<char> buffer(1 << 20);
    copied = 0;
    struct stat in {
    }, out{};
    const off_t from_start = ::lseek(from, 0, SEEK_CUR);
    const off_t to_start = ::lseek(to, 0, SEEK_CUR);
    // Only regular files have holes to keep; anything else is copied as it reads.
    if (from_start < 0 || to_start < 0 || ::fstat(from, &in) != 0 || ::fstat(to, &out) != 0 ||
        !S_ISREG(in.st_mode) || !S_ISREG(out.st_mode))
        return copy_stream(from, to, max_size, buffer, copied);
    off_t at = from_start;
    bool cut_short = false;
    while (!cut_short) {
        const off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // nothing but a hole up to the end
            // EINVAL at the first probe means SEEK_DATA is not supported there, so a plain stream
            // copy is used instead.
            if (errno == EINVAL && at == from_start)
                return copy_stream(from, to, max_size, buffer, copied);
            return false;
        }
        const off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || ::lseek(from, data, SEEK_SET) != data)
            return false;
        // The limit is checked at the end of each extent before that extent is copied.
        if (hole - from_start > max_size) {
            errno = EFBIG;
            return false;
        }
        long long got = 0;
        if (::lseek(to, to_start + (data - from_start), SEEK_SET) < 0 ||
            !copy_span(from, to, hole - data, buffer, got))
            return false;
        // A span shorter than asked means the file shrank; the loop stops, and the length is then
        // taken from at, not from st_size.
        cut_short = got < hole - data;
        at = data + got;
    }
    // A hole at the end is a length, not data.
    if (::fstat(from, &in) != 0)
        return false;
    const long long end =
        (cut_short ? static_cast<long long>(at) : std::max<long long>(at, in.st_size)) - from_start;
    if (end > max_size) {
        errno = EFBIG;
        return false;
    }
    // Both file offsets are left just past the copied range, as a plain read-and-write loop would
    // leave them.
    if (::ftruncate(to, to_start + end) != 0 || ::lseek(to, to_start + end, SEEK_SET) < 0)
        return false;
    ::lseek(from, from_start + end, SEEK_SET);
    copied = end;
    return true;
}

bool sync_folder(const std::string& folder)
{
    // An empty name means the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder at all (EINVAL); their renames are as durable as
    // they get.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

namespace {

// Why the folder opened as `fd` is not ours alone, "" when it is. With `close_it`, a folder of
// ours that others may enter is made private first.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Returns an empty string for a folder owned by the effective user with no group or other write
// permission; otherwise it returns text for the user. With close_it, any group and other bits are
// cleared with fchmod before the write test, so a folder of ours that was open to others passes
// once tightened.
std::string not_private_reason(int fd, const std::string& path, bool close_it)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return quoted(path) + " cannot be looked at (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode))
        return quoted(path) + " is not a folder";
    if (st.st_uid != ::geteuid())
        return quoted(path) + " belongs to another user";
    if (close_it && (st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0700) != 0)
            return quoted(path) + " cannot be made private (" + std::strerror(errno) + ")";
        st.st_mode &= ~static_cast<mode_t>(077);
    }
    // Group or other read and search are allowed here; only write permission fails.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return quoted(path) + " can be written by other users";
    return {};
}

}  // namespace

HeldFolder hold_private_folder(const std::string& path, std::string& why, bool create)
{
    why.clear();
    if (path.empty()) {
        why = "no folder is named";
        return {};
    }
    // EEXIST is accepted so that an existing folder is held as well; its type, owner and modes are
    // checked after the open like any other.
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = quoted(path) + " cannot be made (" + std::strerror(errno) + ")";
        return {};
    }
    // What is judged is the folder opened: nothing put at the name later is used.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link at the name makes O_NOFOLLOW fail, and lstat is used only to report it as a link.
        struct stat st {};
        if (errno == ENOENT)
            why = quoted(path) + " does not exist";
        else if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            why = quoted(path) + " is a link, not a folder of this user";
        else if (errno == ENOTDIR)
            why = quoted(path) + " is not a folder";
        else
            why = quoted(path) + " cannot be opened (" + std::strerror(errno) + ")";
        return {};
    }
    // create also decides whether a folder of ours that is too open is tightened or refused.
    why = not_private_reason(fd, path, create);
    if (!why.empty()) {
        ::close(fd);
        return {};
    }
    return HeldFolder::adopt(fd, path);
}

HeldFolder create_private_folder_at(const HeldFolder& parent, std::string& name)
{
    name.clear();
    if (!parent.ok())
        return {};
    // Up to 100 fresh names are tried; a name already taken by any entry is skipped and never
    // opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = new_staging_name();
        if (::mkdirat(parent.fd(), candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;  // someone's name, never ours to take
            return {};
        }
        const int fd = ::openat(parent.fd(), candidate.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const std::string path = join_path(parent.path(), candidate);
        struct stat st {};
        // The new folder is reopened without following links and checked to be ours with no group
        // or other bits, since the name could change between mkdirat and openat. If the check
        // fails, it is removed and nothing is returned.
        const bool mine = fd >= 0 && not_private_reason(fd, path, false).empty() &&
                          ::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0;
        if (!mine) {
            if (fd >= 0)
                ::close(fd);
            remove_tree_at(parent.fd(), candidate);
            return {};
        }
        name = candidate;
        return HeldFolder::adopt(fd, path);
    }
    return {};
}

bool remove_folder_at(const HeldFolder& parent, const std::string& name)
{
    // Only a single name inside parent is accepted; a slash would reach past the held folder.
    return parent.ok() && !name.empty() && name.find('/') == std::string::npos &&
           remove_tree_at(parent.fd(), name);
}

std::string user_private_folder(std::string& why)
{
    // XDG_RUNTIME_DIR is used when it is absolute and passes hold_private_folder. Otherwise a
    // per-user folder under the system temporary folder is made or checked. why keeps the reason
    // from the last attempt.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/')
        if (hold_private_folder(run, why).ok())
            return run;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    // Named by the effective user id, so each user gets a folder of their own.
    const std::string folder = (tmp / ("tavix-" + std::to_string(::geteuid()))).string();
    return hold_private_folder(folder, why, true).ok() ? folder : std::string();
}

HeldFolder hold_temp_folder(const std::string& folder, std::string& why)
{
    HeldFolder held = hold_private_folder(folder, why);
    // The private-folder reason is wrapped in a message for the user; an empty folder name is
    // shown as "(TEMP)".
    if (!held.ok())
        why = "The temporary folder " + (folder.empty() ? std::string("(TEMP)") : why) +
              "; it is not used for unpacked copies or job files. Set TEMP in dadereri.ini to a "
              "folder of your own that only you can write (mode 700).";
    return held;
}

std::string unsafe_temp_folder_reason(const std::string& folder)
{
    std::string why;
    // The held folder is closed again at once; only the reason is kept, which is empty when the
    // folder is usable.
    hold_temp_folder(folder, why);
    return why;
}

int make_private_folder(const std::string& path)
{
    std::error_code ec;
    fs::path p(path);
    // Missing parents are made with default permissions; only the last folder is made 0700 and
    // checked.
    if (p.has_parent_path() && !p.parent_path().empty())
        fs::create_directories(p.parent_path(), ec);
    std::string why;
    return hold_private_folder(path, why, true).ok() ? 0 : -1;
}

// Links are resolved first, so the rename replaces the file the link leads to and the link itself
// stays.
AtomicFileWriter::AtomicFileWriter(const std::string& target, bool binary)
    : target_(resolve_links(target))
{
    std::string folder = path_folder(target_);
    // A bare name such as "f" has no folder part and is staged in ".".
    if (folder.empty())
        folder.assign(1, split_path(target_).dir.empty() ? '.' : '/');
    folder_ = folder;
    remove_stale_staging_files_once(folder);
    // The staging file sits in the target's folder, so the later rename stays within one file
    // system.
    const int fd = create_staging_file(folder, temp_);
    if (fd < 0)
        return;
    // Keep the permissions of the file being replaced (never those a link leads to), but no
    // set-id or sticky bit: those are for files the owner marks by hand.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 0777);
    file_ = ::fdopen(fd, binary ? "wb" : "w");
    // On failure both the descriptor and the staging file are removed. file_ stays null and temp_
    // empty, so commit returns -1 and discard has nothing to do.
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

AtomicFileWriter::AtomicFileWriter(const HeldFolder& folder, const std::string& name, bool binary)
    : target_(name), folder_(folder.path()), folder_fd_(folder.fd())
{
    // A name, not a path: the file stays in the held folder.
    if (!folder.ok() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos)
        return;
    // Each held folder, identified by device and inode rather than by path, is cleaned of stale
    // staging files once per run, under a lock shared by all such writers.
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> cleaned;
    struct stat st {};
    if (::fstat(folder_fd_, &st) == 0) {
        std::lock_guard<std::mutex> hold(lock);
        if (cleaned.insert({st.st_dev, st.st_ino}).second)
            remove_stale_staging_files(folder);
    }
    // Created with the program's own permissions; nothing of the file it replaces is kept.
    const int fd = create_staging_file_at(folder, temp_, 0666);
    if (fd < 0)
        return;
    file_ = ::fdopen(fd, binary ? "wb" : "w");
    if (!file_) {
        ::close(fd);
        ::unlinkat(folder_fd_, temp_.c_str(), 0);
        temp_.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// Returns 0 on success and -1 when nothing was opened. It returns -2 when writing, syncing or the
// rename failed; the staging file is then removed and the target is untouched. It returns -3 when
// only the folder sync failed after the rename.
int AtomicFileWriter::commit()
{
    if (!file_)
        return -1;
    bool good = std::fflush(file_) == 0 && !std::ferror(file_);
    if (good)
        good = ::fsync(::fileno(file_)) == 0;
    // fclose runs even after an earlier failure, and its result counts, because it can report a
    // late write error.
    good = (std::fclose(file_) == 0) && good;
    file_ = nullptr;
    const int dir = folder_fd_ >= 0 ? folder_fd_ : AT_FDCWD;
    // In a held folder renameat replaces whatever stands at the name, a link included.
    if (!good || ::renameat(dir, temp_.c_str(), dir, target_.c_str()) != 0) {
        ::unlinkat(dir, temp_.c_str(), 0);
        temp_.clear();
        return -2;
    }
    temp_.clear();
    // After the rename only the folder sync remains; -3 means the new file is in place but its
    // name may not yet be durable.
    const bool synced =
        folder_fd_ >= 0 ? ::fsync(folder_fd_) == 0 || errno == EINVAL : sync_folder(folder_);
    return synced ? 0 : -3;
}

// Does nothing after commit, because commit nulls file_ and clears temp_. Otherwise the staging
// file is closed and deleted, and the target stays as it was.
void AtomicFileWriter::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlinkat(folder_fd_ >= 0 ? folder_fd_ : AT_FDCWD, temp_.c_str(), 0);
        temp_.clear();
    }
}

namespace {

// Returns 0 on success; -1 when no staging file could be made; -2 when writer returned false or
// threw; -3 when the commit failed. On -2 the writer's destructor removes the staging file.
int write_through(AtomicFileWriter& out, const std::function<bool(FILE*)>& writer)
{
    if (!out.ok())
        return -1;
    bool good = false;
    try {
        good = writer(out.file());
    } catch (...) {
        good = false;
    }
    if (!good)
        return -2;
    return out.commit() == 0 ? 0 : -3;
}

std::function<bool(FILE*)> text_writer(std::string_view text)
{
    // The lambda keeps a string_view, so text must outlive the returned function; each caller here
    // uses it before returning.
    return [text](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

}  // namespace

int write_file_atomic(const std::string& path, const std::function<bool(FILE*)>& writer)
{
    AtomicFileWriter out(path);
    return write_through(out, writer);
}

int write_file_atomic(const HeldFolder& folder, const std::string& name,
                      const std::function<bool(FILE*)>& writer)
{
    AtomicFileWriter out(folder, name);
    return write_through(out, writer);
}

int write_text_file_atomic(const std::string& path, std::string_view text)
{
    return write_file_atomic(path, text_writer(text));
}

int write_text_file_atomic(const HeldFolder& folder, const std::string& name, std::string_view text)
{
    return write_file_atomic(folder, name, text_writer(text));
}

int write_binary_file_atomic(const std::string& path, const void* data, size_t size)
{
    // A size of 0 skips fwrite, so an empty buffer writes an empty file.
    return write_file_atomic(
        path, [&](FILE* f) { return size == 0 || std::fwrite(data, 1, size, f) == size; });
}

bool read_whole_file(const std::string& path, std::string& contents)
{
    std::string reason;
    FILE* f = open_regular_file(path, reason);
    if (!f)
        return false;
    contents.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        contents.append(buf, n);
    // fread returning 0 ends the loop both at end of file and on error; ferror tells the two
    // apart.
    bool good = !std::ferror(f);
    std::fclose(f);
    return good;
}
