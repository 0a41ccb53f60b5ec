/*
 * Handles the commit events of the peak-search panel ANALYZE and of the batch panel's range and
 * table controls. Each search button copies the panel's controls into the shared search_settings
 * and cal_decimals, sets the calibration table's column precisions, runs the notch check, then
 * calls find_peaks_command. On the batch panel, the exclusion and inclusion switches resize the
 * panel and show one table while hiding the other. Its summary checkboxes open in a chain: Find
 * Max Peak, then Include S/N, then the three columns. Each callback is registered under its own
 * name by register_peak_search_panel_callbacks.
 */
#include "peaks/ui/peak_search_panel.h"

#include <algorithm>
#include <cmath>

#include "datafiles/datafiles_state.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"

namespace {

// Panel sizes (height, width): the peak-search panel without and with its notch table, the batch
// panel with its exclusion or its inclusion table, and without.
constexpr int kAnalyzeHeight = 434, kAnalyzeWidth = 340, kAnalyzeNotchWidth = 600;
constexpr int kBatchWidth = 420, kBatchTableWidth = 700;
constexpr int kBatchExcludeHeight = 690, kBatchIncludeHeight = 705;

void set_dimmed(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

void set_shown(int panel, int control, bool shown)
{
    set_ctrl_attr(panel, control, ATTR_VISIBLE, shown ? 1 : 0);
}

// A row whose Start m/z was typed above its End m/z is swapped, and the user is told so on the
// standard-I/O window (a popup for every edit would be too much): nothing changes unseen.
bool swap_reversed_row(int panel, int table, int row, double& start, double& end)
{
    // Equal Start and End count as in order, so a zero-width row is kept and nothing is printed.
    if (start <= end)
        return false;
    // The message shows the values as typed: Start 500 and End 300 print as 500 and 300, after
    // which the cells hold 300 and 500.
    console_noticef("Notch table, row %d: Start m/z %.4f lay above End m/z %.4f; the two were "
                    "swapped.\n",
                    row, start, end);
    std::swap(start, end);
    // Both cells are written back so the table agrees with the swapped start and end the caller
    // goes on using.
    set_table_cell_val(panel, table, 1, row, start);
    set_table_cell_val(panel, table, 2, row, end);
    return true;
}

// Empties a table, then gives it `rows` empty rows.
void reset_rows(int panel, int table, int rows)
{
    delete_table_rows(panel, table, 1, -1);
    if (rows > 0)
        insert_table_rows(panel, table, -1, rows);
}

// The batch panel's exclusion or inclusion table and its row count show and hide together.
void show_table(int panel, int table, int rows_box, bool shown)
{
    set_shown(panel, table, shown);
    set_shown(panel, rows_box, shown);
}

// A table put out of use loses its rows and hides; the panel narrows to its plain width.
void drop_table(int panel, int height, int table, int rows_box)
{
    set_panel_size(panel, height, kBatchWidth);
    delete_table_rows(panel, table, 1, -1);
    show_table(panel, table, rows_box, false);
}

// Cursors 1 and 2 of the current spectrum's graph become the search range.
void snap_to_cursors(int panel)
{
    // With no hook set, the default value has no spectrum and the function returns below.
    const PeakCurrentSpectrum current =
        peak_panel_hooks().current ? peak_panel_hooks().current() : PeakCurrentSpectrum{};
    if (!current.spectrum || current.graph_panel <= 0)
        return;
    double x1 = 0, x2 = 0, y = 0;
    // Both cursors must be read; if either read fails, the range controls and settings keep their
    // old values.
    if (graph_get_cursor(current.graph_panel, PLOTPANEL_GRAPH, 1, x1, y) < 0 ||
        graph_get_cursor(current.graph_panel, PLOTPANEL_GRAPH, 2, x2, y) < 0)
        return;
    // Cursors in either order give Start at or below End: cursors at 420.5 and 310.2 give Start
    // 310.2 and End 420.5.
    set_ctrl_val(panel, ANALYZE_FPSTART, std::min(x1, x2));
    set_ctrl_val(panel, ANALYZE_FPEND, std::max(x1, x2));
    search_settings.search_low_mz = ctrl_double(panel, ANALYZE_FPSTART);
    search_settings.search_high_mz = ctrl_double(panel, ANALYZE_FPEND);
}

void set_column_precision(int cal, int column, int decimals)
{
    set_table_column_attr(cal, CALIBRATE_TABLE, column, ATTR_PRECISION, decimals);
}

int search_by_sn(int panel)
{
    PeakSearchSettings& s = search_settings;
    // With the auto-close box ticked, the panel hides before the notch check, whether or not the
    // search then runs.
    if (ctrl_int(panel, ANALYZE_ACLOSE))
        hide_panel(panel);
    s.sn_mode = 1;
    read_sn_thresholds(panel);
    // Must come before notches_fit, which compares the notch table against the search_low_mz
    // copied here.
    copy_search_range(panel);
    // The S/N search sets only column 4's precision; the abundance search also sets columns 3 and
    // 5 and the RMS box.
    set_column_precision(calibrate_panel_handle(), 4, s.mz_decimals);
    if (!notches_fit(panel, "Exclude Notch Value Out of Range"))
        return -1;
    find_peaks_command();
    return 0;
}

int search_by_abundance(int panel)
{
    PeakSearchSettings& s = search_settings;
    if (ctrl_int(panel, ANALYZE_ACLOSE))
        hide_panel(panel);
    s.sn_mode = 0;
    read_abundance_thresholds(panel);
    copy_search_range(panel);
    const int cal = calibrate_panel_handle();
    set_column_precision(cal, 3, s.mz_decimals);
    set_column_precision(cal, 4, s.mz_decimals);
    // cal_decimals was just read from the second precision control by copy_search_range.
    set_column_precision(cal, 5, cal_decimals);
    set_ctrl_attr(cal, CALIBRATE_RMS, ATTR_PRECISION, cal_decimals);
    // The abundance search also takes the noise window, which read_abundance_thresholds does not
    // read.
    s.noise_window = static_cast<float>(ctrl_double(panel, ANALYZE_SNWIDTH));
    if (!notches_fit(panel, "Exclude Notch Value Out of Range"))
        return -1;
    find_peaks_command();
    return 0;
}

// Full width: one noise window over the whole range, its width following the range.
void full_width(int panel)
{
    PeakSearchSettings& s = search_settings;
    s.whole_range_noise = ctrl_int(panel, ANALYZE_FULLWIDTH) ? 1 : 0;
    if (s.whole_range_noise) {
        s.search_high_mz = ctrl_double(panel, ANALYZE_FPEND);
        s.search_low_mz = ctrl_double(panel, ANALYZE_FPSTART);
        // fabs keeps the width positive when the range is typed backwards: Start 900 and End 150
        // give 750.
        set_ctrl_val(panel, ANALYZE_SNWIDTH, std::fabs(s.search_high_mz - s.search_low_mz));
    }
    // Turning this off undims the width box but leaves in it the last width written.
    set_dimmed(panel, ANALYZE_SNWIDTH, s.whole_range_noise != 0);
}

}  // namespace

void read_sn_thresholds(int panel)
{
    PeakSearchSettings& s = search_settings;
    s.sn_threshold = static_cast<float>(ctrl_double(panel, ANALYZE_SNRATIO));
    s.noise_window = static_cast<float>(ctrl_double(panel, ANALYZE_SNWIDTH));
    s.noise_factor = static_cast<float>(ctrl_double(panel, ANALYZE_SHOULTHRESD));
}

void read_abundance_thresholds(int panel)
{
    PeakSearchSettings& s = search_settings;
    s.relative_thresholds = ctrl_int(panel, ANALYZE_FPRELATIVE);
    s.noise_threshold = static_cast<float>(ctrl_double(panel, ANALYZE_FPNOISETHRESD));
    s.peak_threshold = static_cast<float>(ctrl_double(panel, ANALYZE_FPRELTHRESD));
}

void copy_search_range(int panel)
{
    PeakSearchSettings& s = search_settings;
    s.min_peak_width = ctrl_double(panel, ANALYZE_FPMINWIDTH);
    s.search_high_mz = ctrl_double(panel, ANALYZE_FPEND);
    s.search_low_mz = ctrl_double(panel, ANALYZE_FPSTART);
    s.mz_decimals = ctrl_int(panel, ANALYZE_PRECISION);
    // cal_decimals is a global kept apart from search_settings; the abundance search uses it for
    // calibration column 5 and the RMS box.
    cal_decimals = ctrl_int(panel, ANALYZE_PRECISION2);
}

bool notches_fit(int panel, const char* title)
{
    if (!ctrl_int(panel, ANALYZE_USEEXCLUDE))
        return true;
    int rows = 0;
    get_num_table_rows(panel, ANALYZE_TABLE, rows);
    // Only rows that both exist and fall within the notch count are used: a count of 5 over a
    // 3-row table gives 3.
    const int n = std::min(ctrl_int(panel, ANALYZE_NOTCHNUM), rows);
    // Zero or one notch passes without sorting or checking.
    if (n < 2)
        return true;
    // Rows 1 to n go in order of their Start m/z, so row 1 holds the lowest Start.
    sort_table_rows(panel, ANALYZE_TABLE, 1, 1, n, true);
    double first_start = 0;
    get_table_cell_val(panel, ANALYZE_TABLE, 1, 1, first_start);
    // Only that lowest Start is compared: with the search beginning at 200, a first Start of 150
    // refuses the search, while 200 passes.
    if (search_settings.search_low_mz > first_start) {
        MessagePopup(title, "Exclude Notch must be within the primary search range. Aborting.");
        return false;
    }
    return true;
}

int AnalyzeCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case ANALYZE_FPSNAPTO: snap_to_cursors(panel); return 0;
    case ANALYZE_FIND_SN_RATIO:
    case ANALYZE_FIND:
        // The search settings and peak panels belong to a batch run while it is active.
        if (refuse_during_long_run(kBatchRunName))
            return 0;
        return control == ANALYZE_FIND ? search_by_abundance(panel) : search_by_sn(panel);
    case ANALYZE_CLOSE: hide_panel(panel); return 0;
    case ANALYZE_FULLWIDTH: full_width(panel); return 0;
    default: return 0;
    }
}

