#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/popup_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Popups, ScriptedAnswersReachTheCallerAndAreLogged)
{
    PopupResponder r;
    r.confirm(1);
    r.prompt("D");
    EXPECT_EQ(ConfirmPopup("Quit TAVIX Analysis", "Are you sure?"), 1);
    EXPECT_EQ(ConfirmPopup("Again", "Default answer"), 0);
    std::string resp = "unchanged";
    EXPECT_EQ(PromptPopup("Format", "D or S?", resp, 1), 0);
    EXPECT_EQ(resp, "D");
    resp = "kept";
    EXPECT_LT(PromptPopup("Format", "cancelled", resp, 5), 0);
    EXPECT_EQ(resp, "kept");
    MessagePopup("Operator Error", "No Spectrum Chosen");
    ASSERT_EQ(r.log().size(), 5u);
    EXPECT_EQ(r.log()[0].title, "Quit TAVIX Analysis");
    EXPECT_EQ(r.last().text, "No Spectrum Chosen");
    EXPECT_EQ(r.count("Format"), 2);
}

TEST(Popups, FileDialogWritesThePathOnlyOnSuccess)
{
    PopupResponder r;
    r.file_cancel();
    r.file("/data/a.dat");
    std::string path = "before";
    EXPECT_EQ(FileSelectPopup({}, path), VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "before");
    EXPECT_EQ(FileSelectPopup({}, path), VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(path, "/data/a.dat");
}

// An unattended run's popups become lines, questions take their defaults, and the popups the
// run found come back when it ends.
TEST(Popups, SinkReportsLinesAndAnswersNothing)
{
    PopupResponder r;
    r.confirm(1);
    std::vector<std::string> lines;
    {
        PopupSink sink("a run", [&lines](const std::string& line) { lines.push_back(line); });
        MessagePopup("Read", "two\nlines");
        EXPECT_EQ(ConfirmPopup("Stop", "Stop now?"), 0);
        std::string resp = "kept";
        EXPECT_LT(PromptPopup("Name", "Which?", resp, 5), 0);
        EXPECT_EQ(resp, "kept");
        std::string path = "before";
        EXPECT_EQ(FileSelectPopup({}, path), VAL_NO_FILE_SELECTED);
        EXPECT_EQ(path, "before");
    }
    const std::vector<std::string> expected = {
        "Read: two lines", "Stop: Stop now? (not asked during a run: No)",
        "Name: Which? (not asked during a run: the default)", "no file is chosen during a run"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(r.log().empty());
    EXPECT_EQ(ConfirmPopup("After", "Asked again"), 1);
}

TEST(Popups, TypeListSplitsOnSemicolonAndCommaWithBlanksTrimmed)
{
    auto v = split_type_list(" *.dat; *.Z ,*.swf;;");
    EXPECT_EQ(v, (std::vector<std::string>{"*.dat", "*.Z", "*.swf"}));
}

TEST(Console, LinesAreCollectedAcrossCalls)
{
    console_clear();
    console_print("FFT took ");
    console_printf("%.3f s\nnext", 1.5);
    auto l = console_lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "FFT took 1.500 s");
    EXPECT_EQ(l[1], "next");

    // A notice starts a line of its own after an unfinished one; after a finished line it gets
    // no blank one before it, and a diagnostic still continues its line.
    console_notice("Refused: no spectrum\n");
    console_notice("Skipped a.dat\n");
    console_print("method1 = 3");
    console_print(" done\n");
    EXPECT_EQ(console_lines(),
              (std::vector<std::string>{"FFT took 1.500 s", "next", "Refused: no spectrum",
                                        "Skipped a.dat", "method1 = 3 done"}));
}

// A tally counts the lines that begin with its prefix instead of showing them; the same text in
// the middle of a line, a notice, and everything after the tally ends are shown.
TEST(Console, ATallyCountsTheLinesItTakes)
{
    console_clear();
    {
        const ConsoleTally tally("Overlimit error");
        for (int i = 0; i < 3; ++i)
            console_printf("Overlimit error : Odd_array %i ppm error\n", i);
        console_print("see: ");
        console_print("Overlimit error in the middle\n");
        console_notice("Overlimit error raised as a notice\n");
        console_print("Begin AssignMolForms\n");
        EXPECT_EQ(tally.count(), 3);
    }
    console_print("Overlimit error after\n");
    EXPECT_EQ(console_lines(),
              (std::vector<std::string>{"see: Overlimit error in the middle",
                                        "Overlimit error raised as a notice",
                                        "Begin AssignMolForms", "Overlimit error after"}));
}
