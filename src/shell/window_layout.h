// Tiling the graph windows of the open spectra into a grid over the main window's area: the
// View menu's fixed grids and the layout panel PAGELAYOUT with its custom grid.
#pragma once

// Sizes the windows of the entries in use to one cell of a rows x columns grid over their parent
// window and places them column by column, top to bottom; windows beyond the last cell take the
// cell size where they are. The current entry stays current; the layout panel is hidden. 0.
int SetPanelLayout(int rows, int columns);

// The layout panel (loaded on first use when start-up has not loaded it).
int page_layout_panel_handle();

void OneByOne_callback(int menubar, int item, void* callback_data, int panel);
void OneByTwo_callback(int menubar, int item, void* callback_data, int panel);
void OneByThree_callback(int menubar, int item, void* callback_data, int panel);
void TwoByOne_callback(int menubar, int item, void* callback_data, int panel);
void TwoByTwo_callback(int menubar, int item, void* callback_data, int panel);
void TwoByThree_callback(int menubar, int item, void* callback_data, int panel);
void ThreeByOne_callback(int menubar, int item, void* callback_data, int panel);
void ThreeByTwo_callback(int menubar, int item, void* callback_data, int panel);
void ThreeByThree_callback(int menubar, int item, void* callback_data, int panel);
void FourByOne_callback(int menubar, int item, void* callback_data, int panel);
void FourByTwo_callback(int menubar, int item, void* callback_data, int panel);
void FourByThree_callback(int menubar, int item, void* callback_data, int panel);

// The layout panel's buttons: a fixed grid, the custom grid of its Rows and Columns, Close.
int PanelLayout_callback(int panel, int control, int event, void* callback_data, int event_data1,
                         int event_data2);
// The layout panel's close box hides it.
int Panel_callback(int panel, int event, void* callback_data, int event_data1, int event_data2);

// Binds the callbacks above by their resource names.
void register_window_layout_callbacks();
