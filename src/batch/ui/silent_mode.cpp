/*
 * Drives the small progress panel of a silent run from a QuietPanel, which names the panel's
 * resource, its controls and the globals holding its handle and silent flag. start_silent_mode
 * loads it and hides the run's windows, update_quiet_panel fills it after each file, and
 * end_silent_mode discards it, clears the flag and shows the main window and the run panel again.
 */
#include "batch/ui/silent_mode.h"

#include <algorithm>

#include "batch/batch_state.h"
#include "batch/ui/run_panels.h"
#include "datafiles/datafiles_state.h"
#include "panels/batch.h"
#include "panels/hd.h"
#include "platform/base/console.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

const QuietPanel& quiet_batch_panel()
{
    static const QuietPanel q{"batch.uir",       QUIETBATCH,        &quietbatch_panel,
                              &silent_batch,     QUIETBATCH_LEFT,   QUIETBATCH_TOTAL,
                              QUIETBATCH_FAILED, QUIETBATCH_PASSED, QUIETBATCH_PROGRESS};
    return q;
}

const QuietPanel& quiet_hd_panel()
{
    static const QuietPanel q{"hd.uir",       QUIETHD,        &quiethd_panel,
                              &hd_silent,     QUIETHD_LEFT,   QUIETHD_TOTAL,
                              QUIETHD_FAILED, QUIETHD_PASSED, QUIETHD_PROGRESS};
    return q;
}

void start_silent_mode(const QuietPanel& q, int run_panel, const std::string& run_name, int files)
{
    const int panel = load_panel(0, q.uir, q.resource);
    // On failure both globals go to 0, so update_quiet_panel finds no loaded panel and does
    // nothing, and the run's windows stay shown.
    if (panel <= 0) {
        *q.handle = 0;
        *q.flag = 0;
        console_print(run_name +
                      ": the silent-mode panel could not be loaded; the run is shown.\n");
        return;
    }
    *q.handle = panel;
    if (loaded(run_panel))
        hide_panel(run_panel);
    if (loaded(parent_panel))
        hide_panel(parent_panel);
    set_ctrl_val(panel, q.total, files);
    set_ctrl_val(panel, q.left, files);
    // A run of 0 files still gets a maximum of 1.
    set_ctrl_attr(panel, q.progress, ATTR_MAX_VALUE, std::max(files, 1));
    display_panel(panel);
}

void update_quiet_panel(const QuietPanel& q, const BatchRunTally& tally, int index, int files)
{
    const int panel = *q.handle;
    if (!loaded(panel))
        return;
    set_ctrl_val(panel, q.passed, tally.done());
    set_ctrl_val(panel, q.failed, tally.failed());
    // Example: after index 2 of 10 files, progress shows 3 and left shows 7.
    set_ctrl_val(panel, q.progress, index + 1);
    set_ctrl_val(panel, q.left, files - index - 1);
}

void show_run_windows(int run_panel)
{
    if (loaded(parent_panel))
        display_panel(parent_panel);
    if (loaded(run_panel))
        display_panel(run_panel);
}

void end_silent_mode(const QuietPanel& q, int run_panel)
{
    discard_run_panel(*q.handle);
    *q.flag = 0;
    show_run_windows(run_panel);
}
