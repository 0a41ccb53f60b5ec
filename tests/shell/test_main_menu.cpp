/*
 * Tests the main menu's dispatch through the fixture's menu() call, with a PopupResponder
 * recording each popup so the tests can check its kind, title and text. open() loads a spectrum
 * into a slot of panels and makes it active, and close_all() clears every slot between cases.
 * main_menu_hooks() swaps out printing and tool launching, and main_menu_handlers() lets a test
 * put its own handler in an item's row. The cases cover refusals that keep the data, zero-out
 * ranges, restoring the graph after printing, unhandled items, closing, starting the tool, About,
 * Exit, Preference and the open dialogs.
 */
#include "menu_fixture.h"

#include "platform/ui/image_save.h"
#include "shell/preference_panel.h"
#include "shell/startup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using MainMenu = MainMenuFixture;

// What the spectrum looks like when a refused command runs.
enum class Start { none, transient_time, transient_points, frequency_spectrum };

// Each case starts from nothing open and opens the spectrum its setup names. It then expects
// exactly one popup with the given title and text, and a spectrum that is still open and
// unchanged.
TEST_F(MainMenu, RefusalsLeaveTheSpectrumAsItWas)
{
    // One refused command: the menu item, what is open when it runs, and the popup it must raise.
    struct Case {
        int item;
        Start setup;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {PARENTMENU_PROCESS_ZEROOUT, Start::none, "Operator Error", "No Spectrum Chosen"},
        {PARENTMENU_PROCESS_ZEROOUT, Start::frequency_spectrum, "Operator Error",
         "Zero Out Only Allowed\n for Time Domain Data"},
        {PARENTMENU_PROCESS_ZEROOUT, Start::transient_time, "Operator Error",
         "Zero Out Only Allowed\n for Data Point Display"},
        {PARENTMENU_PROCESS_PROCESS, Start::none, "Operator Error", "No Spectrum Chosen"},
        {PARENTMENU_PROCESS_PROCESS, Start::frequency_spectrum, "Operator Error",
         "Transform of Frequency Domain\n Spectrum Not Allowed"},
        {PARENTMENU_FILE_PRINT_HIRES, Start::none, "Printing Error",
         "No file is currently opened."},
        {PARENTMENU_FILE_CLOSE, Start::none, "Operator Error", "No Spectrum Chosen"},
        {PARENTMENU_PLOT, Start::none, "Operator Error", "No Spectrum Chosen"},
        {PARENTMENU_VIEW_SCRIPT, Start::none, "No current spectrum chosen",
         "Please open and choose the spectrum which you want to view the experimental script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.text);
        // Without this, a spectrum from the previous case would still be chosen and the command
        // might not be refused.
        close_all();
        // Stays -1 for Start::none, and the checks on the data below are then skipped.
        int entry = -1;
        if (c.setup == Start::transient_time)
            entry = open(domain_transient, AXIS_TIME);
        if (c.setup == Start::transient_points)
            entry = open(domain_transient, AXIS_POINT);
        if (c.setup == Start::frequency_spectrum)
            entry = open(domain_frequency, AXIS_POINT);
        std::vector<float> before;
        if (entry >= 0) {
            before = panels[entry].spectrum.data;
            // Cursors at 100 and 300 give zero-out a non-empty range, so unchanged data can only
            // mean the command was refused.
            graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 1, 100, 0);
            graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 2, 300, 0);
        }
        PopupResponder popups;
        menu(c.item);
        // ASSERT ends the case when no popup came, since last() on an empty log has nothing to
        // read.
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, c.title);
        EXPECT_EQ(popups.last().text, c.text);
        if (entry >= 0) {
            EXPECT_EQ(panels[entry].spectrum.data, before);
            // A refused Close must not release the panel either.
            EXPECT_EQ(panels[entry].in_use, 1);
        }
    }
}

