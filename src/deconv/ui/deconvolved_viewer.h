// The deconvolved-spectrum viewer (deconv.uir MAIN): one window for the program showing the
// neutral-mass spectrum of the last region deconvolution as relative abundance against mass. A
// click sets the zoom mark (the first cursor move after a draw), a right click zooms from the mark
// to the cursor (or back to the whole spectrum), File saves the visible part as text and prints
// the graph. State: deconvolved_view (deconv_state.h).
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>
#include <vector>

// Takes over the spectrum (masses ascending), creating and showing the window when there is
// none; with two points or more it shows the whole spectrum with margins of 1, with fewer the
// window is cleared (no trace, cursor, readout or range of the spectrum before).
void display_mass_domain(std::vector<double> masses, std::vector<float> heights);
// Draws the range lower .. upper, 100 % at the tallest point in it.
void display_spectrum();
// Frees the spectrum and discards the window; the next deconvolution makes a new one.
void close_deconvolved_viewer();
// The listing of the visible part, to a file the user chooses.
void SaveSpectrum();

// SPECTRUM's callback: cursor moves and the right-click zoom.
CtrlCallbackFn Redisplay;
// MAIN's callback: close and resize.
PanelCallbackFn PanelCallback;
// MAINMENU: Save Spectrum As, Print Spectrum, Exit.
MenuCallbackFn MainMenuCallback;

// Print Spectrum prints through this when it is set (tests), else through the print dialog.
// Returns an ImageStatus.
std::function<int(int panel, int control)>& deconvolved_print_hook();

// Binds the callbacks above by name.
void register_deconvolved_viewer_callbacks();
