// Menu bars from the resource files, shown on a panel or run as pop-up menus. Items are
// addressed by (menu bar handle, item number of the resource file); submenus are items too.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Loads menu bar `bar_number` of `file` and shows it on `panel` (0: none, for a pop-up menu).
// Returns the menu bar handle (> 0) or a negative UiStatus.
int load_menu_bar(int panel, const std::string& file, int bar_number);
// The menu bar shown on a panel (0 when it has none).
int get_panel_menu_bar(int panel);
int set_panel_menu_bar(int panel, int menubar);
int discard_menu_bar(int menubar);

// ATTR_DIMMED, ATTR_CHECKED (the tick), ATTR_ITEM_NAME; `item` may be a submenu or a command on
// the bar. Dimming a top menu dims the whole menu.
int set_menu_bar_attr(int menubar, int item, int attr, int value);
int set_menu_bar_attr(int menubar, int item, int attr, const std::string& value);
int get_menu_bar_attr(int menubar, int item, int attr, int& value);
int get_menu_bar_attr(int menubar, int item, int attr, std::string& value);
bool is_menu_item(int menubar, int item);

// Inserts a command into submenu `menu` (0: on the bar) before item `before` (-1: at the end).
// Returns the new item's number (one above the largest in the bar) or a negative UiStatus.
int new_menu_item(int menubar, int menu, const std::string& label, int before, MenuCallbackPtr fn,
                  void* callback_data);
int insert_separator(int menubar, int menu, int before);
// Removes an item (a submenu with everything in it).
int discard_menu_item(int menubar, int item);

int install_menu_callback(int menubar, int item, MenuCallbackPtr fn, void* callback_data);
// Calls the item's callback as if the user chose it; `panel` is passed on.
int call_menu_callback(int menubar, int item, int panel);

// Runs submenu `menu` of the bar (0: the whole bar) as a pop-up menu at (top, left) of `panel`
// (screen position when panel is 0). The chosen item's callback runs; returns the chosen item's
// number, 0 when nothing was chosen.
int run_popup_menu(int menubar, int menu, int panel, int top, int left);
