// Tiling the graph windows of the open spectra into a grid over the main window's area: the
// View menu's fixed grids and the layout panel PAGELAYOUT with its custom grid.
#pragma once

#include "platform/ui/ui_types.h"

// Sizes the windows of the entries in use to one cell of a rows x columns grid over their parent
// window and places them column by column, top to bottom; windows beyond the last cell take the
// cell size where they are. The current entry stays current; the layout panel is hidden. 0.
int SetPanelLayout(int rows, int columns);

// The layout panel (loaded on first use when start-up has not loaded it).
int page_layout_panel_handle();

MenuCallbackFn OneByOne_callback;
MenuCallbackFn OneByTwo_callback;
MenuCallbackFn OneByThree_callback;
MenuCallbackFn TwoByOne_callback;
MenuCallbackFn TwoByTwo_callback;
MenuCallbackFn TwoByThree_callback;
MenuCallbackFn ThreeByOne_callback;
MenuCallbackFn ThreeByTwo_callback;
MenuCallbackFn ThreeByThree_callback;
MenuCallbackFn FourByOne_callback;
MenuCallbackFn FourByTwo_callback;
MenuCallbackFn FourByThree_callback;

// The layout panel's buttons: a fixed grid, the custom grid of its Rows and Columns, Close.
CtrlCallbackFn PanelLayout_callback;
// The layout panel's close box hides it.
PanelCallbackFn Panel_callback;

// Binds the callbacks above by their resource names.
void register_window_layout_callbacks();
