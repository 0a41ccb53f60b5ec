// The batch phase seekers' regions panels and Thermo Load on their real (offscreen) panels: the
// switches show the regions panels, the tables are sized, filled from reference lists and
// stored as the range lists, and Thermo files set the search bounds.
#include "phase/ui/batch_ranges_panels.h"

#include "../../program_state.h"
#include "panels/batchphaseseek.h"
#include "panels/panel_resources.h"
#include "phase/phase_state.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Resource file that holds the batch panels and the three regions panels.
constexpr const char* kFile = "batchphaseseek.uir";

// Each test gets its own temporary directory, hidden panels, empty region tables and every ranges
// switch off, so the clicks below start from a known state.
class BatchRangesPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        // Hooks the ranges callbacks to their controls so that ui_test_click reaches them.
        register_batch_ranges_callbacks();
    }

    void SetUp() override
    {
        reset_program_state();
        // The directory name joins the run's random seed and the test name, so runs and tests do
        // not share files.
        dir = fs::temp_directory_path() /
              ("batch_ranges_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Hides each panel numbered from BATCH_PS to PSREG3, so a visibility check only passes if
        // a callback showed the panel.
        for (int number = BATCH_PS; number <= PSREG3; ++number) {
            const int p = panel(number);
            hide_panel(p);
        }
        for (int number : {PSREG, PSREG2, PSREG3})
            set_rows(number, 0);
        for (int number : {BATCH_PS2, BATCH_PS3}) {
            set_ctrl_val(panel(number), BATCH_PS2_USERANGES2, 0);
            set_ctrl_val(panel(number), BATCH_PS2_USERANGES3, 0);
        }
        set_ctrl_val(panel(BATCH_PS), BATCH_PS_USERANGES, 0);
    }

    void TearDown() override
    {
        fs::remove_all(dir);
        reset_program_state();
    }

    // Returns the handle of the panel with this number in the batch resource.
    static int panel(int number) { return panel_handle(kFile, number); }

    static bool visible(int p)
    {
        int v = 0;
        get_panel_attr(p, ATTR_VISIBLE, v);
        return v != 0;
    }

    // The -1 start value is returned if the row count is not read.
    static int rows(int p, int table)
    {
        int n = -1;
        get_num_table_rows(p, table, n);
        return n;
    }

    static double cell(int p, int table, int column, int row)
    {
        double v = -1;
        get_table_cell_val(p, table, column, row, v);
        return v;
    }

    // The user sets the number of regions of a regions panel (its commit sizes the table).
    static void set_rows(int number, int n)
    {
        const int p = panel(number);
        if (number == PSREG3) {
            set_ctrl_val(p, PSREG3_REGIONS, n);
            PSRegions3_callback(p, PSREG3_REGIONS, EVENT_COMMIT, nullptr, 0, 0);
        } else {
            set_ctrl_val(p, PSREG_REGIONS, n);
            (number == PSREG ? PSRegions_callback
                             : PSRegions2_callback)(p, PSREG_REGIONS, EVENT_COMMIT, nullptr, 0, 0);
        }
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        std::string path = (dir / name).string();
        // Written in binary so the \r\n line ends reach the reader exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir;
};

TEST_F(BatchRangesPanels, EachSwitchShowsItsRegionsPanelWhenTurnedOn)
{
    const struct {
        int batch, control, regions;
    } cases[] = {
        {BATCH_PS, BATCH_PS_USERANGES, PSREG},     {BATCH_PS2, BATCH_PS2_USERANGES2, PSREG2},
        {BATCH_PS2, BATCH_PS2_USERANGES3, PSREG3}, {BATCH_PS3, BATCH_PS3_USERANGES2, PSREG2},
        {BATCH_PS3, BATCH_PS3_USERANGES3, PSREG3},
    };
    // Each switch is clicked on and then off. The regions panel is hidden before each click, so
    // the first check proves the on-click showed it and the second proves the off-click did not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        hide_panel(panel(c.regions));
        ui_test_click(panel(c.batch), c.control);  // on
        EXPECT_EQ(ctrl_int(panel(c.batch), c.control), 1);
        EXPECT_TRUE(visible(panel(c.regions)));
        hide_panel(panel(c.regions));
        ui_test_click(panel(c.batch), c.control);  // off
        EXPECT_FALSE(visible(panel(c.regions)));
    }
}

