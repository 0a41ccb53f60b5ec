/*
 * Connects the CALIBRATE and RECALSPEC panels to the calibration core, and keeps the panel's table
 * as the working copy of the calibrant rows. FillCalTable turns checked peaks into rows.
 * read_calibration_table and write_calibration_table convert between the table and
 * CalibrationTable, so Calculate, Sort, Load and Save each read the table, work on the rows and
 * write them back. ApplyCalibration puts the panel's A and B on the current spectrum, and
 * Update_Peaklist then re-masses the hidden peak lists. The other panels are reached only through
 * the shared calibration_hooks(); every step works on the entry those hooks report as current.
 */
#include "peaks/ui/calibration_panel.h"

#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/recalibrated_copy.h"
#include "panels/dadereri.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peaks_state.h"
#include "peaks/reference_list.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/table_rows.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

#include <algorithm>
#include <cmath>

namespace {

// Resource file that both panels are loaded from.
constexpr const char* kResource = "dadereri.uir";
// The error column shows ppm with four decimals.
constexpr int kErrorDecimals = 4;

// Hidden peak-value lists and the visible list (control numbers of PEAKLIST / PEAKLIST2).
constexpr int kListNumber = 2;
constexpr int kListCentroid = 7;
constexpr int kListFrequency = 8;
constexpr int kListAbundance = 9;
constexpr int kListSn = 10;
constexpr int kListScaled = 11;

// Columns of CALIBRATE_TABLE, numbered from 1. read_calibration_table and write_calibration_table
// both use this order, so a new column needs the same slot in both.
enum TableColumn {
    kColNumber = 1,
    kColFrequency,
    kColTheoretical,
    kColMeasured,
    kColError,
    kColScaled,
    kColRelative,
    kColSn,
};

// An empty hook gives 0, and callers read any handle of 0 or less as "no panel".
int hook_panel(const std::function<int()>& f) { return f ? f() : 0; }

// Entries are numbered from 0 to 31; any other number yields no spectrum.
constexpr int kEntries = 32;

// Gives -1 when no hook is set, which entry_spectrum turns into null.
int current_entry()
{
    const CalibrationHooks& h = calibration_hooks();
    return h.current_entry ? h.current_entry() : -1;
}

// The range check comes before the hook, so the hook only ever sees entries 0 to 31.
ScanParams* entry_spectrum(int entry)
{
    const CalibrationHooks& h = calibration_hooks();
    if (entry < 0 || entry >= kEntries || !h.entry_spectrum)
        return nullptr;
    return h.entry_spectrum(entry);
}

ScanParams* current_spectrum() { return entry_spectrum(current_entry()); }

// The spectrum of the current entry; tells the user and gives null when there is none.
ScanParams* current_spectrum_or_tell()
{
    ScanParams* spectrum = current_spectrum();
    if (!spectrum)
        MessagePopup("Operator Error", "No Spectrum Chosen");
    return spectrum;
}

// Does nothing when no redraw hook is registered.
void redraw_entry(int entry)
{
    if (calibration_hooks().redraw)
        calibration_hooks().redraw(entry);
}

// A failed row query counts as an empty table, so the readers then produce no rows.
int table_rows(int panel)
{
    int rows = 0;
    if (get_num_table_rows(panel, CALIBRATE_TABLE, rows) < 0)
        return 0;
    return rows;
}

// A NaN error shows as an empty cell. read_calibration_table parses an empty cell back to NaN, so
// "no error" survives a write and read.
void set_error_cell(int panel, int row, double error)
{
    set_table_cell_val(panel, CALIBRATE_TABLE, kColError, row,
                       std::isnan(error) ? std::string() : format_fixed(error, kErrorDecimals));
}

// The two recalibration buttons are always dimmed or enabled together. Only a plain apply enables
// them.
void set_recalibration_buttons(int panel, bool available)
{
    set_ctrl_attr(panel, CALIBRATE_RECAL_MULTIPLE, ATTR_DIMMED, available ? 0 : 1);
    set_ctrl_attr(panel, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, available ? 0 : 1);
}

// The B field is derived from A through field_from_a, so the A and B fields shown always agree.
void show_law(int panel, double a, double b, double trap_voltage)
{
    set_ctrl_val(panel, CALIBRATE_ATERM, a);
    set_ctrl_val(panel, CALIBRATE_BTERM, b);
    set_ctrl_val(panel, CALIBRATE_B, field_from_a(a));
    set_ctrl_val(panel, CALIBRATE_TRAPS, trap_voltage);
}

// The active row of the table, 1 when none is active; 0 for an empty table.
int active_row(int panel)
{
    const int rows = table_rows(panel);
    if (rows == 0)
        return 0;
    int row = 0, column = 0;
    get_active_table_cell(panel, CALIBRATE_TABLE, row, column);
    // A row outside 1..rows, for example 0 when no cell is active, falls back to the first row.
    return row >= 1 && row <= rows ? row : 1;
}

// m/z of a peak of the hidden lists: its centroid point converted by the spectrum's law, or
// the stored m/z for spectra that carry their own m/z axis.
double peak_mz(const ScanParams& spectrum, int index, double position)
{
    // Stick lists and explicit-m/z spectra keep an m/z for each peak. An index past their peak
    // list falls through to converting the centroid point.
    if ((spectrum.domain == domain_stick_list || spectrum.domain == domain_explicit_mz) &&
        index < int(spectrum.peaks.size()))
        return spectrum.peaks[size_t(index)].mz;
    double mz = 0;
    Pt_tomass(&position, &mz, 1, spectrum);
    return mz;
}

// Items are read by index from 0 to count-1; an item that cannot be read stays 0.
std::vector<double> list_values(int panel, int control, int count)
{
    std::vector<double> values(size_t(count), 0.0);
    for (int i = 0; i < count; ++i)
        get_list_value(panel, control, i, values[size_t(i)]);
    return values;
}

// Cancelling the dialog (empty path) or refusing to overwrite writes nothing. The table is read
// only after both answers, so it holds the cells as they are at save time.
void save_table_file(int panel, const char* title, const char* spec, bool reference)
{
    const std::string path = choose_file(title, spec, spec, VAL_SAVE_BUTTON);
    if (path.empty())
        return;
    if (file_exists(path) &&
        !ConfirmPopup("Overwrite the existing file",
                      "File with specified name already exists. Overwrite the file?"))
        return;
    const CalibrationTable table = read_calibration_table(panel);
    const bool ok =
        reference ? write_reference_list(path, table) : write_calibration_csv(path, table);
    if (!ok)
        MessagePopup("File Error", "Could not write " + path);
}

// Writes the copy of `path` named with ".new" under the panel's law. A file that cannot be
// copied has told the user why; the others go on.
void write_recalibrated_copy(const std::string& path, double a, double b)
{
    // The copy sits beside the source with ".new" appended, for example run.dat becomes
    // run.dat.new.
    std::string output = path + ".new";
    Change_TAVIX_Calibration_Go(path, output, a, b);
}

// Recalibrate Current File: the current spectrum's file.
void recalibrate_current(int panel)
{
    // The user is asked before the spectrum is checked. The law comes from the A and B fields, not
    // from the spectrum's stored law.
    if (!ConfirmPopup("Recalibrate current file?", "Do you want to recalibrate the current file?"))
        return;
    const ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return;
    write_recalibrated_copy(spectrum->path, ctrl_double(panel, CALIBRATE_ATERM),
                            ctrl_double(panel, CALIBRATE_BTERM));
}

// Recalibrate Multiple Files: chosen files, and the current one when the user says so.
void recalibrate_multiple(int panel)
{
    // The question about the current file is asked before the file dialog, and its answer is used
    // after it.
    const bool current = ConfirmPopup("Recalibrate current file?",
                                      "Do you want to recalibrate the current file as well?") != 0;
    int count = 0;
    char** list = nullptr;
    std::vector<std::string> files;
    // Only a return of 1 counts as a selection. The names are copied into strings before
    // FreeFileList frees the list.
    if (MultiFileSelectPopupinThread("", "*.dat", "*.dat",
                                     "Select TAVIX / Halvoran files to recalibrate.", 0, 0, 0,
                                     &count, &list) == 1)
        files = std::vector<std::string>(list, list + count);
    FreeFileList(list, count);
    const double a = ctrl_double(panel, CALIBRATE_ATERM);
    const double b = ctrl_double(panel, CALIBRATE_BTERM);
    // The current file is written first. A file that is both current and chosen is therefore
    // written twice.
    if (current) {
        if (const ScanParams* spectrum = current_spectrum_or_tell())
            write_recalibrated_copy(spectrum->path, a, b);
    }
    for (const std::string& file : files)
        write_recalibrated_copy(file, a, b);
}

// Calculate: fit A and B over the table and show the errors.
void calculate(int panel)
{
    // A nonzero trap voltage dims the recalibration buttons before the fit, so a failed fit leaves
    // them dimmed. With a zero voltage they keep their state.
    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return;
    const double v = spectrum->trap_voltage;
    if (v != 0)
        set_recalibration_buttons(panel, false);
    CalibrationTable table = read_calibration_table(panel);
    const bool walking = ctrl_int(panel, CALIBRATE_WALKING) != 0;
    const int p = ctrl_int(panel, CALIBRATE_WALKPTS);
    // When the fit does not succeed, nothing on the panel changes. On success the rows returned in
    // table are written back and APPLY is enabled.
    CalculateResult r = calculate_calibration(table, v, walking, p);
    if (r.status != CalculateResult::ok)
        return;
    show_law(panel, r.a, r.b, v);
    write_calibration_table(panel, table);
    set_ctrl_val(panel, CALIBRATE_RMS, r.rms);
    set_ctrl_attr(panel, CALIBRATE_APPLY, ATTR_DIMMED, 0);
}

// Does nothing on an empty table. The peak number shown in the question comes from column 1 of the
// active row.
void delete_active_row(int panel)
{
    const int row = active_row(panel);
    if (row == 0)
        return;
    int number = 0;
    get_table_cell_val(panel, CALIBRATE_TABLE, kColNumber, row, number);
    if (!ConfirmPopup("Calibration", c_sprintf("Delete Peak Number %i ?", number)))
        return;
    delete_table_rows(panel, CALIBRATE_TABLE, row, 1);
    // POINTS is kept equal to the row count, so each deletion lowers it by one.
    set_ctrl_val(panel, CALIBRATE_POINTS, ctrl_int(panel, CALIBRATE_POINTS) - 1);
}

// Empties the table and the counter and dims the recalibration buttons, so the panel opens clean
// next time.
void close_panel(int panel)
{
    set_recalibration_buttons(panel, false);
    delete_table_rows(panel, CALIBRATE_TABLE, 1, -1);
    set_ctrl_val(panel, CALIBRATE_POINTS, 0);
    hide_panel(panel);
}

}  // namespace

