#include "scratch_folder.h"
#include "shell/recent_files.h"

#include <gtest/gtest.h>

namespace {
using RecentFiles = ScratchFolder;

std::vector<std::string> listed_paths(const RecentFileList& list)
{
    std::vector<std::string> out;
    for (const auto& e : recent_menu_entries(list))
        out.push_back(e.path);
    return out;
}
}  // namespace

TEST_F(RecentFiles, MissingListIsCreatedEmpty)
{
    RecentFileList list = FileList(folder);
    EXPECT_EQ(list.numfile, 0);
    EXPECT_TRUE(recent_menu_entries(list).empty());
    EXPECT_EQ(read("tavix.ini"), "NUMFILE=0\r\nFILE1=\r\nFILE2=\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
}

TEST_F(RecentFiles, SixOpensKeepTheFiveMostRecentNewestFirst)
{
    FileList(folder);
    for (int i = 1; i <= 6; ++i)
        updateFileList(folder, "/data/run" + std::to_string(i) + ".dat");
    EXPECT_EQ(
        read("tavix.ini"),
        "NUMFILE=5\r\nFILE1=/data/run6.dat\r\nFILE2=/data/run5.dat\r\nFILE3=/data/run4.dat\r\n"
        "FILE4=/data/run3.dat\r\nFILE5=/data/run2.dat\r\n");
    RecentFileList list = loadFileList(folder);
    EXPECT_EQ(list.numfile, 5);
    auto entries = recent_menu_entries(list);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].label, "__1 /data/run6.dat");
    EXPECT_EQ(entries[4].label, "__5 /data/run2.dat");
    EXPECT_EQ(entries[4].number, 5);
}

TEST_F(RecentFiles, ReopeningMovesAnEntryToTheTop)
{
    write("tavix.ini", "NUMFILE=5\r\nFILE1=/a\r\nFILE2=/b\r\nFILE3=/c\r\nFILE4=/d\r\nFILE5=/e\r\n");
    RecentFileList list = updateFileList(folder, "/c");
    EXPECT_EQ(list.numfile, 5);
    EXPECT_EQ(listed_paths(list), (std::vector<std::string>{"/c", "/a", "/b", "/d", "/e"}));
    // The first entry reopened: nothing moves.
    list = updateFileList(folder, "/c");
    EXPECT_EQ(listed_paths(list), (std::vector<std::string>{"/c", "/a", "/b", "/d", "/e"}));

    // A hand-edited list with the same path twice: the first one moves up.
    write("tavix.ini", "NUMFILE=3\r\nFILE1=/a\r\nFILE2=/x\r\nFILE3=/x\r\nFILE4=\r\nFILE5=\r\n");
    list = updateFileList(folder, "/x");
    EXPECT_EQ(list.numfile, 3);
    EXPECT_EQ(listed_paths(list), (std::vector<std::string>{"/x", "/a", "/x"}));

    // Case matters when comparing paths.
    list = updateFileList(folder, "/A");
    EXPECT_EQ(list.numfile, 4);
    EXPECT_EQ(list.recent_paths[0], "/A");
}

