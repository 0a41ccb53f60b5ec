/*
 * Packs one file into a single-entry zip archive and unpacks the first entry of such an archive,
 * writing each result first to a staging or nameless temporary file so that no target shows a
 * half-written file. Unpacking streams the entry through a 1 MiB buffer and computes its size and
 * CRC-32 itself, then compares them with what the archive records. Archive library error codes are
 * turned into sentences for the user. Small owners (descriptor, archive, entry, staging name)
 * close or remove what they hold on every return path, and `release()` hands ownership on to the
 * library, to `commit_staged` or to a `FILE`. A staged file is committed by syncing it, setting
 * its permissions, renaming it over the target and syncing the folder, in that order.
 */
#include "datafiles/archive.h"

#include "platform/base/files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/no_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Owners that close on every way out, an allocation failure included.
struct Descriptor : NoCopy {
    int fd = -1;
    explicit Descriptor(int f = -1) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Gives up ownership so the destructor leaves the descriptor open; the caller, the archive
    // library or a `FILE` closes it from then on.
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};
// `zip_discard` closes without writing anything back, which is what a read-only archive and an
// abandoned new archive both need.
struct ArchiveDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;
struct EntryClose {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryClose>;
// A staging file's name, removed unless kept.
struct StagingName {
    std::string path;
    // Set to true once the name has been handed to `commit_staged`, which either renames the file
    // away or removes it itself.
    bool keep = false;
    ~StagingName()
    {
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

// One MiB for each read/write buffer; the in-kernel copy asks for 64 times this per call.
constexpr std::size_t copy_block = 1 << 20;

std::string file_name_of(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string folder_of(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent, so "data.Z" gives "." and messages and folder syncs
    // still have a folder.
    return folder.empty() ? "." : folder;
}

// The permissions a new file gets, or those of the file it replaces (never a set-id or sticky
// bit: those are for files their owner marks by hand).
mode_t mode_for(const std::string& target)
{
    struct stat st {};
    // A file being replaced keeps its permission bits masked to 0777, so for example 04755 becomes
    // 0755.
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 0777;
    // `umask` cannot be read without setting it, so it is set to 0 and restored at once; with a
    // mask of 022 a new file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::vector<char> make_buffer()
{
    before_large_allocation(copy_block);
    return std::vector<char>(copy_block);
}

std::string write_failure(int err, const std::string& folder)
{
    // Both a full disk and an exceeded quota are reported to the user as a full disk.
    if (err == ENOSPC || err == EDQUOT)
        return "The disk of the folder '" + folder + "' is full.";
    return "Writing into the folder '" + folder + "' failed: " + std::strerror(err) + ".";
}

// Writes all of `n` bytes; false with errno set otherwise.
bool write_all(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        // A short write only advances the data pointer and loops; a signal interruption is
        // retried.
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write for a nonzero request would loop forever, so it is treated as no space
        // and `write_failure` reports a full disk.
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// What the archive library's error means to the user.
std::string archive_failure(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return "The file is not a zip archive, or it is cut short.";
    case ZIP_ER_INCONS: return "The archive is damaged: its records do not agree.";
    case ZIP_ER_CRC: return "The checksum does not match: the archive is damaged.";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "The packed data is damaged.";
    case ZIP_ER_EOF:
    case ZIP_ER_READ: return "The archive ends before its file does (it is cut short).";
    case ZIP_ER_COMPNOTSUPP: return "The file is packed with a method this program does not read.";
    case ZIP_ER_ENCRNOTSUPP: return "The file in the archive is encrypted.";
    case ZIP_ER_MEMORY: return "There is not enough memory to unpack it.";
    default: {
        // Any other code gets the library's own message; the error struct is set up and torn down
        // just for this call.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text =
            std::string("The archive cannot be read: ") + zip_error_strerror(&e) + ".";
        zip_error_fini(&e);
        return text;
    }
    }
}

// `reason` may be null, as in `archive_first_entry`, and then the text is dropped.
void set(std::string* out, std::string text)
{
    if (out)
        *out = std::move(text);
}

// Opens an archive on a descriptor of ours; the library owns the descriptor on success.
ArchivePtr open_archive_fd(int fd, std::string* reason)
{
    int err = 0;
    // `ZIP_CHECKCONS` makes the library check the archive's records when opening. On failure the
    // descriptor is closed here, so the caller never closes it on either path.
    zip_t* za = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        ::close(fd);
        set(reason, archive_failure(err));
    }
    return ArchivePtr(za);
}

// Inflates the first entry into `out_fd`, checking the size and CRC-32 it records.
// 0 or an unzip1 code.
int inflate_first_entry(zip_t* za, int out_fd, const std::string& out_folder, std::string* reason)
{
    // The return codes here are those of `unzip1`: -7 no entry, -3 entry cannot be examined or
    // opened, -5 read error, -6 checksum or size mismatch, -4 write failure.
    if (zip_get_num_entries(za, 0) <= 0) {
        set(reason, "The archive holds no file.");
        return -7;
    }
    // `st` holds the size and CRC recorded for the entry; both are compared with the bytes
    // actually read once the stream ends.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, 0, 0, &st) != 0) {
        set(reason, archive_failure(zip_error_code_zip(zip_get_error(za))));
        return -3;
    }
    EntryPtr entry(zip_fopen_index(za, 0, 0));
    zip_file_t* zf = entry.get();
    if (!zf) {
        set(reason, archive_failure(zip_error_code_zip(zip_get_error(za))));
        return -3;
    }
    std::vector<char> buf = make_buffer();
    std::uint64_t total = 0;
    // A null buffer gives zlib's starting CRC value.
    uLong crc = crc32(0L, Z_NULL, 0);
    int result = 0;
    for (;;) {
        zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(zf));
            set(reason, archive_failure(code));
            // A checksum error reported while reading is a mismatch (-6); any other read error is
            // -5.
            result = code == ZIP_ER_CRC ? -6 : -5;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += static_cast<std::uint64_t>(n);
        if (!write_all(out_fd, buf.data(), static_cast<std::size_t>(n))) {
            set(reason, write_failure(errno, out_folder));
            result = -4;
            break;
        }
    }
    // The entry is taken out of its owner before closing so it is not closed twice. A failing
    // close counts as a checksum mismatch, but only if nothing failed earlier.
    if (zip_fclose(entry.release()) != 0 && result == 0) {
        set(reason, archive_failure(ZIP_ER_CRC));
        result = -6;
    }
    if (result != 0)
        return result;
    // The library checks the checksum only when the recorded size was reached; check both here
    // so a stream that ends early is not taken for the whole file.
    if ((st.valid & ZIP_STAT_SIZE) && total != st.size) {
        set(reason, "The unpacked file holds " + std::to_string(total) +
                        " bytes, but the archive records " + std::to_string(st.size) + ".");
        // An entry recorded as 1000 bytes whose stream ends after 800 gives -6 with "holds 800
        // bytes, but the archive records 1000".
        return -6;
    }
    // `crc32` returns a `uLong`, which can be wider than 32 bits, so it is narrowed before the
    // comparison.
    if ((st.valid & ZIP_STAT_CRC) && static_cast<std::uint32_t>(crc) != st.crc) {
        set(reason, archive_failure(ZIP_ER_CRC));
        return -6;
    }
    return 0;
}

// Copies the whole of `from` into `to` (both descriptors, `to` at its start).
bool copy_descriptor(int from, int to, const std::string& to_folder, std::string& reason)
{
    // In-kernel copy first; a file system that cannot do it falls back to reading and writing.
    for (;;) {
        // With null offsets both file positions advance, so if this loop breaks off, the
        // read/write fallback carries on from where the kernel copy stopped. A zero return means
        // the source is exhausted. Any error other than an interruption or a full disk falls
        // through to the fallback.
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, copy_block * 64, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == ENOSPC || errno == EDQUOT) {
            reason = write_failure(errno, to_folder);
            return false;
        }
        break;
    }
    std::vector<char> buf = make_buffer();
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Reads here are from the source, which in `unpack_to_temporary` is the archive.
            reason = std::string("The archive cannot be read: ") + std::strerror(errno) + ".";
            return false;
        }
        if (!write_all(to, buf.data(), static_cast<std::size_t>(n))) {
            reason = write_failure(errno, to_folder);
            return false;
        }
    }
}

