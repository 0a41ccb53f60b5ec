/*
 * Tests the THRASH run as it is started from its options panel, on a synthetic spectrum of three
 * charge-5 isotope clusters. The fixture opens that spectrum through a replaced reader, limits the
 * m/z window to 790–910, empties the peak table and then presses the start button by calling its
 * callback directly. A hook on the assignment lookup serves as a point inside the run: it is
 * called once per reported cluster, so a test can read or poke panel state mid-run, such as
 * pressing stop or trying to close the entry. Results are read back from column 5 of the peak
 * table and from the globals `thrash_count`, `thrash_stop` and `thrash_table_source`. Hooks are
 * reset in both SetUp and TearDown, so a lambda that captured a finished test's locals by
 * reference is never left installed for the next test.
 */
#include "../isotope_reference.h"
#include "deconv_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/ui/deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/dadereri.h"
#include "panels/thrashpanels.h"
#include "platform/base/files.h"
#include "platform/base/workers.h"
#include "platform/ui/print_widget.h"

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Control id that `go()` passes to `ThrashCallback` as the start button.
constexpr int kThrashGo = 9;
// Mass-panel control whose dimmed state is checked during and after a run.
constexpr int kAddToPeaklist = 7;
constexpr int kSilentText = 4;  // the silent panel's explanation
// Multiplied by 80 to form the width argument passed to `add_cluster`.
constexpr double kTwoW = 2 * 1.1774;

// Three clusters of charge 5 at m/z 800, 850 and 900 in Gaussian noise.
const ScanParams& cluster_spectrum()
{
    // Built once on first use and shared by every test; the fixed seed makes the noise identical
    // on each run.
    static const ScanParams s = [] {
        ScanParams u = isoref::empty_spectrum();
        // 2^21 = 2,097,152 points.
        u.points = 1 << 21;
        u.data.assign(static_cast<std::size_t>(u.points), 0.0f);
        std::mt19937 gen(11);
        // Baseline noise with mean 10 and standard deviation 1.
        std::normal_distribution<double> normal(10.0, 1.0);
        for (float& v : u.data)
            v = static_cast<float>(normal(gen));
        // Neutral mass from m/z at charge 5, less five protons: for example, 800.2 gives 4001.0 −
        // 5.03635 = 3995.96365.
        for (double mz : {800.2, 850.2, 900.2})
            isoref::add_cluster(u, isoref::averagine_formula(5 * mz - 5 * 1.00727), 5, 80 * kTwoW);
        return u;
    }();
    return s;
}

class ThrashPanels : public DeconvFixture {
protected:
    // Order matters: the base fixture must be set up before the hooks are connected and the panels
    // are touched.
    void SetUp() override
    {
        DeconvFixture::SetUp();
        connect_deconv();  // the spectrum-table hooks
        // Points the averagine table lookup into the source tree so it is found; one test replaces
        // this with a folder that does not exist.
        averagine_folders = {std::string(TAVIX_FIXTURES) + "/../../src/deconv/"};
        // 1 selects normal mode, where hits are shown on the mass panel; 0 runs silently on its
        // own panel.
        shell_settings.thrash_window = 1;
        // Empties the peak table so row counts start from zero in every test.
        delete_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, 1, -1);
        const int panel = thrash_panel_handle();
        // 790–910 encloses the clusters at 800.2, 850.2 and 900.2 and nothing else of the
        // spectrum.
        set_ctrl_val(panel, THRASH_BEGIN_MTOZ, 790.0);
        set_ctrl_val(panel, THRASH_END_MTOZ, 910.0);
        // Charge 20 as the upper limit keeps charge 5 within the search.
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_MAXCHARGE, 20);
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_ANALYTE, 0);
        thrash_hooks() = {};
        // Starts hidden so visibility checks show what the run itself opened.
        hide_panel(mass_panel_handle());
    }
    void TearDown() override
    {
        thrash_hooks() = {};
        DeconvFixture::TearDown();
    }

    // The cluster spectrum in a new entry, current.
    int open_clusters(const std::string& at = "/data/clusters.dat")
    {
        // Returns the new entry index; tests treat a negative value as failure.
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        // Stands in for the file read: it copies the cached spectrum and stamps the requested
        // path, so two opens with different paths look like different data files to the peak
        // list's source tracking.
        o.reader = [](const std::string& path, ScanParams* s) {
            *s = cluster_spectrum();
            s->path = path;
            return 0;
        };
        return open_spectrum_path(o, at, main_window);
    }

    // Calls `at_hit` from inside the run at each reported cluster (before its row is written).
    void at_each_hit(const std::function<void(int hit)>& at_hit)
    {
        // Shared so every copy of the stored function counts into one number; hits are therefore
        // numbered 0, 1, 2.
        auto count = std::make_shared<int>(0);
        thrash_hooks().assignments = [count, at_hit](double, int, int) {
            at_hit((*count)++);
            // An empty assignment list, so rows carry no assignment and the mass panel shows
            // "Assignment: N/A".
            return std::vector<ThrashAssignment>{};
        };
    }

    static void go()
    {
        // Simulates a commit on the start button.
        ThrashCallback(thrash_panel_handle(), kThrashGo, EVENT_COMMIT, nullptr, 0, 0);
    }

    static std::vector<double> mono_mzs()
    {
        std::vector<double> out;
        int rows = 0;
        get_num_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, rows);
        for (int r = 1; r <= rows; ++r) {
            double v = 0;
            // Column 5 holds the monoisotopic m/z; rows are 1-based.
            get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 5, r, v);
            out.push_back(v);
        }
        return out;
    }

    static int attr(int panel, int control, int which)
    {
        // Stays 0 if the attribute cannot be read.
        int v = 0;
        get_ctrl_attr(panel, control, which, v);
        return v;
    }
};

