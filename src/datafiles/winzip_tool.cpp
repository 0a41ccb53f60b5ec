#include "datafiles/winzip_tool.h"

#include "datafiles/archive.h"
#include "platform/base/files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

int extract(const std::string& archive, const std::string& folder, std::string& message)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        message = "no such folder: " + folder;
        return winzip_failed;
    }
    ArchiveEntryInfo entry;
    if (archive_first_entry(archive, entry) != 0) {
        message = "cannot read the archive " + archive;
        return winzip_failed;
    }
    if (entry.entry_count != 1) {
        message = archive + " holds " + std::to_string(entry.entry_count) +
                  " entries; only single-file archives are unpacked";
        return winzip_failed;
    }
    if (!safe_entry_name(entry.name)) {
        message = "refused entry name \"" + entry.name + "\" in " + archive;
        return winzip_failed;
    }
    if (unzip1(archive, folder, entry.name) != 0) {
        message = "cannot unpack " + archive;
        return winzip_failed;
    }
    return winzip_ok;
}

int add(const std::string& archive, const std::string& file, std::string& message)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        message = "no such file: " + file;
        return winzip_failed;
    }
    fs::path target = fs::absolute(archive, ec);
    if (ec || target.filename().empty()) {
        message = "not an archive name: " + archive;
        return winzip_failed;
    }
    // An archive name that is a link keeps the link: the file it points to is replaced.
    target = resolve_links(target.string());
    // Packed over itself, the file would be gone and only the archive left.
    std::error_code same_ec;
    if (fs::equivalent(target, file, same_ec)) {
        message = "the archive would replace the file it packs: " + file;
        return winzip_failed;
    }
    // zip1 names the archive after the file; it is made in a private folder beside the target
    // (one of our staging names, so a killed run's leftover is cleaned up later) and then
    // renamed, so the only name touched in that folder is the archive's own. zip1 syncs the
    // archive; the folder is synced after the rename so the new name survives a power cut.
    const std::string folder = target.parent_path().string();
    const fs::path staging = create_staging_folder(folder);
    if (staging.empty()) {
        message = "cannot write in " + folder;
        return winzip_failed;
    }
    int result = winzip_ok;
    if (zip1(file, staging.string()) != 0) {
        message = "cannot pack " + file;
        result = winzip_failed;
    } else {
        fs::rename(staging / (fs::path(file).filename().string() + ".Z"), target, ec);
        if (ec || !sync_folder(folder)) {
            message = "cannot write " + target.string();
            result = winzip_failed;
        }
    }
    fs::remove_all(staging, ec);
    return result;
}

}  // namespace

bool safe_entry_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

int run_winzip_tool(const std::vector<std::string>& args, std::string& message)
{
    if (args.size() != 4 || args[0] != "-min" || (args[1] != "-e" && args[1] != "-a")) {
        message = "usage: tavix-winzip -min -e ARCHIVE FOLDER | tavix-winzip -min -a ARCHIVE FILE";
        return winzip_usage;
    }
    return args[1] == "-e" ? extract(args[2], args[3], message) : add(args[2], args[3], message);
}
