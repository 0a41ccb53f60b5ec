#include "platform/base/files.h"

#include "platform/base/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

std::string program_folder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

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
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string path_extension(const std::string& path)
{
    std::string name = path_file_name(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot);
}

std::string replace_extension(const std::string& path, const std::string& ext)
{
    std::string base = path.substr(0, path.size() - path_extension(path).size());
    if (ext.empty())
        return base;
    return ext.front() == '.' ? base + ext : base + "." + ext;
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = kind_reason(path, st.st_mode);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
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
    return ec ? -1 : static_cast<long long>(n);
}

int copy_file(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return -1;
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
    return folder_exists(path) ? 0 : -1;
}

std::vector<std::string> list_files(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        std::string name = it->path().filename().string();
        if (pattern.empty() || fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool folder_writable(const std::string& folder)
{
    return folder_exists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

namespace {
constexpr std::string_view kStagingPrefix = ".tavix-";
constexpr std::string_view kStagingSuffix = ".part";
constexpr std::size_t kStagingTagLength = 8;
}  // namespace

bool is_staging_name(std::string_view name, long* pid)
{
    if (name.substr(0, kStagingPrefix.size()) != kStagingPrefix)
        return false;
    std::size_t i = kStagingPrefix.size();
    long number = 0;
    const std::size_t digits_at = i;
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

// A fresh staging name in `folder`: ".tavix-<pid>-<tag>.part".
std::string new_staging_path(const std::string& folder)
{
    static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                            static_cast<uint64_t>(::getpid()) << 32};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag(kStagingTagLength, 'x');
    for (char& c : tag)
        c = digits[rng() % (sizeof digits - 1)];
    return join_path(folder.empty() ? "." : folder, std::string(kStagingPrefix) +
                                                        std::to_string(::getpid()) + "-" + tag +
                                                        std::string(kStagingSuffix));
}

}  // namespace

int create_staging_file(const std::string& folder, std::string& path, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = new_staging_path(folder);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    const int saved = errno;
    path.clear();
    errno = saved;
    return -1;
}

std::string create_staging_folder(const std::string& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = new_staging_path(folder);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    return {};
}

int remove_stale_staging_files(const std::string& folder)
{
    const auto now = std::chrono::system_clock::now();
    const uid_t me = ::geteuid();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        if (!is_staging_name(name, &pid))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_uid != me)
            continue;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
        if (now - modified < std::chrono::hours(24))
            continue;
        // A live process of that number may still be writing it (or a new one took the number:
        // then the file waits for another day, which does no harm).
        if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        if (S_ISDIR(st.st_mode)) {
            // remove_all does not follow links inside: only what the folder itself holds goes.
            std::error_code gone;
            if (fs::remove_all(it->path(), gone) > 0 && !gone)
                ++removed;
        } else if (::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

void remove_stale_staging_files_once(const std::string& folder)
{
    // A folder is looked through once per run: a bulk pack writes thousands of files into one.
    static std::mutex lock;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> hold(lock);
    if (done.insert(folder).second)
        remove_stale_staging_files(folder);
}

std::string unique_temp_name(const std::string& folder)
{
    std::string path;
    int fd = create_staging_file(folder, path);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

std::string resolve_links(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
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

namespace {

std::mutex replace_links_lock;
std::vector<std::string> replace_links_folders;

// The folder as the guards compare it: normalised, no trailing separator.
std::string guard_form(const std::string& folder)
{
    std::string f = fs::path(folder.empty() ? "." : folder).lexically_normal().string();
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

}  // namespace

ReplaceLinksIn::ReplaceLinksIn(const std::string& folder) : folder_(guard_form(folder))
{
    std::lock_guard<std::mutex> hold(replace_links_lock);
    replace_links_folders.push_back(folder_);
}

ReplaceLinksIn::~ReplaceLinksIn()
{
    std::lock_guard<std::mutex> hold(replace_links_lock);
    const auto it = std::find(replace_links_folders.begin(), replace_links_folders.end(), folder_);
    if (it != replace_links_folders.end())
        replace_links_folders.erase(it);
}

bool replaces_links_at(const std::string& path)
{
    const std::string folder = guard_form(path_folder(path));
    std::lock_guard<std::mutex> hold(replace_links_lock);
    return std::any_of(replace_links_folders.begin(), replace_links_folders.end(),
                       [&folder](const std::string& g) {
                           return folder == g || (folder.size() > g.size() &&
                                                  folder.compare(0, g.size(), g) == 0 &&
                                                  (g == "/" || folder[g.size()] == '/'));
                       });
}

bool sync_folder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder at all (EINVAL); their renames are as durable as
    // they get.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

std::string unsafe_temp_folder_reason(const std::string& folder)
{
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0)
        return "The temporary folder '" + folder + "' does not exist.";
    if (!S_ISDIR(st.st_mode))
        return "The temporary folder '" + folder + "' is not a folder.";
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "The temporary folder '" + folder +
               "' belongs to another user; it is not used for unpacked copies.";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "The temporary folder '" + folder +
               "' can be written by other users; it is not used for unpacked copies.";
    return {};
}

int make_private_folder(const std::string& path)
{
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path() && !p.parent_path().empty())
        fs::create_directories(p.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    return folder_exists(path) ? 0 : -1;
}

AtomicFileWriter::AtomicFileWriter(const std::string& target, bool binary)
    : target_(replaces_links_at(target) ? target : resolve_links(target))
{
    std::string folder = path_folder(target_);
    if (folder.empty())
        folder.assign(1, split_path(target_).dir.empty() ? '.' : '/');
    folder_ = folder;
    remove_stale_staging_files_once(folder);
    int fd = create_staging_file(folder, temp_);
    if (fd < 0)
        return;
    // Keep the permissions of the file being replaced (never those a link leads to).
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, binary ? "wb" : "w");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

int AtomicFileWriter::commit()
{
    if (!file_)
        return -1;
    bool good = std::fflush(file_) == 0 && !std::ferror(file_);
    if (good)
        good = ::fsync(::fileno(file_)) == 0;
    good = (std::fclose(file_) == 0) && good;
    file_ = nullptr;
    if (!good || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return -2;
    }
    temp_.clear();
    return sync_folder(folder_) ? 0 : -3;
}

void AtomicFileWriter::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

int write_file_atomic(const std::string& path, const std::function<bool(FILE*)>& writer)
{
    AtomicFileWriter out(path);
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

int write_text_file_atomic(const std::string& path, std::string_view text)
{
    return write_file_atomic(
        path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
}

int write_binary_file_atomic(const std::string& path, const void* data, size_t size)
{
    return write_file_atomic(
        path, [&](FILE* f) { return size == 0 || std::fwrite(data, 1, size, f) == size; });
}

bool read_whole_file(const std::string& path, std::string& contents)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    contents.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        contents.append(buf, n);
    bool good = !std::ferror(f);
    std::fclose(f);
    return good;
}
