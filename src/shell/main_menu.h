// The main window's menu bar PARENTMENU: `MenuCallback` dispatches its items by number through
// a table of handlers. The shell fills the rows of its own commands; the subsystems above it
// (peaks, deconvolution, acquisition viewer, ...) add theirs at start-up. An item of the bar
// that has no handler yet tells the user it is not available in this version.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// First and last item number that MenuCallback answers; others do nothing.
inline constexpr int kFirstMainMenuItem = 5;
inline constexpr int kLastMainMenuItem = 116;

using MainMenuHandler = std::function<void(int menubar, int item, void* callback_data, int panel)>;

// Handlers by item number. Writing a row replaces the previous handler of that item.
std::map<int, MainMenuHandler>& main_menu_handlers();

// The items of the bar that go to MenuCallback: with no handler they are "not available yet",
// every other number in 5..116 (submenus, separators, items with their own callbacks) does
// nothing.
const std::vector<int>& main_menu_dispatched_items();

// The callback of the bar (resource name "MenuCallback"). Other code calls it directly too:
// 64 closes the current spectrum, 96 processes it, 98/99 open the search options / search.
void MenuCallback(int menubar, int item, void* callback_data, int panel);
// View > Standard I/O Window: shows the window of diagnostic lines and notices.
void StdioWindow_callback(int menubar, int item, void* callback_data, int panel);

// Tells the user that the item (its label read from the bar, mnemonic marks removed) is not
// available yet. Also the callback of items whose own callback is not built yet.
void menu_item_not_available(int menubar, int item, void* callback_data, int panel);
// The same message for a named command.
void command_not_available(const std::string& label);

// With no current spectrum: "Operator Error" / "No Spectrum Chosen" and false.
bool needs_spectrum();

// Ways out of the program that tests replace. Empty members use the real ones.
struct MainMenuHooks {
    // Prints a graph control (PrintCtrl with no file name, scaled to fit, with the print
    // dialog): an ImageStatus.
    std::function<int(int panel, int control)> print_graph;
    // Starts an outside program without waiting: 0, or negative when it could not start.
    std::function<int(const std::string& program)> launch_tool;
};
MainMenuHooks& main_menu_hooks();

// Registers MenuCallback by its resource name, the reporting of unbound items, and the
// handlers of the shell's own items. Call once at start-up, before the subsystems add theirs.
void register_main_menu();

// The shell's own commands, callable directly.
void zero_out_command();     // item 95
void print_graph_command();  // item 68
void tool_command();         // item 66
void about_command();        // item 116
