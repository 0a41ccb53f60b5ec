#include "formula/ui/petro_panel.h"

#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/panel_handles.h"
#include "formula/ui/petro_process.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kPetroWidth = 1175;
constexpr int kPetroMinHeight = 665;
// The tab control keeps these margins inside the panel; its pages' tables fill the page.
constexpr int kTabBelow = 135;
constexpr int kSmallestTabHeight = 535;
constexpr int kSmallestTableLines = 27;
constexpr int kTabSide = 50;
constexpr int kTabBar = 30;
constexpr int kTableMargin = 8;

void lay_out_petro_panel(int panel)
{
    int height = 0;
    get_panel_attr(panel, ATTR_HEIGHT, height);
    const bool smallest = height <= kPetroMinHeight;
    const int h = smallest ? kPetroMinHeight : height;
    int width = 0;
    get_panel_attr(panel, ATTR_WIDTH, width);
    if (h != height || width != kPetroWidth)
        set_panel_size(panel, h, kPetroWidth);
    // At the smallest height the tab keeps its resource size.
    const int tab_h = smallest ? kSmallestTabHeight : h - kTabBelow;
    const int tab_w = kPetroWidth - kTabSide;
    set_ctrl_attr(panel, PETRO_TAB, ATTR_HEIGHT, tab_h);
    set_ctrl_attr(panel, PETRO_TAB, ATTR_WIDTH, tab_w);
    // The tables show as many rows as the height allows; the Kendrick table, whose header may
    // take two lines, gives up rows until it fits its page, and the others show as many.
    int lines = smallest ? kSmallestTableLines : static_cast<int>((h - 139) / 19.5);
    if (loaded(petro_table_page)) {
        for (; lines > 1; --lines) {
            set_ctrl_attr(petro_table_page, KENDRICK2_TABLE, ATTR_VISIBLE_LINES, lines);
            int table_h = 0;
            get_ctrl_attr(petro_table_page, KENDRICK2_TABLE, ATTR_HEIGHT, table_h);
            if (table_h + 14 <= tab_h - kTabBar)
                break;
        }
    }
    for (int page : {carbon_page, class_page, dbe_page, petro_page3, petro_table_page}) {
        if (!loaded(page))
            continue;
        set_ctrl_attr(page, 2, ATTR_VISIBLE_LINES, lines);
        set_ctrl_attr(page, 2, ATTR_WIDTH, tab_w - 2 * kTableMargin - 2);
    }
    for (int c : {PETRO_CLOSE, PETRO_ACALIBRATE, PETRO_CALIBRATE, PETRO_SAVE, PETRO_PROCESS,
                  PETRO_FORMLA_CALCULATOR})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 35);
    for (int c : {PETRO_FIXNOHITAUTO, PETRO_FIXNOHITMAN, PETRO_CHECKFORMULA, PETRO_KILL_LABEL,
                  PETRO_LABEL, PETRO_MINLIMIT})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 72);
    for (int c : {PETRO_PERCENT2, PETRO_PERCENT, PETRO_RMS_OUTLIER, PETRO_RMS})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 68);
    // The eye-chart and error-plot buttons, Number Assigned and the PETROCHECK box keep their
    // place under the tab too, instead of floating over a taller table.
    for (int c : {PETRO_MAKEEYECHART, PETRO_SNERROR, PETRO_MASSERROR})
        set_ctrl_attr(panel, c, ATTR_TOP, h - 35);
    set_ctrl_attr(panel, PETRO_ASSIGNED, ATTR_TOP, h - 103);
    set_ctrl_attr(panel, PETRO_PETROCHECK, ATTR_TOP, h - 105);
}

}  // namespace

bool open_single_calculator(int parity, int record, int op_index)
{
    const KendrickList& list = parity != 0 ? odd_kendrick : even_kendrick;
    if (record < 0 || record >= list.count || record >= static_cast<int>(list.array.size()))
        return false;
    // Whether the petroleum tables were processed: a change must then clear them.
    int processed = 0;
    if (loaded(petro_page3))
        get_panel_attr(petro_page3, ATTR_VISIBLE, processed);
    if (!reload_panel(molecaluno_panel, "Formula Calculator2.uir", MOLECALUNO))
        return false;
    set_panel_pos(molecaluno_panel, molecaluno_top, molecaluno_left);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_PROCESSED, processed ? 1 : 0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_MZ, list.array[static_cast<size_t>(record)].mz);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_ODDEVEN, parity != 0 ? 1 : 0);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_KENINDEX, record);
    set_ctrl_val(molecaluno_panel, MOLECALUNO_OP_INDEX, op_index);
    display_panel(molecaluno_panel);
    return true;
}

int Petropanel_callback(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE) {
        // The list's Close takes both panels (and the lists, with the batch calculator open).
        if (loaded(kendrick_list_panel))
            KendrickCallback(kendrick_list_panel, KENDRICK_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        else
            close_kendrick_panels();
        return 1;
    }
    if (event != EVENT_PANEL_SIZE || !loaded(panel))
        return 0;
    static bool resizing = false;  // the size set there reports itself again
    if (resizing)
        return 0;
    resizing = true;
    lay_out_petro_panel(panel);
    resizing = false;
    return 0;
}

int petrocheck_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (loaded(parent_panel))
        get_ctrl_val(parent_panel, PARENT_PETRO, petro_mode);
    if (petro_mode)
        set_ctrl_attr(panel, PETRO_FORMLA_CALCULATOR, ATTR_VISIBLE, 1);
    return 0;
}

int SavePetroCallback(int, int, int, void*, int, int) { return 0; }

int CheckFormulaCallback2(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(kendrick_list_panel))
        return 0;
    int index = -1;
    if (get_ctrl_index(kendrick_list_panel, KENDRICK_NUMBER, index) < 0 || index < 0)
        return 0;
    std::string label;
    get_list_label(kendrick_list_panel, KENDRICK_NUMBER, index, label);
    double number = 0, parity = 0;
    // A break or the separator names no record.
    if (!is_kendrick_record_line(label) || !kendrick_label_field(label, "p18c", number) ||
        !kendrick_label_field(label, "p325c", parity))
        return 0;
    open_single_calculator(parity != 0 ? 1 : 0, static_cast<int>(number) - 1, 0);
    return 0;
}

void register_petro_panel_callbacks()
{
    register_panel_callback("Petropanel_callback", Petropanel_callback);
    register_ctrl_callback("petrocheck_callback", petrocheck_callback);
    register_ctrl_callback("SavePetroCallback", SavePetroCallback);
    register_ctrl_callback("CheckFormulaCallback2", CheckFormulaCallback2);
    register_petro_process_callbacks();
}
