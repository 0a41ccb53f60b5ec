/*
 * Drives the calibration panel through its control callbacks on a test UI: peak rows are built in
 * two loaded list panels, checked peaks fill the table, reference masses are assigned, a plain or
 * walking calibration is fitted and applied to a spectrum entry, and tables and recalibrated
 * copies are written to files. The fixture routes the panel's access to spectra and list views
 * through CalibrationHooks, recording which entries were made current or redrawn and which views
 * were updated. Popups are scripted with PopupResponder, whose queued file choices and
 * confirmations are used in order.
 */
#include "peaks/ui/calibration_panel.h"

#include "../../datafiles/tavix_files.h"
#include "datafiles/tavix_reader.h"

#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peaks_state.h"
#include "peaks/reference_list.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

namespace {

// A and B terms of the law add_peaks uses to place peaks; B stays fixed while tests vary A to
// model an off or drifting calibration.
constexpr double kA = 47536770.867829;
constexpr double kB = -3379711463.376564;

// Stand-ins for the hidden peak-value panel and the visible peak list: the list controls
// the calibration reads, under their numbers.
constexpr const char* kPeakPanels = R"uir(
panel 12 VALUES
  control 2 NUMBER listbox
  end
  control 7 CENTROID listbox
  end
  control 8 FREQUENCY listbox
  end
  control 9 ABUNDANCE listbox
  end
  control 10 SN listbox
  end
  control 11 SCALED listbox
  end
end
panel 13 VISIBLE
  control 2 NUMBER listbox
    checkmode
  end
end
)uir";

