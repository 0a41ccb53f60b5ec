// The preference panel and the graph preferences, with a recorded stand-in for the current
// graph window.
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "scratch_folder.h"
#include "shell/preference_panel.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

namespace {
// A graph window that remembers what was set on it.
struct FakeWindow {
    // has_current reports this flag, so a test can make it look as if no graph window is current.
    bool current = true;
    // The look the window has now: apply replaces it and set_one changes one field of it. Its
    // green trace differs from default.txt's red, so a panel showing 0x00FF00 must have read it
    // from this window.
    GraphPreferenceView shown{0x00FF00, 2, 3, 0x000000, 0, 0, 1};
    // Every logged operation in call order; NewWindowsGetThePreferences compares the whole
    // sequence, so any added log entry changes what that test expects.
    std::vector<std::string> calls;
    // The shown x range that x_range reports; only zoom_to_armed_range changes it.
    double xmin = 200, xmax = 1500;
    // Indexed by the cursor number the ops pass; three entries hold cursors 0 to 2.
    double cursor_x[3] = {0, 0, 0};
    double cursor_y[3] = {0, 7, 9};

    // The lambdas capture this, so the window must outlive every call through
    // preference_graph_ops(); the fixture's SetUp and TearDown reset the ops for that reason.
    void install()
    {
        auto& o = preference_graph_ops();
        o.has_current = [this] { return current; };
        o.read = [this] { return shown; };
        // A whole view logs "apply" once, unlike set_one, which logs "set_one" for each field.
        o.apply = [this](const GraphPreferenceView& v) {
            shown = v;
            calls.push_back("apply");
        };
        o.set_one = [this](GraphPref what, int value) {
            switch (what) {
            case GraphPref::color: shown.color = value; break;
            case GraphPref::linestyle: shown.linestyle = value; break;
            case GraphPref::linethick: shown.linethick = value; break;
            case GraphPref::bgcolor: shown.bgcolor = value; break;
            case GraphPref::grid: shown.grid = value; break;
            }
            calls.push_back("set_one");
        };
        // Changes addcursor without logging, so the fourth cursor never shows up in calls.
        o.fourth_cursor = [this](bool on) { shown.addcursor = on; };
        // Always succeeds with the current range, so callers can clamp against 200..1500.
        o.x_range = [this](double& lo, double& hi) {
            lo = xmin;
            hi = xmax;
            return true;
        };
        o.get_cursor = [this](int c, double& x, double& y) {
            x = cursor_x[c];
            y = cursor_y[c];
            return true;
        };
        // Logs x truncated to int: setting cursor 1 to 200.0 logs "cursor 1 200".
        o.set_cursor = [this](int c, double x, double y) {
            cursor_x[c] = x;
            cursor_y[c] = y;
            calls.push_back("cursor " + std::to_string(c) + " " + std::to_string(int(x)));
        };
        o.cursors_changed = [this] { calls.push_back("changed"); };
        o.zoom_to_armed_range = [this] {
            // The zoom shows the cursor range.
            xmin = cursor_x[1];
            xmax = cursor_x[2];
            calls.push_back("zoom");
        };
    }
};

// Runs each test in a scratch folder with the program state reset and no graph window or process
// command installed.
class PreferencePanel : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        ui_test_start();
        // The static survives from test to test, so resources and start-up callbacks are
        // registered once per process, while reset_program_state below runs before every test.
        static bool registered = false;
        if (!registered) {
            register_panel_resources();
            register_startup_callbacks();
        }
        registered = true;
        reset_program_state();
        project_dir = folder;
        // Clears any graph ops and process command an earlier test left, so a window is reachable
        // only if the test installs one.
        preference_graph_ops() = PreferenceGraphOps{};
        process_command() = nullptr;
    }
    void TearDown() override
    {
        // Drops the lambdas that point at the test's FakeWindow, which is gone by now, before a
        // later test could call them.
        preference_graph_ops() = PreferenceGraphOps{};
        ScratchFolder::TearDown();
    }
    // Start-up's preference step in the scratch folder.
    void setup_files() { SetupPreferenceFiles(shell_settings, folder); }

    int general() const { return preference_pages[0]; }
    int settings() const { return preference_pages[1]; }
    int graph() const { return preference_pages[2]; }
    // Returns -1 if get_ctrl_attr leaves the value unset.
    static int attr(int panel, int control, int a)
    {
        int v = -1;
        get_ctrl_attr(panel, control, a, v);
        return v;
    }
    // Fires the callback as a user commit would, without changing the value; set_and_commit sets
    // the value first so the callback reads the new one.
    static void commit(int panel, int control)
    {
        call_ctrl_callback(panel, control, EVENT_COMMIT, 0, 0);
    }
    static void set_and_commit(int panel, int control, int value)
    {
        set_ctrl_val(panel, control, value);
        commit(panel, control);
    }
};
}  // namespace

