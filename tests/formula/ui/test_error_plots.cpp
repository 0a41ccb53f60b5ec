/*
 * Checks the two error-plot windows that the Petro panel opens: m/z against ppm error, and signal
 * to noise against ppm error. Each test fills the odd and even Kendrick lists and presses a plot
 * button through its callback. It then reads back the window's title, axis labels, visible save
 * button and plot data, and the CSV its save button writes, with file dialogs answered by a
 * PopupResponder. The suite setup starts the UI and wires the formula and shell commands once.
 * Each test then gets fresh program state and its own temporary folder, and TearDown discards
 * whichever plotted windows are still loaded.
 */
#include "formula/ui/error_plots.h"

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/cursor_events.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts at -1, so a read that leaves the value untouched shows up as neither 0 nor 1.
int visible(int panel, int control)
{
    int v = -1;
    get_ctrl_attr(panel, control, ATTR_VISIBLE, v);
    return v;
}

// Only the fields the plots read are set; a record with assigned 0 stays out of the graph and the
// CSV, as the first test shows with its 315.5 row.
KendrickRecord record(double mz, float sn, double ppm, int assigned)
{
    KendrickRecord r;
    r.mz = mz;
    r.sn = sn;
    r.ppm_error = ppm;
    r.assigned = assigned;
    return r;
}

// Whole file as one string, so the CSV checks compare exact bytes, \r\n line ends included.
std::string read(const std::string& path)
{
    std::string text;
    read_whole_file(path, text);
    return text;
}

