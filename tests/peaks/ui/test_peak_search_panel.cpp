/*
 * Tests for the Analyze (peak search) panel and the batch panel, run through the UI test layer.
 * Each PeakSearchPanel test loads a fresh Analyze panel and registers it in place of the
 * registered one. It hands a synthetic frequency spectrum with nine known peaks to the panel
 * through peak_panel_hooks().current. It then clicks or commits controls and reads the results
 * back from the global search_settings, peaklist2_panel, the calibration panel's precisions and
 * the popups raised. TearDown clears that shared state and restores the registration so that no
 * test leaks into the next. BatchRegions checks how the batch panel's include and exclude notch
 * tables, counts and switches arrange the panel.
 */
#include "app/wiring.h"
#include "peaks/ui/peak_search_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "../synthetic_spectrum.h"
#include "datafiles/conversions.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

namespace {

// Axis values placed in the third field of PeakCurrentSpectrum: the first goes with the frequency
// spectrum of SetUp, the second with the spectrum that has its own m/z axis.
constexpr int kAxisMass = 2;
constexpr int kAxisExplicitMass = 6;

// Peaks every 100 m/z from 350 to 1450, away from 400 to 420 and 600 to 650 but one in each.
std::vector<SyntheticPeak> known_peaks()
{
    // Nine peaks, each of height 1000 and width 2.5. The 410.3 peak falls in the 400 to 420 notch
    // and the 625.3 peak in the 600 to 650 notch, so a search with both notches should keep seven.
    std::vector<SyntheticPeak> p;
    for (double mz : {350.3, 410.3, 450.3, 550.3, 625.3, 750.3, 850.3, 950.3, 1050.3})
        p.push_back({mz, 1000.0, 2.5});
    return p;
}

bool shown(int panel)
{
    // Starts at 0, so a failed read counts as hidden.
    int visible = 0;
    get_panel_attr(panel, ATTR_VISIBLE, visible);
    return visible != 0;
}

bool dimmed(int panel, int control)
{
    // Starts at -1, so a failed read counts as dimmed.
    int d = -1;
    get_ctrl_attr(panel, control, ATTR_DIMMED, d);
    return d != 0;
}

bool visible(int panel, int control)
{
    // Starts at -1, so a failed read counts as visible.
    int v = -1;
    get_ctrl_attr(panel, control, ATTR_VISIBLE, v);
    return v != 0;
}

std::pair<int, int> panel_size(int panel)
{
    // Returned as {height, width}; the expected pairs below, such as (434, 340), follow this
    // order.
    int h = 0, w = 0;
    get_panel_attr(panel, ATTR_HEIGHT, h);
    get_panel_attr(panel, ATTR_WIDTH, w);
    return {h, w};
}

int table_rows(int panel, int table)
{
    // Stays -1 if the query does not set it.
    int rows = -1;
    get_num_table_rows(panel, table, rows);
    return rows;
}

std::vector<std::pair<double, double>> table_cells(int panel, int table)
{
    std::vector<std::pair<double, double>> cells;
    // Rows and columns are 1-based, and only the first two columns (Start, End) are read; a cell
    // that cannot be read stays -1.
    for (int row = 1; row <= table_rows(panel, table); ++row) {
        double a = -1, b = -1;
        get_table_cell_val(panel, table, 1, row, a);
        get_table_cell_val(panel, table, 2, row, b);
        cells.push_back({a, b});
    }
    return cells;
}

void fill_table(int panel, int table, const std::vector<std::pair<double, double>>& rows)
{
    // Deletes every row (count -1) and then appends exactly rows.size() rows, so the table ends up
    // that long whatever its count was before.
    delete_table_rows(panel, table, 1, -1);
    insert_table_rows(panel, table, -1, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        set_table_cell_val(panel, table, 1, static_cast<int>(i) + 1, rows[i].first);
        set_table_cell_val(panel, table, 2, static_cast<int>(i) + 1, rows[i].second);
    }
}

int commit(int panel, int control)
{
    // Runs the control's callback directly with EVENT_COMMIT and no click, and returns its result:
    // the tests read 0 as a search that went ahead and -1 as a refusal.
    return call_ctrl_callback(panel, control, EVENT_COMMIT, 0, 0);
}

class PeakSearchPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite: the UI test layer, the panel resources and the peaks wiring must be
        // in place before any panel is loaded.
        ui_test_start();
        register_panel_resources();
        connect_peaks();
    }

    void SetUp() override
    {
        analyze = load_panel(0, "dadereri.uir", ANALYZE);
        ASSERT_GT(analyze, 0);
        // Keeps the handle that was registered before, so that TearDown can put it back; code that
        // looks ANALYZE up through the registry then finds this test's panel.
        saved_analyze = registered_panel("dadereri.uir", ANALYZE);
        register_panel("dadereri.uir", ANALYZE, analyze);
        // 1 << 17 = 131072 points; the last index, 131071, becomes the fourth field of current.
        spectrum = synthetic_spectrum(1 << 17, 1e6, known_peaks(), 10.0, 1.0);
        spectrum.domain = domain_frequency_mz;
        current = {&spectrum, 2000.0, kAxisMass, 0, static_cast<double>(spectrum.points - 1), 0};
        peak_panel_hooks() = {};
        // Captures this, so later changes to `current` inside a test, such as a null spectrum or a
        // graph panel, are seen by the panel's callbacks.
        peak_panel_hooks().current = [this] { return current; };
        search_settings = {};
        // The default search range is 300 to 1100, which covers all nine known peaks.
        set_ctrl_val(analyze, ANALYZE_FPSTART, 300.0);
        set_ctrl_val(analyze, ANALYZE_FPEND, 1100.0);
        set_ctrl_val(analyze, ANALYZE_FPRELTHRESD, 100.0);
        set_ctrl_val(analyze, ANALYZE_FPNOISETHRESD, 50.0);
        display_panel(analyze);
    }

    void TearDown() override
    {
        // Peak panels are discarded first and the registration is restored before the panel is
        // discarded, so the registry never keeps a discarded handle.
        discard_peak_panels();
        peak_panel_hooks() = {};
        search_settings = {};
        clear_peak_list_source();
        register_panel("dadereri.uir", ANALYZE, saved_analyze);
        discard_panel(analyze);
        // Only the snap test loads a graph.
        if (graph > 0)
            discard_panel(graph);
    }

    int analyze = 0;
    int saved_analyze = -1;
    int graph = 0;
    ScanParams spectrum;
    PeakCurrentSpectrum current;
};

