/*
 * Loads, lays out and fills the Kendrick list panel and the PETRO panel's table page from
 * odd_kendrick and even_kendrick, and carries out the list's buttons and mouse events.
 * prepare_kendrick_displays must run before fill_kendrick_displays, because it loads the panels
 * and fetches the tab-page handles that the table writers use. record_lines maps each (parity,
 * record index) pair to its line in the list. It is cleared whenever the panels reload or close,
 * and fill_list rebuilds it. The label and locate commands act only when the current spectrum is
 * kendrick_source. Closing frees the lists only when the batch calculator was open, while
 * forget_kendrick_analysis empties everything built from the analysed spectrum.
 */
#include "formula/ui/kendrick_panels.h"

#include "datafiles/conversions.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/kendrick_export.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/kendrick_calibration.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_save.h"
#include "formula/ui/panel_handles.h"
#include "formula/ui/petro_panel.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "panels/plotting.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/ui/graph.h"
#include "platform/ui/list_lines.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Just under the list's two-line column headings.
constexpr int kKendrickListTop = 36;
// The panel's line counts (height - 123) / 13.5 fit under the headings only with lines this
// compact; the style's own lines are taller and would run into the row below the list.
constexpr int kKendrickLineHeight = 13;

// A function-local static shared by the whole file: the key is (parity, record index in its array)
// and the value is the list line; kendrick_record_lines exposes it read-only.
std::map<std::pair<int, int>, int>& record_lines()
{
    static std::map<std::pair<int, int>, int> lines;
    return lines;
}

// The status of the call is ignored, so a failed read gives an empty label here and a count of 0
// in list_count.
std::string list_label(int panel, int control, int index)
{
    std::string label;
    get_list_label(panel, control, index, label);
    return label;
}

int list_count(int panel, int control)
{
    int count = 0;
    get_num_list_items(panel, control, count);
    return count;
}

void set_visible(int panel, int control, bool on)
{
    set_ctrl_attr(panel, control, ATTR_VISIBLE, on ? 1 : 0);
}

// The record rows of one block, a whole column at a time from `first_row` on.
void write_table_block(int page, int first_row, const KendrickTableColumns& c)
{
    // Pairs each table column number with its vector. Columns 11 to 13 are never written here, and
    // an empty vector leaves its column untouched.
    const std::pair<int, const std::vector<double>*> columns[] = {
        {1, &c.number},        {2, &c.mz},      {3, &c.rel_abundance},    {4, &c.resolving_power},
        {5, &c.kendrick_mass}, {6, &c.nominal}, {7, &c.parity},           {8, &c.z_star},
        {9, &c.kmd},           {10, &c.series}, {14, &c.peaklist_number}, {15, &c.sn}};
    for (const auto& [column, values] : columns)
        if (!values->empty())
            set_table_column_values(page, KENDRICK2_TABLE, column, first_row, *values);
}

void fill_table()
{
    // The handle is -1 until prepare_kendrick_displays fetches tab page 4, and then loaded() stops
    // the fill.
    const int page = petro_table_page;
    if (!loaded(page))
        return;
    // The divider's row comes with the records' rows, so that the long columns are made once;
    // its cells stay empty until add_table_divider paints them.
    const KendrickTableLayout layout = kendrick_table_layout(odd_kendrick, even_kendrick);
    // Inserts every row of both blocks from row 1. The odd block starts at row 1 and the even
    // block just past the divider, so with divider_row 5 the even records start at row 6.
    insert_table_rows(page, KENDRICK2_TABLE, 1, layout.rows);
    write_table_block(page, 1, kendrick_table_columns(odd_kendrick, true));
    write_table_block(page, layout.divider_row + 1, kendrick_table_columns(even_kendrick, false));
}