TEST_F(PreferencePanel, OpensFilledFromTheSettingsWithItsFivePages)
{
    PopupResponder popups;
    setup_files();
    shell_settings.drop_type = DROP_ODYSSEY;
    // CreatePreference returns 0 here for the files that setup_files made, with Odyssey as the
    // drop type.
    ASSERT_EQ(CreatePreference(shell_settings, folder), 0);
    open_preference_panel();
    ASSERT_GT(preference_panel, 0);
    for (int page : preference_pages)
        EXPECT_GT(page, 0);
    // Apply stays dimmed until a page is changed.
    EXPECT_EQ(attr(preference_panel, PREFTAB_APPLY, ATTR_DIMMED), 1);
    EXPECT_EQ(attr(settings(), SETTINGS_FILENAME, ATTR_CTRL_MODE), CTRL_INDICATOR);
    EXPECT_EQ(ctrl_string(settings(), SETTINGS_FILENAME), path("default.txt"));
    EXPECT_EQ(ctrl_string(settings(), SETTINGS_CURVEDIT), path("CURVEDIT.EXE"));
    EXPECT_EQ(ctrl_int(settings(), SETTINGS_DEFAULTLOAD), 1);
    // Graph page from default.txt.
    EXPECT_EQ(ctrl_int(graph(), GRAPH_TRACECOLOR), 0xFF0000);
    EXPECT_EQ(ctrl_int(graph(), GRAPH_PLOTBG), 0xFFFFFF);
    EXPECT_EQ(ctrl_int(graph(), GRAPH_GRID), 1);
    EXPECT_EQ(ctrl_int(graph(), GRAPH_PEAKMZ), 5);
    int size_index = -1;
    // The size control is checked by list index, not by value.
    get_ctrl_index(graph(), GRAPH_SIZE, size_index);
    EXPECT_EQ(size_index, 3);
    // Odyssey drops: that box alone checked, processing on opening off and unavailable.
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_ODYSSEY), 1);
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_TAVIX), 0);
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_PROCESSTAVIX), 0);
    EXPECT_EQ(attr(general(), PREFERENCE_PROCESSTAVIX, ATTR_DIMMED), 1);
    EXPECT_EQ(attr(general(), PREFERENCE_LEFTRANGE, ATTR_DIMMED), 1);
    // Pressing TAVIX makes processing available again, and Apply: the drop type changed.
    set_and_commit(general(), PREFERENCE_TAVIX, 1);
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_ODYSSEY), 0);
    EXPECT_EQ(attr(general(), PREFERENCE_PROCESSTAVIX, ATTR_DIMMED), 0);
    EXPECT_EQ(attr(preference_panel, PREFTAB_APPLY, ATTR_DIMMED), 0);
    // Nothing in opening or pressing TAVIX raises a popup.
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(PreferencePanel, ApplyStoresThePagesAndWritesBothFiles)
{
    PopupResponder popups;
    setup_files();
    FakeWindow window;
    window.install();
    open_preference_panel();
    // Opening takes the current window's look as the settings.
    EXPECT_EQ(ctrl_int(graph(), GRAPH_TRACECOLOR), 0x00FF00);
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_ADDCURSOR), 1);

    // Checking DIS_ZOOM leads to quick_zoom 0 after Apply, and to DISABLERIGHTZOOM 1 in the file.
    set_and_commit(general(), PREFERENCE_BRUKER, 1);
    set_and_commit(general(), PREFERENCE_DIS_ZOOM, 1);
    set_and_commit(general(), PREFERENCE_FFTSPEED, 1);
    set_and_commit(graph(), GRAPH_TRACECOLOR, 0x0000FF);
    EXPECT_EQ(attr(preference_panel, PREFTAB_APPLY, ATTR_DIMMED), 0);
    // The font, peak m/z and grid are set without a commit: Apply still stores them, so it reads
    // the pages rather than relying on their callbacks.
    set_ctrl_index(graph(), GRAPH_FONTLIST, 4);
    set_ctrl_val(graph(), GRAPH_PEAKMZ, 3);
    set_ctrl_val(graph(), GRAPH_GRID, 0);
    set_and_commit(general(), PREFERENCE_MASSRANGE, 1);
    EXPECT_EQ(attr(general(), PREFERENCE_LEFTRANGE, ATTR_DIMMED), 0);
    // The preferred range 100..2000 is wider than the window's 200..1500, so the window's range is
    // expected to stay as it was.
    set_ctrl_val(general(), PREFERENCE_LEFTRANGE, 100.0);
    set_ctrl_val(general(), PREFERENCE_RIGHTRANGE, 2000.0);

    commit(preference_panel, PREFTAB_APPLY);
    EXPECT_EQ(attr(preference_panel, PREFTAB_APPLY, ATTR_DIMMED), 1);
    EXPECT_EQ(shell_settings.drop_type, DROP_BRUKER);
    EXPECT_EQ(shell_settings.quick_zoom, 0);
    EXPECT_EQ(shell_settings.fft_timing, 1);
    EXPECT_EQ(window.shown.color, 0x0000FF);
    EXPECT_EQ(window.shown.grid, 0);
    // The window was zoomed to the preferred range, clamped to what it shows.
    EXPECT_EQ(window.xmin, 200);
    EXPECT_EQ(window.xmax, 1500);

    // Both files read back key by key.
    ShellSettings back;
    // 1 means the file opened; it names default.txt as the graph preference file read next.
    ASSERT_EQ(OpenPreference(back, folder), 1);
    EXPECT_EQ(back.drop_type, DROP_BRUKER);
    EXPECT_EQ(back.preference_file_path, path("default.txt"));
    ASSERT_EQ(LoadPreferenceFile(back, path("default.txt")), 1);
    EXPECT_EQ(back.pref.color, 0x0000FF);
    EXPECT_EQ(back.pref.grid, 0);
    EXPECT_EQ(back.pref.textfont, 4);
    EXPECT_EQ(back.pref.peakmz, 3);
    EXPECT_EQ(back.pref.disablerightzoom, 1);
    EXPECT_EQ(back.pref.checkfft, 1);
    EXPECT_EQ(back.pref.domassrange, 1);
    EXPECT_EQ(back.pref.addcursor, 1);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(PreferencePanel, PreviewAndCancelRestoreTheWindow)
{
    PopupResponder popups;
    setup_files();
    FakeWindow window;
    window.install();
    open_preference_panel();
    const GraphPreferenceView before = window.shown;

    set_and_commit(graph(), GRAPH_PLOTBG, 0x123456);  // Preview is on: shows at once
    EXPECT_EQ(window.shown.bgcolor, 0x123456);
    set_and_commit(graph(), GRAPH_PREVIEW, 0);  // Preview off: the window as it was
    EXPECT_EQ(window.shown.bgcolor, before.bgcolor);
    set_and_commit(graph(), GRAPH_TRACECOLOR, 0x111111);  // no preview now
    EXPECT_EQ(window.shown.color, before.color);
    set_and_commit(graph(), GRAPH_PREVIEW, 1);
    EXPECT_EQ(window.shown.color, 0x111111);
    EXPECT_EQ(window.shown.bgcolor, 0x123456);

    // Cancel puts back the view from before opening, including the fourth cursor, and hides the
    // panel.
    commit(preference_panel, PREFTAB_CANCEL);
    EXPECT_EQ(window.shown.color, before.color);
    EXPECT_EQ(window.shown.bgcolor, before.bgcolor);
    EXPECT_EQ(window.shown.addcursor, before.addcursor);
    int visible = -1;
    get_panel_attr(preference_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(PreferencePanel, SettingsPageSaveLoadAndAutosaveGuard)
{
    PopupResponder popups;
    setup_files();
    open_preference_panel();

    // Autosave needs a preference file named.
    set_ctrl_val(settings(), SETTINGS_FILENAME, std::string());
    set_and_commit(settings(), SETTINGS_AUTOSAVE, 1);
    EXPECT_EQ(popups.count("Please load or save preference first."), 1);
    EXPECT_EQ(ctrl_int(settings(), SETTINGS_AUTOSAVE), 0);

    // Save writes a set with the pages' values under the chosen name.
    set_ctrl_val(graph(), GRAPH_TRACESTYLE, 3);
    // The file answer is queued before Save, which asks for a name through the file dialog.
    popups.file(path("mine.txt"), VAL_NEW_FILE_SELECTED);
    commit(settings(), SETTINGS_SAVE);
    EXPECT_EQ(ctrl_string(settings(), SETTINGS_FILENAME), path("mine.txt"));
    ShellSettings back;
    ASSERT_EQ(LoadPreferenceFile(back, path("mine.txt")), 1);
    EXPECT_EQ(back.pref.linestyle, 3);
    // A saved set carries the warning header line.
    EXPECT_NE(read("mine.txt").find("[Warning! DO NOT attempt"), std::string::npos);

    // Load of an invalid file changes nothing; a good one fills the pages.
    write("bad.txt", "[Preference file]\r\nCOLOR=1\r\n");
    // bad.txt's first line reads "file" where good.txt's reads "File".
    popups.file(path("bad.txt"));
    commit(settings(), SETTINGS_LOAD);
    EXPECT_EQ(popups.count("Sorry! Invalid preference file."), 1);
    EXPECT_EQ(ctrl_string(settings(), SETTINGS_FILENAME), path("mine.txt"));
    write("good.txt", "[Preference File]\r\n[x]\r\nCOLOR=255\r\nPROCESSTAVIX=1\r\n");
    popups.file(path("good.txt"));
    commit(settings(), SETTINGS_LOAD);
    EXPECT_EQ(ctrl_string(settings(), SETTINGS_FILENAME), path("good.txt"));
    EXPECT_EQ(ctrl_int(graph(), GRAPH_TRACECOLOR), 255);
    EXPECT_EQ(ctrl_int(general(), PREFERENCE_PROCESSTAVIX), 1);
    // Loading PROCESSTAVIX=1 dims the Odyssey box, as the Odyssey drop type dimmed processing when
    // the panel opened.
    EXPECT_EQ(attr(general(), PREFERENCE_ODYSSEY, ATTR_DIMMED), 1);
    EXPECT_EQ(attr(preference_panel, PREFTAB_APPLY, ATTR_DIMMED), 0);
}

TEST_F(PreferencePanel, NewWindowsGetThePreferences)
{
    PopupResponder popups;
    setup_files();
    // The mass range 100..900 starts left of the window's 200, and PROCESSTAVIX=1 makes a new
    // window run the process command.
    write("default.txt", "[Preference File]\r\nCOLOR=255\r\nBGCOLOR=0\r\nGRID=0\r\nADDCURSOR=1\r\n"
                         "PROCESSTAVIX=1\r\nDOMASSRANGE=1\r\nLEFTRANGE=100\r\nRIGHTRANGE="
                         "900\r\nDISABLERIGHTZOOM=1\r\n");
    FakeWindow window;
    window.install();
    int processed = 0;
    process_command() = [&] { ++processed; };

    // With 0 the new window gets the whole view, then the command runs once, and the cursors are
    // set, zoomed to and set again; DISABLERIGHTZOOM=1 leaves quick_zoom at 0.
    SetGraphAttribute(0);
    EXPECT_EQ(window.shown.color, 255);
    EXPECT_EQ(window.shown.bgcolor, 0);
    EXPECT_EQ(window.shown.grid, 0);
    EXPECT_EQ(window.shown.addcursor, 1);
    EXPECT_EQ(shell_settings.quick_zoom, 0);
    EXPECT_EQ(processed, 1);
    // Zoomed to 200..900: the range was raised to the graph's left end first.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"apply", "cursor 1 200", "cursor 2 900", "changed", "zoom",
                                        "cursor 1 200", "cursor 2 900"}));

    // A pair that must not be processed again is neither processed nor zoomed.
    window.calls.clear();
    // Only the look is applied; the processed count stays at 1.
    SetGraphAttribute(1);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"apply"}));

    // Without AUTOLOAD: a red trace on white, whatever the file says.
    shell_settings.autoload = 0;
    SetGraphAttribute(0);
    EXPECT_EQ(window.shown.color, 0xFF0000);
    EXPECT_EQ(window.shown.bgcolor, 0xFFFFFF);
    EXPECT_EQ(processed, 1);

    // A bad preference file is reported for every new window and changes nothing.
    shell_settings.autoload = 1;
    write("default.txt", "garbage\r\n");
    // Each call reads the file again, so two windows give two reports.
    SetGraphAttribute(0);
    SetGraphAttribute(0);
    EXPECT_EQ(popups.count("Sorry! Invalid preference file."), 2);
    // The two reports are the only popups raised.
    EXPECT_TRUE(popups.log().size() == 2);
}