// Each search button copies its own controls, sets its own precisions of the calibration table
// and runs Find Peaks.
TEST_F(PeakSearchPanel, SearchButtonsCopyTheirControlsAndSearch)
{
    const int cal = calibrate_panel_handle();
    ASSERT_GT(cal, 0);
    struct Case {
        int button;
        int sn_mode;
        std::vector<int> precision_columns;  // set to the m/z decimals (column 5: error decimals)
        bool rms_precision;
    } cases[] = {
        {ANALYZE_FIND_SN_RATIO, 1, {4}, false},
        {ANALYZE_FIND, 0, {3, 4, 5}, true},
    };
    for (const Case& c : cases) {
        search_settings = {};
        // -1 marks each threshold the button does not copy.
        search_settings.peak_threshold = -1;
        search_settings.sn_threshold = -1;
        // Precision 9 on the three columns and on RMS marks them as untouched; only the fields a
        // button sets move to 4 or 2.
        for (int column : {3, 4, 5})
            set_table_column_attr(cal, CALIBRATE_TABLE, column, ATTR_PRECISION, 9);
        set_ctrl_attr(cal, CALIBRATE_RMS, ATTR_PRECISION, 9);
        set_ctrl_val(analyze, ANALYZE_FPMINWIDTH, 4.0);
        set_ctrl_val(analyze, ANALYZE_SNRATIO, 6.0);
        set_ctrl_val(analyze, ANALYZE_SNWIDTH, 120.0);
        set_ctrl_val(analyze, ANALYZE_SHOULTHRESD, 3.0);
        // PRECISION (4) becomes mz_decimals and the precision of the m/z columns; PRECISION2 (2)
        // becomes cal_decimals and the precision of column 5 and RMS.
        set_ctrl_val(analyze, ANALYZE_PRECISION, 4);
        set_ctrl_val(analyze, ANALYZE_PRECISION2, 2);
        set_ctrl_val(analyze, ANALYZE_FPRELATIVE, 0);
        // Records every popup raised while it lives; an empty log means the search raised no
        // message.
        PopupResponder popups;
        ui_test_click(analyze, c.button);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        const PeakSearchSettings& s = search_settings;
        EXPECT_EQ(s.sn_mode, c.sn_mode);
        EXPECT_EQ(s.search_low_mz, 300);
        EXPECT_EQ(s.search_high_mz, 1100);
        EXPECT_EQ(s.min_peak_width, 4);
        EXPECT_EQ(s.noise_window, 120);
        EXPECT_EQ(s.mz_decimals, 4);
        EXPECT_EQ(cal_decimals, 2);
        if (c.sn_mode) {
            EXPECT_EQ(s.sn_threshold, 6);
            EXPECT_EQ(s.noise_factor, 3);
            EXPECT_EQ(s.peak_threshold, -1);  // the abundance controls are not copied
        } else {
            EXPECT_EQ(s.peak_threshold, 100);
            EXPECT_EQ(s.noise_threshold, 50);
            EXPECT_EQ(s.sn_threshold, -1);
        }
        for (int column : {3, 4, 5}) {
            int precision = -1;
            get_table_column_attr(cal, CALIBRATE_TABLE, column, ATTR_PRECISION, precision);
            const bool set =
                std::count(c.precision_columns.begin(), c.precision_columns.end(), column) > 0;
            // Traced: the S/N button sets only column 4, to 4, and leaves 3, 5 and RMS at 9; Find
            // sets 3 and 4 to 4, column 5 to 2 and RMS to 2.
            EXPECT_EQ(precision, set ? (column == 5 ? 2 : 4) : 9) << c.button << " " << column;
        }
        int rms = -1;
        get_ctrl_attr(cal, CALIBRATE_RMS, ATTR_PRECISION, rms);
        EXPECT_EQ(rms, c.rms_precision ? 2 : 9);
        // The search ran: the list is shown, the panel stays (Close on Peak Processing is off).
        ASSERT_GT(peaklist2_panel, 0) << c.button;
        EXPECT_TRUE(shown(peaklist2_panel));
        // All nine peaks lie between 300 and 1100, and no notch is in use here.
        EXPECT_EQ(spectrum.peaks.size(), known_peaks().size());
        EXPECT_TRUE(shown(analyze));
    }
    // Close on Peak Processing hides the panel when a search starts.
    set_ctrl_val(analyze, ANALYZE_ACLOSE, 1);
    // The panel is now hidden, so this check runs after the loop.
    ui_test_click(analyze, ANALYZE_FIND);
    EXPECT_FALSE(shown(analyze));
}

