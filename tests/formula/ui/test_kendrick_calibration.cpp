#include "formula/ui/kendrick_calibration.h"

#include "kendrick_calibration_fixture.h"

#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/shell_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The m/z of a protonated hydrocarbon CcHh (h counted in the ion).
double ion_mz(int c, int h) { return c * kMassC + h * kMassH - kMassElectron; }

std::string console_text()
{
    std::string all;
    for (const std::string& line : console_lines())
        all += line + "\n";
    return all;
}

class KendrickCalibration : public KendrickCalibrationTest {
protected:
    KendrickCalibration() : KendrickCalibrationTest("formula_ui") {}

    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_formula();
        register_calibration_panels();
    }

    // Eight members of the C20..C27 alkane series ([M+H]+), one Kendrick series.
    void open_alkanes()
    {
        std::vector<double> mz;
        mz.reserve(8);
        for (int c = 20; c < 28; ++c)
            mz.push_back(ion_mz(c, 2 * c + 3));
        open_masses(mz);
    }

    int commit(int control) { return KendrickCallback(list, control, EVENT_COMMIT, nullptr, 0, 0); }

    int table_rows() const
    {
        int rows = 0;
        get_num_table_rows(cal, CALIBRATE_TABLE, rows);
        return rows;
    }

    // The candidate line of the single-peak calculator that lists this formula; -1 when none.
    int candidate(const std::string& formula) const
    {
        int n = 0;
        get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, n);
        for (int i = 0; i < n; ++i) {
            std::string label;
            get_list_label(molecaluno_panel, MOLECALUNO_FORMULA, i, label);
            // The element cells of the absent elements stay empty.
            const size_t at = label.find("\033p220l" + formula);
            const size_t end = label.find("\033p500l");
            if (at == std::string::npos || end == std::string::npos)
                continue;
            const size_t tail = at + 6 + formula.size();
            if (label.find_first_not_of(',', tail) == end)
                return i;
        }
        return -1;
    }

    // The candidate lines, for a failure message.
    std::string listed() const
    {
        int n = 0;
        get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, n);
        std::string all;
        for (int i = 0; i < n; ++i) {
            std::string label;
            get_list_label(molecaluno_panel, MOLECALUNO_FORMULA, i, label);
            all += "[" + label + "]";
        }
        return all;
    }

    // QUICKCAL on the checked lines, then the candidate of this formula and a recalibration
    // button.
    void quick_and_recalibrate(const std::string& formula, int button)
    {
        commit(KENDRICK_QUICKCAL);
        ASSERT_TRUE(loaded(molecaluno_panel));
        const int line = candidate(formula);
        ASSERT_GE(line, 0) << formula << " in " << listed();
        set_ctrl_index(molecaluno_panel, MOLECALUNO_FORMULA, line);
        RecalKendrick_callback(molecaluno_panel, button, EVENT_COMMIT, nullptr, 0, 0);
    }
};

TEST_F(KendrickCalibration, CalibrateCopiesTheCheckMarksWithMeasuredMasses)
{
    open_masses({300.1, 310.2, 320.3, 330.4});
    // Four series of one peak each: odd or even, every line its own run.
    const std::vector<std::string> lines = list_labels(list, KENDRICK_NUMBER);
    std::vector<int> records;
    for (size_t i = 0; i < lines.size(); ++i)
        if (is_kendrick_record_line(lines[i]))
            records.push_back(int(i));
    ASSERT_EQ(records.size(), 4u);
    check_list_item(list, KENDRICK_NUMBER, records[0], 1);
    check_list_item(list, KENDRICK_NUMBER, records[2], 1);
    // A check in the peak list that the Kendrick list does not have goes.
    int stray = -1;
    get_list_value(list, KENDRICK_NUMBER, records[3], stray);
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, stray, 1);

    commit(KENDRICK_CALIBRATE);
    std::vector<int> expected;
    for (int line : {records[0], records[2]}) {
        int row = -1;
        get_list_value(list, KENDRICK_NUMBER, line, row);
        expected.push_back(row);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checked_lines(peaklist2_panel, PEAKLIST2_NUMBER), expected);
    const CalibrationTable table = read_calibration_table(cal);
    ASSERT_EQ(table.size(), 2u);
    for (const CalibrantRow& r : table)
        EXPECT_DOUBLE_EQ(r.theoretical, r.measured);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 2);
    int dimmed = 0;
    get_ctrl_attr(cal, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);

    // PETRO's Calibrate is the same command.
    Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    VarovOrodrickCallback(petro_panel, PETRO_CALIBRATE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(table_rows(), 2);
}

