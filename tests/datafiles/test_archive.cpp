#include "datafiles/archive.h"
#include "datafiles/bulk_pack.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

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

std::string write_file(const std::string& path, const std::string& bytes)
{
    TavixBytes b;
    b.raw(bytes);
    return b.write(path);
}

TEST(Archive, PackAndUnpackRoundTrip)
{
    ScratchDir src, dst;
    const std::string bytes = some_bytes(300000);
    write_file(src.file("run1.dat"), bytes);
    ASSERT_EQ(zip1(src.file("run1.dat"), src.path()), 0);
    EXPECT_TRUE(fs::exists(src.file("run1.dat")));  // the source stays
    EXPECT_LT(fs::file_size(src.file("run1.dat.Z")), bytes.size());

    // One entry, named by the file name alone, deflated, with no date and no extras.
    unzFile uf = unzOpen64(src.file("run1.dat.Z").c_str());
    ASSERT_NE(uf, nullptr);
    unz_global_info64 gi{};
    ASSERT_EQ(unzGetGlobalInfo64(uf, &gi), UNZ_OK);
    EXPECT_EQ(gi.number_entry, 1u);
    EXPECT_EQ(gi.size_comment, 0u);
    ASSERT_EQ(unzGoToFirstFile(uf), UNZ_OK);
    unz_file_info64 fi{};
    char name[256] = {};
    ASSERT_EQ(unzGetCurrentFileInfo64(uf, &fi, name, sizeof name - 1, nullptr, 0, nullptr, 0),
              UNZ_OK);
    EXPECT_STREQ(name, "run1.dat");
    EXPECT_EQ(fi.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_EQ(fi.size_file_extra, 0u);
    EXPECT_EQ(fi.dosDate, 0u);
    EXPECT_EQ(fi.uncompressed_size, bytes.size());
    unzClose(uf);

    ASSERT_EQ(unzip1(src.file("run1.dat.Z"), dst.path(), "run1.dat"), 0);
    EXPECT_EQ(read_all(dst.file("run1.dat")), bytes);
    EXPECT_EQ(dst.entries(), std::vector<std::string>{"run1.dat"});  // no staging leftovers
}

TEST(Archive, EmptyFileAndFolderWithTrailingSlash)
{
    ScratchDir d;
    write_file(d.file("empty.dat"), "");
    ASSERT_EQ(zip1(d.file("empty.dat"), d.path() + "/"), 0);
    ASSERT_EQ(unzip1(d.file("empty.dat.Z"), d.path() + "/", "out.dat"), 0);
    EXPECT_EQ(fs::file_size(d.file("out.dat")), 0u);
}

TEST(Archive, PackingReplacesAnExistingArchive)
{
    ScratchDir d;
    write_file(d.file("a.dat"), "old contents");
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
    EXPECT_EQ(zip1("", d.path()), -1);
    EXPECT_EQ(zip1(d.file("a.dat"), ""), -2);
    EXPECT_EQ(zip1(d.file("missing.dat"), d.path()), -3);
    EXPECT_EQ(zip1(d.path(), d.path()), -3);  // a folder is no source
    EXPECT_EQ(zip1(d.file("a.dat"), d.file("no/such/folder")), -4);
    EXPECT_EQ(d.entries(), std::vector<std::string>{"a.dat"});
}

TEST(Archive, UnzipFailureCodesLeaveNoOutput)
{
    ScratchDir d;
    // An archive with no entry at all.
    zipFile zf = zipOpen64(d.file("empty.Z").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zipClose(zf, nullptr);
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
    for (std::size_t i = 30 + 5 + 100; i < 30 + 5 + 400; ++i)
        z[i] = static_cast<char>(z[i] ^ 0x5a);
    write_file(d.file("bad.Z"), z);
    int rc = unzip1(d.file("bad.Z"), d.path(), "out");
    EXPECT_TRUE(rc == -5 || rc == -6) << rc;
    EXPECT_FALSE(fs::exists(d.file("out")));
}

TEST(Archive, StoredNameIsNeverAnOutputPath)
{
    ScratchDir d;
    zipFile zf = zipOpen64(d.file("evil.Z").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(zf, "../../escaped.dat", nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 9),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, "abc", 3), ZIP_OK);
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
    ASSERT_EQ(unzip1(d.file("evil.Z"), d.path(), "safe.dat"), 0);
    EXPECT_EQ(read_all(d.file("safe.dat")), "abc");
    EXPECT_FALSE(fs::exists(fs::path(d.path()).parent_path().parent_path() / "escaped.dat"));
}

// ---- packed data files in the reader ----

class PackedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        winzip_on = 1;
        temp_dir = tmp.path();
        datafiles_hooks() = DatafilesHooks{};
    }
    void TearDown() override
    {
        winzip_on = 0;
        temp_dir.clear();
    }
    std::string packed(const TavixBytes& b, const std::string& name)
    {
        std::string path = b.write(data.file(name));
        EXPECT_EQ(zip1(path, data.path()), 0);
        fs::remove(path);
        return path + ".Z";
    }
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
        std::string z = packed(b, "run.dat");
        ASSERT_EQ(Get_Tavix_Data(z, &rec), 0) << first;
        EXPECT_EQ(rec.path, z);
        EXPECT_EQ(rec.data, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{"run.dat"});
        EXPECT_EQ(read_all(tmp.file("run.dat")), "user's file");
    }
}

TEST_F(PackedRead, LowerCaseZAndFailingReaderStillCleanUp)
{
    TavixBytes b;
    b.lines({"TAVIX Data File v3", "Data Points: 4"});  // no marker
    std::string z = packed(b, "bad.dat");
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
    EXPECT_EQ(Get_Tavix_Data(packed(b, "a.dat"), &rec), -1);
    EXPECT_EQ(popups.count("Not Valid TAVIX Data File Format"), 1);
}

TEST_F(PackedRead, BrokenArchive)
{
    std::string z = write_file(data.file("x.dat.Z"), "not a zip");
    EXPECT_EQ(Get_Tavix_Data(z, &rec), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text, "Cannot unzip file!");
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
    fs::create_directory_symlink(outside.path(), d.file("a/link"));
    fs::create_symlink(outside.file("foreign.dat"), d.file("linked.dat"));
    std::vector<std::string> want = {d.file("UPPER.DAT"), d.file("top.dat"), d.file("a/one.dat"),
                                     d.file("b/two.dat"), d.file("b/deep/three.dat")};
    EXPECT_EQ(find_dat_files(d.path()), want);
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
    BulkPackResult r = bulk_pack({}, {});
    EXPECT_EQ(r.packed, 0);
    EXPECT_EQ(popups.count("File Compressed."), 1);
}

}  // namespace