TEST_F(PeakSearchPanel, NotchesAreSortedAndMustLieInsideTheRange)
{
    // The click turns the exclusion switch on, so the notch count and table take effect.
    ui_test_click(analyze, ANALYZE_USEEXCLUDE);
    ASSERT_EQ(ctrl_int(analyze, ANALYZE_USEEXCLUDE), 1);
    set_ctrl_val(analyze, ANALYZE_NOTCHNUM, 2);
    // The commit resizes the table to the new count.
    commit(analyze, ANALYZE_NOTCHNUM);
    // Entered in descending order; Find must sort them by Start.
    fill_table(analyze, ANALYZE_TABLE, {{600, 650}, {400, 420}});
    {
        PopupResponder popups;
        EXPECT_EQ(commit(analyze, ANALYZE_FIND), 0);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    }
    EXPECT_EQ(table_cells(analyze, ANALYZE_TABLE),
              (std::vector<std::pair<double, double>>{{400, 420}, {600, 650}}));
    // The peaks inside the notches are left out.
    std::vector<double> found;
    for (const PeakRecord& p : spectrum.peaks)
        found.push_back(std::round(p.mz * 10) / 10);
    EXPECT_EQ(found, (std::vector<double>{350.3, 450.3, 550.3, 750.3, 850.3, 950.3, 1050.3}));

    // A range starting above the first notch is refused; what was copied stays copied.
    discard_peak_panels();
    // A Start of 450 lies above the first notch at 400. SNWIDTH changes as well, to show that it
    // is copied before the notch check refuses.
    set_ctrl_val(analyze, ANALYZE_FPSTART, 450.0);
    set_ctrl_val(analyze, ANALYZE_SNWIDTH, 80.0);
    for (int button : {ANALYZE_FIND, ANALYZE_FIND_SN_RATIO}) {
        PopupResponder popups;
        EXPECT_EQ(commit(analyze, button), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Exclude Notch Value Out of Range");
        EXPECT_EQ(popups.last().text,
                  "Exclude Notch must be within the primary search range. Aborting.");
        EXPECT_EQ(peaklist2_panel, 0);
        EXPECT_EQ(search_settings.search_low_mz, 450);
        EXPECT_EQ(search_settings.noise_window, 80);
    }

    // One notch is neither sorted nor checked.
    set_ctrl_val(analyze, ANALYZE_NOTCHNUM, 1);
    commit(analyze, ANALYZE_NOTCHNUM);
    fill_table(analyze, ANALYZE_TABLE, {{400, 420}});
    PopupResponder popups;
    EXPECT_EQ(commit(analyze, ANALYZE_FIND), 0);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_GT(peaklist2_panel, 0);
}

TEST_F(PeakSearchPanel, NotchTableFollowsItsCountAndSwitch)
{
    // Switching exclusion on widens the panel from 340 to 600 and keeps the height at 434.
    EXPECT_EQ(panel_size(analyze), std::make_pair(434, 340));
    ui_test_click(analyze, ANALYZE_USEEXCLUDE);
    EXPECT_EQ(panel_size(analyze), std::make_pair(434, 600));
    set_ctrl_val(analyze, ANALYZE_NOTCHNUM, 2);
    commit(analyze, ANALYZE_NOTCHNUM);
    fill_table(analyze, ANALYZE_TABLE, {{600, 650}, {400, 420}});
    // A new count gives that many empty rows.
    set_ctrl_val(analyze, ANALYZE_NOTCHNUM, 3);
    commit(analyze, ANALYZE_NOTCHNUM);
    EXPECT_EQ(table_cells(analyze, ANALYZE_TABLE),
              (std::vector<std::pair<double, double>>(3, {0.0, 0.0})));
    // Committing a table of all-zero rows is accepted.
    EXPECT_EQ(commit(analyze, ANALYZE_TABLE), 0);
    // Switching off narrows the panel back to 340 and removes every row.
    ui_test_click(analyze, ANALYZE_USEEXCLUDE);
    EXPECT_EQ(panel_size(analyze), std::make_pair(434, 340));
    EXPECT_EQ(table_rows(analyze, ANALYZE_TABLE), 0);
}

TEST_F(PeakSearchPanel, FullWidthSpansTheRangeWithOneNoiseWindow)
{
    // With the range 300 to 900, Full Width should give one noise window of 900 - 300 = 600.
    set_ctrl_val(analyze, ANALYZE_FPEND, 900.0);
    ui_test_click(analyze, ANALYZE_FULLWIDTH);
    EXPECT_EQ(search_settings.whole_range_noise, 1);
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_SNWIDTH), 600);
    EXPECT_TRUE(dimmed(analyze, ANALYZE_SNWIDTH));
    EXPECT_EQ(search_settings.search_low_mz, 300);
    EXPECT_EQ(search_settings.search_high_mz, 900);
    // The second click clears the flag and undims the width, but the 600 stays.
    ui_test_click(analyze, ANALYZE_FULLWIDTH);
    EXPECT_EQ(search_settings.whole_range_noise, 0);
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_SNWIDTH), 600);
    EXPECT_FALSE(dimmed(analyze, ANALYZE_SNWIDTH));
}

