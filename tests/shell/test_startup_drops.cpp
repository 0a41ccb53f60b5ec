/*
 * Tests open_dropped_files against FakeTable, which supplies every DropSteps callback and writes
 * each call into trace, so a test can compare the whole sequence of steps at once. FakeTable
 * fields set before the call choose the case: how many free entries remain, which paths the reader
 * refuses, which paths act as an SED collection and whether phasing mode stays on. Popups raised
 * during the call are read back through PopupResponder and counted by message.
 */
#include "platform/base/popup_responder.h"
#include "shell/file_drops.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// A small spectrum table: `free_entries` entries, a reader that rejects some paths and can
// pretend to meet an SED collection. Every step is written into `trace`.
struct FakeTable {
    // Counted down on every request, even after it reaches zero; a request finds room only while
    // the count is still positive.
    int free_entries = 32;
    int next_entry = 0;
    int current = -1;
    std::set<std::string> rejected;
    std::set<std::string> sed;
    bool phasing = true;
    std::vector<std::string> trace;
    std::vector<std::string> recent;

    DropSteps steps()
    {
        DropSteps s;
        // Entries are handed out as 0, 1, 2 in order; with free_entries = 2, the third request
        // sees 0, returns -1 and leaves the count at -1.
        s.take_free_entry = [this] { return free_entries-- > 0 ? next_entry++ : -1; };
        s.prepare_entry = [this](int e, int type) {
            current = e;
            trace.push_back("prepare " + std::to_string(e) + " type " + std::to_string(type));
        };
        // A negative result marks a refused path; every other path reads as success.
        s.read = [this](int type, const std::string& p, int e) {
            trace.push_back("read " + p);
            return rejected.count(p) ? -1 : 0;
        };
        // The entry number is ignored: the answer depends only on the path most recently logged by
        // read, so it is only meaningful after a read.
        s.reader_made_windows = [this](int e) { return sed.count(last_read()) > 0; };
        s.phasing_mode = [this] { return phasing; };
        s.copy_path = [this](int e, const std::string& p) { trace.push_back("path " + p); };
        s.initialize_display = [this](int e) { trace.push_back("init " + std::to_string(e)); };
        s.update_display = [this](int e) { trace.push_back("update " + std::to_string(e)); };
        s.set_graph_attribute = [this](int a) { trace.push_back("attr " + std::to_string(a)); };
        s.clear_current = [this] { current = -1; };
        s.add_recent_file = [this](const std::string& p, int) { recent.push_back(p); };
        s.wait_cursor = [this](bool on) { trace.push_back(on ? "wait on" : "wait off"); };
        return s;
    }
    // Returns the path of the newest read line, or an empty string when nothing has been read yet.
    std::string last_read() const
    {
        for (auto it = trace.rbegin(); it != trace.rend(); ++it)
            if (it->rfind("read ", 0) == 0)
                return it->substr(5);
        return {};
    }
};
}  // namespace

TEST(FileDrops, EachFileOpensInItsOwnEntryWithTheTypesSteps)
{
    // All three known drop types expect the same sequence; only the type number given to prepare
    // differs.
    for (int type : {DROP_TAVIX, DROP_ODYSSEY, DROP_BRUKER}) {
        PopupResponder popups;
        FakeTable t;
        EXPECT_EQ(open_dropped_files({"/d/a.dat", "/d/b.dat"}, type, t.steps()), 2);
        std::string ty = std::to_string(type);
        std::vector<std::string> expected = {"wait on",       "prepare 0 type " + ty,
                                             "read /d/a.dat", "path /d/a.dat",
                                             "init 0",        "update 0",
                                             "attr 0",        "prepare 1 type " + ty,
                                             "read /d/b.dat", "path /d/b.dat",
                                             "init 1",        "update 1",
                                             "attr 0",        "wait off"};
        EXPECT_EQ(t.trace, expected) << "drop type " << type;
        EXPECT_EQ(t.recent, (std::vector<std::string>{"/d/a.dat", "/d/b.dat"}));
        EXPECT_EQ(t.current, 1);
        EXPECT_TRUE(popups.log().empty());
    }
}

TEST(FileDrops, FullTableWarnsOncePerFileWithoutRoom)
{
    PopupResponder popups;
    FakeTable t;
    t.free_entries = 2;
    // Two entries for three files: /a and /b get entries 0 and 1, /c gets -1, so two open and one
    // warning appears.
    EXPECT_EQ(open_dropped_files({"/a", "/b", "/c"}, DROP_TAVIX, t.steps()), 2);
    EXPECT_EQ(popups.count("Too many files open, close some files and reload."), 1);
    EXPECT_EQ(popups.last().title, "Warning");
    // After the file that found no room, no entry is left current.
    EXPECT_EQ(t.current, -1);
    EXPECT_EQ(t.recent, (std::vector<std::string>{"/a", "/b"}));
}

TEST(FileDrops, RejectedFileLeavesNoEntryCurrentAndTheNextStillOpens)
{
    PopupResponder popups;
    FakeTable t;
    t.rejected = {"/bad"};
    EXPECT_EQ(open_dropped_files({"/good1", "/bad"}, DROP_ODYSSEY, t.steps()), 1);
    EXPECT_EQ(t.current, -1);
    EXPECT_EQ(t.recent, (std::vector<std::string>{"/good1"}));

    FakeTable u;
    u.rejected = {"/bad"};
    EXPECT_EQ(open_dropped_files({"/bad", "/good2"}, DROP_BRUKER, u.steps()), 1);
    // The refused /bad still used entry 0, so /good2 opens in entry 1.
    EXPECT_EQ(u.current, 1);
    EXPECT_EQ(u.recent, (std::vector<std::string>{"/good2"}));
}

TEST(FileDrops, SedPairIsShownWithoutProcessingAgain)
{
    PopupResponder popups;
    FakeTable t;
    t.sed = {"/sed.dat"};
    EXPECT_EQ(open_dropped_files({"/sed.dat"}, DROP_TAVIX, t.steps()), 1);
    // An SED collection skips the path and init steps and sets graph attribute 1 instead of 0.
    EXPECT_EQ(t.trace, (std::vector<std::string>{"wait on", "prepare 0 type 0", "read /sed.dat",
                                                 "update 0", "attr 1", "wait off"}));

    // The pair left phasing mode while it was being read: nothing more to show, still listed.
    FakeTable u;
    u.sed = {"/sed.dat"};
    u.phasing = false;
    EXPECT_EQ(open_dropped_files({"/sed.dat"}, DROP_TAVIX, u.steps()), 1);
    EXPECT_EQ(u.trace, (std::vector<std::string>{"wait on", "prepare 0 type 0", "read /sed.dat",
                                                 "wait off"}));
    EXPECT_EQ(u.recent, (std::vector<std::string>{"/sed.dat"}));
}

TEST(FileDrops, UnknownDropTypeIgnoresTheFiles)
{
    PopupResponder popups;
    FakeTable t;
    // A drop type outside the three known ones does nothing, not even the wait cursor.
    EXPECT_EQ(open_dropped_files({"/a", "/b"}, 3, t.steps()), 0);
    EXPECT_TRUE(t.trace.empty());
    EXPECT_TRUE(t.recent.empty());
}