// Starts a test UI, registers the panel resources, the two list panels and the calibration
// callbacks, and points every hook at the members below so tests can see what the panel did.
class CalibrationPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test_start();
        register_panel_resources();
        ui_register_resource("calpeaks.uir", kPeakPanels);
        register_calibration_callbacks();
        // Each entry has 2^20 points over a bandwidth of 2.0e6, so the point spacing add_peaks
        // uses is 2.0e6 / 1048576, about 1.907.
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i] = ScanParams{};
            entries[i].domain = domain_frequency_mz;
            entries[i].points = 1 << 20;
            entries[i].bandwidth = 2.0e6;
            in_use[i] = true;
        }
        // Entry 2 is unused, so entry_spectrum returns null for it as for any index outside 0 to
        // 2.
        in_use[2] = false;
        CalibrationHooks& h = calibration_hooks();
        h.current_entry = [this] { return current; };
        h.entry_spectrum = [this](int e) -> ScanParams* {
            return e >= 0 && e < int(entries.size()) && in_use[size_t(e)] ? &entries[size_t(e)]
                                                                          : nullptr;
        };
        // 2000 is the largest-intensity base for relative abundances while no peak list base
        // height is set: a height of 150 reads 7.5 %.
        h.entry_y_max = [](int) { return 2000.0; };
        h.make_current = [this](int e) { current = e; };
        h.redraw = [this](int e) { redrawn.push_back(e); };
        h.peak_values_panel = [this] { return values; };
        h.peak_list_panel = [this] { return visible; };
        h.update_peak_list_view = [this](int p) { view_updates.push_back(p); };
        // Panel 12 holds the peak values the calibration reads; panel 13 is the checkable list
        // whose checks pick the calibrants.
        values = load_panel(0, "calpeaks.uir", 12);
        visible = load_panel(0, "calpeaks.uir", 13);
        ASSERT_GT(values, 0);
        ASSERT_GT(visible, 0);
        cal = calibrate_panel_handle();
        ASSERT_GT(cal, 0);
        // The panel is closed once, walking is turned off with 2 walking points, and matches must
        // fall within 1 ppm (units 1) unless a test raises the limit.
        commit(CALIBRATE_CLOSE);
        set_ctrl_val(cal, CALIBRATE_WALKING, 0);
        set_ctrl_val(cal, CALIBRATE_WALKPTS, 2);
        shell_settings.autocal_error_limit = 1.0;
        shell_settings.autocal_units = 1;
    }
    void TearDown() override
    {
        discard_panel(values);
        discard_panel(visible);
        // Resetting the hooks drops the lambdas that capture this fixture, so no later call
        // reaches a destroyed test object.
        calibration_hooks() = CalibrationHooks{};
        ui_test_process();
    }

    int commit(int control, int panel = 0)
    {
        // Sends a commit to a control of the calibration panel, or of the panel given, and returns
        // the callback's result.
        return call_ctrl_callback(panel ? panel : cal, control, EVENT_COMMIT, 0, 0);
    }

    // Peaks at the given true m/z, each seen at the frequency of `law_a` (B fixed); the point
    // index is the frequency over the point spacing (detect mode 0).
    void add_peaks(const std::vector<double>& mzs, const std::vector<double>& law_a, bool check)
    {
        const ScanParams& sp = entries[0];
        // Point spacing, used to turn each peak's frequency into its centroid position in points.
        const double df = sp.bandwidth / sp.points;
        // Each peak appends one row to every values list and one to the visible list, numbered one
        // past the rows already there, so a second call keeps counting; abundance, S/N and scaled
        // values restart from i = 0 on each call.
        for (size_t i = 0; i < mzs.size(); ++i) {
            int n = 0;
            get_num_list_items(values, 2, n);
            // The frequency at which this m/z appears under the given A, the fixed kB and the
            // entry's trap voltage.
            const double f = law_frequency(law_a[i], kB, sp.trap_voltage, mzs[i]);
            insert_list_item(values, 2, -1, std::to_string(n + 1), double(n + 1));
            insert_list_item(values, 7, -1, "", f / df);
            insert_list_item(values, 8, -1, "", f);
            insert_list_item(values, 9, -1, "", 50.0 * double(i + 1));  // scale factor 2
            insert_list_item(values, 10, -1, "", 50.0 + double(i));
            insert_list_item(values, 11, -1, "", 100.0 * double(i + 1));
            insert_list_item(visible, 2, -1, "row", double(n + 1));
            // Only checked rows of the visible list become calibrants.
            if (check)
                check_list_item(visible, 2, n, 1);
        }
    }

    double centroid_value(int i)
    {
        double v = 0;
        get_list_value(values, 7, i, v);
        return v;
    }
    // The label is the m/z text the panel shows and changes on apply; the value is the stored
    // position.
    std::string centroid_label(int i)
    {
        std::string s;
        get_list_label(values, 7, i, s);
        return s;
    }

    // Spectra the hooks hand out, with their in-use flags; current is what current_entry reports
    // and make_current sets.
    std::array<ScanParams, 3> entries;
    std::array<bool, 3> in_use{};
    int current = 0;
    // Entries passed to redraw and panels passed to update_peak_list_view, in call order.
    std::vector<int> redrawn, view_updates;
    int values = 0, visible = 0, cal = 0;
};

// Calibrant m/z in increasing order; the walking test adds its peaks in a shuffled order.
const std::vector<double> kMasses{300.0, 400.0, 500.0, 600.0, 700.0};

}  // namespace

// With a peak list's base peak set, the table's relative abundances are percentages of it, as
// the peak list shows them: the largest calibrant reads 100 %.
TEST_F(CalibrationPanelTest, RelativeAbundanceIsOfThePeakListsBasePeak)
{
    PopupResponder popups;
    add_peaks(kMasses, std::vector<double>(5, kA), true);
    peak_list_base_height = 250.0;  // the largest height, 5 x 50
    int rows = 0;
    ASSERT_EQ(FillCalTable(visible, rows, 1, 1), 1);
    // Reset straight after the fill, which computes the percentages, so the global does not carry
    // over into later tests.
    peak_list_base_height = 0;
    const CalibrationTable t = read_calibration_table(cal);
    ASSERT_EQ(t.size(), 5u);
    // Heights are 50, 100, ..., 250, so row 4 reads 250 / 250 = 100 % and row 2 reads 150 / 250 =
    // 60 %.
    EXPECT_EQ(t[4].relative_abundance, 100.0);
    EXPECT_EQ(t[2].relative_abundance, 60.0);
}