// A temporary file in `folder` that has no name from the start: nothing is left behind, whatever
// ends the program. -1 with `reason` set on failure.
int nameless_temporary(const HeldFolder& folder, std::string& reason)
{
    std::string name;
    // The file is created with a name and unlinked at once; the open descriptor keeps it alive
    // until it is closed. A failing unlink is not checked.
    const int fd = create_staging_file_at(folder, name, 0600);
    if (fd < 0) {
        reason = write_failure(errno, folder.path());
        return -1;
    }
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return fd;
}

// Makes a finished staging file the target: synced, given its permissions, renamed, and the
// folder synced, so the new file survives a power cut before anything relies on it.
bool commit_staged(int fd, const std::string& staging, const std::string& target,
                   const std::string& folder)
{
    // Each step runs even after an earlier one failed, so the descriptor is always closed. The
    // staging file sits in the target's folder, so `rename` replaces the target in one step.
    bool ok = ::fsync(fd) == 0;
    ok = ::fchmod(fd, mode_for(target)) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(staging.c_str(), target.c_str()) != 0) {
        ::unlink(staging.c_str());
        return false;
    }
    return sync_folder(folder);
}

}  // namespace

// "out" and "a.dat" give "out/a.dat", "out/" gives the same, and an empty folder gives "a.dat".
std::string join_folder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    std::string joined = folder;
    joined.append("/").append(name);
    return joined;
}

