// File > Save As > "Halvoran Frequency Data": the current spectrum written as a frequency data
// file beside its data file, and the same for the phase fixer's unattended queue.
#pragma once

#include <string>

// Writes the current spectrum to hfd_path_for(its path). Nothing to do without a current
// spectrum (returns 1). A spectrum that is no frequency spectrum (nothing written), or a write
// that failed, is reported: in a message, or with `unattended` in the standard-I/O window.
// Returns StoreHFDFile's result.
int save_frequency_data_file(bool unattended);

// The menu item's callback (resource name "PrephaseFrequency_callback").
void PrephaseFrequency_callback(int menubar, int item, void* callback_data, int panel);
