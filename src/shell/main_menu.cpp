/*
 * Dispatches the main window's menu items by number through a table of handlers and fills that
 * table with the shell's own commands. MenuCallback runs the item's handler when one is set;
 * otherwise an item in the dispatched list reports that it is not available, and any other number
 * in range does nothing. The open items all lead to a file dialog parented to the calling panel or
 * to the main window. Printing the graph briefly recolours the current window for paper and puts
 * back every attribute it could read first.
 */
#include "shell/main_menu.h"

#include "datafiles/array_utils.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/base/colours.h"
#include "platform/base/popups.h"
#include "platform/base/spawn.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/stdio_window.h"
#include "platform/ui/ui.h"
#include "shell/chromatograms.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"
#include "shell/panel_snapshots.h"
#include "shell/preference_panel.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"
#include "shell/visible_trace_export.h"
#include "shell/window_layout.h"

#include <algorithm>

namespace {

// Items whose resource-file callback is MenuCallback.
const std::vector<int> kDispatched = {
    5,  6,  7,  8,  9,  10, 11, 12, 13,  14,  15,  18,  19,  20,  21,  22,  23,  44,  45,
    46, 47, 48, 51, 52, 53, 54, 55, 57,  58,  61,  62,  63,  64,  66,  68,  70,  72,  73,
    75, 89, 90, 94, 95, 96, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 112, 113, 116};

// Each "__" pair is dropped whole: the match skips its first underscore and the loop's increment
// skips the second. "Save__As" gives "SaveAs", and a single "_" stays.
std::string without_mnemonics(const std::string& label)
{
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label.compare(i, 2, "__") == 0) {
            ++i;
            continue;
        }
        shown += label[i];
    }
    return shown;
}

// Graph attributes that printing changes, as they were before.
struct SavedPrintLook {
    // Each have_ flag tells whether the matching get call succeeded; restore_look writes back only
    // the flagged values, so an attribute that could not be read is never overwritten.
    int plot_area = 0, background = 0;
    bool have_plot_area = false, have_background = false;
    // Entry c holds graph cursor c + 1, because the cursors are numbered 1 to 4.
    int cursor_colour[4] = {0, 0, 0, 0};
    bool have_cursor[4] = {false, false, false, false};
    int trace_colour = 0, trace_thickness = 1;
    bool have_trace_colour = false, have_trace_thickness = false;
    // Set by the caller, not by print_look, once it has hidden the grids; restore_look then turns
    // both axis grids back on.
    bool grid_hidden = false;
};

// A trace handle of 0 or less means no plot, so the trace colour and thickness are neither read
// nor flagged.
SavedPrintLook print_look(int panel, int graph, int trace)
{
    SavedPrintLook s;
    s.have_plot_area = graph_get_plot_area_color(panel, graph, s.plot_area) >= 0;
    s.have_background = graph_get_background_color(panel, graph, s.background) >= 0;
    for (int c = 0; c < 4; ++c)
        s.have_cursor[c] = graph_get_cursor_color(panel, graph, c + 1, s.cursor_colour[c]) >= 0;
    if (trace > 0) {
        s.have_trace_colour = graph_get_plot_color(panel, graph, trace, s.trace_colour) >= 0;
        s.have_trace_thickness =
            graph_get_plot_thickness(panel, graph, trace, s.trace_thickness) >= 0;
    }
    return s;
}

// The grids are switched on rather than set to a read value, because they were hidden only while
// the grid preference was on.
void restore_look(int panel, int graph, int trace, const SavedPrintLook& s)
{
    if (s.grid_hidden) {
        graph_set_grid(panel, graph, GRAPH_X_AXIS, true);
        graph_set_grid(panel, graph, GRAPH_Y_AXIS, true);
    }
    if (s.have_plot_area)
        graph_set_plot_area_color(panel, graph, s.plot_area);
    if (s.have_background)
        graph_set_background_color(panel, graph, s.background);
    for (int c = 0; c < 4; ++c)
        if (s.have_cursor[c])
            graph_set_cursor_color(panel, graph, c + 1, s.cursor_colour[c]);
    if (s.have_trace_colour)
        graph_set_plot_color(panel, graph, trace, s.trace_colour);
    if (s.have_trace_thickness)
        graph_set_plot_thickness(panel, graph, trace, s.trace_thickness);
}

// A negative panel means the call came without one, so the dialog hangs under the main window.
void open_with(const OpenerSpec& (*opener)(), int panel)
{
    open_spectrum_dialog(opener(), panel >= 0 ? panel : parent_panel);
}

