#include "../datafiles/odyssey_files.h"
#include "../datafiles/peak_list_texts.h"
#include "../datafiles/tavix_files.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "platform/base/files.h"
#include "shell/chromatograms.h"
#include "shell/main_menu.h"
#include "zoom_window_fixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Series of per-scan peak lists with their data files, opened into real (offscreen) windows,
// with the chromatogram commands connected as the program connects them.
class Chromatograms : public ZoomWindows {
protected:
    static void SetUpTestSuite()
    {
        ZoomWindows::SetUpTestSuite();
        static bool menu = false;
        if (!menu) {
            register_main_menu();
            menu = true;
        }
    }

    void SetUp() override
    {
        ZoomWindows::SetUp();
        GraphWindowHooks& h = graph_window_hooks();
        h.calculate_tic = Calculate_TIC;
        h.calculate_sic = Calculate_SIC;
        h.open_lcms_data_file = Open_LCMS_Data_file;
        h.reload_lcms_scan = [](DataRecord* r) { return Open_LCMS_Data_file(r->spectrum.path); };
        spectrum_table_hooks().update_file_list = [this](const std::string& p) {
            recent.push_back(p);
        };
        saved_winzip = winzip_on;
        winzip_on = 0;  // the scans' ".Z" files are written plain here
        // The scans' windows open under the main window.
        saved_parent = parent_panel;
        parent_panel = parent;
    }

    void TearDown() override
    {
        winzip_on = saved_winzip;
        parent_panel = saved_parent;
        ZoomWindows::TearDown();
    }

    std::string list(int i) const { return dir.file(c_sprintf("scan%03d_Z.pks", i)); }
    std::string scan(int i) const { return dir.file(c_sprintf("scan%03d.Z", i)); }

    // Scan i: peaks at 500 + i and 600 + i with scaled abundances 10 + i and 1000 + i, time
    // 2 i seconds (none for the scans in `untimed`); every other list in the plain layout.
    std::vector<std::string> write_series(int n, std::vector<int> untimed = {})
    {
        std::vector<std::string> lists;
        for (int i = 0; i < n; ++i) {
            const bool timed = std::find(untimed.begin(), untimed.end(), i) == untimed.end();
            const std::vector<ListPeak> peaks = {{500.0 + i, 10, 10.0 + i},
                                                 {600.0 + i, 100, 1000.0 + i}};
            const std::string text = i % 2 ? plain_list(peaks, timed ? 2.0 * i : -1)
                                           : batch_list(peaks, timed ? 2.0 * i : -1);
            EXPECT_EQ(write_text_file_atomic(list(i), text), 0);
            lists.push_back(list(i));
        }
        return lists;
    }

    // A TAVIX transient of `n` samples as scan i's data file.
    void write_transient(int i, int n)
    {
        TavixBytes()
            .lines({"TAVIX Data File v4", "Storage Type: float", "Bandwidth: 2000000",
                    "Data Points: " + std::to_string(n), "Data:"})
            .samples(ramp_floats(static_cast<std::size_t>(n), 1.0f + i, 0.25f))
            .write(scan(i));
    }

    int open_series(int n, int kind = source_tavix, const std::vector<int>& untimed = {})
    {
        return open_lcms_series(write_series(n, untimed), kind, parent);
    }

    // Opens scan `k` of chromatogram `c` with Open Spectrum: the cross cursor snapped to the
    // visible point k - x_min.
    int open_scan(int c, int k)
    {
        set_active_entry(c);
        FloatMenuCallback(float_menubar, FLOATMENU_SNAPTOPOINT, nullptr, graph(c));
        const DataRecord& r = panels[c];
        graph_set_cursor(graph(c), PLOTPANEL_GRAPH, 3, r.spectrum.x_axis[k], 0);
        FloatMenuCallback(float_menubar, FLOATMENU_OPENSPECTRUM, nullptr, graph(c));
        return active_panel != c ? active_panel : -1;
    }

    std::vector<double> plotted_y(int entry) const
    {
        std::vector<double> xs, ys;
        graph_get_plot_data(graph(entry), PLOTPANEL_GRAPH, panels[entry].plot_handle, xs, ys);
        return ys;
    }

    ScratchDir dir;
    std::vector<std::string> recent;
    int saved_winzip = 0;
    int saved_parent = 0;
};

