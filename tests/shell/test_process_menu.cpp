/*
 * Drives the Process menu through the real UI layer. Records are opened into graph windows by a
 * stub reader, then process_current_spectrum, Split_Panels and the Process Options panel are run,
 * and the tests check each entry's data, domain, axis mode and window title, and the popups
 * raised. Each test loads a fresh plotting parent panel and resets global state. Teardown closes
 * every entry still in use before discarding that parent. The later tests read preference files
 * written to a scratch directory and reach the same commands through the main menu's dispatch.
 */
#include "app/wiring.h"
#include "program_state.h"
#include "shell/process_menu.h"

#include "../datafiles/tavix_files.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "process/apodization.h"
#include "process/process_chain.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"
#include "shell/preference_panel.h"
#include "shell/settings_files.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// Fields the stub reader copies into an opened record; the defaults give a 4096-point direct
// transient with no reference frequency, the plain case most tests start from.
struct Record {
    int points = 4096;
    int domain = domain_transient;
    int source_kind = source_tavix;
    int detect_mode = detect_direct;
    double ref_freq = 0;
};

// Samples of a record: one tone (a complex one for quadrature data) over an offset.
std::vector<float> tone_samples(const Record& r)
{
    std::vector<float> v(static_cast<std::size_t>(r.points));
    if (r.detect_mode == detect_quadrature) {
        const int m = r.points / 2;
        for (int j = 0; j < m; ++j) {
            v[2 * j] = static_cast<float>(3.0 + std::cos(2 * pi * 100.0 * j / m));
            v[2 * j + 1] = static_cast<float>(-1.0 + std::sin(2 * pi * 100.0 * j / m));
        }
    } else {
        for (int j = 0; j < r.points; ++j)
            v[j] = static_cast<float>(50.0 + std::sin(2 * pi * 512.0 * j / r.points));
    }
    return v;
}

class ProcessMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        // The static flag keeps panel resources, shell wiring and process callbacks from being
        // registered a second time if SetUpTestSuite runs again in the same process; ui_test_start
        // runs every time.
        static bool registered = false;
        if (!registered) {
            register_panel_resources();
            connect_shell();
            register_process_callbacks();
            registered = true;
        }
    }

    void SetUp() override
    {
        // Each test gets its own plotting panel as the parent of the graph windows it opens.
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
        reset_program_state();
        // The global parent_panel is assigned only after reset_program_state, so the shell code
        // sees this test's panel.
        parent_panel = parent;
        // Hooks a previous test set are dropped, so process_current_spectrum takes its default
        // paths unless a test sets a hook itself.
        process_menu_hooks() = {};
        // Without a preference file on disk the preferences would stop on a modal message.
        shell_settings.autoload = 0;
    }

    void TearDown() override
    {
        // Closing windows can raise popups; this responder takes them so teardown needs no
        // answers.
        PopupResponder quiet;
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use) {
                set_active_entry(i);
                Close_Active_Spectrum();
            }
        // No entry stays active once the parent panel is discarded.
        set_active_entry(-1);
        discard_panel(parent);
        reset_program_state();
        process_menu_hooks() = {};
    }

    // Opens a record through the normal opener with only its reader replaced: the stub fills
    // defaults with Set_Default_Parameters, overrides the fields Record carries, generates the
    // samples and returns 0. Callers treat a negative entry index as a failed open.
    int open_record(const Record& r, const std::string& name = "/data/tone.dat")
    {
        OpenerSpec o = tavix_opener();
        // r is captured by value, so the reader keeps its own copy of the record description.
        o.reader = [r](const std::string& path, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = path;
            s->points = r.points;
            s->domain = r.domain;
            s->source_kind = r.source_kind;
            s->detect_mode = r.detect_mode;
            s->ref_freq = r.ref_freq;
            s->data = tone_samples(r);
            return 0;
        };
        PopupResponder quiet;
        return open_spectrum_path(o, name, parent);
    }

    // Indices of the occupied slots in order; the split tests count these to see whether a new
    // window was opened.
    static std::vector<int> in_use()
    {
        std::vector<int> used;
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use)
                used.push_back(i);
        return used;
    }

    // Reads the window title from the graph panel; after a split the titles carry the path with
    // the part name appended.
    static std::string title_of(int entry)
    {
        std::string title;
        get_panel_attr(panels[entry].graph_panel, ATTR_TITLE, title);
        return title;
    }

    int parent = 0;
};

