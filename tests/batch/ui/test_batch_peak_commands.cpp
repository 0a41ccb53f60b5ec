/*
 * Exercises the batch peak-search commands on a synthetic spectrum: peaks found with exclusion
 * notches and scaling, auto-calibration lists, a refused mass range, and peak-list files written
 * beside the data. The suite registers panel resources and wires the peaks module once. Each test
 * resets program state, builds a fresh spectrum in its own temporary folder and loads the batch
 * and peak panels, which TearDown discards along with the folder. Results are read back from the
 * peak-list panels, the files, the console and the popup log.
 */
#include "app/wiring.h"
#include "batch/ui/batch_peak_commands.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "../../peaks/synthetic_spectrum.h"
#include "batch/batch_state.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

namespace {

// Returns every label of a list control; a negative count gives an empty vector.
std::vector<std::string> labels(int panel, int control)
{
    int n = 0;
    get_num_list_items(panel, control, n);
    std::vector<std::string> out(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        get_list_label(panel, control, i, out[static_cast<size_t>(i)]);
    return out;
}

// -1 is what comes back if the lookup leaves the value unset.
double value(int panel, int control, int index)
{
    double v = -1;
    get_list_value(panel, control, index, v);
    return v;
}

// -1 is what comes back if the count is not filled.
int items(int panel, int control)
{
    int n = -1;
    get_num_list_items(panel, control, n);
    return n;
}

// True when any console line contains the text.
bool console_has(const std::string& text)
{
    for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class BatchPeakCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        // Registers the analyze panel only if none is registered yet; the explicit-axis test sets
        // its scale.
        if (registered_panel("dadereri.uir", ANALYZE) <= 0)
            register_panel("dadereri.uir", ANALYZE, load_panel(0, "dadereri.uir", ANALYZE));
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
        // The process id and test name keep folders apart between tests and concurrent runs;
        // removing first clears any leftovers.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_batchpeaks_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Peaks inside and outside the notches 100-110 and 200-210.
        spectrum = synthetic_spectrum(
            1 << 16, 1e6,
            {{60, 300, 2.5}, {105, 900, 2.5}, {150, 500, 2.5}, {205, 900, 2.5}, {250, 700, 2.5}},
            0.0, 0.0);
        // The data path decides where peak lists go: b.dat gives b_dat.pks in the test folder.
        spectrum.path = (dir / "b.dat").string();
        batch_panel = load_panel(0, "batch.uir", BATCH);
        ASSERT_GT(batch_panel, 0);
        // The search covers 50 to 300 m/z with the batch threshold at 50.
        ASSERT_TRUE(load_peak_panels());
        search_settings.search_low_mz = 50;
        search_settings.search_high_mz = 300;
        search_settings.noise_threshold = 10;
        search_settings.min_peak_width = 3;
        batch_peak_threshold = 50;
    }

    void TearDown() override
    {
        discard_peak_panels();
        discard_panel(batch_panel);
        batch_panel = 0;
        // batch_spectrum may point into the fixture's spectrum, so it is cleared before that goes
        // away.
        batch_spectrum = nullptr;
        std::filesystem::remove_all(dir);
    }

    // Sets the notch count through its callback first so the table has two rows. It then fills
    // column 1 with the low and column 2 with the high m/z of each notch: 100-110 and 200-210.
    void use_exclude_notches()
    {
        set_ctrl_val(batch_panel, BATCH_USEEXCLUDE, 1);
        set_ctrl_val(batch_panel, BATCH_EXC_NOTCHNUM, 2);
        NotchNumBatch_callback(batch_panel, BATCH_EXC_NOTCHNUM, EVENT_COMMIT, nullptr, 0, 0);
        set_table_cell_val(batch_panel, BATCH_EXC_TABLE, 1, 1, 100.0);
        set_table_cell_val(batch_panel, BATCH_EXC_TABLE, 2, 1, 110.0);
        set_table_cell_val(batch_panel, BATCH_EXC_TABLE, 1, 2, 200.0);
        set_table_cell_val(batch_panel, BATCH_EXC_TABLE, 2, 2, 210.0);
    }

    std::filesystem::path dir;
    ScanParams spectrum;
};

}  // namespace

