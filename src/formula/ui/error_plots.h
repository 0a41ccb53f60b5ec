// The petroleum panel's error plots: the ppm error of every assigned peak against its m/z or
// its S/N, each in a window of its own that saves the plotted pairs as CSV.
#pragma once

// Plot Error vs. Mass and Plot Error vs SN: a new plot window each press (its handle in
// mass_error_plot_panel or sn_error_plot_panel). 0.
int MassError_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                       int event_data2);
int SNError_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                     int event_data2);
// Save to .CSV of a plot window: the pairs that window plotted, under a chosen name. The dialog
// status when no file was chosen, else 0 (a failed write is reported and leaves the old file).
int SaveMassError_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                           int event_data2);
int SaveSNError_Callback(int panel, int control, int event, void* callback_data, int event_data1,
                         int event_data2);
// The plot window's close box discards it. 0.
int Petro_Panel_Callback(int panel, int event, void* callback_data, int event_data1,
                         int event_data2);

// Binds the callbacks above by name.
void register_error_plot_callbacks();
