/*
 * Shows and hides the acquisition-comment panel COMPANEL, whose handle comes from panel_handle on
 * "dadereri.uir". Only register_comment_panel binds the three callbacks, by name.
 */
#include "acqview/ui/comment_panel.h"

#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/startup.h"

int comment_panel_handle() { return panel_handle("dadereri.uir", COMPANEL); }

void CommentMenuCallback(int, int item, void*, int)
{
    // Other items of the same menu do nothing here.
    if (item == PARENTMENU_VIEW_COMMENT)
        display_panel(comment_panel_handle());
}

int CommentCallback(int panel, int control, int event, void*, int, int)
{
    // Only a commit on CANCEL hides the panel. Every other control and event returns 0 with no
    // effect.
    if (event == EVENT_COMMIT && control == COMPANEL_CANCEL)
        hide_panel(panel);
    return 0;
}

int ComPanelCallback(int panel, int event, void*, int, int)
{
    // Closing only hides the panel, so its handle and contents stay for the next time it is shown.
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

void register_comment_panel()
{
    register_menu_callback("CommentMenuCallback", CommentMenuCallback);
    register_ctrl_callback("CommentCallback", CommentCallback);
    register_panel_callback("ComPanelCallback", ComPanelCallback);
}
