#include "formula/ui/calculator_panels.h"

#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/panel_handles.h"
#include "formula/ui/petro_panel.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// One row of the element preferences: the control on each calculator (0: not on that one) and
// the field of the preference pages. Only the tolerance is a real number.
struct PreferenceRow {
    int batch;
    int single;
    int field;
    bool real;
    bool restored;
};

// Both pages share their field ids; the PETROUP1 names stand for either.
constexpr PreferenceRow kPreferenceRows[] = {
    {MOLECAL_C_MAX, MOLECALUNO_C_MAX, PETROUP1_C, false, true},
    {MOLECAL_H_MAX, MOLECALUNO_H_MAX, PETROUP1_H, false, true},
    {MOLECAL_N_MAX, MOLECALUNO_N_MAX, PETROUP1_N, false, true},
    {MOLECAL_O_MAX, MOLECALUNO_O_MAX, PETROUP1_O, false, true},
    {MOLECAL_S_MAX, MOLECALUNO_S_MAX, PETROUP1_S, false, true},
    {MOLECAL_P_MAX, MOLECALUNO_P_MAX, PETROUP1_P, false, true},
    {MOLECAL_USER_MAX_1, MOLECALUNO_USER_MAX_1, PETROUP1_C13, false, true},
    {MOLECAL_USER_MAX_2, MOLECALUNO_USER_MAX_2, PETROUP1_S34, false, true},
    {MOLECAL_NEG, MOLECALUNO_NEG, PETROUP1_NEG, false, true},
    {MOLECAL_NEU, MOLECALUNO_NEU, PETROUP1_NEU, false, true},
    {MOLECAL_POS, MOLECALUNO_POS, PETROUP1_POS, false, true},
    {MOLECAL_RADICALS, MOLECALUNO_RADICALS, PETROUP1_RADICALS, false, true},
    {MOLECAL_MASS_ACCURACY, MOLECALUNO_MASS_ACCURACY, PETROUP1_MASS_ACCURACY, true, true},
    {0, MOLECALUNO_PROCESS, PETROUP1_PROCESS, false, true},
    // Saved for the record, never restored: it says what the petroleum panel shows now.
    {0, MOLECALUNO_PROCESSED, PETROUP1_PROCESSED, false, false},
};
static_assert(PETROUP1_C == PETROUPDAT_C && PETROUP1_S34 == PETROUPDAT_S34 &&
              PETROUP1_NEG == PETROUPDAT_NEG && PETROUP1_POS == PETROUPDAT_POS &&
              PETROUP1_MASS_ACCURACY == PETROUPDAT_MASS_ACCURACY &&
              PETROUP1_PROCESSED == PETROUPDAT_PROCESSED);

// The calculator's preference page and which column of the rows is its own; false for any
// other panel.
bool preference_side(int panel, int& page, bool& single)
{
    if (!loaded(panel))
        return false;
    if (panel == molecal_panel) {
        page = petroup1_page;
        single = false;
    } else if (panel == molecaluno_panel) {
        page = petroupdat_page;
        single = true;
    } else {
        return false;
    }
    return loaded(page);
}

void copy_value(int from_panel, int from, int to_panel, int to, bool real)
{
    if (real) {
        double v = 0;
        if (get_ctrl_val(from_panel, from, v) >= 0)
            set_ctrl_val(to_panel, to, v);
    } else {
        int v = 0;
        if (get_ctrl_val(from_panel, from, v) >= 0)
            set_ctrl_val(to_panel, to, v);
    }
}

// The ion mode the current spectrum's trap voltage gives: positive above 0, negative at 0 and
// below. False without a current spectrum.
bool preset_positive(bool& positive)
{
    const auto& hook = peak_panel_hooks().current;
    const PeakCurrentSpectrum current = hook ? hook() : PeakCurrentSpectrum{};
    if (!current.spectrum)
        return false;
    positive = current.spectrum->trap_voltage > 0;
    return true;
}

