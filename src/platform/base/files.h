// Paths, files and folders. Failures come back as a status or an empty result, never as an
// exception, so callers can show their own message.
#pragma once

#include "platform/base/no_copy.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The folder that holds the running executable (no trailing separator).
std::string program_folder();

// A path cut into drive (always empty here), folder (with its trailing '/') and file name, so
// that drive + dir + name gives the path back.
struct SplitPathResult {
    std::string drive;
    std::string dir;
    std::string name;
};
SplitPathResult split_path(const std::string& path);
// Joins with exactly one '/' between the parts; an absolute `b` replaces `a`.
std::string join_path(const std::string& a, const std::string& b);
// The name without its folder, the folder without its name, the extension with its dot.
std::string path_file_name(const std::string& path);
std::string path_folder(const std::string& path);
std::string path_extension(const std::string& path);
// The path with its extension replaced (`ext` with or without the dot; empty removes it).
std::string replace_extension(const std::string& path, const std::string& ext);

bool file_exists(const std::string& path);  // a regular file
bool folder_exists(const std::string& path);
// Size in bytes, -1 when the file cannot be read.
long long file_size(const std::string& path);
// 0 on success, negative on failure. copy_file overwrites the target (through a temporary copy
// beside it, so a failed copy leaves the target as it was).
int copy_file(const std::string& from, const std::string& to);
int delete_file(const std::string& path);
int rename_file(const std::string& from, const std::string& to);
// Creates the folder and any missing parents; 0 when it exists afterwards.
int make_folder(const std::string& path);
// Names (not paths) of the regular files in `folder` matching the shell pattern (e.g. "*.dat"),
// sorted. An empty pattern matches everything.
std::vector<std::string> list_files(const std::string& folder, const std::string& pattern = "*");
// True when the user can create files in `folder`.
bool folder_writable(const std::string& folder);

// ---- staging and temporary files ------------------------------------------------------------
// Every staging file (a write in progress beside its target) and every temporary file of ours is
// named ".tavix-<pid>-<8 letters or digits>.part" (a library may add its own ending after it),
// so the leftovers of a killed run can be told apart from anything else in a folder.
// True for such a name; `pid` receives the process number it carries.
bool is_staging_name(std::string_view name, long* pid = nullptr);
// Creates a new file of that name in `folder`, exclusively and without following links, open for
// reading and writing. Returns its descriptor (close-on-exec), or -1 with errno set; `path`
// receives the file's path.
int create_staging_file(const std::string& folder, std::string& path, mode_t mode = 0666);
// Creates a new folder of that name in `folder` that only its owner can enter (mode 0700) and
// returns its path; empty when it cannot be made. Unpacked copies that need a name live there.
std::string create_staging_folder(const std::string& folder);
// Removes the staging files and staging folders in `folder` that are ours (our user, a regular
// file or a folder, not a link), older than a day and whose process is gone. Returns how many it
// removed; nothing else is touched.
int remove_stale_staging_files(const std::string& folder);
// The same, done at most once per run for each folder (writers call it before each write).
void remove_stale_staging_files_once(const std::string& folder);

// Creates a new empty file with a name no file had in `folder` (a staging name) and returns its
// path; empty when the folder cannot be written. The file belongs to the caller.
std::string unique_temp_name(const std::string& folder);

// The file a path finally names: symbolic links are followed (a relative link from its own
// folder), so a save replaces the linked file and keeps the link. The path itself when it is no
// link; a dangling link gives the path it points to.
std::string resolve_links(const std::string& path);

// ---- other people's folders -----------------------------------------------------------------
// A folder held open (the job folders of the petroleum daemon, which submitters write). Files
// made, read, renamed and removed relative to it stay in the folder that was opened, whatever is
// done later to the path that named it.
class HeldFolder {
public:
    HeldFolder() = default;
    // Opens `path` as a folder; a link at its last part is not followed (ok() is then false)
    // unless `follow_link` (the caller then judges real_path()).
    explicit HeldFolder(const std::string& path, bool follow_link = false);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Takes over `fd`, an open folder, named `path` in messages.
    static HeldFolder adopt(int fd, const std::string& path);

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }  // as it was named, for messages
    // A path that leads to the folder held, whatever is done later to the path it was opened by
    // ("/proc/<pid>/fd/<n>", valid for programs this process starts too): for library calls and
    // programs that take a path. Empty when not ok().
    std::string fd_path() const;
    // Where the folder lies now, every link resolved; empty when that cannot be told.
    std::string real_path() const;
    // Makes its entries durable (a rename into it survives a power cut).
    bool sync() const;

private:
    int fd_ = -1;
    std::string path_;
};

// Opens a file that another user may change under us for reading: `name` in the held folder
// `folder_fd` (AT_FDCWD: `name` is a path). It is opened once, without following a link at its
// name and without waiting for a FIFO's writer; the opened descriptor must be a regular file of at
// most `max_size` bytes, and everything is read through it. Returns the descriptor (blocking
// again, close-on-exec; `st` receives its status), or -1 with `why`: "is a link", "is not a
// regular file (a pipe, device or socket)", "is a folder, not a file", "is larger than N bytes",
// or the system's reason.
int open_user_file(int folder_fd, const std::string& name, long long max_size, std::string& why,
                   struct stat* st = nullptr);
// The whole of such a file; false with `why` when it is refused or cannot be read, or grew past
// `max_size` while it was read.
bool read_user_file(int folder_fd, const std::string& name, long long max_size,
                    std::string& contents, std::string& why, struct stat* st = nullptr);
