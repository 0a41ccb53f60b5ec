/*
 * Writes the results of a formula assignment into the Kendrick list panel and the petroleum
 * panel's Kendrick table. Formulas go onto each series' first list line, and DBE, class, formula
 * and ppm columns go into the table, with bold coloured marks on ppm cells beyond tolerance and on
 * formula cells after a series gap. The column data and the error and gap rows come from
 * formula_columns and error_columns over both Kendrick lists, odd records before even.
 * display_formula and display_error write whole columns from row 1, so the table must have no
 * divider rows then. display_error2 instead maps each record to its row among the dividers.
 */
#include "formula/ui/assignment_panels.h"

#include "formula/assignment_display.h"
#include "formula/formula_search.h"
#include "formula/formula_state.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/panel_handles.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Rewrites the first line of each series of one parity with `edit` of its label.
template <class Edit>
void edit_first_lines(int parity, Edit edit)
{
    const int panel = kendrick_list_panel;
    if (!loaded(panel))
        return;
    // The parity picks the list that f.record indexes, so the edit sees the record behind that
    // line.
    const KendrickList& list = parity != 0 ? odd_kendrick : even_kendrick;
    for (const SeriesFirstLine& f :
         series_first_lines(odd_kendrick, even_kendrick, kendrick_record_lines())) {
        if (f.parity != parity)
            continue;
        std::string label;
        // A line whose label cannot be read keeps its label unchanged.
        if (get_list_label(panel, KENDRICK_NUMBER, f.line, label) < 0)
            continue;
        // The line keeps its value: the peak row that the calibration commands read.
        set_list_label(panel, KENDRICK_NUMBER, f.line,
                       edit(label, list.array[static_cast<size_t>(f.record)]));
    }
}

// The ppm tolerance the marks are judged by: the batch calculator's when it is loaded, else
// the single calculator's (its Update runs alone), else the search's start value.
double mark_tolerance()
{
    double ppm = FormulaSearchSettings{}.mass_accuracy;
    if (loaded(molecal_panel))
        get_ctrl_val(molecal_panel, MOLECAL_MASS_ACCURACY, ppm);
    else if (loaded(molecaluno_panel))
        get_ctrl_val(molecaluno_panel, MOLECALUNO_MASS_ACCURACY, ppm);
    return ppm;
}

void mark_cell(int page, int column, int row, int color)
{
    set_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_COLOR, color);
    set_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_BOLD, 1);
}

void clear_mark(int page, int column, int row)
{
    // Only a cell that is already bold is reset, so cells that were never marked get no writes.
    int bold = 0;
    get_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_BOLD, bold);
    if (!bold)
        return;
    set_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_COLOR, kBlack);
    set_table_cell_attr(page, KENDRICK2_TABLE, column, row, ATTR_TEXT_BOLD, 0);
}

}  // namespace

void display_formula(int verbose_timing, double start)
{
    auto add = [](const std::string& label, const KendrickRecord& r) {
        return formula_label(label, r.formula);
    };
    // Odd lines are edited before even lines, and the timing lines report each parity separately.
    edit_first_lines(1, add);
    if (verbose_timing)
        console_printf("display_formula odds done = %f.\n", Timer() - start);
    edit_first_lines(0, add);
    if (verbose_timing)
        console_printf("display_formula evens done = %f.\n", Timer() - start);

    const int page = petro_table_page;
    if (!loaded(page))
        return;
    const FormulaColumns c = formula_columns(odd_kendrick, even_kendrick);
    // The table stays hidden while its columns are written and is shown again after the last
    // write.
    set_ctrl_attr(page, KENDRICK2_TABLE, ATTR_VISIBLE, 0);
    // An empty column from formula_columns leaves the table's existing cells in that column as
    // they are.
    if (!c.dbe.empty())
        set_table_column_values(page, KENDRICK2_TABLE, kDbeColumn, 1, c.dbe);
    if (!c.class_text.empty()) {
        set_table_column_texts(page, KENDRICK2_TABLE, kClassColumn, 1, c.class_text);
        set_table_column_texts(page, KENDRICK2_TABLE, kFormulaColumn, 1, c.formula);
    }
    set_ctrl_attr(page, KENDRICK2_TABLE, ATTR_VISIBLE, 1);
    display_panel(page);
    if (verbose_timing)
        console_printf("Kendrick2_Table done = %f.\n", Timer() - start);
}