TEST_F(CalibrationPanelTest, CheckedPeaksFitAndApplyAPlainCalibration)
{
    PopupResponder popups;
    // The peaks sit where an A 3 ppm larger puts them, so the panel's law reads each m/z about 3
    // ppm low.
    const double true_a = kA * (1 + 3e-6);
    add_peaks(kMasses, std::vector<double>(5, true_a), true);
    add_peaks({450.0}, {true_a}, false);  // not a calibrant, but re-massed too

    int rows = 0;
    // Only the five checked peaks become rows; the unchecked 450 peak stays out of the table.
    ASSERT_EQ(FillCalTable(visible, rows, 0, 1), 1);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 5);
    CalibrationTable t = read_calibration_table(cal);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[2].peak_number, 3);
    EXPECT_EQ(t[2].theoretical, 0.0);
    EXPECT_NEAR(t[2].measured, 500.0 / (1 + 3e-6), 1e-5);  // the old law is 3 ppm off
    // The third peak's scaled value is 100 x 3 = 300, and its S/N is 50 + 2 = 52.
    EXPECT_EQ(t[2].scaled_abundance, 300.0);
    // Of the height (150), not the scaled abundance, in % of the record's largest value while
    // no peak list set its base peak.
    EXPECT_EQ(t[2].relative_abundance, 7.5);
    EXPECT_EQ(t[2].sn, 52.0);
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_ATERM), kA);
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_INPUT), t[0].measured);

    // The reference list puts in the true masses (3 ppm away: a 5 ppm tolerance).
    shell_settings.autocal_error_limit = 5.0;
    // 1000 lies near no row; each row takes its closest reference within 5 ppm, so the list's
    // order does not matter.
    ASSERT_EQ(AssignTheor_toCalPanel(6, {700.0, 300.0, 400.0, 500.0, 600.0, 1000.0}, rows), 1);
    t = read_calibration_table(cal);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(t[i].theoretical, kMasses[i]);

    // The five pairs come from one law, so the fit gives back true_a to 1e-9 relative and kB, and
    // the field shown is A x kTeslaPerA.
    commit(CALIBRATE_CALCULATE);
    EXPECT_TRUE(popups.log().empty());
    const double a = ctrl_double(cal, CALIBRATE_ATERM);
    EXPECT_NEAR(a, true_a, true_a * 1e-9);
    EXPECT_NEAR(ctrl_double(cal, CALIBRATE_BTERM), kB, std::fabs(kB) * 1e-6);
    EXPECT_NEAR(ctrl_double(cal, CALIBRATE_B), a * kTeslaPerA, 1e-12);
    EXPECT_LT(ctrl_double(cal, CALIBRATE_RMS), 1e-3);
    int dimmed = 1;
    get_ctrl_attr(cal, CALIBRATE_APPLY, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);

    // Row 5 is the unchecked 450 peak: its stored position must stay put while its label changes.
    const double old_position = centroid_value(5);
    // Applying stores a two-term law with the fitted A and B, enables single-file recalibration,
    // dims Apply, relabels every peak in the list, updates the visible list's view once and
    // redraws entry 0 once.
    commit(CALIBRATE_APPLY);
    EXPECT_EQ(entries[0].cal_type, cal_two_term);
    EXPECT_EQ(entries[0].cal_a, a);
    EXPECT_EQ(entries[0].cal_b, ctrl_double(cal, CALIBRATE_BTERM));
    get_ctrl_attr(cal, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    get_ctrl_attr(cal, CALIBRATE_APPLY, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);
    // The peak list follows: every peak, calibrant or not, shows its m/z by the new law.
    EXPECT_EQ(centroid_label(5), "450.000000");
    EXPECT_NEAR(centroid_value(5), old_position, 1e-3);
    EXPECT_EQ(centroid_label(2), "500.000000");
    EXPECT_EQ(view_updates, std::vector<int>{visible});
    EXPECT_EQ(redrawn, std::vector<int>{0});
}

