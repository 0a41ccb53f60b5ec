/*
 * Holds the data-file globals at their start-up values; reset_datafiles_state restores exactly
 * those values and leaves the hooks as wired.
 */
#include "datafiles/datafiles_state.h"

int winzip_on = 0;
std::string winzip_path;
std::string temp_dir;
int silent_batch = 0;
int stop_batch = 0;
int phasing_mode = 0;
int phased_data = -1;
int partner_data = -1;
std::string acquisition_comment;
std::atomic<int> zip_stop_requested{0};

DatafilesHooks& datafiles_hooks()
{
    // A function-local static, so every caller wires and reads the same object, built on first
    // call.
    static DatafilesHooks hooks;
    return hooks;
}

void reset_datafiles_state()
{
    winzip_on = 0;
    winzip_path.clear();
    temp_dir.clear();
    silent_batch = 0;
    stop_batch = 0;
    phasing_mode = 0;
    phased_data = -1;
    partner_data = -1;
    acquisition_comment.clear();
    zip_stop_requested = 0;
}
