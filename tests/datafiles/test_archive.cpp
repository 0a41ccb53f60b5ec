/*
 * Tests the one-entry archive routines zip1, unzip1 and archive_first_entry, the reader's handling
 * of packed data files, and the bulk packer. zip1 packs a file into name.Z in a given folder, and
 * unzip1 writes an archive's entry under a name the caller picks; both report failure with
 * negative codes that the tests pin down. The PackedRead fixture sets winzip_on and points
 * temp_dir at a scratch folder, so Get_Tavix_Data unpacks a .Z there. Each of its tests then
 * checks the popups raised and that the folder ends up empty. Both fixtures reset the globals they
 * change, because every test shares them.
 */
#include "datafiles/archive.h"
#include "datafiles/bulk_pack.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

// A fixed seed makes the bytes identical on every run. Roughly one byte in seven takes arbitrary
// bits and the rest are 'a', 'b' or 'c', so the data deflates well but is not uniform.
std::string some_bytes(std::size_t n)
{
    std::string s(n, '\0');
    unsigned x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + (x >> 20) % 3);
    }
    return s;
}

// Returns the path, so a file can be written and used in one expression.
std::string write_file(const std::string& path, const std::string& bytes)
{
    TavixBytes b;
    b.raw(bytes);
    return b.write(path);
}

// Reads a little-endian 16-bit field, as ZIP headers store them: bytes 0x08 0x00 at `at` give 8.
unsigned le16(const std::string& z, std::size_t at)
{
    return static_cast<unsigned char>(z[at]) | static_cast<unsigned char>(z[at + 1]) << 8;
}