TEST_F(ThrashPanels, TheOptionsPanelAndItsDefaults)
{
    menu(PARENTMENU_ANALYZE_THRASH);
    const int panel = thrash_panel_handle();
    EXPECT_TRUE(visible(panel));
    std::string title;
    get_panel_attr(panel, ATTR_TITLE, title);
    EXPECT_EQ(title, "Thrash Properties");
    ThrashCallback(panel, THRASH_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(visible(panel));

    // A fresh panel holds the run's defaults.
    const int fresh = load_panel(0, "thrashpanels.uir", THRASH);
    double d = 0;
    int i = 0;
    get_ctrl_val(fresh, THRASH_BEGIN_MTOZ, d);
    EXPECT_EQ(d, 600.0);
    get_ctrl_val(fresh, THRASH_END_MTOZ, d);
    EXPECT_EQ(d, 1800.0);
    get_ctrl_val(fresh, THRASH_BEGIN_CHARGE, i);
    EXPECT_EQ(i, 1);
    get_ctrl_val(fresh, THRASH_END_CHARGE, i);
    EXPECT_EQ(i, 20);
    get_ctrl_val(fresh, THRASH_MAXIMUM_MASS, d);
    EXPECT_EQ(d, 20000.0);
    get_ctrl_val(fresh, THRASH_PEAK_LEVEL, d);
    EXPECT_EQ(d, 10.0);
    get_ctrl_val(fresh, THRASH_FOM_THRESH, d);
    EXPECT_EQ(d, 0.95);
    get_ctrl_val(fresh, THRASH_PROFILE, d);
    EXPECT_EQ(d, 1.0);
    discard_panel(fresh);
}

TEST_F(ThrashPanels, StartIsRefusedWithoutASpectrumOnTheFrequencyGrid)
{
    PopupResponder popups;
    // With nothing open, the run is refused before any domain check.
    go();
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
    struct Case {
        int domain;
        const char* text;
    };
    // Each domain off the frequency grid is refused with its own message, and no cluster is
    // counted.
    for (const Case c :
         {Case{domain_transient, "Not in Mass/Frequency Domain\n Charge "
                                 "Determination Not Allowed"},
          Case{domain_stick_list, "THRASH needs a spectrum on the frequency grid."},
          Case{domain_explicit_mz, "THRASH needs a spectrum on the frequency grid."}}) {
        close_all();
        open(c.domain, AXIS_POINT);
        go();
        EXPECT_EQ(popups.last().title, "Operator Error");
        EXPECT_EQ(popups.last().text, c.text);
    }
    EXPECT_EQ(thrash_count, 0);
    // An empty holder means no long run was ever registered.
    EXPECT_EQ(long_run_holder(), "");
}

TEST_F(ThrashPanels, NormalRunShowsEachHitAndFillsTheTable)
{
    PopupResponder popups;
    const int entry = open_clusters();
    ASSERT_GE(entry, 0);
    const int mass = mass_panel_handle();
    bool during_ok = true;
    at_each_hit([&](int) {
        // Checked at every hit: the run holds the long-run slot, shows Stop in place of Close,
        // dims adding to the peak list and works on the working copy.
        during_ok = during_ok && long_run_holder() == kThrashRunName &&
                    attr(mass, MASS_THRASHSTOP, ATTR_VISIBLE) == 1 &&
                    attr(mass, MASS_CLOSE, ATTR_VISIBLE) == 0 &&
                    attr(mass, kAddToPeaklist, ATTR_DIMMED) == 1 &&
                    panels[entry].spectrum.use_working_copy == 1;
    });
    go();
    EXPECT_TRUE(during_ok);
    const std::vector<double> rows = mono_mzs();
    ASSERT_EQ(rows.size(), 3U);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i], 800.2 + 50.0 * static_cast<double>(i), 4.0);  // averagine formulas
    EXPECT_EQ(thrash_count, 3);
    std::string text;
    get_ctrl_val(mass, MASS_CHARGE_OUTPUT, text);
    EXPECT_EQ(text, "Charge: 5");
    get_ctrl_val(mass, MASS_ASSIGN_OUTPUT, text);
    EXPECT_EQ(text, "Assignment: N/A");
    int peak = 0;
    get_ctrl_val(mass, MASS_PEAK_NUM, peak);
    // The peak number shown is that of the last hit, the third.
    EXPECT_EQ(peak, 3);
    get_ctrl_val(charge_panel_handle(), CHARGE_TEXT, text);
    EXPECT_EQ(text, "Charge: 5");
    // After the run.
    EXPECT_TRUE(visible(thrash_peak_panel_handle()));
    EXPECT_EQ(attr(mass, MASS_THRASHSTOP, ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(mass, MASS_CLOSE, ATTR_VISIBLE), 1);
    EXPECT_EQ(attr(mass, kAddToPeaklist, ATTR_DIMMED), 0);
    EXPECT_EQ(long_run_holder(), "");
    // After the run the working copy is released and the spectrum is back on its own data.
    EXPECT_TRUE(panels[entry].spectrum.data2.empty());
    EXPECT_EQ(panels[entry].spectrum.use_working_copy, 0);
    // Column 9 is a number, 0 without an assignment.
    double theor = -1;
    get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 9, 1, theor);
    EXPECT_EQ(theor, 0.0);

    // A second run on a kept table ("No") appends; "Yes" clears it first.
    go();
    EXPECT_EQ(popups.count("Clear current peaklist?"), 1);
    EXPECT_EQ(mono_mzs().size(), 6U);
    EXPECT_EQ(thrash_count, 6);
    // Answers the next question "Yes", so the table is cleared before the third run.
    popups.confirm(1);
    go();
    EXPECT_EQ(mono_mzs().size(), 3U);
    EXPECT_EQ(thrash_count, 3);
}

