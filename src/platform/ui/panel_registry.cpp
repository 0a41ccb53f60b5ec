/*
 * Keeps panel handles in one map keyed by resource file and panel number, created on first use, so
 * that panel_handle reuses a registered handle while it still names a live panel.
 */
#include "platform/ui/panel_registry.h"

#include "platform/ui/panels.h"

#include <map>
#include <string>
#include <utility>

namespace {

std::map<std::pair<std::string, int>, int>& registry()
{
    static std::map<std::pair<std::string, int>, int> handles;
    return handles;
}

}  // namespace

int registered_panel(const char* resource, int panel)
{
    auto it = registry().find({resource, panel});
    return it == registry().end() ? -1 : it->second;
}

void register_panel(const char* resource, int panel, int handle)
{
    registry()[{resource, panel}] = handle;
}

int panel_handle(const char* resource, int panel)
{
    int handle = registered_panel(resource, panel);
    if (handle > 0 && is_panel_handle(handle))
        return handle;
    // Otherwise loads the panel at top level and registers the result. A negative result from a
    // failed load is registered too, and the next call tries the load again.
    handle = load_panel(0, resource, panel);
    register_panel(resource, panel, handle);
    return handle;
}
