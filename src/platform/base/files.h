// Paths, files and folders. Failures come back as a status or an empty result, never as an
// exception, so callers can show their own message.
#pragma once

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

// Creates a new empty file with a name no file had in `folder` (prefix + random + suffix) and
// returns its path; empty when the folder cannot be written. The file belongs to the caller.
std::string unique_temp_name(const std::string& folder, const std::string& prefix = "tmp",
                             const std::string& suffix = ".tmp");

// Writes a file so that readers never see half of it: the data goes to a temporary file in the
// target's folder, which replaces the target only when everything was written and closed.
// Anything else leaves the target untouched and removes the temporary file.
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
    // Flushes, closes and renames over the target; 0 on success, negative on any failure
    // (the target is then untouched).
    int commit();
    void discard();

private:
    std::string target_;
    std::string temp_;
    FILE* file_ = nullptr;
};

// Runs `writer` on the temporary stream and commits when it returns true. 0 on success.
int write_file_atomic(const std::string& path, const std::function<bool(FILE*)>& writer);
int write_text_file_atomic(const std::string& path, std::string_view text);
int write_binary_file_atomic(const std::string& path, const void* data, size_t size);
// The whole file; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& contents);
