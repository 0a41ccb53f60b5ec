// The phasing panel on a pair opened into real (offscreen) graph windows from a synthetic
// chirp-excited data file.
#include "app/wiring.h"
#include "phase/ui/phase_panel.h"

#include "../synthetic_chirp.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "panels/panel_resources.h"
#include "panels/phase.h"
#include "panels/plotting.h"
#include "phasing_windows.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/layout_check.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PhasePanel : public ScratchTest {
protected:
    // Once for the suite: the offscreen UI, the panel resources, the shell wiring and the phasing
    // callbacks.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_shell();
        register_phase_callbacks();
    }

    PhasePanel() : ScratchTest("phase_ui") {}

    void SetUp() override
    {
        ScratchTest::SetUp();
        // A plotting panel is loaded and shown to act as the parent that spectrum windows open
        // under.
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
        parent_panel = parent;  // the main window, as the background's window needs it
        // Hooks back to defaults, so a hook set by one test does not reach the next.
        spectrum_table_hooks() = {};
        phase_panel_hooks() = {};
        phasing_wait_scale = 0;
        panel = phase_panel_handle();
        ASSERT_GT(panel, 0);
        // The panel keeps its values between tests: start from the defaults every time.
        discard_panel(panel);
        panel = phase_panel_handle();
        // Cleared so console_has sees only this test's lines.
        console_clear();
    }

    void TearDown() override
    {
        // The phasing spectra are closed before the panels they hang on are hidden and discarded.
        close_phasing_spectra();
        hide_panel(panel);
        discard_panel(parent);
        ScratchTest::TearDown();
    }

    // The chirp is taken by value, so setting the shift does not change the caller's copy.
    std::string write(const std::string& name, SyntheticChirp c)
    {
        c.model.shift = 1.0 / c.bandwidth;  // phased as Go phases
        std::string path = (dir / name).string();
        EXPECT_TRUE(write_chirp_file(path, c));
        return path;
    }

    int open(const std::string& path)
    {
        PopupResponder popups;
        // Opens under the parent panel; on failure the index is negative and the last popup's text
        // appears in the failure message.
        const int index = open_spectrum_path(tavix_opener(), path, parent);
        EXPECT_GE(index, 0) << popups.last().text;
        return index;
    }

    // The file opened as the phased entry and, with `with_partner`, again as its partner.
    void open_pair(const std::string& path, bool with_partner)
    {
        phased_data = open(path);
        // The same path opened a second time gives a separate entry as the partner; -1 means none.
        partner_data = with_partner ? open(path) : -1;
        phasing_mode = 1;
        set_ctrl_val(panel, PHASE_PROCESS, 2);
        // Dispersion only when there is a partner; roll correction on in either case.
        set_ctrl_val(panel, PHASE_DISPERSION, with_partner ? 1 : 0);
        set_ctrl_val(panel, PHASE_ROLLCORRECT, 1);
    }

    // Returns the phasing status, compared with phasing_done, phasing_insufficient and the like.
    int go() { return PhasingCallback(panel, PHASE_GO, EVENT_COMMIT, nullptr, 0, 0); }

    std::string text(int entry, int control)
    {
        return ctrl_string(panels[entry].graph_panel, control);
    }
    bool visible(int entry, int control)
    {
        int v = 0;
        get_ctrl_attr(panels[entry].graph_panel, control, ATTR_VISIBLE, v);
        return v != 0;
    }

    int parent = 0;
    int panel = 0;
};