TEST_F(PeakSearchPanel, SnapTakesTheRangeBetweenTheZoomCursors)
{
    // Without a current spectrum nothing happens.
    current.spectrum = nullptr;
    // With a null spectrum the snap does nothing, and FPSTART keeps SetUp's 300.
    commit(analyze, ANALYZE_FPSNAPTO);
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_FPSTART), 300);

    // Stored in `graph` so that TearDown discards it.
    graph = load_panel(0, "plotting.uir", PLOTPANEL);
    ASSERT_GT(graph, 0);
    graph_set_cursor_count(graph, PLOTPANEL_GRAPH, 2);
    std::vector<double> x = {200, 1200}, y = {0, 1};
    graph_plot_xy(graph, PLOTPANEL_GRAPH, x.data(), y.data(), 2, 0);
    graph_set_axis_range(graph, PLOTPANEL_GRAPH, 0, 200, 1200);
    // The cursors are set in reverse order (812.5 first, then 433.25); the snap must still give
    // the lower value as Start and the higher as End.
    graph_set_cursor(graph, PLOTPANEL_GRAPH, 1, 812.5, 0.5);
    graph_set_cursor(graph, PLOTPANEL_GRAPH, 2, 433.25, 0.5);
    current.spectrum = &spectrum;
    // Tells the panel which graph to read the cursors from.
    current.graph_panel = graph;
    ui_test_click(analyze, ANALYZE_FPSNAPTO);
    EXPECT_NEAR(ctrl_double(analyze, ANALYZE_FPSTART), 433.25, 1e-9);
    EXPECT_NEAR(ctrl_double(analyze, ANALYZE_FPEND), 812.5, 1e-9);
    EXPECT_EQ(search_settings.search_low_mz, ctrl_double(analyze, ANALYZE_FPSTART));
    EXPECT_EQ(search_settings.search_high_mz, ctrl_double(analyze, ANALYZE_FPEND));
}

