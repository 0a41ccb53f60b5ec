// ".Z" archives against the other tools a laboratory packs with: the system's zip (plain and with
// forced zip64 records) and Python's zipfile (forced zip64, and streamed with the sizes after the
// data). Their archives unpack here byte for byte, and theirs read ours.
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"
#include "platform/base/spawn.h"
#include "tavix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool have(const char* program) { return ::access(program, X_OK) == 0; }

std::string bytes_of(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 7) % 251);
    return s;
}

// Python's zipfile: forced zip64 records, or written to a stream it cannot seek (sizes in a data
// descriptor after the data, zip64 as well).
const char* python_zip = R"(import io, sys, zipfile
out, src, mode = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, 'rb').read()
class Stream(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)
with open(out, 'wb') as raw:
    target = Stream(raw) if mode == 'stream' else raw
    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
        with z.open(src.split('/')[-1], 'w', force_zip64=True) as e:
            e.write(data)
)";

const char* python_check = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
assert names == [sys.argv[3]], names
assert z.testzip() is None
assert z.read(names[0]) == open(sys.argv[2], 'rb').read()
)";

class ArchiveTools : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!have("/usr/bin/zip") || !have("/usr/bin/unzip") || !have("/usr/bin/python3"))
            GTEST_SKIP() << "zip, unzip and python3 come with scripts/deps";
    }
    int run(const std::string& program, const std::vector<std::string>& args)
    {
        SpawnOptions o;
        o.working_dir = d.path();
        return launch_program(program, args, o);
    }

protected:
    ScratchDir d, out;
    PopupResponder popups;
};

TEST_F(ArchiveTools, ArchivesOfOtherToolsUnpackByteForByte)
{
    struct Case {
        const char* name;
        std::function<int(ArchiveTools&, const std::string& archive)> pack;
    } cases[] = {
        {"zip",
         [](ArchiveTools& t, const std::string& a) {
             return t.run("/usr/bin/zip", {"-q", "-X", "-9", a, "run.dat"});
         }},
        {"zip -fz",
         [](ArchiveTools& t, const std::string& a) {
             return t.run("/usr/bin/zip", {"-q", "-X", "-9", "-fz", a, "run.dat"});
         }},
        {"python zip64",
         [](ArchiveTools& t, const std::string& a) {
             return t.run("/usr/bin/python3", {"-c", python_zip, a, "run.dat", "file"});
         }},
        {"python streamed",
         [](ArchiveTools& t, const std::string& a) {
             return t.run("/usr/bin/python3", {"-c", python_zip, a, "run.dat", "stream"});
         }},
    };
    for (std::size_t size : {std::size_t{64}, std::size_t{300000}}) {
        const std::string bytes = bytes_of(size);
        TavixBytes b;
        b.raw(bytes);
        b.write(d.file("run.dat"));
        for (const Case& c : cases) {
            const std::string archive = d.file(std::string(c.name) + ".Z");
            fs::remove(archive);
            ASSERT_EQ(c.pack(*this, archive), 0) << c.name;
            std::string reason;
            ASSERT_EQ(unzip1(archive, out.path(), "back.dat", &reason), 0)
                << c.name << " " << size << ": " << reason;
            EXPECT_EQ(read_all(out.file("back.dat")), bytes) << c.name << " " << size;
            ArchiveEntryInfo info;
            ASSERT_EQ(archive_first_entry(archive, info), 0) << c.name;
            EXPECT_EQ(info.name, "run.dat");
            EXPECT_EQ(info.size, size);
        }
    }
}

// The reader opens a data file packed with forced zip64 records, as a lab receives them.
TEST_F(ArchiveTools, PackedDataFileWithForcedZip64Opens)
{
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 8", "Data:"})
        .samples(ramp_floats(8));
    b.write(d.file("run.dat"));
    ASSERT_EQ(run("/usr/bin/zip", {"-q", "-X", "-fz", "run.dat.Z", "run.dat"}), 0);
    winzip_on = 1;
    temp_dir = out.path();
    ScanParams rec;
    const int rc = Get_Tavix_Data(d.file("run.dat.Z"), &rec);
    winzip_on = 0;
    temp_dir.clear();
    ASSERT_EQ(rc, 0) << popups.last().text;
    EXPECT_EQ(rec.data, ramp_floats(8));
    EXPECT_TRUE(out.entries().empty());
}

TEST_F(ArchiveTools, OtherToolsReadOurArchives)
{
    for (std::size_t size : {std::size_t{0}, std::size_t{64}, std::size_t{300000}}) {
        TavixBytes b;
        b.raw(bytes_of(size));
        b.write(d.file("run.dat"));
        ASSERT_EQ(zip1(d.file("run.dat"), d.path()), 0);
        EXPECT_EQ(run("/usr/bin/unzip", {"-q", "-t", "run.dat.Z"}), 0) << size;
        EXPECT_EQ(run("/usr/bin/python3",
                      {"-c", python_check, d.file("run.dat.Z"), d.file("run.dat"), "run.dat"}),
                  0)
            << size;
    }
}

// Over 4 GiB the sizes need zip64 records. The file is sparse, but packing and unpacking it
// still reads and writes 4.5 GB, so this runs only when asked for:
// TAVIX_LARGE_ARCHIVE_TEST=1 (it needs about 5 GB free in the temporary folder).
TEST_F(ArchiveTools, LargerThanFourGiBRoundTrip)
{
    if (!std::getenv("TAVIX_LARGE_ARCHIVE_TEST"))
        GTEST_SKIP() << "set TAVIX_LARGE_ARCHIVE_TEST=1 to pack and unpack a 4.5 GB file";
    const std::uint64_t size = 4'500'000'000ULL;
    const std::string src = d.file("big.dat");
    int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(size - 4)), 4);
    ::close(fd);
    ASSERT_EQ(zip1(src, d.path()), 0);
    ArchiveEntryInfo info;
    ASSERT_EQ(archive_first_entry(d.file("big.dat.Z"), info), 0);
    EXPECT_EQ(info.size, size);
    EXPECT_EQ(run("/usr/bin/unzip", {"-q", "-t", "big.dat.Z"}), 0);
    std::string reason;
    ASSERT_EQ(unzip1(d.file("big.dat.Z"), out.path(), "back.dat", &reason), 0) << reason;
    std::uint32_t crc_in = 0, crc_out = 0;
    std::uint64_t n_in = 0, n_out = 0;
    ASSERT_TRUE(file_crc32(src, crc_in, n_in));
    ASSERT_TRUE(file_crc32(out.file("back.dat"), crc_out, n_out));
    EXPECT_EQ(n_out, size);
    EXPECT_EQ(crc_out, crc_in);
}

}  // namespace
