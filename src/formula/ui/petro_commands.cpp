#include "formula/ui/petro_commands.h"

#include "formula/formula_state.h"
#include "formula/nohit_fix.h"
#include "formula/ui/assignment_panels.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/panel_handles.h"
#include "formula/ui/petro_panel.h"
#include "formula/ui/petro_process.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "peaks/peaks_state.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/timing.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <cmath>
#include <vector>

namespace {

void set_petro_ctrl(int control, int attr, int value)
{
    if (loaded(petro_panel))
        set_ctrl_attr(petro_panel, control, attr, value);
}

// Tab pages 0 to 3: the carbon-number, class, DBE and processed tables.
void show_petro_pages(bool on)
{
    for (int page : {carbon_page, class_page, dbe_page, petro_page3})
        if (loaded(page))
            set_panel_attr(page, ATTR_VISIBLE, on ? 1 : 0);
}

// The walk's cells: a number cell, 0 when it holds none.
double table_number(int panel, int control, int column, int row)
{
    double v = 0;
    if (get_table_cell_val(panel, control, column, row, v) >= 0 && std::isfinite(v))
        return v;
    return 0;
}

// The walk can only go on while its table and the lists it indexes are there.
bool walk_target_present()
{
    return loaded(petro_panel) && loaded(petro_table_page) && Odd_count + Even_count > 0;
}

// The Kendrick table rewritten from the lists: without its divider while the formula columns
// are written, the formulas of the list lines replaced. `announce` prints each step.
void rewrite_kendrick_table(bool announce)
{
    auto step = [announce](const char* line) {
        if (announce)
            console_print(line);
    };
    int first = 0, row = 0;
    RemoveDividers(0, &first, &row);
    remove_formulas_frompanel();
    step("Cleared remove formulas from panel.\n");
    display_formula(verbose, Timer());
    step("Cleared display formulas.\n");
    display_error();
    step("Cleared display errors.\n");
    if (loaded(petro_table_page))
        InsertDividers(0, first, row, petro_table_page, KENDRICK2_TABLE, 0);
    step("Cleared insert dividers.\n");
}

// The petroleum tables no longer match the lists: they are emptied (and the eye chart drawn
// from them hidden) until Process builds them again, which runs at once with `process`.
void clear_processed_tables(bool pages_visible, bool process)
{
    if (loaded(eye_chart_panel))
        hide_panel(eye_chart_panel);
    const std::pair<int, int> tables[] = {{petro_page3, PROCESSED_TABLE},
                                          {carbon_page, CARBONNUM_TABLE},
                                          {dbe_page, DBENUM_TABLE},
                                          {class_page, CLASS_TABLE}};
    for (const auto& [page, control] : tables)
        if (loaded(page))
            delete_table_rows(page, control, 1, -1);
    show_petro_pages(pages_visible);
    set_petro_ctrl(PETRO_PROCESS, ATTR_DIMMED, 0);
    set_petro_ctrl(PETRO_MAKEEYECHART, ATTR_DIMMED, 1);
    if (process && loaded(petro_panel))
        ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0);
}

// The calculator's record, when it still names one of the lists.
bool calculator_record(int panel, int& parity, int& record)
{
    parity = ctrl_int(panel, MOLECALUNO_ODDEVEN) != 0 ? 1 : 0;
    record = ctrl_int(panel, MOLECALUNO_KENINDEX);
    const KendrickList& list = parity ? odd_kendrick : even_kendrick;
    return record >= 0 && record < list.count && record < static_cast<int>(list.array.size());
}

}  // namespace

int FindNoHitSeries(int table_panel, int table_control, int* row, int minimum)
{
    const int start = row ? *row : 1;
    std::vector<double> series, dbe;
    int found = 0;
    if (loaded(table_panel) &&
        get_table_column_values(table_panel, table_control, 10, 1, -1, series) >= 0 &&
        get_table_column_values(table_panel, table_control, 11, 1, -1, dbe) >= 0)
        found = find_nohit_row(series, dbe, Odd_count + 1, start, minimum);
    if (row)
        *row = found;
    if (found == 0)
        return 1;
    set_active_table_cell(table_panel, table_control, found, 1);
    return 0;
}

