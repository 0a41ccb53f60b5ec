/*
 * Tests the acquisition comment panel. The View Comment menu item shows it, Cancel or closing
 * hides it, and the show_comment hook, which the data-file readers call, replaces its text. The
 * suite set-up starts the test UI, registers the panel resources and wires acqview once. The panel
 * is shared by every test, so the first test can still see the text the resource file gives it,
 * and each test leaves the panel hidden.
 */
#include "acqview/ui/comment_panel.h"
#include "app/wiring.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class CommentPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_acqview();
    }
    static bool visible()
    {
        // The attribute is read as an int, and any non-zero value counts as visible.
        int v = 0;
        get_panel_attr(comment_panel_handle(), ATTR_VISIBLE, v);
        return v != 0;
    }
    static std::string text()
    {
        std::string s;
        get_ctrl_val(comment_panel_handle(), COMPANEL_COMMENT, s);
        return s;
    }
};

TEST_F(CommentPanel, MenuShowsAndTheButtonsHide)
{
    const int panel = comment_panel_handle();
    std::string title;
    get_panel_attr(panel, ATTR_TITLE, title);
    EXPECT_EQ(title, "TAVIX Comment from Acquisition");
    // Before any file was read the text box is as the resource file has it.
    EXPECT_EQ(text(), "");

    // The callback acts only on the comment item, so another item leaves the panel hidden.
    CommentMenuCallback(0, PARENTMENU_VIEW_SCRIPT, nullptr, 0);  // another item: nothing
    EXPECT_FALSE(visible());
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_TRUE(visible());
    ui_test_click(panel, COMPANEL_CANCEL);
    EXPECT_FALSE(visible());
}

TEST_F(CommentPanel, ReadersReplaceTheTextAndClosingKeepsIt)
{
    // The hook exists only once connect_acqview has installed it.
    ASSERT_TRUE(datafiles_hooks().show_comment);
    datafiles_hooks().show_comment("Sample 12, 7 T, ESI positive\nsecond line");
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_EQ(text(), "Sample 12, 7 T, ESI positive\nsecond line");
    // Closing the panel only hides it: the text stays for the next time it is shown.
    ui_test_close_panel(comment_panel_handle());
    EXPECT_FALSE(visible());
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_TRUE(visible());
    EXPECT_EQ(text(), "Sample 12, 7 T, ESI positive\nsecond line");
    // Leaves the panel hidden for the tests that follow.
    hide_panel(comment_panel_handle());
}

// A TAVIX file: its header lines, then float samples.
std::string write_tavix(const std::string& name, const std::string& header,
                        const std::vector<std::vector<float>>& blocks)
{
    // The process id in the name keeps concurrent runs from writing the same temporary file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("tavix_comment_" + std::to_string(::getpid()) + "_" + name))
                           .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;  // the read that follows fails the test
    std::fputs(header.c_str(), f);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            std::fputs("\nSED:\n", f);
        // The samples are written as raw floats in the host's byte order, straight after the
        // header.
        std::fwrite(blocks[i].data(), sizeof(float), blocks[i].size(), f);
    }
    std::fclose(f);
    return path;
}

TEST_F(CommentPanel, SedReadersPutTheirCommentIntoThePanel)
{
    // An SED collection: the comment arrives although no pair view opens its halves.
    const std::string sed = write_tavix("sed.dat",
                                        "Halvoran Data File v4.00\nCollection Mode: SED\n"
                                        "Comment :\nSED run 4\nEnd of Comment\n"
                                        "Storage Type: float\nData Points: 2\nData:\n",
                                        {{1, 2}, {3, 4}});
    PopupResponder popups;
    ScanParams first;
    // A return of 0 means the read succeeded, and the comment between its markers then reaches the
    // panel without a menu call.
    ASSERT_EQ(Get_Tavix_Data(sed, &first), 0);
    EXPECT_EQ(text(), "SED run 4");

    // The second block of a dual file, read on its own, carries the file's comment too.
    datafiles_hooks().show_comment("something else");
    const std::string dual = write_tavix("dual.dat",
                                         "TAVIX Data File v3\nComment :\nDual run\n"
                                         "End of Comment\nStorage Type: float\n"
                                         "Data Points: 2\nData:\n",
                                         {{1, 2}, {5, 6}});
    ScanParams second;
    // The SED reader returns the block after the separator, {5, 6}, together with the file's
    // comment.
    ASSERT_EQ(Get_Tavix_Data_SED(dual, &second), 0);
    EXPECT_EQ(second.data, (std::vector<float>{5, 6}));
    EXPECT_EQ(text(), "Dual run");
    // The temporary files are removed only once every check has run.
    std::filesystem::remove(sed);
    std::filesystem::remove(dual);
}

}  // namespace