// A single set of hooks for the whole program, built on first call. Each hook stays empty until
// another panel assigns it.
CalibrationHooks& calibration_hooks()
{
    static CalibrationHooks hooks;
    return hooks;
}

void register_calibration_callbacks()
{
    register_ctrl_callback("Calibration_Callback", Calibration_Callback);
    register_ctrl_callback("CalibrationIndex_Callback", CalibrationIndex_Callback);
    register_ctrl_callback("RecalSpecial_callback", RecalSpecial_callback);
}

int calibrate_panel_handle()
{
    // A failed load (a negative handle) is stored and returned as 0. The handle is also kept in
    // calibration_state.
    return calibration_state.calibrate_panel = std::max(0, panel_handle(kResource, CALIBRATE));
}

int recalspec_panel_handle()
{
    return calibration_state.recalspec_panel = std::max(0, panel_handle(kResource, RECALSPEC));
}

// Table row r goes to index r-1. The error column is read as text: an empty or unreadable cell
// becomes NaN, and any other cell becomes its number.
CalibrationTable read_calibration_table(int panel)
{
    const int rows = table_rows(panel);
    CalibrationTable table(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
        CalibrantRow& row = table[size_t(r - 1)];
        get_table_cell_val(panel, CALIBRATE_TABLE, kColNumber, r, row.peak_number);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColFrequency, r, row.frequency);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColTheoretical, r, row.theoretical);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColMeasured, r, row.measured);
        std::string error;
        get_table_cell_val(panel, CALIBRATE_TABLE, kColError, r, error);
        double e = 0;
        row.error_ppm = scan_double(error, e) ? e : std::nan("");
        get_table_cell_val(panel, CALIBRATE_TABLE, kColScaled, r, row.scaled_abundance);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColRelative, r, row.relative_abundance);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColSn, r, row.sn);
    }
    return table;
}