// A spectrum with its own m/z axis is searched from the menu and its list shows short rows.
TEST_F(PeakSearchPanel, SpectrumWithItsOwnAxisIsSearchedFromTheMenu)
{
    ScanParams own;
    own.domain = domain_explicit_mz;
    own.points = 20000;
    // 20000 points from 400 to 599.99 in steps of 0.01. There are two Gaussians on a baseline of
    // 1: one at 450.3 of height 400 and width 0.02, and one at 520.7 of height 800 and width 0.03.
    for (int i = 0; i < own.points; ++i) {
        const double mz = 400 + 0.01 * i;
        own.x_axis.push_back(mz);
        const double u1 = (mz - 450.3) / 0.02, u2 = (mz - 520.7) / 0.03;
        own.data.push_back(static_cast<float>(1 + 400 * std::exp(-0.5 * u1 * u1) +
                                              800 * std::exp(-0.5 * u2 * u2)));
    }
    // The explicit-axis kind, with 19999 as the last index.
    current = {&own, 1000.0, kAxisExplicitMass, 0, 19999, 0};
    // A scale of 3 makes each scaled abundance 3 × height.
    set_ctrl_val(analyze, ANALYZE_SCALE, 3.0);
    set_ctrl_val(analyze, ANALYZE_FPSTART, 420.0);
    set_ctrl_val(analyze, ANALYZE_FPEND, 560.0);
    // The thresholds go straight into search_settings, since this test never clicks a Find button.
    search_settings.peak_threshold = 100;
    search_settings.noise_threshold = 50;
    {
        PopupResponder popups;
        find_peaks_command();
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    }
    ASSERT_GT(peaklist2_panel, 0);
    EXPECT_TRUE(shown(peaklist2_panel));
    EXPECT_EQ(own.peak_count, 2);
    ASSERT_EQ(own.peaks.size(), 2u);
    int rows = 0;
    get_num_list_items(peaklist2_panel, PEAKLIST2_NUMBER, rows);
    ASSERT_EQ(rows, 2);
    // Relative abundances are percentages of the base peak found, not of the record's largest.
    const double top = std::max(own.peaks[0].height, own.peaks[1].height);
    for (int i = 0; i < 2; ++i) {
        const PeakRecord& p = own.peaks[static_cast<size_t>(i)];
        std::string row, abundance, scaled, frequency;
        get_list_label(peaklist2_panel, PEAKLIST2_NUMBER, i, row);
        // The row's arguments are a 1-based number, m/z, a frequency of 0 (this axis has none, as
        // the frequency column confirms), the relative and scaled abundances, and m/z over FWHM.
        EXPECT_EQ(row, visible_short_row(i + 1, p.mz, 0, 100 * p.height / top, 3 * p.height,
                                         p.mz / p.fwhm));
        get_list_label(peak_values_panel, PEAKLIST_ABUNDANCE, i, abundance);
        get_list_label(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE, i, scaled);
        get_list_label(peak_values_panel, PEAKLIST_FREQUENCY, i, frequency);
        EXPECT_NEAR(std::stod(abundance), 100 * p.height / top, 1e-5);
        EXPECT_NEAR(std::stod(scaled), 3 * p.height, 1e-5);
        EXPECT_EQ(std::stod(frequency), 0);
        double position = -1;
        get_list_value(peak_values_panel, PEAKLIST_CENTROID, i, position);
        EXPECT_EQ(position, p.position);
    }
    // Nothing in the range: the message, and no list left open.
    set_ctrl_val(analyze, ANALYZE_FPSTART, 600.0);
    set_ctrl_val(analyze, ANALYZE_FPEND, 700.0);
    PopupResponder popups;
    find_peaks_command();
    EXPECT_EQ(popups.count("No Peaks Found in Search Region"), 1);
    EXPECT_EQ(peaklist2_panel, 0);
    EXPECT_EQ(own.peak_count, 0);
}