// A substring search over every captured console line.
bool console_has(const std::string& needle)
{
    for (const std::string& l : console_lines())
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST_F(PhasePanel, GoShowsTheFiveResultTexts)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    open_pair(write("run.dat", c), false);
    const int phased = phased_data;
    PopupResponder popups;
    display_panel(panel);
    ui_test_click(panel, PHASE_GO);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    // The spectrum has half the file's points: 8192 for 1 << 14.
    EXPECT_EQ(panels[phased].spectrum.points, c.points / 2);
    EXPECT_EQ(active_panel, phased);
    for (const int control :
         {PLOTPANEL_SCORE, PLOTPANEL_CTERM, PLOTPANEL_DROP, PLOTPANEL_CHIRP_A, PLOTPANEL_CHIRP_B})
        EXPECT_TRUE(visible(phased, control)) << control;
    // The zero order shown is 45 degrees above the model's constant, within a degree, and the C
    // Term text prints that same whole number.
    const int degrees = panels[phased].spectrum.zero_degrees - 45;
    EXPECT_NEAR(degrees, c.model.constant * 180 / std::numbers::pi, 1.0);
    EXPECT_EQ(text(phased, PLOTPANEL_CTERM), "C Term " + std::to_string(degrees));
    EXPECT_EQ(text(phased, PLOTPANEL_CHIRP_A), "A 100.000000");
    EXPECT_EQ(text(phased, PLOTPANEL_CHIRP_B), "B 0.002000");
    EXPECT_EQ(text(phased, PLOTPANEL_SCORE).rfind("PhaseScore ", 0), 0u);
    // substr(11) skips "PhaseScore " and substr(5) below skips "Drop ".
    EXPECT_GT(std::stod(text(phased, PLOTPANEL_SCORE).substr(11)), 0);
    // Drop is the energy below minus the threshold as a fraction of the score.
    ASSERT_EQ(text(phased, PLOTPANEL_DROP).rfind("Drop ", 0), 0u);
    const double drop = std::stod(text(phased, PLOTPANEL_DROP).substr(5));
    EXPECT_GE(drop, 0.0);
    EXPECT_LT(drop, 0.5);
    // The texts take a row under the graph: they cover neither the plot nor its axis title, nor
    // the readouts (the window's number sits in the graph's corner on purpose).
    const int gp = panels[phased].graph_panel;
    std::vector<std::string> problems = panel_layout_problems(gp);
    // The one overlap allowed is control 12 over control 16, the window number in the graph's
    // corner.
    std::erase_if(problems, [](const std::string& p) {
        return p.find("control 12 overlaps") != std::string::npos && p.ends_with("control 16");
    });
    EXPECT_EQ(problems, std::vector<std::string>{});
    // Close Panel ? is on by default: the panel stays hidden; the flip button is available.
    int shown = 1, dimmed = 1;
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    get_ctrl_attr(panel, PHASE_FLIPDATA, ATTR_DIMMED, dimmed);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dimmed, 0);

    // A stored solution with an initial constant is a shift.
    ScanParams& sp = panels[phased].spectrum;
    // A stored solution with a nonzero initial constant makes Go print a C Shift text instead of C
    // Term.
    sp.phase_params = 1;
    sp.init_freq = 100000;
    sp.final_freq = 600000;
    sp.sweep_rate = 100;
    sp.delay = 0.002;
    sp.use_delay_f = 1;
    sp.init_constant = 0.1;
    sp.opt_constant = 0.2;
    EXPECT_EQ(go(), phasing_done);
    EXPECT_EQ(text(phased, PLOTPANEL_CTERM), "C Shift 11");
}

TEST_F(PhasePanel, ZoomToExciteShowsTheScriptsBandInBothWindows)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    open_pair(write("run.dat", c), true);
    const int phased = phased_data, partner = partner_data;
    set_ctrl_val(panel, PHASE_PROCESSEXCITE, 1);
    PopupResponder popups;
    ASSERT_EQ(go(), phasing_done);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    const ScanParams& sp = panels[phased].spectrum;
    const double df = sp.bandwidth / sp.points;
    for (const int e : {phased, partner}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(panels[e].axis_mode, AXIS_MASS);
        // The x limits may be stored in either order, so they are sorted. Both windows show the
        // band 100 to 600 kHz on the m/z axis, within 2 points, with limits on the grid of
        // bandwidth / points Hz.
        const double lo = std::min(panels[e].x_min, panels[e].x_max);
        const double hi = std::max(panels[e].x_min, panels[e].x_max);
        EXPECT_NEAR(lo, 100000 / df, 2.0);
        EXPECT_NEAR(hi, 600000 / df, 2.0);
    }
    // The partner is also a spectrum now, with the phased entry's point count.
    EXPECT_EQ(panels[partner].spectrum.sed, 1);
    EXPECT_EQ(panels[partner].spectrum.points, sp.points);
}