void FixNoHit()
{
    const int page = petro_table_page;
    if (!loaded(page))
        return;
    int row = 0, column = 0;
    if (get_active_table_cell(page, KENDRICK2_TABLE, row, column) < 0 || row < 1)
        return;
    const int number = static_cast<int>(table_number(page, KENDRICK2_TABLE, 1, row));
    const int parity = table_number(page, KENDRICK2_TABLE, 7, row) != 0 ? 1 : 0;
    if (!open_single_calculator(parity, number - 1, 0))
        return;
    const int panel = molecaluno_panel;
    UseElementsPreferences(panel);
    set_ctrl_val(panel, MOLECALUNO_PROCESSED, 0);
    // Each step's calculator is a fresh copy: it carries the walk's HIDE, so that Update
    // brings the Kendrick list back while the walk goes on.
    set_ctrl_val(panel, MOLECALUNO_HIDE, nohit_walk_active ? 1 : 0);
    calc_form_single(panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
}

int FixNoHitManualCallback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || nohit_walk_active || !walk_target_present())
        return 0;
    nohit_walk_active = 1;
    nohit_walk_stop = 0;
    if (loaded(molecaluno_panel))
        set_ctrl_val(molecaluno_panel, MOLECALUNO_HIDE, 1);
    hide_if_loaded(petro_panel);
    hide_if_loaded(peaklist2_panel);
    set_petro_ctrl(PETRO_PROCESS, ATTR_DIMMED, 0);
    show_petro_pages(false);
    int minimum = 2;
    get_ctrl_val(petro_panel, PETRO_MINLIMIT, minimum);
    int row = 1;
    while (!nohit_walk_stop && walk_target_present()) {
        if (FindNoHitSeries(petro_table_page, KENDRICK2_TABLE, &row, minimum) != 0)
            break;
        calc_single_done = 0;
        FixNoHit();
        if (!loaded(molecaluno_panel))
            break;
        // The calculator's Update, Assign No Hit or Close ends the step; the Kendrick list's
        // Close discards the calculator and the tables without a word.
        while (!calc_single_done && !nohit_walk_stop && loaded(molecaluno_panel) &&
               walk_target_present()) {
            ProcessSystemEvents();
            Delay(0.005);
        }
        Delay(0.2);
    }
    if (loaded(molecaluno_panel)) {
        set_ctrl_val(molecaluno_panel, MOLECALUNO_HIDE, 0);
        hide_panel(molecaluno_panel);
    }
    show_if_loaded(peaklist2_panel);
    show_if_loaded(petro_panel);
    nohit_walk_active = 0;
    return 0;
}

int update_kendrick_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel) || panel != molecaluno_panel)
        return 0;
    int item = -1, parity = 0, record = 0;
    get_ctrl_index(panel, MOLECALUNO_FORMULA, item);
    const int hit = single_list_hit(item);
    // Nothing to write: no candidate chosen, or the lists were rebuilt under the calculator.
    if (hit < 0 || !calculator_record(panel, parity, record))
        return 0;
    const int hide_flag = ctrl_int(panel, MOLECALUNO_HIDE);
    hide_if_loaded(petro_panel);
    hide_if_loaded(kendrick_list_panel);
    int candidates = 0;
    get_num_list_items(panel, MOLECALUNO_FORMULA, candidates);
    double ppm = 0, mz = 0;
    get_ctrl_val(panel, MOLECALUNO_MASS_ACCURACY, ppm);
    get_ctrl_val(panel, MOLECALUNO_MZ, mz);
    const int positive = ctrl_int(panel, MOLECALUNO_POS);
    const int process = ctrl_int(panel, MOLECALUNO_PROCESS);
    const int processed = ctrl_int(panel, MOLECALUNO_PROCESSED);
    const int op_index = ctrl_int(panel, MOLECALUNO_OP_INDEX);
    clear_list(panel, MOLECALUNO_FORMULA);
    find_masses_single(mz, ppm, 10000, 10000, positive, hit, parity, record, candidates);
    if (hide_flag)
        activate_if_loaded(peaklist2_panel);
    rewrite_kendrick_table(false);
    if (processed)
        clear_processed_tables(true, process != 0);
    show_assignment_figures();
    show_if_loaded(kendrick_list_panel);
    // Outside the walk the petroleum panel comes back with the list: hidden, it had no way
    // back. The walk shows it when it ends.
    if (!hide_flag)
        show_if_loaded(petro_panel);
    activate_if_loaded(petro_panel);
    if (op_index == 4 && loaded(molecaluno_panel))
        hide_panel(molecaluno_panel);
    calc_single_done = 1;
    return 0;
}

