/*
 * Tests the winzip tool two ways: in process through run_winzip_tool, and as the installed program
 * through launch_program. With "-min -a" it packs one file into an archive, replacing the archive,
 * or the archive a link points to. With "-min -e" it unpacks a single-entry archive into a folder.
 * stored_zip builds archives by hand with stored entries, so a test can hold entry names that
 * extraction must refuse. The cases check the statuses winzip_ok, winzip_usage and winzip_failed,
 * that each failing call in the list returns a message, and that failures leave the scratch
 * folders as they were.
 */
#include "datafiles/archive.h"
#include "datafiles/winzip_tool.h"
#include "platform/base/spawn.h"
#include "tavix_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A zip archive of stored (uncompressed) entries under any names, written by hand so that a
// test can hold names no packer of ours would write.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Returns the value's low bytes, lowest first: le(20, 2) gives 0x14 0x00.
    const auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i, v >>= 8)
            s.push_back(static_cast<char>(v & 0xff));
        return s;
    };
    std::string out, central;
    for (const auto& [name, data] : entries) {
        // crc32 with an initial value of 0 gives the standard CRC-32 of the entry's data.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Shared by the local header and the central record, in this order: version needed 20,
        // flags 0, method 0 (stored), a zero time and date, the CRC, compressed and uncompressed
        // sizes (equal because the data is stored), the name length, and an extra length of 0.
        const std::string common = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc, 4) +
                                   le(size, 4) + le(size, 4) +
                                   le(static_cast<std::uint32_t>(name.size()), 2) + le(0, 2);
        out.append("PK\x03\x04").append(common).append(name).append(data);
        // The central record is "version made by" 20, then the shared fields, then comment length,
        // disk number and internal attributes (all 0), external attributes 0, and the offset of
        // the entry's local header.
        const std::string central_head = "PK\x01\x02" + le(20, 2) + common + le(0, 2) + le(0, 2) +
                                         le(0, 2) + le(0, 4) + le(offset, 4);
        central.append(central_head).append(name);
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The end record gives disks 0 and 0, the entry count twice, the central directory's size, and
    // its offset. That offset equals out.size() because the directory follows the local entries
    // directly.
    const std::string end = "PK\x05\x06" + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) +
                            le(static_cast<std::uint32_t>(central.size()), 4) +
                            le(static_cast<std::uint32_t>(out.size()), 4) + le(0, 2);
    return out + central + end;
}

int run(const std::vector<std::string>& args, std::string* message = nullptr)
{
    std::string m;
    // Wraps run_winzip_tool and hands back its message only when the caller asks for it.
    int status = run_winzip_tool(args, m);
    if (message)
        *message = m;
    return status;
}

TEST(WinzipTool, AddThenExtractRoundTripsAFile)
{
    ScratchDir src, dst;
    // More than 64 KiB of one repeated byte, with a distinct tail so a truncated result is caught.
    const std::string bytes = std::string(70000, 'x') + "tail";
    // A file name starting with '-' must be taken as a file, not as an option.
    const std::string file = TavixBytes().raw(bytes).write(src.file("-run.dat"));
    // A different archive name from the file's: the entry still carries the file's own name.
    ASSERT_EQ(run({"-min", "-a", src.file("packed.Z"), file}), winzip_ok);
    ArchiveEntryInfo entry;
    ASSERT_EQ(archive_first_entry(src.file("packed.Z"), entry), 0);
    EXPECT_EQ(entry.name, "-run.dat");
    EXPECT_EQ(entry.entry_count, 1);
    // The source folder holds only the file and the archive.
    EXPECT_EQ(src.entries().size(), 2u);  // nothing else left beside the archive

    ASSERT_EQ(run({"-min", "-e", src.file("packed.Z"), dst.path()}), winzip_ok);
    EXPECT_EQ(read_all(dst.file("-run.dat")), bytes);
    EXPECT_EQ(dst.entries().size(), 1u);

    // Adding again replaces the archive: still one entry, now the new contents.
    TavixBytes().raw("second").write(file);
    // The second file is packed to the same archive name and then extracted again.
    ASSERT_EQ(run({"-min", "-a", src.file("packed.Z"), file}), winzip_ok);
    ASSERT_EQ(run({"-min", "-e", src.file("packed.Z"), dst.path()}), winzip_ok);
    EXPECT_EQ(read_all(dst.file("-run.dat")), "second");
}