TEST_F(KendrickCalibration, ReferenceListFillsFitsAndDropsPeaksWithoutAMass)
{
    open_alkanes();
    SelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    ASSERT_EQ(checked_lines(list, KENDRICK_NUMBER).size(), 8u);
    // References for three of the eight checked peaks, 0.5 ppm from them.
    std::string ref = "; alkanes\n[masses]\n";
    for (int c : {21, 23, 26})
        ref += std::to_string(ion_mz(c, 2 * c + 3) * (1 + 0.5e-6)) + "\n";
    const std::string file = write("alkanes.ref", ref);
    PopupResponder popups;
    popups.file(file);
    EXPECT_EQ(commit(KENDRICK_ACALIBRATE), 0);
    const CalibrationTable table = read_calibration_table(cal);
    ASSERT_EQ(table.size(), 3u);
    const int carbons[] = {21, 23, 26};
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR(table[i].theoretical, ion_mz(carbons[i], 2 * carbons[i] + 3) * (1 + 0.5e-6),
                    1e-6);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 3);
    EXPECT_NEAR(ctrl_double(cal, CALIBRATE_RMS), 0.0, 0.05) << "the fit ran";

    // A cancelled dialog ends the command with -1 and leaves the table.
    popups.file_cancel();
    EXPECT_EQ(commit(KENDRICK_ACALIBRATE), -1);
    EXPECT_EQ(table_rows(), 3);
    EXPECT_EQ(popups.count("Must check"), 0);
}

