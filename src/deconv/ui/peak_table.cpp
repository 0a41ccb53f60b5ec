/*
 * Runs the THRASH peak table panel and the mass panel's view of its rows. read_peak_table turns
 * the table's columns into ThrashTableRow values, which save, export and delete_row work on.
 * plot_peak fills the mass panel from a row and draws its spectrum slice and stored isotopes.
 * add_to_peaklist reads the mass panel's labelled texts back and appends a table row with a
 * ThrashResult record; row r always pairs with record r - 1 of thrash_results. thrash_table_source
 * and mass_panel_source tie the table and the mass panel to the spectrum their clusters came from.
 */
#include "deconv/ui/peak_table.h"

#include "datafiles/conversions.h"
#include "deconv/averagine.h"
#include "deconv/deconv_state.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/envelope_panel.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/thrashpanels.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/print_widget.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The mass panel's Add to Peaklist has no name.
constexpr int kMassAddToPeaklist = 7;
// Isotope spacing of the displayed m/z range.
constexpr double kSpanStep = 1.0029;
// "Assignment: " and "Mass error: ": the labels the table's texts go without.
constexpr std::size_t kLabelLength = 12;
constexpr const char* kMassErrorLabel = "Mass error: ";

int table_rows()
{
    int rows = 0;
    // The row count of the peak list; every row check in this file is made against it.
    get_num_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, rows);
    return rows;
}

// The active row of the table; 0 when it has none inside the table.
int active_row()
{
    const int rows = table_rows();
    int row = 0, column = 0;
    get_active_table_cell(thrash_peak_panel_handle(), PEAK_PEAKLIST, row, column);
    // A cell outside 1..rows, or no active cell, gives 0, which callers treat as no row.
    return row >= 1 && row <= rows ? row : 0;
}

// The table row the mass panel currently shows, as plot_peak and Next/Previous store it.
int mass_row() { return ctrl_int(mass_panel_handle(), MASS_ROWNUM); }

// Previous dimmed on row 1, Next on the last row.
void dim_navigation(int row, int rows)
{
    const int mass = mass_panel_handle();
    // Example: row 3 of 3 dims Next only, and a table of one row dims both.
    set_ctrl_attr(mass, MASS_PREVIOUS, ATTR_DIMMED, row <= 1 ? 1 : 0);
    set_ctrl_attr(mass, MASS_NEXT, ATTR_DIMMED, row >= rows ? 1 : 0);
}

std::string ctrl_text(int panel, int control)
{
    std::string s;
    get_ctrl_val(panel, control, s);
    return s;
}

std::string without_label(const std::string& text)
{
    // Texts of 12 characters or fewer give an empty string; "Assignment: None" gives "None".
    return text.size() > kLabelLength ? text.substr(kLabelLength) : std::string();
}

// Writes the cells of `row` that differ from `before`.
void update_row(int panel, int row, const ThrashTableRow& now, const ThrashTableRow& before)
{
    // Only the peak number, assignment, mass error and theoretical mass cells are compared, and
    // each is written only when it changed.
    if (now.peak != before.peak)
        set_table_cell_val(panel, PEAK_PEAKLIST, 1, row, now.peak);
    if (now.assignment != before.assignment)
        set_table_cell_val(panel, PEAK_PEAKLIST, 7, row, now.assignment);
    if (now.mass_difference != before.mass_difference)
        set_table_cell_val(panel, PEAK_PEAKLIST, 8, row, now.mass_difference);
    if (now.theor_mass != before.theor_mass)
        set_table_cell_val(panel, PEAK_PEAKLIST, 9, row, now.theor_mass);
}

// The source of the table's clusters; a table that no spectrum claims (a loaded list) goes with
// the current spectrum. Null, after a message, when there is none.
const ResultSource* table_source(ResultSource& scratch)
{
    // The returned pointer is either the global source or scratch, so the caller's scratch must
    // outlive its use.
    if (thrash_table_source.known)
        return &thrash_table_source;
    if (!needs_spectrum())
        return nullptr;
    scratch = source_of(*active_spectrum);
    return &scratch;
}

