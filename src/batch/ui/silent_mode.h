// Silent mode of the unattended runs: the run's panel and the main window give way to a small
// progress panel, and come back at the end of the run or when the user leaves silent mode.
#pragma once

#include <string>

#include "batch/batch_run.h"

// A run's progress panel and the globals that hold silent mode.
struct QuietPanel {
    const char* uir;
    int resource;
    int* handle;  // 0 while not loaded
    int* flag;    // 1 while the run is silent
    int left, total, failed, passed, progress;
};

// The general and the petroleum batch share batch.uir's panel; the H/D batch has its own.
const QuietPanel& quiet_batch_panel();
const QuietPanel& quiet_hd_panel();

// Hides `run_panel` and the main window behind the progress panel, set for `files` files. When
// the panel cannot be loaded the run goes on shown, silent mode off, with a line naming
// `run_name`.
void start_silent_mode(const QuietPanel& q, int run_panel, const std::string& run_name, int files);
// After the file of `index` (from 0): the tally's counts and what is left.
void update_quiet_panel(const QuietPanel& q, const BatchRunTally& tally, int index, int files);
// The main window, then `run_panel` above it.
void show_run_windows(int run_panel);
// Leaves silent mode: the progress panel goes and the run's windows come back.
void end_silent_mode(const QuietPanel& q, int run_panel);
