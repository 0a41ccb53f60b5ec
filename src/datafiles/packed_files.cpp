/*
 * Helpers for packed ".Z" data files: they name an archive's contents, pick a work folder for
 * unpacked copies, hold private scratch folders and drive the outside archiver. UnpackFolder makes
 * a folder under a held parent and removes it when it is destroyed. UnpackedSource uses one so a
 * packed source can be read through unzip1. pack_copy stages an archive beside the finished copy
 * and checks that the archive holds exactly that file. Only then does it rename the archive over
 * the final name; on failure it links the copy to a spare name.
 */
#include "datafiles/packed_files.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/spawn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string absolute_path(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // When the path cannot be made absolute it comes back unchanged; otherwise it is normalised
    // lexically, so "a/./b/../c" ends as ".../a/c".
    return ec ? path : p.lexically_normal().string();
}

}  // namespace

bool is_packed_name(const std::string& path)
{
    // Only the last two characters decide: "x.Z", "x.z" and a bare ".Z" are packed, "x.zip" is
    // not.
    return path.size() >= 2 && path[path.size() - 2] == '.' &&
           (path.back() == 'Z' || path.back() == 'z');
}

std::string unpacked_name(const std::string& archive_path)
{
    std::string name = fs::path(archive_path).filename().string();
    // Two characters are cut from the bare file name whatever they are, so "run1.dat.Z" gives
    // "run1.dat". A two-character name gives "", which the check below turns into "unpacked.dat",
    // along with "." and "..".
    name = name.size() >= 2 ? name.substr(0, name.size() - 2) : std::string();
    if (name.empty() || name == "." || name == "..")
        return "unpacked.dat";
    return name;
}

std::string folder_or_dot(const std::string& path)
{
    std::string folder = path_folder(path);
    return folder.empty() ? std::string(".") : folder;
}

std::string work_folder()
{
    // A set temp_dir is used as it stands, without the private-folder step.
    if (!temp_dir.empty())
        return temp_dir;
    // The system's temporary folder is everyone's: a folder of the user's own in its place.
    std::string why;
    return user_private_folder(why);
}

std::FILE* unpack_nameless(const std::string& archive)
{
    std::string reason;
    std::FILE* copy = unpack_to_temporary(archive, work_folder(), reason);
    if (!copy)
        MessagePopup("Error", "Cannot unzip file!\n" + reason);
    return copy;
}

UnpackFolder::UnpackFolder()
{
    std::string folder = temp_dir;
    // With no temp_dir, user_private_folder fills reason_ on failure, and the message wraps that
    // reason.
    if (folder.empty() && (folder = user_private_folder(reason_)).empty()) {
        reason_ = "No private folder can be had for unpacked copies: " + reason_ + ".";
        return;
    }
    // hold_temp_folder writes its own reason_ on refusal, so returning here leaves ok() false with
    // that explanation.
    parent_ = hold_temp_folder(folder, reason_);
    if (!parent_.ok())
        return;
    // create_private_folder_at picks name_ inside the held parent; the destructor removes the
    // folder by that name.
    held_ = create_private_folder_at(parent_, name_);
    if (!held_.ok()) {
        reason_ = "No folder can be made in the temporary folder '" + folder + "'.";
        return;
    }
    // path_ goes through the held folder itself, not through its name under the parent.
    path_ = held_.fd_path();
}

UnpackFolder::UnpackFolder(const std::string& beside)
    : parent_(beside.empty() ? std::string(".") : beside, true)
{
    held_ = create_private_folder_at(parent_, name_);
    if (!held_.ok()) {
        reason_ = "No folder can be made in '" + beside + "'.";
        return;
    }
    // Here path_ is the plain name under `beside`, an empty one standing for the current folder.
    path_ = join_path(beside.empty() ? std::string(".") : beside, name_);
}

UnpackFolder::~UnpackFolder()
{
    // Only a folder that was actually made is removed, so a failed construction deletes nothing.
    if (held_.ok())
        remove_folder_at(parent_, name_);
}

std::string UnpackFolder::file(const std::string& name) const { return join_folder(path_, name); }

int archiver_extract(const std::string& archive, const std::string& folder)
{
    return launch_program(winzip_path,
                          {"-min", "-e", absolute_path(archive), absolute_path(folder)});
}

int archiver_add(const std::string& archive, const std::string& file)
{
    return launch_program(winzip_path, {"-min", "-a", absolute_path(archive), absolute_path(file)});
}

bool archive_holds_file(const std::string& archive, const std::string& file)
{
    ArchiveEntryInfo entry;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // The archive is read first, and a CRC of the file is computed only when the archive has
    // exactly one entry; both size and CRC must then match.
    return archive_first_entry(archive, entry) == 0 && entry.entry_count == 1 &&
           file_crc32(file, crc, size) && entry.size == size && entry.crc == crc;
}

UnpackedSource::UnpackedSource(const std::string& source, bool unattended) : path_(source)
{
    // For an unpacked name, or with archives off, path_ stays the source, ok_ stays true and no
    // folder is made.
    if (!(winzip_on && is_packed_name(source)))
        return;
    scratch_ = std::make_unique<UnpackFolder>();
    const std::string name = unpacked_name(source);
    // The reason starts as the folder's own, so a folder failure reports why; unzip1 may replace
    // it with its own.
    std::string reason = scratch_->reason();
    if (!scratch_->ok() || unzip1(source, scratch_->path(), name, &reason) != 0) {
        if (unattended)
            console_noticef("Cannot unzip file %s: %s\n", source.c_str(), reason.c_str());
        else
            MessagePopup("Error", "Cannot unzip file!\n" + reason);
        ok_ = false;
        return;
    }
    path_ = scratch_->file(name);
}

bool may_write_copy(const std::string& path, bool unattended)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as taken. Any lstat failure
    // lets the copy be written.
    if (::lstat(path.c_str(), &st) != 0)
        return true;
    if (unattended) {
        console_printf("%s exists; the copy was not written over it.\n", path.c_str());
        return false;
    }
    return ConfirmPopup("File Exists", path + " exists.\nDo you want to replace it?") != 0;
}

int pack_copy(const std::string& file, const std::string& archive, Packer packer,
              const std::string& keep_as)
{
    const std::string staged = file + ".Z";
    const std::string folder = folder_or_dot(file);
    const bool packed =
        packer == Packer::zip1 ? zip1(file, folder) == 0 : archiver_add(staged, file) == 0;
    // Nothing is renamed unless packing succeeded and the staged archive passed
    // archive_holds_file.
    if (packed && archive_holds_file(staged, file) &&
        ::rename(staged.c_str(), resolve_links(archive).c_str()) == 0) {
        sync_folder(folder_or_dot(archive));
        return 0;
    }
    MessagePopup("Error", "Cannot zip file!");
    // link() never replaces: the unpacked copy goes to `keep_as` only when that name is free.
    if (!keep_as.empty() && ::link(file.c_str(), keep_as.c_str()) == 0)
        sync_folder(folder_or_dot(keep_as));
    return -1;
}
