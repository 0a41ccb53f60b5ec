// The peak phase optimisation panel on a pair phased by Go in offscreen windows: the angle
// fields, the single search, the batch over a peak list with its apply, the CSV of the batch
// curve, and the manual-excite panel.
#include "phasing_pair_fixture.h"

#include "panels/phase_optimize.h"
#include "phase/peak_phase.h"
#include "phase/ui/phase_optimize_panel.h"
#include "platform/ui/graph.h"
#include "platform/ui/graph_popup.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace {

constexpr double pi = std::numbers::pi;

// Reads the whole file in binary, so the CSV comparison below is byte for byte, line endings
// included.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PhaseOptimizePanel : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        register_phase_optimize_callbacks();
        // The panels keep their values between tests: any left from an earlier test is discarded
        // before the handle accessor is asked again.
        for (int* handle : {&phaseopt_panel, &mexcite_panel})
            if (*handle > 0)
                discard_panel(*handle);
        opt = phaseopt_panel_handle();
        ASSERT_GT(opt, 0);
        // Hooks back to their defaults; in particular no peak list provider, which the batch
        // refusal test relies on.
        phase_optimize_hooks() = {};
        // XY graph popups are recorded by title instead of opening windows, so a test can check
        // that none was asked for.
        set_xy_graph_popup_hook(
            [this](const std::string& title, const std::vector<double>&,
                   const std::vector<double>&) { graph_popups.push_back(title); });
    }
    void TearDown() override
    {
        set_xy_graph_popup_hook(nullptr);
        phase_optimize_hooks() = {};
        // The manual-excite provider is wired for the whole program: leave the switch off.
        set_ctrl_val(opt, PHASEOPT_MANEXCITE, 0);
        hide_panel(opt);
        if (mexcite_panel > 0)
            hide_panel(mexcite_panel);
        PhasingPair::TearDown();
    }

    // Calculate, Refine, Batch, Apply and Cancel all go through one callback; the control id
    // chooses the action.
    void commit(int control)
    {
        OptimizePhaseSingle_Callback(opt, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    // Writes the range in degrees and the step count, then the update callback derives the radian
    // fields, the step and the dimming.
    void set_range(double from_deg, double to_deg, int steps)
    {
        set_ctrl_val(opt, PHASEOPT_INITIALPHASE_D, from_deg);
        set_ctrl_val(opt, PHASEOPT_FINALPHASE_D, to_deg);
        set_ctrl_val(opt, PHASEOPT_NUMSTEPS, steps);
        UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    }
    bool dimmed(int control) const
    {
        int v = 0;
        get_ctrl_attr(opt, control, ATTR_DIMMED, v);
        return v != 0;
    }
    std::vector<int> plots(int graph) const
    {
        std::vector<int> handles;
        graph_get_plot_handles(opt, graph, handles);
        return handles;
    }

    // A pair phased by Go, and the frequencies of its lines.
    SyntheticChirp phased_pair()
    {
        SyntheticChirp c = standard_chirp(1 << 12);
        c.model.shift = 1.0 / c.bandwidth;  // as write() stores it
        // Loaded as a single file and phased by Go, both expected to report success.
        EXPECT_EQ(PhaseTAVIXSingle(write("run.dat", c), 1, 1, 1), phasing_loaded);
        EXPECT_EQ(go(), phasing_done);
        return c;
    }

    int opt = 0;
    std::vector<std::string> graph_popups;
};

}  // namespace

TEST_F(PhaseOptimizePanel, AngleFieldsKeepTheStepInRadians)
{
    set_range(0, 359, 360);
    // The step is the span over the count, in radians: 359 / 360 degrees, about 0.01741 rad. The
    // end reads 359 degrees, about 6.2657 rad. CSV stays dimmed since no batch curve exists yet.
    EXPECT_DOUBLE_EQ(ctrl_double(opt, PHASEOPT_DELTAPHASE), 359.0 / 360.0 * pi / 180);
    EXPECT_DOUBLE_EQ(ctrl_double(opt, PHASEOPT_FINALPHASE_R), 359 * pi / 180);
    EXPECT_FALSE(dimmed(PHASEOPT_CALCULATE));
    EXPECT_TRUE(dimmed(PHASEOPT_CSV));
    // Equal ends give a step of 0, which dims both Calculate and Batch.
    set_range(10, 10, 360);
    EXPECT_EQ(ctrl_double(opt, PHASEOPT_DELTAPHASE), 0);
    EXPECT_TRUE(dimmed(PHASEOPT_CALCULATE));
    EXPECT_TRUE(dimmed(PHASEOPT_BATCHCAL));
}

