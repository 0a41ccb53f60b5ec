/*
 * Shows the two Change Calibration panels and runs their buttons, and takes the coefficients from
 * the UPDATECAL panel. Each panel is loaded from dadereri.uir when its handle in shell_windows is
 * not a live panel, and the handle is kept there. Both panels' buttons go through one shared
 * callback; only the copy routine passed in differs. Select Files reads A and B, asks for .dat/.z
 * files and writes a ".new" copy of each while a progress bar counts them. Close clears the stored
 * handle and discards the panel. register_change_calibration must run before any of this can be
 * reached from the UI or the File menu.
 */
#include "shell/change_calibration.h"

#include "datafiles/recalibrated_copy.h"
#include "panels/dadereri.h"
#include "platform/base/popups.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"

#include <string>
#include <vector>

namespace {

using CopyRoutine = int (*)(const std::string& source, std::string& output, double a, double b);

// Reuses the stored handle while it is still a panel; otherwise loads panel `number` and writes
// the new handle back through the reference, so Close and change_calibration_panel can find it.
void show_panel(int& handle, int number)
{
    if (!is_panel_handle(handle))
        handle = load_panel(0, "dadereri.uir", number);
    // A failed load leaves a non-positive handle, and nothing is shown.
    if (handle <= 0)
        return;
    // Both panels share the control numbers of CHANGECAL.
    set_ctrl_attr(handle, CHANGECAL_PROGRESS, ATTR_VISIBLE, 0);
    display_panel(handle);
}

void set_buttons_visible(int panel, bool visible)
{
    set_ctrl_attr(panel, CHANGECAL_PICKFILES, ATTR_VISIBLE, visible ? 1 : 0);
    set_ctrl_attr(panel, CHANGECAL_CANCEL, ATTR_VISIBLE, visible ? 1 : 0);
}

// Reads the coefficients first, so the file dialog only opens with parameters that
// calibration_parameters_given accepts.
void pick_and_copy(int panel, CopyRoutine copy)
{
    const double a = ctrl_double(panel, CHANGECAL_ACOEFF);
    const double b = ctrl_double(panel, CHANGECAL_BCOEFF);
    if (!calibration_parameters_given(a, b)) {
        MessagePopup("Wrong Parameters", "Please specify the paremeters before picking files");
        return;
    }
    int count = 0;
    char** list = nullptr;
    // Any dialog result but 1 ends the action, and the list is freed on this path too.
    if (MultiFileSelectPopupinThread("", "*.dat", "*.z", "Files to Change Calibration", 0, 0, 0,
                                     &count, &list) != 1) {
        FreeFileList(list, count);
        return;
    }
    // The names are copied into strings before the list is freed, so the loop does not touch the
    // dialog's memory.
    const std::vector<std::string> files(list, list + count);
    FreeFileList(list, count);

    // The buttons stay hidden for the whole loop, so neither Select Files nor Close can be pressed
    // while files are copied.
    set_buttons_visible(panel, false);
    // The bar's maximum is the file count and each copied file adds one: with 3 files it shows 0,
    // 1, 2, then 3.
    set_ctrl_attr(panel, CHANGECAL_PROGRESS, ATTR_MAX_VALUE, static_cast<double>(files.size()));
    set_ctrl_val(panel, CHANGECAL_PROGRESS, 0);
    set_ctrl_attr(panel, CHANGECAL_PROGRESS, ATTR_VISIBLE, 1);
    ProcessDrawEvents();
    // Each failure has told the user about its own file; the rest are still copied.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The copy is written beside its source, for example "run1.dat" becomes "run1.dat.new".
        // The routine's return value does not stop the loop.
        std::string output = files[i] + ".new";
        copy(files[i], output, a, b);
        set_ctrl_val(panel, CHANGECAL_PROGRESS, static_cast<double>(i + 1));
        ProcessDrawEvents();
    }
    set_ctrl_attr(panel, CHANGECAL_PROGRESS, ATTR_VISIBLE, 0);
    set_buttons_visible(panel, true);
}

// Only commit events act, and the result is always 0. The routine passed in decides whether TAVIX
// or Odyssey files are written.
int change_cal_callback(int panel, int control, int event, CopyRoutine copy)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == CHANGECAL_PICKFILES) {
        pick_and_copy(panel, copy);
    } else if (control == CHANGECAL_CANCEL) {
        // Clears the stored handle that matches this panel. change_calibration_panel then reports
        // 0, and the next menu choice loads a fresh panel.
        if (panel == shell_windows.change_tavix_panel)
            shell_windows.change_tavix_panel = 0;
        if (panel == shell_windows.change_odyssey_panel)
            shell_windows.change_odyssey_panel = 0;
        discard_panel(panel);
    }
    return 0;
}

}  // namespace

// CHANGECAL selects the TAVIX slot and any other number selects the Odyssey slot. A handle that is
// no longer a panel gives 0.
int change_calibration_panel(int number)
{
    const int handle =
        number == CHANGECAL ? shell_windows.change_tavix_panel : shell_windows.change_odyssey_panel;
    return is_panel_handle(handle) ? handle : 0;
}

void Change_TAVIX_Calibration() { show_panel(shell_windows.change_tavix_panel, CHANGECAL); }
void Change_ODYSSEY_Calibration() { show_panel(shell_windows.change_odyssey_panel, CHANGECAL2); }

// Binds the TAVIX copy routine; ChangeCal2Callback below binds the Odyssey one.
int ChangeCalCallback(int panel, int control, int event, void*, int, int)
{
    return change_cal_callback(panel, control, event, Change_TAVIX_Calibration_Go);
}

int ChangeCal2Callback(int panel, int control, int event, void*, int, int)
{
    return change_cal_callback(panel, control, event, Change_Odyssey_Calibration_Go);
}

// The control is ignored, so a commit on any control wired to this callback stores the values.
int UpdateCal_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (DataRecord* record = current_record()) {
        ScanParams& s = record->spectrum;
        s.cal_a = ctrl_double(panel, UPDATECAL_ACOEFF);
        s.cal_b = ctrl_double(panel, UPDATECAL_BCOEFF);
        s.trap_voltage = ctrl_double(panel, UPDATECAL_TRAPV);
    }
    // DONE is set even when there is no current record, so the waiting reader never stays blocked.
    set_ctrl_val(panel, UPDATECAL_DONE, 1);
    return 0;
}

// The callbacks are registered under the same names as their functions. The two File menu items
// are added to the shared main-menu handler table.
void register_change_calibration()
{
    register_ctrl_callback("ChangeCalCallback", ChangeCalCallback);
    register_ctrl_callback("ChangeCal2Callback", ChangeCal2Callback);
    register_ctrl_callback("UpdateCal_Callback", UpdateCal_Callback);
    auto& h = main_menu_handlers();
    h[PARENTMENU_FILE_CHANGECAL_TAVIX] = [](int, int, void*, int) { Change_TAVIX_Calibration(); };
    h[PARENTMENU_FILE_CHANGECAL_ODYSSEY] = [](int, int, void*, int) {
        Change_ODYSSEY_Calibration();
    };
}
