/*
 * Calibrates from the peaks checked in the Kendrick list, whose check marks are first copied onto
 * the peak list before the table is filled from it. The reference and measured commands fill the
 * calibration table directly. The quick calibration reloads the single-peak calculator on the
 * first checked record; once a formula is confirmed there, its THEORMASS starts a CH2 ladder that
 * FinishQuickCal assigns to the table rows. THEORMASS holds -1 until a candidate is written, which
 * is how FinishQuickCal and RecalKendrick_callback tell a confirmed formula from none. An
 * assignment that matches no new row puts the table back as it was.
 */
#include "formula/ui/kendrick_calibration.h"

#include "formula/formula_state.h"
#include "formula/kendrick_calibration.h"
#include "formula/kendrick_display.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/panel_handles.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "peaks/reference_list.h"
#include "peaks/ui/calibration_panel.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns 0 both when the panel is not loaded and when the count cannot be read, so callers treat
// either as an empty list.
int list_count(int panel, int control)
{
    int count = 0;
    if (!loaded(panel) || get_num_list_items(panel, control, count) < 0)
        return 0;
    return count;
}

int kendrick_lines() { return list_count(kendrick_list_panel, KENDRICK_NUMBER); }

// Recalibrating files would write the old law: the two buttons wait for a new Apply.
void dim_recalibration_buttons(int cal)
{
    set_ctrl_attr(cal, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, 1);
    set_ctrl_attr(cal, CALIBRATE_RECAL_MULTIPLE, ATTR_DIMMED, 1);
}

// Runs the calibration panel's own callback as if the control were committed, so fit and apply
// take the same path as the buttons.
void press(int panel, int control)
{
    Calibration_Callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
}

// The steps every Kendrick calibration command starts with; false with fewer than two lines.
bool start_calibration_command(int& cal)
{
    if (kendrick_lines() < 2)
        return false;
    cal = calibrate_panel_handle();
    dim_recalibration_buttons(cal);
    // The peak list must carry the Kendrick selection before any FillCalTable call reads it.
    copy_kendrick_selection();
    return true;
}

// The CH2 mass of the element table that the searches use now.
double ch2_mass()
{
    // Filled from MOLECAL's table while that panel is loaded, otherwise from the other
    // calculator's start table.
    ElementMassTable table{};
    if (loaded(molecal_panel))
        FillInMasslist(table);
    else
        FillInMasslist2(table);
    return 2 * table[0] + table[1];
}

int calibration_rows(int cal)
{
    int rows = 0;
    get_num_table_rows(cal, CALIBRATE_TABLE, rows);
    return rows;
}

void show_single_control(int control, bool on)
{
    set_ctrl_attr(molecaluno_panel, control, ATTR_VISIBLE, on ? 1 : 0);
}

// Gives the checked peaks among the first `rows` of the table their rungs of the ladder. When
// none is near enough to its rung, says how near the closest came and leaves the table, the
// checks and the calculator as they are, so that the limit can be raised and the series tried
// again: a fit of no points would only say that it failed.
bool series_masses_matched(int cal, int rows, const std::vector<double>& ladder)
{
    // The rows as they were before the ladder is assigned, cut to the first `rows` (a negative
    // count acts as 0), so only rows just filled are compared.
    CalibrationTable unassigned = read_calibration_table(cal);
    unassigned.resize(std::min(unassigned.size(), static_cast<size_t>(std::max(rows, 0))));
    AssignTheor_toCalPanel(static_cast<int>(ladder.size()), ladder, rows);
    const CalibrationTable after = read_calibration_table(cal);
    std::vector<CalibrantRow> fresh;
    // A row that already had a theoretical mass above 0.5 says nothing about this ladder; the
    // first row newly given one proves a match. Example: before {0, 0}, after {0, 326.3}: row 0 is
    // collected, row 1 returns true.
    for (size_t i = 0; i < unassigned.size(); ++i) {
        if (unassigned[i].theoretical > 0.5)
            continue;
        if (i < after.size() && after[i].theoretical > 0.5)
            return true;
        fresh.push_back(unassigned[i]);
    }
    // No row lacked a theoretical mass, so there is nothing the ladder could have failed to match.
    if (fresh.empty())
        return true;
    const ShellSettings& st = shell_settings;
    program_reporter().message(
        "Calibration Error",
        no_series_match_text(st.autocal_error_limit, st.autocal_units,
                             closest_reference_distance(fresh, ladder, st.autocal_units)));
    return false;
}

}  // namespace