void save_table()
{
    ResultSource current;
    const ResultSource* source = table_source(current);
    if (source == nullptr)
        return;
    const ResultSource& s = *source;
    if (s.path.empty()) {
        MessagePopup("Save Peaklist",
                     "The spectrum has no data file beside which the peak table could be saved.\n"
                     "Export Peaklist writes the list to a file of your choice.");
        return;
    }
    std::string error;
    int status = 0;
    {
        // The wait cursor is scoped to the write alone, so it is gone before any message appears.
        WaitCursor wait;
        const AppliedProcessing processing{s.baseline, s.truncations, s.zero_fills, s.window};
        status =
            write_thrash_tpk(s.path + ".tpk", read_peak_table(), thrash_results, processing, error);
    }
    if (status != 0)
        MessagePopup("Save Peaklist", error + "\nAny older table there is kept as it was.");
}

void export_table(int panel)
{
    const std::string chosen_path = choose_file("Save Peaklist", "*.pkl", "*.pkl", VAL_SAVE_BUTTON);
    // An empty choice skips the export; the panel is hidden in both cases.
    if (!chosen_path.empty()) {
        // Each export appends its list, so a name that only now gets ".pkl" is not asked about.
        const std::string path = with_default_extension(chosen_path, ".pkl");
        // The data file the clusters came from, whichever spectrum is current now.
        const std::string data_path = thrash_table_source.known    ? thrash_table_source.path
                                      : active_spectrum != nullptr ? active_spectrum->path
                                                                   : "";
        std::string error;
        if (append_thrash_pkl(path, data_path, read_peak_table(), error) != 0) {
            MessagePopup("Export Peaklist", error + "\nThe file is kept as it was.");
        } else if (PrintTextFile(path) < 0) {
            MessagePopup("Export Peaklist",
                         "The peak list was written to\n" + path + "\nbut could not be printed.");
        }
    }
    hide_panel(panel);
}

void delete_row(int panel)
{
    if (refuse_during_long_run(kThrashRunName))
        return;
    const int row = active_row();
    if (row == 0)
        return;
    // Any answer other than 1 keeps the row.
    if (ConfirmPopup("Delete Row", c_sprintf("Are you sure you want to delete\n row %i?", row)) !=
        1)
        return;
    const std::vector<ThrashTableRow> before = read_peak_table();
    std::vector<ThrashTableRow> after = before;
    // delete_thrash_row edits the copy, the records and thrash_count. A result of 0 means nothing
    // was removed; otherwise the value is passed on as the row where one table row is deleted.
    const int removed = delete_thrash_row(after, thrash_results, thrash_count, row);
    if (removed == 0)
        return;
    delete_table_rows(panel, PEAK_PEAKLIST, removed, 1);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Rows before removed keep their index, and later rows compare with the row one below them
        // in the old table. Removing row 3 of 5 compares new rows 3 and 4 with old rows 4 and 5.
        const std::size_t was = static_cast<int>(i) + 1 < removed ? i : i + 1;
        update_row(panel, static_cast<int>(i) + 1, after[i], before[was]);
    }
}

void plot_active_row()
{
    // The mass panel's STOP THRASH must stay while a run shows its hits there.
    if (refuse_during_long_run(kThrashRunName))
        return;
    const int row = active_row();
    if (row == 0)
        return;
    const int rows = table_rows();
    const int mass = mass_panel_handle();
    // The row view hides STOP THRASH and shows Close, Next, Previous and Delete; close_mass_panel
    // hides them again.
    set_ctrl_attr(mass, MASS_THRASHSTOP, ATTR_VISIBLE, 0);
    set_ctrl_attr(mass, MASS_CLOSE, ATTR_VISIBLE, 1);
    set_ctrl_attr(mass, MASS_NEXT, ATTR_VISIBLE, 1);
    set_ctrl_attr(mass, MASS_PREVIOUS, ATTR_VISIBLE, 1);
    set_ctrl_attr(mass, MASS_DELETE, ATTR_VISIBLE, 1);
    dim_navigation(row, rows);
    // plot_peak does not use its second argument.
    plot_peak(row, row);
}

