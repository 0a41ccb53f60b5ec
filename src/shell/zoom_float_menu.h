// The pop-up menu FLOATMENU that a right click opens over a graph window.
#pragma once

// `panel` is the graph window the menu was opened over; items act on the current entry.
// Other code calls it on a window's panel with items 19 (m/z), 17 (time), 18 (data point) and
// 11 (the visible range becomes the home range).
void FloatMenuCallback(int menu_bar, int item, void* callback_data, int panel);