// True when the panel's ATTR_VISIBLE attribute is nonzero.
bool shown(int panel)
{
    int visible = 0;
    get_panel_attr(panel, ATTR_VISIBLE, visible);
    return visible != 0;
}

}  // namespace

// Process on a transient: the window ends in the view its data belongs in, over the whole new
// spectrum.
TEST_F(ProcessMenu, TransformedTransientsEndInTheirView)
{
    struct Case {
        const char* what;
        int source_kind;
        int transform;
        int axis_mode;
        int domain;
        int points;
    };
    // Two source kinds end against m/z in domain_frequency_mz and a third against frequency.
    // Transformed records keep 4096 points, because the zero-filled 8192 points transform to half
    // that; with transform_none the zero-filled 8192-point transient is kept and stays against
    // time.
    const Case cases[] = {
        {"TAVIX", source_tavix, transform_fft, AXIS_MASS, domain_frequency_mz, 4096},
        {"Odyssey", source_odyssey, transform_fft, AXIS_MASS, domain_frequency_mz, 4096},
        {"Bruker", source_bruker, transform_fft, AXIS_FREQUENCY, domain_frequency, 4096},
        // No transform: the processed transient is shown whole, still against time.
        {"no transform", source_tavix, transform_none, AXIS_TIME, domain_transient, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        process_settings.transform_mode = c.transform;
        Record r;
        r.source_kind = c.source_kind;
        const int entry = open_record(r);
        ASSERT_GE(entry, 0);
        PopupResponder popups;
        EXPECT_EQ(process_current_spectrum(), 0);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        const DataRecord& d = panels[entry];
        EXPECT_EQ(d.axis_mode, c.axis_mode);
        EXPECT_EQ(d.spectrum.domain, c.domain);
        EXPECT_EQ(d.spectrum.points, c.points);
        // home_max is the last index, so the home view spans the whole new spectrum, as does the
        // active entry.
        EXPECT_EQ(d.home_max, c.points - 1);
        EXPECT_EQ(active_panel, entry);
        if (c.transform == transform_fft) {
            // One zero-fill: the tone of 512 cycles sits on bin 1024.
            const auto& v = d.spectrum.data;
            // The search starts at index 10 to skip the offset of 50, which lands at zero
            // frequency and would otherwise be the largest value.
            EXPECT_EQ(std::max_element(v.begin() + 10, v.end()) - v.begin(), 1024);
        }
        {
            PopupResponder quiet;
            // The entry is closed inside the loop, so each case opens into a fresh window.
            Close_Active_Spectrum();
        }
    }
}

TEST_F(ProcessMenu, RefusalsLeaveEverythingAsItWas)
{
    PopupResponder popups;
    // With no active entry the command is refused before any panel is touched, and its return
    // value is negative.
    set_active_entry(-1);
    EXPECT_LT(process_current_spectrum(), 0);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");

    Record spectrum;
    spectrum.domain = domain_frequency;
    const int entry = open_record(spectrum);
    ASSERT_GE(entry, 0);
    const std::vector<float> kept = panels[entry].spectrum.data;
    EXPECT_LT(process_current_spectrum(), 0);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(popups.last().text, "Transform of Frequency Domain\n Spectrum Not Allowed");
    EXPECT_EQ(panels[entry].spectrum.data, kept);

    // A cursor range that misses the transient is refused by the chain; nothing changes.
    Record transient;
    const int t = open_record(transient);
    const std::vector<float> samples = panels[t].spectrum.data;
    // Start 5000 and end 6000 both lie beyond the 4096 points of the default transient, so the
    // range covers none of it.
    process_settings.use_cursor_range = 1;
    process_settings.process_start = 5000;
    process_settings.process_end = 6000;
    EXPECT_LT(process_current_spectrum(), 0);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(panels[t].spectrum.data, samples);
    // The axis is still time, so no view switch happened either.
    EXPECT_EQ(panels[t].axis_mode, AXIS_TIME);
}

TEST_F(ProcessMenu, PhasingModeRunsThePhasingChainInstead)
{
    const int entry = open_record(Record{});
    ASSERT_GE(entry, 0);
    const std::vector<float> kept = panels[entry].spectrum.data;
    // With phasing_mode on and phased_data naming this entry, Process runs the phasing chain.
    // Without a run_phasing hook it only reports that the feature is not available yet and leaves
    // the samples alone.
    phasing_mode = 1;
    phased_data = entry;
    PopupResponder popups;
    EXPECT_EQ(process_current_spectrum(), 0);
    EXPECT_EQ(popups.last().title, kNotAvailableYetTitle);
    EXPECT_EQ(panels[entry].spectrum.data, kept);

    int phased = 0;
    // Once the hook is set, Process calls it exactly once instead of transforming.
    process_menu_hooks().run_phasing = [&] { ++phased; };
    EXPECT_EQ(process_current_spectrum(), 0);
    EXPECT_EQ(phased, 1);
    EXPECT_EQ(panels[entry].spectrum.data, kept);

    // Process Options shows the phasing panel instead of the processing options.
    int phase_panel = 0;
    process_menu_hooks().show_phasing_panel = [&] { ++phase_panel; };
    process_options_command();
    EXPECT_EQ(phase_panel, 1);
    EXPECT_FALSE(shown(process_panel()));

    // A spectrum beside the pair is processed as any other, and the pair is left alone.
    const int other = open_record(Record{});
    ASSERT_GE(other, 0);
    ASSERT_EQ(active_panel, other);
    EXPECT_EQ(process_current_spectrum(), 0);
    EXPECT_EQ(phased, 1);
    // The new entry left the transient domain while phased stayed at 1, so it went through the
    // normal chain.
    EXPECT_NE(panels[other].spectrum.domain, domain_transient);
    EXPECT_EQ(panels[entry].spectrum.data, kept);
    process_options_command();
    EXPECT_EQ(phase_panel, 1);
    EXPECT_TRUE(shown(process_panel()));
    hide_panel(process_panel());
    // phased_data is cleared before teardown closes the entries.
    phased_data = -1;
}

// Quadrature data without a reference frequency: Process leaves the positive ions in the
// processed entry and opens the negative ions in a new one, both against m/z.
TEST_F(ProcessMenu, QuadratureTransientSplitsIntoTwoIonWindows)
{
    Record r;
    r.detect_mode = detect_quadrature;
    const int s = open_record(r, "/data/quad.dat");
    ASSERT_GE(s, 0);
    PopupResponder popups;
    EXPECT_EQ(process_current_spectrum(), 0);
    // Exactly one popup mentioning the gain ratio is raised during the split.
    EXPECT_EQ(popups.count("gain ratio"), 1);
    ASSERT_EQ(in_use().size(), 2u);
    const int t = active_panel;
    ASSERT_NE(t, s);
    // Both entries hold 2048 points, half of the 4096 interleaved values, and both are relabelled
    // as direct detection and shown against m/z.
    for (int e : {s, t}) {
        EXPECT_EQ(panels[e].spectrum.points, 2048) << e;
        EXPECT_EQ(panels[e].spectrum.detect_mode, detect_direct) << e;
        EXPECT_EQ(panels[e].spectrum.bandwidth, 500000.0) << e;
        EXPECT_EQ(panels[e].axis_mode, AXIS_MASS) << e;
    }
    EXPECT_EQ(panels[s].spectrum.path, "/data/quad.dat--Positive Ions");
    EXPECT_EQ(panels[t].spectrum.path, "/data/quad.dat--Negative Ions");
    EXPECT_EQ(title_of(s), "/data/quad.dat--Positive Ions");
    EXPECT_EQ(title_of(t), "/data/quad.dat--Negative Ions");
    // The tone turns at +100 cycles: after one zero-fill it lies 200 bins above zero frequency,
    // the start of the second half.
    const auto& neg = panels[t].spectrum.data;
    EXPECT_EQ(std::max_element(neg.begin(), neg.end()) - neg.begin(), 200);
}

TEST_F(ProcessMenu, SplitPanelsHalvesTheSpectrumOrWarnsWhenTheTableIsFull)
{
    Record r;
    // Four interleaved values make two complex points, small enough to trace each half by hand.
    r.points = 4;
    r.domain = domain_frequency;
    r.detect_mode = detect_quadrature;
    const int s = open_record(r, "/data/q4.dat");
    ASSERT_GE(s, 0);
    // Known values are written after opening so the halves can be checked exactly.
    panels[s].spectrum.data = {1, 2, 3, 4};

    // Every other entry taken: the warning, and the spectrum stays whole.
    std::vector<int> faked;
    // Marking every free slot as in use leaves no room for the second half, which forces the
    // warning path.
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (!panels[i].in_use) {
            panels[i].in_use = 1;
            faked.push_back(i);
        }
    PopupResponder popups;
    Split_Panels();
    EXPECT_EQ(popups.last().title, "Warning");
    EXPECT_EQ(popups.last().text, "Too many files open, close some files and reload.");
    EXPECT_EQ(panels[s].spectrum.data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(active_panel, s);
    // The fake slots are freed so the next split can take one and teardown does not try to close
    // windows that were never opened.
    for (int i : faked)
        panels[i].in_use = 0;

    Split_Panels();
    const int t = active_panel;
    ASSERT_NE(t, s);
    // The source entry keeps the first half, here in the order 2, 1, and the new entry takes the
    // second half 3, 4.
    EXPECT_EQ(panels[s].spectrum.data, (std::vector<float>{2, 1}));
    EXPECT_EQ(panels[t].spectrum.data, (std::vector<float>{3, 4}));
}

TEST_F(ProcessMenu, SplitComplexDataFromTheGraphMenu)
{
    Record real;
    const int d = open_record(real);
    PopupResponder popups;
    // A direct transient is rejected by the Split menu item with an error, and no new window
    // opens.
    call_menu_callback(get_panel_menu_bar(panels[d].graph_panel), PLOTMENU_SPECTRUM_SPLIT,
                       panels[d].graph_panel);
    EXPECT_EQ(popups.last().title, "Error");
    EXPECT_EQ(popups.last().text, "You can only split time domain complex data.");
    EXPECT_EQ(in_use().size(), 1u);

    Record q;
    q.points = 8;
    q.detect_mode = detect_quadrature;
    q.ref_freq = 70000;
    const int s = open_record(q, "/data/c.dat");
    // Pairs (1,-1), (2,-2), (3,-3) and (4,-4) give real parts 1..4 and imaginary parts -1..-4,
    // easy to tell apart after the split.
    panels[s].spectrum.data = {1, -1, 2, -2, 3, -3, 4, -4};
    call_menu_callback(get_panel_menu_bar(panels[s].graph_panel), PLOTMENU_SPECTRUM_SPLIT,
                       panels[s].graph_panel);
    const int t = active_panel;
    ASSERT_NE(t, s);
    EXPECT_EQ(panels[s].spectrum.data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(panels[t].spectrum.data, (std::vector<float>{-1, -2, -3, -4}));
    // The imaginary entry keeps the reference frequency of 70000 and is marked
    // detect_heterodyne_below; both entries stay against time because this split works on the
    // transient.
    EXPECT_EQ(panels[t].spectrum.ref_freq, 70000);
    EXPECT_EQ(panels[t].spectrum.detect_mode, detect_heterodyne_below);
    EXPECT_EQ(title_of(s), "/data/c.dat--real part");
    EXPECT_EQ(title_of(t), "/data/c.dat--imaginary part");
    EXPECT_EQ(panels[t].axis_mode, AXIS_TIME);
}

// Process Options fills the panel from the settings; OK takes them back (with the cursor range
// read from the window in its axis units); the cursor switch relabels and dims at once.
TEST_F(ProcessMenu, OptionsPanelRoundTripsTheSettings)
{
    // Each setting gets a value other than its default, so the panel's controls show they were
    // loaded from process_settings.
    process_settings.truncations = 2;
    process_settings.apodization = apod_kaiser;
    process_settings.zero_fills = 3;
    process_settings.transform_mode = transform_lomb;
    process_settings.process_option = 0;
    process_options_command();
    const int p = process_panel();
    ASSERT_GT(p, 0);
    EXPECT_TRUE(shown(p));
    int index = -1;
    EXPECT_EQ(ctrl_int(p, PROCESS_TRUNCATE), 2);
    EXPECT_EQ(ctrl_int(p, PROCESS_ZEROFILL), 3);
    EXPECT_EQ(ctrl_int(p, PROCESS_BASELINE), 0);
    get_ctrl_index(p, PROCESS_APODIZE, index);
    EXPECT_EQ(index, apod_kaiser);
    get_ctrl_index(p, PROCESS_TRANSFORM, index);
    EXPECT_EQ(index, transform_lomb);

    // The cursor switch.
    std::string label;
    int dimmed = 0;
    set_ctrl_val(p, PROCESS_WINDOW, 1);
    // The commit callback writes use_cursor_range before OK is pressed. With the cursor range on,
    // the first apodization entry reads BoxCar and truncation is dimmed; with it off, the entry
    // reads None and truncation is enabled again.
    call_ctrl_callback(p, PROCESS_WINDOW, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(process_settings.use_cursor_range, 1);
    get_list_label(p, PROCESS_APODIZE, 0, label);
    get_ctrl_attr(p, PROCESS_TRUNCATE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(label, "BoxCar");
    EXPECT_EQ(dimmed, 1);
    set_ctrl_val(p, PROCESS_WINDOW, 0);
    call_ctrl_callback(p, PROCESS_WINDOW, EVENT_COMMIT, 0, 0);
    get_list_label(p, PROCESS_APODIZE, 0, label);
    get_ctrl_attr(p, PROCESS_TRUNCATE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(label, "None");
    EXPECT_EQ(dimmed, 0);

    // OK with the cursor range on, the window in the time view: 2 MHz sampling, so 0.05 ms is
    // point 100.
    const int entry = open_record(Record{});
    ASSERT_GE(entry, 0);
    ASSERT_EQ(panels[entry].axis_mode, AXIS_TIME);
    const int gp = panels[entry].graph_panel;
    // Cursor 2 holds the lower time yet gives process_start 100, so cursor order does not matter;
    // cursor 1 at 0.5 ms gives process_end 1000 at the same rate.
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, 0.5, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 0.05, 0);
    set_ctrl_val(p, PROCESS_WINDOW, 1);
    set_ctrl_val(p, PROCESS_TRUNCATE, 1);
    set_ctrl_val(p, PROCESS_ZEROFILL, 0);
    set_ctrl_index(p, PROCESS_APODIZE, apod_hamming);
    set_ctrl_index(p, PROCESS_TRANSFORM, transform_fft);
    // The baseline control is stored as process_option.
    set_ctrl_val(p, PROCESS_BASELINE, 1);
    // OK hides the panel and copies the controls back into process_settings.
    call_ctrl_callback(p, PROCESS_OK, EVENT_COMMIT, 0, 0);
    EXPECT_FALSE(shown(p));
    EXPECT_EQ(process_settings.truncations, 1);
    EXPECT_EQ(process_settings.zero_fills, 0);
    EXPECT_EQ(process_settings.apodization, apod_hamming);
    EXPECT_EQ(process_settings.transform_mode, transform_fft);
    EXPECT_EQ(process_settings.process_option, 1);
    EXPECT_EQ(process_settings.use_cursor_range, 1);
    EXPECT_EQ(process_settings.process_start, 100);
    EXPECT_EQ(process_settings.process_end, 1000);
    // Auto Process was off: the transient is untouched.
    EXPECT_EQ(panels[entry].spectrum.domain, domain_transient);

    process_options_command();
    // Cancel hides the panel too.
    call_ctrl_callback(p, PROCESS_CANCEL, EVENT_COMMIT, 0, 0);
    EXPECT_FALSE(shown(p));
}

TEST_F(ProcessMenu, AutoProcessRunsProcessOnOk)
{
    const int entry = open_record(Record{});
    ASSERT_GE(entry, 0);
    process_options_command();
    const int p = process_panel();
    // With Auto Process on, OK runs Process on the active entry right after it stores the
    // settings.
    set_ctrl_val(p, PROCESS_AUTO_PROCESS, 1);
    // No zero-fill: the 4096 samples transform to 2048 points, half the input.
    set_ctrl_val(p, PROCESS_ZEROFILL, 0);
    PopupResponder popups;
    call_ctrl_callback(p, PROCESS_OK, EVENT_COMMIT, 0, 0);
    // The control is switched back off because the options panel outlives this test.
    set_ctrl_val(p, PROCESS_AUTO_PROCESS, 0);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_EQ(panels[entry].spectrum.domain, domain_frequency_mz);
    EXPECT_EQ(panels[entry].spectrum.points, 2048);
    EXPECT_EQ(panels[entry].axis_mode, AXIS_MASS);
}

// With PROCESSTAVIX in the preference file, a TAVIX file opened from disk arrives processed.
TEST_F(ProcessMenu, PreferenceProcessesEveryNewlyOpenedTransient)
{
    // autoload with this path makes the open read the preference file as the record arrives, so
    // PROCESSTAVIX takes effect at open time.
    ScratchDir dir;
    ShellSettings prefs = shell_settings;
    prefs.pref.processtavix = 1;
    const std::string pref_file = dir.file("prefs.txt");
    {
        PopupResponder quiet;
        ASSERT_EQ(SavePreference(prefs, pref_file), 0);
    }
    shell_settings.autoload = 1;
    shell_settings.preference_file_path = pref_file;

    std::vector<float> samples(2048);
    for (int j = 0; j < 2048; ++j)
        samples[j] = static_cast<float>(10.0 + std::cos(2 * pi * 300.0 * j / 2048));
    // A minimal file in the on-disk format: header lines, then the float samples.
    const std::string file = TavixBytes()
                                 .lines({"TAVIX Data File v4", "Bandwidth: 1000000",
                                         "Storage Type: float", "Data Points: 2048", "Data:"})
                                 .samples(samples)
                                 .write(dir.file("scan.dat"));
    PopupResponder popups;
    const int entry = open_spectrum_path(tavix_opener(), file, parent);
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(popups.log().empty()) << popups.last().title << ": " << popups.last().text;
    EXPECT_EQ(panels[entry].spectrum.domain, domain_frequency_mz);
    EXPECT_EQ(panels[entry].spectrum.points, 2048);
    EXPECT_EQ(panels[entry].axis_mode, AXIS_MASS);
    const auto& v = panels[entry].spectrum.data;
    // 300 cycles over 2048 samples lands on bin 600 once one zero-fill doubles the length; the
    // first 10 bins are skipped so the offset of 10 at zero frequency is not taken as the peak.
    EXPECT_EQ(std::max_element(v.begin() + 10, v.end()) - v.begin(), 600);
}

// A transient that the preferences process as it opens is drawn once, processed: the window's
// placeholder is its first plot and the m/z trace its second. When the processing is refused
// (a batch run holds the program) or the preferences do not process, the transient is drawn as
// read, before the preferences style its trace.
TEST_F(ProcessMenu, OpenedTransientIsDrawnOnce)
{
    ScratchDir dir;
    ShellSettings prefs = shell_settings;
    prefs.pref.processtavix = 1;
    // The preference trace color; the processed case and the refused batch case must both show it.
    prefs.pref.color = 0x00FF00;
    const std::string pref_file = dir.file("prefs.txt");
    {
        PopupResponder quiet;
        ASSERT_EQ(SavePreference(prefs, pref_file), 0);
    }
    std::vector<float> samples(8192);
    for (int j = 0; j < 8192; ++j)
        samples[j] = static_cast<float>(10.0 + std::cos(2 * pi * 300.0 * j / 8192) + j / 4096.0);
    const std::string file = TavixBytes()
                                 .lines({"TAVIX Data File v4", "Bandwidth: 1000000",
                                         "Storage Type: float", "Data Points: 8192", "Data:"})
                                 .samples(samples)
                                 .write(dir.file("scan.dat"));
    // The window's first plot is its placeholder, so a record drawn once has plot handle 2; a
    // higher handle would mean more than one draw.
    const int placeholder = 1;
    auto open = [&] {
        const int entry = open_spectrum_path(tavix_opener(), file, parent);
        EXPECT_GE(entry, 0);
        return entry;
    };
    auto plot_color = [](const DataRecord& r) {
        int color = -1;
        graph_get_plot_color(r.graph_panel, PLOTPANEL_GRAPH, r.plot_handle, color);
        return color;
    };

    shell_settings.autoload = 1;
    shell_settings.preference_file_path = pref_file;
    {
        PopupResponder popups;
        const int entry = open();
        ASSERT_GE(entry, 0);
        const DataRecord& r = panels[entry];
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        EXPECT_EQ(r.axis_mode, AXIS_MASS);
        EXPECT_EQ(r.plot_handle, placeholder + 1);
        EXPECT_EQ(plot_color(r), 0x00FF00);
        // The extremes the reset and the view switch took, as a plain scan takes them.
        DataRecord scanned = r;
        // A copy run through the plain scan functions gives the extremes the processed entry
        // should already hold.
        Set_Global_MinMax(&scanned);
        Set_Local_MinMax(&scanned);
        EXPECT_EQ(r.y_min, scanned.y_min);
        EXPECT_EQ(r.y_max, scanned.y_max);
        EXPECT_EQ(r.local_y_min, scanned.local_y_min);
        EXPECT_EQ(r.local_y_max, scanned.local_y_max);
        EXPECT_EQ(screen_view_count, 4000);
        Close_Active_Spectrum();
    }
    // The transient as read: its extremes over points 1 .. N - 1, its trace in time.
    auto expect_transient = [&](const DataRecord& r, int color) {
        EXPECT_EQ(r.spectrum.domain, domain_transient);
        EXPECT_EQ(r.axis_mode, AXIS_TIME);
        EXPECT_EQ(r.plot_handle, placeholder + 1);
        EXPECT_EQ(plot_color(r), color);
        EXPECT_EQ(r.y_min, *std::min_element(samples.begin() + 1, samples.end()));
        EXPECT_EQ(r.y_max, *std::max_element(samples.begin() + 1, samples.end()));
        EXPECT_EQ(r.local_y_max, *std::max_element(samples.begin() + 1, samples.end() - 1));
        EXPECT_GT(screen_view_count, 1000);
    };
    {
        // Holding the batch run makes the processing at open refused with a busy message, so the
        // transient is drawn as read, yet the preferences still give its trace their color.
        LongRun batch(kBatchRunName);
        ASSERT_TRUE(batch.owns());
        PopupResponder popups;
        const int entry = open();
        ASSERT_GE(entry, 0);
        EXPECT_FALSE(popups.log().empty());  // the busy message
        expect_transient(panels[entry], 0x00FF00);
        // Released before the close so later opens are not refused.
        batch.release();
        Close_Active_Spectrum();
    }
    {
        // With autoload off no preferences are read: nothing is processed and the trace keeps
        // 0xFF0000, the color it gets without them.
        shell_settings.autoload = 0;
        PopupResponder popups;
        const int entry = open();
        ASSERT_GE(entry, 0);
        expect_transient(panels[entry], 0xFF0000);
        Close_Active_Spectrum();
    }
}

// Items 94 and 96 through the main menu's own dispatch.
#include "menu_fixture.h"

namespace {
// Uses the main menu fixture's open helper, which takes a domain, an axis mode and a point count,
// and its menu helper, which dispatches an item.
class ProcessFromMainMenu : public MainMenuFixture {};
}  // namespace

TEST_F(ProcessFromMainMenu, ProcessItemsRefuseOrEndInTheirView)
{
    PopupResponder popups;
    // No record is open yet, so the Process item is refused.
    menu(PARENTMENU_PROCESS_PROCESS);
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");

    const int spectrum = open(domain_frequency, AXIS_FREQUENCY, 1024);
    ASSERT_GE(spectrum, 0);
    menu(PARENTMENU_PROCESS_PROCESS);
    EXPECT_EQ(popups.last().text, "Transform of Frequency Domain\n Spectrum Not Allowed");
    EXPECT_EQ(panels[spectrum].spectrum.points, 1024);

    const int tavix = open(domain_transient, AXIS_TIME, 1024);
    // The log is cleared so the check sees only popups raised while this transient is processed.
    popups.clear_log();
    menu(PARENTMENU_PROCESS_PROCESS);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_EQ(panels[tavix].axis_mode, AXIS_MASS);

    const int bruker = open(domain_transient, AXIS_TIME, 1024);
    // Changing the source kind of an open record is enough to send Process to the frequency view
    // instead of m/z.
    panels[bruker].spectrum.source_kind = source_bruker;
    menu(PARENTMENU_PROCESS_PROCESS);
    EXPECT_EQ(panels[bruker].axis_mode, AXIS_FREQUENCY);
    EXPECT_EQ(panels[bruker].spectrum.domain, domain_frequency);

    // The Options item shows the processing panel, which is hidden again before the test ends.
    menu(PARENTMENU_PROCESS_OPTIONS);
    EXPECT_TRUE(shown(process_panel()));
    hide_panel(process_panel());
}
