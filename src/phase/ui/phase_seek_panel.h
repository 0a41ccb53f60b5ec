// The phase seeker PHASESEEK ("Phase Seeker"): a grid search of the chirp's sweep rate and delay
// (and optionally the zero-order constant) over a window of the phased spectrum, the display of
// its optimum, the comparison of the closed-form and cumulative phases, and the ".phd" copy of
// the data file with the optimum; opened from the "Phase Seek" box of PHASEOPT. Also the guard
// that keeps the window searches of PHASEOPT and the seeker from running inside each other.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// The panel's handle (0 until loaded); loaded on first use.
extern int phaseseek_panel;
int phaseseek_panel_handle();

CtrlCallbackFn PhaseSeek_callback;
// PHASEOPT's "Phase Seek" box.
CtrlCallbackFn PhaseSeekGo_callback;

// True, after telling the user, while a window search runs on the UI thread or a batch phase
// seeker's queue runs.
bool refuse_window_search_start();
// True, after telling the user, while a window search works on `entry`.
bool refuse_close_of_searched_entry(int entry);
// True, after telling the user, while a window search runs (a new phasing pair would replace
// the entry it works on).
bool refuse_phasing_load();

// Binds the panel's callbacks by name; call once at start-up.
void register_phase_seek_callbacks();