void write_calibration_table(int panel, const CalibrationTable& table)
{
    // The row count is set first, so surplus rows are dropped and missing rows are created before
    // the cells are filled.
    set_num_table_rows(panel, CALIBRATE_TABLE, int(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const CalibrantRow& row = table[i];
        const int r = int(i) + 1;
        set_table_cell_val(panel, CALIBRATE_TABLE, kColNumber, r, row.peak_number);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColFrequency, r, row.frequency);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColTheoretical, r, row.theoretical);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColMeasured, r, row.measured);
        set_error_cell(panel, r, row.error_ppm);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColScaled, r, row.scaled_abundance);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColRelative, r, row.relative_abundance);
        set_table_cell_val(panel, CALIBRATE_TABLE, kColSn, r, row.sn);
    }
}

// Handles only commit events. While a batch run is in progress, every control except Close is
// refused.
int Calibration_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // A batch run auto-calibrates on this panel's table: only closing it is left to the user.
    if (control != CALIBRATE_CLOSE && refuse_during_long_run(kBatchRunName))
        return 0;
    switch (control) {
    // Editing the field recomputes A and enables APPLY, but leaves the recalibration buttons as
    // they were.
    case CALIBRATE_B:
        set_ctrl_val(panel, CALIBRATE_ATERM, a_from_field(ctrl_double(panel, CALIBRATE_B)));
        set_ctrl_attr(panel, CALIBRATE_APPLY, ATTR_DIMMED, 0);
        break;
    // A zero trap voltage is refused, and the field goes back to the spectrum's voltage. A nonzero
    // one is stored in the spectrum and then falls through: B is redrawn from A, APPLY is enabled
    // and recalibration is dimmed until the next plain apply.
    case CALIBRATE_TRAPS: {
        ScanParams* spectrum = current_spectrum_or_tell();
        if (!spectrum)
            break;
        const double v = ctrl_double(panel, CALIBRATE_TRAPS);
        if (v == 0) {
            MessagePopup("Error : Trap Plates must be non zero",
                         "Trap plates will not be set to zero. Command aborted");
            set_ctrl_val(panel, CALIBRATE_TRAPS, spectrum->trap_voltage);
            break;
        }
        spectrum->trap_voltage = v;
    }
        [[fallthrough]];
    case CALIBRATE_ATERM:
        set_ctrl_val(panel, CALIBRATE_B, field_from_a(ctrl_double(panel, CALIBRATE_ATERM)));
        [[fallthrough]];
    case CALIBRATE_BTERM:
        set_ctrl_attr(panel, CALIBRATE_APPLY, ATTR_DIMMED, 0);
        set_recalibration_buttons(panel, false);
        break;
    // Writes the typed theoretical m/z into the active row and recomputes its ppm error. For
    // example, measured 500.001 against theoretical 500 gives 0.001 / 500 × 1e6 = 2 ppm. A
    // theoretical of 0 or less leaves the error blank.
    case CALIBRATE_INPUT: {
        const int row = active_row(panel);
        if (row == 0)
            break;
        const double theoretical = ctrl_double(panel, CALIBRATE_INPUT);
        double measured = 0;
        set_table_cell_val(panel, CALIBRATE_TABLE, kColTheoretical, row, theoretical);
        get_table_cell_val(panel, CALIBRATE_TABLE, kColMeasured, row, measured);
        set_error_cell(panel, row,
                       theoretical > 0 ? (measured - theoretical) / theoretical * 1e6
                                       : std::nan(""));
        break;
    }
    case CALIBRATE_APPLY: ApplyCalibration(panel, 0); break;
    case CALIBRATE_SORT: SortPanelTable(panel, CALIBRATE_TABLE); break;
    case CALIBRATE_DELETE: delete_active_row(panel); break;
    case CALIBRATE_CALCULATE: calculate(panel); break;
    case CALIBRATE_CLOSE: close_panel(panel); break;
    // Gives -1 when the file is cancelled, cannot be opened or holds no mass. Otherwise the masses
    // go only to the rows the table has now.
    case CALIBRATE_LOAD: {
        int count = 0;
        std::vector<double> masses;
        if (OpenCalFile(count, masses, kRefListLoadMax) < 0)
            return -1;
        AssignTheor_toCalPanel(count, masses, table_rows(panel));
        break;
    }
    case CALIBRATE_RECAL_MULTIPLE: recalibrate_multiple(panel); break;
    case CALIBRATE_RECAL_SINGLE: recalibrate_current(panel); break;
    case CALIBRATE_SAVE_TABLE:
        save_table_file(panel, "Select a file to save the calibration table", "*.csv", false);
        break;
    case CALIBRATE_SAVE_REF:
        save_table_file(panel, "Select a file to save the theoretical masses", "*.ref", true);
        break;
    default: break;
    }
    return 0;
}