int SelectPL_fromKendrick(int count)
{
    if (!loaded(kendrick_list_panel) || !loaded(peaklist2_panel))
        return 1;
    const int rows = list_count(peaklist2_panel, PEAKLIST2_NUMBER);
    count = std::min(count, kendrick_lines());
    for (int i = 0; i < count; ++i) {
        int checked = 0, row = -1;
        // Only adds checks; copy_kendrick_selection clears the peak list first, so the result
        // mirrors the Kendrick list.
        is_list_item_checked(kendrick_list_panel, KENDRICK_NUMBER, i, checked);
        if (!checked || get_list_value(kendrick_list_panel, KENDRICK_NUMBER, i, row) < 0)
            continue;
        if (row >= 0 && row < rows)
            check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, row, 1);
    }
    return 1;
}

void copy_kendrick_selection()
{
    const int count = kendrick_lines();
    UncheckAllPL(count);
    SelectPL_fromKendrick(count);
}

int RemoveUnassignedCalPeaks()
{
    const int cal = calibrate_panel_handle();
    CalibrationTable table = read_calibration_table(cal);
    // Exact comparison: a row with any nonzero theoretical mass stays.
    std::erase_if(table, [](const CalibrantRow& r) { return r.theoretical == 0; });
    write_calibration_table(cal, table);
    set_ctrl_val(cal, CALIBRATE_POINTS, static_cast<int>(table.size()));
    return 1;
}

int kendrick_reference_calibration()
{
    int cal = 0;
    if (!start_calibration_command(cal))
        return 0;
    int count = 0;
    std::vector<double> masses;
    // At most kRefListKendrickMax reference masses; a failed read returns before the table is
    // touched.
    if (OpenCalFile(count, masses, kRefListKendrickMax) < 0)
        return -1;
    int rows = 0;
    // The third argument is 0 here and 1 in the measured command, the only difference in how the
    // two fill the table; the last argument is the one FinishQuickCal passes as replace.
    if (FillCalTable(peaklist2_panel, rows, 0, 1) < 0)
        return -1;
    AssignTheor_toCalPanel(count, masses, rows);
    // Peaks the reference list did not match are dropped before Calculate fits, so the fit uses
    // only assigned rows.
    RemoveUnassignedCalPeaks();
    press(cal, CALIBRATE_CALCULATE);
    return 0;
}

int kendrick_measured_calibration()
{
    int cal = 0;
    if (!start_calibration_command(cal))
        return 0;
    int rows = 0;
    return FillCalTable(peaklist2_panel, rows, 1, 1) < 0 ? -1 : 0;
}

KendrickLineRecord chosen_kendrick_record()
{
    const int lines = kendrick_lines();
    int chosen = 0;
    for (int i = 0; i < lines; ++i) {
        int checked = 0;
        is_list_item_checked(kendrick_list_panel, KENDRICK_NUMBER, i, checked);
        if (checked) {
            chosen = i;
            break;
        }
    }
    KendrickLineRecord out;
    if (lines == 0)
        return out;
    // Made current in the list even when its label turns out to name no record.
    set_ctrl_index(kendrick_list_panel, KENDRICK_NUMBER, chosen);
    std::string label;
    get_list_label(kendrick_list_panel, KENDRICK_NUMBER, chosen, label);
    if (label.empty())
        return out;
    if (label == kKendrickSeparator) {
        out.kind = KendrickLineKind::separator;
        return out;
    }
    out.kind = KendrickLineKind::no_record;
    double number = 0, parity = 0;
    if (!kendrick_label_field(label, "p18c", number) ||
        !kendrick_label_field(label, "p325c", parity))
        return out;
    const int odd = parity != 0 ? 1 : 0;
    // The label's number counts from 1: number 1 is record index 0. Both the list's count and its
    // array size bound it.
    const int record = static_cast<int>(number) - 1;
    const KendrickList& list = odd ? odd_kendrick : even_kendrick;
    if (record < 0 || record >= list.count || record >= static_cast<int>(list.array.size()))
        return out;
    out.kind = KendrickLineKind::record;
    out.odd = odd;
    out.record = record;
    out.mz = list.array[static_cast<size_t>(record)].mz;
    return out;
}

