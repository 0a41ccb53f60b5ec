// A pair phased with Go as a user meets it: the spectrum's view after the run, saving it as a
// processed SED file, reopening that file (its band, its absorption values, its stored phase
// applied alone) and saving it again. Synthetic chirp files give the truth.
#include "phasing_pair_fixture.h"

#include "datafiles/ui/save_commands.h"
#include "panels/batchphaseseek.h"
#include "panels/phaseseek.h"
#include "phase/manual_phase.h"
#include "platform/ui/controls.h"
#include "platform/ui/graph.h"
#include "shell/cursor_readouts.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

class PhasedPairFiles : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        // The fixture clears the table's hooks: connect the phasing again as the program does.
        connect_phase();
        set_ctrl_val(phase, PHASE_PROCESSEXCITE, 0);
    }

    // Opens `path` for phasing on its own and phases it with Go.
    void phase_single(const std::string& path)
    {
        ASSERT_EQ(PhaseTAVIXSingle(path, 1, 1, 0), phasing_loaded);
        ASSERT_EQ(go(), phasing_done);
        ASSERT_TRUE(record_in_use(phased_data));
        ASSERT_EQ(active_panel, phased_data);
    }

    // File > Save As > Halvoran SED File into `name`; its path.
    std::string save_sed(PopupResponder& popups, const std::string& name)
    {
        std::string out = (dir / name).string();
        popups.file(out);
        SaveasTAVIX_SEDFT();
        return out;
    }

    void close_all()
    {
        PopupResponder quiet;
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use) {
                set_active_entry(i);
                Close_Active_Spectrum();
            }
        phased_data = partner_data = -1;
        phasing_mode = 0;
    }

    // The file's text before its first block.
    static std::string header_of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        return all.substr(0, all.find("Real Data:"));
    }

    static int count_of(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }

    static std::string axis_title(int entry)
    {
        std::string label;
        graph_get_axis_label(panels[entry].graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
        return label;
    }

    static void axis_range(int entry, double& lo, double& hi)
    {
        graph_get_axis_range(panels[entry].graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
    }

    // Every graph cursor of the entry's window inside its x range, and the readouts computed
    // from where they stand.
    static void expect_readouts_of_the_view(int entry)
    {
        const int gp = panels[entry].graph_panel;
        double lo = 0, hi = 0;
        axis_range(entry, lo, hi);
        double x[3] = {0, 0, 0};
        for (int c = 1; c <= 3; ++c) {
            double y = 0;
            graph_get_cursor(gp, PLOTPANEL_GRAPH, c, x[c - 1], y);
            EXPECT_GE(x[c - 1], std::min(lo, hi)) << "cursor " << c;
            EXPECT_LE(x[c - 1], std::max(lo, hi)) << "cursor " << c;
        }
        std::string zoom, resolving;
        get_ctrl_val(gp, PLOTPANEL_ZOOM, zoom);
        get_ctrl_val(gp, PLOTPANEL_RESOLUTION, resolving);
        const CursorReadouts expected = cursor_readouts(x[0], x[1], x[2], 0);
        EXPECT_EQ(zoom, expected.zoom);
        EXPECT_EQ(resolving, expected.resolving_power);
    }
};

}  // namespace

TEST_F(PhasedPairFiles, GoShowsTheSpectrumInMzWithReadoutsOfThatView)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    PopupResponder popups;
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", c), 1, 1, 0), phasing_loaded);
    const int e = phased_data;
    // Cursors placed in the transient's time view, well inside what the m/z axis will span.
    const int gp = panels[e].graph_panel;
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, 2.0, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 4.0, 0);
    EXPECT_EQ(axis_title(e), "Time (msec)");

    ASSERT_EQ(go(), phasing_done);
    EXPECT_EQ(panels[e].axis_mode, AXIS_MASS);
    EXPECT_NE(axis_title(e), "Time (msec)");
    // The whole spectrum: from the highest m/z (lowest frequency) down to the lowest.
    double lo = 0, hi = 0;
    axis_range(e, lo, hi);
    double f[2] = {c.bin_width(), c.bandwidth}, mz[2] = {0, 0};
    Freq_tomass(f, mz, 2, panels[e].spectrum);
    EXPECT_LT(std::min(lo, hi), mz[1] * 1.01);
    expect_readouts_of_the_view(e);
}

