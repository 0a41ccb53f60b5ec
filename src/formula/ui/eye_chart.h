// The eye chart window: one class of the carbon-number table as an intensity map over carbon
// number and DBE, with buttons that choose the class.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Make Eye Chart: a new chart of the table's first class (its handle in eye_chart_panel). 0.
CtrlCallbackFn CallEyePanel_Callback;
// Refresh: the map of the class whose button is on (every row with Everything); -1 with a
// message when no row has that class, else 0.
CtrlCallbackFn Redraw_callback;
// A class button (or Everything): it is on, every other one off.
CtrlCallbackFn ecpressed_callback;
// A left double-click on the map names the clicked point in ORIGIN's label.
CtrlCallbackFn EyeCandy_Callback;
// The close box discards the chart.
PanelCallbackFn EyeChart_Callback;

// The class text a class button chooses ("" for any other control).
std::string eye_chart_class_text(int control);

// Binds the callbacks above by name.
void register_eye_chart_callbacks();