int NotchNum_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        reset_rows(panel, ANALYZE_TABLE, ctrl_int(panel, ANALYZE_NOTCHNUM));
    return 0;
}

int UseExclude_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ctrl_int(panel, ANALYZE_USEEXCLUDE)) {
        set_panel_size(panel, kAnalyzeHeight, kAnalyzeNotchWidth);
    } else {
        set_panel_size(panel, kAnalyzeHeight, kAnalyzeWidth);
        // Turning exclusion off also drops the notch rows, while the notch count box keeps its
        // number.
        delete_table_rows(panel, ANALYZE_TABLE, 1, -1);
    }
    return 0;
}

int ExcludeTable_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    int rows = 0;
    if (get_num_table_rows(panel, control, rows) < 0)
        return 0;
    // Every row is walked, not only those within the notch count; taking `control` lets one
    // callback serve both exclusion tables.
    for (int row = 1; row <= rows; ++row) {
        double start = 0, end = 0;
        // The walk stops at the first row whose cells cannot be read.
        if (get_table_cell_val(panel, control, 1, row, start) < 0 ||
            get_table_cell_val(panel, control, 2, row, end) < 0)
            break;
        // A row still being filled in (its End empty) is left alone.
        if (end != 0)
            swap_reversed_row(panel, control, row, start, end);
    }
    return 0;
}