TEST_F(MainMenu, ZeroOutClearsThePointsBetweenTheCursors)
{
    const int entry = open(domain_transient, AXIS_POINT);
    ASSERT_GE(entry, 0);
    // Cursors in either order: the lower one is the first point cleared, the upper one is kept.
    graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 1, 300, 0);
    graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 2, 100, 0);
    // The cursors are read back, so the expected range uses whatever positions the graph actually
    // stored.
    double c1 = 0, c2 = 0, y = 0;
    graph_get_cursor(window(entry), PLOTPANEL_GRAPH, 1, c1, y);
    graph_get_cursor(window(entry), PLOTPANEL_GRAPH, 2, c2, y);
    PopupResponder popups;
    menu(PARENTMENU_PROCESS_ZEROOUT);
    EXPECT_TRUE(popups.log().empty());
    const auto& d = panels[entry].spectrum.data;
    // The lower cursor is rounded down and the upper one up. Cursors at 100 and 300 give lo 100
    // and hi 300, so indices 100 to 299 must be zero and every other checked point must be
    // non-zero.
    const int lo = static_cast<int>(std::min(c1, c2)),
              hi = static_cast<int>(std::ceil(std::max(c1, c2)));
    for (int i = 0; i < 1000; ++i) {
        const bool cleared = i >= lo && i < hi;
        ASSERT_EQ(d[i] == 0.0f, cleared) << i;
    }
    // Cursor 2 was set lower than cursor 1, so this shows that their order does not matter.
    EXPECT_EQ(lo, 100);
}