// An archive name that is a link keeps the link; the linked archive gets the new contents.
TEST(WinzipTool, AddingOverALinkReplacesTheLinkedArchive)
{
    ScratchDir src, elsewhere;
    const std::string file = TavixBytes().raw("new contents").write(src.file("run.dat"));
    TavixBytes().raw("old archive").write(elsewhere.file("kept.Z"));
    // packed.Z becomes a symbolic link to kept.Z in another folder.
    std::filesystem::create_symlink(elsewhere.file("kept.Z"), src.file("packed.Z"));
    ASSERT_EQ(run({"-min", "-a", src.file("packed.Z"), file}), winzip_ok);
    EXPECT_TRUE(std::filesystem::is_symlink(src.file("packed.Z")));
    ArchiveEntryInfo entry;
    ASSERT_EQ(archive_first_entry(elsewhere.file("kept.Z"), entry), 0);
    EXPECT_EQ(entry.name, "run.dat");
    EXPECT_EQ(entry.size, 12u);
    EXPECT_EQ(src.entries().size(), 2u);
    // Neither folder gains a file: the replacement went into kept.Z itself.
    EXPECT_EQ(elsewhere.entries().size(), 1u);
}

TEST(WinzipTool, EntriesThatWouldLeaveTheFolderAreRefused)
{
    ScratchDir root;
    fs::create_directory(root.file("out"));
    const std::string out = root.file("out");
    // Entry names that climb out with "..", name the folder itself, reach into a subfolder, are
    // absolute, use backslash climbing, or are empty.
    for (const char* name : {"../x", "..", ".", "sub/x", "/abs", "a\\..\\x", ""}) {
        const std::string archive =
            TavixBytes().raw(stored_zip({{name, "payload"}})).write(root.file("a.zip"));
        std::string message;
        EXPECT_EQ(run({"-min", "-e", archive, out}, &message), winzip_failed) << name;
        EXPECT_NE(message.find("refused"), std::string::npos) << name << ": " << message;
        EXPECT_TRUE(fs::is_empty(out)) << name;
        // The root still holds only "out" and a.zip.
        EXPECT_EQ(root.entries().size(), 2u) << name;
    }
    // A plain name in the same kind of archive is fine.
    const std::string archive =
        TavixBytes().raw(stored_zip({{"plain.dat", "payload"}})).write(root.file("a.zip"));
    EXPECT_EQ(run({"-min", "-e", archive, out}), winzip_ok);
    EXPECT_EQ(read_all(root.file("out/plain.dat")), "payload");
}

TEST(WinzipTool, OtherCallsAndBadInputsFail)
{
    ScratchDir d;
    const std::string file = TavixBytes().raw("abc").write(d.file("f.dat"));
    const std::string two =
        TavixBytes().raw(stored_zip({{"a", "1"}, {"b", "2"}})).write(d.file("two.zip"));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // A call with no arguments, without "-min", with an unknown switch or with an extra argument
    // is a usage error. The rest are well formed but cannot succeed.
    const Case cases[] = {
        {{}, winzip_usage},
        {{"-e", d.file("x.Z"), d.path()}, winzip_usage},
        {{"-min", "-x", d.file("x.Z"), d.path()}, winzip_usage},
        {{"-min", "-e", d.file("x.Z"), d.path(), "extra"}, winzip_usage},
        {{"-min", "-e", d.file("missing.Z"), d.path()}, winzip_failed},
        {{"-min", "-e", file, d.path()}, winzip_failed},  // not an archive
        {{"-min", "-e", two, d.path()}, winzip_failed},   // two entries
        {{"-min", "-a", d.file("x.Z"), d.file("missing.dat")}, winzip_failed},
        {{"-min", "-a", d.file("no/such/folder/x.Z"), file}, winzip_failed},
        {{"-min", "-a", d.file("x.Z"), d.path()}, winzip_failed},  // a folder
        {{"-min", "-a", file, file}, winzip_failed},               // packed over itself
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(run(c.args, &message), c.status) << testing::PrintToString(c.args);
        EXPECT_FALSE(message.empty());
    }
    // After every case, d still holds only f.dat and two.zip, and packing f.dat over itself left
    // its contents as they were.
    EXPECT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(read_all(file), "abc");
}

// The program built beside tavix-analysis does the same, and says why it failed.
TEST(WinzipTool, TheInstalledProgramPacksAndUnpacks)
{
    ScratchDir d, out;
    const std::string file = TavixBytes().raw("contents").write(d.file("run.dat"));
    // TAVIX_WINZIP_PROGRAM names the separately built program. Its exit status is compared with 0
    // here and with winzip_usage below.
    EXPECT_EQ(launch_program(TAVIX_WINZIP_PROGRAM, {"-min", "-a", d.file("run.dat.Z"), file}), 0);
    EXPECT_EQ(launch_program(TAVIX_WINZIP_PROGRAM, {"-min", "-e", d.file("run.dat.Z"), out.path()}),
              0);
    EXPECT_EQ(read_all(out.file("run.dat")), "contents");
    EXPECT_EQ(launch_program(TAVIX_WINZIP_PROGRAM, {"-e", "x"}), winzip_usage);
}

}  // namespace