// Moving to another cell copies that row's theoretical m/z into INPUT, so the next INPUT commit
// replaces it. Here control is the table itself.
int CalibrationIndex_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_ACTIVE_CELL_CHANGE)
        return 0;
    const int row = active_row(panel);
    if (row == 0)
        return 0;
    double theoretical = 0;
    get_table_cell_val(panel, control, kColTheoretical, row, theoretical);
    set_ctrl_val(panel, CALIBRATE_INPUT, theoretical);
    return 0;
}

// Recomputes the rows with the given A and B and the current spectrum's trap voltage, then shows
// the RMS that update_calibration_table returns.
void Update_Calibration(int panel, double a, double b)
{
    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return;
    CalibrationTable table = read_calibration_table(panel);
    const double rms = update_calibration_table(table, a, b, spectrum->trap_voltage);
    write_calibration_table(panel, table);
    set_ctrl_val(panel, CALIBRATE_RMS, rms);
}

// A claimed entry is refused before anything else. The law and the walking settings are always
// read from the CALIBRATE panel, whatever panel is passed in.
int ApplyCalibration(int panel, int mode)
{
    if (refuse_claimed_entry(current_entry()))
        return 0;
    const int cal = calibrate_panel_handle();
    CalibrationRequest req;
    req.a = ctrl_double(cal, CALIBRATE_ATERM);
    req.b = ctrl_double(cal, CALIBRATE_BTERM);
    req.walking = ctrl_int(cal, CALIBRATE_WALKING) != 0;
    req.points_per_segment = ctrl_int(cal, CALIBRATE_WALKPTS);
    req.mode = mode;
    // APPLY is dimmed before the spectrum check, so it stays dimmed when no spectrum is chosen.
    set_ctrl_attr(panel, CALIBRATE_APPLY, ATTR_DIMMED, 1);

    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return 0;
    CalibrationTable table = read_calibration_table(cal);
    const ApplyOutcome outcome = apply_calibration_to_record(*spectrum, table, req);
    // Only a plain apply makes file recalibration available. Both plain and walking outcomes
    // re-mass the peak lists and redraw the entry, while the Kendrick rebuild runs whatever the
    // outcome.
    if (outcome == ApplyOutcome::plain)
        set_recalibration_buttons(cal, true);
    if (outcome == ApplyOutcome::walking && req.points_per_segment == 2)
        write_calibration_table(cal, table);  // sorted by measured m/z
    if (outcome == ApplyOutcome::plain || outcome == ApplyOutcome::walking) {
        Update_Peaklist(hook_panel(calibration_hooks().peak_values_panel), req.a, req.b,
                        spectrum->segment_count, spectrum->segment_mode);
        const int list = hook_panel(calibration_hooks().peak_list_panel);
        if (list > 0 && calibration_hooks().update_peak_list_view)
            calibration_hooks().update_peak_list_view(list);
        redraw_entry(current_entry());
    }
    if (calibration_hooks().rebuild_kendrick)
        calibration_hooks().rebuild_kendrick();
    set_active_panel(panel);
    return 0;
}

