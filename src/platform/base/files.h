// Paths, files and folders. Failures come back as a status or an empty result, never as an
// exception, so callers can show their own message.
#pragma once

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
// Folders whose files are replaced, never written through: while a guard for a folder lives, the
// atomic writers below put their file at the very name given for a target in that folder or
// below it, renaming over whatever stands there (a link is replaced, not followed). Folders that
// hold other people's files (the petroleum daemon's job folders) are written this way; paths a
// user chose keep following links.
class ReplaceLinksIn {
public:
    explicit ReplaceLinksIn(const std::string& folder);
    ~ReplaceLinksIn();
    ReplaceLinksIn(const ReplaceLinksIn&) = delete;
    ReplaceLinksIn& operator=(const ReplaceLinksIn&) = delete;

private:
    std::string folder_;
};
// True when a write to `path` replaces a link at its name (a guard covers its folder).
bool replaces_links_at(const std::string& path);
// Makes the entries of a folder durable (a rename into it survives a power cut).
bool sync_folder(const std::string& folder);
// Why `folder` is no safe place for temporary copies, "" when it is: it is missing or no folder,
// it belongs to another user (the system's own folders, owned by root, excepted), or users other
// than its owner can write it and it lacks the sticky bit.
std::string unsafe_temp_folder_reason(const std::string& folder);
// Creates a folder that only its owner can enter (mode 0700), parents as needed. 0 when it
// exists afterwards.
int make_private_folder(const std::string& path);

// Writes a file so that readers never see half of it: the data goes to a staging file in the
// target's folder, which replaces the target only when everything was written, synced to disk
// and closed; the folder is synced after the rename. Anything else leaves the target untouched
// and removes the staging file. A target that is a symbolic link keeps the link: the file it
// points to is replaced (in a folder of a ReplaceLinksIn guard the link itself is replaced).
// Stale staging files of killed runs beside the target are removed first.
class AtomicFileWriter {
public:
    // binary: the stream is opened in binary mode (the same on Linux; kept for the reader).
    explicit AtomicFileWriter(const std::string& target, bool binary = true);
    ~AtomicFileWriter();  // discards when commit() was not called
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool ok() const { return file_ != nullptr; }  // the temporary file is open
    FILE* file() const { return file_; }
    const std::string& temp_path() const { return temp_; }
    // Flushes, syncs, closes and renames over the target, then syncs the folder; 0 on success,
    // negative on any failure (the target is then untouched, unless only the folder's sync
    // failed: -3).
    int commit();
    void discard();

private:
    std::string target_;  // the file replaced: links resolved
    std::string folder_;
    std::string temp_;
    FILE* file_ = nullptr;
};

// Runs `writer` on the temporary stream and commits when it returns true. 0 on success.
int write_file_atomic(const std::string& path, const std::function<bool(FILE*)>& writer);
int write_text_file_atomic(const std::string& path, std::string_view text);
int write_binary_file_atomic(const std::string& path, const void* data, size_t size);
// The whole file; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& contents);
