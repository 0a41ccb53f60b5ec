// The resolution-test batch run as the program wires it, offscreen: its folders and
// finaloutput.csv, Stop, the refusals before a run, the long-run guard, and the tests that fail
// (a refused phasing, a failed generation, no free entry). Item 112 and SYNTHBATCH at start-up.
#include "acqview/ui/resolution_batch.h"

#include "acqview/acqview_scratch.h"
#include "acqview/acqview_state.h"
#include "acqview/transient_simulator.h"
#include "acqview/ui/simulator_panel.h"
#include "app/wiring.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/phase.h"
#include "panels/ttb.h"
#include "phase/ui/phase_panel.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "process/apodization.h"
#include "shell/main_menu.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/spectrum_windows.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCombination = "9T_damp50_Magnitude_256KP_space06_charge1_ratio02";

std::vector<std::string> lines_of(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

int in_use_count()
{
    return static_cast<int>(std::count_if(std::begin(panels), std::end(panels),
                                          [](const DataRecord& r) { return r.in_use != 0; }));
}

class ResolutionBatch : public AcqviewScratch {
protected:
    static void SetUpTestSuite()
    {
        start_spectrum_windows();
        static bool wired = false;
        if (!wired) {
            connect_peaks();
            connect_phase();
            connect_acqview();
            wired = true;
        }
    }
    void SetUp() override
    {
        AcqviewScratch::SetUp();
        spectrum_table_hooks().set_graph_attribute = {};
        shell_settings.autoload = 0;
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
        parent_menubar = get_panel_menu_bar(parent_panel);
        display_panel(parent_panel);
        batch = ttb_batch_panel_handle();
        ASSERT_GT(batch, 0);
        display_panel(batch);
        // One combination, one test (mass 500 at 1+), quiet, each spectrum closed.
        set_ctrl_val(batch, TTBBATCH_FOLDER, folder);
        set_ctrl_val(batch, TTBBATCH_QUIET, 1);
        set_ctrl_val(batch, TTBBATCH_CLOSEEACH, 1);
    }
    void TearDown() override
    {
        close_all_spectra();
        discard_panel(batch);
        discard_panel(ttb_panel_handle());
        discard_panel(parent_panel);
        AcqviewScratch::TearDown();
    }
    int run() { return GoBatchTTB_callback(batch, TTBBATCH_GO, EVENT_COMMIT, nullptr, 0, 0); }
    std::string output(const std::string& combination = kCombination) const
    {
        return path(combination + "/finaloutput.csv");
    }
    int batch = 0;
};

}  // namespace

TEST_F(ResolutionBatch, OneTestWritesItsRowInTheCombinationsFolder)
{
    PopupResponder popups;
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> lines = lines_of(output());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Testmass  Testspacing  Testratio  Magnet  Damping  Mode  Points  Mass1  "
                        "Abun1  RP1  Mass2  Abun2  RP2 Exratio");
    EXPECT_EQ(lines[1].rfind("501.007825, 0.006000, 2.000000, 9.400000, 0.500000, 0, 262144, ", 0),
              0u)
        << lines[1];
    EXPECT_EQ(ttb_last_message(), "Resolution test finished: 1 test in 1 folder.");
    EXPECT_EQ(in_use_count(), 0);
    EXPECT_EQ(long_run_holder(), "");
    EXPECT_EQ(ttb_running, 0);
    // Quiet: no transient file anywhere.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".dat") << e.path();
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(ResolutionBatch, RefusedBeforeTheRunWithNothingWritten)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_MASSSTEP, 0);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(popups.count("mass step"), 1);
    set_ctrl_val(batch, TTBBATCH_MASSSTEP, 100);
    set_ctrl_val(batch, TTBBATCH_TRAPV, 0.0);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(popups.count("trap voltage"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // No folder: the dialog asks; cancelled, nothing runs.
    set_ctrl_val(batch, TTBBATCH_TRAPV, 1.0);
    set_ctrl_val(batch, TTBBATCH_FOLDER, "");
    EXPECT_EQ(run(), -1);
    ASSERT_FALSE(popups.log().empty());
    EXPECT_EQ(popups.last().kind, "dir");
    EXPECT_EQ(popups.last().title, "Select Directory");
}

// With its own defaults (not quiet, the simulator's Output file empty) the run would write each
// transient to no file and end at its first test: it is refused before it starts, saying which
// file to fill in; with the file named it runs.
TEST_F(ResolutionBatch, NotQuietWithoutTheSimulatorsOutputFileIsRefusedSayingWhatToFillIn)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_QUIET, 0);
    ASSERT_EQ(ctrl_string(ttb_panel_handle(), TTB_FILE), "");
    EXPECT_EQ(run(), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, kTtbRunName);
    EXPECT_NE(popups.last().text.find("Transient Simulator's Output file, which is empty"),
              std::string::npos)
        << popups.last().text;
    EXPECT_NE(popups.last().text.find("tick Quiet"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(ttb_running, 0);

    set_ctrl_val(ttb_panel_handle(), TTB_FILE, path("sim.dat"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ttb_last_message(), "Resolution test finished: 1 test in 1 folder.");
    EXPECT_EQ(lines_of(output()).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(path("sim.dat")));
}

TEST_F(ResolutionBatch, NoTestMassWritesTheHeaderOnly)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_LASTMASS, 550);  // (550 - 500) / 100 = 0 tests
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(lines_of(output()).size(), 1u);
}