TEST_F(PhasePanel, InsufficientExcitationClosesThePairAndNothingElse)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    c.model.delay = 0;  // the script's delay is missing
    // An unrelated open entry that must survive the failed run.
    const int other = open(write("other.dat", standard_chirp(1 << 12)));
    open_pair(write("run.dat", c), true);
    const int phased = phased_data, partner = partner_data;
    PopupResponder popups;
    // With the delay zero Go reports insufficient data with one popup, closes the phased entry and
    // its partner, keeps the other entry and ends phasing mode.
    EXPECT_EQ(go(), phasing_insufficient);
    EXPECT_EQ(popups.count("Insufficient information to phase data."), 1);
    EXPECT_FALSE(panels[phased].in_use);
    EXPECT_FALSE(panels[partner].in_use);
    EXPECT_TRUE(panels[other].in_use);
    EXPECT_EQ(phasing_mode, 0);

    // Without a partner only the phased entry goes.
    open_pair(write("single.dat", c), false);
    const int single = phased_data;
    EXPECT_EQ(go(), phasing_insufficient);
    EXPECT_FALSE(panels[single].in_use);
    EXPECT_TRUE(panels[other].in_use);
}

TEST_F(PhasePanel, ManualRunHandsOverToTheManualPanels)
{
    open_pair(write("run.dat", standard_chirp(1 << 12)), false);
    int shown = 0;
    phase_panel_hooks().show_manual_panels = [&] { ++shown; };
    set_ctrl_val(panel, PHASE_MANUAL, 1);
    PopupResponder popups;
    ASSERT_EQ(go(), phasing_done);
    EXPECT_EQ(shown, 1);
    const ScanParams& sp = panels[phased_data].spectrum;
    // A manual run hands over once to the manual panels, leaves the data all zero and shows a
    // score of -1.
    EXPECT_TRUE(std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return v == 0; }));
    EXPECT_EQ(text(phased_data, PLOTPANEL_SCORE), "PhaseScore -1.000000");
}

TEST_F(PhasePanel, UnattendedRefusalsGoToTheStandardOutput)
{
    open_pair(write("run.dat", standard_chirp(1 << 12)), false);
    set_ctrl_val(panel, PHASE_DISPERSION, 1);  // and no partner
    const std::vector<float> before = panels[phased_data].spectrum.data;
    PopupResponder popups;
    {
        // Within this scope refusals are printed to the console rather than shown as popups, and
        // the data stay as they were.
        UnattendedPhasing unattended;
        EXPECT_EQ(go(), phasing_refused);
    }
    EXPECT_TRUE(popups.log().empty());
    EXPECT_TRUE(console_has("no partner spectrum is loaded"));
    EXPECT_EQ(panels[phased_data].spectrum.data, before);
    // The batch switch is unattended on its own, and stops after the transform.
    set_ctrl_val(panel, PHASE_DISPERSION, 0);
    set_ctrl_val(panel, PHASE_BATCH, 1);
    // The batch switch alone gives the same unattended behaviour: Go stops after the transform,
    // leaving the real half filled, with no popup.
    EXPECT_EQ(go(), phasing_batch_stop);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_FALSE(panels[phased_data].spectrum.real.empty());
}