// The black divider between the blocks and the taller first row of each later series.
void add_table_divider()
{
    const int page = petro_table_page;
    if (!loaded(page))
        return;
    // Recomputed from the same two lists, so it matches the rows fill_table inserted only while
    // the lists are unchanged in between.
    const KendrickTableLayout layout = kendrick_table_layout(odd_kendrick, even_kendrick);
    // Paints the divider row's cells with colour 0 and makes that row 25 high; the rows listed in
    // series_rows become 55 high.
    set_table_cell_range_attr(page, KENDRICK2_TABLE, 1, layout.divider_row, -1, 1,
                              ATTR_TEXT_BGCOLOR, 0);
    set_table_row_attr(page, KENDRICK2_TABLE, layout.divider_row, ATTR_HEIGHT, 25);
    set_table_rows_attr(page, KENDRICK2_TABLE, layout.series_rows, ATTR_HEIGHT, 55);
}

void fill_list()
{
    const int panel = kendrick_list_panel;
    // Cleared before the loaded check, so a missing panel leaves an empty map rather than lines
    // from an earlier fill.
    record_lines().clear();
    if (!loaded(panel))
        return;
    std::vector<KendrickListLine> lines =
        kendrick_list_lines(odd_kendrick, even_kendrick, kendrick_mz_decimals);
    std::vector<std::string> labels;
    std::vector<double> values;
    labels.reserve(lines.size());
    values.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        KendrickListLine& l = lines[i];
        // Lines with a negative record hold no record and get no entry. emplace keeps the first
        // line if a key repeats.
        if (l.record >= 0)
            record_lines().emplace(std::make_pair(l.parity, l.record), static_cast<int>(i));
        labels.push_back(std::move(l.label));
        values.push_back(static_cast<double>(l.value));
    }
    // In their final order, in one call: the list that inserting each at the top in reverse
    // would leave.
    insert_list_items(panel, KENDRICK_NUMBER, -1, labels, values);
}

bool shows_mz(int axis_mode)
{
    // True only for the three axis modes whose x axis is m/z.
    return axis_mode == AXIS_MASS || axis_mode == AXIS_PEAKS || axis_mode == AXIS_EXPLICIT_MASS;
}

// The window of the spectrum analysed, or 0 after telling the user why there is none.
int analysed_spectrum_graph(bool need_mz_axis)
{
    const auto& hook = peak_panel_hooks().current;
    // With no hook set, the default value has a null spectrum and is reported as no spectrum
    // chosen.
    const PeakCurrentSpectrum current = hook ? hook() : PeakCurrentSpectrum{};
    if (!current.spectrum || !loaded(current.graph_panel)) {
        MessagePopup("Operator Error", "No Spectrum Chosen");
        return 0;
    }
    // A null kendrick_source, as left by forget_kendrick_analysis, refuses every spectrum.
    if (!kendrick_source || current.spectrum != kendrick_source) {
        MessagePopup("Operator Error", kKendrickOtherSpectrumText);
        return 0;
    }
    // Only drawing needs the m/z axis; removing labels works whatever the axis shows.
    if (need_mz_axis && !shows_mz(current.axis_mode)) {
        MessagePopup("Label", "The labels sit at the peaks' m/z: show the graph in m/z first.");
        return 0;
    }
    return current.graph_panel;
}

// The annotations of a graph are the Kendrick labels: Labels Off takes them all.
void remove_labels(int graph)
{
    graph_delete_annotation(graph, PLOTPANEL_GRAPH, GRAPH_ALL_ANNOTATIONS);
}

bool draw_labels()
{
    const int graph = analysed_spectrum_graph(true);
    if (!graph)
        return false;
    remove_labels(graph);  // a second press draws the labels once, not twice
    GraphAnnotation a;
    a.font.point_size = 8;
    a.bg_color = GRAPH_TRANSPARENT;
    // Redrawing is switched off for the loop and back on afterwards, so the graph redraws once
    // rather than once per label.
    graph_set_auto_redraw(graph, PLOTPANEL_GRAPH, false);
    // Odd records first, then even ones; kendrick_annotation uses the parity flag to pick each
    // caption, colour and offset.
    for (const bool odd : {true, false}) {
        const KendrickList& list = odd ? odd_kendrick : even_kendrick;
        for (int i = 0; i < list.count; ++i) {
            const KendrickRecord& r = list.array[static_cast<size_t>(i)];
            const KendrickAnnotation label = kendrick_annotation(r, odd);
            // Each label is anchored at its record's m/z and height, which is why the graph must
            // show m/z.
            a.x = r.mz;
            a.y = r.height;
            a.caption = label.caption;
            a.color = label.color;
            a.dx = label.dx;
            a.dy = label.dy;
            graph_add_annotation(graph, PLOTPANEL_GRAPH, a);
        }
    }
    graph_set_auto_redraw(graph, PLOTPANEL_GRAPH, true);
    return true;
}