// The spectrum `s` from m/z `low` to `high` in red (none without a spectrum) and the first `n`
// stored isotope peaks of `record` as squares, black for the first.
void draw_row_graph(const ScanParams* s, double low, double high, bool trace,
                    const ThrashResult* record, int n)
{
    const int mass = mass_panel_handle();
    graph_delete_all_plots(mass, MASS_GRAPH);
    if (trace && s != nullptr && !s->data.empty()) {
        const long last = static_cast<long>(s->data.size()) - 1;
        // Maps an m/z to a point index clamped into 0..last; a non-finite result maps to point 0.
        auto point = [&](double mz) {
            const double p = One_mass_topt(mz, *s);
            return std::isfinite(p)
                       ? static_cast<long>(std::clamp(p, 0.0, static_cast<double>(last)))
                       : 0L;
        };
        plot_trace(mass, MASS_GRAPH, *s, s->data, point(low), point(high));
    }
    if (record == nullptr || n <= 0)
        return;
    // Only the first n stored isotopes are drawn, with n already clamped by plot_peak.
    plot_isotopes(mass, MASS_GRAPH, record->envelope, n);
}

bool shows_result(int mass)
{
    double z = 0, mono = 0;
    // Counts as a result only when the charge text parses to at least 1 and the monoisotopic m/z
    // text to a positive number.
    return number_after_label(ctrl_text(mass, MASS_CHARGE_OUTPUT), z) && z >= 1 &&
           number_after_label(ctrl_text(mass, MASS_MONO_MTOZ_OUTPUT), mono) && mono > 0;
}

}  // namespace

std::vector<ThrashTableRow> read_peak_table()
{
    const int panel = thrash_peak_panel_handle();
    const int rows = table_rows();
    // A row count of 0 or less gives an empty list.
    std::vector<ThrashTableRow> out(static_cast<std::size_t>(std::max(rows, 0)));
    if (rows <= 0)
        return out;
    // Indexed by table column, so v[c] holds column c. Slots 0, 7 and 8 stay empty, since columns
    // 7 and 8 are read as text.
    std::vector<double> v[11];
    for (int c : {1, 2, 3, 4, 5, 6, 9, 10})
        get_table_column_values(panel, PEAK_PEAKLIST, c, 1, rows, v[c]);
    std::vector<std::string> assignment, difference;
    get_table_column_texts(panel, PEAK_PEAKLIST, 7, 1, rows, assignment);
    get_table_column_texts(panel, PEAK_PEAKLIST, 8, 1, rows, difference);
    // A column that returns fewer entries than there are rows reads as 0 past its end.
    auto at = [](const std::vector<double>& col, std::size_t i) {
        return i < col.size() ? col[i] : 0.0;
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        ThrashTableRow& r = out[i];
        // Peak number and charge are rounded to the nearest integer, so 2.6 gives 3.
        r.peak = static_cast<int>(std::lround(at(v[1], i)));
        r.charge = static_cast<int>(std::lround(at(v[2], i)));
        r.mono_mass = at(v[3], i);
        r.abundant_mass = at(v[4], i);
        r.mono_mz = at(v[5], i);
        r.abundant_mz = at(v[6], i);
        r.theor_mass = at(v[9], i);
        r.rl = at(v[10], i);
        if (i < assignment.size())
            r.assignment = assignment[i];
        if (i < difference.size())
            r.mass_difference = difference[i];
        int dimmed = 0;
        get_table_cell_attr(panel, PEAK_PEAKLIST, 2, static_cast<int>(i) + 1, ATTR_DIMMED, dimmed);
        // The row counts as further when its charge cell is dimmed.
        r.further = dimmed != 0;
    }
    return out;
}