// A Bruker record takes the panel's A and B like any other and keeps its own law: m/z is
// A / (f + B) on its frequency grid.
TEST_F(CalibrationPanelTest, BrukerRecordTakesAAndBAndKeepsItsLaw)
{
    PopupResponder popups;
    entries[0].source_kind = source_bruker;
    entries[0].cal_type = cal_walking;
    const double a = 1.5e8, b = -25.0;
    set_ctrl_val(cal, CALIBRATE_ATERM, a);
    set_ctrl_val(cal, CALIBRATE_BTERM, b);
    // Apply is enabled directly, without a fit, so the A and B typed into the panel are what gets
    // stored.
    set_ctrl_attr(cal, CALIBRATE_APPLY, ATTR_DIMMED, 0);
    commit(CALIBRATE_APPLY);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(entries[0].cal_type, cal_two_term);
    EXPECT_EQ(entries[0].cal_a, a);
    EXPECT_EQ(entries[0].cal_b, b);
    EXPECT_EQ(entries[0].source_kind, source_bruker);
    for (double point : {1000.0, 250000.5}) {
        double f = 0, mz = 0;
        Pt_tofreq(&point, &f, 1, entries[0]);
        Pt_tomass(&point, &mz, 1, entries[0]);
        EXPECT_NEAR(mz, a / (f + b), 1e-9 * mz) << point;
    }
    EXPECT_EQ(redrawn, std::vector<int>{0});
}

TEST_F(CalibrationPanelTest, WalkingCalibrationThroughThePanel)
{
    PopupResponder popups;
    // Peak i's A drifts by 2e-6 x i squared (0, 2, 8, 18 and 32 ppm for 300 to 700), more than one
    // law can fit.
    std::vector<double> drift(5);
    for (int i = 0; i < 5; ++i)
        drift[static_cast<size_t>(i)] = kA * (1 + 2e-6 * i * i);
    add_peaks({500.0, 300.0, 700.0, 400.0, 600.0},
              {drift[2], drift[0], drift[4], drift[1], drift[3]}, true);
    int rows = 0;
    ASSERT_EQ(FillCalTable(visible, rows, 0, 1), 1);
    // A 50 ppm limit lets every peak meet its reference despite up to 32 ppm of drift.
    shell_settings.autocal_error_limit = 50.0;
    ASSERT_EQ(AssignTheor_toCalPanel(5, kMasses, rows), 1);
    set_ctrl_val(cal, CALIBRATE_WALKING, 1);
    set_ctrl_val(cal, CALIBRATE_WALKPTS, 2);
    // With walking on, each row is re-massed on its local segment, so measured equals theoretical
    // exactly and every error is 0.
    commit(CALIBRATE_CALCULATE);
    CalibrationTable t = read_calibration_table(cal);
    for (const CalibrantRow& r : t) {
        EXPECT_EQ(r.measured, r.theoretical);
        EXPECT_EQ(r.error_ppm, 0.0);
    }
    // The RMS beside those errors is theirs, not the drifting plain fit's.
    double rms = -1;
    get_ctrl_val(cal, CALIBRATE_RMS, rms);
    EXPECT_EQ(rms, 0.0);
    commit(CALIBRATE_APPLY);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(entries[0].cal_type, cal_walking);
    // Five calibrants give four segments.
    EXPECT_EQ(entries[0].segment_count, 4);
    // The table is now in m/z order, and each peak sits exactly on its calibrant's m/z.
    t = read_calibration_table(cal);
    std::vector<int> order;
    for (const CalibrantRow& r : t)
        order.push_back(r.peak_number);
    // Peaks were numbered in insertion order (500, 300, 700, 400, 600), so the m/z order from 300
    // to 700 reads 2, 4, 1, 5, 3.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 5, 3}));
    // List rows keep insertion order: row 0 is the 500 peak, row 3 the 400 peak and row 4 the 600
    // peak.
    EXPECT_EQ(centroid_label(0), "500.000000");
    EXPECT_EQ(centroid_label(3), "400.000000");
    EXPECT_EQ(centroid_label(4), "600.000000");

    // Mode 2 marks the same calibration as type 5.
    ApplyCalibration(cal, 2);
    EXPECT_EQ(entries[0].cal_type, cal_walking_ladder);
}