void kill_labels()
{
    const int graph = analysed_spectrum_graph(false);
    if (!graph)
        return;
    remove_labels(graph);
    // The labels are removed even when the list panel is closed, which happens when the call comes
    // from PETRO's Labels Off; the Label/Labels Off button swap needs the list panel.
    if (loaded(kendrick_list_panel)) {
        set_visible(kendrick_list_panel, KENDRICK_KILL_LABEL, false);
        set_visible(kendrick_list_panel, KENDRICK_LABEL, true);
    }
}

void check_lines(int panel, int control, const std::vector<int>& lines, bool on)
{
    for (int i : lines)
        check_list_item(panel, control, i, on ? 1 : 0);
}

// FINDMAX (next false) and NEXTMAX (next true).
void find_abundant_series(int panel, bool next)
{
    const int control = KENDRICK_NUMBER;
    const std::vector<std::string> labels = list_labels(panel, control);
    if (labels.empty())
        return;
    KendrickMaxSearch s;
    get_ctrl_val(panel, KENDRICK_MINSERIES, s.min_series);
    get_ctrl_val(panel, KENDRICK_LOWMASS, s.low);
    get_ctrl_val(panel, KENDRICK_HIMASS, s.high);
    if (next) {
        // FINDMAX leaves s.limit at its default. NEXTMAX reads back the sum that the last search
        // wrote, never below 0.
        s.limit = 0;
        get_ctrl_val(panel, KENDRICK_CURR_K_ABUN, s.limit);
        s.limit = std::max(s.limit, 0.0);
    }
    // The mass window counts only when low > 1 and high > low. Otherwise both bounds become -1 in
    // the search and on the panel, so low 500 with high 400 gives -1 and -1.
    if (!(s.low > 1.0 && s.high > s.low)) {
        s.low = s.high = -1;
        set_ctrl_val(panel, KENDRICK_LOWMASS, -1.0);
        set_ctrl_val(panel, KENDRICK_HIMASS, -1.0);
    }
    // Every line is unchecked first, so only the series just found stays checked.
    for (size_t i = 0; i < labels.size(); ++i)
        check_list_item(panel, control, static_cast<int>(i), 0);
    const KendrickMaxResult best = find_max_kendrick_series(labels, s);
    set_ctrl_index(panel, control, best.start);
    // A window result checks the members inside [low, high]; otherwise the whole run of the series
    // is checked.
    if (best.window)
        check_lines(panel, control, kendrick_window_members(labels, best.start, s.low, s.high),
                    true);
    else
        check_lines(panel, control, kendrick_series_run(labels, best.start), true);
    // Moves the selection 9 lines past the start, capped at the last line: a start of 95 in a
    // 100-line list gives 99.
    set_ctrl_index(panel, control, std::min(best.start + 9, static_cast<int>(labels.size()) - 1));
    // The sum shown here is the limit that the next NEXTMAX press reads back.
    set_ctrl_val(panel, KENDRICK_CURR_K_ABUN, best.sum);
    set_ctrl_val(panel, KENDRICK_CURR_GROUPNUM, best.series);
}

void locate(int panel)
{
    int index = -1;
    if (get_ctrl_index(panel, KENDRICK_NUMBER, index) < 0 || index < 0)
        return;
    const std::string label = list_label(panel, KENDRICK_NUMBER, index);
    double number = 0, parity = 0;
    // The record number and parity come from fields of the line's label; lines that hold no
    // record, or lack either field, do nothing.
    if (!is_kendrick_record_line(label) || !kendrick_label_field(label, "p18c", number) ||
        !kendrick_label_field(label, "p325c", parity))
        return;
    const KendrickList& list = parity != 0 ? odd_kendrick : even_kendrick;
    // The label's number counts from 1, so number 1 is array index 0.
    const int record = static_cast<int>(number) - 1;
    if (record < 0 || record >= list.count || !loaded(peaklist2_panel))
        return;
    // The record's peak_index is the row of the peak list, checked against that list's length
    // before it is selected.
    const int row = list.array[static_cast<size_t>(record)].peak_index;
    if (row < 0 || row >= list_count(peaklist2_panel, PEAKLIST2_NUMBER))
        return;
    set_ctrl_index(peaklist2_panel, PEAKLIST2_NUMBER, row);
    set_active_panel(peaklist2_panel);
}

