// The phase fixer's panels on real files in offscreen windows: the Phase menu's "Dispersion"
// items, Standard Phase, Batch Calculate with its table and graphs, the small callbacks and the
// unattended queue.
#include "phasing_pair_fixture.h"

#include "datafiles/frequency_file.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/ui/frequency_commands.h"
#include "panels/dadereri.h"
#include "panels/phasefixer.h"
#include "phase/phase_fixer.h"
#include "phase/ui/phase_fixer_panel.h"
#include "platform/ui/graph.h"

#include <cmath>
#include <vector>

namespace {

// A chirp with lines every 5 kHz over its band 100 .. 600 kHz.
SyntheticChirp fixer_chirp(int points = 1 << 15)
{
    SyntheticChirp c = standard_chirp(points);
    c.lines.clear();
    // The fixture's own lines are dropped and replaced by lines from 112 kHz upward every 5 kHz
    // while below 590 kHz: i runs 0 to 95 (587 kHz is the last), so 96 lines, with amplitudes
    // cycling 1.0, 1.25, 1.5, 1.75 as i % 4 goes 0 to 3.
    for (int i = 0; 112000.0 + 5000.0 * i < 590000.0; ++i)
        c.lines.push_back({112000.0 + 5000.0 * i, 1.0 + 0.25 * (i % 4)});
    return c;
}

// Every test works on the fixer panel `fix`, fetched fresh in SetUp on top of the phasing pair
// that PhasingPair prepares.
class PhaseFixerPanel : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        // The fixer panels keep their control values between tests, so any left from an earlier
        // test is discarded and its global handle zeroed before the handle accessor below is asked
        // for the panel again.
        for (int* handle : {&phasefix_panel, &phasefix2_panel})
            if (*handle > 0) {
                discard_panel(*handle);
                *handle = 0;
            }
        fix = phasefix_panel_handle();
        ASSERT_GT(fix, 0);
        // Frequency files are written through this hook; pointing it at the real writer lets the
        // queue tests find the .hfd files on disk.
        phase_fixer_hooks().save_frequency_file = save_frequency_data_file;
    }
    void TearDown() override
    {
        // Only hidden here; the next SetUp discards them.
        for (const int p : {phasefix_panel, phasefix2_panel})
            if (p > 0)
                hide_panel(p);
        PhasingPair::TearDown();
    }

    // Commits Standard Phase as a click would; a panel of 0 means `fix`, so the same helper also
    // drives the second panel. The callback's return is passed back, 0 on success in these tests.
    int standard(int panel = 0)
    {
        return StandardPhaseSingle_Callback(panel ? panel : fix, PHASEFIX_STANDARD, EVENT_COMMIT,
                                            nullptr, 0, 0);
    }
    // Commits Batch Calculate the same way; the tests see 0 when it runs and -1 when the section
    // settings are refused.
    int batch(int panel = 0)
    {
        return PhaseFixBatch_Callback(panel ? panel : fix, PHASEFIX_BATCHCAL, EVENT_COMMIT, nullptr,
                                      0, 0);
    }
    bool visible(int control, int panel = 0) const
    {
        int v = 0;
        get_ctrl_attr(panel ? panel : fix, control, ATTR_VISIBLE, v);
        return v != 0;
    }
    bool dimmed(int control) const
    {
        int v = 0;
        get_ctrl_attr(fix, control, ATTR_DIMMED, v);
        return v != 0;
    }
    int rows() const
    {
        int n = 0;
        get_num_table_rows(fix, PHASEFIX_RESULTS, n);
        return n;
    }
    // Counts the plots currently on a graph control of `fix`, so an emptied graph reads 0.
    int plots(int control) const
    {
        std::vector<int> handles;
        graph_get_plot_handles(fix, control, handles);
        return int(handles.size());
    }

    int fix = 0;
};

}  // namespace

