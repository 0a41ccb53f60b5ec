/*
 * Small helpers shared by the batch runs' panels: loading with a message on failure, discarding at
 * most once, treating Cancel as a stop request during a run, and dimming controls to match a check
 * box.
 */
#include "batch/ui/run_panels.h"

#include "platform/base/popups.h"
#include "platform/ui/ui.h"

bool load_run_panel(int& handle, const char* uir, int resource, const std::string& title,
                    const std::string& text)
{
    handle = load_panel(0, uir, resource);
    if (handle > 0)
        return true;
    // A non-positive result leaves the handle at 0, the value that discard_run_panel and the
    // callers read as not loaded.
    handle = 0;
    MessagePopup(title, text);
    return false;
}

void discard_run_panel(int& handle)
{
    if (handle > 0 && is_panel_handle(handle))
        discard_panel(handle);
    handle = 0;
}

int cancel_or_stop(int event, bool running, bool& stop_pending, const std::function<void()>& close)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (running)
        stop_pending = true;
    else
        close();
    return 0;
}

bool dim_while_off(int panel, int box, std::initializer_list<int> controls)
{
    const bool off = ctrl_int(panel, box) == 0;
    for (int c : controls)
        set_ctrl_attr(panel, c, ATTR_DIMMED, off ? 1 : 0);
    return off;
}
