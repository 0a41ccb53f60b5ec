// The comment panel COMPANEL ("TAVIX Comment from Acquisition"): the acquisition comment of the
// last TAVIX data file read that had one. Loaded once, only shown and hidden.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Main-menu item 91 shows the panel; any other item does nothing.
MenuCallbackFn CommentMenuCallback;
// The panel's Close button (CANCEL) hides it on commit.
CtrlCallbackFn CommentCallback;
// The panel's close box hides it.
PanelCallbackFn ComPanelCallback;

// The panel's handle (loaded on first use when start-up has not loaded it).
int comment_panel_handle();

// Binds the three callbacks by name and lets the TAVIX readers put a comment into the panel.
void register_comment_panel();