TEST_F(BatchRangesPanels, TheRegionCountSizesTheTableKeepingTheRowsItHolds)
{
    const int p = panel(PSREG);
    set_rows(PSREG, 2);
    ASSERT_EQ(rows(p, PSREG_MZTABLE), 2);
    set_table_cell_val(p, PSREG_MZTABLE, 1, 1, 301.5);
    set_table_cell_val(p, PSREG_MZTABLE, 1, 2, 402.5);
    // Growing to 4 rows keeps row 2's value, and shrinking to 1 keeps row 1's value.
    set_rows(PSREG, 4);
    EXPECT_EQ(rows(p, PSREG_MZTABLE), 4);
    EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 2), 402.5);
    set_rows(PSREG, 1);
    EXPECT_EQ(rows(p, PSREG_MZTABLE), 1);
    EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 1), 301.5);

    const int p3 = panel(PSREG3);
    set_rows(PSREG3, 3);
    EXPECT_EQ(rows(p3, PSREG3_MZTABLE), 3);
    // The table can be emptied entirely.
    set_rows(PSREG3, 0);
    EXPECT_EQ(rows(p3, PSREG3_MZTABLE), 0);
}

// Done on both value panels: only values above 1.0 are kept, in row order; the switch stays on.
TEST_F(BatchRangesPanels, DoneStoresTheValuesAboveOne)
{
    const struct {
        int regions, batch, control;
    } cases[] = {{PSREG, BATCH_PS, BATCH_PS_USERANGES}, {PSREG2, BATCH_PS2, BATCH_PS2_USERANGES2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regions);
        // The list is preset to other values so that Done is seen to replace it rather than
        // append.
        mz_values = {111.0f, 222.0f};
        const int p = panel(c.regions);
        set_rows(c.regions, 3);
        // Only 500.2 is above 1.0; 0.5 and 0.0 are dropped, leaving one value and a count of 1.
        const double values[] = {0.5, 500.2, 0.0};
        for (int row = 1; row <= 3; ++row)
            set_table_cell_val(p, PSREG_MZTABLE, 1, row, values[row - 1]);
        // The switch is on before Done, and a kept value leaves it on.
        set_ctrl_val(panel(c.batch), c.control, 1);
        // Shown first so that Done can be seen to hide it.
        display_panel(p);
        ui_test_click(p, PSREG_DONE);
        EXPECT_FALSE(visible(p));
        EXPECT_EQ(mz_values, std::vector<float>{500.2f});
        EXPECT_EQ(mz_range_count, 1);
        EXPECT_EQ(ctrl_int(panel(c.batch), c.control), 1);
    }
}

TEST_F(BatchRangesPanels, DoneStoresPairsAboveOneThatDifferSmallerFirst)
{
    const int p = panel(PSREG3);
    set_rows(PSREG3, 4);
    // Expected outcomes: 400/300 is stored as 300/400, 500/500 is dropped because the values are
    // equal, 0/600 and 700/1.0 are dropped for a value not above 1, leaving a single pair.
    const std::pair<double, double> values[] = {{400, 300}, {500, 500}, {0, 600}, {700, 1.0}};
    for (int row = 1; row <= 4; ++row) {
        set_table_cell_val(p, PSREG3_MZTABLE, 1, row, values[row - 1].first);
        set_table_cell_val(p, PSREG3_MZTABLE, 2, row, values[row - 1].second);
    }
    const int batch = panel(BATCH_PS2);
    set_ctrl_val(batch, BATCH_PS2_USERANGES2, 1);
    // With USERANGES2 already on, clicking USERANGES3 turns it on and shows PSREG3. Done then
    // leaves only USERANGES3 on.
    ui_test_click(batch, BATCH_PS2_USERANGES3);
    ui_test_click(p, PSREG3_DONE);
    EXPECT_FALSE(visible(p));
    ASSERT_EQ(mz_pairs.size(), 1u);
    EXPECT_EQ(mz_pairs[0], std::make_pair(300.0f, 400.0f));
    EXPECT_EQ(mz_range_count, 1);
    // Only one kind of range stays on.
    EXPECT_EQ(ctrl_int(batch, BATCH_PS2_USERANGES3), 1);
    EXPECT_EQ(ctrl_int(batch, BATCH_PS2_USERANGES2), 0);
}