// An archive written by the archive library directly, with the entries given (name, bytes).
void write_archive(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& entries)
{
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // An ASSERT in a void helper returns only from the helper; the calling test goes on running.
    ASSERT_NE(za, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The buffer sources point into `entries`' strings, which stay alive until zip_close
        // writes the archive.
        zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

TEST(Archive, PackAndUnpackRoundTrip)
{
    ScratchDir src, dst;
    // Text made mostly of three letters compresses, so the size check on the next lines holds.
    const std::string bytes = some_bytes(300000);
    write_file(src.file("run1.dat"), bytes);
    ASSERT_EQ(zip1(src.file("run1.dat"), src.path()), 0);
    EXPECT_TRUE(fs::exists(src.file("run1.dat")));  // the source stays
    EXPECT_LT(fs::file_size(src.file("run1.dat.Z")), bytes.size());

    // One entry, named by the file name alone, deflated, dated at the DOS epoch, with no extras
    // and no comment: the local header at the start, the end record at the very end.
    const std::string z = read_all(src.file("run1.dat.Z"));
    // A 30-byte local header, the 8-byte name and a 22-byte end record already come to 60 bytes,
    // so more than that is needed before the fixed offsets below are read.
    ASSERT_GT(z.size(), 60u);
    EXPECT_EQ(z.substr(0, 4), std::string("PK\3\4"));
    EXPECT_EQ(le16(z, 8), 8u);      // deflate
    EXPECT_EQ(le16(z, 10), 0u);     // DOS time
    EXPECT_EQ(le16(z, 12), 0x21u);  // DOS date 1980-01-01
    EXPECT_EQ(le16(z, 26), 8u);     // name length
    EXPECT_EQ(le16(z, 28), 0u);     // extra field length
    EXPECT_EQ(z.substr(30, 8), "run1.dat");
    // The end record is 22 bytes when it has no comment, so it starts exactly 22 bytes before the
    // end.
    const std::size_t end = z.size() - 22;
    EXPECT_EQ(z.substr(end, 4), std::string("PK\5\6"));
    EXPECT_EQ(le16(z, end + 10), 1u);  // entries
    EXPECT_EQ(le16(z, end + 20), 0u);  // comment length
    ArchiveEntryInfo info;
    ASSERT_EQ(archive_first_entry(src.file("run1.dat.Z"), info), 0);
    EXPECT_EQ(info.name, "run1.dat");
    EXPECT_EQ(info.size, bytes.size());
    EXPECT_EQ(info.entry_count, 1);

    // The last argument names the output file; the name stored in the archive is not used for it.
    ASSERT_EQ(unzip1(src.file("run1.dat.Z"), dst.path(), "run1.dat"), 0);
    EXPECT_EQ(read_all(dst.file("run1.dat")), bytes);
    EXPECT_EQ(dst.entries(), std::vector<std::string>{"run1.dat"});  // no staging leftovers
}

TEST(Archive, EmptyFileAndFolderWithTrailingSlash)
{
    ScratchDir d;
    write_file(d.file("empty.dat"), "");
    // Both calls get the folder with a trailing slash, and the empty source gives an empty entry
    // that unpacks to a 0-byte file.
    ASSERT_EQ(zip1(d.file("empty.dat"), d.path() + "/"), 0);
    ASSERT_EQ(unzip1(d.file("empty.dat.Z"), d.path() + "/", "out.dat"), 0);
    EXPECT_EQ(fs::file_size(d.file("out.dat")), 0u);
}

TEST(Archive, PackingReplacesAnExistingArchive)
{
    ScratchDir d;
    write_file(d.file("a.dat"), "old contents");
    // Packing a second time over the existing a.dat.Z must replace it, as the contents read back
    // show.
    ASSERT_EQ(zip1(d.file("a.dat"), d.path()), 0);
    write_file(d.file("a.dat"), "new contents, longer than before");
    ASSERT_EQ(zip1(d.file("a.dat"), d.path()), 0);
    ASSERT_EQ(unzip1(d.file("a.dat.Z"), d.path(), "b.dat"), 0);
    EXPECT_EQ(read_all(d.file("b.dat")), "new contents, longer than before");
}

TEST(Archive, ZipFailureCodes)
{
    ScratchDir d;
    write_file(d.file("a.dat"), "x");
    // The codes pinned here: -1 for an empty source, -2 for an empty folder, -3 for a source that
    // is missing or not a regular file, -4 for a folder that does not exist.
    EXPECT_EQ(zip1("", d.path()), -1);
    EXPECT_EQ(zip1(d.file("a.dat"), ""), -2);
    EXPECT_EQ(zip1(d.file("missing.dat"), d.path()), -3);
    EXPECT_EQ(zip1(d.path(), d.path()), -3);  // a folder is no source
    EXPECT_EQ(zip1(d.file("a.dat"), d.file("no/such/folder")), -4);
    // No failing call may leave an archive or a partial file behind.
    EXPECT_EQ(d.entries(), std::vector<std::string>{"a.dat"});
}

TEST(Archive, UnzipFailureCodesLeaveNoOutput)
{
    ScratchDir d;
    // An archive with no entry at all: its end record alone.
    write_file(d.file("empty.Z"), std::string("PK\5\6") + std::string(18, '\0'));
    write_file(d.file("text.Z"), "this is not a zip archive\n");
    write_file(d.file("a.dat"), some_bytes(50000));
    ASSERT_EQ(zip1(d.file("a.dat"), d.path()), 0);

    EXPECT_EQ(unzip1(d.file("empty.Z"), d.path(), "out"), -7);
    EXPECT_EQ(unzip1(d.file("text.Z"), d.path(), "out"), -3);
    EXPECT_EQ(unzip1(d.file("missing.Z"), d.path(), "out"), -3);
    EXPECT_EQ(unzip1(d.file("a.dat.Z"), d.file("no/such/folder"), "out"), -4);
    EXPECT_FALSE(fs::exists(d.file("out")));

    // Damage the compressed bytes of the entry (after its 30-byte local header and name).
    std::string z = read_all(d.file("a.dat.Z"));
    // The name a.dat is 5 bytes, so the data starts at offset 35; the 300 bytes from 100 bytes in
    // are XORed with 0x5a.
    for (std::size_t i = 30 + 5 + 100; i < 30 + 5 + 400; ++i)
        z[i] = static_cast<char>(z[i] ^ 0x5a);
    write_file(d.file("bad.Z"), z);
    int rc = unzip1(d.file("bad.Z"), d.path(), "out");
    // Either of two codes is accepted, since the damage may be caught while inflating or by the
    // checksum; `<< rc` prints the actual code on failure.
    EXPECT_TRUE(rc == -5 || rc == -6) << rc;
    EXPECT_FALSE(fs::exists(d.file("out")));
}

TEST(Archive, StoredNameIsNeverAnOutputPath)
{
    ScratchDir d;
    // The stored name climbs two folders up, but the output must land only at the name passed to
    // unzip1.
    write_archive(d.file("evil.Z"), {{"../../escaped.dat", "abc"}});
    ASSERT_EQ(unzip1(d.file("evil.Z"), d.path(), "safe.dat"), 0);
    EXPECT_EQ(read_all(d.file("safe.dat")), "abc");
    // Checks the place the stored name would reach if it were followed from the folder.
    EXPECT_FALSE(fs::exists(fs::path(d.path()).parent_path().parent_path() / "escaped.dat"));
}

// ---- packed data files in the reader ----

class PackedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A default DatafilesHooks replaces any hooks left over from another test.
        winzip_on = 1;
        temp_dir = tmp.path();
        datafiles_hooks() = DatafilesHooks{};
    }
    void TearDown() override
    {
        // These globals are shared by every test, so the option is turned off and the folder
        // cleared.
        winzip_on = 0;
        temp_dir.clear();
    }
    // Writes the file, packs it beside itself and then deletes the original, so the reader can
    // only reach the .Z; returns the archive's path.
    std::string packed(const TavixBytes& b, const std::string& name)
    {
        std::string path = b.write(data.file(name));
        EXPECT_EQ(zip1(path, data.path()), 0);
        fs::remove(path);
        return path + ".Z";
    }
    // Keeping two folders separates the packed data from the temporary folder whose emptiness the
    // tests check.
    ScratchDir data, tmp;
    PopupResponder popups;
    ScanParams rec;
};