int NotchNumBatch_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == BATCH_INC_NOTCHNUM)
        reset_rows(panel, BATCH_INC_TABLE, ctrl_int(panel, BATCH_INC_NOTCHNUM));
    else if (control == BATCH_EXC_NOTCHNUM)
        reset_rows(panel, BATCH_EXC_TABLE, ctrl_int(panel, BATCH_EXC_NOTCHNUM));
    return 0;
}

int UseExcludeBatch_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Exclusion and inclusion exclude each other: the inclusion box is unticked and its table
    // hidden with its rows kept, Find Max Peak is dimmed and cleared, and the range boxes are
    // undimmed.
    if (ctrl_int(panel, BATCH_USEEXCLUDE)) {
        set_panel_size(panel, kBatchExcludeHeight, kBatchTableWidth);
        show_table(panel, BATCH_EXC_TABLE, BATCH_EXC_NOTCHNUM, true);
        show_table(panel, BATCH_INC_TABLE, BATCH_INC_NOTCHNUM, false);
        set_dimmed(panel, BATCH_MAX, true);
        set_dimmed(panel, BATCH_FPSTART, false);
        set_dimmed(panel, BATCH_FPEND, false);
        set_ctrl_val(panel, BATCH_USEINCLUDE, 0);
        set_ctrl_val(panel, BATCH_MAX, 0);
    } else {
        drop_table(panel, kBatchExcludeHeight, BATCH_EXC_TABLE, BATCH_EXC_NOTCHNUM);
    }
    return 0;
}