int list_command(int panel, int control)
{
    switch (control) {
    case KENDRICK_NUMBER: {
        int index = -1, checked = 0;
        if (get_ctrl_index(panel, control, index) < 0 || index < 0)
            return 0;
        is_list_item_checked(panel, control, index, checked);
        // A checked line that holds no record is unchecked at once, so only record lines stay
        // checked.
        if (checked && !is_kendrick_record_line(list_label(panel, control, index)))
            check_list_item(panel, control, index, 0);
        return 0;
    }
    case KENDRICK_KILL_LABEL: kill_labels(); return 0;
    case KENDRICK_LABEL:
        // The buttons swap only when the labels were actually drawn; a refusal leaves Label
        // showing.
        if (draw_labels()) {
            set_visible(panel, KENDRICK_KILL_LABEL, true);
            set_visible(panel, KENDRICK_LABEL, false);
        }
        return 0;
    case KENDRICK_CLOSE: close_kendrick_panels(); return 0;
    // This is the only command whose return value is passed back to the caller.
    case KENDRICK_ACALIBRATE: return kendrick_reference_calibration();
    case KENDRICK_QUICKCAL: kendrick_quick_calibration(); return 0;
    case KENDRICK_NEXTMAX: find_abundant_series(panel, true); return 0;
    case KENDRICK_FINDMAX:
        find_abundant_series(panel, false);
        // FINDMAX makes NEXTMAX usable; a change of the mass range in KendrickMassRange_callback
        // hides and dims it again.
        set_visible(panel, KENDRICK_NEXTMAX, true);
        set_ctrl_attr(panel, KENDRICK_NEXTMAX, ATTR_DIMMED, 0);
        return 0;
    case KENDRICK_LOCATE: locate(panel); return 0;
    case KENDRICK_CALIBRATE: kendrick_measured_calibration(); return 0;
    case KENDRICK_SAVE2: kendrick_save_command(kendrick_csv_absolute); return 0;
    case KENDRICK_SAVE3: kendrick_save_command(kendrick_csv_calibrant); return 0;
    case KENDRICK_SAVE: kendrick_save_command(kendrick_csv_relative); return 0;
    case KENDRICK_CHECKFORMULA:
        CheckFormulaCallback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        return 0;
    case KENDRICK_FORMLA_CALCULATOR:
        formulacal_callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        return 0;
    default: return 0;
    }
}

// Bound under two callback names; it tells the two PETRO buttons apart by control id and ignores
// all other controls.
int petro_not_yet(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PETRO_CHECKFORMULA:
        CheckFormulaCallback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        break;
    case PETRO_FORMLA_CALCULATOR:
        formulacal_callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        break;
    default: break;
    }
    return 0;
}

}  // namespace

const std::map<std::pair<int, int>, int>& kendrick_record_lines() { return record_lines(); }

// Replaces the whole map; the next fill_list or panel reload clears it again.
void set_kendrick_record_lines(std::map<std::pair<int, int>, int> lines)
{
    record_lines() = std::move(lines);
}