int zip1(const std::string& source_path, const std::string& folder)
{
    if (source_path.empty())
        return -1;
    if (folder.empty())
        return -2;

    // Checks and reads go through one descriptor, so the file read is the same one found to be
    // regular. After `fdopen` succeeds, the descriptor belongs to `src` and is closed with
    // `fclose`.
    int sfd = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (sfd < 0)
        return -3;
    struct stat st {};
    std::FILE* src = nullptr;
    if (::fstat(sfd, &st) != 0 || !S_ISREG(st.st_mode) || !(src = ::fdopen(sfd, "rb"))) {
        ::close(sfd);
        return -3;
    }
    const std::string name = file_name_of(source_path);
    // The target is built as folder/name.Z, so "x.dat" in "out" becomes "out/x.dat.Z" before links
    // are resolved.
    const std::string target = resolve_links(join_folder(folder, std::string(name).append(".Z")));
    const std::string target_folder = folder_of(target);
    remove_stale_staging_files_once(target_folder);

    // The staging name is reserved here; the archive library writes its own temporary file
    // beside it (same pattern, a suffix of its own) and renames that over it when it closes.
    std::string staging;
    // The placeholder only reserves the name; its descriptor is not needed.
    int placeholder = create_staging_file(target_folder, staging, 0600);
    if (placeholder < 0) {
        std::fclose(src);
        return -4;
    }
    ::close(placeholder);
    int err = 0;
    zip_t* za = zip_open(staging.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        std::fclose(src);
        ::unlink(staging.c_str());
        return -4;
    }
    // Offset 0 and length -1 take the whole file. Once the source is created it owns `src`, so the
    // later failure paths no longer `fclose` it; after `zip_file_add` succeeds the archive owns
    // the source, and `zip_discard` frees it.
    zip_source_t* zs = zip_source_filep_create(src, 0, -1, nullptr);
    if (!zs) {
        std::fclose(src);
        zip_discard(za);
        ::unlink(staging.c_str());
        return -4;
    }
    const zip_int64_t index = zip_file_add(za, name.c_str(), zs, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(zs);
        zip_discard(za);
        ::unlink(staging.c_str());
        return -4;
    }
    // Deflate at level 9, no attributes and no date of the file: the archive library stores a
    // real date, so the entry gets the first one there is (1980-01-01 00:00).
    const auto i = static_cast<zip_uint64_t>(index);
    // A DOS date keeps the day in its low 5 bits, the month in the next 4 and the years since 1980
    // above them, so month 1, day 1 and year 0 are stored.
    constexpr zip_uint16_t dos_epoch_date = (1 << 5) | 1;
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(za, i, 0, dos_epoch_date, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, 0) != 0) {
        zip_discard(za);
        ::unlink(staging.c_str());
        return -4;
    }
    // The entry is compressed and written only here, which is when the source is read. A read
    // error therefore maps to -3 (source unreadable), and any other error to -6.
    if (zip_close(za) != 0) {
        const int code = zip_error_code_zip(zip_get_error(za));
        zip_discard(za);
        ::unlink(staging.c_str());
        return code == ZIP_ER_READ ? -3 : -6;
    }
    // `commit_staged` needs a descriptor for `fsync` and `fchmod`; `O_NOFOLLOW` refuses a symbolic
    // link put at the staging name.
    int fd = ::open(staging.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(staging.c_str());
        return -6;
    }
    return commit_staged(fd, staging, target, target_folder) ? 0 : -6;
}

