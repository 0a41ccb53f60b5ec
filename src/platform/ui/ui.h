// The user-interface layer: panels, controls, menus, callbacks, the event loop and popups.
#pragma once

#include "platform/base/popups.h"
#include "platform/ui/callbacks.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/events.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/panels.h"
#include "platform/ui/resources.h"
#include "platform/ui/stdio_window.h"
#include "platform/ui/ui_types.h"
