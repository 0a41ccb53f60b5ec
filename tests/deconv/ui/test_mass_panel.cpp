/*
 * Exercises the deconvolution user interface through its panels, menus and callbacks: the Choose
 * Sequence panel that builds fragment tables, a THRASH run that fills the peak table, Mass
 * Determination between two graph cursors, and the Newmatch range and charge panels. The MassPanel
 * fixture hides the four panels it checks, fixes charge, analyte and tolerance settings, and makes
 * a per-process temporary folder for sequence files. Each test opens a synthetic spectrum through
 * a reader that copies a cached ScanParams. It then checks panel texts, plot colours, popups and
 * console lines. Both spectra come from fixed seeds, so the expected numbers repeat on every run.
 */
#include "../isotope_reference.h"
#include "deconv_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/protein_sequence.h"
#include "deconv/ui/deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/mass_panel.h"
#include "deconv/ui/sequence_panel.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/thrashpanels.h"

#include "platform/base/console.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Control numbers of buttons that the tests click by number: the sequence panel's OK, Newok's OK,
// Test Charge, Add to Peaklist and THRASH Go.
constexpr int kSequenceOk = 4;
constexpr int kNewokOk = 6;
constexpr int kTestCharge = 3;
constexpr int kNewmatchAdd = 8;
constexpr int kThrashGo = 9;
// Turns m/z into neutral mass as z·mz − z·kProton; for example, m/z 1000 at charge 3 gives 3000 −
// 3.02181 = 2996.97819.
constexpr double kProton = 1.00727;
// Scales the fourth add_cluster argument in thrash_spectrum: 80 · kTwoW is about 188.4, against
// 200.0 in charge3.
constexpr double kTwoW = 2 * 1.1774;

// An averagine cluster of about 3000 Da at charge 3 (m/z about 1000) in mild noise.
struct Charge3 {
    ScanParams spectrum;
    isoref::Cluster cluster;
};
const Charge3& charge3()
{
    // Built once on the first call, as a function-local static. Seed 3 makes the noise identical
    // on every run, and std::max clamps the mean-2, sd-0.3 noise so that no point goes negative.
    static const Charge3 c = [] {
        Charge3 u;
        u.spectrum = isoref::empty_spectrum();
        std::mt19937 gen(3);
        std::normal_distribution<double> noise(2.0, 0.3);
        for (float& v : u.spectrum.data)
            v = static_cast<float>(std::max(0.0, noise(gen)));
        u.cluster = isoref::add_cluster(u.spectrum, isoref::averagine_formula(2990.0), 3, 200.0);
        return u;
    }();
    return c;
}

// Three clusters of charge 5 at m/z 800, 850 and 900 in Gaussian noise (THRASH finds all three).
const ScanParams& thrash_spectrum()
{
    static const ScanParams s = [] {
        ScanParams u = isoref::empty_spectrum();
        // 1 << 21 is 2097152 points, and the data vector is resized to match, replacing
        // empty_spectrum's length before the noise is written.
        u.points = 1 << 21;
        u.data.assign(static_cast<std::size_t>(u.points), 0.0f);
        std::mt19937 gen(11);
        std::normal_distribution<double> normal(10.0, 1.0);
        for (float& v : u.data)
            v = static_cast<float>(normal(gen));
        // Passes each cluster's neutral mass as 5·mz − 5·1.00727; for example, 800.2 gives 4001 −
        // 5.03635 = 3995.96365.
        for (double mz : {800.2, 850.2, 900.2})
            isoref::add_cluster(u, isoref::averagine_formula(5 * mz - 5 * 1.00727), 5, 80 * kTwoW);
        return u;
    }();
    return s;
}

