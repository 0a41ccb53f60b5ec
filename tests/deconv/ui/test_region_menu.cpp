/*
 * Drives the spectrum window's region commands (Charge & Mass, Background, Report, Save, the
 * options panel) through their menu items and checks what each leaves behind: popups, new plots on
 * the graph, the screen-view buffer and the stored background level. Each test opens a made-up
 * spectrum through the RegionMenu fixture, places the graph cursors, calls the menu callback, and
 * compares the drawn lines with what charge_and_mass, background_level_between and centroid_report
 * compute from the same region. PopupResponder scripts the answers to confirms and file dialogs
 * and logs every popup, so a test can count what was shown.
 */
#include "../../shell/menu_fixture.h"

#include "app/wiring.h"
#include "deconv/deconv_state.h"
#include "deconv/region_analysis.h"
#include "deconv/region_fixtures.h"
#include "deconv/ui/region_menu.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/deconv.h"
#include "panels/plotting.h"
#include "platform/base/workers.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel_registry.h"
#include "shell/graph_windows.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace regionfx;

namespace {

// m/z 1012 (point 0) down to 972, about 0.005 m/z per point: a 2+ isotope series at m/z 1000.
ScanParams isotope_spectrum()
{
    ScanParams s = grid_spectrum(8192, 49400, 0.25);
    add_isotope_series(s, point_mz(s), 1000.0, 2, 200.0, 0.012);
    return s;
}

// A profile as a text import holds it (a Pelwick TOF file: one m/z and intensity per line): the
// points on the list's own m/z axis, rising, shown against m/z in the peak-list view.
ScanParams text_import()
{
    // Same points as isotope_spectrum, so the charge-2 series is still there; only the domain is
    // switched.
    ScanParams s = explicit_copy(isotope_spectrum());
    s.domain = domain_stick_list;
    return s;
}

class RegionMenu : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        // SetUpTestSuite can run more than once in a process (for example on repeated runs); the
        // static flag keeps the wiring to one call.
        static bool registered = false;
        if (!registered) {
            connect_peaks();
            connect_deconv();
            registered = true;
        }
    }

    // Opens a made-up spectrum into a window showing `axis_mode`.
    int open_spectrum(const ScanParams& made, int axis_mode)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        // The reader ignores the file and hands back the made-up spectrum with only the path
        // filled in, so nothing has to exist at the given path.
        o.reader = [made](const std::string& path, ScanParams* s) {
            *s = made;
            s->path = path;
            return 0;
        };
        const int entry = open_spectrum_path(o, "/data/region.dat", main_window);
        // A negative entry means the open failed and callers assert on it; the axis mode is set
        // afterwards and the window redrawn so the graph shows that axis.
        if (entry >= 0) {
            panels[entry].axis_mode = axis_mode;
            Update_Display(&panels[entry]);
        }
        return entry;
    }

    void spectrum_menu(int entry, int item)
    {
        // The item goes through the spectrum window's own menu bar, as a user's click would.
        const int win = window(entry);
        call_menu_callback(get_panel_menu_bar(win), item, win);
    }

    std::vector<int> plots(int entry) const
    {
        std::vector<int> p;
        graph_get_plot_handles(window(entry), PLOTPANEL_GRAPH, p);
        return p;
    }

    // The plots drawn since `before`, in order of drawing.
    std::vector<int> new_plots(int entry, const std::vector<int>& before) const
    {
        std::vector<int> added;
        for (int p : plots(entry))
            if (std::find(before.begin(), before.end(), p) == before.end())
                added.push_back(p);
        // Sorted by handle, so tests index added[0], added[1] and so on in handle order.
        std::sort(added.begin(), added.end());
        return added;
    }

    SpectrumRegion region_now(int entry) const
    {
        const DataRecord& r = panels[entry];
        // Rebuilds the region from the window's current x range and axis mode, the values the
        // tests compare each command's output against.
        return build_region(r.spectrum, r.x_min, r.x_max, r.axis_mode);
    }

    void set_cursors(int entry, double x1, double x2)
    {
        graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 1, x1, 0);
        graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 2, x2, 0);
    }

    void cursors(int entry, double& x1, double& x2) const
    {
        double y = 0;
        // Only x is wanted and y is scratch; tests read the cursors back and pass those positions,
        // not the requested ones, to the analysis functions.
        graph_get_cursor(window(entry), PLOTPANEL_GRAPH, 1, x1, y);
        graph_get_cursor(window(entry), PLOTPANEL_GRAPH, 2, x2, y);
    }

    void expect_line(int entry, int plot, double x1, double y1, double x2, double y2, int colour)
    {
        std::vector<double> x, y;
        ASSERT_GE(graph_get_plot_data(window(entry), PLOTPANEL_GRAPH, plot, x, y), 0);
        // Each line has exactly two points and x must match exactly; y gets a relative tolerance,
        // e.g. a level of 50 may be off by 1e-6 * 51 = 5.1e-5.
        EXPECT_EQ(x, (std::vector<double>{x1, x2}));
        ASSERT_EQ(y.size(), 2u);
        EXPECT_NEAR(y[0], y1, 1e-6 * (1 + std::fabs(y1)));
        EXPECT_NEAR(y[1], y2, 1e-6 * (1 + std::fabs(y2)));
        int c = -1;
        graph_get_plot_color(window(entry), PLOTPANEL_GRAPH, plot, c);
        EXPECT_EQ(c, colour);
    }
};

