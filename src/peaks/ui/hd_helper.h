// The H/D-exchange helper HDHELPER: the peaks of the list with the spacing to the previous
// peak and the abundance-weighted centre; checked peaks are deleted from the helper and from
// the peak list alike.
#pragma once

#include "platform/ui/ui_types.h"

// Builds and shows the helper for the first `count` peaks of the list. Returns 0.
int HDHelp(int count);
// Deletes the checked rows of the helper `panel` from the helper, the hidden value lists, the
// visible list and the current spectrum's records, then rebuilds the helper and the list.
int HDHelp_Delete(int panel);
CtrlCallbackFn HDHelpCallback;
PanelCallbackFn HDPanelCallback;

// Registers the callbacks by name; call once at start-up.
void register_hd_helper_callbacks();