namespace {

// Width fixed, height at least the smallest, controls following the bottom edge.
void lay_out_kendrick_list_panel(int panel)
{
    // set_panel_size raises another size event, which comes back here through Kendrick_Callback;
    // the flag makes that nested call return at once.
    static bool resizing = false;  // the size set below reports itself again
    if (resizing)
        return;
    resizing = true;
    int height = 0, width = 0;
    get_panel_attr(panel, ATTR_HEIGHT, height);
    get_panel_attr(panel, ATTR_WIDTH, width);
    // kendrick_panel_fit gives the allowed height and the number of list lines it holds; the width
    // is always forced to 864.
    const KendrickPanelFit fit = kendrick_panel_fit(height);
    if (fit.height != height || width != 864)
        set_panel_size(panel, fit.height, 864);
    resizing = false;
    // The list starts right under its two-line headings and is sized by lines, not pixels, so
    // that it shows exactly fit.lines lines and ends above the captions of the row at h - 72.
    set_ctrl_attr(panel, KENDRICK_NUMBER, ATTR_TOP, kKendrickListTop);
    set_list_line_height(panel, KENDRICK_NUMBER, kKendrickLineHeight);
    set_ctrl_attr(panel, KENDRICK_NUMBER, ATTR_VISIBLE_LINES, fit.lines);
    const int h = fit.height;
    // Three rows of controls follow the bottom edge: a height of 500 puts them at 465, 428 and
    // 432.
    for (int c : {KENDRICK_CLOSE, KENDRICK_SAVE, KENDRICK_CALIBRATE, KENDRICK_ACALIBRATE,
                  KENDRICK_FORMLA_CALCULATOR, KENDRICK_LOCATE, KENDRICK_STRING, KENDRICK_K_SEARCH})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 35);
    for (int c : {KENDRICK_LABEL, KENDRICK_KILL_LABEL, KENDRICK_CHECKFORMULA, KENDRICK_SEARCHED})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 72);
    for (int c : {KENDRICK_RMS, KENDRICK_RMS_OUTLIER, KENDRICK_PERCENT, KENDRICK_PERCENT2})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 68);
}

}  // namespace

void prepare_kendrick_displays()
{
    // Each analysis discards any open panel and loads it afresh, so no earlier contents remain.
    if (loaded(kendrick_list_panel))
        discard_panel(kendrick_list_panel);
    kendrick_list_panel = load_panel(0, "dadereri.uir", KENDRICK);
    if (loaded(kendrick_list_panel))
        lay_out_kendrick_list_panel(kendrick_list_panel);
    if (loaded(petro_panel))
        discard_panel(petro_panel);
    petro_panel = load_panel(0, "petro.uir", PETRO);
    record_lines().clear();
    // Tab pages 0 to 4, in order. Each is set to -1 first so that, without a PETRO panel, every
    // page counts as not loaded.
    int* pages[] = {&carbon_page, &class_page, &dbe_page, &petro_page3, &petro_table_page};
    for (int i = 0; i < 5; ++i) {
        *pages[i] = -1;
        if (loaded(petro_panel))
            get_panel_handle_from_tab_page(petro_panel, PETRO_TAB, i, *pages[i]);
    }
    // Pages 0 to 3 are hidden, and the tab is set to page 4, the Kendrick table.
    for (int i = 0; i < 4; ++i)
        if (loaded(*pages[i]))
            set_panel_attr(*pages[i], ATTR_VISIBLE, 0);
    if (loaded(petro_panel))
        set_ctrl_val(petro_panel, PETRO_TAB, 4);
    if (loaded(peaklist2_panel))
        set_active_panel(peaklist2_panel);
    // The petroleum buttons are only ever shown here; otherwise they keep the visibility the panel
    // files give them.
    if (petro_mode) {
        for (int c :
             {KENDRICK_FORMLA_CALCULATOR, KENDRICK_FINDMAX, KENDRICK_NEXTMAX, KENDRICK_QUICKCAL})
            if (loaded(kendrick_list_panel))
                set_visible(kendrick_list_panel, c, true);
        if (loaded(petro_panel))
            set_visible(petro_panel, PETRO_FORMLA_CALCULATOR, true);
    }
}

void fill_kendrick_displays(int show)
{
    // The table is filled before the divider is painted, because fill_table inserts the rows that
    // add_table_divider sets attributes on.
    fill_table();
    console_printf("Kendrick Table Prep done.\n");
    fill_list();
    console_printf("Odd Tables filled done.\n");
    add_table_divider();
    if (show == 1) {
        if (loaded(kendrick_list_panel))
            display_panel(kendrick_list_panel);
        if (loaded(petro_panel)) {
            display_panel(petro_panel);
            set_active_panel(petro_panel);
        }
    }
}

