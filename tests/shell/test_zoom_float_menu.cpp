/*
 * Tests the floating pop-up menu's commands by calling FloatMenuCallback with item numbers against
 * windows opened through the ZoomWindows fixture. The FloatMenu fixture adds a 30-scan
 * chromatogram. The tests put lambdas into graph_window_hooks and spectrum_table_hooks that record
 * their arguments, then read results back from panels, the graph cursors, the menu ticks and the
 * PopupResponder log. Each hook must be set before the item that calls it, and the log is cleared
 * wherever a later check expects no pop-up.
 */
#include "zoom_window_fixture.h"

#include <string>
#include <vector>

class FloatMenu : public ZoomWindows {
protected:
    // A chromatogram of 30 scans: one point per scan, its time in x_axis, its file in lc_files.
    int open_chromatogram(int& entry)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::plot_menu_item;
        o.display_item = 20;  // Chromatograph
        o.source_kind = source_odyssey;
        // Scan i has value 100 + i at time 2 * i, so time 28 is scan 14; lc_file_count matches the
        // 30 names pushed.
        o.reader = [](const std::string& path, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = path;
            s->points = 30;
            s->domain = domain_chromatogram;
            for (int i = 0; i < 30; ++i) {
                s->data.push_back(static_cast<float>(100 + i));
                s->x_axis.push_back(2.0 * i);
                s->lc_files.push_back("/lc/scan" + std::to_string(i) + ".Z");
            }
            s->lc_file_count = 30;
            return 0;
        };
        // A negative entry means the open failed; callers assert on it.
        entry = open_spectrum_path(o, "/lc/series.lst", parent);
        return entry;
    }
};

// Open Spectrum opens the scan under the snapped cross cursor: the point's index on the
// visible trace plus the start of the visible range.
TEST_F(FloatMenu, OpenSpectrumTakesTheScanUnderTheCrossCursor)
{
    int c = -1;
    open_chromatogram(c);
    ASSERT_GE(c, 0);
    DataRecord& chrom = panels[c];
    ASSERT_EQ(chrom.axis_mode, AXIS_CHROMATOGRAM);
    // With only scans 5 to 25 visible, the plotted trace begins at scan 5, so a point's index on
    // the trace is offset by 5 from its scan.
    chrom.x_min = 5;
    chrom.x_max = 25;
    Update_Display(&chrom);

    std::vector<std::string> loaded;
    // The loader checks that the new active record was made a frequency view whose parent is the
    // chromatogram, then fills a 3-point stick list and draws it.
    graph_window_hooks().open_lcms_data_file = [&](const std::string& path) {
        loaded.push_back(path);
        DataRecord& r = panels[active_panel];
        EXPECT_EQ(r.axis_mode, AXIS_FREQUENCY);
        EXPECT_EQ(r.spectrum.parent, c);
        EXPECT_EQ(r.spectrum.sed, 0);
        EXPECT_EQ(r.spectrum.source_kind, source_odyssey);
        r.spectrum.points = 3;
        r.spectrum.domain = domain_stick_list;
        r.spectrum.data = {1, 2, 3};
        r.spectrum.x_axis = {500, 501, 502};
        r.spectrum.path = path;
        return Initialize_Display(&r, parent);
    };
    int graph_attribute = -1;
    // It starts at -1, so reading 0 later proves the hook was called, and called with 0.
    spectrum_table_hooks().set_graph_attribute = [&](int processed) {
        graph_attribute = processed;
    };

    PopupResponder popups;
    // A free cross cursor is on no point: refused.
    FloatMenuCallback(float_menubar, 31, nullptr, chrom.graph_panel);
    EXPECT_EQ(popups.last().title, "Warning");
    EXPECT_TRUE(loaded.empty());

    // Item 38 switches cursor 3 to snap-to-point, which Open Spectrum needs.
    FloatMenuCallback(float_menubar, 38, nullptr, chrom.graph_panel);  // snap-to-point
    int mode = -1;
    graph_get_cursor_mode(chrom.graph_panel, PLOTPANEL_GRAPH, 3, mode);
    EXPECT_EQ(mode, CURSOR_SNAP_TO_POINT);
    // Time 28 is trace index 9 (the 10th point), and 9 plus the visible start 5 gives scan 14.
    graph_set_cursor(chrom.graph_panel, PLOTPANEL_GRAPH, 3, 2.0 * 14, 0);  // the 10th visible point
    // The log is cleared so that the size check below sees only this call's pop-ups.
    popups.clear_log();
    FloatMenuCallback(float_menubar, 31, nullptr, chrom.graph_panel);
    ASSERT_EQ(loaded, std::vector<std::string>{"/lc/scan14.Z"});
    EXPECT_EQ(popups.log().size(), 0u);
    EXPECT_NE(active_panel, c);
    EXPECT_EQ(panels[active_panel].spectrum.parent, c);
    EXPECT_EQ(graph_attribute, 0);
    EXPECT_GT(chrom.graph_panel, 0);  // the chromatogram keeps its window
    EXPECT_NE(panels[active_panel].graph_panel, chrom.graph_panel);

    // From a window that is not a chromatogram.
    FloatMenuCallback(float_menubar, 31, nullptr, panels[active_panel].graph_panel);
    EXPECT_EQ(popups.last().text, "Must Open Spectrum from CHROMATOGRAM window");
    EXPECT_EQ(loaded.size(), 1u);

    // Without the loader the command says so and takes no entry.
    set_active_entry(c);
    graph_window_hooks().open_lcms_data_file = nullptr;
    FloatMenuCallback(float_menubar, 31, nullptr, chrom.graph_panel);
    EXPECT_EQ(popups.last().title, kNotAvailableYetTitle);
    EXPECT_EQ(active_panel, c);
}