TEST_F(CalibrationPanelTest, CommandsThatNeedSpectrumOrPeaksSaySo)
{
    PopupResponder popups;
    add_peaks({300.0, 400.0}, {kA, kA}, false);
    // Only one of the two peaks is checked, so FillCalTable returns -1 and leaves rows untouched.
    check_list_item(visible, 2, 0, 1);
    int rows = -5;
    EXPECT_EQ(FillCalTable(visible, rows, 1, 1), -1);
    EXPECT_EQ(popups.last().text, "Must check at least 2 \n peaks for calibration");
    EXPECT_EQ(rows, -5);

    // With no current entry, each command refuses with the same popup and nothing is redrawn.
    current = -1;
    for (int control : {CALIBRATE_CALCULATE, CALIBRATE_APPLY, CALIBRATE_TRAPS}) {
        SCOPED_TRACE(control);
        popups.clear_log();
        commit(control);
        EXPECT_EQ(popups.last().title, "Operator Error");
        EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
    }
    EXPECT_TRUE(redrawn.empty());

    current = 0;
    popups.clear_log();
    // A zero trap voltage is refused and the entry keeps 1.0; any nonzero value, negative
    // included, is stored.
    set_ctrl_val(cal, CALIBRATE_TRAPS, 0.0);
    commit(CALIBRATE_TRAPS);
    EXPECT_EQ(popups.last().title, "Error : Trap Plates must be non zero");
    EXPECT_EQ(entries[0].trap_voltage, 1.0);
    set_ctrl_val(cal, CALIBRATE_TRAPS, -4.5);
    commit(CALIBRATE_TRAPS);
    EXPECT_EQ(entries[0].trap_voltage, -4.5);
}

TEST_F(CalibrationPanelTest, FieldStrengthEditingAndRowCommands)
{
    PopupResponder popups;
    set_ctrl_val(cal, CALIBRATE_B, 3.0);
    // Editing B sets A = B / 6.512114795548e-8; editing A sets B = A x that factor:
    // 47536770.867829 x 6.512114795548e-8 is about 3.0956.
    commit(CALIBRATE_B);
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_ATERM), 3.0 / 6.512114795548e-8);
    set_ctrl_val(cal, CALIBRATE_ATERM, kA);
    commit(CALIBRATE_ATERM);
    EXPECT_NEAR(ctrl_double(cal, CALIBRATE_B), 3.095649089009644, 1e-15);

    add_peaks({300.0, 400.0, 500.0}, {kA, kA, kA}, true);
    int rows = 0;
    ASSERT_EQ(FillCalTable(visible, rows, 1, 1), 1);

    // Typing a theoretical m/z into the active row shows its error.
    set_active_table_cell(cal, CALIBRATE_TABLE, 2, 3);
    // The active cell is in the second table row, so the input field shows t[1]'s theoretical m/z.
    call_ctrl_callback(cal, CALIBRATE_TABLE, EVENT_ACTIVE_CELL_CHANGE, 2, 3);
    CalibrationTable t = read_calibration_table(cal);
    EXPECT_EQ(ctrl_double(cal, CALIBRATE_INPUT), t[1].theoretical);
    // A theoretical 2 ppm below the measured m/z gives an error of about +2 ppm.
    set_ctrl_val(cal, CALIBRATE_INPUT, t[1].measured / (1 + 2e-6));
    commit(CALIBRATE_INPUT);
    t = read_calibration_table(cal);
    EXPECT_NEAR(t[1].error_ppm, 2.0, 1e-2);

    // Delete asks first; "no" keeps the row.
    popups.confirm(0);
    popups.confirm(1);
    commit(CALIBRATE_DELETE);
    EXPECT_EQ(read_calibration_table(cal).size(), 3u);
    EXPECT_EQ(popups.last().text, "Delete Peak Number 2 ?");
    EXPECT_EQ(popups.last().title, "Calibration");
    commit(CALIBRATE_DELETE);
    t = read_calibration_table(cal);
    ASSERT_EQ(t.size(), 2u);
    // With peak 2 gone, the second row is peak 3 and the point count falls to 2.
    EXPECT_EQ(t[1].peak_number, 3);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 2);
}

