// The panels the batch commands load for a run of their own.
#pragma once

#include <string>

// Loads panel `resource` of `uir` into `handle`. When it cannot be loaded the handle is 0 and a
// message under `title` says `text`; false then.
bool load_run_panel(int& handle, const char* uir, int resource, const std::string& title,
                    const std::string& text);