// Loads MOLECAL afresh (an older one goes first) and presets its ion mode. False when it cannot
// be loaded.
bool load_batch_calculator(bool with_preferences)
{
    if (!reload_panel(molecal_panel, "Formula Calculator.uir", MOLECAL))
        return false;
    if (with_preferences)
        UseElementsPreferences(molecal_panel);
    // Without a current spectrum the mode the panel (or its preferences) gave stays.
    bool positive = false;
    if (preset_positive(positive)) {
        one_of_three(molecal_panel, positive ? MOLECAL_POS : MOLECAL_NEG, MOLECAL_NEG, MOLECAL_NEU,
                     MOLECAL_POS);
        if (with_preferences && loaded(petroupdat_page))
            one_of_three(petroupdat_page, positive ? PETROUPDAT_POS : PETROUPDAT_NEG,
                         PETROUPDAT_NEG, PETROUPDAT_NEU, PETROUPDAT_POS);
    }
    return true;
}

// Where the single-peak calculator stands now is where it opens next. Read when it goes, as
// well as on a move report: not every window system reports a move.
void remember_single_position(int panel)
{
    if (!loaded(panel) || panel != molecaluno_panel)
        return;
    int top = 0, left = 0;
    if (get_panel_attr(panel, ATTR_TOP, top) >= 0 && get_panel_attr(panel, ATTR_LEFT, left) >= 0) {
        molecaluno_top = top;
        molecaluno_left = left;
    }
}

// Ends the single-peak calculator as the user does: a waiting No-Hit walk stops with it.
void close_single_calculator(int panel)
{
    remember_single_position(panel);
    if (loaded(panel)) {
        hide_panel(panel);
        discard_panel(panel);
    }
    if (panel == molecaluno_panel)
        molecaluno_panel = -1;
    calc_single_done = 1;
    nohit_walk_stop = 1;
}

// The record (1-based number) and parity of the selected line of the Kendrick list; false on a
// break, the separator or without a selection.
bool record_from_list(int panel, int& number, int& parity)
{
    int index = -1;
    if (get_ctrl_index(panel, KENDRICK_NUMBER, index) < 0 || index < 0)
        return false;
    std::string label;
    get_list_label(panel, KENDRICK_NUMBER, index, label);
    double n = 0, p = 0;
    if (label.empty() || !is_kendrick_record_line(label) ||
        !kendrick_label_field(label, "p18c", n) || !kendrick_label_field(label, "p325c", p))
        return false;
    number = static_cast<int>(n);
    parity = p != 0 ? 1 : 0;
    return true;
}

double cell_number(int page, int column, int row)
{
    double v = 0;
    if (get_table_cell_val(page, KENDRICK2_TABLE, column, row, v) >= 0)
        return v;
    int i = 0;
    if (get_table_cell_val(page, KENDRICK2_TABLE, column, row, i) >= 0)
        return i;
    return 0;
}

// The record number of the processed table's row: the last record of the row's series (from
// the list's own series starts, current after any rebuild) whose m/z is the row's exactly;
// 0 when none is.
int record_from_processed_row(int page, int row, int& parity)
{
    parity = cell_number(page, 8, row) != 0 ? 1 : 0;
    const int series = static_cast<int>(cell_number(page, 11, row));
    const double mz = cell_number(page, 2, row);
    const KendrickList& list = parity ? odd_kendrick : even_kendrick;
    const auto& starts = list.series_starts;
    if (series < 0 || series >= list.series_count || size_t(series) + 1 >= starts.size())
        return 0;
    const int first = starts[size_t(series)];
    // The last series runs to the closing entry (the list's last record) inclusive.
    const int last = series + 1 == list.series_count ? starts[size_t(series) + 1]
                                                     : starts[size_t(series) + 1] - 1;
    const int end = std::min({last, list.count - 1, static_cast<int>(list.array.size()) - 1});
    int number = 0;
    for (int i = std::max(first, 0); i <= end; ++i)
        if (list.array[size_t(i)].mz == mz)
            number = i + 1;
    return number;
}

}  // namespace