TEST_F(KendrickCalibration, QuickCalibrationOpensTheCalculatorOnTheFirstCheckedRecord)
{
    open_alkanes();
    // Nothing checked: the first line. An empty table: 10 ppm, no Append.
    commit(KENDRICK_QUICKCAL);
    const int first = molecaluno_panel;
    ASSERT_TRUE(loaded(first));
    EXPECT_DOUBLE_EQ(ctrl_double(first, MOLECALUNO_MZ),
                     Odd_array.empty() ? Even_array[0].mz : Odd_array[0].mz);
    EXPECT_DOUBLE_EQ(ctrl_double(first, MOLECALUNO_MASS_ACCURACY), 10.0);
    EXPECT_DOUBLE_EQ(ctrl_double(first, MOLECALUNO_THEORMASS), -1.0);
    EXPECT_EQ(ctrl_int(first, MOLECALUNO_QUICK), 1);
    EXPECT_EQ(ctrl_int(first, MOLECALUNO_OP_INDEX), 0);
    EXPECT_EQ(ctrl_int(first, MOLECALUNO_POS), 1);
    int visible = -1;
    get_ctrl_attr(first, MOLECALUNO_RECAL_3, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
    for (int c : {MOLECALUNO_RECAL, MOLECALUNO_RECAL_2}) {
        get_ctrl_attr(first, c, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 1) << c;
    }
    get_panel_attr(first, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    EXPECT_GE(candidate("C,20,H,43,"), 0);

    // With rows in the table: 2 ppm and Append. The third line, whose label carries a formula
    // with the several-hits mark, is a record like any other.
    Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    insert_table_rows(cal, CALIBRATE_TABLE, -1, 1);
    std::string label;
    get_list_label(list, KENDRICK_NUMBER, 2, label);
    set_list_label(list, KENDRICK_NUMBER, 2, label + "\033p500l*C,22,H,47,");
    check_list_item(list, KENDRICK_NUMBER, 2, 1);
    check_list_item(list, KENDRICK_NUMBER, 5, 1);
    commit(KENDRICK_QUICKCAL);
    const int second = molecaluno_panel;
    ASSERT_TRUE(loaded(second));
    int index = -1;
    get_ctrl_index(list, KENDRICK_NUMBER, index);
    EXPECT_EQ(index, 2);
    EXPECT_DOUBLE_EQ(ctrl_double(second, MOLECALUNO_MASS_ACCURACY), 2.0);
    EXPECT_EQ(ctrl_int(second, MOLECALUNO_KENINDEX), 2);
    get_ctrl_attr(second, MOLECALUNO_RECAL_3, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    EXPECT_GE(candidate("C,22,H,47,"), 0);

    // A break line checked first: no record, the new calculator stays loaded and hidden.
    Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    close_kendrick_panels();
    open_masses({300.1, 310.2, 320.3, 330.4});
    int n = 0;
    get_num_list_items(list, KENDRICK_NUMBER, n);
    int blank = -1;
    for (int i = 0; i < n && blank < 0; ++i) {
        get_list_label(list, KENDRICK_NUMBER, i, label);
        if (label.empty())
            blank = i;
    }
    ASSERT_GE(blank, 0);
    check_list_item(list, KENDRICK_NUMBER, blank, 1);
    EXPECT_EQ(commit(KENDRICK_QUICKCAL), 0);
    ASSERT_TRUE(loaded(molecaluno_panel));
    get_panel_attr(molecaluno_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
    EXPECT_DOUBLE_EQ(ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS), -1.0);
    get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, n);
    EXPECT_EQ(n, 0);
}

TEST_F(KendrickCalibration, RecalibrateReplacesTheTableAndAppendAddsToIt)
{
    open_alkanes();
    SelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    quick_and_recalibrate("C,20,H,43,", MOLECALUNO_RECAL);
    // The confirmed formula went into the series and its mass starts the ladder.
    EXPECT_NEAR(ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS), ion_mz(20, 43), 1e-6);
    ASSERT_EQ(table_rows(), 8);
    for (const CalibrantRow& r : read_calibration_table(cal))
        EXPECT_NEAR(r.theoretical, r.measured, 1e-6);
    const std::string formula = Odd_array.empty() ? Even_array[1].formula : Odd_array[1].formula;
    EXPECT_NE(formula.find("C,21,H,45,"), std::string::npos) << formula;
    EXPECT_EQ(get_active_panel(), cal);

    // Recalibrate again: the same eight rows, not sixteen.
    quick_and_recalibrate("C,20,H,43,", MOLECALUNO_RECAL);
    EXPECT_EQ(table_rows(), 8);
    // Append: QUICKCAL offers it now that the table has rows, and it adds the rows.
    quick_and_recalibrate("C,20,H,43,", MOLECALUNO_RECAL_3);
    EXPECT_EQ(table_rows(), 16);
}

TEST_F(KendrickCalibration, RecalibrateWithoutAFormulaSaysSoAndTouchesNoTable)
{
    open_alkanes();
    SelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    commit(KENDRICK_QUICKCAL);
    ASSERT_TRUE(loaded(molecaluno_panel));
    clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
    {
        PopupResponder popups;
        RecalKendrick_callback(molecaluno_panel, MOLECALUNO_RECAL, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(popups.count("Choose a formula first."), 1);
        EXPECT_EQ(popups.last().title, "Operator Error");
    }
    EXPECT_EQ(table_rows(), 0);
    remote_job_running = 1;
    PopupResponder popups;
    RecalKendrick_callback(molecaluno_panel, MOLECALUNO_RECAL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_NE(console_text().find("Operator Error: Choose a formula first."), std::string::npos);
}

TEST_F(KendrickCalibration, FinishQuickCalLaddersUpToTheUpperMassAndTheSearchLimit)
{
    // Peaks on the ladder from 300 by CH2, up to 398.11.
    std::vector<double> mz;
    mz.reserve(8);
    for (int k = 0; k < 8; ++k)
        mz.push_back(300.0 + k * kMassCH2);
    open_masses(mz);
    SelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    commit(KENDRICK_QUICKCAL);
    ASSERT_TRUE(loaded(molecaluno_panel));
    set_ctrl_val(molecaluno_panel, MOLECALUNO_THEORMASS, 300.0);
    struct Case {
        double upmass;
        double search_high;
        int rows;
    };
    const Case cases[] = {
        {400.0, 0.0, 8},    // every checked peak has its rung
        {380.0, 0.0, 6},    // rungs above UPMASS are missing: their peaks are dropped
        {400.0, 350.0, 4},  // UPMASS above the search's high m/z stops at the search limit
        {2000.0, 1000.0, 8},
    };
    for (const Case& c : cases) {
        set_ctrl_val(molecaluno_panel, MOLECALUNO_UPMASS, c.upmass);
        search_settings.search_high_mz = c.search_high;
        ASSERT_EQ(FinishQuickCal(-1, 0, 0, 1), 0);
        EXPECT_EQ(table_rows(), c.rows) << c.upmass << " " << c.search_high;
        EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), c.rows);
    }
    search_settings.search_high_mz = 0;

    // Walking settings: -1 leaves them, modes 1/3 take 2 points, 2/4 three, others leave them.
    set_ctrl_val(cal, CALIBRATE_WALKING, 0);
    set_ctrl_val(cal, CALIBRATE_WALKPTS, 5);
    struct Walk {
        int walking, mode, on, points;
    };
    const Walk walks[] = {{-1, 2, 0, 5}, {1, 1, 1, 2}, {1, 4, 1, 3}, {0, 7, 0, 3}, {1, 3, 1, 2}};
    for (const Walk& w : walks) {
        ASSERT_EQ(FinishQuickCal(w.walking, w.mode, 0, 1), 0);
        EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKING), w.on) << w.walking << " " << w.mode;
        EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKPTS), w.points) << w.walking << " " << w.mode;
    }
    set_ctrl_val(cal, CALIBRATE_WALKING, 0);

    // A start above the end, or no confirmed formula: -1 before the table is touched.
    Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_UPMASS, 250.0);
    EXPECT_EQ(FinishQuickCal(-1, 0, 1, 1), -1);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_UPMASS, 400.0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_THEORMASS, -1.0);
    EXPECT_EQ(FinishQuickCal(-1, 0, 1, 1), -1);
    EXPECT_EQ(table_rows(), 0);

    // Unattended with one checked peak: the message as a line, no popup.
    set_ctrl_val(molecaluno_panel, MOLECALUNO_THEORMASS, 300.0);
    DeSelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    check_list_item(list, KENDRICK_NUMBER, 0, 1);
    remote_job_running = 1;
    PopupResponder popups;
    EXPECT_EQ(FinishQuickCal(1, 1, 1, 1), -1);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_NE(console_text().find("Must check at least 2"), std::string::npos);
    EXPECT_EQ(table_rows(), 0);
}