TEST_F(Chromatograms, SeriesOpenFromTheMenu)
{
    const std::vector<std::string> lists = write_series(4, {2});
    const struct {
        int item;
        int kind;
    } items[] = {{PARENTMENU_FILE_OPEN_TAVIX_LCMS, source_tavix},
                 {PARENTMENU_FILE_OPEN_ODYS_LCMS, source_odyssey}};
    for (const auto& it : items) {
        SCOPED_TRACE(it.item);
        PopupResponder popups;
        popups.files(lists);
        main_menu_handlers().at(it.item)(0, it.item, nullptr, parent);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().kind, "multifile");
        EXPECT_EQ(popups.last().title, "Open TAVIX LCMS Data Files");
        const int c = active_panel;
        ASSERT_GE(c, 0);
        const DataRecord& r = panels[c];
        EXPECT_EQ(r.in_use, 1);
        EXPECT_EQ(r.axis_mode, AXIS_CHROMATOGRAM);
        EXPECT_EQ(r.spectrum.domain, domain_chromatogram);
        EXPECT_EQ(r.spectrum.source_kind, it.kind);
        EXPECT_EQ(r.spectrum.parent, -1);
        EXPECT_EQ(r.spectrum.path, scan(0));
        EXPECT_EQ(r.spectrum.lc_files,
                  (std::vector<std::string>{scan(0), scan(1), scan(2), scan(3)}));
        EXPECT_EQ(r.spectrum.x_axis, (std::vector<double>{0, 2, 2, 6}));
        EXPECT_EQ(r.spectrum.data, (std::vector<float>{1010, 1012, 1014, 1016}));
        std::vector<double> xs, ys;
        graph_get_plot_data(graph(c), PLOTPANEL_GRAPH, r.plot_handle, xs, ys);
        ASSERT_FALSE(xs.empty());
        EXPECT_EQ(xs.front(), r.spectrum.x_axis[static_cast<size_t>(r.x_min)]);
        std::string label;
        graph_get_axis_label(graph(c), PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
        EXPECT_EQ(label, "Time (s)");
    }
    EXPECT_TRUE(recent.empty());  // series stay out of the recent-file list

    // Cancelled, or too few scans for a window: nothing opens.
    PopupResponder popups;
    const int before = active_panel;
    main_menu_handlers().at(PARENTMENU_FILE_OPEN_TAVIX_LCMS)(0, 12, nullptr, parent);
    popups.files({lists[0], lists[1]});
    main_menu_handlers().at(PARENTMENU_FILE_OPEN_TAVIX_LCMS)(0, 12, nullptr, parent);
    EXPECT_EQ(popups.last().title, "LCMS File Error");
    EXPECT_EQ(active_panel, before);
}

