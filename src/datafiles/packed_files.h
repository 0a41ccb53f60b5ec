// What the readers and the recalibrated copies share about packed (".Z") data files: the work
// folder for unpacked copies, a private folder in it for one run, and the outside archiver named
// by the WINZIP setting.
#pragma once

#include "platform/base/files.h"
#include "platform/base/no_copy.h"

#include <cstdio>
#include <memory>
#include <string>

// True for a name ending in "." and "Z" or "z".
bool is_packed_name(const std::string& path);
// The name a packed file's contents go by: its own name less the last two characters
// ("run1.dat.Z" gives "run1.dat"). A name that would be empty or a folder reference gives
// "unpacked.dat".
std::string unpacked_name(const std::string& archive_path);
// The folder for unpacked copies: TEMP, or a private folder of the user's own when TEMP is not
// set (user_private_folder; empty when there is none).
std::string work_folder();
// The folder part of a path, or "." for a bare file name: where a copy of it is made.
std::string folder_or_dot(const std::string& path);

// The archive's entry unpacked into a nameless file (nothing left behind, nothing swapped in by
// name) in the work folder; open for reading, or nullptr after "Cannot unzip file!" and the
// reason.
std::FILE* unpack_nameless(const std::string& archive);

// A new folder of its own inside the work folder (a staging name, mode 0700), removed with
// everything in it when the object goes. Unpacked copies that the outside archiver writes live
// there, so a run never meets another run's files and never deletes a file it did not make. A
// work folder that is a link, that another user owns or that others can write is refused
// (hold_temp_folder). The folder is made by us under a name nobody had, checked as opened and
// held from then on: its path() leads to the folder held (HeldFolder::fd_path), so nobody can
// put another folder, or a link, in its place.
class UnpackFolder : NoCopy {
public:
    UnpackFolder();
    // A folder of its own inside `beside` (the folder of a copy being made), so that a finished
    // copy moves to its name by a rename within one file system. No safety check of `beside`:
    // it is the user's own folder; path() is then the folder's name in it.
    explicit UnpackFolder(const std::string& beside);
    ~UnpackFolder();

    bool ok() const { return held_.ok(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;
    // The folder held, for work relative to it.
    const HeldFolder& held() const { return held_; }
    // Why the folder could not be made, for the user ("" when ok()).
    const std::string& reason() const { return reason_; }

private:
    HeldFolder parent_;
    HeldFolder held_;
    std::string name_;  // in parent_
    std::string path_;
    std::string reason_;
};

// Runs the archiver named by WINZIP with "-min", "-e", the archive and the folder (unpack) or
// "-min", "-a", the archive and the file (pack). Each argument is passed on its own, with no
// command interpreter, and made absolute so that none can be taken for an option. The
// archiver's exit status, or a negative value when it could not be started or was killed.
int archiver_extract(const std::string& archive, const std::string& folder);
int archiver_add(const std::string& archive, const std::string& file);

// True when `archive` holds exactly one entry whose size and CRC-32 are those of `file`:
// what a pack must show before the unpacked file may be deleted.
bool archive_holds_file(const std::string& archive, const std::string& file);

// A data file to be read by name: the file itself, or, for a packed name while archives are on,
// its contents unpacked into a private folder that goes with this object. A packed file that
// cannot be unpacked is reported ("Cannot unzip file!"; on the standard-I/O window when
// `unattended`) and leaves ok() false.
class UnpackedSource {
public:
    explicit UnpackedSource(const std::string& source, bool unattended = false);

    bool ok() const { return ok_; }
    bool packed() const { return scratch_ != nullptr; }
    // The file to open: the source itself, or its unpacked copy.
    const std::string& path() const { return path_; }

private:
    std::unique_ptr<UnpackFolder> scratch_;
    std::string path_;
    bool ok_ = true;
};

// Whether a copy may be written under `path`. Yes when nothing has that name; when something
// has, the user is asked whether to replace it, or, `unattended`, the copy is refused with a line
// on the standard-I/O window. A copy never silently replaces a file that is not its own output.
bool may_write_copy(const std::string& path, bool unattended = false);

// The outside program that packs a copy.
enum class Packer { zip1, archiver };

// Packs the copy `file`, made in a private folder, into `archive` (the copy's final name in the
// user's folder): the archive is made in the private folder, checked to hold the file whole,
// and renamed over `archive`. On a failure "Error" / "Cannot zip file!" is shown and the
// unpacked copy is moved to `keep_as` when nothing has that name (the work is not lost); no
// other name is touched. 0 or -1.
int pack_copy(const std::string& file, const std::string& archive, Packer packer,
              const std::string& keep_as);