void close_kendrick_panels()
{
    // Read before molecal_panel is discarded and set to -1, which would otherwise hide whether the
    // batch calculator was open.
    const bool batch_calculator = loaded(molecal_panel);
    if (batch_calculator)
        discard_panel(molecal_panel);
    molecal_panel = -1;
    if (loaded(molecaluno_panel))
        discard_panel(molecaluno_panel);
    molecaluno_panel = -1;
    if (loaded(petro_panel))
        discard_panel(petro_panel);
    if (loaded(kendrick_list_panel))
        discard_panel(kendrick_list_panel);
    petro_panel = kendrick_list_panel = -1;
    // The groups index the lists; with the lists gone they must go too.
    if (batch_calculator)
        kendrick_groups.clear();
    carbon_page = class_page = dbe_page = petro_page3 = petro_table_page = -1;
    record_lines().clear();
    // Without the batch calculator, the lists and groups outlive the close unchanged.
    if (batch_calculator) {
        odd_kendrick = KendrickList{};
        even_kendrick = KendrickList{};
    }
}

void forget_kendrick_analysis(const void* spectrum)
{
    // A null pointer never matches, and only the analysed spectrum clears anything.
    if (!spectrum || spectrum != kendrick_source)
        return;
    close_kendrick_panels();
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    kendrick_groups.clear();
    petro_records.clear();
    // Once this is null, the label commands refuse every spectrum.
    kendrick_source = nullptr;
}

int KendrickCallback(int panel, int control, int event, void*, int data1, int data2)
{
    // PETRO's Labels Off shares this callback; its id would read as the list's Label.
    if (panel == petro_panel && panel != kendrick_list_panel) {
        if (event == EVENT_COMMIT && control == PETRO_KILL_LABEL)
            kill_labels();
        return 0;
    }
    if (!loaded(panel))
        return 0;
    // Double-clicking a line checks its series and right-double-clicking unchecks it; a single
    // right click only moves the selection to the line under the pointer (data1, data2).
    int index = -1;
    switch (event) {
    case EVENT_COMMIT: return list_command(panel, control);
    case EVENT_LEFT_DOUBLE_CLICK:
        if (control == KENDRICK_NUMBER && get_ctrl_index(panel, control, index) >= 0)
            SelectKendrickSeries(panel, control, index);
        return 0;
    case EVENT_RIGHT_CLICK:
        if (control == KENDRICK_NUMBER &&
            get_list_index_at(panel, control, data1, data2, index) >= 0 && index >= 0)
            set_ctrl_index(panel, control, index);
        return 0;
    case EVENT_RIGHT_DOUBLE_CLICK:
        if (control == KENDRICK_NUMBER && get_ctrl_index(panel, control, index) >= 0)
            DeSelectKendrickSeries(panel, control, index);
        return 0;
    default: return 0;
    }
}

// Forwards PETRO's Label, Calibrate and Close buttons to the list panel's callback as commits, so
// they do nothing while the list panel is not loaded.
int VarovOrodrickCallback(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(kendrick_list_panel))
        return 0;
    switch (control) {
    case PETRO_LABEL:
        return KendrickCallback(kendrick_list_panel, KENDRICK_LABEL, EVENT_COMMIT, nullptr, 0, 0);
    case PETRO_CALIBRATE:
        return KendrickCallback(kendrick_list_panel, KENDRICK_CALIBRATE, EVENT_COMMIT, nullptr, 0,
                                0);
    case PETRO_CLOSE:
        return KendrickCallback(kendrick_list_panel, KENDRICK_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    default: return 0;  // the reference-file calibration is the list panel's own
    }
}

int Kendrick_Callback(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE) {
        // Closing the window runs the same path as the Close button, which discards both panels.
        KendrickCallback(panel, KENDRICK_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        return 1;
    }
    if (event != EVENT_PANEL_SIZE)
        return 0;
    lay_out_kendrick_list_panel(panel);
    return 0;
}