// Open Spectrum on the 10th visible point of a chromatogram shown from point 5 opens scan 14
// as a stick spectrum of its peak list, in a window of its own.
TEST_F(Chromatograms, OpenSpectrumReadsTheScansPeakList)
{
    const int c = open_series(30, source_odyssey);
    ASSERT_GE(c, 0);
    panels[c].x_min = 5;
    panels[c].x_max = 25;
    Update_Display(&panels[c]);
    const int chrom_window = graph(c);
    PopupResponder popups;
    const int s = open_scan(c, 14);
    ASSERT_GE(s, 0);
    EXPECT_TRUE(popups.log().empty());
    const DataRecord& r = panels[s];
    EXPECT_EQ(r.spectrum.path, list(14));
    EXPECT_EQ(r.spectrum.domain, domain_stick_list);
    EXPECT_EQ(r.axis_mode, AXIS_PEAKS);
    EXPECT_EQ(r.spectrum.parent, c);
    EXPECT_EQ(r.spectrum.source_kind, source_odyssey);
    ASSERT_EQ(r.spectrum.peak_count, 2);
    EXPECT_DOUBLE_EQ(r.spectrum.peaks[0].mz, 514.0);
    EXPECT_DOUBLE_EQ(r.spectrum.peaks[1].mz, 614.0);
    EXPECT_NE(graph(s), chrom_window);
    EXPECT_EQ(graph(c), chrom_window);
    std::string label;
    graph_get_axis_label(graph(s), PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
    EXPECT_EQ(label, "m/z");

    // A scan whose list is gone: reported, no window, the chromatogram current again.
    std::filesystem::remove(list(20));
    const int before = active_panel;
    EXPECT_EQ(open_scan(c, 20), -1);
    EXPECT_EQ(popups.count("scan020_Z.pks"), 1);
    EXPECT_EQ(active_panel, c);
    EXPECT_EQ(panels[before].in_use, 1);
}

// Show TIC and Show SIC on a scan window recompute the parent chromatogram from the lists as they
// are now and redraw it; the scan window stays as it was. Scans without a time take their index;
// peaks on a window limit count; a missing list sums to 0 and is named once.
TEST_F(Chromatograms, TicAndSicFromAScanWindow)
{
    const int c = open_series(5, source_tavix, {3});
    ASSERT_GE(c, 0);
    const int s = open_scan(c, 1);
    ASSERT_GE(s, 0);
    const std::vector<float> scan_data = panels[s].spectrum.data;
    const double scan_lo = panels[s].x_min, scan_hi = panels[s].x_max;

    // Scan 2 gains a peak, scan 4 loses its list.
    ASSERT_EQ(write_text_file_atomic(list(2),
                                     batch_list({{501.5, 5, 7}, {502, 5, 100}, {602, 5, 1}}, 4.0)),
              0);
    std::filesystem::remove(list(4));
    PopupResponder popups;
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWTIC, nullptr, graph(s));
    const ScanParams& chrom = panels[c].spectrum;
    EXPECT_EQ(chrom.data, (std::vector<float>{1010, 1012, 108, 1016, 0}));
    EXPECT_EQ(chrom.x_axis, (std::vector<double>{0, 2, 4, 3, 4}));
    EXPECT_EQ(chrom.lc_files[4], scan(4));
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.count("scan004_Z.pks"), 1);
    const std::vector<double> y = plotted_y(c);
    ASSERT_FALSE(y.empty());
    EXPECT_EQ(y.front(), chrom.data[static_cast<size_t>(panels[c].x_min)]);  // redrawn
    EXPECT_EQ(active_panel, s);
    EXPECT_EQ(panels[s].spectrum.data, scan_data);
    EXPECT_EQ(panels[s].x_min, scan_lo);
    EXPECT_EQ(panels[s].x_max, scan_hi);

    // SIC from 502 down to 500.5 (cursor 1 above cursor 2): scan 1's 501 and scan 2's 501.5
    // inside, scan 2's 502 on the limit, scan 0's 500 outside. Scan 4's list is back.
    std::filesystem::copy_file(list(0), list(4));
    set_cursor_x(s, 1, 502.0);
    set_cursor_x(s, 2, 500.5);
    popups.clear_log();
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWSIC, nullptr, graph(s));
    EXPECT_EQ(chrom.data, (std::vector<float>{0, 11, 107, 0, 0}));
    EXPECT_EQ(chrom.x_axis, (std::vector<double>{0, 2, 4, 3, 0}));
    set_cursor_x(s, 1, 500.0);
    set_cursor_x(s, 2, 501.0);
    FloatMenuCallback(float_menubar, FLOATMENU_SHOWSIC, nullptr, graph(s));
    EXPECT_EQ(chrom.data, (std::vector<float>{10, 11, 0, 0, 10}));
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(panels[s].spectrum.data, scan_data);

    // Only chromatograms are recomputed.
    EXPECT_EQ(Calculate_TIC(s), -1);
    EXPECT_EQ(Calculate_SIC(31, 0, 1), -1);
}

