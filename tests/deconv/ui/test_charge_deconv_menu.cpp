/*
 * Drives the spectrum window's Deconvolute items through the real menu callbacks and checks what
 * the plot window, the deconvolved viewer, popups and the standard-I/O console end up showing. The
 * fixture opens a made-up spectrum by giving the opener a reader that copies prepared ScanParams,
 * then sets the axis mode and redraws; spectrum_menu fires an item on that spectrum's own menu
 * bar. Steps that must happen while a command is still running, such as clicking OK on OPTIONS or
 * trying to close the window, are posted to the event loop before the menu call, so they run from
 * inside it. Expected masses and labels come from calling charge_deconvolution directly on the
 * same displayed region. Global state such as deconvolved_view and the persistent deconv.uir
 * panels carries between tests, so tests restore what they change.
 */
#include "deconv_fixture.h"

#include "deconv/charge_deconvolution.h"
#include "deconv/charge_series_fixture.h"
#include "deconv/deconv_state.h"
#include "deconv/native_ladder_fixture.h"
#include "deconv/ui/charge_deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/deconvolved_viewer.h"
#include "deconv/ui/mass_panel.h"
#include "deconv/ui/region_menu.h"
#include "panels/deconv.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/workers.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel_registry.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace regionfx;

namespace {

class ChargeDeconvMenu : public DeconvFixture {
protected:
    void TearDown() override
    {
        // deconvolved_view is global, and tests read deconvolved_view.window != 0 as "a run has
        // shown something"; closing the viewer here makes each test start without one.
        close_deconvolved_viewer();
        DeconvFixture::TearDown();
    }

    int open_spectrum(const ScanParams& made, int axis_mode)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        // The reader never touches a file: it hands back a copy of made and only stamps the
        // requested path. That is why a path that does not exist on disk can be opened.
        o.reader = [made](const std::string& path, ScanParams* s) {
            *s = made;
            s->path = path;
            return 0;
        };
        const int entry = open_spectrum_path(o, "/data/deconv.dat", main_window);
        // A negative entry means the open failed; callers assert entry >= 0 before using it.
        if (entry >= 0) {
            // The axis mode is applied after opening and then redrawn, so the displayed x range
            // and region_now follow the requested axis.
            panels[entry].axis_mode = axis_mode;
            Update_Display(&panels[entry]);
        }
        return entry;
    }

    void spectrum_menu(int entry, int item)
    {
        const int win = window(entry);
        // The callback receives the spectrum window's own menu bar and handle, so the command acts
        // on this spectrum and not on the main window.
        call_menu_callback(get_panel_menu_bar(win), item, win);
    }

    std::vector<int> plots(int entry) const
    {
        std::vector<int> p;
        // Tests take this list before and after a command; handles that appear only afterwards are
        // the plots the command added.
        graph_get_plot_handles(window(entry), PLOTPANEL_GRAPH, p);
        return p;
    }

    // Runs `step` from the event loop once OPTIONS is up (HIGHZ waits for it there).
    static void when_options_shown(std::function<void()> step, int tries = 200)
    {
        // Each retry is re-posted rather than looped, so the event loop can show the panel between
        // checks. After tries runs out (201 checks with the default 200), the step runs anyway, so
        // a test fails on its own checks instead of hanging.
        ui_post([step = std::move(step), tries] {
            const int options = registered_panel("deconv.uir", OPTIONS);
            if (tries > 0 && !(options > 0 && visible(options)))
                when_options_shown(step, tries - 1);
            else
                step();
        });
    }

    SpectrumRegion region_now(int entry) const
    {
        const DataRecord& r = panels[entry];
        // Built from the window's current x_min, x_max and axis mode, which is what the menu
        // commands deconvolve. Calling charge_deconvolution on this result gives the expected
        // output to compare against.
        return build_region(r.spectrum, r.x_min, r.x_max, r.axis_mode);
    }
};