TEST_F(RecentFiles, ReopeningTheFirstEntryLeavesTheFileAlone)
{
    // Written by hand with bare line feeds: read alike, and not rewritten while nothing moves.
    const std::string text = "NUMFILE=2\nFILE1=/a\nFILE2=/b\nFILE3=\nFILE4=\nFILE5=\n";
    write("tavix.ini", text);
    RecentFileList list = updateFileList(folder, "/a");
    EXPECT_EQ(listed_paths(list), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(read("tavix.ini"), text);
    // Any change writes the whole list again.
    list = updateFileList(folder, "/b");
    EXPECT_EQ(listed_paths(list), (std::vector<std::string>{"/b", "/a"}));
    EXPECT_EQ(read("tavix.ini"),
              "NUMFILE=2\r\nFILE1=/b\r\nFILE2=/a\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
    // A count beyond the slots is put right.
    write("tavix.ini", "NUMFILE=9\r\nFILE1=/b\r\nFILE2=/a\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
    updateFileList(folder, "/b");
    EXPECT_EQ(read("tavix.ini"),
              "NUMFILE=5\r\nFILE1=/b\r\nFILE2=/a\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
}

TEST_F(RecentFiles, UnreadableListStartsAgainWithThePath)
{
    RecentFileList list = updateFileList(folder, "/data/first.dat");
    EXPECT_EQ(list.numfile, 1);
    EXPECT_EQ(listed_paths(list), std::vector<std::string>{"/data/first.dat"});
    EXPECT_EQ(read("tavix.ini"),
              "NUMFILE=1\r\nFILE1=/data/first.dat\r\nFILE2=\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
}

TEST_F(RecentFiles, LoadingFollowsTheCountAndTheKeys)
{
    struct Case {
        const char* content;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"NUMFILE=2\nFILE1=/a\nFILE2=/b\nFILE3=/c\nFILE4=\nFILE5=\n", {"/a", "/b"}},
        {"NUMFILE=9\r\nFILE1=/a\r\nFILE2=/b\r\nFILE3=/c\r\nFILE4=/d\r\nFILE5=/e\r\nFILE6=/f\r\n",
         {"/a", "/b", "/c", "/d", "/e"}},
        {"NUMFILE=0\r\nFILE1=/a\r\n", {}},
        {"NUMFILE=-2\r\nFILE1=/a\r\n", {}},
        // A line under the wrong key leaves its slot out; the next line is the next slot.
        {"NUMFILE=3\r\nFILE1=/a\r\nFILEX=/b\r\nFILE3=/c\r\n", {"/a", "/c"}},
        {"NUMFILE=3\r\nFILE1=/a\r\n", {"/a"}},
    };
    for (const auto& c : cases) {
        write("tavix.ini", c.content);
        EXPECT_EQ(listed_paths(loadFileList(folder)), c.paths) << c.content;
    }
    // FileList reads an existing list rather than replacing it.
    write("tavix.ini", "NUMFILE=1\r\nFILE1=/keep\r\n");
    EXPECT_EQ(listed_paths(FileList(folder)), std::vector<std::string>{"/keep"});
    EXPECT_EQ(read("tavix.ini"), "NUMFILE=1\r\nFILE1=/keep\r\n");
}

TEST(RecentFileLabels, LongPathsAreShortened)
{
    struct Case {
        std::string path;
        std::string label;
    };
    const Case cases[] = {
        {"/data/run1/sub/abcdefghijklm.d", "/data/run1/sub/abcdefghijklm.d"},   // 30 characters
        {"/data/run1/sub/abcdefghijklmn.d", "/.../run1/sub/abcdefghijklmn.d"},  // 31
        {"/data/run1/sub/sample_with_a_very_long_name_01.dat",
         "/.../sample_with_a_very_long_name_01.dat"},
        // Short folders: "/.../" would not shorten the path, which is then shown as it is.
        {"/d/a/sample_with_a_very_long_name_01.dat", "/d/a/sample_with_a_very_long_name_01.dat"},
        {"/data/run/sample_with_a_very_long_name_01.dat",
         "/.../sample_with_a_very_long_name_01.dat"},
        // A folder of depth 1 is never shortened.
        {"/data_folder_with_long_name/abcdefghijklmno.dat",
         "/data_folder_with_long_name/abcdefghijklmno.dat"},
        {"/sample_with_a_very_long_name_000001.dat", "/sample_with_a_very_long_name_000001.dat"},
        // Depth 2 without a second separator to stop at: the whole folder would be kept behind
        // "/...", a label longer than the path, so the path is shown.
        {"/ab/cdefghijklmnopqrstuvwx/yz.dat", "/ab/cdefghijklmnopqrstuvwx/yz.dat"},
        {"/home/user/data/2024/march/run.dat", "/.../2024/march/run.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shorten_recent_path(c.path), c.label) << c.path;
}
