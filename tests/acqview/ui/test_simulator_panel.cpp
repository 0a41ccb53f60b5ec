// The transient simulator's panel through its controls: generating a file the program reads,
// the ion table, scramble's settings, the fill commands and generating into a table entry.
#include "acqview/ui/simulator_panel.h"

#include "acqview/acqview_scratch.h"
#include "acqview/acqview_state.h"
#include "app/wiring.h"
#include "datafiles/tavix_reader.h"
#include "panels/ttb.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/spectrum_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The attribute goes into d, which starts at -1. If nothing is written into it, the result is
// neither 0 (not dimmed) nor 1 (dimmed), and the expectation fails.
int dimmed(int panel, int control)
{
    int d = -1;
    get_ctrl_attr(panel, control, ATTR_DIMMED, d);
    return d;
}

// The row count goes into n, which starts at -1, so a count of 0 is never just the starting value.
int rows(int panel)
{
    int n = -1;
    get_num_table_rows(panel, TTB_TABLE, n);
    return n;
}

// Shares the spectrum windows and the acqview wiring across every test of the suite. Each test
// gets its own scratch directory from AcqviewScratch and a freshly shown simulator panel, set to
// 4096 points and a bandwidth of 1.0 (read as 1e6 Hz, as the generated file shows).
class SimulatorPanel : public AcqviewScratch {
protected:
    // Runs once before the suite's first test, so every test uses the same windows and wiring.
    static void SetUpTestSuite()
    {
        start_spectrum_windows();
        connect_acqview();
    }
    void SetUp() override
    {
        AcqviewScratch::SetUp();
        panel = ttb_panel_handle();
        // A fatal failure in SetUp skips the test body, so no control is ever touched through a
        // handle of 0 or less.
        ASSERT_GT(panel, 0);
        display_panel(panel);
        // The tests' 4096-point and 1e6 Hz expectations rest on these two settings.
        set_ctrl_val(panel, TTB_POINTS, 4096);
        set_ctrl_val(panel, TTB_BANDWIDTH, 1.0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: open spectra first, then the panel, then the base's
        // scratch state.
        close_all_spectra();
        discard_panel(panel);
        AcqviewScratch::TearDown();
    }
    void set_ions(const std::vector<SimIon>& ions)
    {
        set_ctrl_val(panel, TTB_IONS, static_cast<int>(ions.size()));
        Ion_Callback(panel, TTB_IONS, EVENT_COMMIT, nullptr, 0, 0);
        write_ion_rows(panel, ions);
    }
    // Sets the abundance, damping time and frequency; every other SimIon field keeps its default.
    static SimIon ion(double a, double tau, double f)
    {
        SimIon i;
        i.abundance = a;
        i.tau = tau;
        i.freq = f;
        return i;
    }
    int panel = 0;
};

}  // namespace

TEST_F(SimulatorPanel, GenerateWritesAFileTheProgramReadsAndDrawsIt)
{
    PopupResponder popups;
    const std::string file = path("made.dat");
    set_ctrl_val(panel, TTB_FILE, file);
    set_ions({ion(1, 0.5, 100000), ion(0.5, 0.2, 300000)});
    ui_test_click(panel, TTB_GO);
    ui_test_process();
    // No popup was raised: an empty log means generation ran without any warning or error.
    EXPECT_TRUE(popups.log().empty());

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(file, &rec), 0);
    EXPECT_EQ(rec.points, 4096);
    // The bandwidth control's 1.0 is written to the file as 1e6 Hz.
    EXPECT_EQ(rec.bandwidth, 1e6);
    // The reference is built from the ions as the table holds them, not from the values passed in,
    // and must match the file byte for byte.
    const std::vector<SimIon> ions = read_ion_rows(panel, 2);
    SimSettings s;
    s.points = 4096;
    s.bandwidth = 1e6;
    const std::vector<float> want = generate_transient(s, ions).sum;
    ASSERT_EQ(rec.data.size(), want.size());
    EXPECT_EQ(std::memcmp(rec.data.data(), want.data(), want.size() * sizeof(float)), 0);
    // The frequency range runs 50 Hz past the outer ions, at 100000 - 50 and 300000 + 50.
    EXPECT_EQ(rec.init_freq, 99950);
    EXPECT_EQ(rec.final_freq, 300050);

    // The sum in blue against time in ms, and the displays.
    std::vector<int> plots;
    graph_get_plot_handles(panel, TTB_GRAPH, plots);
    ASSERT_EQ(plots.size(), 1u);
    std::vector<double> x, y;
    graph_get_plot_data(panel, TTB_GRAPH, plots[0], x, y);
    ASSERT_EQ(x.size(), 4096u);
    // Time is in ms at 0.5 µs per sample, so the last x is 4095 × 0.0005 = 2.0475 ms. The loose
    // tolerance allows for x being stored as float.
    EXPECT_NEAR(x[4095], 4095 / 1e6 * 500, 1e-6);  // float
    // The 2.048 ms record against the shorter damping time, 0.2 s, gives exp(-0.01024), about
    // 0.9898.
    EXPECT_NEAR(ctrl_double(panel, TTB_REMAIN), std::exp(-4096 / 2e6 / 0.2), 1e-6);
    // The damping time that leaves half at the record end: -0.002048 / ln 0.5, about 2.955 ms.
    EXPECT_NEAR(ctrl_double(panel, TTB_TAU50), -(4096 / 2e6) / std::log(0.5), 1e-9);
    EXPECT_EQ(ctrl_double(panel, TTB_RDELAY), 0);
}

