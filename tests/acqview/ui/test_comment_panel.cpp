#include "acqview/ui/comment_panel.h"
#include "app/wiring.h"

#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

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

    CommentMenuCallback(0, PARENTMENU_VIEW_SCRIPT, nullptr, 0);  // another item: nothing
    EXPECT_FALSE(visible());
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_TRUE(visible());
    ui_test_click(panel, COMPANEL_CANCEL);
    EXPECT_FALSE(visible());
}

TEST_F(CommentPanel, ReadersReplaceTheTextAndClosingKeepsIt)
{
    ASSERT_TRUE(datafiles_hooks().show_comment);
    datafiles_hooks().show_comment("Sample 12, 7 T, ESI positive\nsecond line");
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_EQ(text(), "Sample 12, 7 T, ESI positive\nsecond line");
    ui_test_close_panel(comment_panel_handle());
    EXPECT_FALSE(visible());
    CommentMenuCallback(0, PARENTMENU_VIEW_COMMENT, nullptr, 0);
    EXPECT_TRUE(visible());
    EXPECT_EQ(text(), "Sample 12, 7 T, ESI positive\nsecond line");
    hide_panel(comment_panel_handle());
}

}  // namespace