// Each write replaces any earlier row for that item, so subsystems that register later can still
// override these rows.
void install_shell_items()
{
    auto& h = main_menu_handlers();
    h[PARENTMENU_FILE_OPEN_TAVIX] = [](int, int, void*, int panel) {
        open_with(tavix_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_HALVORANDUAL] = [](int, int, void*, int panel) {
        open_double_tavix_dialog(panel >= 0 ? panel : parent_panel);
    };
    h[PARENTMENU_FILE_OPEN_ODYSSEY] = [](int, int, void*, int panel) {
        open_with(odyssey_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_BRUKER] = [](int, int, void*, int panel) {
        open_with(bruker_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_XCALIBUR] = [](int, int, void*, int panel) {
        open_with(xcalibur_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_TIRSEL] = [](int, int, void*, int panel) {
        open_with(tirsel_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_QIV] = [](int, int, void*, int panel) { open_with(qiv_opener, panel); };
    h[PARENTMENU_FILE_OPEN_TAVIX_PEAK] = [](int, int, void*, int panel) {
        open_with(tavix_peak_list_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_PELWICK] = [](int, int, void*, int panel) {
        open_with(pelwick_opener, panel);
    };
    h[PARENTMENU_FILE_OPEN_TAVIX_LCMS] = [](int, int, void*, int panel) {
        open_lcms_series_dialog(source_tavix, panel >= 0 ? panel : parent_panel);
    };
    h[PARENTMENU_FILE_OPEN_ODYS_LCMS] = [](int, int, void*, int panel) {
        open_lcms_series_dialog(source_odyssey, panel >= 0 ? panel : parent_panel);
    };

    h[PARENTMENU_FILE_CLOSE] = [](int, int, void*, int) { Close_Active_Spectrum(); };
    h[PARENTMENU_FILE_PRINT] = [](int, int, void*, int) { tool_command(); };
    h[PARENTMENU_FILE_PRINT_HIRES] = [](int, int, void*, int) { print_graph_command(); };
    h[PARENTMENU_FILE_PREFERENCE] = [](int, int, void*, int) { open_preference_panel(); };
    // Quitting is refused while a long run is going on.
    h[PARENTMENU_FILE_EXIT] = [](int, int, void*, int) {
        if (!refuse_during_long_run())
            QuitUserInterface(kQuitNormal);
    };
    // Saves the current record's data, or shows the no-spectrum message when there is none.
    h[PARENTMENU_PLOT] = [](int, int, void*, int) {
        if (needs_spectrum())
            Save_Data(current_record());
    };
    // Both page-layout items show the same layout panel.
    const MainMenuHandler show_layout_panel = [](int, int, void*, int) {
        display_panel(page_layout_panel_handle());
    };
    h[PARENTMENU_VIEW_PAGE] = show_layout_panel;
    h[PARENTMENU_VIEW_PAGE_CUSTOM] = show_layout_panel;
    // With no active spectrum the user is told to choose one; with one, the item still only
    // reports that it is not available.
    h[PARENTMENU_VIEW_SCRIPT] = [](int menubar, int item, void* data, int panel) {
        if (active_panel < 0) {
            MessagePopup("No current spectrum chosen", "Please open and choose the spectrum which "
                                                       "you want to view the experimental script");
            return;
        }
        menu_item_not_available(menubar, item, data, panel);
    };
    h[PARENTMENU_PROCESS_OPTIONS] = [](int, int, void*, int) { process_options_command(); };
    h[PARENTMENU_PROCESS_ZEROOUT] = [](int, int, void*, int) { zero_out_command(); };
    h[PARENTMENU_PROCESS_PROCESS] = [](int, int, void*, int) { process_current_spectrum(); };
    h[PARENTMENU_HELP_ABOUT] = [](int, int, void*, int) { about_command(); };
}

}  // namespace

std::map<int, MainMenuHandler>& main_menu_handlers()
{
    // A function-local static, so the table exists before the first handler is written, whatever
    // order start-up runs in.
    static std::map<int, MainMenuHandler> handlers;
    return handlers;
}

const std::vector<int>& main_menu_dispatched_items() { return kDispatched; }

MainMenuHooks& main_menu_hooks()
{
    static MainMenuHooks hooks;
    return hooks;
}

// The label is quoted in the message, for example "\"Zero Out\"".
void command_not_available(const std::string& label) { NotAvailableYetPopup("\"" + label + "\""); }

// The label comes from the bar itself. When it cannot be read or is empty it becomes "Menu item
// N", so item 57 reads "Menu item 57". Mnemonic marks are stripped in both cases.
void menu_item_not_available(int menubar, int item, void*, int)
{
    std::string label;
    if (get_menu_bar_attr(menubar, item, ATTR_ITEM_NAME, label) < 0 || label.empty())
        label = "Menu item " + std::to_string(item);
    command_not_available(without_mnemonics(label));
}

bool needs_spectrum()
{
    if (current_record())
        return true;
    MessagePopup("Operator Error", "No Spectrum Chosen");
    return false;
}

// Numbers outside 5..116 are ignored. A row holding an empty std::function counts as no handler.
void MenuCallback(int menubar, int item, void* callback_data, int panel)
{
    if (item < kFirstMainMenuItem || item > kLastMainMenuItem)
        return;
    auto& handlers = main_menu_handlers();
    if (auto it = handlers.find(item); it != handlers.end() && it->second) {
        it->second(menubar, item, callback_data, panel);
        return;
    }
    if (std::find(kDispatched.begin(), kDispatched.end(), item) != kDispatched.end())
        menu_item_not_available(menubar, item, callback_data, panel);
}

void StdioWindow_callback(int, int, void*, int) { set_stdio_window_visible(true); }

// The catch-all for items whose own callback is not built is set before the shell's rows, and the
// layout and snapshot callbacks follow them.
void register_main_menu()
{
    register_menu_callback("MenuCallback", MenuCallback);
    register_menu_callback("StdioWindow_callback", StdioWindow_callback);
    set_unbound_menu_callback(menu_item_not_available);
    install_shell_items();
    register_window_layout_callbacks();
    register_snapshot_callbacks();
}

// In order: a spectrum must be chosen, its entry must not be claimed, it must be time-domain data,
// and it must be shown by data point. The x positions of cursors 1 and 2 are then the bounds
// passed to Zeroout, in whatever order the cursors sit.
void zero_out_command()
{
    if (!needs_spectrum() || refuse_claimed_entry(active_panel))
        return;
    DataRecord& rec = panels[active_panel];
    if (rec.spectrum.domain != domain_transient) {
        MessagePopup("Operator Error", "Zero Out Only Allowed\n for Time Domain Data");
        return;
    }
    if (rec.axis_mode != AXIS_POINT) {
        MessagePopup("Operator Error", "Zero Out Only Allowed\n for Data Point Display");
        return;
    }
    // A single y takes both cursor heights, because only the x values are used.
    double x1 = 0, x2 = 0, y = 0;
    if (graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 1, x1, y) < 0 ||
        graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 2, x2, y) < 0) {
        MessagePopup("Operator Error", "The cursors of the graph could not be read.");
        return;
    }
    WaitCursor wait;
    // The transient is changed in place, and Update_Display then redraws it.
    Zeroout(&rec.spectrum, x1, x2);
    Update_Display(&rec);
}

// Hides the window, saves its look, and sets a print look: grids off when the grid preference is
// on, readable cursors transparent, the trace black, and the plot area and background white. It
// then prints and always restores and reshows the window.
void print_graph_command()
{
    if (!current_record()) {
        MessagePopup("Printing Error", "No file is currently opened.");
        return;
    }
    DataRecord& rec = panels[active_panel];
    const int win = rec.graph_panel;
    const int graph = PLOTPANEL_GRAPH;
    int status = 0;
    {
        WaitCursor wait;
        hide_panel(win);
        SavedPrintLook saved = print_look(win, graph, rec.plot_handle);
        if (shell_settings.pref.grid) {
            graph_set_grid(win, graph, GRAPH_X_AXIS, false);
            graph_set_grid(win, graph, GRAPH_Y_AXIS, false);
            saved.grid_hidden = true;
        }
        // Only a cursor whose colour was read is made transparent, so every hidden cursor can be
        // coloured back.
        for (int c = 1; c <= 4; ++c)
            if (saved.have_cursor[c - 1])
                graph_set_cursor_color(win, graph, c, GRAPH_TRANSPARENT);
        if (rec.plot_handle > 0)
            graph_set_plot_color(win, graph, rec.plot_handle, kBlack);
        graph_set_plot_area_color(win, graph, kWhite);
        graph_set_background_color(win, graph, kWhite);

        auto& print = main_menu_hooks().print_graph;
        // A test hook replaces the real print; a negative status means failure.
        status = print ? print(win, graph) : PrintCtrl(win, graph, "", PRINT_SCALE_TO_FIT, 1);

        // Whatever became of the printout, the window looks as it did.
        restore_look(win, graph, rec.plot_handle, saved);
        display_panel(win);
    }
    // The message comes after the block closes, so the window is already back on screen and the
    // wait guard is gone.
    if (status < 0)
        MessagePopup("Printing Error", "The graph could not be printed.");
}

// Nothing starts unless the user confirms and a tool path is set. The tool is started without
// waiting, through the hook when one is set.
void tool_command()
{
    if (!ConfirmPopup("Print",
                      "TAVIX analysis use curvedit to export spectrum.Just select Edit | Paste in "
                      "curvedit and the "
                      "spectrum will be transfered.\n\nDo you want to lanch curvedit now?"))
        return;
    const std::string& tool = shell_settings.tool_path;
    if (tool.empty()) {
        MessagePopup("Export to CurvEdit", "No plotting tool is set (TOOL in the preferences).");
        return;
    }
    int st = 0;
    if (auto& launch = main_menu_hooks().launch_tool; launch)
        st = launch(tool);
    else {
        SpawnOptions opt;
        opt.wait = false;
        st = launch_program(tool, {}, opt);
    }
    if (st < 0)
        MessagePopup("Export to CurvEdit", "The plotting tool could not be started:\n" + tool);
}

void about_command()
{
    // The title panel is loaded only while no valid handle is held, and later calls show the same
    // panel.
    if (!is_panel_handle(title_panel))
        title_panel = load_panel(0, "dadereri.uir", TITLE);
    display_panel(title_panel);
}
