// The batch phase seekers' drivers and display routines on their real (offscreen) panels, with
// a phased entry in the spectrum table built from the search's fixture.
#include "phase/ui/batch_phase_drivers.h"

#include "../batch_fixture.h"
#include "datafiles/datafiles_state.h"
#include "panels/batchphaseseek.h"
#include "panels/panel_resources.h"
#include "phase/batch_helpers.h"
#include "phase/batch_phase_engine.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Window centre point and half-width shared by the fixture and the panels: the window spans points
// 9000 - 1500 = 7500 up to 10499, which is why the console shows startpoint=7500 and a drawn trace
// holds 2 * 1500 = 3000 values.
constexpr int kCenter = 9000, kHalf = 1500;

// Each test opens a phased entry in slot 0 and loads the batch panels it needs. TearDown discards
// those panels and empties the slot, so no panel or spectrum carries over to the next test.
class BatchPhaseDrivers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Done once per suite: the offscreen UI and the panel resources must exist before any
        // panel is loaded.
        ui_test_start();
        register_panel_resources();
    }

    void SetUp() override
    {
        reset_phase_state();
        batch_final_wait = 0;
        console_clear();
        // The thread count is forced to 4 so the THREADS control has a known value to check. The
        // saved value is restored in TearDown.
        saved_threads = thread_count;
        thread_count = 4;
    }

    void TearDown() override
    {
        // Teardown runs in reverse of setup: loaded panels are discarded, entry 0 is emptied and
        // the phased index is cleared, so a later test that opens nothing sees no phased spectrum.
        for (int p : loaded)
            discard_panel(p);
        panels[0].in_use = 0;
        panels[0].spectrum = ScanParams{};
        phased_data = -1;
        thread_count = saved_threads;
        reset_phase_state();
    }

    // Loads a fresh copy of a batch panel from the resource and records its handle for TearDown.
    int load(int number)
    {
        const int p = load_panel(0, "batchphaseseek.uir", number);
        EXPECT_GT(p, 0);
        loaded.push_back(p);
        return p;
    }

    // Builds the synthetic spectrum for truth t over the shared window, with optional noise, into
    // entry 0 and makes it the phased entry the drivers read.
    void open_phased(const Truth& t, double noise = 0.0)
    {
        panels[0].spectrum = fixture(t, kCenter, kHalf, noise);
        panels[0].in_use = 1;
        phased_data = 0;
    }

    // Lines are joined with a newline after each one, so a search can match a run of lines such as
    // the finalfreq line followed by the initfreq line.
    static std::string console_text()
    {
        std::string all;
        for (const std::string& l : console_lines())
            all += l + "\n";
        return all;
    }

    std::vector<int> loaded;
    int saved_threads = 0;
};

// The grid of the fixture on the first panel: rows 90, 95, 100, 105 Hz/us, delays 0.4 .. 0.8 ms.
void fill_first(int p)
{
    // Four sweep points over 90 to 110 step by (110 - 90) / 4 = 5, and four delays over 0.4 to 0.8
    // step by 0.1, so 100 and 0.6 fall on the grid.
    set_ctrl_val(p, BATCH_PS_UPPERSWEEP, 110.0);
    set_ctrl_val(p, BATCH_PS_LOWERSWEEP, 90.0);
    set_ctrl_val(p, BATCH_PS_SWEEPPTS, 4);
    set_ctrl_val(p, BATCH_PS_UPPERDELAY, 0.8);
    set_ctrl_val(p, BATCH_PS_LOWERDELAY, 0.4);
    set_ctrl_val(p, BATCH_PS_DELAYPTS, 4);
    set_ctrl_val(p, BATCH_PS_CENTERPOINT, kCenter);
    set_ctrl_val(p, BATCH_PS_LOWER, kHalf);
    set_ctrl_val(p, BATCH_PS_UPPER, kHalf);
    set_ctrl_val(p, BATCH_PS_FIT, 1.0);
    // The first panel takes its band in Hz, while the second panel reads kHz.
    set_ctrl_val(p, BATCH_PS_FINALFREQ, 250000.0);
    set_ctrl_val(p, BATCH_PS_INITFREQ, 50000.0);
}

}  // namespace

