// For code inside platform_ui only: reach the Qt widgets behind integer handles and deliver
// events to the callbacks bound to them.
#pragma once

class QWidget;

// nullptr for a handle that is not (or no longer) valid, or off the UI thread.
// ui_panel_widget is the panel's client area (controls and child panels sit in it, positions
// are relative to it); ui_panel_window is the frame that is shown, hidden and moved.
QWidget* ui_panel_widget(int panel);
QWidget* ui_panel_window(int panel);
QWidget* ui_control_widget(int panel, int control);

// Delivers an event to the control's callback as if the user caused it; returns the callback's
// result (1 swallows the event), 0 when the control has no callback.
int ui_send_control_event(int panel, int control, int event, int data1, int data2);
