// The exact-zoom panel MANUALZOOM ("Zoom Range"), zooming every window at once, the pan
// buttons, and the m/z zoom that the phasing code asks for.
#pragma once

#include "platform/ui/ui_types.h"
#include "shell/spectrum_table.h"

// Control callbacks; they act on the commit event unless said otherwise.
// Every open window zooms to the current window's cursor range, each reading the two
// numbers in its own axis unit.
CtrlCallbackFn CurrentZoom_callback;
// The ZOOM readout: any event ends the pan step; a double click opens the exact-zoom panel
// with the zoom cursors' range.
CtrlCallbackFn ManualZoomRange;
// 4 OK places the zoom cursors at the limits, 5 Zoom also zooms to them, 6 Cancel hides.
CtrlCallbackFn ManualZoomCallback;
// The pan buttons: MOVE_LEFT towards smaller x, MOVE_RIGHT towards larger x.
CtrlCallbackFn MoveGraph;
// Every open window shows its home range.
CtrlCallbackFn ZoomFull_callback;

// The current window's visible range from two limits in its axis unit (m/z, kHz, ms or
// points), then a redraw. The pan step is kept. 0.
int SetPanelData(int unused, double a, double b);

// Zooms the entry's window to the m/z range [lowMz, highMz] in the window's x unit and makes
// it the home range. The caller makes the entry current. 0.
int Zoomexact(double highMz, double lowMz, DataRecord* entry, int index);

// The exact-zoom panel, loaded on first use.
int manual_zoom_panel();