// A cluster with two candidate assignments: two rows under one peak number, the second with its
// numeric cells 2 to 6 empty and dimmed.
TEST_F(ThrashPanels, FurtherAssignmentsFillRowsWithEmptyDimmedNumbers)
{
    PopupResponder popups;
    ASSERT_GE(open_clusters(), 0);
    // Two candidates per cluster give two rows per cluster, six rows for three clusters.
    thrash_hooks().assignments = [](double, int, int) {
        return std::vector<ThrashAssignment>{
            {"Assignment: A12-K20 *", "Theoretical mass: 3996.1", 3996.1, "Mass error: 0.3"},
            {"Assignment: B3-M11 *", "Theoretical mass: 3995.9", 3995.9, "Mass error: 0.5"}};
    };
    go();
    const int panel = thrash_peak_panel_handle();
    // A cell never written shows nothing (the table's own test); written, it holds a number.
    auto value = [&](int row, int column) {
        double v = -1;
        get_table_cell_val(panel, PEAK_PEAKLIST, column, row, v);
        return v;
    };
    auto dimmed = [&](int row, int column) {
        int v = -1;
        get_table_cell_attr(panel, PEAK_PEAKLIST, column, row, ATTR_DIMMED, v);
        return v;
    };
    ASSERT_EQ(mono_mzs().size(), 6U);
    EXPECT_EQ(thrash_count, 6);
    for (int cluster = 0; cluster < 3; ++cluster) {
        // Cluster 1, for example, owns rows 3 and 4.
        const int first = 2 * cluster + 1, second = first + 1;
        SCOPED_TRACE(first);
        for (int row : {first, second}) {
            int number = 0;
            get_table_cell_val(panel, PEAK_PEAKLIST, 1, row, number);
            EXPECT_EQ(number, cluster + 1);
        }
        for (int column = 2; column <= 6; ++column) {
            EXPECT_GT(value(first, column), 0);
            EXPECT_EQ(dimmed(first, column), 0);
            EXPECT_EQ(value(second, column), 0);
            EXPECT_EQ(dimmed(second, column), 1);
        }
        for (int column = 7; column <= 10; ++column)
            EXPECT_EQ(dimmed(second, column), 0);
        std::string text;
        get_table_cell_val(panel, PEAK_PEAKLIST, 7, second, text);
        EXPECT_EQ(text, "B3-M11 *");
        get_table_cell_val(panel, PEAK_PEAKLIST, 8, second, text);
        EXPECT_EQ(text, "0.5");
        double theor = 0;
        get_table_cell_val(panel, PEAK_PEAKLIST, 9, second, theor);
        EXPECT_EQ(theor, 3995.9);
        // `thrash_results` is 0-based, so table row r is element r − 1.
        EXPECT_EQ(thrash_results[static_cast<std::size_t>(second - 1)].charge, 5);
    }
}