int UseIncludeBatch_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const bool on = ctrl_int(panel, BATCH_USEINCLUDE) != 0;
    if (on) {
        set_panel_size(panel, kBatchIncludeHeight, kBatchTableWidth);
        show_table(panel, BATCH_EXC_TABLE, BATCH_EXC_NOTCHNUM, false);
        show_table(panel, BATCH_INC_TABLE, BATCH_INC_NOTCHNUM, true);
        // Ticking inclusion unticks exclusion; the exclusion table is hidden but its rows stay.
        set_ctrl_val(panel, BATCH_USEEXCLUDE, 0);
    } else {
        drop_table(panel, kBatchIncludeHeight, BATCH_INC_TABLE, BATCH_INC_NOTCHNUM);
    }
    // The range comes from the inclusion rows while they are in use.
    set_dimmed(panel, BATCH_FPSTART, on);
    set_dimmed(panel, BATCH_FPEND, on);
    // Find Max Peak is available only while inclusion is on, and it is cleared in both cases.
    set_dimmed(panel, BATCH_MAX, !on);
    set_ctrl_val(panel, BATCH_MAX, 0);
    // The four summary boxes are dimmed and cleared either way; they come back only through Find
    // Max Peak and then Include S/N.
    for (int box : {BATCH_SIGNOISE, BATCH_STATS, BATCH_NOISE, BATCH_FREQ}) {
        set_dimmed(panel, box, true);
        set_ctrl_val(panel, box, 0);
    }
    return 0;
}

int IncludeTable_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The walk goes up to the notch count, not the table's row count.
    const int n = ctrl_int(panel, BATCH_INC_NOTCHNUM);
    double low = 0, high = 0;
    for (int row = 1; row <= n; ++row) {
        double start = 0, end = 0;
        if (get_table_cell_val(panel, BATCH_INC_TABLE, 1, row, start) < 0 ||
            get_table_cell_val(panel, BATCH_INC_TABLE, 2, row, end) < 0)
            break;
        // The first row with a 0 in either cell ends the walk; rows after it do not count.
        if (start == 0 || end == 0)
            break;
        // The row is swapped before the span is taken, so low and high use ordered values.
        swap_reversed_row(panel, BATCH_INC_TABLE, row, start, end);
        // Row 1 seeds the span and later rows widen it: rows (300, 400) and (150, 250) give 150 to
        // 400.
        low = row == 1 ? start : std::min(low, start);
        high = row == 1 ? end : std::max(high, end);
        // The range is written on each row, so an early stop keeps the span of the rows read; a
        // first row with a 0 leaves the range controls unchanged.
        set_ctrl_val(panel, BATCH_FPSTART, low);
        set_ctrl_val(panel, BATCH_FPEND, high);
    }
    return 0;
}

int MaxIon_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Include S/N is available only while Find Max Peak is set, and it is cleared either way.
    set_dimmed(panel, BATCH_SIGNOISE, ctrl_int(panel, BATCH_MAX) == 0);
    set_ctrl_val(panel, BATCH_SIGNOISE, 0);
    for (int box : {BATCH_STATS, BATCH_NOISE, BATCH_FREQ}) {
        set_dimmed(panel, box, true);
        set_ctrl_val(panel, box, 0);
    }
    return 0;
}

int SigNoise_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const bool on = ctrl_int(panel, BATCH_SIGNOISE) != 0;
    for (int box : {BATCH_STATS, BATCH_NOISE, BATCH_FREQ}) {
        // The three boxes follow Include S/N and are cleared in both states.
        set_dimmed(panel, box, !on);
        set_ctrl_val(panel, box, 0);
    }
    return 0;
}

void register_peak_search_panel_callbacks()
{
    register_ctrl_callback("AnalyzeCallback", AnalyzeCallback);
    register_ctrl_callback("NotchNum_callback", NotchNum_callback);
    register_ctrl_callback("UseExclude_callback", UseExclude_callback);
    register_ctrl_callback("ExcludeTable_callback", ExcludeTable_callback);
    register_ctrl_callback("NotchNumBatch_callback", NotchNumBatch_callback);
    register_ctrl_callback("UseExcludeBatch_callback", UseExcludeBatch_callback);
    register_ctrl_callback("UseIncludeBatch_callback", UseIncludeBatch_callback);
    register_ctrl_callback("IncludeTable_callback", IncludeTable_callback);
    register_ctrl_callback("MaxIon_callback", MaxIon_callback);
    register_ctrl_callback("SigNoise_callback", SigNoise_callback);
}