// SIC and TIC recompute the parent chromatogram of a scan window and redraw it; unsuitable
// windows and lost parents are refused.
TEST_F(FloatMenu, IonChromatogramsOfTheParent)
{
    int c = -1;
    open_chromatogram(c);
    ASSERT_GE(c, 0);
    // A 100-point scan window; its parent is set by hand so that SIC and TIC have a chromatogram
    // to recompute.
    const int scan =
        open_record(100, domain_stick_list, [](int i) { return static_cast<float>(i); });
    ASSERT_GE(scan, 0);
    panels[scan].spectrum.parent = c;
    set_active_entry(scan);
    // The cursors are placed out of order, and the SIC hook gets them in that same order: 501.8,
    // then 500.2.
    set_cursor_x(scan, 1, 501.8);
    set_cursor_x(scan, 2, 500.2);

    std::vector<double> sic;
    int tic = -1;
    // Filling the chromatogram with 7.0 makes its redraw visible in the plot data read below.
    graph_window_hooks().calculate_sic = [&](int chromatogram, double x1, double x2) {
        sic = {static_cast<double>(chromatogram), x1, x2};
        panels[chromatogram].spectrum.data.assign(30, 7.0f);
        return 0;
    };
    graph_window_hooks().calculate_tic = [&](int chromatogram) {
        tic = chromatogram;
        return 0;
    };
    PopupResponder popups;
    FloatMenuCallback(float_menubar, 32, nullptr, graph(scan));
    EXPECT_EQ(sic, (std::vector<double>{static_cast<double>(c), 501.8, 500.2}));
    std::vector<double> xs, ys;
    graph_get_plot_data(graph(c), PLOTPANEL_GRAPH, panels[c].plot_handle, xs, ys);
    ASSERT_FALSE(ys.empty());
    EXPECT_EQ(ys[0], 7.0);  // the chromatogram was redrawn
    FloatMenuCallback(float_menubar, 33, nullptr, graph(scan));
    EXPECT_EQ(tic, c);
    EXPECT_EQ(popups.log().size(), 0u);

    struct Case {
        const char* what;
        int entry;
        int parent;
        int item;
        const char* text;
    };
    // In the last case, 31 names no entry opened in this test.
    const Case cases[] = {
        {"SIC on the chromatogram", c, -1, 32, "SIC not allowed for current data type"},
        {"TIC without a parent", scan, -1, 33, "TIC not allowed for current data type"},
        {"SIC whose parent is not a chromatogram", scan, scan, 32,
         "SIC not allowed for current data type"},
        {"TIC whose parent was closed", scan, 31, 33, "TIC not allowed for current data type"},
    };
    for (const Case& k : cases) {
        // Sentinels are reset each case, so any hook call made during a refusal shows up in the
        // checks.
        tic = -2;
        sic.clear();
        set_active_entry(k.entry);
        // Only the scan's parent is rewritten; the chromatogram case keeps its own.
        if (k.entry == scan)
            panels[scan].spectrum.parent = k.parent;
        FloatMenuCallback(float_menubar, k.item, nullptr, graph(k.entry));
        EXPECT_EQ(popups.last().title, "Warning") << k.what;
        EXPECT_EQ(popups.last().text, k.text) << k.what;
        EXPECT_EQ(tic, -2) << k.what;
        EXPECT_TRUE(sic.empty()) << k.what;
    }
}

