// The point-count panel of the Qiv and Tirsel readers (UPDATECAL, "Input calibration
// Coefficients"), and the Qiv co-add command of the main menu.
#pragma once

#include "datafiles/datafiles_state.h"

// Loads and shows the panel as `request` says and waits, handling events and pausing
// request.pause_seconds between looks, until its Done button is pressed: then fills `choice`
// from DATACOUNT, DISPLAY and the calibration fields, discards the panel and returns 0. Closing
// the panel instead cancels: -1, nothing chosen. Installed as the readers' hook.
int choose_converted_layout(const ConvertedChoiceRequest& request, ConvertedChoice& choice);

// The panel while choose_converted_layout waits on it, 0 otherwise (tests press its buttons).
int converted_choice_panel();

// Add Spectra > Qiv File converted to binary: asks for several Qiv files and opens their mean
// in a new window (time view); the first chosen file goes to the recent-file list. -1 when
// cancelled or nothing opened.
int coadd_qiv_command(int parent);
