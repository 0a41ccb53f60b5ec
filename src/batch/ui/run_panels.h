// The panels the batch commands load for a run of their own.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

// Loads panel `resource` of `uir` into `handle`. When it cannot be loaded the handle is 0 and a
// message under `title` says `text`; false then.
bool load_run_panel(int& handle, const char* uir, int resource, const std::string& title,
                    const std::string& text);

// Discards the panel of `handle` when it is loaded; the handle is 0 afterwards.
void discard_run_panel(int& handle);

// A commit on a run panel's Cancel button or close box. During the run it acts as Stop: it only
// notes the press in `stop_pending`, and the run asks about it between files, where the question
// is really asked. Otherwise `close` closes the panel. 0, as a callback returns.
int cancel_or_stop(int event, bool running, bool& stop_pending, const std::function<void()>& close);

// The controls that a check box governs, dimmed while it is off; set from the box rather than
// toggled, so that the panel cannot fall out of step. True when the box is off.
bool dim_while_off(int panel, int box, std::initializer_list<int> controls);