TEST_F(SimulatorPanel, RefusedSettingsWriteNothing)
{
    PopupResponder popups;
    const std::string file = path("never.dat");
    set_ctrl_val(panel, TTB_FILE, file);
    set_ions({ion(1, 0, 1000)});
    // A damping time of 0 is refused before anything is written, and the callback returns -1.
    EXPECT_EQ(GoTTB_callback(panel, TTB_GO, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(popups.count("damping time of 0 or less"), 1);

    set_ions({ion(1, 1, 1000)});
    // Scramble on with 0 transients is refused as well. After both refusals the file still does
    // not exist.
    set_ctrl_val(panel, TTB_SCRAMBLE, 1);
    set_ctrl_val(panel, TTB_TRANSIENTS, 0);
    EXPECT_EQ(GoTTB_callback(panel, TTB_GO, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(popups.count("at least 1 transient"), 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    // With scramble off again, the only fault left is a path into a folder that does not exist.
    set_ctrl_val(panel, TTB_SCRAMBLE, 0);
    set_ctrl_val(panel, TTB_FILE, path("no/such/folder.dat"));
    EXPECT_EQ(GoTTB_callback(panel, TTB_GO, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(popups.last().title, "File Invalid");
    EXPECT_EQ(popups.last().text, "exiting");
}

TEST_F(SimulatorPanel, IonCountResizesTheTableKeepingTheFirstRows)
{
    set_ions({ion(1, 1, 1), ion(2, 1, 2), ion(3, 1, 3), ion(4, 1, 4), ion(5, 1, 5)});
    EXPECT_EQ(rows(panel), 5);
    // Shrinking to 3 rows keeps the first three: abundances 1 to 3 stay, and rows 4 and 5 go.
    set_ctrl_val(panel, TTB_IONS, 3);
    Ion_Callback(panel, TTB_IONS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(rows(panel), 3);
    const std::vector<SimIon> kept = read_ion_rows(panel, 3);
    EXPECT_EQ(kept[0].abundance, 1);
    EXPECT_EQ(kept[2].abundance, 3);
    // Growing to 4 adds a row whose abundance is 0.
    set_ctrl_val(panel, TTB_IONS, 4);
    Ion_Callback(panel, TTB_IONS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(rows(panel), 4);
    EXPECT_EQ(read_ion_rows(panel, 4)[3].abundance, 0);
}

TEST_F(SimulatorPanel, ScrambleDimsItsSettingsAndFillSetsTheRows)
{
    for (int on : {1, 0}) {
        set_ctrl_val(panel, TTB_SCRAMBLE, on);
        // The click flips the value just set, so the expected dimming is read back from the
        // control after the click rather than taken from `on`. The three settings are dimmed
        // exactly when scramble ends up off.
        ui_test_click(panel, TTB_SCRAMBLE);  // a click toggles and commits
        ui_test_process();
        const int expect_dimmed = ctrl_int(panel, TTB_SCRAMBLE) ? 0 : 1;
        for (int c : {TTB_MAXDELAY, TTB_TRANSIENTS, TTB_PLOTEACH})
            EXPECT_EQ(dimmed(panel, c), expect_dimmed) << c;
    }

    PopupResponder popups;
    // Two zeroed rows, a damping fraction of 0.25 and a fill abundance of 0 are what the fill has
    // to work from.
    set_ions({ion(0, 0, 0), ion(0, 0, 0)});
    set_ctrl_val(panel, TTB_DAMPING, 0.25);
    set_ctrl_val(panel, TTB_FILLABUN, 0.0);
    // The points callback is raised directly, the way a change to TTB_POINTS would raise it.
    Datacount_callback(panel, TTB_POINTS, EVENT_VAL_CHANGED, nullptr, 0, 0);
    ui_test_click(panel, TTB_FILL);
    ui_test_process();
    std::vector<SimIon> filled = read_ion_rows(panel, 2);
    for (const SimIon& r : filled) {
        // Every filled row gets the damping time for a fraction of 0.25 over 4096 points at 1e6
        // Hz.
        EXPECT_DOUBLE_EQ(r.tau, damping_time_for_fraction(0.25, 4096, 1e6));
        EXPECT_GE(r.abundance, 0.25);
        EXPECT_GE(r.freq, 10000);
    }
    set_ctrl_val(panel, TTB_DAMPING, 1.0);
    // A damping fraction of 1.0 is refused with the range message, and the rows keep the damping
    // times of the first fill.
    ui_test_click(panel, TTB_FILL2);
    ui_test_process();
    EXPECT_EQ(popups.count("at least 0 and below 1"), 1);
    EXPECT_EQ(read_ion_rows(panel, 2)[0].tau, filled[0].tau);
}

TEST_F(SimulatorPanel, LoadConfirmsReplacingAnExistingFile)
{
    PopupResponder popups;
    const std::string existing = write("old.dat", "x");
    set_ctrl_val(panel, TTB_FILE, "");
    // The next file dialog answers with the existing file, and the overwrite question is answered
    // No. The callback then returns -1 and the file control stays empty.
    popups.file(existing);
    popups.confirm(0);
    EXPECT_EQ(Load_callback(panel, TTB_LOAD, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(ctrl_string(panel, TTB_FILE), "");
    popups.file(existing);
    // Answering Yes takes the existing file into the control.
    popups.confirm(1);
    EXPECT_EQ(Load_callback(panel, TTB_LOAD, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(ctrl_string(panel, TTB_FILE), existing);
    // A newly named file gets ".dat" appended and raises no overwrite question. That is why
    // "Overwrite" is counted only twice, once for each pick of the existing file.
    popups.file(path("new"), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(Load_callback(panel, TTB_LOAD, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(ctrl_string(panel, TTB_FILE), path("new.dat"));
    EXPECT_EQ(popups.count("Overwrite"), 2);
    // Cancelling the dialog returns -1.
    popups.file_cancel();
    EXPECT_EQ(Load_callback(panel, TTB_LOAD, EVENT_COMMIT, nullptr, 0, 0), -1);
}

TEST_F(SimulatorPanel, GenerateIntoEntryPlacesTheTransientWithoutAFile)
{
    PopupResponder popups;
    // An ion at 0 Hz with a damping time of 1e300 neither turns nor decays to float precision. So
    // every sample equals its abundance, and the last one is exactly 1.0f.
    set_ions({ion(1, 1e300, 0)});
    // With TTB_NOFILE set, the transient goes only into table entry 5: no file is created and no
    // plot is drawn.
    set_ctrl_val(panel, TTB_NOFILE, 1);
    set_ctrl_val(panel, TTB_FILE, path("unused.dat"));
    set_ctrl_val(panel, TTB_TARGET, 5);
    EXPECT_EQ(GoTTBEx_callback(panel, TTB_GOEX, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("unused.dat")));
    EXPECT_EQ(panels[5].spectrum.points, 4096);
    EXPECT_EQ(panels[5].spectrum.bandwidth, 1e6);
    ASSERT_EQ(panels[5].spectrum.data.size(), 4096u);
    EXPECT_EQ(panels[5].spectrum.data[4095], 1.0f);
    std::vector<int> plots;
    graph_get_plot_handles(panel, TTB_GRAPH, plots);
    EXPECT_TRUE(plots.empty());
    EXPECT_TRUE(popups.log().empty());
    // Entry 5 is cleared again because the panels table outlives this test.
    panels[5].spectrum = ScanParams{};

    set_ctrl_val(panel, TTB_TARGET, 0);
    // The control's maximum is raised so it can hold 32. The callback still refuses anything
    // outside 0 to 31 and returns -1.
    set_ctrl_attr(panel, TTB_TARGET, ATTR_MAX_VALUE, 100.0);
    set_ctrl_val(panel, TTB_TARGET, 32);
    EXPECT_EQ(GoTTBEx_callback(panel, TTB_GOEX, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(popups.count("0 to 31"), 1);
}
