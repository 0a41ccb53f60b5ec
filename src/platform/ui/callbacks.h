// Callbacks are bound by name: code registers name -> function once (usually at start-up), and
// resource files name the callback of each panel, control and menu item. A name is looked up
// when the event happens, so registering after a panel was loaded is fine.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

void register_ctrl_callback(const std::string& name, CtrlCallbackPtr fn);
void register_panel_callback(const std::string& name, PanelCallbackPtr fn);
void register_menu_callback(const std::string& name, MenuCallbackPtr fn);

// nullptr when no function is registered under the name.
CtrlCallbackPtr find_ctrl_callback(const std::string& name);
PanelCallbackPtr find_panel_callback(const std::string& name);
MenuCallbackPtr find_menu_callback(const std::string& name);

// Called for a menu item whose callback name has no function registered yet (the program
// reports such items as not available); nullptr: such items do nothing.
void set_unbound_menu_callback(MenuCallbackPtr fn);
