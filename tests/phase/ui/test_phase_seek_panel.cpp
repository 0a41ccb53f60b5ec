// The m/z-window run of "Phase every point in spectrum" and the phase seeker on pairs phased by
// Go in offscreen windows: the window's new phase, the numbered pictures, the refusals while a
// search runs, and the seeker's search, optimum, comparison and ".phd" copy.
#include "phasing_pair_fixture.h"

#include "datafiles/conversions.h"
#include "datafiles/tavix_reader.h"
#include "panels/phase_optimize.h"
#include "panels/phaseseek.h"
#include "phase/phase_model.h"
#include "phase/phase_search.h"
#include "phase/ui/phase_optimize_panel.h"
#include "phase/ui/phase_seek_panel.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"

#include <cmath>

namespace {

class PhaseSeekPanel : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        register_phase_optimize_callbacks();
        register_phase_seek_callbacks();
        for (int* handle : {&phaseopt_panel, &mexcite_panel, &phaseseek_panel})
            if (*handle > 0)
                discard_panel(*handle);
        opt = phaseopt_panel_handle();
        seek = phaseseek_panel_handle();
        ASSERT_GT(opt, 0);
        ASSERT_GT(seek, 0);
        phase_optimize_hooks() = {};
        spectrum_table_hooks().refuse_close = refuse_close_of_searched_entry;
        // Opened from PHASEOPT's box, as the user opens it: no result of an earlier search.
        set_ctrl_val(opt, PHASEOPT_PHASESEEK, 1);
        PhaseSeekGo_callback(opt, PHASEOPT_PHASESEEK, EVENT_COMMIT, nullptr, 0, 0);
    }
    void TearDown() override
    {
        phase_optimize_hooks() = {};
        set_ctrl_val(opt, PHASEOPT_MANEXCITE, 0);
        hide_panel(opt);
        hide_panel(seek);
        PhasingPair::TearDown();
    }

    // A pair phased by Go; m/z = 1e8 / f on the phased entry.
    SyntheticChirp phased_pair(int points)
    {
        SyntheticChirp c = standard_chirp(points);
        c.model.shift = 1.0 / c.bandwidth;
        EXPECT_EQ(PhaseTAVIXSingle(write("run.dat", c, "Data Parameters:\n"), 1, 1, 1),
                  phasing_loaded);
        EXPECT_EQ(go(), phasing_done);
        ScanParams& sp = panels[phased_data].spectrum;
        sp.cal_type = 0;
        sp.cal_a = 1e8;
        sp.cal_b = 0;
        sp.trap_voltage = 1;
        return c;
    }

    void set_range(double from_deg, double to_deg, int steps)
    {
        set_ctrl_val(opt, PHASEOPT_INITIALPHASE_D, from_deg);
        set_ctrl_val(opt, PHASEOPT_FINALPHASE_D, to_deg);
        set_ctrl_val(opt, PHASEOPT_NUMSTEPS, steps);
        UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    }
    void all_points(int begin_mz, int end_mz)
    {
        set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 1);
        set_ctrl_val(opt, PHASEOPT_BEGINMZ, begin_mz);
        set_ctrl_val(opt, PHASEOPT_ENDMZ, end_mz);
    }
    void commit_opt(int control)
    {
        OptimizePhaseSingle_Callback(opt, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    void commit_seek(int control)
    {
        PhaseSeek_callback(seek, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    bool dimmed(int panel, int control) const
    {
        int v = 0;
        get_ctrl_attr(panel, control, ATTR_DIMMED, v);
        return v != 0;
    }
    // A seek grid around the chirp's true rate and delay (t_d less the extra point), the cell
    // of the truth at q = 5, p = 10; the window over the whole spectrum.
    void seek_grid_around(const SyntheticChirp& c)
    {
        const ScanParams& sp = panels[phased_data].spectrum;
        const double t = (c.model.delay - c.model.shift) * 1000.0;
        set_ctrl_val(seek, PHASESEEK_LOWERSWEEP, c.model.sweep_rate - 0.05);
        set_ctrl_val(seek, PHASESEEK_UPPERSWEEP, c.model.sweep_rate + 0.05);
        set_ctrl_val(seek, PHASESEEK_SWEEPPTS, 10);
        set_ctrl_val(seek, PHASESEEK_LOWERDELAY, t - 0.002);
        set_ctrl_val(seek, PHASESEEK_UPPERDELAY, t + 0.002);
        set_ctrl_val(seek, PHASESEEK_DELAYPTS, 20);
        set_ctrl_val(seek, PHASESEEK_CENTERPOINT, sp.points / 2);
        set_ctrl_val(seek, PHASESEEK_LOWER, sp.points / 2);
        set_ctrl_val(seek, PHASESEEK_UPPER, sp.points / 2);
        set_ctrl_val(seek, PHASESEEK_INITFREQ, c.model.initial_freq);
        set_ctrl_val(seek, PHASESEEK_FINALFREQ, c.model.final_freq);
        set_ctrl_val(seek, PHASESEEK_INIT_C, 0.0);
    }

    int opt = 0;
    int seek = 0;
};

// On the synthetic chirp the window rotated by the new phase array has every absorption peak
// positive and within 2 % of its magnitude; the rest of the array stays 0.
TEST_F(PhaseSeekPanel, MzWindowRunPhasesEveryPeakOfTheWindow)
{
    SyntheticChirp c = phased_pair(1 << 17);
    set_range(0, 359, 360);
    all_points(180, 700);
    set_ctrl_val(opt, PHASEOPT_ADAPTIVE, 1);
    set_ctrl_val(opt, PHASEOPT_SHORTCUT, 1);
    set_ctrl_val(opt, PHASEOPT_SILENT, 1);
    PopupResponder popups;
    commit_opt(PHASEOPT_BATCHCAL2);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_FALSE(dimmed(opt, PHASEOPT_APPLYPHASE));
    EXPECT_FALSE(dimmed(opt, PHASEOPT_SLOPE));
    EXPECT_NE(ctrl_double(opt, PHASEOPT_SLOPE), 0);
    EXPECT_GT(ctrl_double(opt, PHASEOPT_MAXABUN), 0);
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_PEAKS), 72);  // the shortcut's second pass
    bool alternate = false;
    for (const std::string& line : console_lines())
        alternate = alternate || line.find("use alternate method") != std::string::npos;
    EXPECT_TRUE(alternate);

    const ScanParams& sp = panels[phased_data].spectrum;
    ASSERT_EQ(sp.phase.size(), std::size_t(sp.points));
    const int start = int(std::lround(SMass_toPt(700, sp)));
    const int end = int(std::lround(SMass_toPt(180, sp)));
    EXPECT_EQ(sp.phase[std::size_t(start - 1)], 0);
    EXPECT_EQ(sp.phase[std::size_t(end)], 0);
    EXPECT_NE(sp.phase[std::size_t(start)], 0);
    for (const ChirpLine& line : c.lines) {
        const auto k = std::size_t(c.bin_of(line.freq));
        const double a = absorption_value(sp.real[k], sp.imag[k], sp.phase[k]);
        const double mag = std::hypot(double(sp.real[k]), double(sp.imag[k]));
        EXPECT_GT(a, 0.98 * mag) << line.freq;
    }
}

// With pictures, each angle of a pass is saved as base_000j.bmp; the TALK panel goes with the
// run. Without halves the run says so and leaves the phase array alone.
TEST_F(PhaseSeekPanel, MzWindowPicturesAndAnEntryWithoutHalves)
{
    phased_pair(1 << 12);
    set_range(0, 350, 12);
    all_points(180, 700);
    set_ctrl_val(opt, PHASEOPT_SAVEBMP, 1);
    set_ctrl_val(opt, PHASEOPT_VISUALIZE, 1);
    set_ctrl_val(opt, PHASEOPT_VISUALIZE2, 1);
    {
        PopupResponder popups;
        popups.file((dir / "scan").string(), VAL_NEW_FILE_SELECTED);
        commit_opt(PHASEOPT_BATCHCAL2);
        EXPECT_EQ(popups.count("Store each phase iteration to file"), 1);
    }
    for (int j = 0; j < 12; ++j)
        EXPECT_TRUE(std::filesystem::exists(dir / mz_picture_name("scan", j))) << j;
    EXPECT_FALSE(std::filesystem::exists(dir / "scan_0012.bmp"));
    EXPECT_EQ(talk_panel, 0);
    // The final fit, in green, on all three graphs; the new phase beside it on GRAPH2.
    for (int g : {PHASEOPT_GRAPH, PHASEOPT_GRAPH2, PHASEOPT_GRAPH3}) {
        std::vector<int> handles;
        graph_get_plot_handles(opt, g, handles);
        ASSERT_EQ(handles.size(), g == PHASEOPT_GRAPH2 ? 2u : 1u) << g;
        int colour = 0;
        graph_get_plot_color(opt, g, handles[0], colour);
        EXPECT_EQ(colour, 0x00FF00) << g;
    }

    ScanParams& sp = panels[phased_data].spectrum;
    sp.real.clear();
    sp.imag.clear();
    sp.phase.assign(std::size_t(sp.points), 0.5);
    PopupResponder popups;
    commit_opt(PHASEOPT_BATCHCAL2);
    EXPECT_EQ(popups.count("no real and imaginary halves"), 1);
    EXPECT_EQ(sp.phase, std::vector<double>(std::size_t(sp.points), 0.5));
}

TEST_F(PhaseSeekPanel, PhaseSeekBoxOpensTheSeeker)
{
    display_panel(opt);
    set_ctrl_val(seek, PHASESEEK_OPTSWEEP, 5.0);
    set_ctrl_val(seek, PHASESEEK_MAXSCORE, 7.0);
    set_ctrl_val(opt, PHASEOPT_PHASESEEK, 1);
    PhaseSeekGo_callback(opt, PHASEOPT_PHASESEEK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(shown(opt));
    EXPECT_TRUE(shown(seek));
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_PHASESEEK), 0);
    EXPECT_EQ(ctrl_double(seek, PHASESEEK_OPTSWEEP), 0);
    EXPECT_EQ(ctrl_double(seek, PHASESEEK_MAXSCORE), 0);
}