TEST_F(PhaseFixerPanel, DispersionOpensStandardPhaseAndBatchCalculate)
{
    const SyntheticChirp c = fixer_chirp();
    const std::string file = write("fix.dat", c);
    PopupResponder popups;
    popups.file(file);
    // Phase > Dispersion; the responder answers its file dialog with `file`, which opens one entry
    // as the phased data and shows the fixer panel.
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_PHASEFIX, nullptr, 0);
    ASSERT_EQ(open_entries(), 1);
    ASSERT_TRUE(record_in_use(phased_data));
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_TRUE(shown(fix));
    // The band on the grid the standard phasing will make, 2 bandwidth / points Hz apart.
    const double df = 2.0 * c.bandwidth / c.points;
    EXPECT_DOUBLE_EQ(ctrl_double(fix, PHASEFIX_LOWFREQ), 100.0);
    EXPECT_DOUBLE_EQ(ctrl_double(fix, PHASEFIX_HIGHFREQ), 600.0);
    // The band's ends are rounded outward to whole grid points, floor at the low end and ceil at
    // the high end, and the phasing width is their difference.
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_INITPT), int(std::floor(100000 / df)));
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_FINALPT), int(std::ceil(600000 / df)));
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_PHASEPTS),
              ctrl_int(fix, PHASEFIX_FINALPT) - ctrl_int(fix, PHASEFIX_INITPT));
    // Batch Calculate and its progress indicator stay hidden until a standard phasing has produced
    // a spectrum.
    EXPECT_FALSE(visible(PHASEFIX_BATCHCAL));
    EXPECT_FALSE(visible(PHASEFIX_PROGRESS));
    EXPECT_EQ(rows(), 0);

    EXPECT_EQ(standard(), 0);
    const ScanParams& sp = panels[phased_data].spectrum;
    // A spectrum now, shown against m/z rather than the transient's time axis.
    EXPECT_EQ(sp.domain, domain_frequency_mz);
    EXPECT_EQ(panels[phased_data].axis_mode, AXIS_MASS);
    // One phase value per spectrum point.
    EXPECT_EQ(sp.phase.size(), std::size_t(sp.points));
    EXPECT_TRUE(visible(PHASEFIX_BATCHCAL));
    EXPECT_FALSE(dimmed(PHASEFIX_BATCHCAL));
    EXPECT_TRUE(visible(PHASEFIX_PROGRESS));
    const int gp = panels[phased_data].graph_panel;
    // The zero-order value depends on what the search finds, so only the prefix of the C Term text
    // is checked; A and B are printed with six decimals.
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_CTERM).rfind("C Term ", 0), 0u);
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_CHIRP_A), "A 100.000000");
    EXPECT_EQ(ctrl_string(gp, PLOTPANEL_CHIRP_B), "B 0.002000");

    // Ten sections over the band give one table row each. The width is the band divided by ten,
    // rounded: a span of 1005 points would give lround(100.5) = 101. The first row's centre is
    // half a section in, p0 + span / 20.
    set_ctrl_val(fix, PHASEFIX_SECTIONNUM, 10);
    EXPECT_EQ(batch(), 0);
    ASSERT_EQ(rows(), 10);
    const int p0 = ctrl_int(fix, PHASEFIX_INITPT), p1 = ctrl_int(fix, PHASEFIX_FINALPT);
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_SECTIONWIDTH), int(std::lround((p1 - p0) / 10.0)));
    int centre = 0;
    double freq = 0, angle = 0;
    get_table_cell_val(fix, PHASEFIX_RESULTS, 1, 1, centre);
    get_table_cell_val(fix, PHASEFIX_RESULTS, 2, 1, freq);
    get_table_cell_val(fix, PHASEFIX_RESULTS, 3, 1, angle);
    EXPECT_EQ(centre, int(std::lround(p0 + (p1 - p0) / 20.0)));
    // The table's frequency is the centre point on the spectrum's grid, bandwidth / points Hz
    // apart.
    EXPECT_DOUBLE_EQ(freq, centre * sp.bandwidth / sp.points);
    EXPECT_GT(angle, -3.9);
    EXPECT_EQ(plots(PHASEFIX_DDATA), 2);
    EXPECT_FALSE(dimmed(PHASEFIX_BATCHCAL));
    // For ten sections the progress ends at 9, one less than the count.
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_PROGRESS), 9);
    EXPECT_EQ(active_panel, phased_data);
    // At most one popup, and that is the file dialog.
    EXPECT_TRUE(popups.log().size() <= 1);  // the file dialog only
}