TEST_F(ThrashPanels, SilentRunCountsOnItsOwnPanel)
{
    PopupResponder popups;
    ASSERT_GE(open_clusters(), 0);
    // Set after opening, so the silent mode is read when the run starts.
    shell_settings.thrash_window = 0;
    std::vector<int> counters;
    bool shown = true;
    std::string text;
    at_each_hit([&](int) {
        const int silent = silent_panel_handle();
        shown = shown && silent > 0 && visible(silent);
        int c = -1;
        get_ctrl_val(silent, SILENT_COUNTER, c);
        counters.push_back(c);
        get_ctrl_attr(silent, kSilentText, ATTR_LABEL_TEXT, text);
    });
    go();
    EXPECT_TRUE(shown);
    // The counter reads the number of hits already done before the current one: 0, 1, 2.
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2}));
    // The way back to normal mode it names is the preference box that sets it (dadereri.ini's
    // key is overridden by the preference file, so it is not named).
    const int general = load_panel(0, "dadereri.uir", PREFERENCE);
    ASSERT_GT(general, 0);
    std::string box;
    get_ctrl_attr(general, PREFERENCE_THRASHWINDOW, ATTR_LABEL_TEXT, box);
    discard_panel(general);
    EXPECT_EQ(box, "THRASH window");
    EXPECT_NE(text.find("tick \"" + box + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("File>>Preference..."), std::string::npos) << text;
    EXPECT_EQ(text.find("dadereri.ini"), std::string::npos) << text;
    // The silent panel is gone after the run, so its handle is 0 again.
    EXPECT_EQ(silent_panel_handle(), 0);
    EXPECT_EQ(mono_mzs().size(), 3U);
    // In silent mode the mass panel is never shown.
    EXPECT_FALSE(visible(mass_panel_handle()));
}

TEST_F(ThrashPanels, StopButtonsEndTheRunAfterTheStep)
{
    // Runs the same check in normal mode (0) and in silent mode (1).
    for (int silent : {0, 1}) {
        SCOPED_TRACE(silent);
        PopupResponder popups;
        // Clears the table and closes the entries so the second pass starts like the first.
        delete_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, 1, -1);
        close_all();
        ASSERT_GE(open_clusters(), 0);
        shell_settings.thrash_window = silent ? 0 : 1;
        // Stop is pressed at the first hit; because the hook runs before that hit's row is
        // written, exactly one row results.
        at_each_hit([&](int) {
            if (silent)
                SilentCallback(silent_panel_handle(), SILENT_STOPTHRASH, EVENT_COMMIT, nullptr, 0,
                               0);
            else
                MassCallback(mass_panel_handle(), MASS_THRASHSTOP, EVENT_COMMIT, nullptr, 0, 0);
        });
        go();
        EXPECT_EQ(mono_mzs().size(), 1U);
        // The stop flag is cleared again once the run has ended.
        EXPECT_EQ(thrash_stop, 0);
        EXPECT_EQ(long_run_holder(), "");
    }
}

TEST_F(ThrashPanels, AMissingAveragineTableEndsTheRunAtOnce)
{
    PopupResponder popups;
    ASSERT_GE(open_clusters(), 0);
    // With no averagine table found, the run reports the missing file once and writes no rows,
    // though the peak panel still opens.
    averagine_folders = {"/nonexistent-tavix-folder/"};
    go();
    EXPECT_EQ(popups.count("Can't find file"), 1);
    EXPECT_TRUE(mono_mzs().empty());
    EXPECT_TRUE(visible(thrash_peak_panel_handle()));
    EXPECT_EQ(thrash_stop, 0);
}