TEST_F(RegionMenu, ChargeAndMassDrawsLevelsAndLabelAndLeavesTheRegionInTheBuffer)
{
    // Both the plain m/z axis and the explicit-mass copy are checked; each pass closes its windows
    // so the next open starts fresh.
    for (int mode : {AXIS_MASS, AXIS_EXPLICIT_MASS}) {
        SCOPED_TRACE(mode);
        const ScanParams s =
            mode == AXIS_MASS ? isotope_spectrum() : explicit_copy(isotope_spectrum());
        const int e = open_spectrum(s, mode);
        ASSERT_GE(e, 0);
        const std::vector<int> before = plots(e);
        PopupResponder popups;
        spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
        // No popup: the command accepted the m/z window.
        EXPECT_TRUE(popups.log().empty());
        const SpectrumRegion region = region_now(e);
        ASSERT_GT(region.count(), 1000);
        // The expected levels are computed independently from the same region the command read.
        const ChargeMassResult c = charge_and_mass(view_of(region));
        EXPECT_EQ(c.charge, 2);
        // The mean in blue and the threshold in red across the region, then the label.
        const std::vector<int> added = new_plots(e, before);
        ASSERT_EQ(added.size(), 3u);
        expect_line(e, added[0], region.mz.front(), c.level.mean, region.mz.back(), c.level.mean,
                    0x0000FF);
        expect_line(e, added[1], region.mz.front(), c.level.threshold, region.mz.back(),
                    c.level.threshold, 0xFF0000);
        // The third plot is the label; only its colour is checked.
        int colour = 0;
        graph_get_plot_color(window(e), PLOTPANEL_GRAPH, added[2], colour);
        EXPECT_EQ(colour, 0x0000FF);
        // The command leaves the region in the screen-view buffer, which Save writes out later.
        EXPECT_EQ(screen_view_count, region.count());
        EXPECT_EQ(screen_view_x, region.mz);
        EXPECT_EQ(screen_view_y, region.y);
        close_all();
    }
}

TEST_F(RegionMenu, OutsideTheMzViewsOnlyChargeAndMassSpeaks)
{
    const int e = open_spectrum(isotope_spectrum(), AXIS_POINT);
    ASSERT_GE(e, 0);
    const std::vector<int> before = plots(e);
    PopupResponder popups;
    spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(popups.last().text, "Switch the window to m/z first.");
    // On the point axis these two raise no further popup (the log stays at one) and draw nothing.
    spectrum_menu(e, PLOTMENU_SPECTRUM_BACKGROUND);
    spectrum_menu(e, PLOTMENU_SPECTRUM_REPORT);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_TRUE(new_plots(e, before).empty());
}