// A spectrum 1.2 ppm off: the calculator finds the series' formula within its 10 ppm, but no
// checked peak lies within the 1.0 ppm of AUTOCALMASSERRORLIMIT of its rung. The user is told
// how near the closest came, and the series, the calculator and the calibration stay as they
// were, so that the limit can be raised and the same series tried again.
TEST_F(KendrickCalibration, QuickCalibrationBeyondTheLimitSaysHowFarOff)
{
    std::vector<double> mz;
    for (int c = 20; c < 28; ++c)
        mz.push_back(ion_mz(c, 2 * c + 3) * (1 + 1.2e-6));
    open_masses(mz);
    shell_settings.autocal_error_limit = 1.0;
    shell_settings.autocal_units = 1;
    const double cal_a = panels[0].spectrum.cal_a;
    SelectKendrickSeries(list, KENDRICK_NUMBER, 0);
    const size_t series = checked_lines(list, KENDRICK_NUMBER).size();
    ASSERT_EQ(series, 8u);
    // A row the user put in the table before.
    CalibrantRow mine;
    mine.peak_number = 3;
    mine.theoretical = 300.5;
    mine.measured = 300.5001;
    write_calibration_table(cal, {mine});
    set_ctrl_val(cal, CALIBRATE_POINTS, 1);
    {
        PopupResponder popups;
        quick_and_recalibrate("C,20,H,43,", MOLECALUNO_RECAL_2);
        EXPECT_EQ(popups.count("No checked peak lies within 1.0 ppm (AUTOCALMASSERRORLIMIT in "
                               "dadereri.ini) of its series mass; the closest is 1.2 ppm off"),
                  1);
        EXPECT_EQ(popups.count("Linear Fit Failed"), 0);
        EXPECT_EQ(popups.log().size(), 1u) << popups.last().text;
    }
    // The table as it was: no checked peak left in it without a mass.
    const CalibrationTable after = read_calibration_table(cal);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].peak_number, 3);
    EXPECT_EQ(after[0].theoretical, 300.5);
    EXPECT_EQ(after[0].measured, 300.5001);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 1);
    EXPECT_EQ(panels[0].spectrum.cal_a, cal_a);
    ASSERT_TRUE(loaded(kendrick_list_panel));
    EXPECT_EQ(checked_lines(kendrick_list_panel, KENDRICK_NUMBER).size(), series);
    ASSERT_TRUE(loaded(molecaluno_panel));
    int visible = 0;
    get_panel_attr(molecaluno_panel, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);

    // The limit raised, the same press calibrates on all eight peaks.
    shell_settings.autocal_error_limit = 2.0;
    PopupResponder popups;
    RecalKendrick_callback(molecaluno_panel, MOLECALUNO_RECAL_2, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(popups.count("No checked peak"), 0);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_POINTS), 8);
    EXPECT_NE(panels[0].spectrum.cal_a, cal_a);
    shell_settings.autocal_error_limit = 1.0;
}

