// The eye chart window: one class of the carbon-number table as an intensity map over carbon
// number and DBE, with buttons that choose the class.
#pragma once

#include <string>

// Make Eye Chart: a new chart of the table's first class (its handle in eye_chart_panel). 0.
int CallEyePanel_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                          int event_data2);
// Refresh: the map of the class whose button is on (every row with Everything); -1 with a
// message when no row has that class, else 0.
int Redraw_callback(int panel, int control, int event, void* callback_data, int event_data1,
                    int event_data2);
// A class button (or Everything): it is on, every other one off.
int ecpressed_callback(int panel, int control, int event, void* callback_data, int event_data1,
                       int event_data2);
// A left double-click on the map names the clicked point in ORIGIN's label.
int EyeCandy_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                      int event_data2);
// The close box discards the chart.
int EyeChart_Callback(int panel, int event, void* callback_data, int event_data1, int event_data2);

// The class text a class button chooses ("" for any other control).
std::string eye_chart_class_text(int control);

// Binds the callbacks above by name.
void register_eye_chart_callbacks();