// A text import shows its sticks against m/z: Charge & Mass runs on it (its region taken from the
// list's own m/z axis). A window that shows frequency is still told to switch to m/z.
TEST_F(RegionMenu, ChargeAndMassRunsOnATextImportAndNotInAFrequencyWindow)
{
    const int e = open_spectrum(text_import(), AXIS_PEAKS);
    ASSERT_GE(e, 0);
    const std::vector<int> before = plots(e);
    PopupResponder popups;
    spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    // The region from the list's own m/z axis, as the same points give on the frequency grid.
    const SpectrumRegion region = region_of(panels[e]);
    ASSERT_GT(region.count(), 1000);
    const ChargeMassResult c = charge_and_mass(view_of(region));
    EXPECT_EQ(c.charge, 2);
    // c.peak indexes region.mz; for charge 2 the expected peak sits half an isotope spacing above
    // 1000, within 0.01.
    EXPECT_NEAR(region.mz[static_cast<std::size_t>(c.peak)], 1000.0 + kIsotopeSpacing / 2, 0.01);
    const std::vector<int> added = new_plots(e, before);
    ASSERT_EQ(added.size(), 3u);
    expect_line(e, added[0], region.mz.front(), c.level.mean, region.mz.back(), c.level.mean,
                0x0000FF);
    EXPECT_EQ(screen_view_x, region.mz);
    close_all();

    // The same responder is still active, so its log holding one entry shows this refusal is the
    // only popup of the whole test.
    const int f = open_spectrum(isotope_spectrum(), AXIS_FREQUENCY);
    ASSERT_GE(f, 0);
    spectrum_menu(f, PLOTMENU_SPECTRUM_CHARGE);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().text, "Switch the window to m/z first.");
}

TEST_F(RegionMenu, BackgroundIsKeptOnYesAndZeroOnNoAndTheReportStandsOnIt)
{
    const int e = open_spectrum(isotope_spectrum(), AXIS_MASS);
    ASSERT_GE(e, 0);
    set_cursors(e, 990.0, 995.0);
    double c1 = 0, c2 = 0;
    cursors(e, c1, c2);
    const SpectrumRegion region = region_now(e);
    // The optional is dereferenced because the span has points; the same cursor values feed the
    // command below.
    const double level = *background_level_between(region.mz, region.y, c1, c2);
    ASSERT_GT(level, 1.0);

    std::vector<int> before = plots(e);
    {
        PopupResponder popups;
        // Answer No: the level is set to zero and nothing is drawn.
        popups.confirm(0);
        spectrum_menu(e, PLOTMENU_SPECTRUM_BACKGROUND);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "");
        EXPECT_EQ(popups.last().text, "Background Setting OK?");
    }
    EXPECT_EQ(background_level, 0.0);
    EXPECT_TRUE(new_plots(e, before).empty());
    {
        PopupResponder popups;
        // Answer Yes: the level is kept and drawn across the region in blue.
        popups.confirm(1);
        spectrum_menu(e, PLOTMENU_SPECTRUM_BACKGROUND);
    }
    EXPECT_NEAR(background_level, level, 1e-9);
    std::vector<int> added = new_plots(e, before);
    ASSERT_EQ(added.size(), 1u);
    expect_line(e, added[0], region.mz.front(), level, region.mz.back(), level, 0x0000FF);
    EXPECT_EQ(screen_view_x, region.mz);

    // No point strictly between the cursors: the level stays, nothing is asked or drawn.
    set_cursors(e, 1000.0, 1000.0);
    before = plots(e);
    {
        PopupResponder popups;
        spectrum_menu(e, PLOTMENU_SPECTRUM_BACKGROUND);
        EXPECT_TRUE(popups.log().empty());
    }
    EXPECT_NEAR(background_level, level, 1e-9);
    EXPECT_TRUE(new_plots(e, before).empty());

    // The report over the tallest isotope: the background line, the centroid line, two texts.
    const int apex = tallest_point(region.y);
    set_cursors(e, region.mz[apex] - 0.1, region.mz[apex] + 0.1);
    cursors(e, c1, c2);
    // Expected report, built on the background level the command stored.
    const auto report = centroid_report(region.mz, region.y, c1, c2, level);
    ASSERT_TRUE(report.has_value());
    EXPECT_NEAR(report->centroid, region.mz[apex], 0.005);
    spectrum_menu(e, PLOTMENU_SPECTRUM_REPORT);
    // before was taken after the background line was drawn, so only the report's four plots count
    // here.
    added = new_plots(e, before);
    ASSERT_EQ(added.size(), 4u);
    expect_line(e, added[0], region.mz.front(), level, region.mz.back(), level, 0x0000FF);
    // The centroid line rises from 0 to report->top at the centroid; the two texts are not
    // checked.
    expect_line(e, added[1], report->centroid, 0.0, report->centroid, report->top, 0x0000FF);
}