void one_of_three(int panel, int pressed, int neg, int neu, int pos)
{
    for (int c : {neg, neu, pos})
        set_ctrl_val(panel, c, c == pressed ? 1 : 0);
}

int SetElementsPreferences(int panel)
{
    int page = -1;
    bool single = false;
    if (!preference_side(panel, page, single))
        return 0;
    for (const PreferenceRow& r : kPreferenceRows) {
        const int control = single ? r.single : r.batch;
        if (control)
            copy_value(panel, control, page, r.field, r.real);
    }
    return 0;
}

void UseElementsPreferences(int panel)
{
    int page = -1;
    bool single = false;
    if (!preference_side(panel, page, single))
        return;
    for (const PreferenceRow& r : kPreferenceRows) {
        const int control = single ? r.single : r.batch;
        if (control && r.restored)
            copy_value(page, r.field, panel, control, r.real);
    }
}

int formulacal_callback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (loaded(parent_panel))
        get_ctrl_val(parent_panel, PARENT_PETRO, petro_mode);
    if (!petro_mode)
        return -1;
    if (load_batch_calculator(true))
        display_panel(molecal_panel);
    return 0;
}

int batchformulacal_callback(int, int, int, void*, int, int)
{
    load_batch_calculator(false);
    return 0;
}

int molepanel_callback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    discard_closed_panel(panel, molecal_panel);
    return 1;
}

int quit_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (!ConfirmPopup("Quit TAVIX Analysis", "Are you sure to quit TAVIX Formula Calculator?"))
        return 0;
    discard_closed_panel(panel, molecal_panel);
    return 0;
}

int set_charge(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    one_of_three(panel, control, MOLECAL_NEG, MOLECAL_NEU, MOLECAL_POS);
    if (loaded(petroup1_page))
        one_of_three(petroup1_page,
                     control == MOLECAL_NEG   ? PETROUP1_NEG
                     : control == MOLECAL_NEU ? PETROUP1_NEU
                                              : PETROUP1_POS,
                     PETROUP1_NEG, PETROUP1_NEU, PETROUP1_POS);
    return 0;
}

int set_charge2(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        one_of_three(panel, control, MOLECALUNO_NEG, MOLECALUNO_NEU, MOLECALUNO_POS);
    return 0;
}

int CheckFormulaCallback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    console_print("CheckFormulaCallBack\n");
    int number = 0, parity = 0;
    if (loaded(kendrick_list_panel) && panel == kendrick_list_panel) {
        if (!record_from_list(panel, number, parity))
            return 0;
    } else if (loaded(petro_panel) && panel == petro_panel) {
        int index = -1, page = -1;
        get_ctrl_val(panel, PETRO_TAB, index);
        if (get_panel_handle_from_tab_page(panel, PETRO_TAB, index, page) < 0 || !loaded(page))
            return -5;
        int row = 0, column = 0;
        if (page == petro_table_page) {
            if (get_active_table_cell(page, KENDRICK2_TABLE, row, column) < 0)
                return 0;
            // The divider row and an empty table give 0 here: no record.
            number = static_cast<int>(cell_number(page, 1, row));
            parity = cell_number(page, 7, row) != 0 ? 1 : 0;
        } else if (page == petro_page3) {
            if (get_active_table_cell(page, KENDRICK2_TABLE, row, column) < 0)
                return 0;
            number = record_from_processed_row(page, row, parity);
        } else {
            return -5;
        }
    } else {
        return 0;
    }
    // Numbers outside the list (0 above all) would later have a record -1 written.
    const KendrickList& list = parity ? odd_kendrick : even_kendrick;
    if (number < 1 || number > list.count)
        return 0;
    remember_single_position(molecaluno_panel);
    if (open_single_calculator(parity, number - 1, 4))
        UseElementsPreferences(molecaluno_panel);
    return 0;
}

