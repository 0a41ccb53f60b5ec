#include "shell/window_layout.h"

#include "panels/dadereri.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <algorithm>
#include <vector>

namespace {

int panel_measure(int panel, int attr)
{
    int v = 0;
    return get_panel_attr(panel, attr, v) < 0 ? 0 : v;
}

// The lowest edge of the panel's own controls along its top (the main window's "Petroleum
// mode" box and JPEG button), 0 when they are all hidden.
int controls_bottom(int panel)
{
    int bottom = 0;
    for (int control : {PARENT_PETRO, PARENT_JPEG}) {
        int visible = 0, top = 0, height = 0;
        if (get_ctrl_attr(panel, control, ATTR_VISIBLE, visible) < 0 || !visible)
            continue;
        get_ctrl_attr(panel, control, ATTR_TOP, top);
        get_ctrl_attr(panel, control, ATTR_HEIGHT, height);
        bottom = std::max(bottom, top + height + 2);
    }
    return bottom;
}

template <int Rows, int Columns>
void grid_callback(int, int, void*, int)
{
    SetPanelLayout(Rows, Columns);
}

struct FixedGrid {
    int control, rows, columns;
};
constexpr FixedGrid kPanelGrids[] = {
    {PAGELAYOUT_FOURBYTHREE, 4, 3},  {PAGELAYOUT_FOURBYTWO, 4, 2},  {PAGELAYOUT_FOURBYONE, 4, 1},
    {PAGELAYOUT_THREEBYTHREE, 3, 3}, {PAGELAYOUT_THREEBYTWO, 3, 2}, {PAGELAYOUT_THREEBYONE, 3, 1},
    {PAGELAYOUT_ONEBYTHREE, 1, 3},   {PAGELAYOUT_ONEBYTWO, 1, 2},   {PAGELAYOUT_ONEBYONE, 1, 1},
    {PAGELAYOUT_TWOBYTHREE, 2, 3},   {PAGELAYOUT_TWOBYTWO, 2, 2},   {PAGELAYOUT_TWOBYONE, 2, 1},
};

}  // namespace

int page_layout_panel_handle() { return panel_handle("dadereri.uir", PAGELAYOUT); }

int SetPanelLayout(int rows, int columns)
{
    const int current = active_panel;
    if (record_in_use(current) && rows >= 1 && columns >= 1) {
        const int model = panels[current].graph_panel;
        const int area = get_panel_parent(model);
        // Child windows are placed in their parent's client area; a cell is a window's outer size.
        // The main window's own controls along its top stay clear of the cells.
        const int area_top = area == parent_panel ? controls_bottom(area) : 0;
        const int area_height = panel_measure(area, ATTR_HEIGHT) - area_top;
        const int area_width = panel_measure(area, ATTR_WIDTH);
        const int frame = panel_measure(model, ATTR_FRAME_THICKNESS);
        const int top_decoration =
            panel_measure(model, ATTR_TITLEBAR_THICKNESS) + panel_measure(model, ATTR_MENU_HEIGHT);
        const int cell_height = area_height / rows;
        const int cell_width = area_width / columns;
        const int h = std::max(1, cell_height - top_decoration - 2 * frame);
        const int w = std::max(1, cell_width - 2 * frame);
        // The cells go to the windows in index order, the current one always among them: the
        // user works in it, and left outside the cells at their size its readouts could lie
        // beyond the main window.
        std::vector<bool> in_cell(std::size(panels), false);
        in_cell[static_cast<std::size_t>(current)] = true;
        for (std::size_t i = 0, others = 0; i < std::size(panels); ++i)
            if (panels[i].in_use && static_cast<int>(i) != current &&
                static_cast<int>(++others) < rows * columns)
                in_cell[i] = true;
        int placed = 0;
        for (std::size_t i = 0; i < std::size(panels); ++i) {
            const DataRecord& entry = panels[i];
            if (!entry.in_use)
                continue;
            const int win = entry.graph_panel;
            set_panel_size(win, h, w);
            if (in_cell[i])
                set_panel_pos(win, area_top + (placed % rows) * cell_height,
                              (placed / rows) * cell_width);
            call_panel_callback(win, EVENT_PANEL_SIZE, 0, 0);
            if (in_cell[i]) {
                set_active_panel(win);
                ProcessSystemEvents();
                ++placed;
            }
        }
    }
    // Focus events of the placed windows have made them current in turn. The current entry's
    // window comes to the front again: one left beyond the grid would otherwise stay behind the
    // placed ones while the menu acts on it.
    set_active_entry(record_in_use(current) ? current : -1);
    if (record_in_use(current)) {
        set_active_panel(panels[current].graph_panel);
        ProcessSystemEvents();
        set_active_entry(current);
    }
    hide_panel(page_layout_panel_handle());
    return 0;
}