TEST_F(ResolutionBatch, StopEndsTheRunAfterTheCurrentTest)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_LASTMASS, 800);  // three tests
    ui_post([this] { ui_test_click(batch, TTBBATCH_STOP); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(lines_of(output()).size(), 2u);
    EXPECT_EQ(ttb_last_message(), "Resolution test stopped after 1 test in 1 folder.");
    int go_dimmed = -1;
    get_ctrl_attr(batch, TTBBATCH_GO, ATTR_DIMMED, go_dimmed);
    EXPECT_EQ(go_dimmed, 0);
}

// While the run works, the user's Process is refused; the run's own Process still transforms
// its test spectrum.
TEST_F(ResolutionBatch, TheUsersProcessIsRefusedWhileTheRunsOwnPasses)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_CLOSEEACH, 0);
    bool pressed = false;
    ui_post([&] {
        pressed = true;
        ProcessCallback(process_panel(), PROCESS_OK, EVENT_COMMIT, nullptr, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(pressed);
    // Each test starts on an empty standard-I/O record, so what the window shows is this run's.
    EXPECT_NE(stdio_window_text().find("Busy: Resolution Test Batch is running."),
              std::string::npos);
    ASSERT_EQ(in_use_count(), 1);
    const DataRecord& rec = panels[active_panel];
    EXPECT_NE(rec.spectrum.domain, 0);  // processed by the run
    EXPECT_EQ(rec.spectrum.cal_a, ttb_coefficient_a(9.4));
    EXPECT_EQ(rec.spectrum.path, path(std::string(kCombination) + "/500.000000.dat"));
    // After the run the user's commands work again.
    EXPECT_FALSE(refuse_during_long_run(kBatchRunName));
}

TEST_F(ResolutionBatch, ARefusedPhasingGivesARowOfMinusTwoAndTheRunGoesOn)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_MAGNITUDE, 0);
    set_ctrl_val(batch, TTBBATCH_ABSORBANCE, 1);
    set_ctrl_val(batch, TTBBATCH_LASTMASS, 700);
    ThreadSlotLock slots("another run");  // the phasing cannot have the worker threads
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> lines =
        lines_of(output("9T_damp50_Absorbance_256KP_space06_charge1_ratio02"));
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_NE(lines[i].find(", 1, 262144, -2.000000, -2.000000, -2.000000, -2.000000 , "
                                "-2.000000, -2.000000, -2.000000"),
                  std::string::npos)
            << lines[i];
    EXPECT_NE(stdio_window_text().find("the phasing was refused"), std::string::npos);
    EXPECT_EQ(ttb_last_message(), "Resolution test finished: 2 tests in 1 folder.");
}