TEST_F(CalibrationPanelTest, SavesTheTableAndReferenceList)
{
    namespace fs = std::filesystem;
    // A fixed folder under the temp directory, emptied before the test and removed after it.
    const fs::path dir = fs::temp_directory_path() / "tavix_calpanel_save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    add_peaks({300.0, 400.0, 500.0}, {kA, kA, kA}, true);
    int rows = 0;
    ASSERT_EQ(FillCalTable(visible, rows, 0, 1), 1);
    // Only 300 and 500 are assigned, so the 400 row has no theoretical m/z.
    ASSERT_EQ(AssignTheor_toCalPanel(2, {300.0, 500.0}, rows), 1);
    commit(CALIBRATE_CALCULATE);
    const CalibrationTable t = read_calibration_table(cal);
    EXPECT_TRUE(std::isnan(t[1].error_ppm));  // no theoretical m/z: blank

    PopupResponder popups;
    const std::string csv = (dir / "cal.csv").string();
    const std::string ref = (dir / "cal.ref").string();
    // Both dialogs report a new file, so each save writes without asking and must equal what the
    // formatters give for the table.
    popups.file(csv, VAL_NEW_FILE_SELECTED);
    commit(CALIBRATE_SAVE_TABLE);
    popups.file(ref, VAL_NEW_FILE_SELECTED);
    commit(CALIBRATE_SAVE_REF);
    std::string text;
    ASSERT_TRUE(read_whole_file(csv, text));
    EXPECT_EQ(text, format_calibration_csv(t));
    ASSERT_TRUE(read_whole_file(ref, text));
    EXPECT_EQ(text, format_reference_list(t));

    // An existing file is overwritten only when the user agrees.
    set_table_cell_val(cal, CALIBRATE_TABLE, 3, 2, 400.0);
    const CalibrationTable changed = read_calibration_table(cal);
    // An existing file raises an overwrite prompt: no leaves the first list in place, yes writes
    // the edited table.
    popups.file(ref, VAL_EXISTING_FILE_SELECTED);
    popups.confirm(0);
    commit(CALIBRATE_SAVE_REF);
    EXPECT_EQ(popups.last().title, "Overwrite the existing file");
    ASSERT_TRUE(read_whole_file(ref, text));
    EXPECT_EQ(text, format_reference_list(t));
    popups.file(ref, VAL_EXISTING_FILE_SELECTED);
    popups.confirm(1);
    commit(CALIBRATE_SAVE_REF);
    ASSERT_TRUE(read_whole_file(ref, text));
    EXPECT_EQ(text, format_reference_list(changed));
    EXPECT_NE(text, format_reference_list(t));
    fs::remove_all(dir);
}

