#include "datafiles/archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t copy_block = 1 << 16;

std::string file_name_of(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A file created next to its final name, renamed over it on success and removed otherwise,
// so a failed pack or unpack never leaves a half-written file under the real name.
class StagedFile {
public:
    explicit StagedFile(const std::string& final_path) : final_(final_path)
    {
        std::filesystem::path p(final_path);
        std::string staged_name = ".";
        staged_name.append(p.filename().string()).append(".XXXXXX");
        std::string tmpl = (p.parent_path() / staged_name).string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        fd_ = mkstemp(buf.data());
        if (fd_ >= 0)
            temp_ = buf.data();
    }
    ~StagedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty() && !committed_)
            std::remove(temp_.c_str());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& temp_path() const { return temp_; }
    // Hands the descriptor over (the caller closes it).
    int release_fd()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close_fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool commit()
    {
        // mkstemp makes the file private; give it the permissions a plainly created file gets.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.c_str(), 0666 & ~mask);
        if (std::rename(temp_.c_str(), final_.c_str()) != 0)
            return false;
        committed_ = true;
        return true;
    }

private:
    std::string final_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// An archive of no entries is its end record alone, which the unzip library refuses to open;
// it still deserves its own answer.
bool is_empty_archive(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char rec[22];
    bool empty = std::fread(rec, 1, sizeof rec, f) == sizeof rec && rec[0] == 'P' &&
                 rec[1] == 'K' && rec[2] == 5 && rec[3] == 6 && rec[10] == 0 && rec[11] == 0;
    if (empty) {
        long comment = rec[20] | (rec[21] << 8);
        empty = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == 22 + comment;
    }
    std::fclose(f);
    return empty;
}

}  // namespace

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

    std::FILE* src = std::fopen(source_path.c_str(), "rb");
    if (!src)
        return -3;
    struct stat st {};
    if (fstat(fileno(src), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(src);
        return -3;
    }
    const std::string name = file_name_of(source_path);
    StagedFile out(join_folder(folder, std::string(name).append(".Z")));
    if (!out.ok()) {
        std::fclose(src);
        return -4;
    }
    out.close_fd();  // minizip reopens the staged file by name
    zipFile zf = zipOpen64(out.temp_path().c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        std::fclose(src);
        return -4;
    }
    // Zip64 records only where the size needs them, so ordinary archives carry no extra field.
    const int zip64 = static_cast<std::uint64_t>(st.st_size) >= 0xffffffffULL ? 1 : 0;
    if (zipOpenNewFileInZip64(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 9, zip64) != ZIP_OK) {
        zipClose(zf, nullptr);
        std::fclose(src);
        return -4;
    }
    std::vector<char> buf(copy_block);
    int result = 0;
    for (;;) {
        std::size_t n = std::fread(buf.data(), 1, buf.size(), src);
        if (n > 0 && zipWriteInFileInZip(zf, buf.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            result = -6;
            break;
        }
        if (n < buf.size()) {
            if (std::ferror(src))
                result = -3;
            break;
        }
    }
    std::fclose(src);
    if (zipCloseFileInZip(zf) != ZIP_OK && result == 0)
        result = -6;
    if (zipClose(zf, nullptr) != ZIP_OK && result == 0)
        result = -6;
    if (result == 0 && !out.commit())
        result = -6;
    return result;
}

int unzip1(const std::string& archive_path, const std::string& folder,
           const std::string& output_name)
{
    unzFile uf = unzOpen64(archive_path.c_str());
    if (!uf)
        return is_empty_archive(archive_path) ? -7 : -3;
    int rc = unzGoToFirstFile(uf);
    if (rc != UNZ_OK) {
        unzClose(uf);
        return rc == UNZ_END_OF_LIST_OF_FILE ? -7 : -3;
    }
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(uf, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(uf) != UNZ_OK) {
        unzClose(uf);
        return -3;
    }
    StagedFile out(join_folder(folder, output_name));
    std::FILE* dst = out.ok() ? fdopen(out.release_fd(), "wb") : nullptr;
    if (!dst) {
        unzCloseCurrentFile(uf);
        unzClose(uf);
        return -4;
    }
    std::vector<char> buf(copy_block);
    int result = 0;
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        int n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n == 0)
            break;
        if (n < 0) {
            result = -5;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += static_cast<std::uint64_t>(n);
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), dst) !=
            static_cast<std::size_t>(n)) {
            result = -4;
            break;
        }
    }
    if (unzCloseCurrentFile(uf) != UNZ_OK && result == 0)
        result = -6;
    if (unzClose(uf) != UNZ_OK && result == 0)
        result = -6;
    // The library checks the checksum only when the stored size was reached; check both here
    // so a stream that ends early is not taken for the whole file.
    if (result == 0 && (total != fi.uncompressed_size || crc != fi.crc))
        result = -6;
    if (std::fclose(dst) != 0 && result == 0)
        result = -4;
    if (result == 0 && !out.commit())
        result = -4;
    return result;
}

int archive_first_entry(const std::string& archive_path, ArchiveEntryInfo& info)
{
    unzFile uf = unzOpen64(archive_path.c_str());
    if (!uf)
        return is_empty_archive(archive_path) ? -7 : -3;
    unz_global_info64 gi{};
    if (unzGetGlobalInfo64(uf, &gi) != UNZ_OK) {
        unzClose(uf);
        return -3;
    }
    info.entry_count = static_cast<int>(gi.number_entry);
    int rc = unzGoToFirstFile(uf);
    if (rc != UNZ_OK) {
        unzClose(uf);
        return rc == UNZ_END_OF_LIST_OF_FILE ? -7 : -3;
    }
    unz_file_info64 fi{};
    std::vector<char> name(4096);
    if (unzGetCurrentFileInfo64(uf, &fi, name.data(), static_cast<uLong>(name.size() - 1), nullptr,
                                0, nullptr, 0) != UNZ_OK) {
        unzClose(uf);
        return -3;
    }
    info.name.assign(name.data(), std::min<std::size_t>(fi.size_filename, name.size() - 1));
    info.size = fi.uncompressed_size;
    info.crc = static_cast<std::uint32_t>(fi.crc);
    unzClose(uf);
    return 0;
}

bool file_crc32(const std::string& path, std::uint32_t& crc_out, std::uint64_t& size_out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<char> buf(copy_block);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += n;
        if (n < buf.size()) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    crc_out = static_cast<std::uint32_t>(crc);
    size_out = total;
    return ok;
}
