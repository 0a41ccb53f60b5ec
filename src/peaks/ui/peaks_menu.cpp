/*
 * Fills the main menu's handler table for four Analyze items; each handler ignores its arguments
 * and runs a command or shows a panel.
 */
#include "peaks/ui/peaks_menu.h"

#include "panels/dadereri.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"

void register_peaks_menu_items()
{
    auto& h = main_menu_handlers();
    h[PARENTMENU_ANALYZE_OPTIONS] = [](int, int, void*, int) { find_peak_options_command(); };
    h[PARENTMENU_ANALYZE_PEAKS] = [](int, int, void*, int) { find_peaks_command(); };
    // The handle call loads the panel when none is held, so the item works before the panel is
    // first opened.
    h[PARENTMENU_ANALYZE_CALIBRATE] = [](int, int, void*, int) {
        display_panel(calibrate_panel_handle());
    };
    h[PARENTMENU_ANALYZE_RECALIBRATE] = [](int, int, void*, int) {
        display_panel(recalspec_panel_handle());
    };
}
