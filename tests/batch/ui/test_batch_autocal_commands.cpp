/*
 * Tests of the batch auto-calibration commands, driven directly rather than through a full batch
 * run. Each test gets a scratch folder holding a ten-mass reference list and four placeholder
 * input files, two groups by name. Spectra are built in memory with Gaussian peaks at the known
 * masses and a calibration law set a few ppm off. The shown order is: start_max_peak_summary, then
 * start_autocal_summaries, then start_file_groups, then run_file for each file, and last
 * finish_batch_summaries. The tests check the refusals, the summary and list files a run leaves,
 * the re-massed peak lists, and a run stopped early.
 */
#include "app/wiring.h"
#include "batch/ui/batch_autocal_commands.h"
#include "batch/ui/batch_summary_commands.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "batch/batch_state.h"
#include "batch/ui/batch_peak_commands.h"
#include "datafiles/conversions.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary, so any CRs stay in and lines_of strips them.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits on '\n' and drops one trailing CR per line. A final line without a newline is kept, a
// blank line comes back as "", and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line.empty() || line.back() != '\r' ? line
                                                            : line.substr(0, line.size() - 1));
    return lines;
}

// True when any line of the standard-I/O window contains `text` anywhere in it.
bool console_has(const std::string& text)
{
    for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The calibrants of every file: exact masses of ten peaks.
std::vector<double> true_masses()
{
    std::vector<double> m;
    m.reserve(10);
    // Mass k is 420 + 97k + 0.31k². For example, k = 1 gives 517.31 and k = 9 gives 1318.11. All
    // ten fall inside the 380–1500 search window that SetUp sets.
    for (int k = 0; k < 10; ++k)
        m.push_back(420.0 + 97.0 * k + 0.31 * k * k);
    return m;
}

// A spectrum of 2^18 points on the frequency grid with Gaussian peaks (FWHM 8 points) at the
// true masses under the default law, whose own law is `ppm_off` ppm off in A.
ScanParams batch_file_spectrum(const std::string& path, double ppm_off)
{
    ScanParams sp;
    // 1 << 18 is 262144 points.
    sp.points = 1 << 18;
    sp.bandwidth = 125000.0;
    sp.domain = domain_frequency;
    sp.path = path;
    const std::vector<double> masses = true_masses();
    std::vector<double> at(masses.size());
    // The true masses are turned into point positions before cal_a is changed below, so the peaks
    // sit where the default law puts them.
    Mass_topt(masses.data(), at.data(), static_cast<int>(masses.size()), sp);
    std::vector<double> y(static_cast<size_t>(sp.points), 5.0);
    // Turns an FWHM of 8 points into sigma: 8 / 2.3548 ≈ 3.40 points.
    const double sigma = 8.0 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    // Each peak is drawn over ±40 points around its position, about 12 sigma. Its height is 800 +
    // 50k above the flat baseline of 5.
    for (size_t k = 0; k < at.size(); ++k)
        for (int i = static_cast<int>(at[k]) - 40; i <= static_cast<int>(at[k]) + 40; ++i)
            y[static_cast<size_t>(i)] += (800.0 + 50.0 * static_cast<double>(k)) *
                                         std::exp(-0.5 * std::pow((i - at[k]) / sigma, 2));
    sp.data.assign(y.begin(), y.end());
    // An offset of 0.4 scales A by 1.0000004, so calibration has to pull the file's own law back
    // to the peaks' true positions.
    sp.cal_a *= 1 + ppm_off * 1e-6;
    return sp;
}

class BatchAutocalCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_batch();
        // Registers ANALYZE only if it is not registered already, so a second suite setup does not
        // add it again.
        if (registered_panel("dadereri.uir", ANALYZE) <= 0)
            register_panel("dadereri.uir", ANALYZE, load_panel(0, "dadereri.uir", ANALYZE));
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
        // No '_' in the folder: the file groups cut paths at their last one.
        dir = fs::temp_directory_path() /
              ("tavix-batchcal-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A fresh batch panel for each test, so no setting carries over from an earlier test.
        batch_panel = load_panel(0, "batch.uir", BATCH);
        ASSERT_GT(batch_panel, 0);
        search_settings.search_low_mz = 380;
        search_settings.search_high_mz = 1500;
        search_settings.noise_threshold = 20;
        search_settings.min_peak_width = 3;
        batch_peak_threshold = 100;
        batch_autocal = 1;
        // The reference list is a ';' comment line followed by one "%.6f" mass per line.
        reference_file = (dir / "cal.ref").string();
        std::string text = "; the ten calibrants\n";
        for (double m : true_masses())
            text += c_sprintf("%.6f\n", m);
        std::ofstream(reference_file) << text;
        // a_1, a_2 and a_3 share the group "a" and b.dat is alone, as later asserted through
        // file_group and the maxima's group rows.
        for (const char* name : {"a_1.dat", "a_2.dat", "a_3.dat", "b.dat"}) {
            files.push_back((dir / name).string());
            std::ofstream(files.back()) << "data";
        }
    }

    void TearDown() override
    {
        discard_peak_panels();
        discard_panel(batch_panel);
        batch_panel = 0;
        // batch_spectrum pointed at a ScanParams owned by the test, which is gone by now.
        batch_spectrum = nullptr;
        fs::remove_all(dir);
    }

    void set_include_regions(const std::vector<BatchMassRange>& regions)
    {
        // Sets the count and commits it first, so the table has that many rows before the cells
        // are written. Rows are 1-based, with start in column 1 and end in column 2.
        set_ctrl_val(batch_panel, BATCH_INC_NOTCHNUM, static_cast<int>(regions.size()));
        NotchNumBatch_callback(batch_panel, BATCH_INC_NOTCHNUM, EVENT_COMMIT, nullptr, 0, 0);
        for (size_t r = 0; r < regions.size(); ++r) {
            set_table_cell_val(batch_panel, BATCH_INC_TABLE, 1, int(r) + 1, regions[r].start_mz);
            set_table_cell_val(batch_panel, BATCH_INC_TABLE, 2, int(r) + 1, regions[r].end_mz);
        }
    }

    // One file's work as the general batch does it with auto-calibration on: fresh peak panels,
    // the grid finder, the calibration sequence, its rows, the maxima and the file's row.
    BatchAutocalFile run_file(ScanParams& sp)
    {
        prepare_file_regions();
        discard_peak_panels();
        EXPECT_TRUE(load_peak_panels());
        // The global points at the caller's spectrum, which must stay alive until TearDown clears
        // it.
        batch_spectrum = &sp;
        float max = 0;
        EXPECT_GT(BatchFindPeaks(&sp, &max, peak_values_panel, 0), 0);
        BatchAutocalFile f = batch_autocalibrate_file(sp.path);
        write_autocal_summary_rows(f.rows);
        search_file_maxima(sp, sp.path);
        write_max_peak_row(sp.path);
        return f;
    }

    fs::path dir;
    std::string reference_file;
    std::vector<std::string> files;
};