// Time on a scan's stick spectrum reloads the scan's transient into the same window against
// "Time (msec)"; a reload that cannot read the data file leaves the stick spectrum as it was.
TEST_F(Chromatograms, TimeReloadsTheScansTransient)
{
    const int c = open_series(6);
    ASSERT_GE(c, 0);
    write_transient(2, 64);
    const int s = open_scan(c, 2);
    ASSERT_GE(s, 0);
    const int window = graph(s);
    PopupResponder popups;
    plot_menu_item(s, PLOTMENU_ATTRIBUTES_XAXIS_TIME);
    EXPECT_TRUE(popups.log().empty());
    const DataRecord& r = panels[s];
    EXPECT_EQ(graph(s), window);
    EXPECT_EQ(r.axis_mode, AXIS_TIME);
    EXPECT_EQ(r.spectrum.domain, domain_transient);
    EXPECT_EQ(r.spectrum.points, 64);
    EXPECT_EQ(r.spectrum.data, ramp_floats(64, 3.0f, 0.25f));
    EXPECT_EQ(r.spectrum.path, scan(2));
    EXPECT_EQ(r.spectrum.parent, c);
    EXPECT_TRUE(r.spectrum.x_axis.empty());
    EXPECT_EQ(r.spectrum.peak_count, 0);
    EXPECT_EQ(r.first_mass_view, 1);
    EXPECT_EQ(r.home_min, 1);
    std::string label;
    graph_get_axis_label(window, PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
    EXPECT_EQ(label, "Time (msec)");
    std::string text;
    get_ctrl_val(window, PLOTPANEL_POINTS, text);
    EXPECT_EQ(text, "64");
    get_panel_attr(window, ATTR_TITLE, text);
    EXPECT_EQ(text, scan(2));

    // Scan 4 has no data file; a list named otherwise does not name one.
    const int s1 = open_scan(c, 4);
    ASSERT_GE(s1, 0);
    std::filesystem::copy_file(list(2), dir.file("other.pks"));
    for (const int e : {s1, -1}) {
        int entry = e;
        if (entry < 0) {
            set_active_entry(-1);
            std::string path = dir.file("other.pks");
            entry = Get_New_Panel(panels);
            set_active_entry(entry);
            panels[entry].axis_mode = AXIS_FREQUENCY;
            panels[entry].spectrum.source_kind = source_tavix;
            ASSERT_EQ(Open_LCMS_Data_file(path), 0);
        }
        SCOPED_TRACE(panels[entry].spectrum.path);
        panels[entry].first_mass_view = 0;
        const ScanParams before = panels[entry].spectrum;
        popups.clear_log();
        plot_menu_item(entry, PLOTMENU_ATTRIBUTES_XAXIS_TIME);
        EXPECT_EQ(popups.log().size(), 1u);
        const DataRecord& kept = panels[entry];
        EXPECT_EQ(kept.axis_mode, AXIS_PEAKS);
        EXPECT_EQ(kept.first_mass_view, 0);
        EXPECT_EQ(kept.spectrum.domain, domain_stick_list);
        EXPECT_EQ(kept.spectrum.data, before.data);
        EXPECT_EQ(kept.spectrum.x_axis, before.x_axis);
        EXPECT_EQ(kept.spectrum.path, before.path);
        graph_get_axis_label(graph(entry), PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
        EXPECT_EQ(label, "m/z");
    }
}

// The series' kind picks the reader of the scans' data files; a stick spectrum that did not come
// from a series has no transient to show.
TEST_F(Chromatograms, ReloadByTheSeriesKind)
{
    const int c = open_series(6, source_odyssey);
    ASSERT_GE(c, 0);
    OdysseyBytes().samples({1, 2, 3, 4, 5, 6, 7, 8}).write(scan(1));
    const int s = open_scan(c, 1);
    ASSERT_GE(s, 0);
    PopupResponder popups;
    plot_menu_item(s, PLOTMENU_ATTRIBUTES_XAXIS_TIME);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(panels[s].spectrum.domain, domain_transient);
    EXPECT_EQ(panels[s].spectrum.data, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));

    // A TAVIX file in an Odyssey series is refused by the Odyssey reader.
    write_transient(2, 16);
    const int s2 = open_scan(c, 2);
    ASSERT_GE(s2, 0);
    plot_menu_item(s2, PLOTMENU_ATTRIBUTES_XAXIS_TIME);
    EXPECT_EQ(popups.count("NOT an Odyssey"), 1);
    EXPECT_EQ(panels[s2].spectrum.domain, domain_stick_list);

    // A peak list opened from the File menu.
    popups.clear_log();
    popups.file(list(0));
    main_menu_handlers().at(PARENTMENU_FILE_OPEN_TAVIX_PEAK)(0, 0, nullptr, parent);
    const int p = active_panel;
    ASSERT_GE(p, 0);
    ASSERT_EQ(panels[p].spectrum.source_kind, source_peak_list);
    plot_menu_item(p, PLOTMENU_ATTRIBUTES_XAXIS_TIME);
    EXPECT_EQ(popups.last().title, "Plotting Error");
    EXPECT_EQ(panels[p].spectrum.domain, domain_stick_list);
    EXPECT_EQ(panels[p].axis_mode, AXIS_PEAKS);
}

// File > Open > Pelwick TOF data: the bin question, then a stick window in the Peak List view.
TEST_F(Chromatograms, PelwickFileFromTheMenu)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += c_sprintf("%.3f %d\n", 100.0 + 0.25 * i, i);
    const std::string path = dir.file("tof.txt");
    ASSERT_EQ(write_text_file_atomic(path, text), 0);
    PopupResponder popups;
    popups.file(path);
    popups.prompt("1");
    main_menu_handlers().at(PARENTMENU_FILE_OPEN_PELWICK)(0, 0, nullptr, parent);
    const int e = active_panel;
    ASSERT_GE(e, 0);
    const DataRecord& r = panels[e];
    EXPECT_EQ(r.axis_mode, AXIS_PEAKS);
    EXPECT_EQ(r.spectrum.source_kind, source_peak_list);
    EXPECT_EQ(r.spectrum.points, 151);  // ceil(149.75) + 1
    EXPECT_EQ(r.spectrum.path, path);
    EXPECT_EQ(recent, std::vector<std::string>{path});
    EXPECT_FLOAT_EQ(r.spectrum.data[101], 1 + 2 + 3 + 4);  // (100, 101]
}

}  // namespace