// Frequencies come from the hidden frequency list and are re-massed together. Segments are used
// only when segment_count is positive.
void Update_Peaklist(int panel, double a, double b, int segment_count, int points_per_segment)
{
    const ScanParams* current = current_spectrum();
    if (panel <= 0 || !current)
        return;
    const ScanParams& spectrum = *current;
    int count = 0;
    get_num_list_items(panel, kListNumber, count);
    const std::vector<double> freqs = list_values(panel, kListFrequency, count);
    std::vector<calpair> none;
    const std::vector<calpair>& segs = segment_count > 0 ? spectrum.segments : none;
    const auto mz = remass_peaks(freqs, a, b, spectrum.trap_voltage, segs, points_per_segment);
    for (int i = 0; i < count; ++i) {
        // A peak with no new m/z keeps its old centroid item.
        if (!mz[size_t(i)])
            continue;
        const double m = *mz[size_t(i)];
        // The label shows the m/z with six decimals. The item's value becomes the spectrum point
        // for that m/z.
        replace_list_item(panel, kListCentroid, i, format_fixed(m, 6), SMass_toPt(m, spectrum));
    }
}

// The rows are read and sorted before the table is emptied, then written back in order of measured
// m/z.
int SortPanelTable(int panel, int table)
{
    CalibrationTable rows = read_calibration_table(panel);
    sort_table_by_measured(rows);
    delete_table_rows(panel, table, 1, -1);
    display_panel(panel);
    write_calibration_table(panel, rows);
    return 0;
}