TEST_F(ChargeDeconvMenu, HighChargeAsksForOptionsFirstThenLabelsTheStatesAndShowsTheMasses)
{
    const int e = open_spectrum(charge_series(131072, 1), AXIS_MASS);
    ASSERT_GE(e, 0);
    const std::vector<int> before = plots(e);
    bool options_up = false, ran_before_ok = false;
    when_options_shown([&] {
        const int options = registered_panel("deconv.uir", OPTIONS);
        options_up = visible(options);
        // Before OK is clicked, nothing may have run yet: no viewer open (TearDown closed any
        // earlier one) and no plots added to the spectrum.
        ran_before_ok = deconvolved_view.window != 0 || plots(e) != before;
        ui_test_click(options, OPTIONS_OKAY);
    });
    PopupResponder popups;
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_HIGHZ);
    // PopupResponder records every popup raised during the command; an empty log means the run
    // raised none.
    EXPECT_TRUE(popups.log().empty());
    EXPECT_TRUE(options_up);
    EXPECT_FALSE(ran_before_ok);
    EXPECT_FALSE(visible(registered_panel("deconv.uir", OPTIONS)));
    // After the command returns, no long run holds the busy state and the wait cursor is gone.
    EXPECT_EQ(long_run_holder(), "");
    EXPECT_FALSE(wait_cursor_shown());

    // The same as the run on the region itself, labelled on the window, shown in the viewer.
    ChargeDeconvOptions o;
    o.method = ChargeMethod::high;
    const SpectrumRegion region = region_now(e);
    const ChargeDeconvResult expected = charge_deconvolution(region, o);
    // Requiring at least 12 labels keeps the count comparison below from passing trivially.
    ASSERT_GE(expected.labels.size(), 12u);
    std::vector<int> labels;
    // The labels are the plots present now that were not present before the command.
    for (int p : plots(e))
        if (std::find(before.begin(), before.end(), p) == before.end())
            labels.push_back(p);
    EXPECT_EQ(labels.size(), expected.labels.size());
    for (int p : labels) {
        int colour = 0;
        graph_get_plot_color(window(e), PLOTPANEL_GRAPH, p, colour);
        EXPECT_EQ(colour, 0x0000FF);
    }
    ASSERT_GT(deconvolved_view.window, 0);
    EXPECT_TRUE(visible(deconvolved_view.window));
    EXPECT_EQ(deconvolved_view.masses, expected.masses);
    EXPECT_EQ(deconvolved_view.heights, expected.heights);
    // The viewer's lower bound sits one mass unit below the first mass found.
    EXPECT_DOUBLE_EQ(deconvolved_view.lower, expected.masses.front() - 1.0);
    // The region goes to the screen-view buffer, as the other region commands leave it.
    EXPECT_EQ(screen_view_x, region.mz);
}

TEST_F(ChargeDeconvMenu, TransformSetsTheSnFactorAndFourBeforeItWasOpened)
{
    const int existing = registered_panel("deconv.uir", TRANSFORM);
    // The TRANSFORM panel is loaded once and kept for the whole process, so the default factor of
    // 4 can only be checked if no earlier test has opened it.
    if (existing <= 0 || !is_panel_handle(existing))
        EXPECT_EQ(transform_sn_factor(), 4.0);

    // A small 2+ cluster about 7 standard deviations above its noise: taken at 4, not at 10.
    ScanParams s = grid_spectrum(4000, 49400, 0.25);
    add_cluster(s, point_mz(s), 1996.0, 2, 0.4, 0.04, 5);
    const int e = open_spectrum(s, AXIS_MASS);
    ASSERT_GE(e, 0);
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    // At the default factor the small cluster is kept, giving more than 10 masses.
    EXPECT_GT(deconvolved_view.masses.size(), 10u);

    spectrum_menu(e, PLOTMENU_SPECTRUM_OPTION);
    const int t = registered_panel("deconv.uir", TRANSFORM);
    ASSERT_GT(t, 0);
    EXPECT_TRUE(visible(t));
    std::string title;
    get_panel_attr(t, ATTR_TITLE, title);
    EXPECT_EQ(title, "Transform Options");
    EXPECT_EQ(transform_sn_factor(), 4.0);
    // Setting the threshold control changes transform_sn_factor at once, before OK is pressed, so
    // the factor is read live from the control.
    set_ctrl_val(t, TRANSFORM_THRESHOLD, 10.0);
    EXPECT_EQ(transform_sn_factor(), 10.0);
    ui_test_click(t, TRANSFORM_OKAY);
    EXPECT_FALSE(visible(t));
    spectrum_menu(e, PLOTMENU_SPECTRUM_OPTION);
    EXPECT_EQ(registered_panel("deconv.uir", TRANSFORM), t);  // loaded once and kept
    // Closing only hides the panel; t stays valid, and it is used again at the end of the test.
    ui_test_close_panel(t);
    EXPECT_FALSE(visible(t));

    // A factor of 10 leaves nothing to deconvolve: the viewer is cleared.
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    ASSERT_GT(deconvolved_view.window, 0);
    EXPECT_TRUE(deconvolved_view.masses.empty());
    std::vector<int> drawn;
    // The viewer keeps its window, but no trace is drawn in it.
    graph_get_plot_handles(deconvolved_view.window, MAIN_SPECTRUM, drawn);
    EXPECT_TRUE(drawn.empty());
    // Restores 4, because the kept panel's value would otherwise carry into later tests, and the
    // default check above is skipped once the panel exists.
    set_ctrl_val(t, TRANSFORM_THRESHOLD, 4.0);
}

