// Packing many data files into ".Z" archives, deleting each source once its archive is known
// to be good. The panel side (list, progress bar, Stop button) comes in through the hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Every "*.dat" file (any case of the extension) in `root` and the folders below it, breadth
// first: the folder's own files, then each subfolder in name order, then theirs. Links to
// folders are not followed and only regular files are taken.
std::vector<std::string> find_dat_files(const std::string& root);

// Packs one file into its own folder with zip1, checks that the archive's single entry has the
// file's name, size and CRC-32, and only then deletes the file. 0 on success; a zip1 code, -8
// when the archive does not match the file, -9 when the file cannot be deleted. On any failure
// the file stays where it is.
int pack_and_remove(const std::string& path);

struct BulkPackHooks {
    std::function<void(int index)> file_packed;  // 0-based index of the file just packed
    std::function<void()> between_files;         // pause and let the interface run
};

struct BulkPackResult {
    int packed = 0;        // files packed and removed
    int failed = -1;       // index of the file that failed, -1 for none
    int code = 0;          // its pack_and_remove code
    bool stopped = false;  // a stop request ended the run early
};

// Packs the files in order until one fails or zip_stop_requested is set (tested before each
// file), then reports "Error" / "Cannot zip file!" or "Complete" / "File Compressed.".
BulkPackResult bulk_pack(const std::vector<std::string>& files, const BulkPackHooks& hooks);
