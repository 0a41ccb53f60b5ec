// tavix-analysis: starts the user interface, shows the main window and runs the event loop.
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/ui/ui.h"

namespace {

// Menu items whose feature is not in this build yet say so instead of doing nothing.
void not_available(int menubar, int item, void*, int)
{
    std::string label;
    get_menu_bar_attr(menubar, item, ATTR_ITEM_NAME, label);
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i)
        if (!(label.compare(i, 2, "__") == 0)) shown += label[i];
        else ++i;
    MessagePopup("Not available yet", "\"" + shown + "\" is not available yet in this version of TAVIX Analysis.");
}

void skeleton_menu(int menubar, int item, void* data, int panel)
{
    if (item == PARENTMENU_FILE_EXIT) {
        QuitUserInterface(0);
        return;
    }
    not_available(menubar, item, data, panel);
}

int skeleton_parent(int, int event, void*, int, int)
{
    if (event == EVENT_CLOSE &&
        ConfirmPopup("Quit TAVIX Analysis", "Are you sure you want to quit TAVIX Analysis?"))
        QuitUserInterface(0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ui_start(argc, argv);
    register_panel_resources();
    set_unbound_menu_callback(not_available);
    register_menu_callback("MenuCallback", skeleton_menu);
    register_panel_callback("ParentCallback", skeleton_parent);

    int parent = load_panel(0, "dadereri.uir", PARENT);
    if (parent <= 0) {
        MessagePopup("TAVIX Analysis", "The main window could not be loaded.");
        return 1;
    }
    display_panel(parent);
    RunUserInterface();
    discard_panel(parent);
    return 0;
}
