// tavix-analysis: starts the user interface, binds the callbacks of every subsystem and runs the
// program: start-up, the consent panel, the event loop and the exit steps.
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/calibration_panel.h"
#include "peaks/peak_list_panels.h"
#include "platform/base/files.h"
#include "platform/ui/ui.h"
#include "shell/data_record.h"
#include "shell/preference_panel.h"
#include "shell/process_menu.h"
#include "shell/startup.h"
#include "shell/zipping_panel.h"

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

void main_menu(int menubar, int item, void* data, int panel)
{
    if (item == PARENTMENU_FILE_EXIT) {
        QuitUserInterface(0);
        return;
    }
    if (item == PARENTMENU_FILE_PREFERENCE) {
        open_preference_panel();
        return;
    }
    if (item == PARENTMENU_PROCESS_OPTIONS) return process_options_command();
    if (item == PARENTMENU_PROCESS_PROCESS) return (void)process_current_spectrum();
    if (item == PARENTMENU_ANALYZE_OPTIONS) return find_peak_options_command();
    if (item == PARENTMENU_ANALYZE_PEAKS) return find_peaks_command();
    if (item == PARENTMENU_FILE_OPEN_TAVIX) {
        open_spectrum_dialog(tavix_opener(), panel);
        return;
    }
    if (item == PARENTMENU_FILE_OPEN_HALVORANDUAL) {
        open_double_tavix_dialog(panel);
        return;
    }
    if (item == PARENTMENU_FILE_CLOSE) {
        Close_Active_Spectrum();
        return;
    }
    not_available(menubar, item, data, panel);
}

} // namespace

int main(int argc, char** argv)
{
    ui_start(argc, argv);
    register_panel_resources();
    register_calibration_callbacks();
    register_peak_list_callbacks();
    set_unbound_menu_callback(not_available);
    register_menu_callback("MenuCallback", main_menu);
    register_zipping_callbacks();
    register_process_callbacks();
    connect_spectrum_table();
    return run_tavix_analysis(program_folder());
}
