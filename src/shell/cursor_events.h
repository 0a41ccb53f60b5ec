// The graph control's callback of every graph window: cursor readouts, the right-button drag
// zoom and pop-up menu, and the adoption of the graph's own Ctrl-drag zoom.
#pragma once

#include "platform/ui/ui_types.h"

// event data 1 = mouse y, event data 2 = mouse x (graph-control coordinates). Returns 0.
CtrlCallbackFn GraphCallback;

// The x-axis value under mouse x (graph-control coordinates) of the graph `control`.
void GetIndexFromMouse(int panel, int control, int x, double* out);

// Rewrites the readouts under the window's graph from its cursors.
void refresh_cursor_readouts(int panel);

// Smallest drag, in pixels, that zooms instead of opening the pop-up menu.
inline constexpr int kQuickZoomPixels = 20;