int nohit_kendrick_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel) || panel != molecaluno_panel)
        return 0;
    activate_if_loaded(peaklist2_panel);
    int parity = 0, record = 0;
    const bool present = calculator_record(panel, parity, record);
    const int process = ctrl_int(panel, MOLECALUNO_PROCESS);
    const int processed = ctrl_int(panel, MOLECALUNO_PROCESSED);
    clear_list(panel, MOLECALUNO_FORMULA);
    if (present) {
        clear_nohit_series(parity ? odd_kendrick : even_kendrick, record);
        console_print("Cleared assigned to kendrick array.\n");
        rewrite_kendrick_table(true);
        if (processed)
            clear_processed_tables(false, process != 0);
    }
    activate_if_loaded(petro_panel);
    calc_single_done = 1;
    return 0;
}

int FixNoHitAutoCallback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The No-Hit pass runs in the batch calculator; without it the hidden panels would have
    // no way back.
    if (!loaded(molecal_panel)) {
        MessagePopup("Operator Error", "Open the Formula Calculator first.");
        return 0;
    }
    hide_if_loaded(petro_panel);
    hide_if_loaded(peaklist2_panel);
    set_petro_ctrl(PETRO_PROCESS, ATTR_DIMMED, 0);
    show_petro_pages(false);
    set_ctrl_attr(molecal_panel, MOLECAL_CALC_FORM, ATTR_VISIBLE, 0);
    set_ctrl_attr(molecal_panel, MOLECAL_CALC_NOHITS, ATTR_VISIBLE, 1);
    set_ctrl_attr(molecal_panel, MOLECAL_CONTINUE, ATTR_VISIBLE, 0);
    display_panel(molecal_panel);
    return 0;
}

int Mode_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel))
        return 0;
    static_assert(PETROUP1_NEG == PETROUPDAT_NEG && PETROUP1_NEU == PETROUPDAT_NEU &&
                  PETROUP1_POS == PETROUPDAT_POS);
    if (control != PETROUP1_NEG && control != PETROUP1_NEU && control != PETROUP1_POS)
        return 0;
    for (int c : {PETROUP1_NEG, PETROUP1_NEU, PETROUP1_POS})
        set_ctrl_val(panel, c, c == control ? 1 : 0);
    return 0;
}

int CopyDatatoExcel(int, int, int, void*, int, int) { return 0; }

int SaveProcessedtoExcel(int, int, int, void*, int, int) { return 0; }

void register_petro_command_callbacks()
{
    register_ctrl_callback("FixNoHitManualCallback", FixNoHitManualCallback);
    register_ctrl_callback("FixNoHitAutoCallback", FixNoHitAutoCallback);
    register_ctrl_callback("update_kendrick_callback", update_kendrick_callback);
    register_ctrl_callback("nohit_kendrick_callback", nohit_kendrick_callback);
    register_ctrl_callback("Mode_callback", Mode_callback);
}
