#include "shell/panel_snapshots.h"

#include "panels/PrintSave.h"
#include "panels/dadereri.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <cstring>

namespace {

// Open: loaded and on screen. Start-up loads many panels hidden; a panel the user has not
// opened (or has closed again) gives no picture.
bool on_screen(int panel)
{
    int visible = 0;
    return loaded(panel) && get_panel_attr(panel, ATTR_VISIBLE, visible) >= 0 && visible != 0;
}

// Buttons whose panel the start-up code loads and registers (resource file, panel number).
struct RegisteredSource {
    int button;
    const char* resource;
    int panel;
};
constexpr RegisteredSource kRegistered[] = {
    {PRINT_CALIBRATE, "dadereri.uir", 3},
    {PRINT_THRASH, "thrashpanels.uir", 3},              // MASS
    {PRINT_THRASHSETUP, "thrashpanels.uir", 9},         // THRASH
    {PRINT_THRASHTABLE, "thrashpanels.uir", 6},         // PEAK
    {PRINT_BATCHHD, "hd.uir", 2},                       // BATCH_HD
    {PRINT_BATCHHDMULT, "hd.uir", 3},                   // LOOKUP
    {PRINT_PHASE, "phase.uir", 2},                      // PHASE
    {PRINT_MPHASE, "phase.uir", 1},                     // MPHASE
    {PRINT_LOADTHRASH, "thrashpanels.uir", 2},          // CHOOSE_SEQ
    {PRINT_ANALYZE, "dadereri.uir", 1},                 // ANALYZE
    {PRINT_BPHASE, "phase_optimize.uir", 2},            // PHASEOPT
    {PRINT_BATCHPSSAVERANGE, "batchphaseseek.uir", 4},  // PSREG
    {PRINT_BATCHPHASESEEK, "batchphaseseek.uir", 1},    // BATCH_PS
};

constexpr int kFirstButton = PRINT_CALIBRATE;  // 2
constexpr int kLastButton = PRINT_SNERROR;     // 27

// Asks for the bitmap's file and saves the panel whole. Nothing is saved when the dialog is
// cancelled.
void save_panel_bitmap(int panel)
{
    char path[512] = {};
    const int status = FileSelectPopupinThread(path, "Select File to Save Panel Bitmap", "*.bmp",
                                               "*.bmp", VAL_SAVE_BUTTON);
    if (status <= 0 || path[0] == '\0')
        return;
    const std::string target = save_name_with_extension(path, ".bmp");
    if (target.empty())
        return;
    const int result = save_panel_image(panel, target, ImageFileFormat::bmp);
    if (result != IMAGE_OK)
        MessagePopup("Save Panel Bitmap", "The bitmap could not be written to " + target + ".");
}

// What button `button` does (also for the JPEG button).
void press(int button)
{
    if (button < kFirstButton || button > kLastButton)
        return;
    if (button == PRINT_TITLE && !loaded(title_panel)) {
        // The title panel for the picture only, discarded again.
        const int title = load_panel(0, "dadereri.uir", TITLE);
        if (title <= 0)
            return;
        save_panel_bitmap(title);
        discard_panel(title);
        return;
    }
    const int panel = snapshot_panel(button);
    if (panel <= 0) {
        console_noticef("Save Panels To Disk: the panel of button %d is not open; nothing saved.\n",
                        button);
        return;
    }
    save_panel_bitmap(panel);
}

}  // namespace

std::map<int, std::function<int()>>& snapshot_panel_hooks()
{
    static std::map<int, std::function<int()>> hooks;
    return hooks;
}

int snapshot_panel(int button)
{
    int panel = -1;
    if (button == PRINT_TITLE) {
        panel = title_panel;
    } else if (button == PRINT_MAIN) {
        const DataRecord* r = current_record();
        panel = r ? r->graph_panel : -1;
    } else if (button == PRINT_PREFERENCE) {
        // The page on screen when the preference panel is open, else the one start-up loaded.
        panel =
            loaded(shell_windows.general_page) ? shell_windows.general_page : preference_pages[0];
    } else {
        for (const RegisteredSource& s : kRegistered)
            if (s.button == button)
                panel = registered_panel(s.resource, s.panel);
        if (auto it = snapshot_panel_hooks().find(button);
            it != snapshot_panel_hooks().end() && it->second)
            panel = it->second();
        return on_screen(panel) ? panel : -1;
    }
    return loaded(panel) ? panel : -1;
}

void OpenPrintsave_Callback(int, int item, void*, int)
{
    if (item != PARENTMENU_HELP_PRINTSAVE)
        return;
    const int panel = load_panel(0, "PrintSave.uir", PRINT);
    if (panel <= 0)
        return;
    printsave_panel = panel;
    display_panel(panel);
}

int Printsave_Callback(int, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        press(control);
    return 0;
}

int PRINT_CALLBACK(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE) {
        hide_panel(panel);
        discard_panel(panel);
    }
    return 0;
}

int Jpeg_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    set_ctrl_val(panel, control, 0);
    int auto_value = 0;
    int button = PRINT_TITLE;
    if (loaded(printsave_panel) && get_ctrl_val(printsave_panel, PRINT_AUTO, auto_value) >= 0)
        button = auto_value + 1;
    press(button);
    return 0;
}

void register_snapshot_callbacks()
{
    register_menu_callback("OpenPrintsave_Callback", OpenPrintsave_Callback);
    register_ctrl_callback("Printsave_Callback", Printsave_Callback);
    register_panel_callback("PRINT_CALLBACK", PRINT_CALLBACK);
    register_ctrl_callback("Jpeg_callback", Jpeg_callback);
}