TEST_F(RegionMenu, ReportOnATraceEqualToTheBackgroundDrawsNothing)
{
    ScanParams flat = grid_spectrum(2048, 49400, 0.25);
    // Every point is 3.0, so the background is exactly 3.0 and the trace never rises above it.
    std::fill(flat.data.begin(), flat.data.end(), 3.0f);
    const int e = open_spectrum(flat, AXIS_MASS);
    ASSERT_GE(e, 0);
    const SpectrumRegion region = region_now(e);
    // Point 1500 has the lower m/z, since m/z falls as the point index rises.
    set_cursors(e, region.mz[1500], region.mz[200]);
    {
        PopupResponder popups;
        popups.confirm(1);
        spectrum_menu(e, PLOTMENU_SPECTRUM_BACKGROUND);
    }
    EXPECT_EQ(background_level, 3.0);
    const std::vector<int> before = plots(e);
    spectrum_menu(e, PLOTMENU_SPECTRUM_REPORT);
    EXPECT_TRUE(new_plots(e, before).empty());
}

TEST_F(RegionMenu, SaveDisplayedSpectrumWritesTheBufferAsItStands)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path folder =
        fs::temp_directory_path() / ("tavix_region_menu_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "displayed.txt").string();
    // getline drops the newline but keeps a trailing carriage return, which the expected line
    // below includes.
    auto lines = [&] {
        std::ifstream in(path);
        std::vector<std::string> l;
        for (std::string s; std::getline(in, s);)
            l.push_back(s);
        return l;
    };

    const int e = open_spectrum(isotope_spectrum(), AXIS_MASS);
    ASSERT_GE(e, 0);
    // Charge & Mass leaves the region in the buffer that Save then writes.
    spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
    const SpectrumRegion region = region_now(e);
    {
        PopupResponder popups;
        // One popup is logged: the file dialog, answered with a new file.
        popups.file(path, VAL_NEW_FILE_SELECTED);
        spectrum_menu(e, PLOTMENU_SPECTRUM_SAVE);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Save File");
    }
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), static_cast<std::size_t>(region.count()));
    // Expected layout: two spaces, the m/z, eight spaces, the intensity, then the carriage return.
    char first[96];
    std::snprintf(first, sizeof first, "  %f        %f\r", region.mz[0],
                  static_cast<double>(region.y[0]));
    EXPECT_EQ(written[0], first);

    // A redraw refills the buffer with the drawn trace; the save takes that, as it stands.
    Update_Display(&panels[e]);
    {
        PopupResponder popups;
        popups.file(path, VAL_EXISTING_FILE_SELECTED);
        spectrum_menu(e, PLOTMENU_SPECTRUM_SAVE);
    }
    written = lines();
    // After the redraw the file holds screen_view_count lines, which differs from the region's
    // count.
    EXPECT_EQ(written.size(), static_cast<std::size_t>(screen_view_count));
    EXPECT_NE(written.size(), static_cast<std::size_t>(region.count()));

    // A file that cannot be written is reported; a cancelled dialog writes nothing.
    {
        PopupResponder popups;
        // The folder "missing" does not exist, so the write fails; the log then holds the dialog
        // and an error.
        popups.file((folder / "missing" / "x.txt").string(), VAL_NEW_FILE_SELECTED);
        spectrum_menu(e, PLOTMENU_SPECTRUM_SAVE);
        ASSERT_EQ(popups.log().size(), 2u);
        EXPECT_EQ(popups.last().title, "Save File");
        EXPECT_NE(popups.last().text.find("could not be written"), std::string::npos);
        // A cancelled dialog adds only its own entry, for three in all.
        popups.file_cancel();
        spectrum_menu(e, PLOTMENU_SPECTRUM_SAVE);
        EXPECT_EQ(popups.log().size(), 3u);
    }
    // The failed save does not create the folder.
    EXPECT_FALSE(fs::exists(folder / "missing"));
    fs::remove_all(folder);
}

TEST_F(RegionMenu, WhileTheRegionDeconvolutionRunsTheOtherCommandsAreRefused)
{
    const int e = open_spectrum(isotope_spectrum(), AXIS_MASS);
    ASSERT_GE(e, 0);
    {
        // While run is alive the region deconvolution counts as running; leaving the block ends it
        // before THRASH starts.
        LongRun run(kChargeDeconvolutionRunName, e);
        ASSERT_TRUE(run);
        for (int item :
             {PLOTMENU_SPECTRUM_CHARGE, PLOTMENU_SPECTRUM_STDAVE, PLOTMENU_SPECTRUM_BACKGROUND,
              PLOTMENU_SPECTRUM_REPORT, PLOTMENU_SPECTRUM_SAVE}) {
            SCOPED_TRACE(item);
            const std::vector<int> before = plots(e);
            PopupResponder popups;
            spectrum_menu(e, item);
            ASSERT_EQ(popups.log().size(), 1u);
            EXPECT_EQ(popups.last().title, kLongRunBusyTitle);
            EXPECT_EQ(popups.last().text, long_run_busy_text());
            EXPECT_TRUE(new_plots(e, before).empty());
        }
    }
    // THRASH does not share the region: Charge & Mass runs beside it.
    LongRun thrash(kThrashRunName, e);
    ASSERT_TRUE(thrash);
    const std::vector<int> before = plots(e);
    PopupResponder popups;
    spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
    EXPECT_TRUE(popups.log().empty());
    // Three plots, as in a normal Charge & Mass run.
    EXPECT_EQ(new_plots(e, before).size(), 3u);
}