// The synthetic list read 3 ppm off: a quick calibration on one confirmed CH2 series, applied at
// once, brings the monoisotopic peaks of the other series within 0.3 ppm RMS of their masses.
TEST_F(KendrickCalibration, QuickCalibrationOnOneSeriesCorrectsTheWholeSpectrum)
{
    const SyntheticPetroleum p = make_synthetic_petroleum(2000);
    ScanParams off = p.spectrum;
    off.cal_a *= 1 + 3e-6;
    off.cal_b *= 1 + 3e-6;
    shell_settings.autocal_error_limit = 5.0;
    shell_settings.autocal_units = 1;
    open(off, p.rows);

    // The longest HC series of the generated peaks, and its lowest member's line.
    std::map<int, int> members;
    for (const PetroleumPeak& peak : p.peaks)
        if (peak.kind == peak_mono && peak.class_name == "HC")
            ++members[peak.series];
    int series = -1;
    for (const auto& [s, n] : members)
        if (series < 0 || n > members[series])
            series = s;
    ASSERT_GE(series, 0);
    size_t lowest = 0;
    while (!(p.peaks[lowest].kind == peak_mono && p.peaks[lowest].series == series))
        ++lowest;
    int line = -1, n = 0;
    get_num_list_items(list, KENDRICK_NUMBER, n);
    for (int i = 0; i < n && line < 0; ++i) {
        int row = -1;
        std::string label;
        get_list_label(list, KENDRICK_NUMBER, i, label);
        get_list_value(list, KENDRICK_NUMBER, i, row);
        if (row == int(lowest) && is_kendrick_record_line(label))
            line = i;
    }
    ASSERT_GE(line, 0);
    SelectKendrickSeries(list, KENDRICK_NUMBER, line);
    ASSERT_GE(checked_lines(list, KENDRICK_NUMBER).size(), 5u);
    const PetroleumPeak& seed = p.peaks[lowest];
    const int h = 2 * seed.carbons + 2 - 2 * seed.dbe + 1;
    quick_and_recalibrate("C," + std::to_string(seed.carbons) + ",H," + std::to_string(h) + ",",
                          MOLECALUNO_RECAL_2);
    const ScanParams& now = panels[0].spectrum;
    EXPECT_NE(now.cal_a, off.cal_a) << "the calibration was applied";
    EXPECT_TRUE(loaded(kendrick_list_panel)) << "the Kendrick panels were rebuilt";

    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < p.peaks.size(); ++i) {
        const PetroleumPeak& peak = p.peaks[i];
        if (peak.kind != peak_mono || peak.series == series)
            continue;
        const double mz = SPt_tomass(p.rows[i].position, now);
        const double ppm = (mz - peak.exact_mz) / peak.exact_mz * 1e6;
        sum += ppm * ppm;
        ++count;
    }
    ASSERT_GT(count, 100);
    EXPECT_LT(std::sqrt(sum / count), 0.3);
}