// Puts the graph in a known colour state, then prints once for each printer answer. The hook
// checks the print appearance and the test checks that every attribute comes back afterwards.
TEST_F(MainMenu, PrintRestoresTheGraphWhateverThePrinterSays)
{
    const int entry = open(domain_transient, AXIS_TIME);
    ASSERT_GE(entry, 0);
    const int win = window(entry);
    const int g = PLOTPANEL_GRAPH;
    const int trace = panels[entry].plot_handle;
    ASSERT_GT(trace, 0);
    shell_settings.pref.grid = 1;
    graph_set_plot_area_color(win, g, 0x102030);
    graph_set_background_color(win, g, 0x405060);
    const int cursor_colours[4] = {0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
    // Keeps the highest cursor number the graph accepted a colour for. Only cursors up to that
    // number are checked later.
    int cursors = 0;
    for (int c = 1; c <= 4; ++c)
        if (graph_set_cursor_color(win, g, c, cursor_colours[c - 1]) >= 0)
            cursors = c;
    ASSERT_GE(cursors, 2);
    graph_set_plot_color(win, g, trace, 0xff0000);
    graph_set_plot_thickness(win, g, trace, 3);

    // Cancelled, write failed and OK, each run through the same checks.
    for (int answer : {static_cast<int>(IMAGE_CANCELLED), static_cast<int>(IMAGE_WRITE_FAILED),
                       static_cast<int>(IMAGE_OK)}) {
        SCOPED_TRACE(answer);
        bool printed = false;
        // Runs while the graph is in print form: white plot area and background, transparent
        // cursors, a black trace and a hidden panel. It returns the answer this pass is testing.
        main_menu_hooks().print_graph = [&](int panel, int control) {
            printed = true;
            EXPECT_EQ(panel, win);
            EXPECT_EQ(control, g);
            int v = 0;
            graph_get_plot_area_color(win, g, v);
            EXPECT_EQ(v, 0xFFFFFF);
            graph_get_background_color(win, g, v);
            EXPECT_EQ(v, 0xFFFFFF);
            for (int c = 1; c <= cursors; ++c) {
                graph_get_cursor_color(win, g, c, v);
                EXPECT_EQ(v, GRAPH_TRANSPARENT) << c;
            }
            graph_get_plot_color(win, g, trace, v);
            EXPECT_EQ(v, 0x000000);
            int visible = 1;
            get_panel_attr(win, ATTR_VISIBLE, visible);
            EXPECT_EQ(visible, 0);
            return answer;
        };
        PopupResponder popups;
        menu(PARENTMENU_FILE_PRINT_HIRES);
        EXPECT_TRUE(printed);
        // A Printing Error popup is expected only when the answer is negative.
        EXPECT_EQ(popups.count("Printing Error"), answer < 0 ? 1 : 0);
        // The saved colours, the trace thickness and visibility must all be back, whatever the
        // printer returned.
        int v = 0;
        graph_get_plot_area_color(win, g, v);
        EXPECT_EQ(v, 0x102030);
        graph_get_background_color(win, g, v);
        EXPECT_EQ(v, 0x405060);
        for (int c = 1; c <= cursors; ++c) {
            graph_get_cursor_color(win, g, c, v);
            EXPECT_EQ(v, cursor_colours[c - 1]) << c;
        }
        graph_get_plot_color(win, g, trace, v);
        EXPECT_EQ(v, 0xff0000);
        graph_get_plot_thickness(win, g, trace, v);
        EXPECT_EQ(v, 3);
        int visible = 0;
        get_panel_attr(win, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 1);
    }
}

// Covers rows of the table that have no handler and numbers that the dispatcher ignores.
TEST_F(MainMenu, ItemsWithoutAHandlerSayTheyAreNotAvailable)
{
    // A row of the table that no subsystem has filled names the item as the menu shows it.
    PopupResponder popups;
    menu(PARENTMENU_FILE_LOAD_SEQ);
    EXPECT_EQ(popups.last().title, kNotAvailableYetTitle);
    EXPECT_NE(popups.last().text.find("\"Load Sequence...\""), std::string::npos);
    // Mnemonic marks are not shown.
    menu_item_not_available(menubar, PARENTMENU_FILE_OPEN_ODYSSEY, nullptr, 0);
    EXPECT_NE(popups.last().text.find("\"Odyssey File...\""), std::string::npos);

    // Submenus, separators, items with their own callbacks and numbers outside 5..116 do nothing.
    popups.clear_log();
    // Submenus, separators, items with their own callbacks, and numbers just outside and far
    // outside 5..116.
    for (int item : {0, 3, 4, 16, 30, 40, 65, 91, 114, 117, 200, -1})
        menu(item);
    EXPECT_TRUE(popups.log().empty());

    // A handler added to the table takes the item over.
    int calls = 0;
    // Put in the shared table and removed at the end, so other tests see the row empty again.
    main_menu_handlers()[PARENTMENU_FILE_LOAD_SEQ] = [&](int, int item, void*, int) {
        EXPECT_EQ(item, PARENTMENU_FILE_LOAD_SEQ);
        ++calls;
    };
    menu(PARENTMENU_FILE_LOAD_SEQ);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(popups.log().empty());
    main_menu_handlers().erase(PARENTMENU_FILE_LOAD_SEQ);
}

TEST_F(MainMenu, EveryDispatchedItemIsOnTheBar)
{
    // get_menu_bar_attr returns a negative value for an item the bar lacks. Any item the
    // dispatcher handles but the menu cannot show fails here.
    for (int item : main_menu_dispatched_items()) {
        std::string label;
        EXPECT_GE(get_menu_bar_attr(menubar, item, ATTR_ITEM_NAME, label), 0) << item;
    }
}

TEST_F(MainMenu, CloseTakesTheCurrentSpectrum)
{
    // b is opened last and so becomes the active panel.
    const int a = open(domain_transient, AXIS_TIME);
    const int b = open(domain_transient, AXIS_TIME);
    ASSERT_EQ(active_panel, b);
    PopupResponder popups;
    menu(PARENTMENU_FILE_CLOSE);
    EXPECT_EQ(panels[b].in_use, 0);
    EXPECT_EQ(panels[a].in_use, 1);
    // Closing the active spectrum hands the active role to the one still open.
    EXPECT_EQ(active_panel, a);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(MainMenu, ToolIsStartedDirectlyAndAFailureIsReported)
{
    // shell_settings is shared by all tests, so the path is put back at the end.
    const std::string saved_tool = shell_settings.tool_path;
    std::vector<std::string> started;
    main_menu_hooks().launch_tool = [&](const std::string& program) {
        started.push_back(program);
        return 0;
    };
    // The path contains a space and shell characters; it must reach the launcher as one unchanged
    // string.
    shell_settings.tool_path = "/opt/tools/curv edit; rm -rf ~";
    {
        // The responder's default answer to a confirm is no.
        PopupResponder popups;  // "No": nothing is started
        menu(PARENTMENU_FILE_PRINT);
        EXPECT_EQ(popups.last().kind, "confirm");
        EXPECT_EQ(popups.last().title, "Print");
        EXPECT_TRUE(started.empty());
    }
    {
        PopupResponder popups;
        popups.confirm(1);
        menu(PARENTMENU_FILE_PRINT);
        // The whole setting is the program's path: no command interpreter splits it.
        EXPECT_EQ(started, std::vector<std::string>{"/opt/tools/curv edit; rm -rf ~"});
        // Only the confirm popup appears, because the hook reports success with 0.
        EXPECT_EQ(popups.log().size(), 1u);
    }
    // The real launcher on a program that does not exist, and an empty setting.
    main_menu_hooks().launch_tool = nullptr;
    for (const char* tool : {"/nonexistent/folder/curvedit", ""}) {
        shell_settings.tool_path = tool;
        PopupResponder popups;
        popups.confirm(1);
        menu(PARENTMENU_FILE_PRINT);
        // A missing program and an empty setting both raise the failure popup.
        EXPECT_EQ(popups.last().title, "Export to CurvEdit") << tool;
    }
    shell_settings.tool_path = saved_tool;
}

TEST_F(MainMenu, AboutShowsTheTitlePanel)
{
    menu(PARENTMENU_HELP_ABOUT);
    ASSERT_TRUE(is_panel_handle(title_panel));
    int visible = 0;
    get_panel_attr(title_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    // Hidden again so later tests do not find it already shown.
    hide_panel(title_panel);
}

}  // namespace

namespace {

TEST_F(MainMenuFixture, ExitEndsTheEventLoopWithZero)
{
    menu(PARENTMENU_FILE_EXIT);
    // Exit makes the event loop return at once with kQuitNormal.
    EXPECT_EQ(RunUserInterface(), kQuitNormal);
}

TEST_F(MainMenuFixture, PreferenceOpensThePreferencePanel)
{
    // The panel writes its settings files into the program folder when they are missing: give it
    // a folder of its own instead of the working folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tavix_menu_pref_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved_dir = project_dir;
    project_dir = folder.string() + "/";
    PopupResponder popups;
    menu(PARENTMENU_FILE_PREFERENCE);
    // project_dir is restored and the folder removed before any assertion, so a failure leaves
    // neither behind.
    project_dir = saved_dir;
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(is_panel_handle(preference_panel));
    int visible = 0;
    get_panel_attr(preference_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    hide_panel(preference_panel);
}

}  // namespace

namespace {

TEST_F(MainMenuFixture, OpenItemsAskWithTheirOpenersDialog)
{
    const struct {
        int item;
        // A function that returns the item's opener description.
        const OpenerSpec& (*opener)();
    } cases[] = {
        {PARENTMENU_FILE_OPEN_TAVIX, tavix_opener},
        {PARENTMENU_FILE_OPEN_HALVORANDUAL, tavix_opener},
        {PARENTMENU_FILE_OPEN_ODYSSEY, odyssey_opener},
        {PARENTMENU_FILE_OPEN_BRUKER, bruker_opener},
        {PARENTMENU_FILE_OPEN_XCALIBUR, xcalibur_opener},
        {PARENTMENU_FILE_OPEN_TIRSEL, tirsel_opener},
        {PARENTMENU_FILE_OPEN_QIV, qiv_opener},
        {PARENTMENU_FILE_OPEN_TAVIX_PEAK, tavix_peak_list_opener},
        {PARENTMENU_FILE_OPEN_PELWICK, pelwick_opener},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const OpenerSpec& o = c.opener();
        PopupResponder popups;  // the dialog is cancelled
        menu(c.item);
        ASSERT_EQ(popups.log().size(), 1u);
        // Items with a reader, and the Halvorandual item, which uses tavix_opener, expect the
        // opener's dialog: a folder dialog when folder is set, otherwise a file dialog. The other
        // items expect the not-available popup.
        if (o.reader || c.item == PARENTMENU_FILE_OPEN_HALVORANDUAL) {
            EXPECT_EQ(popups.last().kind, o.folder ? "dir" : "file");
            EXPECT_EQ(popups.last().title, o.title);
        } else {
            EXPECT_NE(popups.last().text.find("not available yet"), std::string::npos);
        }
        // A cancelled dialog or the not-available popup leaves no spectrum open.
        EXPECT_EQ(active_panel, -1);
    }
}

}  // namespace