// Swap and an initial constant: the optimum is found, written back, drawn, and drawn again for
// the file from the panel's values as the same trace.
TEST_F(BatchPhaseDrivers, FirstPanelFindsDrawsAndRedrawsTheSameOptimum)
{
    // The truth sweeps down from 250 kHz to 50 kHz while the panel holds them the other way round.
    // The test relies on Swap to exchange them, which the console's 2.finalfreq=50000 line
    // confirms.
    Truth t;
    t.final_freq = 50000;
    t.initial_freq = 250000;
    t.init_constant = 30;
    open_phased(t);
    const int p = load(BATCH_PS);
    fill_first(p);
    set_ctrl_val(p, BATCH_PS_SWAP, 1);
    set_ctrl_val(p, BATCH_PS_INIT_C, 30);
    set_ctrl_val(p, BATCH_PS_VISUALIZE, 1);
    // Records every popup. The search and the drawing are expected to raise none.
    PopupResponder popups;
    EXPECT_EQ(BatchOptimizeThreeParallel2(p, Timer(), 0, 1.0f, 0), batch_phase_done);
    EXPECT_NEAR(ctrl_double(p, BATCH_PS_OPTSWEEP), 100.0, 1e-9);
    EXPECT_NEAR(ctrl_double(p, BATCH_PS_OPTDELAY), 0.6, 1e-12);
    // The found constant is kept in two forms: whole degrees in OPTCTERM_2 and radians in
    // OPTCTERM.
    EXPECT_EQ(ctrl_int(p, BATCH_PS_OPTCTERM_2), 9);
    EXPECT_NEAR(ctrl_double(p, BATCH_PS_OPTCTERM), 9 * std::numbers::pi / 180, 1e-12);
    EXPECT_GT(ctrl_double(p, BATCH_PS_BESTSCORE), 0.0);
    EXPECT_EQ(ctrl_int(p, BATCH_PS_THREADS), 4);
    EXPECT_EQ(ctrl_int(p, BATCH_PS_PROGRESS), 4);
    EXPECT_EQ(ctrl_double(p, BATCH_PS_CURRDELAY), 0.4);
    std::vector<int> plots;
    // With Visualize on, the search leaves exactly one plot on the graph, drawn in magenta.
    graph_get_plot_handles(p, BATCH_PS_GRAPH, plots);
    ASSERT_EQ(plots.size(), 1u);
    int colour = 0;
    graph_get_plot_color(p, BATCH_PS_GRAPH, plots[0], colour);
    EXPECT_EQ(colour, kSolutionMagenta);
    EXPECT_TRUE(popups.log().empty());

    // The queue's file result, from the controls as the search left them.
    const int plot = DisplayOptimalSolution(p, kSolutionBlue, 1, 0);
    ASSERT_GT(plot, 0);
    std::vector<double> x, y;
    graph_get_plot_data(p, BATCH_PS_GRAPH, plot, x, y);
    ASSERT_EQ(y.size(), std::size_t(2 * kHalf));
    const ScanParams& sp = panels[0].spectrum;
    // On the noise-free fixture the test expects the drawn trace to match the magnitude of every
    // window point to within 1e-5.
    for (std::size_t k = 0; k < y.size(); ++k)
        ASSERT_NEAR(y[k], std::hypot(sp.real[kCenter - kHalf + k], sp.imag[kCenter - kHalf + k]),
                    1e-5)
            << k;
    const std::string text = console_text();
    EXPECT_NE(text.find("2.finalfreq=50000.000000\n2.initfreq=250000.000000\n"), std::string::npos);
    EXPECT_NE(text.find("startpoint=7500\n"), std::string::npos);
}

