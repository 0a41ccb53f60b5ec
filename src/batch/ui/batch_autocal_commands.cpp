/*
 * Connects the batch window's peak-value list and the calibration panel to the autocalibration
 * functions. Helpers read each list row's values and numeric labels into BatchListItem records.
 * The commands use these records to mark reference matches, build the calibration table, write the
 * law and table into the calibration panel, re-mass peaks and rebuild the short peak list. Every
 * command works on the shared batch_spectrum and does nothing more when it is absent or a needed
 * panel is not loaded. batch_autocalibrate_file runs the whole sequence for one file and saves the
 * peak list whenever a spectrum exists.
 */
#include "batch/ui/batch_autocal_commands.h"

#include <algorithm>
#include <cmath>

#include "batch/batch_state.h"
#include "batch/ui/batch_peak_commands.h"
#include "datafiles/conversions.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peaks_state.h"
#include "peaks/reference_list.h"
#include "peaks/ui/calibration_panel.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

namespace {

AutocalTolerance tolerance()
{
    // The limit and units are read from the shell settings on each call, so a changed setting
    // applies to the next match.
    return {shell_settings.autocal_error_limit, shell_settings.autocal_units};
}

double label_number(int panel, int control, int index)
{
    std::string label;
    double v = 0;
    get_list_label(panel, control, index, label);
    // A label that does not parse as a number reads as 0 instead of failing.
    return scan_double(label, v) ? v : 0.0;
}

double list_value(int panel, int control, int index)
{
    double v = 0;
    get_list_value(panel, control, index, v);
    return v;
}

std::vector<bool> list_checks(int panel, int count)
{
    // A negative count gives an empty vector, and the loop below never runs.
    std::vector<bool> checks(static_cast<size_t>(std::max(count, 0)), false);
    for (int i = 0; i < count; ++i) {
        int on = 0;
        is_list_item_checked(panel, PEAKLIST_NUMBER, i, on);
        checks[static_cast<size_t>(i)] = on != 0;
    }
    return checks;
}

int list_count(int panel)
{
    int n = 0;
    // An unloaded panel or a failed count read both give 0 rows, so callers see an empty list.
    if (!loaded(panel) || get_num_list_items(panel, PEAKLIST_NUMBER, n) < 0)
        return 0;
    return n;
}

// The law of the spectrum into the calibration panel's A, B, field and trap-voltage controls.
void show_law(int cal, double a, double b, double trap_voltage)
{
    set_ctrl_val(cal, CALIBRATE_ATERM, a);
    set_ctrl_val(cal, CALIBRATE_BTERM, b);
    set_ctrl_val(cal, CALIBRATE_B, field_from_a(a));
    set_ctrl_val(cal, CALIBRATE_TRAPS, trap_voltage);
}

void show_table(int cal, const CalibrationTable& table)
{
    write_calibration_table(cal, table);
    set_ctrl_val(cal, CALIBRATE_POINTS, static_cast<int>(table.size()));
    // The input control shows the first row's measured mass. An empty table leaves that control as
    // it was.
    if (!table.empty())
        set_ctrl_val(cal, CALIBRATE_INPUT, table.front().measured);
}

// The list-7 items re-massed: the m/z as label, the point position as value.
void write_centroids(int panel, const std::vector<BatchListItem>& items)
{
    // Only each row's centroid label (m/z with "%f", six decimals) and value (position) are
    // replaced. Item i must therefore still be row i of the list it was read from.
    for (size_t i = 0; i < items.size(); ++i)
        replace_list_item(panel, PEAKLIST_CENTROID, static_cast<int>(i),
                          c_sprintf("%f", items[i].mz), items[i].position);
}

double analyze_scale()
{
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    double scale = 1.0;
    // The scale stays 1 when the analyze panel is not loaded.
    if (loaded(analyze))
        get_ctrl_val(analyze, ANALYZE_SCALE, scale);
    return scale;
}

}  // namespace

void show_batch_step(const std::string& text)
{
    if (loaded(batch_panel))
        set_ctrl_val(batch_panel, BATCH_MESSAGE, text);
}

int openCalFile(int& count, std::vector<double>& masses, const std::string& path, bool* truncated)
{
    // The outputs are reset first, so a cancel or a failed read leaves count 0 and masses empty.
    count = 0;
    masses.clear();
    if (truncated)
        *truncated = false;
    std::string chosen = path;
    if (chosen.empty()) {
        chosen = choose_reference_list();
        if (chosen.empty())
            return 1;
    }
    BatchReferenceList list = read_batch_reference_list(chosen);
    // Any status other than 1 is a failed read: a popup is shown and -1 is returned.
    if (list.status != 1) {
        MessagePopup("Calibration error", "Could not open calibration data file");
        return -1;
    }
    masses = std::move(list.masses);
    count = static_cast<int>(masses.size());
    if (truncated)
        *truncated = list.truncated;
    return 1;
}