class MassPanel : public DeconvFixture {
protected:
    void SetUp() override
    {
        MainMenuFixture::SetUp();
        connect_deconv();
        // Points the averagine lookup at the source tree, relative to the fixtures folder.
        averagine_folders = {std::string(TAVIX_FIXTURES) + "/../../src/deconv/"};
        shell_settings.thrash_window = 1;
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_MAXCHARGE, 20);
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_ANALYTE, 0);
        // The tolerance is read as value times unit, here 10 × 1e-6.
        // ThrashRowsCarryEveryAssignmentOfACluster widens it to 100000 × 1.0 so every candidate
        // falls inside.
        set_ctrl_val(choose_seq_panel_handle(), CHOOSE_SEQ_TOLERANCE, 10.0);
        set_ctrl_val(choose_seq_panel_handle(), CHOOSE_SEQ_UNITS, 1e-6);
        // Hidden so that each visible() check starts from a known state.
        for (int p : {mass_panel_handle(), newok_panel_handle(), newmatch_panel_handle(),
                      choose_seq_panel_handle()})
            hide_panel(p);
        // The process id keeps concurrent test processes out of each other's folder. TearDown
        // removes the folder before the base teardown.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_mass_panel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        MainMenuFixture::TearDown();
    }

    // The reader captures data by reference, so data must outlive the open; the static spectra
    // above do. It returns the panels index, or a negative value when the open fails. The axis
    // mode is applied and redrawn only on success.
    int open_spectrum(const ScanParams& data, int axis_mode = AXIS_MASS)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        o.reader = [&data](const std::string& path, ScanParams* s) {
            *s = data;
            s->path = path;
            return 0;
        };
        const int entry = open_spectrum_path(o, "/data/cluster.dat", main_window);
        if (entry >= 0) {
            panels[entry].axis_mode = axis_mode;
            Update_Display(&panels[entry]);
        }
        return entry;
    }

    void cursors(int entry, double x1, double x2)
    {
        // Sets cursor 1 and cursor 2 on the plot graph. Callers pass them in either order.
        graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 1, x1, 0.0);
        graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 2, x2, 0.0);
    }

    // Loads a sequence file through File > Load Sequence and builds it with the panel's OK.
    void load_and_build(const std::string& text, int type, PopupResponder& popups)
    {
        // Writes a header line "Protein <length>" followed by the sequence, both CRLF-terminated.
        // Binary mode keeps the CR bytes unchanged on every platform.
        const std::string path = (dir / "protein.seq").string();
        std::ofstream(path, std::ios::binary) << "Protein " << text.size() << "\r\n"
                                              << text << "\r\n";
        // Queues the path that the file dialog opened by the menu command will return.
        popups.file(path);
        menu(PARENTMENU_FILE_LOAD_SEQ);
        const int panel = choose_seq_panel_handle();
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps
        // running after a failure here.
        ASSERT_TRUE(visible(panel));
        set_ctrl_val(panel, CHOOSE_SEQ_FRAG_LIST, type);
        ui_test_click(panel, kSequenceOk);
    }

    static int dimmed(int panel, int control)
    {
        int v = 0;
        // If the query fails, v keeps its 0, which reads as not dimmed.
        get_ctrl_attr(panel, control, ATTR_DIMMED, v);
        return v;
    }
    static std::string text(int control) { return ctrl_string(mass_panel_handle(), control); }
    // The number behind a label ("Monoisotopic mass: 2989.12").
    static double number(int control)
    {
        const std::string t = text(control);
        // Parses what follows the first ':'. For example, "Monoisotopic mass: 2989.12" yields
        // 2989.12. With no ':', find gives npos and npos + 1 wraps to 0, so the whole text is
        // parsed, and atof returns 0 for non-numeric text.
        return std::atof(t.substr(t.find(':') + 1).c_str());
    }
    // A line printed to the standard-I/O window.
    static bool printed(const std::string& line)
    {
        const std::vector<std::string> lines = console_lines();
        // Requires an exact whole-line match, not a substring.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::vector<int> plot_colours(int panel, int graph)
    {
        std::vector<int> handles, out;
        // Colours come back in the order of graph_get_plot_handles, so comparisons against a
        // vector depend on that order.
        graph_get_plot_handles(panel, graph, handles);
        for (int h : handles) {
            int c = 0;
            graph_get_plot_color(panel, graph, h, c);
            out.push_back(c);
        }
        return out;
    }

    std::filesystem::path dir;
};