// Cross Location, the y-scale items with their ticks, the axis items and the annotations.
TEST_F(FloatMenu, SmallItems)
{
    const int e = open_spectrum(17);
    ASSERT_GE(e, 0);
    const int gp = graph(e);
    const int M = get_panel_menu_bar(gp);
    PopupResponder popups;
    // Cursor 3 is placed at (512.25, 3.5), and item 35 reports it with six decimals.
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 3, 512.25, 3.5);
    FloatMenuCallback(float_menubar, 35, nullptr, gp);
    EXPECT_EQ(popups.last().title, "Cross Cursor Location");
    EXPECT_EQ(popups.last().text, "X: 512.250000   Y: 3.500000");

    // Float item 29 turns the global y scale on; the window's own bar shows this as item 28
    // checked and item 27 cleared. Float item 28 turns it back off.
    FloatMenuCallback(float_menubar, 29, nullptr, gp);
    EXPECT_EQ(panels[e].global_y_scale, 1);
    int local = -1, global = -1;
    get_menu_bar_attr(M, 27, ATTR_CHECKED, local);
    get_menu_bar_attr(M, 28, ATTR_CHECKED, global);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(global, 1);
    FloatMenuCallback(float_menubar, 28, nullptr, gp);
    EXPECT_EQ(panels[e].global_y_scale, 0);

    // Float item 20 ticks item 18 on the window's bar.
    FloatMenuCallback(float_menubar, 20, nullptr, gp);  // Frequency
    EXPECT_EQ(panels[e].axis_mode, AXIS_FREQUENCY);
    int ticked = -1;
    get_menu_bar_attr(M, 18, ATTR_CHECKED, ticked);
    EXPECT_EQ(ticked, 1);
    FloatMenuCallback(float_menubar, 17, nullptr, gp);  // Time: refused on a spectrum
    EXPECT_EQ(popups.last().text, "TIME not allowed for Frequency Domain Data");
    FloatMenuCallback(float_menubar, 25, nullptr, gp);
    EXPECT_EQ(panels[e].relative_y, 1);

    // Item 37 returns cursor 3 to free-form.
    FloatMenuCallback(float_menubar, 37, nullptr, gp);
    int mode = -1;
    graph_get_cursor_mode(gp, PLOTPANEL_GRAPH, 3, mode);
    EXPECT_EQ(mode, CURSOR_FREE_FORM);

    std::vector<int> items;
    // Annotation items are passed to this hook with their own item number.
    graph_window_hooks().annotation_item = [&](int item) { items.push_back(item); };
    FloatMenuCallback(float_menubar, 46, nullptr, gp);
    EXPECT_EQ(items, std::vector<int>{46});
}