TEST_F(ChargeDeconvMenu, RegionsWithoutAGridAreRefusedWithAMessageAndTheViewerStays)
{
    // Puts three known masses in the viewer, so that later checks can show a refused command left
    // them untouched.
    display_mass_domain({100.0, 101.0, 102.0}, {1.0f, 2.0f, 3.0f});
    const int viewer = deconvolved_view.window;

    // A window showing one point.
    const int e = open_spectrum(grid_spectrum(4000, 49400, 0.25), AXIS_MASS);
    ASSERT_GE(e, 0);
    // With x_min equal to x_max, the window shows exactly one point.
    panels[e].x_min = panels[e].x_max = 100;
    // A spectrum whose lowest m/z is 1.0, on an explicit axis.
    ScanParams low = grid_spectrum(50, 49400, 0.25);
    // The explicit axis runs from 1.0 to 25.5 in steps of 0.5. region_now lists the lowest m/z
    // last, and 1.0 is below the proton's m/z, so every charge gives a non-positive neutral mass.
    low.domain = domain_explicit_mz;
    low.x_axis.resize(50);
    for (int i = 0; i < 50; ++i)
        low.x_axis[static_cast<std::size_t>(i)] = 1.0 + 0.5 * i;
    const int e2 = open_spectrum(low, AXIS_EXPLICIT_MASS);
    ASSERT_GE(e2, 0);
    panels[e2].x_min = 0;
    panels[e2].x_max = 49;
    ASSERT_DOUBLE_EQ(region_now(e2).mz.back(), 1.0);

    const struct {
        int entry;
        const char* said;
    } refused[] = {
        {e, "The displayed region holds 1 point: at least two are needed to deconvolute."},
        {e2, "The lowest m/z of the displayed region, 1, leaves no positive neutral masses: zoom "
             "in above the proton's m/z (1.00728)."},
    };
    for (const auto& [entry, said] : refused) {
        SCOPED_TRACE(entry);
        PopupResponder popups;
        spectrum_menu(entry, PLOTMENU_SPECTRUM_DECONV_MIXED);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Deconvolute");
        EXPECT_EQ(popups.last().text, said);
        // A refusal leaves the same viewer window with its three masses, and holds no long run.
        EXPECT_EQ(deconvolved_view.window, viewer);
        EXPECT_EQ(deconvolved_view.masses, (std::vector<double>{100.0, 101.0, 102.0}));
        EXPECT_EQ(long_run_holder(), "");
    }

    // A transient has no m/z at all.
    ScanParams transient = grid_spectrum(1000, 49400, 0.25);
    // A transient is refused by the domain check, under an "Operator Error" title rather than
    // "Deconvolute".
    transient.domain = domain_transient;
    const int e3 = open_spectrum(transient, AXIS_TIME);
    ASSERT_GE(e3, 0);
    PopupResponder popups;
    spectrum_menu(e3, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(popups.last().text,
              "Not in Mass/Frequency Domain\n Charge Determination Not Allowed");
}

TEST_F(ChargeDeconvMenu, TheSpectrumCannotBeClosedWhileItsRunGoesOnAndOutsideMzNoLabels)
{
    // Two 2+ peptides; the window shows points, so the run leaves its labels out.
    ScanParams s = grid_spectrum(20000, kGridCalA / 830.0, 0.5);
    add_cluster(s, point_mz(s), 1500.0, 2, 120.0, 0.05);
    add_cluster(s, point_mz(s), 1560.0, 2, 90.0, 0.05);
    const int e = open_spectrum(s, AXIS_POINT);
    ASSERT_GE(e, 0);
    const int win = window(e);
    const std::vector<int> before = plots(e);
    bool refused_close = false, refused_other = false;
    // Posted before the LOWZ command, this step runs from the event loop while the run is still
    // under way. Both the close and the Charge command are expected to be refused.
    ui_post([&] {
        ui_test_close_panel(win);
        // Refused means the panel handle still exists and the spectrum's entry is still in use.
        refused_close = is_panel_handle(win) && panels[e].in_use != 0;
        // The other region commands wait too.
        spectrum_menu(e, PLOTMENU_SPECTRUM_CHARGE);
        refused_other = plots(e) == before;
    });
    PopupResponder popups;
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    EXPECT_TRUE(refused_close);
    EXPECT_TRUE(refused_other);
    // Each name is counted twice, once for each of the two refused actions.
    EXPECT_EQ(popups.count(kLongRunBusyTitle), 2);
    EXPECT_EQ(popups.count(kChargeDeconvolutionRunName), 2);
    // On a points axis the run adds no labels, yet the viewer still receives the masses.
    EXPECT_EQ(plots(e), before);
    ASSERT_GT(deconvolved_view.window, 0);
    EXPECT_GT(deconvolved_view.masses.size(), 10u);

    // Once it has ended, the window closes as ever.
    close_all();
    EXPECT_FALSE(is_panel_handle(win));
}

}  // namespace