TEST_F(PhaseOptimizePanel, SingleSearchAndRefinementFollowTheModel)
{
    const SyntheticChirp c = phased_pair();
    // The line's frequency moved onto its bin, so the search looks at a point the spectrum has.
    const double f = c.bin_of(c.lines[2].freq) * c.bin_width();
    set_range(0, 359, 360);
    set_ctrl_val(opt, PHASEOPT_FREQ, f);
    commit(PHASEOPT_CALCULATE);
    ASSERT_EQ(plots(PHASEOPT_GRAPH).size(), 1u);
    EXPECT_FALSE(dimmed(PHASEOPT_REFINE));
    const double best = ctrl_double(opt, PHASEOPT_BESTPHASE);
    EXPECT_GT(ctrl_double(opt, PHASEOPT_MAXABUN), 0);

    // The pair was phased by Go: the model's phase is already applied to the shown data, but
    // the halves are unrotated, so the best angle is the model phase at the line.
    const double want = std::fmod(std::fmod(chirp_phase(f, c.model), 2 * pi) + 2 * pi, 2 * pi);
    double diff = std::fabs(best - want);
    EXPECT_LE(std::min(diff, 2 * pi - diff), 2 * pi / 360 + 1e-9);

    commit(PHASEOPT_REFINE);
    // Refine restarts the search at the best angle less one twentieth of the 359-degree span
    // (17.95 degrees) and keeps 360 steps; the best angle must still match the model.
    EXPECT_NEAR(ctrl_double(opt, PHASEOPT_INITIALPHASE_D),
                (best - 359.0 / 20 * pi / 180) * 180 / pi, 1e-6);
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_NUMSTEPS), 360);
    diff = std::fabs(ctrl_double(opt, PHASEOPT_BESTPHASE) - want);
    EXPECT_LE(std::min(diff, 2 * pi - diff), 2 * pi / 360 + 1e-9);
}

TEST_F(PhaseOptimizePanel, BatchWithoutAPeakListIsRefused)
{
    phased_pair();
    PopupResponder popups;
    // No peak list hook is set, so Batch refuses with a popup, draws nothing and leaves CSV and
    // Apply dimmed.
    commit(PHASEOPT_BATCHCAL2);
    EXPECT_EQ(popups.last().title, "Peaklist Error");
    EXPECT_EQ(popups.last().text,
              "There must be an active peaklist inorder to do batch processing. Exiting.");
    EXPECT_TRUE(plots(PHASEOPT_GRAPH2).empty());
    EXPECT_TRUE(dimmed(PHASEOPT_CSV));
    EXPECT_TRUE(dimmed(PHASEOPT_APPLYPHASE));
}

TEST_F(PhaseOptimizePanel, BatchPlotsEveryPeakAndApplyCloseAppliesAtOnce)
{
    const SyntheticChirp c = phased_pair();
    std::vector<double> freqs;
    for (const ChirpLine& l : c.lines)
        freqs.push_back(c.bin_of(l.freq) * c.bin_width());
    // The peak list is the lines' bin frequencies, in order, so the batch curve's x values must
    // equal them exactly.
    phase_optimize_hooks().peak_frequencies = [&] { return freqs; };
    set_range(0, 359, 360);
    display_panel(opt);
    // Apply & Close on, so a batch applies its result at once and hides the panel.
    set_ctrl_val(opt, PHASEOPT_APPLYCLOSE, 1);
    // Reprocessing is the phasing panel's business; apodised first here, so none.
    set_ctrl_val(phase, PHASE_APODFIRST, 1);
    // An empty roll-correction window (the higher m/z first), so the applied values stand.
    set_ctrl_val(opt, PHASEOPT_BEGINMZ, 700);
    set_ctrl_val(opt, PHASEOPT_ENDMZ, 300);
    ScanParams& sp = panels[phased_data].spectrum;
    const std::vector<float> before = sp.data;

    PopupResponder popups;
    commit(PHASEOPT_BATCHCAL2);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    ASSERT_EQ(plots(PHASEOPT_GRAPH2).size(), 1u);
    std::vector<double> x, y;
    // The handle of the batch curve is read from GRAPH2HAN, where the batch stored it.
    ASSERT_EQ(graph_get_plot_data(opt, PHASEOPT_GRAPH2, ctrl_int(opt, PHASEOPT_GRAPH2HAN), x, y),
              0);
    ASSERT_EQ(x, freqs);
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        const double want =
            std::fmod(std::fmod(chirp_phase(freqs[i], c.model), 2 * pi) + 2 * pi, 2 * pi);
        const double diff = std::fabs(y[i] - want);
        EXPECT_LE(std::min(diff, 2 * pi - diff), 2 * pi / 360 + 1e-9) << i;
    }
    EXPECT_FALSE(dimmed(PHASEOPT_CSV));
    // Applied at once (the phase array of zeros rotates nothing: the data are the real half)
    // and the panel closed.
    EXPECT_FALSE(shown(opt));
    ASSERT_EQ(sp.phase.size(), std::size_t(sp.points));
    EXPECT_EQ(sp.data[10], sp.real[10]);
    EXPECT_NE(sp.data, before);
}

