// A main window with its real menu bar and spectra made up by the test, opened into real
// (offscreen) graph windows; for tests of main-menu commands.
#pragma once

#include "app/wiring.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "spectrum_windows.h"

#include <gtest/gtest.h>

#include <string>

// Builds each test on a real main window loaded from the panel resources, with the shell and main
// menu wired up once per test program. A test makes up a spectrum with open() and fires a menu
// item with menu(), which calls MenuCallback as the menu bar itself would. SetUp empties the
// spectrum table and resets program state and table hooks before each test. TearDown closes the
// spectra and clears the main-menu hooks before it discards the window.
class MainMenuFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        // SetUpTestSuite runs once per suite, and several suites derive from this fixture, so the
        // static flag keeps registration to once per test program.
        static bool registered = false;
        if (!registered) {
            register_panel_resources();
            connect_shell();
            register_main_menu();
            registered = true;
        }
    }

    void SetUp() override
    {
        main_window = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(main_window, 0);
        menubar = get_panel_menu_bar(main_window);
        display_panel(main_window);
        close_all();
        reset_program_state();
        // Table hooks left by an earlier test would otherwise still intercept this test's table
        // actions.
        spectrum_table_hooks() = {};
        // This is set after the reset, so each test starts with autoload at 0 whatever the reset
        // restores.
        shell_settings.autoload = 0;
    }

    void TearDown() override
    {
        close_all();
        main_menu_hooks() = {};
        discard_panel(main_window);
    }

    static void close_all() { close_all_spectra(); }

    // Opens `n` points in `domain` (values 1 + i % 50) and shows them in `axis_mode`.
    int open(int domain, int axis_mode, int n = 1000)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        // The reader ignores the file, so "/data/menu.dat" need not exist; it fills 1, 2, …, 50,
        // 1, 2, …, so for n = 1000 each value occurs 20 times.
        o.reader = [n, domain](const std::string& path, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = path;
            s->points = n;
            s->domain = domain;
            s->data.assign(n, 0.0f);
            for (int i = 0; i < n; ++i)
                s->data[i] = static_cast<float>(1 + i % 50);
            return 0;
        };
        const int entry = open_spectrum_path(o, "/data/menu.dat", main_window);
        if (entry < 0)
            return entry;
        // The axis mode is applied after opening, and Update_Display redraws the graph with it.
        panels[entry].axis_mode = axis_mode;
        Update_Display(&panels[entry]);
        return entry;
    }

    int window(int entry) const { return panels[entry].graph_panel; }

    void menu(int item) { MenuCallback(menubar, item, nullptr, main_window); }

    int main_window = 0;
    int menubar = 0;
};