void display_error()
{
    const int page = petro_table_page;
    if (!loaded(page))
        return;
    // The error and gap rows are 1-based rows of a table without dividers, so they index the table
    // directly here.
    const ErrorColumns c = error_columns(odd_kendrick, even_kendrick, mark_tolerance());
    if (!c.dbe.empty()) {
        set_table_column_values(page, KENDRICK2_TABLE, kDbeColumn, 1, c.dbe);
        set_table_column_texts(page, KENDRICK2_TABLE, kFormulaColumn, 1, c.formula);
        set_table_column_values(page, KENDRICK2_TABLE, kPpmColumn, 1, c.ppm);
    }
    int rows = 0;
    get_num_table_rows(page, KENDRICK2_TABLE, rows);
    // A record assigned anew may no longer deserve the mark an earlier pass gave it.
    if (rows > 0)
        for (int column : {kPpmColumn, kFormulaColumn}) {
            // The range from row 1 with -1 rows covers the whole column, and it is skipped when
            // the table is empty.
            set_table_cell_range_attr(page, KENDRICK2_TABLE, column, 1, 1, -1, ATTR_TEXT_COLOR,
                                      kBlack);
            set_table_cell_range_attr(page, KENDRICK2_TABLE, column, 1, 1, -1, ATTR_TEXT_BOLD, 0);
        }
    for (int row : c.error_rows)
        if (row <= rows)
            mark_cell(page, kPpmColumn, row, kErrorMarkColor);
    for (int row : c.gap_rows)
        if (row <= rows)
            mark_cell(page, kFormulaColumn, row, kGapMarkColor);
}

int remove_formulas_frompanel()
{
    auto strip = [](const std::string& label, const KendrickRecord&) {
        return strip_formula_label(label);
    };
    edit_first_lines(1, strip);
    edit_first_lines(0, strip);
    return 0;
}

double Calculate_RMS_Error(double* largest)
{
    const RmsError e = assignment_rms(odd_kendrick, even_kendrick);
    // ASSIGNED is written only when the petroleum panel is loaded, but the RMS is returned either
    // way.
    if (loaded(petro_panel))
        set_ctrl_val(petro_panel, PETRO_ASSIGNED, e.assigned);
    if (largest)
        *largest = e.largest;
    return e.rms;
}

void show_assignment_figures()
{
    double largest = 0, series = 0;
    const double rms = Calculate_RMS_Error(&largest);
    // The overall percentage is returned, and the percentage for series goes into `series`.
    const double all = Calculate_Percent_Assigned(&series);
    if (loaded(kendrick_list_panel)) {
        set_ctrl_val(kendrick_list_panel, KENDRICK_RMS, rms);
        set_ctrl_val(kendrick_list_panel, KENDRICK_RMS_OUTLIER, largest);
        set_ctrl_val(kendrick_list_panel, KENDRICK_PERCENT, all);
        set_ctrl_val(kendrick_list_panel, KENDRICK_PERCENT2, series);
    }
    if (loaded(petro_panel)) {
        set_ctrl_val(petro_panel, PETRO_RMS, rms);
        set_ctrl_val(petro_panel, PETRO_RMS_OUTLIER, largest);
        set_ctrl_val(petro_panel, PETRO_PERCENT, all);
        set_ctrl_val(petro_panel, PETRO_PERCENT2, series);
    }
}

void display_error2()
{
    const int page = petro_table_page;
    if (!loaded(page))
        return;
    int rows = 0;
    get_num_table_rows(page, KENDRICK2_TABLE, rows);
    const ErrorColumns c = error_columns(odd_kendrick, even_kendrick, mark_tolerance());
    const std::set<int> errors(c.error_rows.begin(), c.error_rows.end());
    const std::set<int> gaps(c.gap_rows.begin(), c.gap_rows.end());
    // k follows the column order of error_columns: odd records first, then even, so the first even
    // record has k equal to the odd count.
    size_t k = 0;  // the record's row without dividers, 0-based
    for (int parity : {1, 0}) {
        const KendrickList& list = parity != 0 ? odd_kendrick : even_kendrick;
        for (int i = 0; i < list.count; ++i, ++k) {
            const int row =
                divided_table_row(odd_kendrick, parity, i, list.array[static_cast<size_t>(i)]);
            // A skipped record still advances k through the loop's increment, which keeps later
            // records matched to their own column entries.
            if (row < 1 || row > rows)
                continue;
            set_table_cell_val(page, KENDRICK2_TABLE, kDbeColumn, row, c.dbe[k]);
            set_table_cell_val(page, KENDRICK2_TABLE, kFormulaColumn, row, c.formula[k]);
            set_table_cell_val(page, KENDRICK2_TABLE, kPpmColumn, row, c.ppm[k]);
            // Marks from an earlier pass are cleared before the new verdict, so a record that now
            // passes loses its mark.
            clear_mark(page, kPpmColumn, row);
            clear_mark(page, kFormulaColumn, row);
            // The marks are looked up by the row without dividers, while the cells are written at
            // the divided row. For example, odd record 0 has plain row 1 even when it sits below a
            // divider.
            const int plain_row = static_cast<int>(k) + 1;
            if (errors.count(plain_row))
                mark_cell(page, kPpmColumn, row, kErrorMarkColor);
            if (gaps.count(plain_row))
                mark_cell(page, kFormulaColumn, row, kGapMarkColor);
        }
    }
}

int GetBlankLines(int count)
{
    if (!loaded(kendrick_list_panel))
        return 0;
    // The blank lines are counted over the labels of the whole list, limited to the first `count`.
    return count_blank_lines(list_labels(kendrick_list_panel, KENDRICK_NUMBER), count);
}

int QuitCallback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    // The isotope calculator's handle is discarded before the user interface ends.
    discard_closed_panel(panel, isotope_calculator_panel);
    QuitUserInterface(0);
    return 0;
}

void register_assignment_callbacks() { register_panel_callback("QuitCallback", QuitCallback); }