TEST_F(RegionMenu, OptionsPanelIsReadWhenLoadedAndHundredPpmBefore)
{
    // If no earlier test has loaded the panel, the accessors must give the defaults without it.
    const int existing = registered_panel("deconv.uir", OPTIONS);
    if (existing <= 0 || !is_panel_handle(existing)) {
        EXPECT_EQ(region_mass_accuracy(), 100.0);
        EXPECT_EQ(region_max_mass(), 50.0);
    }
    const int p = options_panel_handle();
    ASSERT_GT(p, 0);
    // A second call returns the same handle.
    EXPECT_EQ(options_panel_handle(), p);  // loaded once and kept
    std::string title;
    get_panel_attr(p, ATTR_TITLE, title);
    EXPECT_EQ(title, "Deconvolute Options");
    EXPECT_EQ(region_mass_accuracy(), 100.0);
    EXPECT_EQ(region_max_mass(), 50.0);
    // The accessors read the controls live, so new values show at once.
    set_ctrl_val(p, OPTIONS_ACCURACY, 5.0);
    set_ctrl_val(p, OPTIONS_MAXMASS, 12.5);
    EXPECT_EQ(region_mass_accuracy(), 5.0);
    EXPECT_EQ(region_max_mass(), 12.5);
    // Defaults restored so later tests see 100 and 50.
    set_ctrl_val(p, OPTIONS_ACCURACY, 100.0);
    set_ctrl_val(p, OPTIONS_MAXMASS, 50.0);

    // OK and the close box hide it.
    int visible = -1;
    // Both the OK button and the close box must leave the panel hidden.
    display_panel(p);
    ui_test_click(p, OPTIONS_OKAY);
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
    display_panel(p);
    ui_test_close_panel(p);
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
}

}  // namespace

// The lines the region commands leave on the graph (levels across the region, the centroid line)
// never widen the range a later zoom asks for: Zoom > In between the cursors shows what lies
// between them, as it does on a window without those lines.
TEST_F(RegionMenu, LinesLeftByTheCommandsDoNotWidenALaterZoom)
{
    // Both commands leave at least two lines on the graph before the zoom.
    for (int command : {PLOTMENU_SPECTRUM_CHARGE, PLOTMENU_SPECTRUM_REPORT}) {
        SCOPED_TRACE(command);
        const int e = open_spectrum(isotope_spectrum(), AXIS_MASS);
        ASSERT_GE(e, 0);
        const SpectrumRegion region = region_now(e);
        const int apex = tallest_point(region.y);
        set_cursors(e, region.mz[apex] - 0.1, region.mz[apex] + 0.1);
        const std::vector<int> before = plots(e);
        spectrum_menu(e, command);
        ASSERT_GE(new_plots(e, before).size(), 2u);

        // New cursors around the series at 1000, read back for the expected range.
        set_cursors(e, 999.5, 1001.0);
        double c1 = 0, c2 = 0;
        cursors(e, c1, c2);
        const int win = window(e);
        // Zoom In is called directly on the plot menu callback with no menu data.
        PlotMenuCallback(get_panel_menu_bar(win), PLOTMENU_ZOOM_IN, nullptr, win);
        double lo = 0, hi = 0;
        graph_get_axis_range(win, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
        // 0.05 m/z is about ten points, well under the width the left lines would add.
        EXPECT_NEAR(lo, c1, 0.05);
        EXPECT_NEAR(hi, c2, 0.05);
        // The lines are still there.
        const std::vector<int> after = plots(e);
        for (int p : new_plots(e, before))
            EXPECT_TRUE(std::find(after.begin(), after.end(), p) != after.end());
        // Closing the windows gives the next command a fresh window.
        close_all();
    }
}