// Each list keeps its own entries; the count reports the last Done.
TEST_F(BatchRangesPanels, EachListKeepsItsEntriesAndTheCountFollowsTheLastDone)
{
    const int p2 = panel(PSREG2), p3 = panel(PSREG3);
    set_rows(PSREG2, 2);
    set_table_cell_val(p2, PSREG2_MZTABLE, 1, 1, 300.0);
    set_table_cell_val(p2, PSREG2_MZTABLE, 1, 2, 400.0);
    ui_test_click(p2, PSREG2_DONE);
    set_rows(PSREG3, 1);
    set_table_cell_val(p3, PSREG3_MZTABLE, 1, 1, 500.0);
    set_table_cell_val(p3, PSREG3_MZTABLE, 2, 1, 510.0);
    ui_test_click(p3, PSREG3_DONE);
    EXPECT_EQ(mz_values, (std::vector<float>{300.0f, 400.0f}));
    EXPECT_EQ(mz_pairs.size(), 1u);
    // The count follows the PSREG3 Done (one pair), not the two values stored earlier.
    EXPECT_EQ(mz_range_count, 1);
}

TEST_F(BatchRangesPanels, NoRegionsAndDoneEmptyTheListAndSwitchTheRangesOff)
{
    const struct {
        int regions, count, table, done, batch, control;
    } cases[] = {
        {PSREG, PSREG_REGIONS, PSREG_MZTABLE, PSREG_DONE, BATCH_PS, BATCH_PS_USERANGES},
        {PSREG2, PSREG2_REGIONS, PSREG2_MZTABLE, PSREG2_DONE, BATCH_PS2, BATCH_PS2_USERANGES2},
        {PSREG3, PSREG3_REGIONS, PSREG3_MZTABLE, PSREG3_DONE, BATCH_PS2, BATCH_PS2_USERANGES3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regions);
        // All lists and the count are preset nonempty so the emptying is visible.
        mz_values = {300.0f};
        mz_pairs = {{300.0f, 400.0f}};
        mz_range_count = 1;
        const int p = panel(c.regions);
        // Growing and then shrinking to zero leaves an empty table.
        set_rows(c.regions, 2);
        set_rows(c.regions, 0);
        // The switch was off from SetUp, so this click turns it on and shows the regions panel.
        ui_test_click(panel(c.batch), c.control);
        ASSERT_TRUE(visible(p));
        // Done on an empty table clears the list, zeroes the count and turns the switch back off.
        ui_test_click(p, c.done);
        EXPECT_EQ(mz_range_count, 0);
        EXPECT_TRUE(c.regions == PSREG3 ? mz_pairs.empty() : mz_values.empty());
        EXPECT_EQ(ctrl_int(panel(c.batch), c.control), 0);
    }
}

// The second kind of regions panel serves the second and the third batch panel: Done sets the
// switches of the one that showed it.
TEST_F(BatchRangesPanels, DoneActsOnTheBatchPanelThatShowedTheRegions)
{
    const int second = panel(BATCH_PS2), third = panel(BATCH_PS3);
    for (int b : {second, third}) {
        // Both panels' switches start on, so any change made to the wrong panel would show.
        set_ctrl_val(b, BATCH_PS2_USERANGES2, 1);
        set_ctrl_val(b, BATCH_PS2_USERANGES3, 1);
    }
    ui_test_click(third, BATCH_PS3_USERANGES2);  // off
    // Turning the third panel's switch on again makes that panel the one that showed PSREG2.
    ui_test_click(third, BATCH_PS3_USERANGES2);  // on again: shows PSREG2
    ui_test_click(panel(PSREG2), PSREG2_DONE);   // no regions
    EXPECT_EQ(ctrl_int(third, BATCH_PS3_USERANGES2), 0);
    EXPECT_EQ(ctrl_int(third, BATCH_PS3_USERANGES3), 0);
    // The second panel's switches are untouched by a Done the third panel started.
    EXPECT_EQ(ctrl_int(second, BATCH_PS2_USERANGES2), 1);
    EXPECT_EQ(ctrl_int(second, BATCH_PS2_USERANGES3), 1);
}