TEST_F(PhasedPairFiles, APhasedPairSavesAndReopensShowingTheSameSpectrumOverItsBand)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    PopupResponder popups;
    phase_single(write("run.dat", c));
    const ScanParams& phased = panels[phased_data].spectrum;
    const int m = phased.points;
    ASSERT_EQ(m, c.points / 2);
    const std::vector<float> shown = phased.data;
    // Go found the truth: every line is an upright absorption peak.
    for (const ChirpLine& line : c.lines)
        ASSERT_GT(shown[std::size_t(c.bin_of(line.freq))], 0.0f) << line.freq;

    const std::size_t before = popups.log().size();
    const std::string saved = save_sed(popups, "run.ftd");
    ASSERT_EQ(popups.log().size(), before + 1) << popups.last().text;  // the file dialog only
    ASSERT_TRUE(std::filesystem::exists(saved));

    close_all();
    ASSERT_EQ(open_spectrum_path(tavix_opener(), saved, parent), 0) << popups.last().text;
    ASSERT_EQ(open_entries(), 2);
    ASSERT_TRUE(record_in_use(phased_data));
    const ScanParams& back = panels[phased_data].spectrum;
    ASSERT_EQ(back.points, m);
    ASSERT_EQ(back.data.size(), shown.size());
    double worst = 0, largest = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        worst = std::max(worst, double(std::fabs(back.data[i] - shown[i])));
        largest = std::max(largest, double(std::fabs(shown[i])));
    }
    EXPECT_LE(worst, 1e-6 * largest);
    for (const ChirpLine& line : c.lines)
        EXPECT_GT(back.data[std::size_t(c.bin_of(line.freq))], 0.0f) << line.freq;

    // Both windows show the excited band, 100 to 600 kHz, in m/z (the home range in points).
    const double df = back.bandwidth / m;
    for (const int e : {phased_data, partner_data}) {
        EXPECT_EQ(panels[e].axis_mode, AXIS_MASS);
        EXPECT_NEAR(panels[e].home_min, 100000.0 / df, 2.0);
        EXPECT_NEAR(panels[e].home_max, 600000.0 / df, 2.0);
        // The range cursors start afresh at a third and two thirds of the band, with readouts
        // of the m/z view.
        double lo = 0, hi = 0, x1 = 0, x2 = 0, y = 0;
        axis_range(e, lo, hi);
        graph_get_cursor(panels[e].graph_panel, PLOTPANEL_GRAPH, 1, x1, y);
        graph_get_cursor(panels[e].graph_panel, PLOTPANEL_GRAPH, 2, x2, y);
        const double third = (std::max(lo, hi) - std::min(lo, hi)) / 3;
        EXPECT_NEAR(x1, std::min(lo, hi) + third, 1e-6 * third) << e;
        EXPECT_NEAR(x2, std::min(lo, hi) + 2 * third, 1e-6 * third) << e;
        expect_readouts_of_the_view(e);
    }
}

TEST_F(PhasedPairFiles, ResavingAProcessedFileKeepsOneCopyOfEveryRewrittenLine)
{
    // A version 3 source: its storage-mode line follows "Data Parameters:".
    const std::string v4 = write("run.dat", standard_chirp(1 << 12), "Data Parameters:\n");
    std::string text;
    {
        std::ifstream in(v4, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text.replace(0, text.find('\n'), "TAVIX Data File v3");
    const std::string v3 = (dir / "run3.dat").string();
    {
        std::ofstream out(v3, std::ios::binary);
        out << text;
    }

    for (const std::string& source : {v4, v3}) {
        SCOPED_TRACE(source);
        close_all();
        PopupResponder popups;
        phase_single(source);
        const std::string first = save_sed(popups, "first.ftd");
        close_all();
        ASSERT_EQ(open_spectrum_path(tavix_opener(), first, parent), 0) << popups.last().text;
        set_active_entry(phased_data);
        const std::string second = save_sed(popups, "second.ftd");
        close_all();
        ASSERT_EQ(open_spectrum_path(tavix_opener(), second, parent), 0) << popups.last().text;
        set_active_entry(phased_data);
        const std::string third = save_sed(popups, "third.ftd");

        const std::string h1 = header_of(first), h2 = header_of(second), h3 = header_of(third);
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(h2, h3);
        for (const char* key : {"Phased_Zero=", "Phased_First=", "Phased_Intercept=", "DOMAIN=",
                                "Phased_Datacount=", "Storage Type:", "Collection Mode:"})
            EXPECT_EQ(count_of(h3, key), 1) << key;
        EXPECT_EQ(count_of(h3, "Data Storage Mode:"), source == v3 ? 1 : 0);
        close_all();
    }
}

TEST_F(PhasedPairFiles, AStoredPhaseIsAppliedAloneAndThePanelShowsTheTermsInForce)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    PopupResponder popups;
    phase_single(write("run.dat", c));
    // A stored phase of its own: the saved halves re-phased by a known zero order.
    const std::string saved = save_sed(popups, "run.ftd");
    close_all();
    ASSERT_EQ(open_spectrum_path(tavix_opener(), saved, parent), 0);
    const std::vector<float> fresh = panels[phased_data].spectrum.data;

    // Manual phasing with a chirp's second-order term applied from the calculator.
    set_ctrl_val(mphase, MPHASE_ACALC, 2.09e-8);
    set_ctrl_val(mphase, MPHASE_BCALC, 0.0125);
    set_ctrl_val(mphase, MPHASE_CCALC, 0.3);
    call_ctrl_callback(mphase, MPHASE_APPLYPHASE, EVENT_COMMIT, 0, 0);
    // The knobs show the terms in force, not 0.000.
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_SECOND), 2.09, 1e-9);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_EXP_2), -8);
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_FIRST), 1.25, 1e-9);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_EXP), -2);
    EXPECT_NEAR(panels[phased_data].spectrum.phase_second, 2.09e-8, 1e-20);
    EXPECT_NEAR(panels[phased_data].spectrum.phase_first, 0.0125, 1e-15);
    EXPECT_NE(panels[phased_data].spectrum.data, fresh);

    // Opening the file again applies its own terms only: the same values as the first time.
    close_all();
    ASSERT_EQ(open_spectrum_path(tavix_opener(), saved, parent), 0);
    EXPECT_EQ(panels[phased_data].spectrum.data, fresh);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_SECOND), 0.0);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_A), 0.0);
    EXPECT_EQ(panels[phased_data].spectrum.phase_second, 0.0);
    for (const ChirpLine& line : c.lines)
        EXPECT_GT(panels[phased_data].spectrum.data[std::size_t(c.bin_of(line.freq))], 0.0f);
}

