#include "deconv/ui/deconv_panels.h"

#include "panels/thrashpanels.h"
#include "platform/ui/ui.h"
#include "shell/startup.h"

namespace {

int shared_panel(const char* constant, int number)
{
    int handle = long_lived_panel(constant);
    if (!is_panel_handle(handle)) {
        handle = load_panel(0, "thrashpanels.uir", number);
        set_long_lived_panel(constant, handle);
    }
    return handle;
}

}  // namespace

int charge_panel_handle() { return shared_panel("CHARGE", CHARGE); }
int spec_props_panel_handle() { return shared_panel("SPEC_PROPS", SPEC_PROPS); }
int thrash_peak_panel_handle() { return shared_panel("PEAK", PEAK); }
int choose_seq_panel_handle() { return shared_panel("CHOOSE_SEQ", CHOOSE_SEQ); }
int newok_panel_handle() { return shared_panel("NEWOK", NEWOK); }
int thrash_panel_handle() { return shared_panel("THRASH", THRASH); }