TEST_F(BatchAutocalCommands, ReferenceListIsReadOnceBeforeTheFirstFile)
{
    PopupResponder popups;
    int count = -1;
    std::vector<double> masses{1.0};
    // Cancelling the file dialog returns 1, with count 0 and the masses cleared.
    popups.file_cancel();
    EXPECT_EQ(openCalFile(count, masses), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(masses.empty());
    EXPECT_EQ(openCalFile(count, masses, (dir / "none.ref").string()), -1);
    EXPECT_EQ(popups.last().title, "Calibration error");
    EXPECT_EQ(popups.last().text, "Could not open calibration data file");

    // Refusals of a run, while the user is there.
    popups.clear_log();
    // Cancelling the reference-list choice makes the run refuse with a "Batch Error" popup.
    popups.file_cancel();
    EXPECT_EQ(start_autocal_summaries(files), -1);
    EXPECT_EQ(popups.last().title, "Batch Error");
    const std::string empty = (dir / "empty.ref").string();
    // A list with a comment, a section line and two bare numbers counts as holding no m/z values.
    std::ofstream(empty) << "; no masses\n[section]\n12\n0\n";
    popups.file(empty);
    EXPECT_EQ(start_autocal_summaries(files), -1);
    EXPECT_EQ(popups.last().text,
              "No m/z values were read from " + empty + ": each line must begin with the m/z");
    popups.file(reference_file);
    // The summaries go in the folder of the first input. When that folder does not exist, the run
    // is refused and no summary is left open.
    EXPECT_EQ(start_autocal_summaries({(dir / "gone" / "x.dat").string()}), -1);
    EXPECT_EQ(popups.last().text,
              "Could not create " + (dir / "gone" / "Total_Abundance.csv").string() + ".");
    EXPECT_FALSE(batch_summaries.autocal[0].is_open());
    // An input named like a summary file is refused, and its contents stay as they were.
    const std::string input = (dir / "B_Term.csv").string();
    std::ofstream(input) << "an input";
    popups.file(reference_file);
    EXPECT_EQ(start_autocal_summaries({files[0], input}), -1);
    EXPECT_NE(popups.last().text.find("is one of the files to process"), std::string::npos);
    EXPECT_EQ(read_file(input), "an input");

    // A list of 120 keeps 100, and says so.
    const std::string long_list = (dir / "long.ref").string();
    std::string text;
    // This writes 120 masses, 300.25 to 419.25. Only the first 100 are kept, and the console says
    // so.
    for (int i = 0; i < 120; ++i)
        text += c_sprintf("%d.25\n", 300 + i);
    std::ofstream(long_list) << text;
    popups.file(long_list);
    EXPECT_EQ(start_autocal_summaries(files), 0);
    EXPECT_EQ(batch_reference_masses.size(), 100u);
    EXPECT_TRUE(console_has("the first 100 are used"));
    discard_batch_summaries();
    // Discarding the summaries leaves no A_Term.csv behind.
    EXPECT_FALSE(fs::exists(dir / "A_Term.csv"));
}

TEST_F(BatchAutocalCommands, FindMaxPeakWithoutIncludeRegionsIsRefused)
{
    PopupResponder popups;
    set_ctrl_val(batch_panel, BATCH_MAX, 1);
    const BatchSummarySettings s = read_batch_summary_settings(batch_panel);
    EXPECT_EQ(start_max_peak_summary(s, files), -1);
    EXPECT_EQ(popups.last().title, "Batch Error");
    EXPECT_EQ(popups.last().text, "Find Max Peak needs at least one include region.");
    // The refusal comes before any file dialog is shown.
    EXPECT_EQ(popups.count("Select a file"), 0);
}

// The maximum peaks chosen under a calibration summary's name would be replaced by it.
TEST_F(BatchAutocalCommands, MaximaUnderACalibrationSummarysNameAreRefused)
{
    PopupResponder popups;
    set_ctrl_val(batch_panel, BATCH_MAX, 1);
    set_include_regions({{400, 600}});
    const std::string clash = (dir / "A_Term.csv").string();
    // A_Term.csv is chosen as a new maxima file, which matches the name of a calibration summary.
    popups.file(clash, VAL_NEW_FILE_SELECTED);
    ASSERT_EQ(start_max_peak_summary(read_batch_summary_settings(batch_panel), files), 0);
    popups.file(reference_file);
    EXPECT_EQ(start_autocal_summaries(files), -1);
    EXPECT_EQ(popups.last().text, clash + " is chosen for the maximum peaks; a calibration "
                                          "summary of that name would replace it.");
    discard_batch_summaries();
    EXPECT_FALSE(fs::exists(clash));
}

// Four files of two groups with auto-calibration, "Find Max Peak", "Include Stats" and S/N off:
// the third file is never read. Every summary and list as the run leaves them.
TEST_F(BatchAutocalCommands, ARunCalibratesEachFileAndWritesItsSummaries)
{
    PopupResponder popups;
    set_ctrl_val(batch_panel, BATCH_MAX, 1);
    set_ctrl_val(batch_panel, BATCH_STATS, 1);
    set_ctrl_val(batch_panel, BATCH_FREQ, 1);
    const std::vector<double> masses = true_masses();
    // One narrow region, ±1 around 517.31, and one wide region from 5 below the ninth mass to 5
    // above the tenth, so it covers two peaks.
    set_include_regions({{masses[1] - 1, masses[1] + 1}, {masses[8] - 5, masses[9] + 5}});
    const BatchSummarySettings s = read_batch_summary_settings(batch_panel);
    const std::string max_file = (dir / "maxima.csv").string();
    popups.file(max_file, VAL_NEW_FILE_SELECTED);
    ASSERT_EQ(start_max_peak_summary(s, files), 0);
    popups.file(reference_file);
    ASSERT_EQ(start_autocal_summaries(files), 0);
    start_file_groups(s, files);

    ScanParams a1 = batch_file_spectrum(files[0], 0.4);
    ScanParams a2 = batch_file_spectrum(files[1], -0.3);
    ScanParams b = batch_file_spectrum(files[3], 0.2);
    b.trap_voltage = 0;  // its peaks move 0.1 % off their references: it keeps its own law
    const BatchAutocalFile f1 = run_file(a1);
    const BatchAutocalFile f2 = run_file(a2);
    prepare_file_regions();  // a_3.dat: not read
    write_max_peak_row(files[2]);
    // Kept to prove that the uncalibrated file's law is left unchanged.
    const double b_a = b.cal_a;
    const BatchAutocalFile f4 = run_file(b);

    ASSERT_EQ(f1.result.status, AutocalStatus::calibrated) << f1.result.reason;
    ASSERT_EQ(f2.result.status, AutocalStatus::calibrated) << f2.result.reason;
    EXPECT_EQ(f4.result.status, AutocalStatus::too_few_peaks);
    // All ten calibrants were matched to found peaks.
    EXPECT_EQ(f1.result.checked_count, 10);
    // Starting at +0.4 and −0.3 ppm, both files must reach the same A within 2e-8 relative.
    EXPECT_NEAR(a1.cal_a / 47536770.867829 - 1, 0, 2e-8);
    EXPECT_NEAR(a2.cal_a / 47536770.867829 - 1, 0, 2e-8);
    EXPECT_EQ(b.cal_a, b_a);
    EXPECT_TRUE(console_has(files[3] + ": not calibrated"));
    EXPECT_EQ(popups.count("Operator Error"), 0);
    EXPECT_EQ(popups.count("Linear Fit Failed"), 0);

    // The hidden calibration panel holds the last file's law and (empty) table.
    const int cal = calibrate_panel_handle();
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_ATERM), b_a);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 0);

    // Finishing closes every summary, including the maxima file.
    ASSERT_EQ(finish_batch_summaries(), 0);
    EXPECT_FALSE(batch_summaries.max_peak.is_open());

    const std::vector<std::string> a_term = lines_of(read_file(dir / "A_Term.csv"));
    // There are three rows: a_1, a_2 and b. The unread a_3 gets no row.
    ASSERT_EQ(a_term.size(), 3u);
    EXPECT_EQ(a_term[0], files[0] + c_sprintf(", %f", a1.cal_a));
    EXPECT_EQ(a_term[2], files[3] + c_sprintf(", %f, not calibrated", b_a));
    const std::vector<std::string> accuracy = lines_of(read_file(dir / "Mass_Accuracy.csv"));
    // A header plus ten rows for each calibrated file, and a header alone for the uncalibrated b.
    ASSERT_EQ(accuracy.size(), 1u + 10u + 1u + 10u + 1u);
    EXPECT_EQ(accuracy[0], files[0] + ", m/z, Error (ppm)");
    EXPECT_EQ(accuracy.back(), files[3] + ", m/z, Error (ppm)");
    for (const char* name : {"Total_Abundance.csv", "B_Term.csv", "Abundance.csv"})
        EXPECT_EQ(lines_of(read_file(dir / name)).size(), 3u) << name;

    const std::vector<std::string> maxima = lines_of(read_file(max_file));
    // The header, four file rows (a_3 among them, with placeholder values), a blank line, the
    // group statistics header and two group rows.
    ASSERT_EQ(maxima.size(), 1u + 4u + 1u + 1u + 2u);
    EXPECT_EQ(maxima[0], "Filename, , Max Mass 1, Max Amp 1, Max Mass 2, Max Amp 2");
    EXPECT_EQ(maxima[3], files[2] + ", , 0.000000, -1.000000, 0.000000, -1.000000");
    double mz1 = 0;
    // Skips the file name and ", , " (4 characters) to parse Max Mass 1.
    ASSERT_TRUE(scan_double(maxima[1].substr(files[0].size() + 4), mz1));
    // The tolerance is 0.05 ppm of the mass.
    EXPECT_NEAR(mz1, masses[1], masses[1] * 0.05e-6);
    EXPECT_EQ(maxima[5], "");
    EXPECT_EQ(maxima[7].rfind(dir.string() + "/a, 3, ", 0), 0u);
    EXPECT_EQ(maxima[8].rfind(files[3] + ", 1, ", 0), 0u);
    EXPECT_EQ(a2.file_group, 0);
    EXPECT_EQ(b.file_group, 1);

    // Each list is named after its input with '.' turned to '_'. The unread a_3 has no list.
    EXPECT_TRUE(fs::exists(dir / "a_1_dat.pks"));
    EXPECT_TRUE(fs::exists(dir / "b_dat.pks"));
    // Nothing but the outputs, the inputs and the reference list: no staging file is left.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    // 4 inputs, 1 reference list, 5 calibration summaries, 1 maxima file and 3 lists make 14
    // entries.
    EXPECT_EQ(entries, 4 + 1 + 5 + 1 + 3);
}