int KendrickMassRange_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_VAL_CHANGED) {
        // Any change of the mass range hides and dims NEXTMAX until FINDMAX runs again with the
        // new range.
        set_ctrl_attr(panel, KENDRICK_NEXTMAX, ATTR_DIMMED, 1);
        set_visible(panel, KENDRICK_NEXTMAX, false);
    }
    return 0;
}

int k_search_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const std::vector<std::string> labels = list_labels(panel, KENDRICK_NUMBER);
    if (labels.empty())
        return 0;
    std::string pattern;
    int after = -1;
    get_ctrl_val(panel, KENDRICK_STRING, pattern);
    // SEARCHED holds the last line found, so each press continues the search past it.
    // k_string_callback resets it to -1 when the pattern is edited.
    get_ctrl_val(panel, KENDRICK_SEARCHED, after);
    const int found = kendrick_search(labels, pattern, after);
    if (found < 0) {
        // When there is no further match, the button is dimmed until the pattern changes.
        set_ctrl_attr(panel, KENDRICK_K_SEARCH, ATTR_DIMMED, 1);
        return 0;
    }
    set_ctrl_index(panel, KENDRICK_NUMBER, found);
    set_ctrl_val(panel, KENDRICK_SEARCHED, found);
    return 0;
}

int k_string_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_VAL_CHANGED) {
        set_ctrl_val(panel, KENDRICK_SEARCHED, -1);
        set_ctrl_attr(panel, KENDRICK_K_SEARCH, ATTR_DIMMED, 0);
    }
    return 0;
}

namespace {
// Checks or unchecks the series around `index`; a line that holds no record stays unchecked.
int mark_kendrick_series(int panel, int control, int index, bool checked)
{
    // The labels are read afresh on each call, so an out-of-range index does nothing.
    const std::vector<std::string> labels = list_labels(panel, control);
    if (index < 0 || index >= static_cast<int>(labels.size()))
        return 0;
    // A line that holds no record is unchecked rather than taken as the start of a series.
    if (!is_kendrick_record_line(labels[static_cast<size_t>(index)])) {
        check_list_item(panel, control, index, 0);
        return 0;
    }
    check_lines(panel, control, kendrick_series_run(labels, index), checked);
    return 0;
}
}  // namespace

int SelectKendrickSeries(int panel, int control, int index)
{
    return mark_kendrick_series(panel, control, index, true);
}

int DeSelectKendrickSeries(int panel, int control, int index)
{
    return mark_kendrick_series(panel, control, index, false);
}

int CheckSelectKendrickPeaks(int panel, int control, int start, double low, double high)
{
    check_lines(panel, control,
                kendrick_window_members(list_labels(panel, control), start, low, high), true);
    return 0;
}

int IsListRowLabelBlank(int panel, int control, int index)
{
    return list_label(panel, control, index).empty() ? 1 : 0;
}

int UncheckAllPL(int count)
{
    if (!loaded(kendrick_list_panel) || !loaded(peaklist2_panel))
        return 0;
    // Each Kendrick line's value is read as a row of the peak list. Rows outside that list, and
    // lines whose value cannot be read, are skipped.
    const int rows = list_count(peaklist2_panel, PEAKLIST2_NUMBER);
    for (int i = 0; i < count; ++i) {
        int row = -1;
        if (get_list_value(kendrick_list_panel, KENDRICK_NUMBER, i, row) >= 0 && row >= 0 &&
            row < rows)
            check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, row, 0);
    }
    return 0;
}

void register_kendrick_panel_callbacks()
{
    register_ctrl_callback("KendrickCallback", KendrickCallback);
    register_ctrl_callback("VarovOrodrickCallback", VarovOrodrickCallback);
    register_panel_callback("Kendrick_Callback", Kendrick_Callback);
    register_ctrl_callback("KendrickMassRange_callback", KendrickMassRange_callback);
    register_ctrl_callback("k_search_callback", k_search_callback);
    register_ctrl_callback("k_string_callback", k_string_callback);
    // Both names go to the same function, which dispatches by control id.
    for (const char* name : {"CheckFormulaCallback", "PetroFormulaCalculatorCallback"})
        register_ctrl_callback(name, petro_not_yet);
    register_petro_panel_callbacks();
}