int kendrick_quick_calibration()
{
    if (!loaded(kendrick_list_panel))
        return -1;
    // A fresh calculator where the user last left one.
    if (loaded(molecaluno_panel)) {
        get_panel_attr(molecaluno_panel, ATTR_TOP, molecaluno_top);
        get_panel_attr(molecaluno_panel, ATTR_LEFT, molecaluno_left);
    }
    if (!reload_panel(molecaluno_panel, "Formula Calculator2.uir", MOLECALUNO))
        return -1;
    set_panel_pos(molecaluno_panel, molecaluno_top, molecaluno_left);
    // -1 marks no confirmed formula: FinishQuickCal refuses to run until a candidate is written
    // here.
    set_ctrl_val(molecaluno_panel, MOLECALUNO_THEORMASS, -1.0);

    const KendrickLineRecord chosen = chosen_kendrick_record();
    // A failed choice leaves the reloaded calculator loaded but not displayed.
    if (chosen.kind != KendrickLineKind::record)
        return -1;

    int processed = 0;
    if (loaded(petro_page3))
        get_panel_attr(petro_page3, ATTR_VISIBLE, processed);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESSED, processed ? 1 : 0);
    UseElementsPreferences(molecaluno_panel);
    if (active_spectrum) {
        // A trap voltage above 0 selects positive mode, and 0 or below selects negative; without a
        // spectrum the resources' mode stays.
        const bool positive = active_spectrum->trap_voltage > 0;
        one_of_three(molecaluno_panel, positive ? MOLECALUNO_POS : MOLECALUNO_NEG, MOLECALUNO_NEG,
                     MOLECALUNO_NEU, MOLECALUNO_POS);
    }
    set_ctrl_val(molecaluno_panel, MOLECALUNO_MZ, chosen.mz);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_MASS_ACCURACY, 2.0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_QUICK, 1);
    // ODDEVEN and KENINDEX carry the record to RecalKendrick_callback, which reads them back to
    // write the chosen candidate into that series.
    set_ctrl_val(molecaluno_panel, MOLECALUNO_ODDEVEN, chosen.odd);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_KENINDEX, chosen.record);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_OP_INDEX, 0);
    // Appending needs rows to append to; a first calibration searches wider.
    const bool rows = calibration_rows(calibrate_panel_handle()) > 0;
    show_single_control(MOLECALUNO_RECAL_3, rows);
    // Example: an empty table widens the tolerance from 2 to 10 ppm and hides Append.
    if (!rows)
        set_ctrl_val(molecaluno_panel, MOLECALUNO_MASS_ACCURACY, 10.0);
    // The resources hide the apply button with the other quick-mode buttons.
    show_single_control(MOLECALUNO_RECAL_2, true);
    // The search runs through the calculator's own Calculate callback; the panel is shown only if
    // it is still loaded afterwards.
    calc_form_single(molecaluno_panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    if (loaded(molecaluno_panel))
        display_panel(molecaluno_panel);
    return 0;
}

int FinishQuickCal(int walking, int mode, int fitNow, int replace)
{
    int cal = 0;
    if (!start_calibration_command(cal))
        return -1;
    if (!loaded(molecaluno_panel))
        return -1;
    // THEORMASS below 0 means no candidate was confirmed.
    const double start = ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS);
    if (start < 0)
        return -1;
    double end = ctrl_double(molecaluno_panel, MOLECALUNO_UPMASS);
    // Without a search there is no limit to lower it to.
    if (search_settings.search_high_mz > 0 && end > search_settings.search_high_mz)
        end = search_settings.search_high_mz;
    // Example: THEORMASS 300, UPMASS 900 and a high m/z of 700 give a ladder from 300 up to 700;
    // with no search (high m/z 0) it runs to 900.
    const std::vector<double> ladder = ch2_ladder(start, end, ch2_mass());
    if (ladder.empty())
        return -1;
    // The apply below may discard the calculator: what is needed of it is read now.
    const bool hide_calculator = ctrl_int(molecaluno_panel, MOLECALUNO_PROCESS) != 0;

    int checked = 0;
    if (loaded(peaklist2_panel))
        get_num_checked_items(peaklist2_panel, PEAKLIST2_NUMBER, checked);
    // The two-peak check applies only while a remote job runs.
    if (remote_job_running && checked < 2) {
        program_reporter().message("Operator Error",
                                   "Must check at least 2 \n peaks for calibration");
        return -1;
    }
    // A series that matches nothing leaves the table as it was.
    const CalibrationTable before = read_calibration_table(cal);
    // POINTS and INPUT are saved with the rows so that a failed match restores all three.
    const int points = ctrl_int(cal, CALIBRATE_POINTS);
    const double input = ctrl_double(cal, CALIBRATE_INPUT);
    int rows = 0;
    if (FillCalTable(peaklist2_panel, rows, 0, replace) < 0)
        return -1;
    if (!series_masses_matched(cal, rows, ladder)) {
        write_calibration_table(cal, before);
        set_ctrl_val(cal, CALIBRATE_POINTS, points);
        set_ctrl_val(cal, CALIBRATE_INPUT, input);
        return -1;
    }
    RemoveUnassignedCalPeaks();

    // Example: walking 1 with mode 2 sets WALKING 1 and WALKPTS 3; mode 0 sets WALKING but leaves
    // WALKPTS.
    if (walking != -1) {
        set_ctrl_val(cal, CALIBRATE_WALKING, walking);
        if (mode == 1 || mode == 3)
            set_ctrl_val(cal, CALIBRATE_WALKPTS, 2);
        else if (mode == 2 || mode == 4)
            set_ctrl_val(cal, CALIBRATE_WALKPTS, 3);
    }
    if (fitNow) {
        // Abundance weighting is on only for mode 2, which also applies through ApplyCalibration
        // with 2 instead of the Apply button.
        set_ctrl_val(cal, CALIBRATE_ABUNDWEIGHT, mode == 2 ? 1 : 0);
        press(cal, CALIBRATE_CALCULATE);
        if (mode == 2)
            ApplyCalibration(cal, 2);
        else
            press(cal, CALIBRATE_APPLY);
    }
    // Uses the PROCESS value read before the apply, and hides the panel only if it is still
    // loaded.
    if (hide_calculator && loaded(molecaluno_panel))
        hide_panel(molecaluno_panel);
    display_panel(cal);
    return 0;
}