// A run tells the standard-I/O window what it did, never in a popup: how many envelopes it
// accepted, or, when none, why the strongest candidate was dropped (and then the window comes up).
TEST_F(ChargeDeconvMenu, RunSaysOnTheStandardIoWindowWhatItAcceptedOrWhyNothing)
{
    const int e = open_spectrum(native_ladder().spectrum, AXIS_MASS);
    ASSERT_GE(e, 0);
    const struct {
        int item;
        bool notice;
        std::string said;
    } runs[] = {
        {PLOTMENU_SPECTRUM_DECONV_LOWZ, true,
         "Deconvolute (Well Resolved Isotopic Peaks): no envelope accepted; the strongest "
         "candidate, at m/z 4400.6219, was dropped: no charge was found: no other peak above the "
         "noise threshold lies within 1.1 m/z of it."},
        {PLOTMENU_SPECTRUM_DECONV_HIGHZ, false,
         "Deconvolute (Poorly Resolved Isotopic Peaks): 7 envelopes accepted."},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.item);
        // HIGHZ waits on OPTIONS. Raising the maximum mass to 150 and pressing OK lets the ladder
        // give the 7 envelopes expected.
        if (run.item == PLOTMENU_SPECTRUM_DECONV_HIGHZ)
            when_options_shown([] {
                const int options = registered_panel("deconv.uir", OPTIONS);
                set_ctrl_val(options, OPTIONS_MAXMASS, 150.0);
                ui_test_click(options, OPTIONS_OKAY);
            });
        // The console is cleared so that back() is this run's line. The notice count goes up by
        // one only for the run that accepts nothing.
        console_clear();
        const unsigned long notices = console_notice_count();
        PopupResponder popups;
        spectrum_menu(e, run.item);
        EXPECT_TRUE(popups.log().empty());
        ASSERT_FALSE(console_lines().empty());
        EXPECT_EQ(console_lines().back(), run.said);
        EXPECT_EQ(console_notice_count(), notices + (run.notice ? 1 : 0));
    }
    // The OPTIONS panel keeps its values between tests, so the maximum mass is set back to 50.
    set_ctrl_val(registered_panel("deconv.uir", OPTIONS), OPTIONS_MAXMASS, 50.0);
}

namespace {

// Two 2+ peptides of monoisotopic masses 1500 and 1560 on the frequency grid.
ScanParams peptides()
{
    // The same two-peptide spectrum as the busy-run test: monoisotopic masses 1500 and 1560 at
    // charge 2.
    ScanParams s = grid_spectrum(20000, kGridCalA / 830.0, 0.5);
    add_cluster(s, point_mz(s), 1500.0, 2, 120.0, 0.05);
    add_cluster(s, point_mz(s), 1560.0, 2, 90.0, 0.05);
    return s;
}

}  // namespace

