// Event numbers delivered to panel and control callbacks. The numbers that saved code and the
// callbacks compare against are fixed; keep them stable.
#pragma once

enum UiEvent {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_KEYPRESS = 7,
    EVENT_GOT_FOCUS = 8,
    EVENT_LOST_FOCUS = 9,
    EVENT_DISCARD = 10,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_TIMER_TICK = 14,
    EVENT_ACTIVE_CELL_CHANGE = 15,
    EVENT_ACTIVE_TAB_CHANGE = 16,  // data1 = the new page index
    EVENT_MOUSE_POINTER_MOVE = 33,
    // Extended mouse events of graphs: data1 = mouse y, data2 = mouse x (control coordinates);
    // the Ctrl key state is read with ui_ctrl_key_down().
    EVENT_LEFT_MOUSE_DOWN = 1001,
    EVENT_LEFT_MOUSE_UP = 1002,
    EVENT_RIGHT_MOUSE_DOWN = 1003,
    EVENT_RIGHT_MOUSE_UP = 1004,
    EVENT_FILESDROPPED = 1005,
};