int RecalKendrick_callback(int panel, int control, int event, void*, int, int)
{
    // Only commits on the current single-peak calculator get past this check; other panels and
    // events are ignored.
    if (event != EVENT_COMMIT || !loaded(panel) || panel != molecaluno_panel)
        return 0;
    // RECAL fills with replace, RECAL_2 also fits and applies, and RECAL_3 appends; any other
    // control returns.
    int fit_now = 0, replace = 1;
    if (control == MOLECALUNO_RECAL_2)
        fit_now = 1;
    else if (control == MOLECALUNO_RECAL_3)
        replace = 0;
    else if (control != MOLECALUNO_RECAL)
        return 0;

    int item = -1;
    // With an empty list, item stays -1 and the current line is never read.
    const int items = list_count(panel, MOLECALUNO_FORMULA);
    if (items > 0)
        get_ctrl_index(panel, MOLECALUNO_FORMULA, item);
    const int hit = single_list_hit(item);
    const double ppm = ctrl_double(panel, MOLECALUNO_MASS_ACCURACY);
    const int positive = ctrl_int(panel, MOLECALUNO_POS);
    const int odd = ctrl_int(panel, MOLECALUNO_ODDEVEN);
    const int record = ctrl_int(panel, MOLECALUNO_KENINDEX);
    int result = -1;
    {
        const WaitCursor wait;
        // Nothing listed, nothing to confirm: a search here would list instead of write.
        if (hit >= 0) {
            clear_list(panel, MOLECALUNO_FORMULA);
            // A hit_index of 0 or more makes find_masses_single write that candidate into the
            // record's series and set THEORMASS instead of listing.
            find_masses_single(ctrl_double(panel, MOLECALUNO_MZ), ppm, 10000, 10000, positive, hit,
                               odd, record, items);
        }
        // The calculator is checked again after the search, before anything more is read from it.
        if (!loaded(molecaluno_panel))
            return 0;
        // A remote job takes the ladder up to the search's high m/z rather than the panel's
        // UPMASS.
        if (remote_job_running)
            set_ctrl_val(molecaluno_panel, MOLECALUNO_UPMASS, search_settings.search_high_mz);
        // Read before FinishQuickCal, so the Choose a formula message appears only when no
        // candidate was confirmed, not for FinishQuickCal's other failures.
        const bool confirmed = ctrl_double(molecaluno_panel, MOLECALUNO_THEORMASS) >= 0;
        result = FinishQuickCal(-1, 0, fit_now, replace);
        if (result < 0 && !confirmed)
            program_reporter().message("Operator Error", "Choose a formula first.");
    }
    if (result < 0)
        return 0;
    // An applied calibration rebuilt the Kendrick panels: these handles are the new ones.
    if (loaded(kendrick_list_panel))
        display_panel(kendrick_list_panel);
    if (loaded(petro_panel))
        display_panel(petro_panel);
    set_active_panel(calibrate_panel_handle());
    return 0;
}

void register_kendrick_calibration_callbacks()
{
    register_ctrl_callback("RecalKendrick_callback", RecalKendrick_callback);
}