// Returns 1 even when no spectrum is chosen. The spectrum's stored law is shown before the table
// is read.
int AssignTheor_toCalPanel(int count, const std::vector<double>& masses, int rows)
{
    const int panel = calibrate_panel_handle();
    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return 1;
    show_law(panel, spectrum->cal_a, spectrum->cal_b, spectrum->trap_voltage);
    display_panel(panel);
    CalibrationTable table = read_calibration_table(panel);
    // Only the first `rows` rows take part; rows past them keep their theoretical cells untouched.
    if (rows < int(table.size()))
        table.resize(size_t(std::max(0, rows)));
    // count is clamped to the masses held: 120 with 100 masses uses 100, and a negative count uses
    // none.
    const std::vector<double> refs(
        masses.begin(), masses.begin() + std::clamp<long>(count, 0, long(masses.size())));
    assign_theoretical_masses(table, refs, shell_settings.autocal_error_limit,
                              shell_settings.autocal_units);
    for (size_t i = 0; i < table.size(); ++i)
        set_table_cell_val(panel, CALIBRATE_TABLE, kColTheoretical, int(i) + 1,
                           table[i].theoretical);
    return 1;
}

// Needs both peak panels and a spectrum, otherwise it returns 1 having done nothing. Matches only
// ever check peaks; no check mark is removed.
int MatchTheo_toMeasured(int count, const std::vector<double>& masses)
{
    const int values = hook_panel(calibration_hooks().peak_values_panel);
    const int visible = hook_panel(calibration_hooks().peak_list_panel);
    if (values <= 0 || visible <= 0)
        return 1;
    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return 1;
    int n = 0;
    get_num_list_items(values, kListCentroid, n);
    const std::vector<double> positions = list_values(values, kListCentroid, n);
    std::vector<double> mz(static_cast<size_t>(n));
    // Every centroid is converted the same way FillCalTable converts it, so the match sees the m/z
    // the table would show.
    for (int i = 0; i < n; ++i)
        mz[size_t(i)] = peak_mz(*spectrum, i, positions[size_t(i)]);
    const std::vector<double> refs(
        masses.begin(), masses.begin() + std::clamp<long>(count, 0, long(masses.size())));
    const std::vector<bool> checked = match_references_to_peaks(
        refs, mz, shell_settings.autocal_error_limit, shell_settings.autocal_units);
    for (int i = 0; i < n; ++i)
        if (checked[size_t(i)])
            check_list_item(visible, kListNumber, i, 1);
    return 1;
}