int PanelLayout_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == PAGELAYOUT_CLOSE) {
        hide_panel(panel);
        return 0;
    }
    if (control == PAGELAYOUT_CUSTOM) {
        int rows = 1, columns = 1;
        get_ctrl_val(panel, PAGELAYOUT_ROWS, rows);
        get_ctrl_val(panel, PAGELAYOUT_COLUMNS, columns);
        SetPanelLayout(rows, columns);
        return 0;
    }
    for (const FixedGrid& g : kPanelGrids)
        if (g.control == control)
            SetPanelLayout(g.rows, g.columns);
    return 0;
}

int Panel_callback(int panel, int event, void*, int, int)
{
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

void OneByOne_callback(int m, int i, void* d, int p) { grid_callback<1, 1>(m, i, d, p); }
void OneByTwo_callback(int m, int i, void* d, int p) { grid_callback<1, 2>(m, i, d, p); }
void OneByThree_callback(int m, int i, void* d, int p) { grid_callback<1, 3>(m, i, d, p); }
void TwoByOne_callback(int m, int i, void* d, int p) { grid_callback<2, 1>(m, i, d, p); }
void TwoByTwo_callback(int m, int i, void* d, int p) { grid_callback<2, 2>(m, i, d, p); }
void TwoByThree_callback(int m, int i, void* d, int p) { grid_callback<2, 3>(m, i, d, p); }
void ThreeByOne_callback(int m, int i, void* d, int p) { grid_callback<3, 1>(m, i, d, p); }
void ThreeByTwo_callback(int m, int i, void* d, int p) { grid_callback<3, 2>(m, i, d, p); }
void ThreeByThree_callback(int m, int i, void* d, int p) { grid_callback<3, 3>(m, i, d, p); }
void FourByOne_callback(int m, int i, void* d, int p) { grid_callback<4, 1>(m, i, d, p); }
void FourByTwo_callback(int m, int i, void* d, int p) { grid_callback<4, 2>(m, i, d, p); }
void FourByThree_callback(int m, int i, void* d, int p) { grid_callback<4, 3>(m, i, d, p); }

void register_window_layout_callbacks()
{
    register_menu_callback("OneByOne_callback", OneByOne_callback);
    register_menu_callback("OneByTwo_callback", OneByTwo_callback);
    register_menu_callback("OneByThree_callback", OneByThree_callback);
    register_menu_callback("TwoByOne_callback", TwoByOne_callback);
    register_menu_callback("TwoByTwo_callback", TwoByTwo_callback);
    register_menu_callback("TwoByThree_callback", TwoByThree_callback);
    register_menu_callback("ThreeByOne_callback", ThreeByOne_callback);
    register_menu_callback("ThreeByTwo_callback", ThreeByTwo_callback);
    register_menu_callback("ThreeByThree_callback", ThreeByThree_callback);
    register_menu_callback("FourByOne_callback", FourByOne_callback);
    register_menu_callback("FourByTwo_callback", FourByTwo_callback);
    register_menu_callback("FourByThree_callback", FourByThree_callback);
    register_ctrl_callback("PanelLayout_callback", PanelLayout_callback);
    register_panel_callback("Panel_callback", Panel_callback);
}