void plot_peak(int row, int)
{
    const int panel = thrash_peak_panel_handle();
    const int rows = table_rows();
    if (row < 1 || row > rows)
        return;
    // The numbers are those of the cluster's first row.
    int first = row;
    // Walks up while the monoisotopic-mass cell is dimmed. With rows 4 and 5 dimmed and row 3 not,
    // row 5 starts at 3; row 1 ends the walk regardless.
    for (;;) {
        int dimmed = 0;
        get_table_cell_attr(panel, PEAK_PEAKLIST, 3, first, ATTR_DIMMED, dimmed);
        if (dimmed == 0 || first == 1)
            break;
        --first;
    }
    auto number = [&](int column, int r) {
        double v = 0;
        get_table_cell_val(panel, PEAK_PEAKLIST, column, r, v);
        return v;
    };
    auto text = [&](int column, int r) {
        std::string s;
        get_table_cell_val(panel, PEAK_PEAKLIST, column, r, s);
        return s;
    };
    // Charge, masses, m/z values, RL and peak number come from the first row. Assignment, error
    // and theoretical mass below come from the requested row itself.
    const int z = static_cast<int>(std::lround(number(2, first)));
    const double mono_mz = number(5, first);

    const int mass = mass_panel_handle();
    set_ctrl_val(mass, MASS_ROWNUM, row);
    set_ctrl_val(mass, MASS_MONO_MASS_OUTPUT,
                 "Monoisotopic mass: " + format_fixed(number(3, first), 4));
    set_ctrl_val(mass, MASS_ABUN_MASS_OUTPUT,
                 "Most abundant mass: " + format_fixed(number(4, first), 4));
    set_ctrl_val(mass, MASS_MONO_MTOZ_OUTPUT, "Monoisotopic M/Z: " + format_fixed(mono_mz, 4));
    set_ctrl_val(mass, MASS_ABUN_MTOZ_OUTPUT,
                 "Most abundant M/Z:  " + format_fixed(number(6, first), 4));
    set_ctrl_val(mass, MASS_CHARGE_OUTPUT, "Charge: " + std::to_string(z));
    // Column 10 holds a fraction: 0.873 shows RL: 87.30%, and anything above 0.99 shows RL: 99%+.
    const double rl = 100 * number(10, first);
    set_ctrl_val(mass, MASS_RL_OUTPUT,
                 rl > 99 ? std::string("RL: 99%+") : "RL: " + format_fixed(rl, 2) + "%");
    set_ctrl_val(mass, MASS_PEAK_NUM, static_cast<int>(std::lround(number(1, first))));

    const std::string assignment = text(7, row);
    const std::string difference = text(8, row);
    const bool none = assignment == "N/A" || assignment == "None";
    set_ctrl_val(mass, MASS_ASSIGN_OUTPUT, "Assignment: " + assignment);
    // For N/A the cell is parsed as a number, and N/A is shown unless it is finite. None and real
    // assignments take the labelled branch.
    if (assignment == "N/A") {
        // Without a sequence match there is no error to show, as the table's own cell says.
        double v = 0;
        set_ctrl_val(mass, MASS_MASS_DIFF_OUTPUT,
                     kMassErrorLabel + (scan_double(difference, v) && std::isfinite(v)
                                            ? format_fixed(v, 4)
                                            : std::string("N/A")));
    } else {
        // With its label, as the panel shows it elsewhere, so that Add to Peaklist reads it back.
        const bool labelled = difference.rfind(kMassErrorLabel, 0) == 0;
        set_ctrl_val(mass, MASS_MASS_DIFF_OUTPUT,
                     labelled ? difference : kMassErrorLabel + difference);
    }
    // Both N/A and None show no theoretical mass and dim all three texts.
    set_ctrl_val(mass, MASS_THEOR_MASS_OUTPUT,
                 "Theoretical mass: " +
                     (none ? std::string("N/A") : format_fixed(number(9, row), 6)));
    for (int c : {MASS_ASSIGN_OUTPUT, MASS_THEOR_MASS_OUTPUT, MASS_MASS_DIFF_OUTPUT})
        set_ctrl_attr(mass, c, ATTR_DIMMED, none ? 1 : 0);

    // A loaded list may carry any isotope count and charge.
    const std::size_t index = static_cast<std::size_t>(first - 1);
    const ThrashResult* record = index < thrash_results.size() ? &thrash_results[index] : nullptr;
    const int n = record != nullptr ? std::clamp(record->isotope_count, 0, kEnvelopePoints) : 0;
    // The trace of the spectrum the clusters came from: none once it was closed.
    mass_panel_source = thrash_table_source;
    const ScanParams* spectrum =
        thrash_table_source.known ? thrash_table_source.spectrum : active_spectrum;
    // The range runs from 1 below the monoisotopic m/z to 1 past n isotope steps: mono 500, n 10,
    // z 2 give 499 to 506.0145. max(z, 1) keeps a charge of 0 from dividing by 0, and such a row
    // draws no trace.
    draw_row_graph(spectrum, mono_mz - 1, mono_mz + n * kSpanStep / std::max(z, 1) + 1, z >= 1,
                   record, n);
    display_panel(mass);
}