TEST_F(PhaseOptimizePanel, ApplyRefusesWithoutAWholePhaseArray)
{
    phased_pair();
    ScanParams& sp = panels[phased_data].spectrum;
    // A phase array one point short: Apply refuses with a popup and leaves the data alone.
    sp.phase.assign(std::size_t(sp.points) - 1, 0.0);
    const std::vector<float> before = sp.data;
    PopupResponder popups;
    commit(PHASEOPT_APPLYPHASE);
    ASSERT_FALSE(popups.log().empty());
    EXPECT_EQ(sp.data, before);
}

TEST_F(PhaseOptimizePanel, ApplyRefusesComplexDivisionBeforeTheInverseTransform)
{
    phased_pair();
    ScanParams& sp = panels[phased_data].spectrum;
    sp.phase.assign(std::size_t(sp.points), 0.0);
    set_ctrl_val(phase, PHASE_APODFIRST, 0);
    // Processing setting 3 with apodisation not first: Apply refuses with a popup, opens no graph
    // popup and keeps the halves.
    set_ctrl_val(phase, PHASE_PROCESS, 3);
    const std::vector<float> real = sp.real;
    PopupResponder popups;
    commit(PHASEOPT_APPLYPHASE);
    ASSERT_FALSE(popups.log().empty());
    EXPECT_TRUE(graph_popups.empty());
    EXPECT_EQ(sp.real, real);  // the halves are still there
}

TEST_F(PhaseOptimizePanel, BatchCurveIsSavedAsCsv)
{
    const double x[] = {150000, 205777.5, 261555.125};
    const double y[] = {0.5, 6.25, -1.0000004};
    // A three-point curve drawn by hand, its handle stored where the save callback looks for the
    // batch curve.
    const int plot = graph_plot_xy(opt, PHASEOPT_GRAPH2, x, y, 3, 0x0000FF);
    set_ctrl_val(opt, PHASEOPT_GRAPH2HAN, plot);
    const std::string out = (dir / "batch.csv").string();
    PopupResponder popups;
    popups.file(out, 2);
    SavePhaseSingle_Callback(opt, PHASEOPT_CSV, EVENT_COMMIT, nullptr, 0, 0);
    // The written CSV must match the stored fixture byte for byte.
    EXPECT_EQ(read_text(out), read_text(std::string(TAVIX_FIXTURES) + "/phase/batch_curve.csv"));

    // Without a chosen file nothing is written.
    std::filesystem::remove(out);
    popups.file_cancel();
    SavePhaseSingle_Callback(opt, PHASEOPT_CSV, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PhaseOptimizePanel, ManualExciteIsOnOnlyAfterDone)
{
    display_panel(opt);
    set_ctrl_val(opt, PHASEOPT_MANEXCITE, 1);
    // Switching Manual Excite on hides this panel and shows the manual-excite panel; the switch
    // reads 0 until Done is pressed.
    ManExcite_callback(opt, PHASEOPT_MANEXCITE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(shown(opt));
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_MANEXCITE), 0);
    const int me = mexcite_panel_handle();
    EXPECT_TRUE(shown(me));
    // Cancel brings the optimise panel back with the switch off, and no manual excitation values
    // can be read.
    MECancel_callback(me, MEXCITE_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(shown(me));
    EXPECT_TRUE(shown(opt));
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_MANEXCITE), 0);
    ManualExcite v;
    EXPECT_FALSE(read_manual_excite(v));

    set_ctrl_val(opt, PHASEOPT_MANEXCITE, 1);
    ManExcite_callback(opt, PHASEOPT_MANEXCITE, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(me, MEXCITE_SWEEP, 52.5);
    set_ctrl_val(me, MEXCITE_CENTER, 1234);
    // Done stores the sweep and centre, shows the optimise panel again and leaves the switch on.
    MEDone_callback(me, MEXCITE_DONE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(shown(opt));
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_MANEXCITE), 1);
    ASSERT_TRUE(read_manual_excite(v));
    EXPECT_EQ(v.sweep_rate, 52.5);
    EXPECT_EQ(v.center, 1234);
}

TEST_F(PhaseOptimizePanel, ManualPanelOptimizeOpensThePanel)
{
    // The manual phase panel's Optimize goes through this hook, here wired to show the optimise
    // panel.
    manual_phase_hooks().optimize_from_manual_panel = [] { show_phase_optimize_panel(false); };
    display_panel(mphase);
    ManualPhase_Callback(mphase, MPHASE_OPTIMIZE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(shown(mphase));
    EXPECT_TRUE(shown(opt));
    EXPECT_TRUE(dimmed(PHASEOPT_APPLYPHASE));
    // CANCEL2 reads 0 when the panel opens and 1 after Cancel hides it.
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_CANCEL2), 0);
    commit(PHASEOPT_CANCEL);
    EXPECT_FALSE(shown(opt));
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_CANCEL2), 1);
}