TEST_F(BatchPeakCommands, ExcludeNotchesAndScaleFromThePanel)
{
    PopupResponder popups;
    use_exclude_notches();
    set_ctrl_val(batch_panel, BATCH_SCALE, 3.0);
    float max = -1;
    // The notches drop the peaks at 105 and 205, leaving 60, 150 and 250.
    ASSERT_EQ(BatchFindPeaks(&spectrum, &max, peak_values_panel, 0), 3);
    EXPECT_EQ(spectrum.peak_count, 3);
    ASSERT_EQ(spectrum.peaks.size(), 3u);
    // Ranges from high to low m/z; slot 1 the m/z.
    const double want[3] = {250, 150, 60};
    const auto mz = labels(peak_values_panel, PEAKLIST_CENTROID);
    const auto scaled = labels(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE);
    ASSERT_EQ(mz.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(std::stod(mz[i]), want[i], 0.01) << i;
        EXPECT_NEAR(spectrum.peaks[i].position, want[i], 0.01) << i;
        // Scaled abundance is the panel scale times the height, here 3 times.
        EXPECT_NEAR(std::stod(scaled[i]), 3.0 * spectrum.peaks[i].height, 1e-3) << i;
        EXPECT_EQ(value(peak_values_panel, PEAKLIST_ABUNDANCE, i), spectrum.peaks[i].height);
        EXPECT_EQ(labels(peak_values_panel, PEAKLIST_NUMBER)[i], std::to_string(i + 1));
    }
    for (int list : {PEAKLIST_FREQUENCY, PEAKLIST_SN, PEAKLIST_FWHM})
        EXPECT_EQ(items(peak_values_panel, list), 3) << list;
    EXPECT_EQ(batch_scale, 3.0);
    // The largest value of the last range searched (50-100: the peak at 60).
    EXPECT_NEAR(max, 300.0, 1.0);
    EXPECT_EQ(batch_range_max, max);
    EXPECT_EQ(items(peaklist2_panel, PEAKLIST2_NUMBER), 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(BatchPeakCommands, AutoCalibrationListsAndFile)
{
    PopupResponder popups;
    batch_autocal = 1;
    float max = 0;
    ASSERT_EQ(BatchFindPeaks(&spectrum, &max, peak_values_panel, 0), 5);
    // Visible rows in record order from the top; the value lists reversed, list 2 renumbered.
    ASSERT_EQ(items(peaklist2_panel, PEAKLIST2_NUMBER), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(value(peaklist2_panel, PEAKLIST2_NUMBER, i), i + 1);
        EXPECT_EQ(labels(peak_values_panel, PEAKLIST_NUMBER)[i], std::to_string(i + 1));
        // Row i's hidden value is 5-i and its centroid record 4-i, so row 0 holds the last record.
        EXPECT_EQ(value(peak_values_panel, PEAKLIST_NUMBER, i), 5 - i);
        EXPECT_EQ(value(peak_values_panel, PEAKLIST_CENTROID, i), spectrum.peaks[4 - i].position);
    }
    EXPECT_LT(std::stod(labels(peak_values_panel, PEAKLIST_CENTROID)[0]), 61);

    batch_spectrum = &spectrum;
    // b.dat gives b_dat.pks beside the data.
    ASSERT_EQ(SaveAutoCalPeakList(spectrum.path), 0);
    std::string text;
    ASSERT_TRUE(read_whole_file((dir / "b_dat.pks").string(), text));
    const auto lines = split_lines(text);
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "There were 5 Peaks found from m/z=    50.00    to m/z=   300.00.");
    // Peak lines start at the ninth line in ascending m/z: 60 first, 250 on the thirteenth.
    EXPECT_NEAR(std::stod(lines[8]), 60, 0.01);
    EXPECT_NEAR(std::stod(lines[12]), 250, 0.01);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(BatchPeakCommands, RangeErrorIsLoggedAndKeepsNothing)
{
    PopupResponder popups;
    // A range 0.0001 wide is refused; max and batch_range_max keep their -7 sentinels, while the
    // two stale records must be cleared.
    search_settings.search_low_mz = 500;
    search_settings.search_high_mz = 500.0001;
    float max = -7;
    batch_range_max = -7;
    spectrum.peaks.assign(2, PeakRecord{});
    EXPECT_EQ(BatchFindPeaks(&spectrum, &max, peak_values_panel, 1), 0);
    EXPECT_EQ(max, -7);
    EXPECT_EQ(batch_range_max, -7);
    EXPECT_TRUE(spectrum.peaks.empty());
    EXPECT_EQ(spectrum.peak_count, 0);
    EXPECT_EQ(items(peak_values_panel, PEAKLIST_NUMBER), 0);
    EXPECT_TRUE(console_has("Operator Error: Incorrect Mass Range"));
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(BatchPeakCommands, PeakListFilesBesideTheData)
{
    PopupResponder popups;
    float max = 0;
    ASSERT_EQ(BatchFindPeaks(&spectrum, &max, peak_values_panel, 0), 5);
    batch_spectrum = &spectrum;
    // A Thermo scan: the scan number in the name.
    spectrum.source_kind = source_thermo_raw;
    // For a Thermo source, scan index 11 gives the suffix _0012.
    EXPECT_EQ(SavePeakList((dir / "a.raw").string(), max, 11, 3, 1), 0);
    std::string text;
    ASSERT_TRUE(read_whole_file((dir / "a_raw_0012.pks").string(), text));
    EXPECT_NE(text.find("Frequency\t\tSN\r\n"), std::string::npos);
    spectrum.source_kind = source_odyssey;
    EXPECT_EQ(SavePeakList(spectrum.path, max, 0, 5, 0), 0);
    ASSERT_TRUE(read_whole_file((dir / "b_dat.pks").string(), text));
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_NEAR(std::stod(lines[8]), 60, 0.01);  // ascending m/z
    // Each line starts with one space and the m/z in %10.5f.
    EXPECT_EQ(lines[8].substr(0, 11), c_sprintf(" %10.5f", spectrum.peaks[4].position));
    // A list that cannot be written: said on the standard-I/O window, no popup.
    EXPECT_EQ(SavePeakList((dir / "none" / "c.dat").string(), max, 0, 5, 0), -1);
    EXPECT_TRUE(console_has("Could not write the peak list"));
    batch_spectrum = nullptr;
    // Without a batch spectrum nothing is written and -1 is returned.
    EXPECT_EQ(SavePeakList(spectrum.path, max, 0, 5, 0), -1);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(BatchPeakCommands, ExplicitAxisTakesThePeakSearchScale)
{
    PopupResponder popups;
    ScanParams own;
    own.domain = domain_explicit_mz;
    // Ten points on an explicit axis from 400.00 in 0.01 steps, with one peak topped by 900 at
    // 400.04.
    own.data = {0, 0, 100, 400, 900, 600, 100, 0, 0, 0};
    own.points = 10;
    for (int i = 0; i < 10; ++i)
        own.x_axis.push_back(400.0 + 0.01 * i);
    search_settings.search_low_mz = 399;
    search_settings.search_high_mz = 402;
    // Scale 4 on the analyze panel, 9 on the batch panel; the scaled abundance must use 4.
    set_ctrl_val(registered_panel("dadereri.uir", ANALYZE), ANALYZE_SCALE, 4.0);
    set_ctrl_val(batch_panel, BATCH_SCALE, 9.0);
    float max = 0;
    ASSERT_EQ(BatchFindPeaksProfile(&own, &max, peak_values_panel), 1);
    EXPECT_EQ(max, 900.0f);
    EXPECT_NEAR(std::stod(labels(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE)[0]),
                4.0 * own.peaks[0].height, 1e-3);
    EXPECT_EQ(value(peak_values_panel, PEAKLIST_CENTROID, 0), own.peaks[0].position);
    // An explicit m/z axis has no frequency, so 0 is listed.
    EXPECT_EQ(value(peak_values_panel, PEAKLIST_FREQUENCY, 0), 0.0);
    EXPECT_TRUE(popups.log().empty());
}
