// The charge state of a region as the panels show it: the Maximum Charge setting of the
// spectrum-properties panel and the charge panel's text.
#pragma once

#include "datafiles/scan_params.h"

// As charge_scores with zmax from the spectrum-properties panel (Maximum Charge), writing
// "Charge: " and the charge into the charge panel's text. The arrays hold 6*zmax values.
int combo_cd(float low, float high, double* a, double* b, double* score, ScanParams* spectrum);
// The Maximum Charge setting of the spectrum-properties panel.
int max_charge_setting();