// The chosen line of the Kendrick list is the first checked one (the first line when none is),
// made current; a break, the separator and a line that names no record of the lists are told
// apart. Lines: odd 0, odd 1, break, odd 2, break, separator, even 0, break, even 1.
class KendrickChosenLine : public KendrickFixture {};

TEST_F(KendrickChosenLine, NamesTheFirstCheckedRecordOrWhyNot)
{
    using K = KendrickLineKind;
    const struct {
        const char* name;
        std::vector<int> checks;
        std::string label;  // replaces the label of the first line checked, unless empty
        K kind;
        int line, odd, record;
    } cases[] = {
        {"nothing checked: the first line", {}, "", K::record, 0, 1, 0},
        {"the first of two checked", {6, 3}, "", K::record, 3, 1, 2},
        {"an even record", {8}, "", K::record, 8, 0, 1},
        {"a break", {2}, "", K::no_line, 2, 0, -1},
        {"the separator", {5}, "", K::separator, 5, 0, -1},
        {"a formula's several-hits marker on a record line", {1}, "*", K::record, 1, 1, 1},
        {"no record fields", {1}, "C20H42", K::no_record, 1, 0, -1},
        {"no parity", {1}, "\033p18c2 ", K::no_record, 1, 0, -1},
        {"a number past the list", {1}, "\033p18c4 \033p325c1 ", K::no_record, 1, 0, -1},
        {"number 0", {6}, "\033p18c0 \033p325c0 ", K::no_record, 6, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close_kendrick_panels();
        show(with_series({0, 0, 1}, 300, 0), with_series({0, 1}, 301, 10));
        for (int line : c.checks)
            check_list_item(list, KENDRICK_NUMBER, line, 1);
        if (!c.label.empty()) {
            std::string label = c.label;
            if (label == "*")  // a formula's several-hits marker after the record's own fields
                label = list_labels(list, KENDRICK_NUMBER)[size_t(c.line)] + "\033p500l*C,21,H,45,";
            set_list_label(list, KENDRICK_NUMBER, c.line, label);
        }
        const KendrickLineRecord r = chosen_kendrick_record();
        EXPECT_EQ(r.kind, c.kind);
        int current = -1;
        get_ctrl_index(list, KENDRICK_NUMBER, current);
        EXPECT_EQ(current, c.line);
        if (c.kind != K::record)
            continue;
        const KendrickList& records = c.odd ? odd_kendrick : even_kendrick;
        EXPECT_EQ(r.odd, c.odd);
        EXPECT_EQ(r.record, c.record);
        EXPECT_DOUBLE_EQ(r.mz, records.array[size_t(c.record)].mz);
    }
    // No list: no line.
    close_kendrick_panels();
    EXPECT_EQ(chosen_kendrick_record().kind, K::no_line);
}

}  // namespace