// Opened on a phased file, the seeker starts from that file's chirp (its script here), keeping
// the spans of its grid and fitting the window to the excited band.
TEST_F(PhaseSeekPanel, PhaseSeekBoxFillsTheFieldsFromThePhasedFilesChirp)
{
    const SyntheticChirp c = phased_pair(1 << 14);
    const double sweep_span =
        ctrl_double(seek, PHASESEEK_UPPERSWEEP) - ctrl_double(seek, PHASESEEK_LOWERSWEEP);
    const double delay_span =
        ctrl_double(seek, PHASESEEK_UPPERDELAY) - ctrl_double(seek, PHASESEEK_LOWERDELAY);
    set_ctrl_val(opt, PHASEOPT_PHASESEEK, 1);
    PhaseSeekGo_callback(opt, PHASEOPT_PHASESEEK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(ctrl_double(seek, PHASESEEK_INITFREQ), c.model.initial_freq);
    EXPECT_DOUBLE_EQ(ctrl_double(seek, PHASESEEK_FINALFREQ), c.model.final_freq);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_LOWERSWEEP), c.model.sweep_rate - sweep_span / 2, 1e-9);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_UPPERSWEEP), c.model.sweep_rate + sweep_span / 2, 1e-9);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_LOWERDELAY), 1000 * c.model.delay - delay_span / 2,
                1e-9);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_UPPERDELAY), 1000 * c.model.delay + delay_span / 2,
                1e-9);
    // 100 to 600 kHz at 1 MHz / 8192 Hz per point: points 819 to 4916.
    const int centre = ctrl_int(seek, PHASESEEK_CENTERPOINT);
    EXPECT_EQ(centre - ctrl_int(seek, PHASESEEK_LOWER), 819);
    EXPECT_EQ(centre + ctrl_int(seek, PHASESEEK_UPPER), 4916);
}