TEST_F(PackedRead, UnpacksReadsAndCleansUp)
{
    // A file of the user's own in the temporary folder, named like the unpacked copy, survives.
    write_file(tmp.file("run.dat"), "user's file");
    for (const char* first : {"Halvoran Data File v4.00", "TAVIX SWIFT File"}) {
        TavixBytes b;
        b.lines({first, "Storage Type: float", "Data Points: 3", "Data:"})
            .samples(std::vector<float>{1, 2, 3});
        // The unpacked copy would naturally be called run.dat in the temporary folder, where a
        // user's file of that name already sits; it must be neither overwritten nor removed.
        std::string z = packed(b, "run.dat");
        ASSERT_EQ(Get_Tavix_Data(z, &rec), 0) << first;
        // rec.path keeps the archive's path, not the path of the unpacked copy.
        EXPECT_EQ(rec.path, z);
        EXPECT_EQ(rec.data, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{"run.dat"});
        EXPECT_EQ(read_all(tmp.file("run.dat")), "user's file");
    }
}

TEST_F(PackedRead, LowerCaseZAndFailingReaderStillCleanUp)
{
    TavixBytes b;
    // With no "Data:" line the reader fails after unpacking, which shows the copy is also removed
    // on the error path.
    b.lines({"TAVIX Data File v3", "Data Points: 4"});  // no marker
    std::string z = packed(b, "bad.dat");
    // The lower-case suffix is tested too: x.dat.Z becomes x.dat.z.
    std::string lower = z.substr(0, z.size() - 1) + "z";
    fs::rename(z, lower);
    EXPECT_EQ(Get_Tavix_Data(lower, &rec), -1);
    EXPECT_EQ(popups.count("No Data Marker Found"), 1);
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(PackedRead, OptionOffOpensTheArchiveItself)
{
    winzip_on = 0;
    TavixBytes b;
    b.lines({"TAVIX Data File v4", "Storage Type: float", "Data Points: 1", "Data:"})
        .samples(std::vector<float>{1});
    // With the option off, the archive's own bytes are read as a data file, and they do not start
    // with a TAVIX header.
    EXPECT_EQ(Get_Tavix_Data(packed(b, "a.dat"), &rec), -1);
    EXPECT_EQ(popups.count("Not Valid TAVIX Data File Format"), 1);
}

TEST_F(PackedRead, BrokenArchive)
{
    std::string z = write_file(data.file("x.dat.Z"), "not a zip");
    EXPECT_EQ(Get_Tavix_Data(z, &rec), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text,
              "Cannot unzip file!\nThe file is not a zip archive, or it is cut short.");
    EXPECT_TRUE(tmp.entries().empty());
}

// Stores v little-endian, so 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::string& z, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        z[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// Every way an unpack fails keeps the first line and says why on the second.
TEST_F(PackedRead, EveryUnpackFailureSaysWhy)
{
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 3000", "Data:"})
        .samples(ramp_floats(3000));
    // 3000 floats give a deflated entry long enough to damage in the middle or cut in half.
    const std::string good = read_all(packed(b, "run.dat"));
    // The central header, found by its signature, repeats the CRC and the sizes at offsets 16 and
    // 24, so each false value is written to both copies to keep them agreeing.
    const std::size_t central = good.find(std::string("PK\1\2"));
    ASSERT_NE(central, std::string::npos);

    struct Case {
        const char* name;
        std::function<std::string()> archive;  // bytes, or "" to use the good archive
        std::function<void()> arrange;
        const char* says;
    } cases[] = {
        {"bad checksum",
         [&] {
             std::string z = good;
             // Offset 14 of the local header holds the CRC-32; both copies agree with each other,
             // but both are wrong for the data.
             put32(z, 14, 0x12345678);
             put32(z, central + 16, 0x12345678);
             return z;
         },
         {},
         "checksum does not match"},
        {"damaged stream",
         [&] {
             std::string z = good;
             // The name run.dat is 7 bytes, so the data starts at offset 37.
             for (std::size_t i = 30 + 7 + 40; i < 30 + 7 + 200; ++i)
                 z[i] = static_cast<char>(z[i] ^ 0x5a);
             return z;
         },
         {},
         "damaged"},
        {"truncated", [&] { return good.substr(0, good.size() / 2); }, {}, "cut short"},
        {"empty",
         [] { return std::string("PK\5\6") + std::string(18, '\0'); },
         {},
         "holds no file"},
        {"size that lies",
         [&] {
             std::string z = good;
             // Offset 22 holds the uncompressed size, and 5000 is well under the real one (12000
             // bytes of samples plus the header lines). The expected text is empty because
             // find("") always matches, so only a non-empty reason is required.
             put32(z, 22, 5000);
             put32(z, central + 24, 5000);
             return z;
         },
         {},
         ""},
        {"missing temporary folder", [] { return std::string(); },
         [&] { temp_dir = tmp.file("gone"); }, "does not exist"},
        {"temporary folder others can write", [] { return std::string(); },
         [&] { fs::permissions(tmp.path(), fs::perms::all); }, "can be written by other users"},
    };
    // Distinct reason texts are collected to show the cases do not all share one message.
    std::set<std::string> reasons;
    for (const Case& c : cases) {
        popups.clear_log();
        // Each case starts from the real temporary folder with owner-only mode, undoing whatever
        // the previous case's arrange changed.
        temp_dir = tmp.path();
        fs::permissions(tmp.path(), fs::perms::owner_all);
        std::string bytes = c.archive();
        // An empty result from archive() means the good archive; the two cases that only change
        // the temporary folder use it.
        const std::string path = write_file(data.file("case.dat.Z"), bytes.empty() ? good : bytes);
        if (c.arrange)
            c.arrange();
        EXPECT_EQ(Get_Tavix_Data(path, &rec), -1) << c.name;
        ASSERT_EQ(popups.log().size(), 1u) << c.name;
        const std::string text = popups.last().text;
        // rfind at position 0 checks that the text begins with this prefix.
        ASSERT_EQ(text.rfind("Cannot unzip file!\n", 0), 0u) << c.name << ": " << text;
        const std::string reason = text.substr(text.find('\n') + 1);
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.name << ": " << reason;
        reasons.insert(reason);
        // The mode is reset again so that no later case, nor the folder's removal, finds it open
        // to everyone.
        fs::permissions(tmp.path(), fs::perms::owner_all);
        EXPECT_TRUE(tmp.entries().empty()) << c.name;
    }
    // Of the seven cases, at most two may share a reason text.
    EXPECT_GE(reasons.size(), 6u);
}

// A temporary folder that belongs to another user is refused (root can hand one over).
TEST_F(PackedRead, ForeignTemporaryFolderIsRefused)
{
    // chown to another user needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    TavixBytes b;
    b.lines({"TAVIX Data File v4", "Storage Type: float", "Data Points: 1", "Data:"})
        .samples(std::vector<float>{1});
    const std::string z = packed(b, "a.dat");
    // Hands the temporary folder to a user and group other than the ones running the test.
    ASSERT_EQ(::chown(tmp.path().c_str(), 4321, 4321), 0);
    EXPECT_EQ(Get_Tavix_Data(z, &rec), -1);
    EXPECT_EQ(popups.last().text, "Cannot unzip file!\nThe temporary folder '" + tmp.path() +
                                      "' belongs to another user; it is not used for unpacked "
                                      "copies or job files. Set TEMP in dadereri.ini to a folder "
                                      "of your own that only you can write (mode 700).");
    EXPECT_TRUE(tmp.entries().empty());
}

// ---- bulk packing ----

TEST(BulkPack, FolderWalkIsBreadthFirstAndStaysInsideTheTree)
{
    ScratchDir d, outside;
    fs::create_directories(d.file("b/deep"));
    fs::create_directories(d.file("a"));
    for (const char* f :
         {"top.dat", "UPPER.DAT", "notes.txt", "a/one.dat", "b/two.dat", "b/deep/three.dat"})
        write_file(d.file(f), "x");
    write_file(outside.file("foreign.dat"), "x");
    // One link to a folder and one to a file, both leading outside the tree.
    fs::create_directory_symlink(outside.path(), d.file("a/link"));
    fs::create_symlink(outside.file("foreign.dat"), d.file("linked.dat"));
    // Files in a folder come first, sorted by bytes (so "UPPER.DAT" precedes "top.dat"), then
    // subfolders level by level. The .txt is skipped, the .DAT match ignores case, and neither
    // link is followed.
    std::vector<std::string> want = {d.file("UPPER.DAT"), d.file("top.dat"), d.file("a/one.dat"),
                                     d.file("b/two.dat"), d.file("b/deep/three.dat")};
    EXPECT_EQ(find_dat_files(d.path()), want);
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(find_dat_files(d.file("missing")).empty());
}

TEST(BulkPack, SourceDeletedOnlyAfterAGoodArchive)
{
    ScratchDir d;
    const std::string bytes = some_bytes(70000);
    write_file(d.file("run.dat"), bytes);
    ASSERT_EQ(pack_and_remove(d.file("run.dat")), 0);
    EXPECT_FALSE(fs::exists(d.file("run.dat")));
    ASSERT_EQ(unzip1(d.file("run.dat.Z"), d.path(), "back.dat"), 0);
    EXPECT_EQ(read_all(d.file("back.dat")), bytes);

    // An archive that cannot be written keeps the source.
    fs::create_directory(d.file("blocked.dat.Z"));
    write_file(d.file("blocked.dat"), bytes);
    EXPECT_NE(pack_and_remove(d.file("blocked.dat")), 0);
    EXPECT_EQ(read_all(d.file("blocked.dat")), bytes);
}

class BulkRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // zip_stop_requested is global, so it is cleared before and after each test.
        zip_stop_requested = 0;
        for (int i = 0; i < 4; ++i)
            files.push_back(
                write_file(d.file("f" + std::to_string(i) + ".dat"), some_bytes(1000 + i)));
    }
    void TearDown() override { zip_stop_requested = 0; }
    ScratchDir d;
    PopupResponder popups;
    std::vector<std::string> files;
};

