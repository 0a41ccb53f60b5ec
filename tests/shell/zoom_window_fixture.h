// Graph windows opened offscreen for the zoom, pan and cursor tests: records made up by the
// test, opened through the spectrum table into real windows under a parent panel.
#pragma once

#include "datafiles/conversions.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/cursor_events.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"
#include "spectrum_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

class ZoomWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_spectrum_windows(); }

    void SetUp() override
    {
        parent = load_panel(0, "plotting.uir", PLOTPANEL);  // any window serves as the parent
        ASSERT_GT(parent, 0);
        display_panel(parent);
        close_all();
        spectrum_table_hooks() = {};
        graph_window_hooks() = {};
        connect_graph_preferences();  // other suites may have replaced them
        reset_program_state();
        if (float_menubar <= 0)
            float_menubar = load_menu_bar(0, "plotting.uir", FLOATMENU);
    }

    void TearDown() override
    {
        close_all();
        spectrum_table_hooks() = {};
        graph_window_hooks() = {};
        discard_panel(parent);
    }

    static void close_all() { close_all_spectra(); }

    // Opens a record of `n` points in `domain` (values from `value`) and returns its entry.
    template <class Fill>
    int open_record(int n, int domain, Fill value)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        o.reader = [n, domain, value](const std::string& path, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = path;
            s->points = n;
            s->domain = domain;
            s->data.resize(n);
            for (int i = 0; i < n; ++i)
                s->data[i] = value(i);
            return 0;
        };
        const int entry =
            open_spectrum_path(o, "/data/r" + std::to_string(++opened) + ".dat", parent);
        if (entry >= 0)
            set_graph_mouse_events(&panels[entry], true);
        return entry;
    }

    // A 65536-point spectrum on the default frequency grid shown from point 1000 to 60000
    // (about 3100 down to 52 m/z, 15.3 to 915.5 kHz) in the m/z (item 17) or frequency (18) view.
    int open_spectrum(int view_item)
    {
        const int e = open_record(65536, domain_frequency_mz,
                                  [](int i) { return static_cast<float>(2 + std::sin(i * 0.05)); });
        if (e < 0)
            return e;
        DataRecord& r = panels[e];
        r.home_min = r.prev_min = r.x_min = 1000;
        r.home_max = r.prev_max = r.x_max = 60000;
        Set_Global_MinMax(&r);
        plot_menu_item(e, view_item);
        return e;
    }

    static int graph(int entry) { return panels[entry].graph_panel; }

    static void x_range(int entry, double& lo, double& hi)
    {
        graph_get_axis_range(graph(entry), PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
    }
    static void y_range(int entry, double& lo, double& hi)
    {
        graph_get_axis_range(graph(entry), PLOTPANEL_GRAPH, GRAPH_Y_AXIS, lo, hi);
    }
    static void set_cursor_x(int entry, int cursor, double x)
    {
        graph_set_cursor(graph(entry), PLOTPANEL_GRAPH, cursor, x, 0);
    }
    static double cursor_x(int entry, int cursor)
    {
        double x = 0, y = 0;
        graph_get_cursor(graph(entry), PLOTPANEL_GRAPH, cursor, x, y);
        return x;
    }
    // Pixel (control coordinates) of an x value on the graph, at mid-height of the plot area.
    static void pixel_of(int entry, double x, int& px, int& py)
    {
        int left = 0, top = 0, width = 0, height = 0;
        graph_get_plot_area(graph(entry), PLOTPANEL_GRAPH, left, top, width, height);
        double lo = 0, hi = 0;
        x_range(entry, lo, hi);
        px = left + static_cast<int>(std::lround((x - lo) / (hi - lo) * width));
        py = top + height / 2;
    }
    // The x value that a press at pixel px stands for.
    static double value_at_pixel(int entry, int px)
    {
        double v = 0;
        GetIndexFromMouse(graph(entry), PLOTPANEL_GRAPH, px, &v);
        return v;
    }

    static double mass_topt(double mz, const ScanParams& s)
    {
        double p = 0;
        Mass_topt(&mz, &p, 1, s);
        return p;
    }
    static double freq_topt(double hz, const ScanParams& s)
    {
        double p = 0;
        Freq_topt(&hz, &p, 1, s);
        return p;
    }

    int parent = 0;
    int opened = 0;
};