// After the calibration the lists show what the new law makes of each peak.
TEST_F(BatchAutocalCommands, ListsAreReMassedUnderTheNewLaw)
{
    PopupResponder popups;
    // The reference file is emptied and the global list set directly, so run_file has to work from
    // batch_reference_masses.
    std::ofstream(reference_file) << "; none\n";
    batch_reference_masses = true_masses();
    ScanParams sp = batch_file_spectrum(files[0], 0.5);
    const BatchAutocalFile f = run_file(sp);
    ASSERT_EQ(f.result.status, AutocalStatus::calibrated);
    const int n = static_cast<int>(sp.peaks.size());
    int checked = 0;
    get_num_checked_items(peak_values_panel, PEAKLIST_NUMBER, checked);
    EXPECT_EQ(checked, 10);
    // List row i shows peak n−1−i. Its label is that peak's mass under the new law, printed with
    // "%f", and its value is still the point position.
    for (int i = 0; i < n; ++i) {
        std::string label;
        double position = 0, law = 0;
        get_list_label(peak_values_panel, PEAKLIST_CENTROID, i, label);
        get_list_value(peak_values_panel, PEAKLIST_CENTROID, i, position);
        Pt_tomass(&sp.peaks[static_cast<size_t>(n - 1 - i)].position, &law, 1, sp);
        EXPECT_EQ(label, c_sprintf("%f", law));
        EXPECT_NEAR(position, sp.peaks[static_cast<size_t>(n - 1 - i)].position, 1e-6);
    }
    int rows = 0;
    get_num_list_items(peaklist2_panel, PEAKLIST2_NUMBER, rows);
    EXPECT_EQ(rows, n);
    EXPECT_EQ(default_max, static_cast<int>(batch_range_max));
    const int cal = calibrate_panel_handle();
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_ATERM), sp.cal_a);
    // B is expected to be a fixed multiple of the new A.
    EXPECT_DOUBLE_EQ(ctrl_double(cal, CALIBRATE_B), sp.cal_a * 6.512114795548e-8);
    EXPECT_LT(ctrl_double(cal, CALIBRATE_RMS), 0.05);
    // The input field shows the measured value of the table's first row.
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_INPUT), read_calibration_table(cal).front().measured);
    // The calibrated list is written from the re-massed lists.
    const std::string pks = read_file(dir / "a_1_dat.pks");
    // For 420.0 the text is "  420.00000", so the list must hold the first calibrant's true mass
    // to five decimals.
    EXPECT_NE(pks.find(c_sprintf(" %10.5f", true_masses()[0]).substr(0, 12)), std::string::npos);
}