TEST_F(MassPanel, SequencePanelBuildsTablesWithItsTerminalGroups)
{
    PopupResponder popups;
    const int panel = choose_seq_panel_handle();
    std::string title;
    get_panel_attr(panel, ATTR_TITLE, title);
    EXPECT_EQ(title, "Choose Sequence");

    // The terminal groups are radio buttons: a box ticked (as a click on it does) unticks the
    // others of its group.
    auto tick = [panel](int control) {
        // Sets the box and then sends the commit event that a real click would send, which runs
        // the panel's radio-group logic.
        set_ctrl_val(panel, control, 1);
        call_ctrl_callback(panel, control, EVENT_COMMIT, 0, 0);
    };
    tick(CHOOSE_SEQ_NACETYL);
    // A sum of 1 means exactly one of the three N-terminal boxes is ticked.
    EXPECT_EQ(ctrl_int(panel, CHOOSE_SEQ_NACETYL) + ctrl_int(panel, CHOOSE_SEQ_NHYDROGEN) +
                  ctrl_int(panel, CHOOSE_SEQ_NFORMYL),
              1);
    EXPECT_EQ(ctrl_int(panel, CHOOSE_SEQ_NACETYL), 1);
    tick(CHOOSE_SEQ_NHYDROGEN);
    EXPECT_EQ(ctrl_int(panel, CHOOSE_SEQ_NACETYL), 0);
    tick(CHOOSE_SEQ_AMIDE);
    EXPECT_EQ(ctrl_int(panel, CHOOSE_SEQ_FREE), 0);
    tick(CHOOSE_SEQ_FREE);
    EXPECT_EQ(ctrl_int(panel, CHOOSE_SEQ_AMIDE), 0);

    load_and_build("GPK", fragment_threshing, popups);
    EXPECT_FALSE(visible(panel));
    EXPECT_EQ(popups.last().title, "Fragment List Created");
    EXPECT_EQ(popups.last().text, "Sequence GPK Successfully Loaded.");
    EXPECT_EQ(sequence.tables_built, 1);
    EXPECT_EQ(sequence.fragment_type, fragment_threshing);
    // The build reports the protein mass to six decimals, both in the sequence state and on the
    // console.
    EXPECT_NEAR(sequence.molecular_mass, 300.179745, 1e-6);
    EXPECT_TRUE(printed("Protein Mass = 300.179745"));

    // A character that is no residue code: the build is refused and nothing is matched.
    load_and_build("GPkG", fragment_cad, popups);
    EXPECT_EQ(popups.last().title, "Error creating fragment table from Sequence");
    EXPECT_EQ(popups.last().text, "Please check sequence and reload.\nMake sure there are no "
                                  "extra characters not even carriage return.");
    // The rejected build leaves the sequence marked as not loaded.
    EXPECT_EQ(sequence.loaded, 0);
    EXPECT_TRUE(assign_thrash_sequence_matches(300.0, 1, 1).empty());

    // Pepsin cuts before its residues: the standard-I/O window comes up with the digest.
    set_stdio_window_visible(false);
    load_and_build("ACDEFGHIK", fragment_pepsin, popups);
    EXPECT_EQ(sequence.run_count, 44);
    EXPECT_TRUE(stdio_window_visible());
    set_stdio_window_visible(false);

    // Cancel leaves the sequence unbuilt: THRASH then matches nothing.
    popups.file((dir / "protein.seq").string());
    menu(PARENTMENU_FILE_LOAD_SEQ);
    ui_test_click(panel, CHOOSE_SEQ_CANCEL);
    EXPECT_FALSE(visible(panel));
    EXPECT_EQ(sequence.tables_built, 0);
    EXPECT_TRUE(assign_thrash_sequence_matches(300.0, 1, 1).empty());
}

