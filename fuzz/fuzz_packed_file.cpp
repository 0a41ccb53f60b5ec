// libFuzzer target for the archive unpacker on hostile ".Z" archives. The input is the archive.
// Beyond not crashing: nothing is written outside the scratch folder and no entry name is used
// as a path; the output appears only when the entry was read whole, with the size and CRC-32 the
// archive states; a failure says why; the unpacked copy in TEMP has no name and leaves nothing
// behind, and holds the same bytes as the named output.
#include "datafiles/archive.h"
#include "fuzz_support.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string contents(std::FILE* f)
{
    std::string out;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& scratch = fuzz::scratch_folder();
    const std::string archive = fuzz::write_scratch("run.dat.Z", data, size);
    const std::string out = scratch + "/out";
    const std::string temp = scratch + "/temp";
    ::mkdir(out.c_str(), 0700);
    ::mkdir(temp.c_str(), 0700);

    std::string reason;
    const int rc = unzip1(archive, out, "run.dat", &reason);
    const std::vector<std::string> written = fuzz::entries(out);
    std::string unpacked;
    if (rc == 0) {
        fuzz::check(written == std::vector<std::string>{"run.dat"}, "only the chosen name");
        ArchiveEntryInfo info;
        fuzz::check(archive_first_entry(archive, info) == 0, "an unpacked archive has an entry");
        std::uint32_t crc = 0;
        std::uint64_t bytes = 0;
        fuzz::check(file_crc32(out + "/run.dat", crc, bytes) && bytes == info.size &&
                        crc == info.crc,
                    "size and CRC-32 as stated");
        unpacked = contents(out + "/run.dat");
    } else {
        fuzz::check(written.empty(), "a failed unpack leaves no output");
        fuzz::check(!reason.empty(), "a failure says why");
    }

    std::string temp_reason;
    if (std::FILE* f = unpack_to_temporary(archive, temp, temp_reason)) {
        fuzz::check(rc == 0, "both unpackers accept the same archives");
        fuzz::check(contents(f) == unpacked, "both unpackers give the same bytes");
        std::fclose(f);
    } else {
        fuzz::check(rc != 0, "both unpackers refuse the same archives");
        fuzz::check(!temp_reason.empty(), "a failure says why");
    }
    fuzz::check(fuzz::entries(temp).empty(), "the copy in TEMP has no name");
    fuzz::check(fuzz::entries(scratch) == std::vector<std::string>{"out", "run.dat.Z", "temp"},
                "nothing written beside");
    fuzz::clear_scratch();
    return 0;
}