std::vector<BatchListItem> read_batch_value_items(int panel)
{
    const int n = list_count(panel);
    std::vector<BatchListItem> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        BatchListItem& it = items[static_cast<size_t>(i)];
        get_list_value(panel, PEAKLIST_NUMBER, i, it.number);
        // The number column's label is parsed as a double and truncated to int.
        it.number_label = static_cast<int>(label_number(panel, PEAKLIST_NUMBER, i));
        it.position = list_value(panel, PEAKLIST_CENTROID, i);
        it.mz = label_number(panel, PEAKLIST_CENTROID, i);
        it.frequency = list_value(panel, PEAKLIST_FREQUENCY, i);
        it.height = list_value(panel, PEAKLIST_ABUNDANCE, i);
        it.relative = label_number(panel, PEAKLIST_ABUNDANCE, i);
        it.scaled = label_number(panel, PEAKLIST_SCALED_ABUNDANCE, i);
        it.sn = list_value(panel, PEAKLIST_SN, i);
        it.fwhm = list_value(panel, PEAKLIST_FWHM, i);
        it.resolving_power = label_number(panel, PEAKLIST_FWHM, i);
    }
    return items;
}

int theoToMeasured(int count, const std::vector<double>& masses, int sn_filter, float sn_min,
                   int diagnostics)
{
    // Returns 1 even when there is nothing to match.
    if (!batch_spectrum || !loaded(peak_values_panel))
        return 1;
    const std::vector<BatchListItem> items = read_batch_value_items(peak_values_panel);
    // Count is held to [0, masses.size()]: with count 12 and 10 masses, only the 10 masses are
    // used.
    const std::vector<double> refs(
        masses.begin(), masses.begin() + std::clamp<long>(count, 0, long(masses.size())));
    const std::vector<double> refined =
        autocal_refined_mz(*batch_spectrum, items, sn_filter != 0, sn_min);
    // With diagnostics, the literal matcher prints each test mass, limit and error. Either way the
    // result is one flag per list row.
    const std::vector<bool> checked =
        diagnostics ? autocal_match_literal(refs, refined, tolerance(),
                                            [](double m, double limit, double tol) {
                                                console_printf("Testmass = %f,  Autcollimit = %f, "
                                                               "testerror = %f\n",
                                                               m, limit, tol);
                                            })
                    : autocal_match(refs, refined, tolerance());
    for (size_t i = 0; i < checked.size(); ++i)
        if (checked[i])
            check_list_item(peak_values_panel, PEAKLIST_NUMBER, static_cast<int>(i), 1);
    return 1;
}

int calTable(int panel, int& checked, int theoretical_from_measured, int show)
{
    const std::vector<bool> checks = list_checks(panel, list_count(panel));
    const int n = static_cast<int>(std::count(checks.begin(), checks.end(), true));
    // Fewer than two checked rows, or no spectrum, is refused with a notice and -1.
    if (n < 2 || !batch_spectrum) {
        console_notice("Operator Error: Must check at least 2 \n peaks for calibration");
        return -1;
    }
    const int cal = calibrate_panel_handle();
    const CalibrationTable table =
        autocal_calibration_table(*batch_spectrum, read_batch_value_items(panel), checks,
                                  theoretical_from_measured != 0, batch_range_max);
    show_table(cal, table);
    show_law(cal, batch_spectrum->cal_a, batch_spectrum->cal_b, batch_spectrum->trap_voltage);
    // The panel is displayed and then hidden straight away.
    if (show) {
        display_panel(cal);
        hide_panel(cal);
    }
    // checked is written only on success; a refusal leaves it unchanged.
    checked = n;
    return 1;
}

int theorToCalPanel(int count, const std::vector<double>& masses, int rows, int diagnostics)
{
    if (!batch_spectrum)
        return 1;
    const int cal = calibrate_panel_handle();
    show_law(cal, batch_spectrum->cal_a, batch_spectrum->cal_b, batch_spectrum->trap_voltage);
    CalibrationTable table = read_calibration_table(cal);
    // rows is held to the table's size, and a negative rows value gives 0.
    const size_t n = std::min(table.size(), static_cast<size_t>(std::max(rows, 0)));
    const size_t refs = static_cast<size_t>(std::clamp<long>(count, 0, long(masses.size())));
    const AutocalTolerance t = tolerance();
    if (diagnostics)
        console_clear();
    for (size_t i = 0; i < n; ++i) {
        CalibrantRow& row = table[i];
        if (diagnostics)
            console_print("\n");
        for (size_t r = 0; r < refs; ++r) {
            const double q = masses[r];
            const bool match = masses_match(row.measured, q, t.limit, t.units);
            // Lines are printed only for nonzero units. The printed tolerance is the ppm form
            // q·limit·1e-6.
            if (diagnostics && t.units != 0)
                console_printf("Measured mass = %f, Theomas = %f, difference = %f, Tolerance = "
                               "%f%s",
                               row.measured, q, std::fabs(row.measured - q), q * t.limit * 1e-6,
                               match ? "Match!\n" : "No Match!\n");
            // A matching reference replaces the theoretical mass only when it lies closer to the
            // measured one. For example, measured 200.010 with theoretical 200.100 and reference
            // 200.005 gives 0.005 < 0.090, so 200.005 is taken.
            if (match && std::fabs(row.measured - q) < std::fabs(row.measured - row.theoretical))
                row.theoretical = q;
        }
        // Table cells are 1-based, so row i goes to row i + 1 of column 3.
        set_table_cell_val(cal, CALIBRATE_TABLE, 3, static_cast<int>(i) + 1, row.theoretical);
    }
    if (diagnostics) {
        display_panel(cal);
        hide_panel(cal);
    }
    return 1;
}