class ErrorPlots : public ::testing::Test {
protected:
    // Runs once for the suite: the UI, the panel resources and the command wiring must exist
    // before any callback can load a plot window.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_formula();
        connect_shell();
    }

    void SetUp() override
    {
        reset_program_state();
        // The process id in the folder name keeps concurrent runs of this suite from sharing
        // files.
        dir = std::filesystem::temp_directory_path() /
              ("tavix-error-plots-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }

    void TearDown() override
    {
        // Windows the test already closed are skipped, since only loaded handles may be discarded.
        for (int p : opened)
            if (loaded(p))
                discard_panel(p);
        reset_program_state();
        std::filesystem::remove_all(dir);
    }

    // Calls the Petro button callback directly with a commit event, then takes the handle from the
    // global the callback sets to its newest window, and records it for TearDown.
    int plot(bool mass)
    {
        const int result = mass
                               ? MassError_Callback(0, PETRO_MASSERROR, EVENT_COMMIT, nullptr, 0, 0)
                               : SNError_Callback(0, PETRO_SNERROR, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(result, 0);
        const int panel = mass ? mass_error_plot_panel : sn_error_plot_panel;
        opened.push_back(panel);
        return panel;
    }

    std::filesystem::path dir;
    std::vector<int> opened;
};

TEST_F(ErrorPlots, PlotsTheAssignedPairsAndSavesWhatItPlotted)
{
    // Two assigned points (301.5 odd, 300.25 even) and one unassigned one, whose ppm of 1000 would
    // stand far off the others if it were drawn.
    odd_kendrick.array.push_back(record(301.5, 12.5f, 0.25, 1));
    odd_kendrick.array.push_back(record(315.5, 40, 1000, 0));
    odd_kendrick.count = 2;
    even_kendrick.array.push_back(record(300.25, 100, -0.125, 1));
    even_kendrick.count = 1;
    const int mass = plot(true);
    ASSERT_TRUE(loaded(mass));
    std::string title, xname, yname;
    get_panel_attr(mass, ATTR_TITLE, title);
    graph_get_axis_label(mass, PPLOTPANEL_GRAPH, GRAPH_X_AXIS, xname);
    graph_get_axis_label(mass, PPLOTPANEL_GRAPH, GRAPH_Y_AXIS, yname);
    EXPECT_EQ(title, "Mass to Charge Ratio vs.PPM Error");
    EXPECT_EQ(xname, "Mass to Charge Ratio (m/z)");
    EXPECT_EQ(yname, "PPM Error");
    // Each window shows only the save button that matches its x axis.
    EXPECT_EQ(visible(mass, PPLOTPANEL_SAVEMZ), 1);
    EXPECT_EQ(visible(mass, PPLOTPANEL_SAVESN), 0);
    std::vector<int> plots;
    graph_get_plot_handles(mass, PPLOTPANEL_GRAPH, plots);
    // The odd and even lists end up in a single scatter plot.
    ASSERT_EQ(plots.size(), 1u);
    int style = -1, colour = -1;
    graph_get_plot_style(mass, PPLOTPANEL_GRAPH, plots[0], style);
    graph_get_plot_color(mass, PPLOTPANEL_GRAPH, plots[0], colour);
    EXPECT_EQ(style, PLOT_SCATTER);
    EXPECT_EQ(colour, 0x0000FF);

    const int sn = plot(false);
    get_panel_attr(sn, ATTR_TITLE, title);
    graph_get_axis_label(sn, PPLOTPANEL_GRAPH, GRAPH_X_AXIS, xname);
    EXPECT_EQ(title, "Signal to Noise vs.PPM Error");
    EXPECT_EQ(xname, "Signal to Noise");
    EXPECT_EQ(visible(sn, PPLOTPANEL_SAVEMZ), 0);
    EXPECT_EQ(visible(sn, PPLOTPANEL_SAVESN), 1);

    // The lists change after plotting: each window saves what it shows.
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    const std::string mass_csv = (dir / "mass.csv").string();
    const std::string sn_csv = (dir / "sn.csv").string();
    // Answers the next file dialog with the given path and status, and logs each dialog's title
    // and text.
    PopupResponder popups;
    popups.file(mass_csv, VAL_NEW_FILE_SELECTED);
    // The mass window is saved through its control callback, the S/N window below through a
    // simulated click; both reach the same save code.
    EXPECT_EQ(call_ctrl_callback(mass, PPLOTPANEL_SAVEMZ, EVENT_COMMIT, 0, 0), 0);
    // Header, then x and ppm with six decimals in list order, odd before even; the 12.5f S/N
    // prints as 12.500000 in the second file.
    EXPECT_EQ(read(mass_csv),
              "Mass to charge, ppm error\r\n301.500000, 0.250000\r\n300.250000, -0.125000\r\n");
    EXPECT_EQ(popups.log().at(0).title, "Pick a file to save results");
    popups.file(sn_csv, VAL_NEW_FILE_SELECTED);
    ui_test_click(sn, PPLOTPANEL_SAVESN);
    EXPECT_EQ(read(sn_csv),
              "Signal to noise, ppm error\r\n12.500000, 0.250000\r\n100.000000, -0.125000\r\n");

    // Cancelled: the dialog's status comes back and nothing is written.
    popups.file_cancel();
    EXPECT_EQ(SaveSNError_Callback(sn, PPLOTPANEL_SAVESN, EVENT_COMMIT, nullptr, 0, 0), 0);
    // A folder that is not there: reported, nothing else written.
    const std::string missing = (dir / "gone" / "x.csv").string();
    popups.file(missing, VAL_NEW_FILE_SELECTED);
    // Clearing the log makes the count below see only this save's message.
    popups.clear_log();
    EXPECT_EQ(SaveSNError_Callback(sn, PPLOTPANEL_SAVESN, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(popups.count("could not be written"), 1);
    // The missing folder is not created, so the file cannot exist afterwards.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// No assigned peak: an empty graph, a CSV of its header only, written over a longer file
// without a trace of it.
TEST_F(ErrorPlots, EmptyPlotSavesItsHeaderOverALongerFile)
{
    // The single record is unassigned, so the graph has nothing to draw.
    odd_kendrick.array.push_back(record(301.5, 12.5f, 1000, 0));
    odd_kendrick.count = 1;
    const int mass = plot(true);
    ASSERT_TRUE(loaded(mass));
    std::vector<int> plots;
    graph_get_plot_handles(mass, PPLOTPANEL_GRAPH, plots);
    size_t points = 0;
    // Points are summed over every plot handle, so the check holds whether the empty graph has no
    // plot or one plot with no data.
    for (int p : plots) {
        std::vector<double> x, y;
        graph_get_plot_data(mass, PPLOTPANEL_GRAPH, p, x, y);
        points += x.size();
    }
    EXPECT_EQ(points, 0u);
    const std::string path = (dir / "old.csv").string();
    // A 5000-character file already at the path; after the save it must equal the header alone, so
    // no tail of the old content may remain.
    ASSERT_EQ(write_text_file_atomic(path, std::string(5000, 'x') + "\r\n"), 0);
    PopupResponder popups;
    popups.file(path, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(SaveMassError_Callback(mass, PPLOTPANEL_SAVEMZ, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(read(path), "Mass to charge, ppm error\r\n");
}

// Two windows of a kind at once; each close box takes only its own window. The graph is no
// spectrum window: the display's mouse handling leaves it alone.
TEST_F(ErrorPlots, WindowsOfOneKindCloseOneByOne)
{
    // Two S/N windows from two presses; the global keeps only the newest handle.
    const int first = plot(false);
    const int second = plot(false);
    ASSERT_TRUE(loaded(first));
    ASSERT_TRUE(loaded(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(sn_error_plot_panel, second);
    // A right click on the first graph must leave drag_armed at 0, as the graph is not handled as
    // a spectrum display.
    drag_armed = 0;
    EXPECT_EQ(GraphCallback(first, PPLOTPANEL_GRAPH, EVENT_RIGHT_CLICK, nullptr, 10, 10), 0);
    EXPECT_EQ(drag_armed, 0);
    // Closing the newest window clears the global to -1 while the older window stays loaded.
    ui_test_close_panel(second);
    EXPECT_FALSE(is_panel_handle(second));
    EXPECT_TRUE(loaded(first));
    EXPECT_EQ(sn_error_plot_panel, -1);
    ui_test_close_panel(first);
    EXPECT_FALSE(is_panel_handle(first));
}

}  // namespace
