// The spectrum window's "StDev & Ave" item over the region statistics (region_statistics.h).
#pragma once

// Spectrum-window menu item 39 on the current record: lines at the mean and mean +/- sd between
// the cursors, the "Analysis Report" prompt, and an answer k >= 3 sets the peak-search panel's
// thresholds to mean + k*sd (peak) and 70 % of it (noise) and opens that panel.
void SpectrumCallback(int menubar, int item, void* callback_data, int panel);