class BatchRegions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
    }
    void SetUp() override
    {
        // Each test loads its own batch panel, and TearDown discards it.
        batch = load_panel(0, "batch.uir", BATCH);
        ASSERT_GT(batch, 0);
        display_panel(batch);
    }
    void TearDown() override { discard_panel(batch); }
    int batch = 0;
};

TEST_F(BatchRegions, IncludeRowsAreOrderedAndGiveTheSearchRange)
{
    ui_test_click(batch, BATCH_USEINCLUDE);
    set_ctrl_val(batch, BATCH_INC_NOTCHNUM, 4);
    commit(batch, BATCH_INC_NOTCHNUM);
    EXPECT_EQ(table_rows(batch, BATCH_INC_TABLE), 4);
    // A row with Start 0 ends the walk: the rows after it do not count.
    fill_table(batch, BATCH_INC_TABLE, {{820, 800}, {300, 350}, {0, 900}, {100, 2000}});
    commit(batch, BATCH_INC_TABLE);
    EXPECT_EQ(
        table_cells(batch, BATCH_INC_TABLE),
        (std::vector<std::pair<double, double>>{{800, 820}, {300, 350}, {0, 900}, {100, 2000}}));
    EXPECT_EQ(ctrl_double(batch, BATCH_FPSTART), 300);
    EXPECT_EQ(ctrl_double(batch, BATCH_FPEND), 820);
    // The swap is told, not silent; an exclusion row typed the wrong way round is swapped too.
    const auto told = [](const std::string& text) {
        const std::vector<std::string> lines = console_lines();
        return std::count(lines.begin(), lines.end(), text);
    };
    EXPECT_EQ(told("Notch table, row 1: Start m/z 820.0000 lay above End m/z 800.0000; the two "
                   "were swapped."),
              1);
    // The first fill is already in order; the second reverses row 1 (800 above 720), which is
    // swapped. Row 2, whose End is 0, is left as typed.
    fill_table(batch, BATCH_EXC_TABLE, {{700, 720}, {800, 0}});
    commit(batch, BATCH_EXC_TABLE);
    fill_table(batch, BATCH_EXC_TABLE, {{800, 720}, {800, 0}});
    commit(batch, BATCH_EXC_TABLE);
    EXPECT_EQ(table_cells(batch, BATCH_EXC_TABLE),
              (std::vector<std::pair<double, double>>{{720, 800}, {800, 0}}));
    // Exactly one message, since only the second commit swapped anything.
    EXPECT_EQ(told("Notch table, row 1: Start m/z 800.0000 lay above End m/z 720.0000; the two "
                   "were swapped."),
              1);
    // The exclusion count sizes its own table.
    set_ctrl_val(batch, BATCH_EXC_NOTCHNUM, 2);
    commit(batch, BATCH_EXC_NOTCHNUM);
    EXPECT_EQ(table_rows(batch, BATCH_EXC_TABLE), 2);
    EXPECT_EQ(table_rows(batch, BATCH_INC_TABLE), 4);
}