// Nothing pulls the spectrum or its settings from under a run: its entry cannot be closed or
// processed, and new settings or another current window leave its results as they are.
TEST_F(ThrashPanels, NothingChangesTheRunFromOutside)
{
    PopupResponder popups;
    // A second entry, so the active entry can be switched away mid-run.
    const int other = open(domain_frequency_mz, AXIS_MASS);
    const int entry = open_clusters();
    ASSERT_GE(entry, 0);
    go();
    const std::vector<double> reference = mono_mzs();
    ASSERT_EQ(reference.size(), 3U);

    // "Yes" clears the reference rows before the run under test.
    popups.confirm(1);  // clear the table
    set_active_entry(entry);
    // At the first hit only: six actions that each meet the "THRASH is running" refusal (close
    // menu, window close, process, mass analysis, load peak list, a second start), followed by
    // settings changes that must not reach the current run.
    at_each_hit([&](int hit) {
        if (hit != 0)
            return;
        menu(PARENTMENU_FILE_CLOSE);
        call_panel_callback(window(entry), EVENT_CLOSE, 0, 0);
        set_active_entry(entry);
        menu(PARENTMENU_PROCESS_PROCESS);
        menu(PARENTMENU_ANALYZE_MASS);
        load_thrash_peaklist_command();
        go();  // a second run
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_MAXCHARGE, 40);
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_ANALYTE, 1);
        set_ctrl_val(thrash_panel_handle(), THRASH_END_MTOZ, 820.0);
        shell_settings.thrash_window = 0;
        set_active_entry(other);
    });
    go();
    EXPECT_TRUE(panels[entry].in_use);
    EXPECT_EQ(popups.count("THRASH is running. Stop it or wait until it has finished."), 6);
    // Same rows as the undisturbed run, so the new charge limit, analyte, end m/z and silent mode
    // were not picked up mid-run.
    EXPECT_EQ(mono_mzs(), reference);
    EXPECT_EQ(silent_panel_handle(), 0);
    EXPECT_EQ(long_run_holder(), "");
    // Once it has ended the entry closes as usual.
    set_active_entry(entry);
    menu(PARENTMENU_FILE_CLOSE);
    // The close that was refused during the run now succeeds.
    EXPECT_FALSE(panels[entry].in_use);
}

}  // namespace

// The peak list keeps the data file its clusters came from: closing that spectrum leaves the list,
// and its export names that file whichever spectrum is in front. THRASH on another spectrum asks
// to clear the list first and runs only if it may. The mass panel showing a hit closes with the
// spectrum.
TEST_F(ThrashPanels, ThePeakListKeepsTheDataFileOfItsClusters)
{
    PopupResponder popups;
    // The first spectrum's clusters fill the table; closing that spectrum hides the mass panel but
    // keeps the list.
    ASSERT_GE(open_clusters("/data/first.dat"), 0);
    go();
    ASSERT_EQ(mono_mzs().size(), 3U);
    ASSERT_TRUE(visible(mass_panel_handle()));
    menu(PARENTMENU_FILE_CLOSE);
    EXPECT_FALSE(visible(mass_panel_handle()));
    ASSERT_GE(open_clusters("/data/second.dat"), 0);
    ASSERT_EQ(mono_mzs().size(), 3U);

    std::vector<std::string> printed;
    // Export is diverted from printing and the previous printer is put back afterwards.
    const TextPrinter previous = set_text_printer([&](const std::string& path) {
        printed.push_back(path);
        return 0;
    });
    // The process id keeps concurrent test runs from sharing one file.
    const std::string pkl = (std::filesystem::temp_directory_path() /
                             ("tavix_thrash_source_" + std::to_string(::getpid()) + ".pkl"))
                                .string();
    std::filesystem::remove(pkl);
    popups.file(pkl, VAL_NEW_FILE_SELECTED);
    PeakCallback(thrash_peak_panel_handle(), PEAK_EXPORT, EVENT_COMMIT, nullptr, 0, 0);
    set_text_printer(previous);
    std::string text;
    ASSERT_TRUE(read_whole_file(pkl, text));
    std::filesystem::remove(pkl);
    // The export's first line, up to its carriage return, names the file the clusters came from,
    // not the spectrum now in front.
    EXPECT_EQ(text.substr(0, text.find('\r')), "TAVIX data file: /data/first.dat");

    // THRASH on the second spectrum: the list is the first one's; "No" keeps it and runs nothing.
    popups.clear_log();
    // The source question is answered "No" by default, so nothing runs and the plain clear
    // question is never asked.
    go();
    EXPECT_EQ(popups.count("The peak list holds the clusters of /data/first.dat.\nClear it for "
                           "the clusters of /data/second.dat?"),
              1);
    EXPECT_EQ(popups.count("Clear current peaklist?"), 0);
    EXPECT_EQ(mono_mzs().size(), 3U);
    EXPECT_EQ(long_run_holder(), "");
    EXPECT_EQ(thrash_table_source.path, "/data/first.dat");
}
