#include "batch/ui/run_panels.h"

#include "platform/base/popups.h"
#include "platform/ui/ui.h"

bool load_run_panel(int& handle, const char* uir, int resource, const std::string& title,
                    const std::string& text)
{
    handle = load_panel(0, uir, resource);
    if (handle > 0)
        return true;
    handle = 0;
    MessagePopup(title, text);
    return false;
}