TEST_F(BulkRun, PacksEveryFileAndReportsCompletion)
{
    std::vector<int> done;
    BulkPackHooks hooks;
    // The hook receives the index of each file once it is packed, in list order.
    hooks.file_packed = [&](int i) { done.push_back(i); };
    BulkPackResult r = bulk_pack(files, hooks);
    EXPECT_EQ(r.packed, 4);
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
    for (const auto& f : files) {
        EXPECT_FALSE(fs::exists(f));
        EXPECT_TRUE(fs::exists(f + ".Z"));
    }
    EXPECT_EQ(popups.last().title, "Complete");
    EXPECT_EQ(popups.last().text, "File Compressed.");
}

TEST_F(BulkRun, StopLeavesTheRemainingFilesUntouched)
{
    BulkPackHooks hooks;
    // Setting the stop flag at the first pause between files leaves exactly one file packed.
    hooks.between_files = [&] { zip_stop_requested = 1; };
    BulkPackResult r = bulk_pack(files, hooks);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.packed, 1);
    EXPECT_FALSE(fs::exists(files[0]));
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(fs::exists(files[i]));
        EXPECT_FALSE(fs::exists(files[i] + ".Z"));
    }
}

TEST_F(BulkRun, FailureStopsTheRunAndKeepsWhatWasDone)
{
    // Removing the third file makes its packing fail with -3, as zip1 does for a missing source;
    // r.failed holds that file's index, and the run stops before the fourth file.
    fs::remove(files[2]);
    BulkPackResult r = bulk_pack(files, {});
    EXPECT_EQ(r.packed, 2);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.code, -3);
    EXPECT_TRUE(fs::exists(files[0] + ".Z"));
    EXPECT_TRUE(fs::exists(files[3]));
    EXPECT_FALSE(fs::exists(files[3] + ".Z"));
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text, "Cannot zip file!");
}

TEST_F(BulkRun, NoFilesCompletesAtOnce)
{
    // An empty list still ends with the completion popup.
    BulkPackResult r = bulk_pack({}, {});
    EXPECT_EQ(r.packed, 0);
    EXPECT_EQ(popups.count("File Compressed."), 1);
}

}  // namespace