void add_to_peaklist()
{
    if (refuse_during_long_run(kThrashRunName))
        return;
    const int mass = mass_panel_handle();
    if (!shows_result(mass)) {
        MessagePopup("Add to Peaklist",
                     "The mass panel shows no cluster to add: determine one first (Mass "
                     "Determination, Newmatch or a row of the peak list).");
        return;
    }
    if (!needs_spectrum())
        return;
    // The cluster is filed with the envelope fitted to the current spectrum: it must be that
    // spectrum's.
    if (mass_panel_source.known && !belongs_to(mass_panel_source, active_spectrum)) {
        MessagePopup("Add to Peaklist",
                     "The cluster on the mass panel was found in " +
                         source_name(mass_panel_source) +
                         ", not in the spectrum in front.\nBring that spectrum's window to the "
                         "front to add it.");
        return;
    }
    int rows = table_rows();
    // One list holds the clusters of one spectrum: another's list is started afresh, if the user
    // agrees.
    const bool another =
        rows > 0 && thrash_table_source.known && !belongs_to(thrash_table_source, active_spectrum);
    if (another &&
        ConfirmPopup("Add to Peaklist",
                     "The THRASH peak list holds the clusters of " +
                         source_name(thrash_table_source) + ".\nStart a new list for " +
                         source_name(source_of(*active_spectrum)) + " with this cluster?") != 1)
        return;
    // The capacity check applies only to an existing list, since a list started afresh is empty.
    if (!another && rows >= kThrashResultCapacity) {
        MessagePopup("Add to Peaklist", "The THRASH peak list is full (1000 rows).");
        return;
    }
    AveragineTable table;
    // The table is read before any row is touched, so a failed read leaves the list as it was.
    if (ReadAveragineTable(&table) != 0) {
        // Only a THRASH run stops on this flag, and none runs now.
        thrash_stop = 0;
        return;
    }
    if (another) {
        // Clears every row and recreates the records before the first row of the new list.
        delete_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, 1, -1);
        create_thrash_results();
        rows = 0;
    }
    // Row r and record r - 1 belong together whatever happened to the table before.
    if (thrash_results.empty())
        create_thrash_results();
    // thrash_count follows the table's row count, so the new record takes index rows.
    thrash_count = rows;
    // An empty table takes the spectrum in front as its source.
    if (rows == 0)
        thrash_table_source = source_of(*active_spectrum);

    double charge = 0, mono_mz = 0, abundant_mz = 0, mono_mass = 0, abundant_mass = 0;
    // The values are parsed back from the labelled panel texts, which Mass or plot_peak wrote.
    number_after_label(ctrl_text(mass, MASS_CHARGE_OUTPUT), charge);
    number_after_label(ctrl_text(mass, MASS_MONO_MTOZ_OUTPUT), mono_mz);
    number_after_label(ctrl_text(mass, MASS_ABUN_MTOZ_OUTPUT), abundant_mz);
    number_after_label(ctrl_text(mass, MASS_MONO_MASS_OUTPUT), mono_mass);
    number_after_label(ctrl_text(mass, MASS_ABUN_MASS_OUTPUT), abundant_mass);
    // The charge is truncated to an int.
    const int z = static_cast<int>(charge);
    const std::string assignment = ctrl_text(mass, MASS_ASSIGN_OUTPUT);
    const std::string difference = ctrl_text(mass, MASS_MASS_DIFF_OUTPUT);
    const std::string rl_text = ctrl_text(mass, MASS_RL_OUTPUT);

    const int panel = thrash_peak_panel_handle();
    const int row = rows + 1;
    insert_table_rows(panel, PEAK_PEAKLIST, -1, 1);
    set_table_cell_val(panel, PEAK_PEAKLIST, 1, row, row);
    set_table_cell_val(panel, PEAK_PEAKLIST, 2, row, z);
    set_table_cell_val(panel, PEAK_PEAKLIST, 5, row, mono_mz);
    set_table_cell_val(panel, PEAK_PEAKLIST, 6, row, abundant_mz);
    set_table_cell_val(panel, PEAK_PEAKLIST, 3, row, mono_mass);
    set_table_cell_val(panel, PEAK_PEAKLIST, 4, row, abundant_mass);
    // Columns 7 and 8 get the texts without their 12-character labels; plot_peak adds the mass
    // error label back when it shows the row.
    set_table_cell_val(panel, PEAK_PEAKLIST, 7, row, without_label(assignment));
    set_table_cell_val(panel, PEAK_PEAKLIST, 8, row, without_label(difference));
    MessagePopup("Testing in DADERERI", rl_text);
    double rl = 0;
    number_after_label(rl_text, rl);
    // The text RL: 87.30% gives 87.3, which the table and the record both store as 0.873, the
    // fraction plot_peak multiplies back.
    set_table_cell_val(panel, PEAK_PEAKLIST, 10, row, rl / 100);

    // Record index rows pairs with table row rows + 1.
    ThrashResult& rec = thrash_results[static_cast<std::size_t>(rows)];
    rec = ThrashResult{};
    rec.charge = z;
    rec.mono_mz = mono_mz;
    rec.rl = rl / 100;
    rec.assignment = assignment;
    rec.mass_error = difference;
    rec.rl_text = rl_text;
    // calc_distrib runs with envelope_target 2 for the added cluster, and the flag is set back to
    // 0 right after.
    active_spectrum->envelope_target = 2;
    calc_distrib(mono_mz, z, 0.0, 0, &table, 1);
    active_spectrum->envelope_target = 0;
    display_panel(panel);
}

