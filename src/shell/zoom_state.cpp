/*
 * Defines the shared gesture flags, all cleared, and the panel handle, unloaded.
 */
#include "shell/zoom_state.h"

int drag_armed = 0;
int drag_start_pixel = 0;
double drag_start_value = 0;
double drag_end_value = 0;
int axis_zoom_armed = 0;
int mass_range_armed = 0;
int manualzoom_panel = -1;