int calc_form_single(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel) || panel != molecaluno_panel)
        return 0;
    clear_list(panel, MOLECALUNO_FORMULA);
    double ppm = 0, mz = 0;
    int dbe = 0;
    get_ctrl_val(panel, MOLECALUNO_MASS_ACCURACY, ppm);
    get_ctrl_val(panel, MOLECALUNO_DBE, dbe);
    get_ctrl_val(panel, MOLECALUNO_MZ, mz);
    const int positive = ctrl_int(panel, MOLECALUNO_POS);
    const int save = ctrl_int(panel, MOLECALUNO_SAVEELEMENTS);
    const int quick = ctrl_int(panel, MOLECALUNO_QUICK);
    dbe_limit = std::max(dbe_limit, dbe);
    int hits = 0;
    {
        const WaitCursor wait;
        if (save)
            SetElementsPreferences(panel);
        hits = find_masses_single(mz, ppm, 10000, 10000, positive, -1,
                                  ctrl_int(panel, MOLECALUNO_ODDEVEN),
                                  ctrl_int(panel, MOLECALUNO_KENINDEX), 0);
        // The search may have been quit with the panel closed by the program meanwhile.
        if (!loaded(molecaluno_panel))
            return 0;
        single_list_sorted = hits > 0 && ctrl_int(panel, MOLECALUNO_SORT) ? 1 : 0;
        if (!quick) {
            if (hits > 0)
                set_ctrl_attr(panel, MOLECALUNO_UPDATE_KENDRICK, ATTR_VISIBLE, 1);
            set_ctrl_attr(panel, MOLECALUNO_ASSIGN_NOHIT, ATTR_VISIBLE, 1);
        } else {
            set_ctrl_attr(panel, MOLECALUNO_RECAL, ATTR_VISIBLE, 1);
            set_ctrl_attr(panel, MOLECALUNO_UPMASS, ATTR_VISIBLE, 1);
        }
    }
    return 0;
}

int Close_calc_form_single(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (loaded(panel) && ctrl_int(panel, MOLECALUNO_SAVEELEMENTS))
        SetElementsPreferences(panel);
    close_single_calculator(panel);
    return 0;
}

int molepanel_single_callback(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE) {
        close_single_calculator(panel);
        return 1;
    }
    if (event == EVENT_PANEL_MOVE && loaded(panel)) {
        get_panel_attr(panel, ATTR_TOP, molecaluno_top);
        get_panel_attr(panel, ATTR_LEFT, molecaluno_left);
    }
    return 0;
}

int single_list_hit(int item)
{
    if (!loaded(molecaluno_panel) || item < 0)
        return -1;
    int count = 0;
    get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, count);
    if (item >= count)
        return -1;
    if (!single_list_sorted)
        return item;
    double value = 0;
    get_list_value(molecaluno_panel, MOLECALUNO_FORMULA, item, value);
    return static_cast<int>(std::lround(value));
}

void register_calculator_panel_callbacks()
{
    register_ctrl_callback("formulacal_callback", formulacal_callback);
    register_ctrl_callback("batchformulacal_callback", batchformulacal_callback);
    register_panel_callback("molepanel_callback", molepanel_callback);
    register_ctrl_callback("quit_callback", quit_callback);
    register_ctrl_callback("set_charge", set_charge);
    register_ctrl_callback("set_charge2", set_charge2);
    register_ctrl_callback("CheckFormulaCallback", CheckFormulaCallback);
    register_ctrl_callback("calc_form_single", calc_form_single);
    register_ctrl_callback("Close_calc_form_single", Close_calc_form_single);
    register_panel_callback("molepanel_single_callback", molepanel_single_callback);
}