void updateCalibration(int panel, double a, double b)
{
    if (!batch_spectrum)
        return;
    const int cal = calibrate_panel_handle();
    CalibrationTable table = read_calibration_table(cal);
    // The table's rows are rewritten with the new law, and the returned RMS is shown in this
    // panel's RMS control.
    const double rms = update_calibration_table(table, a, b, batch_spectrum->trap_voltage);
    write_calibration_table(cal, table);
    set_ctrl_val(panel, CALIBRATE_RMS, rms);
}

void updatePeaklist(int panel, double a, double b)
{
    if (!batch_spectrum || !loaded(panel))
        return;
    std::vector<BatchListItem> items = read_batch_value_items(panel);
    autocal_remass_items(*batch_spectrum, items, a, b);
    write_centroids(panel, items);
}

int updatePeaklist2()
{
    // default_max is set before the checks, so it changes even when nothing else is done.
    default_max = static_cast<int>(batch_range_max);
    if (!batch_spectrum || !loaded(peaklist2_panel) || !loaded(peak_values_panel))
        return 0;
    const std::vector<BatchListItem> items = read_batch_value_items(peak_values_panel);
    const double scale = analyze_scale();
    clear_list(peaklist2_panel, PEAKLIST2_NUMBER);
    for (size_t i = 0; i < items.size(); ++i) {
        const BatchListItem& it = items[i];
        const double mz = SPt_tomass(it.position, *batch_spectrum);
        // This is the height as a percent of batch_range_max: height 250 with a maximum of 1000
        // gives 25. A zero maximum gives 0.
        const double relative = batch_range_max != 0 ? 100.0 * it.height / batch_range_max : 0.0;
        // Resolving power is m/z divided by the FWHM, and 0 when the FWHM is 0.
        const double rp = it.fwhm != 0 ? mz / it.fwhm : 0.0;
        // -1 appends the row. Its value is the source row's number, which ties it back to the
        // peak-value list.
        insert_list_item(peaklist2_panel, PEAKLIST2_NUMBER, -1,
                         visible_short_row(static_cast<int>(i) + 1, mz, it.frequency, relative,
                                           it.height * scale, rp),
                         static_cast<double>(it.number));
    }
    return 0;
}

BatchAutocalFile batch_autocalibrate_file(const std::string& path, bool sn_filter, float sn_min)
{
    BatchAutocalFile file;
    std::vector<BatchListItem> items;
    if (!batch_spectrum || !loaded(peak_values_panel)) {
        // Without a spectrum or peak list, only the reason is set and nothing is calibrated.
        file.result.reason = "no peak list to calibrate";
    } else {
        show_batch_step("Auto Calibration ... ...");
        items = read_batch_value_items(peak_values_panel);
        file.result = autocalibrate_batch_peaks(*batch_spectrum, items, batch_reference_masses,
                                                tolerance(), batch_range_max, sn_filter, sn_min);
        const AutocalResult& r = file.result;
        for (size_t i = 0; i < r.checked.size(); ++i)
            if (r.checked[i])
                check_list_item(peak_values_panel, PEAKLIST_NUMBER, static_cast<int>(i), 1);
        const int cal = calibrate_panel_handle();
        show_table(cal, r.table);
        show_law(cal, r.a, r.b, batch_spectrum->trap_voltage);
        set_ctrl_val(cal, CALIBRATE_RMS, r.rms);
        // Only a calibrated result writes the items back to the peak-value list and rebuilds the
        // short list.
        if (r.status == AutocalStatus::calibrated) {
            show_batch_step("Apply Calibration ... ...");
            write_centroids(peak_values_panel, items);
            updatePeaklist2();
        }
    }
    // Every result that is not calibrated is logged with its reason, including the case with no
    // peak list.
    if (file.result.status != AutocalStatus::calibrated)
        console_noticef("%s: not calibrated: %s\n", path.c_str(), file.result.reason.c_str());
    // The peak list is saved whenever a spectrum exists, whether or not it was calibrated.
    if (batch_spectrum) {
        show_batch_step("Saving Calibrated Peaklist ... ...");
        file.list_status = SaveAutoCalPeakList(path);
    }
    // Summary rows are made even when no items were read.
    file.rows = autocal_summary_rows(path, items, file.result);
    return file;
}
