// Single-entry ".Z" archives: a zip archive holding one data file, named by the file's own
// name, deflated at level 9. Zip64 archives (entries of 4 GiB and more, or any entry written
// with forced zip64 records) are read and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Packs `source_path` into `folder`/<file name>.Z, replacing an existing archive only once
// the new one is complete and synced to disk (a link there keeps pointing at the new archive).
// 0 on success; -1 no source, -2 no folder, -3 source unreadable, -4 archive cannot be created,
// -6 writing or closing the archive failed.
int zip1(const std::string& source_path, const std::string& folder);

// Writes the first entry of `archive_path` to `folder`/`output_name` (the entry's own stored
// name is never used). The output appears only when the entry was read whole and its size and
// checksum matched. 0 on success; -3 archive or entry cannot be opened, -4 output cannot be
// created or written, -5 read error in the entry, -6 checksum or size mismatch, -7 no entry.
// `reason`, when given, receives a sentence for the user on failure.
int unzip1(const std::string& archive_path, const std::string& folder,
           const std::string& output_name, std::string* reason = nullptr);

// Unpacks the first entry of `archive_path` into a temporary file in `temp_folder` that has no
// name (it disappears when closed, and with its process) and returns it open for reading at its
// start. The archive is first copied into the temporary folder the same way, so the file read
// cannot change underneath. nullptr on failure, with `reason` saying why for the user (a damaged
// or truncated archive, a size or checksum that lies, a missing or unsafe folder, a full disk).
std::FILE* unpack_to_temporary(const std::string& archive_path, const std::string& temp_folder,
                               std::string& reason);

// Joins a folder and a file name with one separator.
std::string join_folder(const std::string& folder, const std::string& name);

// What an archive's first entry claims: stored name, uncompressed size and CRC-32.
struct ArchiveEntryInfo {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int entry_count = 0;
};
// 0 when the archive opened and has a first entry; a negative unzip1 code otherwise.
int archive_first_entry(const std::string& archive_path, ArchiveEntryInfo& info);

// CRC-32 and size of a whole file; false when it cannot be read.
bool file_crc32(const std::string& path, std::uint32_t& crc, std::uint64_t& size);