int unzip1(const std::string& archive_path, const std::string& folder,
           const std::string& output_name, std::string* reason)
{
    int afd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (afd < 0) {
        set(reason, std::string("The archive cannot be opened: ") + std::strerror(errno) + ".");
        return -3;
    }
    // `open_archive_fd` has already closed `afd` if the archive did not open.
    ArchivePtr za = open_archive_fd(afd, reason);
    if (!za)
        return -3;
    const std::string target = resolve_links(join_folder(folder, output_name));
    const std::string target_folder = folder_of(target);
    remove_stale_staging_files_once(target_folder);
    StagingName staging;
    // The output is staged in the target's own folder so that the final rename stays within one
    // file system.
    Descriptor out(create_staging_file(target_folder, staging.path, 0600));
    if (out.fd < 0) {
        set(reason, write_failure(errno, target_folder));
        return -4;
    }
    int result = inflate_first_entry(za.get(), out.fd, target_folder, reason);
    // The archive is closed before the output is committed.
    za.reset();
    if (result != 0)
        return result;
    // From here `commit_staged` owns the name: it renames the file or removes it, so the
    // destructor must not unlink it.
    staging.keep = true;
    if (!commit_staged(out.release(), staging.path, target, target_folder)) {
        set(reason, write_failure(errno ? errno : EIO, target_folder));
        return -4;
    }
    return 0;
}

std::FILE* unpack_to_temporary(const std::string& archive_path, const std::string& temp_folder,
                               std::string& reason)
{
    // Both nameless files are made in the held folder; `held` must stay alive while they are
    // created.
    const HeldFolder held = hold_temp_folder(temp_folder, reason);
    if (!held.ok())
        return nullptr;
    Descriptor archive(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (archive.fd < 0) {
        reason = std::string("The archive cannot be opened: ") + std::strerror(errno) + ".";
        return nullptr;
    }
    // The archive is read from this private copy, so later changes to the original file do not
    // affect the unpacking.
    Descriptor copy(nameless_temporary(held, reason));
    if (copy.fd < 0 || !copy_descriptor(archive.fd, copy.fd, temp_folder, reason))
        return nullptr;
    // The copy's descriptor goes to the library on success and is closed by `open_archive_fd` on
    // failure.
    ArchivePtr za = open_archive_fd(copy.release(), &reason);
    if (!za)
        return nullptr;
    Descriptor out(nameless_temporary(held, reason));
    if (out.fd < 0 || inflate_first_entry(za.get(), out.fd, temp_folder, &reason) != 0)
        return nullptr;
    za.reset();
    std::FILE* f = nullptr;
    // Writing left the offset at the end, so it is moved back to byte 0 before the `FILE` is made.
    // `out` still closes the descriptor if `lseek` or `fdopen` fails.
    if (::lseek(out.fd, 0, SEEK_SET) == 0)
        f = ::fdopen(out.fd, "rb");
    if (!f) {
        // `errno` here comes from the failed `lseek` or `fdopen`.
        reason = write_failure(errno, temp_folder);
        return nullptr;
    }
    out.release();
    return f;
}

int archive_first_entry(const std::string& archive_path, ArchiveEntryInfo& info)
{
    int afd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (afd < 0)
        return -3;
    // No reason text is wanted, so a null `reason` is passed and failures give only the code.
    ArchivePtr archive = open_archive_fd(afd, nullptr);
    zip_t* za = archive.get();
    if (!za)
        return -3;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // `entry_count` is filled even when the result is an error; `name`, `size` and `crc` are set
    // only on success.
    info.entry_count = static_cast<int>(count);
    zip_stat_t st;
    zip_stat_init(&st);
    int result = 0;
    if (count <= 0)
        result = -7;
    else if (zip_stat_index(za, 0, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        result = -3;
    else {
        info.name = st.name;
        info.size = st.size;
        info.crc = st.crc;
    }
    return result;
}

bool file_crc32(const std::string& path, std::uint32_t& crc_out, std::uint64_t& size_out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<char> buf(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // A short read ends the loop, and `ferror` tells a read error apart from the end of the
        // file. A final read of zero bytes leaves the CRC unchanged.
        std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += n;
        if (n < buf.size()) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    // Both outputs are written even when reading failed, and then cover only the bytes read.
    crc_out = static_cast<std::uint32_t>(crc);
    size_out = total;
    return ok;
}