// The grid finds the cell of the chirp's rate and delay; Display draws it and Save writes a
// ".phd" copy whose block reads back with the values shown (the whole part of INIT_C).
TEST_F(PhaseSeekPanel, SeekFindsShowsAndSavesTheOptimum)
{
    SyntheticChirp c = standard_chirp(1 << 15);
    c.model.constant = 0;
    c.model.shift = 1.0 / c.bandwidth;
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", c, "Data Parameters:\n"), 1, 1, 1), phasing_loaded);
    ASSERT_EQ(go(), phasing_done);
    const std::string path = panels[phased_data].spectrum.path;
    seek_grid_around(c);
    PopupResponder popups;
    commit_seek(PHASESEEK_SAVE);  // nothing found yet
    EXPECT_EQ(popups.count("There is no optimum yet"), 1);
    EXPECT_FALSE(std::filesystem::exists(path + ".phd"));

    commit_seek(PHASESEEK_GO);
    EXPECT_EQ(ctrl_int(seek, PHASESEEK_PROGRESS), 231);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_OPTSWEEP), c.model.sweep_rate, 0.005);
    EXPECT_NEAR(ctrl_double(seek, PHASESEEK_OPTDELAY), (c.model.delay - c.model.shift) * 1000,
                0.0001);
    EXPECT_GT(ctrl_double(seek, PHASESEEK_MAXSCORE), 0);
    EXPECT_TRUE(dimmed(seek, PHASESEEK_STOP));
    EXPECT_FALSE(dimmed(seek, PHASESEEK_DISPLAY));
    EXPECT_TRUE(dimmed(seek, PHASESEEK_SAVE));

    commit_seek(PHASESEEK_DISPLAY);
    std::vector<int> handles;
    graph_get_plot_handles(seek, PHASESEEK_GRAPH, handles);
    EXPECT_EQ(handles.size(), 1u);
    EXPECT_FALSE(dimmed(seek, PHASESEEK_SAVE));

    set_ctrl_val(seek, PHASESEEK_INIT_C, 45.7);
    popups.clear_log();
    commit_seek(PHASESEEK_SAVE);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_TRUE(dimmed(seek, PHASESEEK_SAVE));
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(path + ".phd", &rec), 0);
    EXPECT_EQ(rec.phase_params, 1);
    EXPECT_NEAR(rec.sweep_rate, ctrl_double(seek, PHASESEEK_OPTSWEEP), 1e-12);
    EXPECT_NEAR(rec.delay, ctrl_double(seek, PHASESEEK_OPTDELAY) / 1000, 1e-15);
    EXPECT_NEAR(rec.opt_constant, ctrl_double(seek, PHASESEEK_OPTCTERM), 1e-12);
    EXPECT_EQ(rec.init_constant, 45);
    EXPECT_EQ(rec.final_freq, c.model.final_freq);
    EXPECT_EQ(rec.init_freq, c.model.initial_freq);
    EXPECT_EQ(rec.use_delay_f, 0);
    EXPECT_EQ(rec.detect_bw, c.bandwidth);
}