TEST_F(BatchRangesPanels, AReferenceListFillsTheTableWithItsMasses)
{
    // The test expects only 524.2648, 301.5 and 1200.75 to become rows. The comment line, the
    // header, the blank and space-only lines, 0, 12, 0.000 and the word line give none. Text after
    // a number on its line is ignored.
    const std::string ref = write("cal.ref", "; Calibration file for TAVIX analysis\r\n"
                                             "[Masses]\r\n"
                                             "0\r\n"
                                             "\r\n"
                                             "   \r\n"
                                             "12\r\n"
                                             "0.000\r\n"
                                             "524.2648\r\n"
                                             "letters\r\n"
                                             "  301.5 sodium adduct\r\n"
                                             "1200.75");
    for (int number : {PSREG, PSREG2}) {
        SCOPED_TRACE(number);
        const int p = panel(number);
        // Five rows before loading show that the load resizes the table to the number of masses
        // read.
        set_rows(number, 5);
        // Presets show that loading clears the stored list and count until Done stores the table.
        mz_values = {111.0f};
        mz_range_count = 1;
        PopupResponder popups;
        popups.file(ref);
        ui_test_click(p, PSREG_FILELOAD);
        EXPECT_EQ(popups.last().title, "Choose calibration reference file to use");
        ASSERT_EQ(rows(p, PSREG_MZTABLE), 3);
        EXPECT_EQ(ctrl_int(p, PSREG_REGIONS), 3);
        EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 1), 524.2648);
        EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 2), 301.5);
        EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 3), 1200.75);
        // The stored list is empty until Done.
        EXPECT_TRUE(mz_values.empty());
        EXPECT_EQ(mz_range_count, 0);
        ui_test_click(p, PSREG_DONE);
        EXPECT_EQ(mz_values, (std::vector<float>{524.2648f, 301.5f, 1200.75f}));
        EXPECT_EQ(mz_range_count, 3);
    }
}

// No file, one that cannot be read, or one that yields no m/z (its lines begin with a name):
// -1, and the table and the stored list stay as they were.
TEST_F(BatchRangesPanels, AListNotChosenOrNotReadableChangesNothing)
{
    const int p = panel(PSREG);
    set_rows(PSREG, 2);
    set_table_cell_val(p, PSREG_MZTABLE, 1, 1, 301.5);
    set_table_cell_val(p, PSREG_MZTABLE, 1, 2, 402.5);
    mz_values = {301.5f, 402.5f};
    mz_range_count = 2;
    // Never written, so opening it fails.
    const std::string missing = (dir / "gone.ref").string();
    const std::string named = (dir / "named.ref").string();
    // Each line starts with a name rather than a number, so no m/z is read from it.
    std::ofstream(named, std::ios::binary) << "# name m/z charge formula\r\n"
                                              "caffeine 195.087652 1 C8H11N4O2\r\n";
    struct Case {
        const char* name;
        std::string chosen;  // empty: the dialog is cancelled
        std::string message;
    };
    const Case cases[] = {
        {"cancelled", "", ""},
        {"unreadable", missing, "Could not open calibration data file"},
        {"no m/z", named,
         "No m/z values were read from " + named + ": each line must begin with the m/z"},
    };
    // A fresh responder per case, so popup counts and the last popup belong to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupResponder popups;
        if (!c.chosen.empty())
            popups.file(c.chosen);
        else
            popups.file_cancel();
        // Called directly, it returns -1 in all three cases. Only the cancel raises no error
        // popup.
        EXPECT_EQ(LoadMZRanges(p, PSREG_REGIONS, PSREG_MZTABLE), -1);
        EXPECT_EQ(popups.count("Calibration error"), c.message.empty() ? 0 : 1);
        if (!c.message.empty()) {
            EXPECT_EQ(popups.last().title, "Calibration error");
            EXPECT_EQ(popups.last().text, c.message);
        }
        // Table, regions count and stored list all keep their prior two entries.
        EXPECT_EQ(rows(p, PSREG_MZTABLE), 2);
        EXPECT_EQ(ctrl_int(p, PSREG_REGIONS), 2);
        EXPECT_EQ(cell(p, PSREG_MZTABLE, 1, 2), 402.5);
        EXPECT_EQ(mz_values, (std::vector<float>{301.5f, 402.5f}));
        EXPECT_EQ(mz_range_count, 2);
    }
}