TEST_F(CalibrationPanelTest, ReferenceMassesCheckTheirPeaks)
{
    add_peaks({300.0, 300.0002, 400.0, 500.0}, {kA, kA, kA, kA}, false);
    // 300.00015 is 0.00005 from 300.0002 and 0.00015 from 300.0, so only the second 300 peak is
    // checked.
    ASSERT_EQ(MatchTheo_toMeasured(2, {300.00015, 500.0001, 600.0}), 1);
    std::vector<int> checked;
    for (int i = 0; i < 4; ++i) {
        int on = 0;
        is_list_item_checked(visible, 2, i, on);
        checked.push_back(on);
    }
    // The count limits the list: 500.0001 is the second mass and counts, 600.0 does not.
    EXPECT_EQ(checked, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(CalibrationPanelTest, RecalibrateSpecialCopiesBetweenEntries)
{
    // The special recalibration copies a source entry's calibration to a target entry through its
    // own panel.
    const int rs = recalspec_panel_handle();
    ASSERT_GT(rs, 0);
    PopupResponder popups;
    // Entry 0 carries an A, a walking type and three segments; after the copy, entry 1 has that A
    // and type but no segments.
    entries[0].cal_a = 47000000.0;
    entries[0].cal_type = cal_walking;
    entries[0].segments.resize(3);
    entries[0].segment_count = 3;
    entries[1].segments.resize(2);
    entries[1].segment_count = 2;

    // A target equal to its source returns 0 with no popup; indexes of 32 and up are too large; 31
    // and 2 are in range but get no spectrum from the hook; copying entry 0 to 1 succeeds.
    struct Case {
        int target, source, status;
        const char* text;
    } cases[] = {
        {1, 1, 0, nullptr},
        {40, 0, -1, "Panel choice is too large"},
        // The last of the 32 entries is a choice like any other; one past it is refused.
        {31, 0, -1, "Specified panel is not active."},
        {32, 0, -1, "Panel choice is too large"},
        {0, 32, -1, "Panel choice is too large"},
        {2, 0, -1, "Specified panel is not active."},
        {1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        popups.clear_log();
        set_ctrl_val(rs, RECALSPEC_TARGET, c.target);
        set_ctrl_val(rs, RECALSPEC_SOURCE, c.source);
        EXPECT_EQ(commit(RECALSPEC_APPLY, rs), c.status);
        if (c.text)
            EXPECT_EQ(popups.last().text, c.text);
        else
            EXPECT_TRUE(popups.log().empty());
    }
    EXPECT_EQ(entries[1].cal_a, 47000000.0);
    EXPECT_EQ(entries[1].cal_type, cal_walking);
    EXPECT_EQ(entries[1].segment_count, 0);
    EXPECT_TRUE(entries[1].segments.empty());
    // The copy made entry 1 current and redrew it once.
    EXPECT_EQ(current, 1);
    EXPECT_EQ(redrawn, std::vector<int>{1});
}

// The two recalibration buttons write ".new" copies with the panel's A and B: of the current
// spectrum's file, and of chosen files.
TEST_F(CalibrationPanelTest, RecalibrationButtonsWriteCopies)
{
    ScratchDir dir;
    // Writes a two-sample data file into the scratch folder and returns its path; coefficients
    // reads a file back and returns its A and B.
    const auto file = [&](const std::string& name) {
        TavixBytes b;
        b.lines({"TAVIX Data File v4", "Data Points: 2", "Source Coeff0: 1", "Source Coeff1: 2",
                 "Data:"})
            .samples(ramp_floats(2));
        return b.write(dir.file(name));
    };
    const auto coefficients = [](const std::string& path) {
        ScanParams rec;
        EXPECT_EQ(Get_Tavix_Data(path, &rec), 0) << path;
        return std::pair{rec.cal_a, rec.cal_b};
    };
    const std::string current_file = file("current.dat"), other = file("other.dat");
    entries[0].path = current_file;
    current = 0;
    set_ctrl_val(cal, CALIBRATE_ATERM, 5.0e7);
    set_ctrl_val(cal, CALIBRATE_BTERM, -2.0e9);

    PopupResponder popups;
    // No to the prompt writes nothing: the folder still holds only the two data files.
    popups.confirm(0);
    commit(CALIBRATE_RECAL_SINGLE);
    EXPECT_EQ(popups.last().title, "Recalibrate current file?");
    EXPECT_EQ(popups.last().text, "Do you want to recalibrate the current file?");
    EXPECT_EQ(dir.entries().size(), 2u);
    popups.confirm(1);
    // Yes writes current.dat.new with the panel's A and B.
    commit(CALIBRATE_RECAL_SINGLE);
    EXPECT_EQ(coefficients(current_file + ".new"), (std::pair{5.0e7, -2.0e9}));

    // Chosen files, and the current one only when the user says so.
    set_ctrl_val(cal, CALIBRATE_ATERM, 6.0e7);
    popups.clear_log();
    // No to the current file, then the dialog picks other.dat: only other.dat.new gets the new A
    // of 6e7, and the current file's copy keeps 5e7.
    popups.confirm(0);
    popups.files({other});
    commit(CALIBRATE_RECAL_MULTIPLE);
    const auto log = popups.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "Do you want to recalibrate the current file as well?");
    EXPECT_EQ(log[1].title, "Select TAVIX / Halvoran files to recalibrate.");
    EXPECT_EQ(coefficients(other + ".new"), (std::pair{6.0e7, -2.0e9}));
    EXPECT_EQ(coefficients(current_file + ".new"), (std::pair{5.0e7, -2.0e9}));
    popups.confirm(1);
    popups.confirm(1);                 // its ".new" copy exists: replace it
    commit(CALIBRATE_RECAL_MULTIPLE);  // the dialog is cancelled: the current file alone
    // The existing copy of the current file was replaced with the new A.
    EXPECT_EQ(coefficients(current_file + ".new"), (std::pair{6.0e7, -2.0e9}));
}