// A window reaching outside the spectrum is refused and nothing changes; a Halt with nothing
// found leaves Save refused; the comparison draws two curves.
TEST_F(PhaseSeekPanel, RefusalsAndTheComparison)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    c.model.shift = 1.0 / c.bandwidth;
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", c, "Data Parameters:\n"), 1, 1, 1), phasing_loaded);
    ASSERT_EQ(go(), phasing_done);
    seek_grid_around(c);
    set_ctrl_val(seek, PHASESEEK_UPPER, panels[phased_data].spectrum.points);
    set_ctrl_val(seek, PHASESEEK_MAXSCORE, 3.0);
    PopupResponder popups;
    commit_seek(PHASESEEK_GO);
    EXPECT_EQ(popups.count("must lie inside"), 1);
    EXPECT_EQ(ctrl_double(seek, PHASESEEK_MAXSCORE), 3.0);

    seek_grid_around(c);
    commit_seek(PHASESEEK_STOP);
    EXPECT_FALSE(dimmed(seek, PHASESEEK_SAVE));  // TAVIX data
    popups.clear_log();
    commit_seek(PHASESEEK_SAVE);
    EXPECT_EQ(popups.count("There is no optimum yet"), 1);

    set_ctrl_val(seek, PHASESEEK_PLOTPHASE, 1);
    popups.clear_log();
    commit_seek(PHASESEEK_GO);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    std::vector<int> handles;
    graph_get_plot_handles(seek, PHASESEEK_GRAPH, handles);
    ASSERT_EQ(handles.size(), 2u);
    std::vector<double> x, model, cumulative;
    graph_get_plot_data(seek, PHASESEEK_GRAPH, handles[0], x, model);
    graph_get_plot_data(seek, PHASESEEK_GRAPH, handles[1], x, cumulative);
    ASSERT_FALSE(model.empty());
    EXPECT_NEAR(cumulative[0] - model[0], 1.0, 1e-9);
}

// While a search processes events, a second Go, PHASEOPT's searches, File > Close of the entry
// under search and a phasing load are refused; the first search ends normally.
TEST_F(PhaseSeekPanel, NothingStartsOrClosesUnderARunningSearch)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    c.model.shift = 1.0 / c.bandwidth;
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", c, "Data Parameters:\n"), 1, 1, 1), phasing_loaded);
    ASSERT_EQ(go(), phasing_done);
    const int entry = phased_data;
    seek_grid_around(c);
    set_ctrl_val(seek, PHASESEEK_SWEEPPTS, 2);
    set_ctrl_val(seek, PHASESEEK_DELAYPTS, 2);
    const std::string other = write("other.dat", c);
    PopupResponder popups;
    bool asked = false;
    ui_post([&] {
        asked = true;
        commit_seek(PHASESEEK_GO);
        commit_opt(PHASEOPT_CALCULATE);
        commit_opt(PHASEOPT_BATCHCAL2);
        set_active_entry(entry);
        EXPECT_EQ(Close_Active_Spectrum(), -1);
        EXPECT_EQ(PhaseTAVIXSingle(other, 1, 1, 0), phasing_load_refused);
    });
    commit_seek(PHASESEEK_GO);
    ASSERT_TRUE(asked);
    EXPECT_EQ(popups.count("The phase seeker is searching"), 3);
    EXPECT_EQ(popups.count("before closing it"), 1);
    EXPECT_EQ(popups.count("before loading another pair"), 1);
    EXPECT_TRUE(record_in_use(entry));
    EXPECT_EQ(phased_data, entry);
    EXPECT_EQ(ctrl_int(seek, PHASESEEK_PROGRESS), 9);
    EXPECT_FALSE(dimmed(seek, PHASESEEK_DISPLAY));
    // Once it has ended, the entry closes.
    set_active_entry(entry);
    EXPECT_EQ(Close_Active_Spectrum(), 0);
}

}  // namespace