TEST_F(PhaseFixerPanel, RefusedDivisionsLeaveTheTableAndEmptyGraphs)
{
    PopupResponder popups;
    ASSERT_EQ(PhaseFix(write("fix.dat", fixer_chirp())), 0);
    ASSERT_EQ(standard(), 0);
    set_ctrl_val(fix, PHASEFIX_SECTIONNUM, 5);
    ASSERT_EQ(batch(), 0);
    ASSERT_EQ(rows(), 5);
    ASSERT_EQ(plots(PHASEFIX_DDATA), 2);
    // Kept to show that refused runs leave the spectrum untouched.
    const std::vector<float> before = panels[phased_data].spectrum.data;

    struct Refused {
        int sections, width, evenly;
    };
    // Three refused settings: 100000 evenly divided sections; one section of 8192 points set by
    // hand; ten sections of 100000000 points each. Each returns -1, keeps the earlier five rows,
    // empties the DDATA graph and leaves Batch Calculate usable, with no popup.
    for (const Refused& r :
         {Refused{100000, 8192, 1}, Refused{1, 8192, 0}, Refused{10, 100000000, 0}}) {
        set_ctrl_val(fix, PHASEFIX_SECTIONNUM, r.sections);
        set_ctrl_val(fix, PHASEFIX_SECTIONWIDTH, r.width);
        set_ctrl_val(fix, PHASEFIX_DIVIDE, r.evenly);
        EXPECT_EQ(batch(), -1) << r.sections;
        EXPECT_EQ(rows(), 5);
        EXPECT_EQ(plots(PHASEFIX_DDATA), 0);
        EXPECT_FALSE(dimmed(PHASEFIX_BATCHCAL));
    }
    EXPECT_EQ(panels[phased_data].spectrum.data, before);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(PhaseFixerPanel, SmallCallbacks)
{
    // Evenly Divided dims the width, Use Mid Third SN the fit value; Use D clear dims the slope.
    EXPECT_TRUE(dimmed(PHASEFIX_SECTIONWIDTH));
    // The defaults: Evenly Divided is on and Use D is clear.
    EXPECT_TRUE(dimmed(PHASEFIX_DSLOPE));
    // A control to set, its value, the control whose dimming it drives, the expected dimmed state
    // and the callback that reacts. The rows run in order, so each callback sees the value set
    // just before it.
    struct Toggle {
        int control, value, dimmed_control;
        bool want;
        int (*callback)(int, int, int, void*, int, int);
    };
    for (const Toggle& t :
         {Toggle{PHASEFIX_DIVIDE, 0, PHASEFIX_SECTIONWIDTH, false, Divide_callback},
          Toggle{PHASEFIX_DIVIDE, 1, PHASEFIX_SECTIONWIDTH, true, Divide_callback},
          Toggle{PHASEFIX_MIDTHIRD, 1, PHASEFIX_FITVAL, true, MidThird_callback},
          Toggle{PHASEFIX_MIDTHIRD, 0, PHASEFIX_FITVAL, false, MidThird_callback},
          Toggle{PHASEFIX_USEDSLOPE, 1, PHASEFIX_DSLOPE, false, UseD_callback},
          Toggle{PHASEFIX_USEDSLOPE, 0, PHASEFIX_DSLOPE, true, UseD_callback}}) {
        set_ctrl_val(fix, t.control, t.value);
        t.callback(fix, t.control, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(dimmed(t.dimmed_control), t.want) << t.control << " " << t.value;
    }
    // The width follows the section count while evenly divided, the quotient taken in single
    // precision first.
    set_ctrl_val(fix, PHASEFIX_PHASEPTS, 100000);
    // The toggle rows end with Evenly Divided on. 100000 / 3 in single precision is 33333.33,
    // stored as 33333.
    set_ctrl_val(fix, PHASEFIX_SECTIONNUM, 3);
    SectionNum_callback(fix, PHASEFIX_SECTIONNUM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_SECTIONWIDTH), 33333);
    // With Evenly Divided off, the count changes to 7 but the width keeps 33333 rather than
    // becoming 14285.
    set_ctrl_val(fix, PHASEFIX_DIVIDE, 0);
    set_ctrl_val(fix, PHASEFIX_SECTIONNUM, 7);
    SectionNum_callback(fix, PHASEFIX_SECTIONNUM, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_SECTIONWIDTH), 33333);

    // The close box hides the panel.
    display_panel(fix);
    // The close event returns 1.
    EXPECT_EQ(PhaseFix_callback(fix, EVENT_CLOSE, nullptr, 0, 0), 1);
    EXPECT_FALSE(shown(fix));
}

