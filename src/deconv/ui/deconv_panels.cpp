/*
 * Each function returns the handle of one panel of thrashpanels.uir from panel_handle, given the
 * file and the panel's constant, so callers never load these panels themselves.
 */
#include "deconv/ui/deconv_panels.h"

#include "panels/thrashpanels.h"
#include "platform/ui/panel_registry.h"

int charge_panel_handle() { return panel_handle("thrashpanels.uir", CHARGE); }
int spec_props_panel_handle() { return panel_handle("thrashpanels.uir", SPEC_PROPS); }
int thrash_peak_panel_handle() { return panel_handle("thrashpanels.uir", PEAK); }
int choose_seq_panel_handle() { return panel_handle("thrashpanels.uir", CHOOSE_SEQ); }
int newok_panel_handle() { return panel_handle("thrashpanels.uir", NEWOK); }
int thrash_panel_handle() { return panel_handle("thrashpanels.uir", THRASH); }
int mass_panel_handle() { return panel_handle("thrashpanels.uir", MASS); }
int newmatch_panel_handle() { return panel_handle("thrashpanels.uir", NEWMATCH); }
