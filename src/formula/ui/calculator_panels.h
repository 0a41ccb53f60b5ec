// The two formula calculators as panels: the batch calculator (MOLECAL) and the single-peak
// calculator (MOLECALUNO), how they open, close and remember their element preferences (pages 3
// and 4 of the preferences panel, which live as long as that panel).
#pragma once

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
int formulacal_callback(int panel, int control, int event, void* callback_data, int event_data1,
                        int event_data2);
// MOLECAL loaded hidden, without preferences, with the preset ion mode; an older one goes. 0.
int batchformulacal_callback(int panel, int control, int event, void* callback_data,
                             int event_data1, int event_data2);
// MOLECAL's close box discards it.
int molepanel_callback(int panel, int event, void* callback_data, int event_data1, int event_data2);
// MOLECAL's Quit: discards it once the user confirms.
int quit_callback(int panel, int control, int event, void* callback_data, int event_data1,
                  int event_data2);
// Of an ion-mode trio of boxes on `panel`, `pressed` on and the other two off.
void one_of_three(int panel, int pressed, int neg, int neu, int pos);
// The ion-mode boxes: the one pressed on, the other two off (MOLECAL's choice also goes to its
// preference page).
int set_charge(int panel, int control, int event, void* callback_data, int event_data1,
               int event_data2);
int set_charge2(int panel, int control, int event, void* callback_data, int event_data1,
                int event_data2);

// Check Formula of the Kendrick list and the petroleum panel: opens the single-peak calculator
// on the selected list line, the active row of the Kendrick table or of the processed table.
// -5 from any other page of the petroleum panel.
int CheckFormulaCallback(int panel, int control, int event, void* callback_data, int event_data1,
                         int event_data2);
// The single-peak search on MZ: lists every candidate into FORMULA.
int calc_form_single(int panel, int control, int event, void* callback_data, int event_data1,
                     int event_data2);
// Close of the single-peak calculator (and its close box): the preferences saved when asked,
// the panel gone, a waiting No-Hit walk ended.
int Close_calc_form_single(int panel, int control, int event, void* callback_data, int event_data1,
                           int event_data2);
int molepanel_single_callback(int panel, int event, void* callback_data, int event_data1,
                              int event_data2);

// The hit number of the candidate on `item` of the single-peak result list, as the writers
// need it: the item's value when the list was sorted as it was filled, its position otherwise.
// -1 without the panel or the item.
int single_list_hit(int item);

// Binds the callbacks above by name.
void register_calculator_panel_callbacks();