// A Deconvolute that accepts nothing leaves the viewer empty: no trace, and none of the range,
// cursor or readout of the spectrum shown before.
TEST_F(ChargeDeconvMenu, ARunThatAcceptsNothingClearsTheViewer)
{
    const int e = open_spectrum(peptides(), AXIS_MASS);
    ASSERT_GE(e, 0);
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    const int viewer = deconvolved_view.window;
    ASSERT_GT(viewer, 0);
    ASSERT_FALSE(deconvolved_view.masses.empty());
    // The range is saved so it can later be shown to have been reset.
    const double lower = deconvolved_view.lower, upper = deconvolved_view.upper;
    std::string readout;
    get_ctrl_val(viewer, MAIN_COORDINATE, readout);
    EXPECT_EQ(readout.rfind("Mass ", 0), 0u) << readout;

    // The native ladder has no isotope spacing for Well Resolved to read.
    const int n = open_spectrum(native_ladder().spectrum, AXIS_MASS);
    ASSERT_GE(n, 0);
    spectrum_menu(n, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    // The existing viewer window is reused and emptied, not closed.
    ASSERT_EQ(deconvolved_view.window, viewer);
    EXPECT_TRUE(deconvolved_view.masses.empty());
    std::vector<int> drawn;
    graph_get_plot_handles(viewer, MAIN_SPECTRUM, drawn);
    EXPECT_TRUE(drawn.empty());
    double x = 0, y = 0;
    // A negative return means cursor 1 no longer exists.
    EXPECT_LT(graph_get_cursor(viewer, MAIN_SPECTRUM, 1, x, y), 0);
    get_ctrl_val(viewer, MAIN_COORDINATE, readout);
    EXPECT_EQ(readout, "");
    double lo = 0, hi = 0;
    graph_get_axis_range(viewer, MAIN_SPECTRUM, GRAPH_X_AXIS, lo, hi);
    // The axis no longer keeps the previous spectrum's range.
    EXPECT_FALSE(lo == lower && hi == upper);

    // The next spectrum brings the cursor back.
    spectrum_menu(e, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    EXPECT_GE(graph_get_cursor(viewer, MAIN_SPECTRUM, 1, x, y), 0);
}

// The windows showing what was found in a spectrum close with it: its Deconvolved Spectrum, the
// mass panel showing its cluster and its Peaks Found list. Closing another spectrum leaves them.
TEST_F(ChargeDeconvMenu, ClosingASpectrumClosesTheWindowsOfWhatWasFoundInIt)
{
    // connect_peaks wires up the Peaks Found list checked below.
    connect_peaks();
    // averagine_folders is pointed at the source tree's deconv folder before Mass is called.
    averagine_folders = {std::string(TAVIX_FIXTURES) + "/../../src/deconv/"};
    const int a = open_spectrum(peptides(), AXIS_MASS);
    ASSERT_GE(a, 0);
    ScanParams& s = panels[a].spectrum;
    spectrum_menu(a, PLOTMENU_SPECTRUM_DECONV_LOWZ);
    ASSERT_GT(deconvolved_view.window, 0);
    // Mass over 750.5–753.5 m/z takes in the 2+ cluster of mass 1500 and shows the mass panel.
    Mass(750.5, 753.5, &s);
    const int mass = mass_panel_handle();
    ASSERT_TRUE(visible(mass));
    // A single made-up peak is enough for FillInPeakPanel to open the Peaks Found list for this
    // spectrum.
    PeakRecord found{};
    found.height = 120.0;
    found.mz = 751.0;
    s.peaks = {found};
    FillInPeakPanel(&s);
    ASSERT_GT(peaklist2_panel, 0);

    const int other = open_spectrum(peptides(), AXIS_MASS);
    ASSERT_GE(other, 0);
    // Close_Active_Spectrum closes the most recently opened spectrum, other, and must leave the
    // windows tied to a open.
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_GT(deconvolved_view.window, 0);
    EXPECT_TRUE(visible(mass));
    EXPECT_GT(peaklist2_panel, 0);

    // a is made active so that the next close applies to it.
    set_active_entry(a);
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_EQ(deconvolved_view.window, 0);
    EXPECT_FALSE(visible(mass));
    EXPECT_LE(peaklist2_panel, 0);
}