TEST_F(PhaseFixerPanel, UseDClearIgnoresTheSlope)
{
    PopupResponder popups;
    const SyntheticChirp c = fixer_chirp(1 << 13);
    std::vector<std::vector<double>> phases;
    // The file is reopened for each run so both start alike; with Use D clear the two slopes must
    // give identical phase arrays.
    for (const double slope : {0.0, 4e-6}) {
        ASSERT_EQ(PhaseFix(write("fix.dat", c)), 0);
        set_ctrl_val(fix, PHASEFIX_USEDSLOPE, 0);
        set_ctrl_val(fix, PHASEFIX_DSLOPE, slope);
        ASSERT_EQ(standard(), 0);
        phases.push_back(panels[phased_data].spectrum.phase);
    }
    EXPECT_EQ(phases[0], phases[1]);
    // With Use D set the slope enters the model.
    ASSERT_EQ(PhaseFix(write("fix.dat", c)), 0);
    set_ctrl_val(fix, PHASEFIX_USEDSLOPE, 1);
    set_ctrl_val(fix, PHASEFIX_DSLOPE, 4e-6);
    ASSERT_EQ(standard(), 0);
    // Apart from the zero order (found again), the phases differ by D f.
    const ScanParams& sp = panels[phased_data].spectrum;
    const int k1 = sp.points / 4, k2 = sp.points / 2;
    const double df = sp.bandwidth / sp.points;
    // Taking the difference of diff at two points cancels any constant offset left by the zero
    // order found again, leaving D times the frequency gap: with, say, 4096 points, k1 = 1024 and
    // k2 = 2048, the gap is 1024 bins of bandwidth / points Hz each, so the expected value is 4e-6
    // times that gap.
    auto diff = [&](int k) { return sp.phase[std::size_t(k)] - phases[0][std::size_t(k)]; };
    EXPECT_NEAR(diff(k2) - diff(k1), 4e-6 * (k2 - k1) * df, 1e-6);
}

TEST_F(PhaseFixerPanel, ThermoOpenerKeepsTheBand)
{
    PopupResponder popups;
    popups.file(write("thermo.dat", fixer_chirp(1 << 12)));
    // The second Phase menu opener shows the twin panel fix2, and `fix` stays hidden.
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_PHASEFIX2, nullptr, 0);
    const int fix2 = phasefix2_panel;
    ASSERT_GT(fix2, 0);
    EXPECT_TRUE(shown(fix2));
    EXPECT_FALSE(shown(fix));
    // Before phasing, the twin's band fields hold the values it took from the file; after Standard
    // Phase the low end reads 100.0.
    EXPECT_DOUBLE_EQ(ctrl_double(fix2, PHASEFIX2_LOWFREQ), 129.3549968);
    EXPECT_DOUBLE_EQ(ctrl_double(fix2, PHASEFIX2_HIGHFREQ), 1845.9290778);
    EXPECT_FALSE(visible(PHASEFIX2_BATCHCAL, fix2));
    // The twin's operations work on the twin.
    EXPECT_EQ(StandardPhaseSingle_Callback2(fix2, PHASEFIX2_STANDARD, EVENT_COMMIT, nullptr, 0, 0),
              0);
    // The twin's Batch Calculate appears, and `fix`'s stays hidden.
    EXPECT_TRUE(visible(PHASEFIX2_BATCHCAL, fix2));
    EXPECT_FALSE(visible(PHASEFIX_BATCHCAL));
    EXPECT_DOUBLE_EQ(ctrl_double(fix2, PHASEFIX2_LOWFREQ), 100.0);
}