TEST_F(PhasedPairFiles, ProcessGivesTheCursorsReadoutsOfTheMzView)
{
    // A transient opened and processed as usual (no phasing).
    const std::string path = write("plain.dat", standard_chirp(1 << 12));
    PopupResponder popups;
    ASSERT_EQ(open_spectrum_path(tavix_opener(), path, parent), 0);
    const int e = active_panel;
    ASSERT_EQ(panels[e].axis_mode, AXIS_TIME);
    // Times that are also plausible m/z values of the spectrum to come.
    double lo = 0, hi = 0;
    const int gp = panels[e].graph_panel;
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, 1.0, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 1.5, 0);
    ASSERT_EQ(process_current_spectrum(), 0);
    ASSERT_EQ(panels[e].axis_mode, AXIS_MASS);
    axis_range(e, lo, hi);
    double x1 = 0, y = 0;
    graph_get_cursor(gp, PLOTPANEL_GRAPH, 1, x1, y);
    EXPECT_NE(x1, 1.0);
    expect_readouts_of_the_view(e);
}

// What each field is read as is what its label says; the two Go buttons say which is which.
TEST_F(PhasedPairFiles, FieldsAreLabelledAsTheyAreRead)
{
    auto label = [](int panel, int control) {
        std::string text;
        get_ctrl_attr(panel, control, ATTR_LABEL_TEXT, text);
        return text;
    };
    const int ps = load_panel(0, "batchphaseseek.uir", BATCH_PS);
    const int ps2 = load_panel(0, "batchphaseseek.uir", BATCH_PS2);
    const int ps3 = load_panel(0, "batchphaseseek.uir", BATCH_PS3);
    const int seeker = load_panel(0, "phaseseek.uir", PHASESEEK);
    ASSERT_GT(ps, 0);
    ASSERT_GT(ps2, 0);
    ASSERT_GT(ps3, 0);
    ASSERT_GT(seeker, 0);
    // The third panel is read exactly as the second: long and short excitation times, upper
    // and lower delays in ms, frequencies in kHz.
    const std::pair<int, const char*> third[] = {
        {2, "Long Ex Time (ms)"},
        {7, "Short Ex Time (ms)"},
        {13, "Upper Delay (ms)"},
        {14, "Final Excite Frequency (KHz)"},
        {15, "Initial Excite Frequency (KHz)"},
        {17, "Lower Delay (ms)"},
    };
    for (const auto& [id, text] : third)
        EXPECT_EQ(label(ps3, id), text) << id;
    // The fit parameter: a multiple of the noise on the first panel, of the largest magnitude
    // on the others and on the seeker (labelled "max magnitude").
    EXPECT_NE(label(ps, BATCH_PS_FIT).find("noise"), std::string::npos);
    for (const auto& [panel, control] :
         {std::pair{ps2, int(BATCH_PS2_FIT)}, std::pair{ps3, int(BATCH_PS3_FIT)},
          std::pair{seeker, int(PHASESEEK_FIT)}})
        EXPECT_NE(label(panel, control).find("max mag"), std::string::npos);
    for (const int p : {ps, ps2, ps3, seeker})
        discard_panel(p);

    std::string go_tip, go2_tip;
    get_ctrl_attr(phase, PHASE_GO, ATTR_TOOLTIP_TEXT, go_tip);
    get_ctrl_attr(phase, PHASE_GO2, ATTR_TOOLTIP_TEXT, go2_tip);
    EXPECT_EQ(label(phase, PHASE_GO), label(phase, PHASE_GO2));
    EXPECT_NE(go_tip.find("with the extra point"), std::string::npos) << go_tip;
    EXPECT_NE(go2_tip.find("without the extra point"), std::string::npos) << go2_tip;
}