void close_mass_panel()
{
    const int panel = mass_panel_handle();
    // Resets the row-view controls: STOP THRASH, Next, Previous and Delete are hidden, and
    // Previous is undimmed. Close is left as it is.
    set_ctrl_attr(panel, MASS_THRASHSTOP, ATTR_VISIBLE, 0);
    set_ctrl_attr(panel, MASS_NEXT, ATTR_VISIBLE, 0);
    set_ctrl_attr(panel, MASS_PREVIOUS, ATTR_VISIBLE, 0);
    set_ctrl_attr(panel, MASS_DELETE, ATTR_VISIBLE, 0);
    set_ctrl_attr(panel, MASS_PREVIOUS, ATTR_DIMMED, 0);
    hide_panel(panel);
}

int PeakCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PEAK_CLOSE: hide_panel(panel); break;
    case PEAK_ID_PROT: break;
    case PEAK_SAVE: save_table(); break;
    case PEAK_DELETE: delete_row(panel); break;
    case PEAK_PLOT: plot_active_row(); break;
    case PEAK_EXPORT: export_table(panel); break;
    default: break;
    }
    return 0;
}

int PeakClose(int panel, int event, void*, int, int)
{
    // Only the close event hides the panel, and it is hidden rather than discarded.
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

int MassCallback(int panel, int control, int event, void*, int, int)
{
    const int rows = table_rows();
    // Navigation dimming is refreshed on every event, before the commit check, so it follows the
    // table even after rows were added or deleted.
    dim_navigation(mass_row(), rows);
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case MASS_THRASHSTOP: thrash_stop = 1; break;
    case MASS_CLOSE:
        // The close box while a run shows its hits: the panel goes, the stop button stays.
        if (long_run_holder() == kThrashRunName) {
            hide_panel(panel);
            break;
        }
        close_mass_panel();
        break;
    case MASS_DELETE: break;
    case MASS_NEXT:
    case MASS_PREVIOUS: {
        const int row = mass_row();
        if (row < 1 || row > rows)
            break;
        // Next and Previous stop at the table's ends, so Previous on row 1 replots row 1.
        const int to = control == MASS_NEXT ? std::min(row + 1, rows) : std::max(row - 1, 1);
        set_ctrl_val(panel, MASS_ROWNUM, to);
        dim_navigation(to, rows);
        plot_peak(to, to);
        break;
    }
    case kMassAddToPeaklist: add_to_peaklist(); break;
    default: break;
    }
    return 0;
}
