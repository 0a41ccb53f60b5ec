// What every test that opens spectra into real (offscreen) graph windows needs: the user
// interface with the spectrum table connected once per program, and an empty table between tests.
#pragma once

#include "app/wiring.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "shell/spectrum_table.h"

inline void start_spectrum_windows()
{
    ui_test_start();
    static bool registered = false;
    if (!registered) {
        register_panel_resources();
        connect_shell();
        registered = true;
    }
}

// Closes every open entry, answering whatever the closes ask, and leaves none current.
inline void close_all_spectra()
{
    PopupResponder quiet;
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use) {
            set_active_entry(i);
            Close_Active_Spectrum();
        }
    set_active_entry(-1);
}