// A run stopped after its first file still writes the group statistics and closes every
// summary: the rows already written are kept.
TEST_F(BatchAutocalCommands, AStoppedRunClosesEverySummary)
{
    PopupResponder popups;
    set_ctrl_val(batch_panel, BATCH_MAX, 1);
    set_ctrl_val(batch_panel, BATCH_STATS, 1);
    set_include_regions({{400, 600}});
    const BatchSummarySettings s = read_batch_summary_settings(batch_panel);
    const std::string max_file = (dir / "maxima.csv").string();
    std::ofstream(max_file) << "earlier run\n";
    popups.file(max_file);
    ASSERT_EQ(start_max_peak_summary(s, files), 0);
    popups.file(reference_file);
    ASSERT_EQ(start_autocal_summaries(files), 0);
    start_file_groups(s, files);
    EXPECT_EQ(read_file(max_file), "earlier run\n");
    ScanParams a1 = batch_file_spectrum(files[0], 0.4);
    run_file(a1);
    ASSERT_EQ(finish_batch_summaries(), 0);
    const std::vector<std::string> maxima = lines_of(read_file(max_file));
    // The header, the one file row written, a blank line, the group statistics header and two
    // group rows.
    ASSERT_EQ(maxima.size(), 1u + 1u + 1u + 1u + 2u);
    EXPECT_EQ(maxima[2], "");
    EXPECT_EQ(maxima[3].rfind("Filegroup, Number of members", 0), 0u);
    // Only the first file got an A-term row.
    EXPECT_EQ(lines_of(read_file(dir / "A_Term.csv")).size(), 1u);
    // No file whose name starts with ".tavix-" may be left in the folder.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".tavix-", 0), std::string::npos);
}

}  // namespace