TEST_F(MassPanel, ThrashRowsCarryEveryAssignmentOfACluster)
{
    PopupResponder popups;
    // Every candidate of GG lies within the tolerance: nine assignments per cluster.
    load_and_build("GG", fragment_cad, popups);
    const int seq = choose_seq_panel_handle();
    // The unit 1.0 makes the tolerance absolute, so every candidate of GG falls within it.
    set_ctrl_val(seq, CHOOSE_SEQ_TOLERANCE, 100000.0);
    set_ctrl_val(seq, CHOOSE_SEQ_UNITS, 1.0);

    const int entry = open_spectrum(thrash_spectrum());
    ASSERT_GE(entry, 0);
    const int options = thrash_panel_handle();
    set_ctrl_val(options, THRASH_BEGIN_MTOZ, 790.0);
    set_ctrl_val(options, THRASH_END_MTOZ, 910.0);
    const int table = thrash_peak_panel_handle();
    // Clears earlier rows so the count below reflects only this run.
    delete_table_rows(table, PEAK_PEAKLIST, 1, -1);
    ThrashCallback(options, kThrashGo, EVENT_COMMIT, nullptr, 0, 0);

    int rows = 0;
    get_num_table_rows(table, PEAK_PEAKLIST, rows);
    // Three clusters times nine assignments gives 27 rows.
    ASSERT_EQ(rows, 27);
    for (int r = 1; r <= rows; ++r) {
        SCOPED_TRACE(r);
        int peak = 0, charge = 0;
        get_table_cell_val(table, PEAK_PEAKLIST, 1, r, peak);
        get_table_cell_val(table, PEAK_PEAKLIST, 2, r, charge);
        // Nine rows per cluster: rows 1–9 carry peak 1, rows 10–18 peak 2, and rows 19–27 peak 3.
        EXPECT_EQ(peak, (r - 1) / 9 + 1);
        // Only a cluster's first row holds its charge. For example, row 10 gives (9) % 9 == 0 and
        // so expects 5, while row 11 expects 0.
        EXPECT_EQ(charge, (r - 1) % 9 == 0 ? 5 : 0);  // the later rows' numbers are empty
        std::string assignment, error;
        get_table_cell_val(table, PEAK_PEAKLIST, 7, r, assignment);
        get_table_cell_val(table, PEAK_PEAKLIST, 8, r, error);
        EXPECT_EQ(assignment.substr(assignment.size() - 2), " *");
        EXPECT_NE(error.find(" ppm"), std::string::npos);
        double theor = 0;
        get_table_cell_val(table, PEAK_PEAKLIST, 9, r, theor);
        // Checks that records and rows pair one to one and in the same order.
        EXPECT_NEAR(theor, thrash_results[static_cast<std::size_t>(r - 1)].theor_mass, 1e-9);
    }
    std::string first;
    get_table_cell_val(table, PEAK_PEAKLIST, 7, 1, first);
    EXPECT_EQ(first, "Mol. Ion  *");
    // The mass panel shows the last assignment of the last cluster, undimmed.
    EXPECT_EQ(dimmed(mass_panel_handle(), MASS_ASSIGN_OUTPUT), 0);
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: y1 - NH3 *");
}