TEST_F(PhasePanel, BackgroundSwitchLoadsSubtractsAndCloses)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    // A pre-excitation period in the file, which the background subtraction zeroes.
    c.pre_excite = 0.0005;
    const std::string path = write("run.dat", c);
    open_pair(path, false);
    const int phased = phased_data;
    PopupResponder popups;
    // A cancelled dialog loads nothing, and the switch keeps its state.
    popups.file_cancel();
    set_ctrl_val(panel, PHASE_BASEFILE, 1);
    PhasingCallback(panel, PHASE_BASEFILE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(background_data, -1);
    EXPECT_EQ(ctrl_int(panel, PHASE_BASEFILE), 1);

    // A background of another length is not subtracted, and the user is told why.
    const std::string shorter = write("short.dat", standard_chirp(1 << 11));
    popups.file(shorter);
    PhasingCallback(panel, PHASE_BASEFILE, EVENT_COMMIT, nullptr, 0, 0);
    // The shorter background is loaded, but SubtractFile returns -1 and the popup says no
    // background was subtracted; the switch stays on.
    ASSERT_GE(background_data, 0) << popups.last().title << popups.last().text;
    EXPECT_EQ(SubtractFile(), -1);
    EXPECT_EQ(popups.count("so no background was subtracted"), 1);
    EXPECT_EQ(ctrl_int(panel, PHASE_BASEFILE), 1);

    // Switching off closes the background window.
    const int bg = background_data;
    set_ctrl_val(panel, PHASE_BASEFILE, 0);
    PhasingCallback(panel, PHASE_BASEFILE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(panels[bg].in_use);
    EXPECT_EQ(background_data, -1);
    EXPECT_TRUE(panels[phased].in_use);

    // The same file as its own background: the excitation period becomes 0, the rest stays.
    popups.file(path);
    set_ctrl_val(panel, PHASE_BASEFILE, 1);
    PhasingCallback(panel, PHASE_BASEFILE, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_GE(background_data, 0);
    const std::vector<float> before = panels[phased].spectrum.data;
    // Subtracting the file from itself returns 1, closes the background and switches it off. Index
    // 999 lies in the zeroed excitation period and is 0; index 1000 lies past it and is unchanged.
    EXPECT_EQ(SubtractFile(), 1);
    EXPECT_EQ(background_data, -1);
    EXPECT_EQ(ctrl_int(panel, PHASE_BASEFILE), 0);
    const std::vector<float>& after = panels[phased].spectrum.data;
    EXPECT_EQ(after[999], 0.0f);
    EXPECT_EQ(after[1000], before[1000]);
}

TEST_F(PhasePanel, FlipNegatesBothWithinThePartnersCount)
{
    open_pair(write("run.dat", standard_chirp(1 << 12)), true);
    ScanParams& sp = panels[phased_data].spectrum;
    ScanParams& p = panels[partner_data].spectrum;
    // The partner is cut to 100 points to check that the flip keeps its size.
    p.points = 100;
    p.data.resize(100);
    const std::vector<float> a = sp.data, b = p.data;
    FlipData_callback(panel, PHASE_FLIPDATA, EVENT_COMMIT, nullptr, 0, 0);
    // Both are negated: the phased data at 5 and 2000, the partner up to its last point, 99.
    EXPECT_EQ(sp.data[5], -a[5]);
    EXPECT_EQ(sp.data[2000], -a[2000]);
    EXPECT_EQ(p.data[99], -b[99]);
    ASSERT_EQ(p.data.size(), 100u);
    // The partner accessor: a partner that is the phased entry itself is none.
    partner_data = phased_data;
    EXPECT_EQ(phasing_partner(), -1);
}

TEST_F(PhasePanel, CloseBoxEndsPhasingMode)
{
    open_pair(write("run.dat", standard_chirp(1 << 12)), true);
    const int phased = phased_data;
    display_panel(panel);
    // The close box hides the panel, ends phasing mode and clears both indices, but the phased
    // entry stays open.
    ui_test_close_panel(panel);
    int shown = 1;
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(phasing_mode, 0);
    EXPECT_EQ(phased_data, -1);
    EXPECT_EQ(partner_data, -1);
    EXPECT_TRUE(panels[phased].in_use);
}