// The checked peaks are counted in peak_panel, but their values are read from the hidden lists at
// the same index, so both must list the peaks in one order.
int FillCalTable(int peak_panel, int& rows, int copy_measured, int replace)
{
    const int panel = calibrate_panel_handle();
    int checked = 0;
    get_num_checked_items(peak_panel, kListNumber, checked);
    if (checked < 2) {
        MessagePopup("Operator Error", "Must check at least 2 \n peaks for calibration");
        return -1;
    }
    ScanParams* spectrum = current_spectrum_or_tell();
    if (!spectrum)
        return -1;
    // Relative abundances are percentages of the peak list's base peak, as the list shows them.
    const double y_max = abundance_reference(
        peak_list_base_height,
        calibration_hooks().entry_y_max ? calibration_hooks().entry_y_max(current_entry()) : 0.0);
    const int values = hook_panel(calibration_hooks().peak_values_panel);

    // With replace the table starts empty; otherwise new rows are appended after the existing
    // ones.
    CalibrationTable table = replace ? CalibrationTable{} : read_calibration_table(panel);
    int count = 0;
    get_num_list_items(peak_panel, kListNumber, count);
    for (int k = 0; k < count; ++k) {
        int on = 0;
        is_list_item_checked(peak_panel, kListNumber, k, on);
        if (!on)
            continue;
        CalibrantRow row;
        row.peak_number = k + 1;
        double position = 0;
        get_list_value(values, kListFrequency, k, row.frequency);
        get_list_value(values, kListCentroid, k, position);
        get_list_value(values, kListScaled, k, row.scaled_abundance);
        double height = 0;
        get_list_value(values, kListAbundance, k, height);
        get_list_value(values, kListSn, k, row.sn);
        row.measured = peak_mz(*spectrum, k, position);
        row.error_ppm = 0;
        // Of the height, not the scaled abundance: a scale factor must not change a percentage.
        row.relative_abundance = y_max != 0 ? height * 100.0 / y_max : 0.0;
        // Without copy_measured the theoretical is 0, so assign_theoretical_masses will fill that
        // row later.
        row.theoretical = copy_measured ? row.measured : 0.0;
        table.push_back(row);
    }
    write_calibration_table(panel, table);
    // POINTS, the INPUT field and the rows out-parameter all follow the new row count.
    set_ctrl_val(panel, CALIBRATE_POINTS, int(table.size()));
    if (!table.empty())
        set_ctrl_val(panel, CALIBRATE_INPUT, table[0].measured);
    show_law(panel, spectrum->cal_a, spectrum->cal_b, spectrum->trap_voltage);
    display_panel(panel);
    rows = int(table.size());
    return 1;
}

// Cancel only hides the panel. Only APPLY goes on, and it is refused during a batch run.
int RecalSpecial_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == RECALSPEC_CANCEL) {
        hide_panel(panel);
        return 0;
    }
    if (control != RECALSPEC_APPLY || refuse_during_long_run(kBatchRunName))
        return 0;
    const int target = ctrl_int(panel, RECALSPEC_TARGET);
    const int source = ctrl_int(panel, RECALSPEC_SOURCE);
    // The panel is hidden before any check, so a refused or failed copy also closes it.
    hide_panel(panel);
    // Copying an entry onto itself is silently skipped, as is a claimed target.
    if (target == source || refuse_claimed_entry(target))
        return 0;
    if (target < 0 || target >= kEntries || source < 0 || source >= kEntries) {
        MessagePopup("Panel not Available", "Panel choice is too large");
        return -1;
    }
    ScanParams* to = entry_spectrum(target);
    ScanParams* from = entry_spectrum(source);
    if (!to || !from) {
        MessagePopup("Panel not available.", "Specified panel is not active.");
        return -1;
    }
    // The source's calibration goes onto the target, which then becomes current and is redrawn.
    copy_calibration(*from, *to);
    if (calibration_hooks().make_current)
        calibration_hooks().make_current(target);
    redraw_entry(target);
    return 0;
}
