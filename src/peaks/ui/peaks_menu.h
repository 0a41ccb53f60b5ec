// The main-menu items of peak picking and calibration (Analyze menu).
#pragma once

// Adds the handlers of Find Peak Options, Find Peaks, Calibrate and Recalibrate Open Spectrum
// to the main menu's table. Call at start-up after register_main_menu().
void register_peaks_menu_items();
