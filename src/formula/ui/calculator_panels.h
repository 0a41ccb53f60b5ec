// The two formula calculators as panels: the batch calculator (MOLECAL) and the single-peak
// calculator (MOLECALUNO), how they open, close and remember their element preferences (pages 3
// and 4 of the preferences panel, which live as long as that panel).
#pragma once

#include "platform/ui/ui_types.h"

// Copies the calculator's maxima, ion mode, tolerance and radicals (and, on MOLECALUNO, PROCESS
// and PROCESSED) into its preference page; any other panel is ignored. 0.
int SetElementsPreferences(int panel);
// Copies the preference page back into the calculator (PROCESSED stays as it is); any other
// panel is ignored.
void UseElementsPreferences(int panel);

// The Formula Calculator buttons of the Kendrick list and the petroleum panel: in petroleum mode
// (the main window's PETRO box) loads MOLECAL afresh with its preferences and the ion mode of the
// current spectrum's trap voltage (positive above 0, negative otherwise; the preferences' mode
// without a current spectrum) and shows it; otherwise -1 and nothing opens.
CtrlCallbackFn formulacal_callback;
// MOLECAL loaded hidden, without preferences, with the preset ion mode; an older one goes. 0.
CtrlCallbackFn batchformulacal_callback;
// MOLECAL's close box discards it.
PanelCallbackFn molepanel_callback;
// MOLECAL's Quit: discards it once the user confirms.
CtrlCallbackFn quit_callback;
// Of an ion-mode trio of boxes on `panel`, `pressed` on and the other two off.
void one_of_three(int panel, int pressed, int neg, int neu, int pos);
// The ion-mode boxes: the one pressed on, the other two off (MOLECAL's choice also goes to its
// preference page).
CtrlCallbackFn set_charge;
CtrlCallbackFn set_charge2;

// Check Formula of the Kendrick list and the petroleum panel: opens the single-peak calculator
// on the selected list line, the active row of the Kendrick table or of the processed table.
// -5 from any other page of the petroleum panel.
CtrlCallbackFn CheckFormulaCallback;
// The single-peak search on MZ: lists every candidate into FORMULA.
CtrlCallbackFn calc_form_single;
// Close of the single-peak calculator (and its close box): the preferences saved when asked,
// the panel gone, a waiting No-Hit walk ended.
CtrlCallbackFn Close_calc_form_single;
PanelCallbackFn molepanel_single_callback;

// The hit number of the candidate on `item` of the single-peak result list, as the writers
// need it: the item's value when the list was sorted as it was filled, its position otherwise.
// -1 without the panel or the item.
int single_list_hit(int item);

// Binds the callbacks above by name.
void register_calculator_panel_callbacks();