// Copies from descriptor `from` to `to` until the end of `from`; false on an error or once more
// than `max_size` bytes came. `copied` receives the count. The holes of a sparse file stay holes
// in the copy, so a copy costs the disk its source really holds, whatever its length.
bool copy_descriptor(int from, int to, long long max_size, long long& copied);
// For tests: called with the folder and name just before open_user_file opens, so that a test
// can put something else at the name between a check and the open.
std::function<void(int folder_fd, const std::string& name)>& user_file_open_hook();
// Removes `name` in the held folder `folder_fd` (a link there is removed, not followed); 0, or -1
// with errno.
int remove_user_file(int folder_fd, const std::string& name);
// For tests: called with the folder and name just before remove_user_file removes, so that a test
// can stop the program there as a kill would.
std::function<void(int folder_fd, const std::string& name)>& user_file_remove_hook();

// A new staging file in a held folder (the name relative to it); its descriptor, or -1.
int create_staging_file_at(const HeldFolder& folder, std::string& name, mode_t mode);
// Removes the stale staging files of ours in a held folder, as remove_stale_staging_files.
int remove_stale_staging_files(const HeldFolder& folder);
// The same for a program that knows it alone writes there (the remote-job
// daemon in its job folders at its start): ours and of a process that is gone, of any age.
int remove_dead_staging_files(const HeldFolder& folder);
// Makes the entries of a folder durable (a rename into it survives a power cut).
bool sync_folder(const std::string& folder);
// ---- folders of our own ----------------------------------------------------------------------
// `path` held as a folder no other account can use against us: opened without following a link
// at its name, and, as opened, a folder of the user we run as that nobody else may write (no
// write bit for group or others; a sticky bit does not make a shared folder ours). With `create`
// a missing folder is made first (mode 0700), and one of ours that others could enter is closed
// to them. Not ok(), with `why` naming the folder and what is wrong with it, otherwise.
HeldFolder hold_private_folder(const std::string& path, std::string& why, bool create = false);
// A new folder with a staging name in the held folder `parent`, made by us under a name nobody
// used before (a name that exists already is never taken), mode 0700, and checked as it was
// opened. `name` receives its name in `parent`; not ok() when it cannot be made.
HeldFolder create_private_folder_at(const HeldFolder& parent, std::string& name);
// Removes the folder `name` of the held folder `parent` with everything in it, no link followed.
bool remove_folder_at(const HeldFolder& parent, const std::string& name);
// A private folder of the user's own for files that need a name: XDG_RUNTIME_DIR when it is one
// (hold_private_folder), else "tavix-<uid>" in the system's temporary folder, made as needed.
// Empty, with `why`, when neither can be had.
std::string user_private_folder(std::string& why);
// The TEMP folder held for temporary copies: as hold_private_folder, or not ok() with `why`
// saying what is wrong and how to mend the setting.
HeldFolder hold_temp_folder(const std::string& folder, std::string& why);
// Why `folder` is no safe place for temporary copies, "" when it is (hold_temp_folder).
std::string unsafe_temp_folder_reason(const std::string& folder);
// Creates a folder that only its owner can enter (mode 0700), parents as needed. 0 when it
// exists afterwards as a folder of ours that nobody else can write.
int make_private_folder(const std::string& path);

// Writes a file so that readers never see half of it: the data goes to a staging file in the
// target's folder, which replaces the target only when everything was written, synced to disk
// and closed; the folder is synced after the rename. Anything else leaves the target untouched
// and removes the staging file. Stale staging files of killed runs beside the target are removed
// first.
// - A target named by a path (a file the user chose): a symbolic link there keeps the link and
//   the file it points to is replaced; the new file keeps the permissions of the file it
//   replaces, less any set-id or sticky bit.
// - A target in a held folder (other people's folders): whatever stands at the name, a link
//   too, is replaced, never written through, and the file gets the program's own permissions
//   (0666 less the umask), never those of the file it replaces.
class AtomicFileWriter : NoCopy {
public:
    // binary: the stream is opened in binary mode (the same on Linux; kept for the reader).
    explicit AtomicFileWriter(const std::string& target, bool binary = true);
    AtomicFileWriter(const HeldFolder& folder, const std::string& name, bool binary = true);
    ~AtomicFileWriter();  // discards when commit() was not called

    bool ok() const { return file_ != nullptr; }  // the temporary file is open
    FILE* file() const { return file_; }
    const std::string& temp_path() const { return temp_; }
    // Flushes, syncs, closes and renames over the target, then syncs the folder; 0 on success,
    // negative on any failure (the target is then untouched, unless only the folder's sync
    // failed: -3).
    int commit();
    void discard();

private:
    void open_staging(int fd);

    std::string target_;  // the file replaced: links resolved (a name in a held folder)
    std::string folder_;
    std::string temp_;    // a path, or a name in the held folder
    int folder_fd_ = -1;  // the held folder's descriptor (not ours), or -1 for a path
    FILE* file_ = nullptr;
};

// Runs `writer` on the temporary stream and commits when it returns true. 0 on success.
int write_file_atomic(const std::string& path, const std::function<bool(FILE*)>& writer);
int write_text_file_atomic(const std::string& path, std::string_view text);
int write_file_atomic(const HeldFolder& folder, const std::string& name,
                      const std::function<bool(FILE*)>& writer);
int write_text_file_atomic(const HeldFolder& folder, const std::string& name,
                           std::string_view text);
int write_binary_file_atomic(const std::string& path, const void* data, size_t size);
// The whole file (a regular file: a FIFO is not waited on); false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& contents);