TEST_F(ResolutionBatch, AFailedGenerationEndsTheRunWithItsFinalOutput)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_QUIET, 0);
    set_ctrl_val(batch, TTBBATCH_LASTMASS, 700);
    set_ctrl_val(batch, TTBBATCH_P512K, 1);  // a second combination, never reached
    set_ctrl_val(ttb_panel_handle(), TTB_FILE, path("no/such/folder/sim.dat"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(lines_of(output("9T_damp50_Magnitude_512KP_space06_charge1_ratio02")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path(kCombination)));
    EXPECT_NE(ttb_last_message().find("Resolution test ended after 0 tests in 1 folder: the "
                                      "transient of m/z 501.007825 could not be generated (File "
                                      "Invalid: exiting)"),
              std::string::npos)
        << ttb_last_message();
    EXPECT_EQ(in_use_count(), 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(ResolutionBatch, NoFreeEntryStopsTheRunAfterItsFinalOutput)
{
    PopupResponder popups;
    for (DataRecord& r : panels)
        r.in_use = 1;
    EXPECT_EQ(run(), 0);
    for (DataRecord& r : panels)
        r.in_use = 0;
    EXPECT_EQ(lines_of(output()).size(), 1u);
    EXPECT_NE(ttb_last_message().find("Too many files open, close some files and reload."),
              std::string::npos);
}

// Item 112 of the main menu: absent unless dadereri.ini sets SYNTHBATCH=ON, where it shows
// the batch panel.
class SynthBatchItem : public AcqviewScratch {
protected:
    static void SetUpTestSuite()
    {
        start_spectrum_windows();
        connect_acqview();
    }
    bool item_present(const std::string& extra)
    {
        write("dadereri.ini", "TEMP=" + folder + "\r\nHIGHMASS=3000\r\n" + extra);
        if (is_panel_handle(consent_panel))
            discard_panel(consent_panel);
        reset_program_state();
        PopupResponder popups;
        bool present = false;
        bool shown = false;
        std::function<void()> check;
        check = [&] {
            int visible = 0;
            if (consent_panel > 0)
                get_panel_attr(consent_panel, ATTR_VISIBLE, visible);
            if (!visible) {
                ui_post(check);
                return;
            }
            present = is_menu_item(parent_menubar, PARENTMENU_PHASESEEK_SYNTHBATCH);
            if (present) {
                MenuCallback(parent_menubar, PARENTMENU_PHASESEEK_SYNTHBATCH, nullptr,
                             parent_panel);
                get_panel_attr(ttb_batch_panel, ATTR_VISIBLE, visible);
                shown = visible != 0;
                discard_panel(ttb_batch_panel);
            }
            ui_test_click(consent_panel, COPYRIGHT_EXIT);
        };
        ui_post(check);
        EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
        EXPECT_EQ(present, shown);
        return present;
    }
};

TEST_F(SynthBatchItem, AbsentWithoutTheSwitchAndShowsTheBatchPanelWithIt)
{
    EXPECT_FALSE(item_present(""));
    EXPECT_FALSE(item_present("SYNTHBATCH=OFF\r\n"));
    EXPECT_TRUE(item_present("SYNTHBATCH=ON\r\n"));
}

// A pair 0.018 apart at 1M points, damping 0.9 (about five line widths apart), processed with
// the Hann window and one zero fill. Both modes find both ions where the law puts them, with
// their abundance ratio, and absorbance resolves them about twice as finely.
//
// The gain, by hand: the ions start at phase 0 and the preset model turns them by less than
// 4e-4 rad at the pair (pi (f1 - f_A)^2 / (R 10^6) with f1 - f_A = 110 Hz, R = 100 Hz/us), so the
// absorbance line is the pure absorption line. With tau = T / ln(1 / 0.9) the magnitude line
// under the full Hann window is 2.000 / T wide at half height and the absorption line under the
// half Hann window 1.014 / T: resolving powers f T / 2.000 and f T / 1.014, a gain of 1.972.
TEST_F(ResolutionBatch, AWellResolvedPairInBothModes)
{
    PopupResponder popups;
    set_ctrl_val(batch, TTBBATCH_ABSORBANCE, 1);
    set_ctrl_val(batch, TTBBATCH_P256K, 0);
    set_ctrl_val(batch, TTBBATCH_P1M, 1);
    set_ctrl_val(batch, TTBBATCH_DAMP50, 0);
    set_ctrl_val(batch, TTBBATCH_DAMP90, 1);
    set_ctrl_val(batch, TTBBATCH_SPACE06, 0);
    set_ctrl_val(batch, TTBBATCH_SPACE18, 1);
    const int process = process_panel();
    set_ctrl_index(process, PROCESS_APODIZE, apod_hann);
    set_ctrl_val(process, PROCESS_ZEROFILL, 1);
    set_ctrl_val(process, PROCESS_TRUNCATE, 0);
    // The phase panel as a user left it: its own pre-processing comes back after the run.
    const int phase = phase_panel_handle();
    set_ctrl_val(phase, PHASE_FILLS, 3);
    set_ctrl_val(phase, PHASE_APODFIRST, 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ttb_last_message(), "Resolution test finished: 2 tests in 2 folders.");
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(ctrl_int(phase, PHASE_FILLS), 3);
    EXPECT_EQ(ctrl_int(phase, PHASE_APODFIRST), 0);

    auto row_of = [&](const char* combination) {
        TtbResultRow r;
        const std::vector<std::string> lines = lines_of(output(combination));
        EXPECT_EQ(lines.size(), 2u) << combination;
        if (lines.size() == 2)
            EXPECT_EQ(
                std::sscanf(lines[1].c_str(),
                            "%lf, %lf, %lf, %lf, %lf, %d, %d, %lf, %lf, %lf, %lf , %lf, %lf, %lf",
                            &r.testmass, &r.spacing, &r.ratio, &r.magnet, &r.damping, &r.mode,
                            &r.points, &r.mass1, &r.abun1, &r.rp1, &r.mass2, &r.abun2, &r.rp2,
                            &r.exratio),
                14)
                << lines[1];
        return r;
    };
    const TtbResultRow mag = row_of("9T_damp90_Magnitude_1MP_space18_charge1_ratio02");
    const TtbResultRow abs = row_of("9T_damp90_Absorbance_1MP_space18_charge1_ratio02");
    EXPECT_EQ(mag.mode, 0);
    EXPECT_EQ(abs.mode, 1);
    EXPECT_EQ(abs.points, 1 << 20);

    const double m1 = ttb_mz(500, 1);
    const double m2 = ttb_mz(500.018, 1);
    const double a = ttb_coefficient_a(9.4);
    const double f1 = ttb_frequency(m1, a, 1.0);
    const double f2 = ttb_frequency(m2, a, 1.0);
    const double big_t = transient_length(1 << 20, 1e6);
    struct Expected {
        const TtbResultRow& row;
        double ppm;         // how near each ion must stand
        double line_width;  // the line's width at half height, in 1 / T
    };
    for (const Expected& e : {Expected{mag, 0.5, 2.000}, Expected{abs, 1.0, 1.014}}) {
        SCOPED_TRACE(e.row.mode == 0 ? "magnitude" : "absorbance");
        EXPECT_NEAR((e.row.mass1 - m1) / m1 * 1e6, 0, e.ppm);
        EXPECT_NEAR((e.row.mass2 - m2) / m2 * 1e6, 0, e.ppm);
        EXPECT_NEAR(e.row.exratio, 2, 0.1);
        EXPECT_NEAR(e.row.abun1 / e.row.abun2, e.row.exratio, 1e-5);
        // m/z over FWHM, not a point index over a width.
        EXPECT_NEAR(e.row.rp1 / (f1 * big_t / e.line_width), 1, 0.1);
        EXPECT_NEAR(e.row.rp2 / (f2 * big_t / e.line_width), 1, 0.1);
    }
    EXPECT_NEAR(abs.rp1 / mag.rp1, 1.972, 0.1 * 1.972);
    EXPECT_NEAR(abs.rp2 / mag.rp2, 1.972, 0.1 * 1.972);
}