TEST_F(PhaseFixerPanel, QueueWritesFrequencyFilesUnattended)
{
    const std::string a = write("queue_a.dat", fixer_chirp(1 << 13));
    const std::string b = write("queue_b.dat", fixer_chirp(1 << 12));
    PopupResponder popups;
    popups.files({a, b});
    // Both files are picked in one dialog; the queue processes them without opening any entry and
    // without any popup but that dialog.
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_PHASEFIXBATCH, nullptr, 0);
    EXPECT_EQ(open_entries(), 0);
    EXPECT_EQ(popups.count("Select Files to add to Queue"), 1);
    EXPECT_EQ(popups.log().size(), 1u);  // the dialog only
    // After the queue, Use D is set with a slope of 4e-6.
    EXPECT_EQ(ctrl_int(fix, PHASEFIX_USEDSLOPE), 1);
    EXPECT_DOUBLE_EQ(ctrl_double(fix, PHASEFIX_DSLOPE), 0.000004);
    // Each input gets a .hfd file of the same stem in the scratch directory, written through the
    // hook set in SetUp, with the input's point count and a domain other than the transient.
    for (const auto& [name, points] :
         {std::pair{"queue_a.hfd", 1 << 13}, {"queue_b.hfd", 1 << 12}}) {
        ScanParams back;
        ASSERT_EQ(Get_Tavix_Data((dir / name).string(), &back), 0) << name;
        EXPECT_EQ(back.points, points) << name;
        EXPECT_NE(back.domain, domain_transient) << name;
    }
}

TEST_F(PhaseFixerPanel, QueueStopsAtAnUnreadableFile)
{
    const std::string bad = (dir / "bad.dat").string();
    // A text file that is not in the data format, placed ahead of a good file.
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("not a data file\n", f);
    std::fclose(f);
    const std::string good = write("good.dat", fixer_chirp(1 << 12));
    PopupResponder popups;
    // The queue returns -1 at the bad file without a popup: the bad file is left on disk, the good
    // one after it never gets its .hfd, and the reason goes to the console.
    EXPECT_EQ(PhaseFix3({bad, good}), -1);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "bad.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "good.hfd"));
    EXPECT_EQ(open_entries(), 0);
    bool reported = false;
    for (const std::string& l : console_lines())
        reported = reported || l.find("Not Valid TAVIX Data File Format") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(PhaseFixerPanel, NoFreeEntry)
{
    PopupResponder popups;
    const std::string file = write("fix.dat", fixer_chirp(1 << 10));
    // Every entry is marked in use, so no free entry is left for the file.
    for (DataRecord& r : panels)
        r.in_use = 1;
    EXPECT_EQ(PhaseFix(file), phase_fix_no_entry);
    EXPECT_EQ(popups.count("Too many files open, close some files and reload."), 1);
    // The queue returns the same code but adds no popup: the count stays at one, the interactive
    // opener's.
    EXPECT_EQ(PhaseFix3({file}), phase_fix_no_entry);
    EXPECT_EQ(popups.count("Too many files open, close some files and reload."), 1);
    // Released again so the entries are not left occupied.
    for (DataRecord& r : panels)
        r.in_use = 0;
}