TEST_F(BatchRegions, RegionSwitchesArrangeThePanel)
{
    struct State {
        std::pair<int, int> size;
        bool inc_shown, exc_shown, range_dimmed, max_dimmed;
    };
    auto state = [&] {
        return State{panel_size(batch), visible(batch, BATCH_INC_TABLE),
                     visible(batch, BATCH_EXC_TABLE), dimmed(batch, BATCH_FPSTART),
                     dimmed(batch, BATCH_MAX)};
    };
    // Also checks that each notch count's visibility matches its table, and that FPEND is dimmed
    // together with FPSTART.
    auto expect = [&](const State& want, const char* step) {
        const State got = state();
        EXPECT_EQ(got.size, want.size) << step;
        EXPECT_EQ(got.inc_shown, want.inc_shown) << step;
        EXPECT_EQ(visible(batch, BATCH_INC_NOTCHNUM), want.inc_shown) << step;
        EXPECT_EQ(got.exc_shown, want.exc_shown) << step;
        EXPECT_EQ(visible(batch, BATCH_EXC_NOTCHNUM), want.exc_shown) << step;
        EXPECT_EQ(got.range_dimmed, want.range_dimmed) << step;
        EXPECT_EQ(dimmed(batch, BATCH_FPEND), want.range_dimmed) << step;
        EXPECT_EQ(got.max_dimmed, want.max_dimmed) << step;
    };
    // Sizes are {height, width}. At first the panel is 690 × 420 with no tables, the range is free
    // and Find Max Peak is dimmed.
    expect({{690, 420}, false, false, false, true}, "at first");

    ui_test_click(batch, BATCH_USEINCLUDE);
    // With inclusion on, the range is dimmed because the include rows give it, and the panel grows
    // to 705 × 700.
    expect({{705, 700}, true, false, true, false}, "include on");
    // Find Max Peak makes Include S/N available, which makes the three summary columns available.
    ui_test_click(batch, BATCH_MAX);
    EXPECT_FALSE(dimmed(batch, BATCH_SIGNOISE));
    auto toggle_sn = [&] {
        set_ctrl_val(batch, BATCH_SIGNOISE, 1 - ctrl_int(batch, BATCH_SIGNOISE));
        commit(batch, BATCH_SIGNOISE);
    };
    toggle_sn();
    for (int box : {BATCH_STATS, BATCH_NOISE, BATCH_FREQ})
        EXPECT_FALSE(dimmed(batch, box)) << box;
    // STATS is ticked before S/N goes off, to show that turning S/N off clears the box as well as
    // dimming it.
    set_ctrl_val(batch, BATCH_STATS, 1);
    toggle_sn();
    for (int box : {BATCH_STATS, BATCH_NOISE, BATCH_FREQ}) {
        EXPECT_TRUE(dimmed(batch, box)) << box;
        EXPECT_EQ(ctrl_int(batch, box), 0) << box;
    }
    // S/N goes back on before Max goes off, so the test checks that Max off also clears and dims
    // S/N.
    toggle_sn();
    ui_test_click(batch, BATCH_MAX);
    EXPECT_TRUE(dimmed(batch, BATCH_SIGNOISE));
    EXPECT_EQ(ctrl_int(batch, BATCH_SIGNOISE), 0);
    for (int box : {BATCH_STATS, BATCH_NOISE, BATCH_FREQ})
        EXPECT_TRUE(dimmed(batch, box)) << box;

    // Exclusion takes over from inclusion; its switch off empties its table.
    set_ctrl_val(batch, BATCH_MAX, 1);
    ui_test_click(batch, BATCH_USEEXCLUDE);
    expect({{690, 700}, false, true, false, true}, "exclude on");
    EXPECT_EQ(ctrl_int(batch, BATCH_USEINCLUDE), 0);
    EXPECT_EQ(ctrl_int(batch, BATCH_MAX), 0);
    set_ctrl_val(batch, BATCH_EXC_NOTCHNUM, 2);
    commit(batch, BATCH_EXC_NOTCHNUM);
    // Switched off with two rows in its table: the table is emptied and the panel returns to 690 ×
    // 420.
    ui_test_click(batch, BATCH_USEEXCLUDE);
    expect({{690, 420}, false, false, false, true}, "exclude off");
    EXPECT_EQ(table_rows(batch, BATCH_EXC_TABLE), 0);

    // Inclusion off empties its table and gives the range back.
    ui_test_click(batch, BATCH_USEINCLUDE);
    set_ctrl_val(batch, BATCH_INC_NOTCHNUM, 2);
    commit(batch, BATCH_INC_NOTCHNUM);
    ui_test_click(batch, BATCH_USEINCLUDE);
    // After inclusion, the height stays 705 while the width returns to 420.
    expect({{705, 420}, false, false, false, true}, "include off");
    EXPECT_EQ(table_rows(batch, BATCH_INC_TABLE), 0);
}

}  // namespace
