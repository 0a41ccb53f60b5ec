// Panels: windows (or child windows inside a parent panel, or tab pages) loaded from the
// resource files. Every call runs on the UI thread; from another thread it returns
// UI_ERR_WRONG_THREAD and touches nothing.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

// Loads panel `panel_number` of resource file `file` ("dadereri.uir"). parent 0 makes a
// top-level window; a panel handle makes a child window inside that panel. Each load makes a
// new, hidden panel and returns its handle (> 0), or a negative UiStatus.
int load_panel(int parent, const std::string& file, int panel_number);
// Shows the panel (and brings it to the front); its parent must be shown for a child to appear.
// A top-level panel is moved, when it must be, so that it opens within the screen.
int display_panel(int panel);
int hide_panel(int panel);
// Discards the panel, its child panels, tab pages and menu bar. Safe inside the panel's own
// callbacks.
int discard_panel(int panel);
// Shows the panel modally: the other panels take no input until remove_popup.
int install_popup(int panel);
int remove_popup(int panel);
bool is_panel_handle(int panel);
// A kept handle (0 or -1 when none) that names a panel loaded now.
bool loaded(int panel);

int set_panel_attr(int panel, int attr, int value);
int set_panel_attr(int panel, int attr, const std::string& value);
int get_panel_attr(int panel, int attr, int& value);
int get_panel_attr(int panel, int attr, std::string& value);
// Size of the client area (under the menu bar), in pixels.
int set_panel_size(int panel, int height, int width);
int set_panel_pos(int panel, int top, int left);

// The panel that has the keyboard focus (0 when none) and giving it the focus.
int get_active_panel();
int set_active_panel(int panel);
// Gives the panel the keyboard focus inside its window without raising or activating any
// window: when its window is not active now, the focus lands there once it is (after a dialog
// closes, say). Sends the focus events as set_active_panel does.
int set_panel_focus(int panel);

// Names the program's main window. Every other top-level panel, loaded before or after, then
// floats above it as a tool window of it (clicking the main window does not bury it).
int set_main_panel(int panel);

// The parent panel (0 for a top-level panel); the resource number a panel was loaded from.
int get_panel_parent(int panel);
int get_panel_number(int panel);

int install_panel_callback(int panel, PanelCallbackPtr fn, void* callback_data);
int set_panel_callback_data(int panel, void* callback_data);
// Delivers `event` to the panel's callback as if it happened; returns the callback's result
// (1 swallows the event) or 0 when there is none.
int call_panel_callback(int panel, int event, int data1, int data2);

// File drops: while enabled, dropping files on the panel sends EVENT_FILESDROPPED to its
// callback with data1 = the number of files; the paths are read with GetDragAndDropData.
int EnableDragAndDrop(int panel);
int DisableDragAndDrop(int panel);
// The paths of the last drop on any panel, in order; empty when none.
std::vector<std::string> GetDragAndDropData();