// Thermo Load sets the delay and excitation-time bounds 0.001 either side of the file's values
// and the frequencies as they stand, on the second and the third panel alike.
TEST_F(BatchRangesPanels, ThermoFileSetsTheBounds)
{
    struct Expect {
        int control;
        double value;
    };
    const struct {
        const char* name;
        const char* text;
        std::vector<Expect> expected;
    } cases[] = {
        {"delay",
         "FTDDelay = 0.5\r\n",
         {{BATCH_PS2_LOWERDELAY, 0.499}, {BATCH_PS2_UPPERDELAY, 0.501}}},
        {"every key",
         "Method\r\nFTWFHIF = 250\r\nFTWFLOF = 50.5\r\nftexwflength[ftcmodemsr] = 4.5\r\n",
         {{BATCH_PS2_INITFREQ, 250.0},
          {BATCH_PS2_FINALFREQ, 50.5},
          {BATCH_PS2_LOSWEEPTIME, 4.499},
          {BATCH_PS2_HISWEEPTIME, 4.501},
          {BATCH_PS2_LOWERDELAY, -7.0},
          {BATCH_PS2_UPPERDELAY, -7.0}}},
        {"wrapped value",
         "FTDDelay = \n0.8\nFTWFLOF = 12",
         {{BATCH_PS2_LOWERDELAY, 0.799}, {BATCH_PS2_UPPERDELAY, 0.801}, {BATCH_PS2_FINALFREQ, 12}}},
    };
    const int controls[] = {BATCH_PS2_LOWERDELAY, BATCH_PS2_UPPERDELAY,  BATCH_PS2_INITFREQ,
                            BATCH_PS2_FINALFREQ,  BATCH_PS2_LOSWEEPTIME, BATCH_PS2_HISWEEPTIME};
    // Numbers the files so that each of the six loads writes its own file.
    int k = 0;
    for (int number : {BATCH_PS2, BATCH_PS3}) {
        const int p = panel(number);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on panel " + std::to_string(number));
            // The -7 marker makes any control the file does not set keep a known value.
            for (int control : controls)
                set_ctrl_val(p, control, -7.0);
            PopupResponder popups;
            popups.file(write("thermo" + std::to_string(k++) + ".txt", c.text));
            ui_test_click(p, BATCH_PS2_THERMOLOAD);
            EXPECT_EQ(popups.last().title, "Select File with Thermo Phase Parameters.");
            for (const Expect& e : c.expected)
                EXPECT_NEAR(ctrl_double(p, e.control), e.value, 1e-9) << e.control;
        }
    }
}

TEST_F(BatchRangesPanels, ThermoLoadWithoutAReadableFileChangesNothing)
{
    const int p = panel(BATCH_PS2);
    set_ctrl_val(p, BATCH_PS2_LOWERDELAY, 0.4);
    set_ctrl_val(p, BATCH_PS2_INITFREQ, 250.0);
    PopupResponder popups;
    // Two answers are queued: the first Thermo Load is cancelled and the second gets a path that
    // does not exist.
    popups.file_cancel();
    popups.file((dir / "gone.txt").string());
    ui_test_click(p, BATCH_PS2_THERMOLOAD);
    // A cancel raises no message.
    EXPECT_EQ(popups.count("could not be opened"), 0);
    ui_test_click(p, BATCH_PS2_THERMOLOAD);
    // A missing file raises exactly one message.
    EXPECT_EQ(popups.count("could not be opened"), 1);
    // Neither outcome changes the bounds already on the panel.
    EXPECT_EQ(ctrl_double(p, BATCH_PS2_LOWERDELAY), 0.4);
    EXPECT_EQ(ctrl_double(p, BATCH_PS2_INITFREQ), 250.0);
}

}  // namespace
