// The one home of the panel handles that outlive a command: keyed by resource file and panel
// number, filled by start-up and by whatever loads a panel on first use.
#pragma once

// The handle of panel `panel` of `resource` ("dadereri.uir"): the registered one while it is
// still a panel, else the panel loaded now (top level, hidden) and registered. Negative when it
// cannot be loaded.
int panel_handle(const char* resource, int panel);
// The registered handle, nothing loaded; -1 when none was registered.
int registered_panel(const char* resource, int panel);
// Registers a handle that the caller loaded itself (start-up loads some panels as children of
// the main window).
void register_panel(const char* resource, int panel, int handle);