// Correct Roll acts on file results only; the second panel's routine reads kHz.
TEST_F(BatchPhaseDrivers, DisplayCorrectsRollOnlyForFileResults)
{
    // The constant set below is 0.3 rad away from the truth, so the plain and the roll-corrected
    // traces differ.
    open_phased(Truth{}, 0.2);  // noise: low minima for the correction to join
    const int p = load(BATCH_PS2);
    set_ctrl_val(p, BATCH_PS2_OPTSWEEP, 100.0);
    set_ctrl_val(p, BATCH_PS2_OPTDELAY, 0.6);
    set_ctrl_val(p, BATCH_PS2_OPTCTERM, 9 * std::numbers::pi / 180 + 0.3);
    set_ctrl_val(p, BATCH_PS2_CENTERPOINT, kCenter);
    set_ctrl_val(p, BATCH_PS2_LOWER, kHalf);
    set_ctrl_val(p, BATCH_PS2_UPPER, kHalf);
    // The band is 250 and 50 kHz here, which should match s's 250000 and 50000 Hz for the traces
    // to compare equal.
    set_ctrl_val(p, BATCH_PS2_FINALFREQ, 250.0);
    set_ctrl_val(p, BATCH_PS2_INITFREQ, 50.0);
    set_ctrl_val(p, BATCH_PS2_BASELINE, 1);
    // PROGRESS starts at 3 so the loop can see that only a file result resets it to 0.
    set_ctrl_val(p, BATCH_PS2_PROGRESS, 3);

    OptimalSolution s;
    s.sweep_rate = 100;
    s.delay = 0.6e-3;
    s.constant = 9 * std::numbers::pi / 180 + 0.3;
    s.final_freq = 250000;
    s.initial_freq = 50000;
    s.center = kCenter;
    s.lower = s.upper = kHalf;
    // The reference traces are computed directly, with and without roll correction. They must
    // differ, or the loop below could not tell the two paths apart.
    const std::vector<double> plain = optimal_solution_trace(panels[0].spectrum, s, false);
    const std::vector<double> rolled = optimal_solution_trace(panels[0].spectrum, s, true);
    ASSERT_NE(plain, rolled);

    for (const int file_result : {0, 1}) {
        const int plot = DisplayOptimalSolution2(p, kSolutionBlue, file_result, 0);
        ASSERT_GT(plot, 0);
        std::vector<double> x, y;
        graph_get_plot_data(p, BATCH_PS2_GRAPH, plot, x, y);
        ASSERT_EQ(y.size(), plain.size());
        for (std::size_t k = 0; k < y.size(); ++k)
            ASSERT_NEAR(y[k], file_result ? rolled[k] : plain[k], 1e-9) << k;
        EXPECT_EQ(ctrl_int(p, BATCH_PS2_PROGRESS), file_result ? 0 : 3);
    }
    // The 3.finalfreq line shows the 250 kHz control converted to Hz.
    EXPECT_NE(console_text().find("3.finalfreq=250000.000000\n"), std::string::npos);

    // A window outside the spectrum, and no phased entry: nothing drawn, a negative result.
    set_ctrl_val(p, BATCH_PS2_CENTERPOINT, kPoints);
    EXPECT_LT(DisplayOptimalSolution3(p, kSolutionBlue, 1, 0), 0);
    set_ctrl_val(p, BATCH_PS2_CENTERPOINT, kCenter);
    // With no phased entry, drawing fails even though the window is valid.
    phased_data = -1;
    EXPECT_LT(DisplayOptimalSolution2(p, kSolutionBlue, 1, 0), 0);
}

