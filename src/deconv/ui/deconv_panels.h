// The long-lived panels of the deconvolution subsystem (thrashpanels.uir).
#pragma once

// Handles of the long-lived panels of thrashpanels.uir, loaded on first use when start-up has
// not loaded them.
int charge_panel_handle();
int spec_props_panel_handle();
int thrash_peak_panel_handle();
int choose_seq_panel_handle();
int newok_panel_handle();
int thrash_panel_handle();
int mass_panel_handle();
int newmatch_panel_handle();