TEST_F(MassPanel, MassDeterminationBetweenTheCursors)
{
    PopupResponder popups;
    const int entry = open_spectrum(charge3().spectrum);
    ASSERT_GE(entry, 0);
    const double mono = charge3().cluster.mono_mz;
    // This is the reference neutral monoisotopic mass that the measured value is compared against
    // in ppm.
    const double truth = 3 * mono - 3 * kProton;
    // Blanking the charge text lets the check below see Mass Determination write "Charge: 3" back
    // into it.
    set_ctrl_val(charge_panel_handle(), CHARGE_TEXT, "Charge: ");

    // The span runs from 0.3 below the monoisotopic peak to 3.0 above it, with the cursors given
    // high first.
    cursors(entry, mono + 3.0, mono - 0.3);
    menu(PARENTMENU_ANALYZE_MASS);
    const int mass = mass_panel_handle();
    ASSERT_TRUE(visible(mass));
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(text(MASS_CHARGE_OUTPUT), "Charge: 3");
    EXPECT_EQ(ctrl_string(charge_panel_handle(), CHARGE_TEXT), "Charge: 3");
    // (measured − truth) / truth · 1e6 must lie within ±5 ppm.
    EXPECT_NEAR((number(MASS_MONO_MASS_OUTPUT) - truth) / truth * 1e6, 0.0, 5.0);
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: N/A");
    EXPECT_EQ(text(MASS_MASS_DIFF_OUTPUT), "Mass error: N/A");
    EXPECT_EQ(ctrl_int(mass, MASS_PEAK_NUM), 1);
    // The spectrum in red, the first isotope black, the others dark green.
    EXPECT_EQ(plot_colours(mass, MASS_GRAPH), (std::vector<int>{0xFF0000, 0x000000, 0x008000}));
    const std::string first_mono = text(MASS_MONO_MTOZ_OUTPUT);
    const std::string first_rl = text(MASS_RL_OUTPUT);
    EXPECT_TRUE(printed("roundcharge: 3"));

    // The cursors the other way round: the same result.
    cursors(entry, mono - 0.3, mono + 3.0);
    menu(PARENTMENU_ANALYZE_MASS);
    EXPECT_EQ(text(MASS_MONO_MTOZ_OUTPUT), first_mono);
    EXPECT_EQ(text(MASS_RL_OUTPUT), first_rl);

    // A built sequence without a fragment in tolerance dims the three assignment texts.
    load_and_build("GPK", fragment_cad, popups);
    // Makes the spectrum current again before the menu command.
    set_active_entry(entry);
    menu(PARENTMENU_ANALYZE_MASS);
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: None");
    EXPECT_EQ(text(MASS_MASS_DIFF_OUTPUT), "Mass error: N/A");
    for (int c : {MASS_ASSIGN_OUTPUT, MASS_THEOR_MASS_OUTPUT, MASS_MASS_DIFF_OUTPUT})
        EXPECT_EQ(dimmed(mass, c), 1);
}

