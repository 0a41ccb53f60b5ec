// Handles, statuses, attributes and callback types shared by the panel, control and menu calls.
// Panels, menu bars and their items are integer handles; controls are addressed by their panel
// handle and their number in the resource file, and menu items by their number in the file.
#pragma once

#include "platform/ui/events.h"

// Every call returns 0 (or a count or handle >= 0) on success and one of these on failure.
enum UiStatus {
    UI_OK = 0,
    UI_ERR_NO_UI = -1,         // no QApplication (ui_start was not called)
    UI_ERR_WRONG_THREAD = -2,  // panels are touched from the UI thread only
    UI_ERR_BAD_PANEL = -3,
    UI_ERR_BAD_CONTROL = -4,
    UI_ERR_BAD_MENU = -5,
    UI_ERR_BAD_INDEX = -6,      // list index, table row or column, tab page out of range
    UI_ERR_NO_RESOURCE = -7,    // resource file not registered or not parseable
    UI_ERR_NO_SUCH_PANEL = -8,  // panel or menu bar number not in the resource file
    UI_ERR_WRONG_KIND = -9,     // the call or attribute does not apply to this control
    UI_ERR_BAD_VALUE = -10,     // e.g. a ring value that no item has
};

// Attributes of panels, controls, table columns and menu items.
enum UiAttr {
    ATTR_DIMMED = 1,  // int 0/1
    ATTR_VISIBLE,     // int 0/1
    ATTR_TOP,         // int pixels (panel: on screen or in the parent; control: in its panel)
    ATTR_LEFT,
    ATTR_WIDTH,
    ATTR_HEIGHT,
    ATTR_LABEL_TEXT,  // text (controls, table columns)
    ATTR_TITLE,       // text (panels)
    ATTR_MIN_VALUE,   // double (numerics, progress)
    ATTR_MAX_VALUE,
    ATTR_INCREMENT,     // double (numerics)
    ATTR_PRECISION,     // int decimals (double numerics, table columns)
    ATTR_CTRL_MODE,     // int: CTRL_HOT (editable) or CTRL_INDICATOR (read-only)
    ATTR_ENABLED,       // int 0/1 (timer)
    ATTR_INTERVAL,      // double seconds (timer)
    ATTR_CHECK_MODE,    // int 0/1 (list box with check marks)
    ATTR_CHECKED,       // int 0/1 (menu items: the tick)
    ATTR_ITEM_NAME,     // text (menu items: the label, "__" marks the mnemonic)
    ATTR_TEXT_COLOR,    // int 0xRRGGBB
    ATTR_NUM_ITEMS,     // int, read only (lists, rings, tables: rows, tab pages)
    ATTR_ACTIVE_TAB,    // int page index (tab control)
    ATTR_TEXT_BGCOLOR,  // int 0xRRGGBB (table cells)
    // Read-only decoration measures of a panel, in pixels, so that windows can be tiled
    // exactly: a panel's outer height is TITLEBAR + MENU_HEIGHT + HEIGHT + 2 x FRAME (the frame
    // also on both sides of WIDTH). Top-level panels report what the window system adds.
    ATTR_TITLEBAR_THICKNESS,
    ATTR_FRAME_THICKNESS,
    ATTR_MENU_HEIGHT,
    // int 0/1: a child panel's title bar drawn in the selection colours, so that one window
    // among its siblings stands out (the one the commands act on). 0 when loaded.
    ATTR_TITLE_HIGHLIGHTED,
    // text (controls): what the control does, shown while the pointer rests on it.
    ATTR_TOOLTIP_TEXT,
    // int 0/1 (panels): the close box. While it is 0 the window shows none and closing the
    // window sends no event. 1 when loaded.
    ATTR_CLOSE_ITEM_VISIBLE,
    // int 0/1 (table cells): the cell's text in bold.
    ATTR_TEXT_BOLD,
    // int (list boxes, tables): the lines the control shows. Setting it sizes the control's
    // height to that many lines (a table: rows of its default height below its header).
    ATTR_VISIBLE_LINES,
};

enum { CTRL_HOT = 0, CTRL_INDICATOR = 1 };

// The callbacks' own types, so that a header declares one by name alone (`CtrlCallbackFn Name;`)
// and its signature is written here only.
using CtrlCallbackFn = int(int panel, int control, int event, void* callback_data, int event_data1,
                           int event_data2);
using PanelCallbackFn = int(int panel, int event, void* callback_data, int event_data1,
                            int event_data2);
using MenuCallbackFn = void(int menubar, int item, void* callback_data, int panel);
using CtrlCallbackPtr = CtrlCallbackFn*;
using PanelCallbackPtr = PanelCallbackFn*;
using MenuCallbackPtr = MenuCallbackFn*;
