/*
 * Finds ".dat" files under a root folder and packs each into a ".Z" archive beside it, deleting
 * the source only after the archive has been checked against it. find_dat_files walks the folders
 * breadth first in name order. bulk_pack drives pack_and_remove over a list of files. It tests the
 * shared zip_stop_requested flag before each file and calls the panel hooks after each success;
 * the first failure ends the run.
 */
#include "datafiles/bulk_pack.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "platform/base/popups.h"

#include <algorithm>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The extension is lowercased before the comparison, so ".DAT" and ".Dat" also match; a name with
// no extension gives "" and is not taken.
bool has_dat_extension(const fs::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dat";
}
}  // namespace

std::vector<std::string> find_dat_files(const std::string& root)
{
    std::vector<std::string> found;
    std::deque<fs::path> folders{fs::path(root)};
    while (!folders.empty()) {
        fs::path dir = folders.front();
        folders.pop_front();
        std::vector<fs::path> files, subfolders;
        std::error_code ec;
        // An error opening or advancing a folder silently ends that folder's scan; the entries
        // already gathered from it are still used. symlink_status reports a link as a link, so a
        // link to a folder is neither a directory nor a regular file here and is skipped.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            fs::file_status st = it->symlink_status(sec);
            if (sec)
                continue;
            if (fs::is_directory(st))
                subfolders.push_back(it->path());
            else if (fs::is_regular_file(st) && has_dat_extension(it->path()))
                files.push_back(it->path());
        }
        // Sorting per folder fixes the output order: each folder's own files in name order, while
        // its subfolders join the back of the queue in name order.
        std::sort(files.begin(), files.end());
        std::sort(subfolders.begin(), subfolders.end());
        for (const fs::path& f : files)
            found.push_back(f.string());
        folders.insert(folders.end(), subfolders.begin(), subfolders.end());
    }
    return found;
}

int pack_and_remove(const std::string& path)
{
    fs::path p(path);
    // Built in one step: assigning "." afterwards draws a false -Wrestrict from GCC 12.
    const fs::path parent = p.parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    int rc = zip1(path, folder);
    if (rc != 0)
        return rc;

    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    ArchiveEntryInfo entry;
    const std::string archive = join_folder(folder, p.filename().string().append(".Z"));
    // The source file is read again after zip1 has run. An unreadable file or archive, more than
    // one entry, or a different name, size or CRC all give -8, and the file is kept.
    if (!file_crc32(path, crc, size) || archive_first_entry(archive, entry) != 0 ||
        entry.entry_count != 1 || entry.name != p.filename().string() || entry.size != size ||
        entry.crc != crc)
        return -8;
    std::error_code ec;
    // fs::remove gives false when nothing was removed, so both that case and an error code give
    // -9.
    if (!fs::remove(p, ec) || ec)
        return -9;
    return 0;
}

BulkPackResult bulk_pack(const std::vector<std::string>& files, const BulkPackHooks& hooks)
{
    BulkPackResult result;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The flag is only tested between files, so a file already being packed finishes. A
        // stopped run still reaches the "Complete" popup below.
        if (zip_stop_requested.load()) {
            result.stopped = true;
            break;
        }
        int rc = pack_and_remove(files[i]);
        if (rc != 0) {
            // `packed` then counts only the files before this index; the hooks are not called for
            // the failing file.
            result.failed = static_cast<int>(i);
            result.code = rc;
            MessagePopup("Error", "Cannot zip file!");
            return result;
        }
        ++result.packed;
        if (hooks.file_packed)
            hooks.file_packed(static_cast<int>(i));
        if (hooks.between_files)
            hooks.between_files();
    }
    MessagePopup("Complete", "File Compressed.");
    return result;
}