TEST_F(MassPanel, MassDeterminationRefusals)
{
    // Each case pairs a domain and axis mode with the exact refusal text it must produce.
    const struct {
        int domain;
        int axis_mode;
        const char* text;
    } cases[] = {
        {domain_transient, AXIS_TIME,
         "Not in Mass/Frequency Domain\n Charge Determination Not Allowed"},
        {domain_stick_list, AXIS_PEAKS,
         "Mass Determination needs a spectrum on the frequency grid."},
        {domain_frequency, AXIS_FREQUENCY, "Switch the window to m/z first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Closing every spectrum means each case opens into a clean state.
        close_all();
        ASSERT_GE(open(c.domain, c.axis_mode), 0);
        PopupResponder popups;
        menu(PARENTMENU_ANALYZE_MASS);
        // Exactly one popup is allowed, and the mass panel must stay hidden.
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Operator Error");
        EXPECT_EQ(popups.last().text, c.text);
        EXPECT_FALSE(visible(mass_panel_handle()));
    }
}

TEST_F(MassPanel, NewmatchPlacesAClusterByHand)
{
    PopupResponder popups;
    menu(PARENTMENU_ANALYZE_NEWMATCH);
    const int range = newok_panel_handle();
    ASSERT_TRUE(visible(range));
    std::string title;
    get_panel_attr(range, ATTR_TITLE, title);
    EXPECT_EQ(title, "Newmatch");

    // Charges that would divide by 0, or a range the wrong way round, are refused.
    for (auto [begin, end] : {std::pair{0, 3}, std::pair{4, 2}}) {
        set_ctrl_val(range, NEWOK_BEGIN_CHARGE, begin);
        set_ctrl_val(range, NEWOK_END_CHARGE, end);
        ui_test_click(range, kNewokOk);
        EXPECT_EQ(popups.last().title, "Newmatch");
        EXPECT_EQ(popups.last().text, "The charges must satisfy 1 ≤ begin ≤ end.");
        EXPECT_TRUE(visible(range));
    }

    const int entry = open_spectrum(charge3().spectrum);
    ASSERT_GE(entry, 0);
    const double mono = charge3().cluster.mono_mz;
    // Charges 2 to 4 should give three entries in the charge list.
    set_ctrl_val(range, NEWOK_BEGIN_CHARGE, 2);
    set_ctrl_val(range, NEWOK_END_CHARGE, 4);
    set_ctrl_val(range, NEWOK_BEGIN_MTOZ, mono - 0.2);
    set_ctrl_val(range, NEWOK_END_MTOZ, mono + 1.5);
    // Clears the log so the empty-log check covers only this OK click.
    popups.clear_log();
    ui_test_click(range, kNewokOk);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_FALSE(visible(range));
    const int nm = newmatch_panel_handle();
    ASSERT_TRUE(visible(nm));
    int items = 0;
    get_num_list_items(nm, NEWMATCH_CHARGE, items);
    EXPECT_EQ(items, 3);

    // Test Charge at 3: the scores on top, the window's spectrum below.
    set_ctrl_val(nm, NEWMATCH_CHARGE, 3);
    ui_test_click(nm, kTestCharge);
    EXPECT_EQ(plot_colours(nm, NEWMATCH_GRAPHTOP), std::vector<int>{0x000080});
    EXPECT_EQ(plot_colours(nm, NEWMATCH_GRAPHBOTTOM), std::vector<int>{0x000000});

    // Test Peak at the cursor (left on the best slot): the envelope drawn over the spectrum.
    ui_test_click(nm, NEWMATCH_TESTPEAK);
    EXPECT_EQ(plot_colours(nm, NEWMATCH_GRAPHBOTTOM),
              (std::vector<int>{0xFF0000, 0x000000, 0x008000}));
    // The first envelope point must land within 0.01 m/z of the cluster's monoisotopic peak.
    EXPECT_NEAR(fitted_envelope[0].mz, mono, 0.01);

    // Add to Peaklist: the cluster on the mass panel, with the reliability of FOM 15.
    ui_test_click(nm, kNewmatchAdd);
    ASSERT_TRUE(visible(mass_panel_handle()));
    EXPECT_EQ(text(MASS_CHARGE_OUTPUT), "Charge: 3");
    const double truth = 3 * mono - 3 * kProton;
    EXPECT_NEAR((number(MASS_MONO_MASS_OUTPUT) - truth) / truth * 1e6, 0.0, 5.0);
    set_ctrl_val(nm, NEWMATCH_CHARGE, 2);
    ui_test_click(nm, kNewmatchAdd);
    EXPECT_EQ(text(MASS_CHARGE_OUTPUT), "Charge: 2");
    // Only the first 14 characters, "RL value: 97.4", are compared, so any further digits of the
    // value are ignored.
    EXPECT_EQ(text(MASS_RL_OUTPUT).substr(0, 14), "RL value: 97.4");
    EXPECT_EQ(panels[entry].spectrum.envelope_target, 0);

    // Without a charge to test the buttons say what is missing.
    clear_list(nm, NEWMATCH_CHARGE);
    popups.clear_log();
    ui_test_click(nm, kTestCharge);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Newmatch");
    ui_test_click(nm, NEWMATCH_CLOSE);
    EXPECT_FALSE(visible(nm));
}

}  // namespace