// The second and third panels: the sweep range from the two excitation times over the band in
// kHz, abundance scoring, MAXSCORE the winner's pos_sum.
TEST_F(BatchPhaseDrivers, SecondAndThirdPanelsSearchFromExcitationTimes)
{
    open_phased(Truth{});
    for (const int number : {BATCH_PS2, BATCH_PS3}) {
        SCOPED_TRACE(number);
        const int p = load(number);
        // 200 kHz over 2 ms and 1 ms: 100 and 200 Hz/us; two rows, 100 and 150.
        set_ctrl_val(p, BATCH_PS2_HISWEEPTIME, 2.0);
        set_ctrl_val(p, BATCH_PS2_LOSWEEPTIME, 1.0);
        set_ctrl_val(p, BATCH_PS2_SWEEPPTS, 2);
        set_ctrl_val(p, BATCH_PS2_UPPERDELAY, 0.8);
        set_ctrl_val(p, BATCH_PS2_LOWERDELAY, 0.4);
        set_ctrl_val(p, BATCH_PS2_DELAYPTS, 4);
        set_ctrl_val(p, BATCH_PS2_CENTERPOINT, kCenter);
        set_ctrl_val(p, BATCH_PS2_LOWER, kHalf);
        set_ctrl_val(p, BATCH_PS2_UPPER, kHalf);
        set_ctrl_val(p, BATCH_PS2_FIT, 0.05);
        set_ctrl_val(p, BATCH_PS2_FINALFREQ, 250.0);
        set_ctrl_val(p, BATCH_PS2_INITFREQ, 50.0);
        set_ctrl_val(p, BATCH_PS2_VISUALIZE, 1);
        // The driver is chosen to match the panel just loaded.
        const int status = number == BATCH_PS2
                               ? BatchOptimize2ThreeParallel2(p, Timer(), 0, 0, 1.0f, 0)
                               : BatchOptimize3ThreeParallel2(p, Timer(), 0, 0, 1.0f, 0);
        EXPECT_EQ(status, batch_phase_done);
        EXPECT_NEAR(ctrl_double(p, BATCH_PS2_OPTSWEEP), 100.0, 1e-9);
        EXPECT_NEAR(ctrl_double(p, BATCH_PS2_OPTDELAY), 0.6, 1e-12);
        EXPECT_EQ(ctrl_int(p, BATCH_PS2_OPTCTERM_2), 9);
        EXPECT_GT(ctrl_double(p, BATCH_PS2_MAXSCORE), 0.0);
        std::vector<int> plots;
        graph_get_plot_handles(p, BATCH_PS2_GRAPH, plots);
        ASSERT_EQ(plots.size(), 1u);
        int colour = 0;
        graph_get_plot_color(p, BATCH_PS2_GRAPH, plots[0], colour);
        EXPECT_EQ(colour, kSolutionMagenta);
    }
    EXPECT_NE(console_text().find("Thread0PData.finalfreq = 250000.000000"), std::string::npos);
}

// Refusals never wait on a popup: the line goes to the standard-I/O window, the status tells
// the queue to skip the file, and the results read as reset.
TEST_F(BatchPhaseDrivers, RefusalsReturnAStatusAndPrintALine)
{
    PopupResponder popups;
    const int p = load(BATCH_PS);
    fill_first(p);
    // A nonzero OPTSWEEP is planted so the refusal's reset to 0 shows, along with BESTSCORE
    // reading -1.
    set_ctrl_val(p, BATCH_PS_OPTSWEEP, 77.0);
    EXPECT_EQ(BatchOptimizeThreeParallel2(p, Timer(), 0, 1.0f, 0), batch_phase_no_halves);
    EXPECT_EQ(ctrl_double(p, BATCH_PS_OPTSWEEP), 0.0);
    EXPECT_EQ(ctrl_double(p, BATCH_PS_BESTSCORE), -1.0);

    open_phased(Truth{});
    {
        // Holding a thread slot under another name makes the driver return busy. That name then
        // appears in the console line.
        ThreadSlotLock other("peak search");
        EXPECT_EQ(BatchOptimizeThreeParallel2(p, Timer(), 0, 1.0f, 0), batch_phase_busy);
    }
    const int p2 = load(BATCH_PS2);
    set_ctrl_val(p2, BATCH_PS2_CENTERPOINT, kCenter);
    // A half-width of kPoints cannot fit around kCenter, so the driver refuses with no_window.
    set_ctrl_val(p2, BATCH_PS2_LOWER, kPoints);
    EXPECT_EQ(BatchOptimize2ThreeParallel2(p2, Timer(), 0, 0, 1.0f, 0), batch_phase_no_window);
    EXPECT_TRUE(popups.log().empty());
    const std::string text = console_text();
    EXPECT_NE(text.find("no phased spectrum"), std::string::npos);
    EXPECT_NE(text.find("peak search"), std::string::npos);
    EXPECT_NE(text.find("lies outside"), std::string::npos);
}
