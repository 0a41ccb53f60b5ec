#include "formula/ui/assignment_pass.h"

#include "formula/formula_state.h"
#include "formula/ui/assignment_panels.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/panel_handles.h"
#include "panels/FormulaCalculator.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/timing.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

namespace {

// The divider between the blocks, and where it goes.
constexpr int kDividerHeight = 12;
constexpr int kDividerColor = 0x000000;

void set_visible(int panel, int control, bool on)
{
    if (loaded(panel))
        set_ctrl_attr(panel, control, ATTR_VISIBLE, on ? 1 : 0);
}

// A row whose first cell is black is the divider (record rows keep the table's colours).
bool is_divider_row(int panel, int control, int row)
{
    int rows = 0;
    if (get_num_table_rows(panel, control, rows) < 0 || row < 1 || row > rows)
        return false;
    int color = -1;
    return get_table_cell_attr(panel, control, 1, row, ATTR_TEXT_BGCOLOR, color) >= 0 &&
           color == kDividerColor;
}

// The spectrum the lists were built from, when it is the current one: the noise around a
// member comes from its data.
const ScanParams* analysed_spectrum()
{
    const auto& hook = peak_panel_hooks().current;
    if (!hook)
        return nullptr;
    const PeakCurrentSpectrum current = hook();
    if (!current.spectrum || current.spectrum != kendrick_source)
        return nullptr;
    return current.spectrum;
}

// The end of every pass: the figures on both panels, the list and table rewritten between the
// dividers, the result controls shown.
void finish_pass()
{
    if (loaded(peaklist2_panel))
        set_active_panel(peaklist2_panel);
    show_assignment_figures();
    hide_if_loaded(molecal_panel);
    int first = 0, row = 0;
    RemoveDividers(0, &first, &row);
    display_formula(verbose, Timer());
    display_error();
    if (loaded(petro_table_page))
        InsertDividers(0, first, row, petro_table_page, KENDRICK2_TABLE, 0);
    for (int c : {KENDRICK_CHECKFORMULA, KENDRICK_LABEL, KENDRICK_RMS, KENDRICK_RMS_OUTLIER,
                  KENDRICK_PERCENT, KENDRICK_PERCENT2})
        set_visible(kendrick_list_panel, c, true);
    for (int c : {PETRO_CHECKFORMULA, PETRO_FIXNOHITMAN, PETRO_FIXNOHITAUTO, PETRO_MINLIMIT,
                  PETRO_LABEL, PETRO_RMS, PETRO_RMS_OUTLIER, PETRO_PERCENT, PETRO_PERCENT2,
                  PETRO_PROCESS, PETRO_MASSERROR, PETRO_SNERROR})
        set_visible(petro_panel, c, true);
    show_if_loaded(kendrick_list_panel);
    // Hidden at the start, it must come back: its table and commands have no other way back.
    show_if_loaded(petro_panel);
    if (loaded(petro_panel))
        set_active_panel(petro_panel);
}

// The user quit at the tolerance warning: the panels come back to lower the tolerance.
void back_to_the_calculator()
{
    show_if_loaded(kendrick_list_panel);
    show_if_loaded(petro_panel);
    show_if_loaded(molecal_panel);
    if (loaded(molecal_panel))
        set_active_panel(molecal_panel);
}

void save_preferences_when_asked(int panel)
{
    int save = 0;
    if (loaded(panel) && get_ctrl_val(panel, MOLECAL_SAVEELEMENTS, save) >= 0 && save)
        SetElementsPreferences(panel);
}

void start_pass()
{
    hide_if_loaded(petro_panel);
    hide_if_loaded(kendrick_list_panel);
    hide_if_loaded(molecal_panel);
}

}  // namespace

AssignmentPassSettings assignment_pass_settings()
{
    AssignmentPassSettings s;
    s.search = molecal_search_settings();
    if (loaded(molecal_panel))
        get_ctrl_val(molecal_panel, MOLECAL_ASSIGN_SN, s.assign_sn);
    if (loaded(petro_panel))
        get_ctrl_val(petro_panel, PETRO_MINLIMIT, s.min_limit);
    s.noise_spectrum = analysed_spectrum();
    // The analysed spectrum's records, current or not: the source is forgotten when it closes.
    const auto* analysed = static_cast<const ScanParams*>(kendrick_source);
    s.list_without_sn = analysed && stored_list_without_sn(*analysed);
    s.verbose = verbose;
    mass_error_ppm = s.search.mass_accuracy;
    dbe_limit = s.search.dbe;
    return s;
}

AssignmentClassCheck& assignment_class_check()
{
    static AssignmentClassCheck check;
    return check;
}

int calcform3(int go, int class_filter)
{
    if (go != 1)
        return 0;
    start_pass();
    AssignmentPassSettings s = assignment_pass_settings();
    if (class_filter && assignment_class_check()) {
        const AssignmentClassCheck check = assignment_class_check();
        s.search.class_check = [check](const std::string& class_text) {
            return check(class_text) == 1;
        };
    }
    const WaitCursor wait;
    if (full_assignment_pass(s, odd_kendrick, even_kendrick, kendrick_groups) == PassResult::quit) {
        back_to_the_calculator();
        return 0;
    }
    finish_pass();
    return 0;
}

int calcform4(int go)
{
    if (go != 1)
        return 0;
    start_pass();
    AssignmentPassSettings s = assignment_pass_settings();
    // The No-Hit pass searches without the top-down rule; it does not read it.
    s.search.topdown = 0;
    const WaitCursor wait;
    if (no_hit_assignment_pass(s, odd_kendrick, even_kendrick, kendrick_groups) ==
        PassResult::quit) {
        back_to_the_calculator();
        return 0;
    }
    finish_pass();
    return 0;
}

int RemoveDividers(int, int* first, int* row)
{
    const int divider = Odd_count + 1;
    if (first)
        *first = 0;
    if (row)
        *row = divider;
    const int page = petro_table_page;
    if (loaded(page) && is_divider_row(page, KENDRICK2_TABLE, divider))
        delete_table_rows(page, KENDRICK2_TABLE, divider, 1);
    return 0;
}

int InsertDividers(double, int, int row, int panel, int control, int)
{
    if (!loaded(panel) || row < 1 || is_divider_row(panel, control, row))
        return 0;
    int rows = 0;
    get_num_table_rows(panel, control, rows);
    if (row > rows + 1)
        return 0;
    insert_table_rows(panel, control, row > rows ? -1 : row, 1);
    set_table_cell_range_attr(panel, control, 1, row, -1, 1, ATTR_TEXT_BGCOLOR, kDividerColor);
    set_table_row_attr(panel, control, row, ATTR_HEIGHT, kDividerHeight);
    return 0;
}

int calc_form(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    save_preferences_when_asked(panel);
    calcform3(1, 0);
    return 0;
}

int calc_form_nohits(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    save_preferences_when_asked(panel);
    set_visible(panel, MOLECAL_CALC_FORM, true);
    set_visible(panel, MOLECAL_CALC_NOHITS, false);
    calcform4(1);
    return 0;
}

void register_assignment_pass_callbacks()
{
    register_ctrl_callback("calc_form", calc_form);
    register_ctrl_callback("calc_form_nohits", calc_form_nohits);
}
