// The "Deconvolute" submenu of a spectrum window's "Spectrum" menu and its options: the region of
// the current spectrum is charge-deconvolved (charge_deconvolution.h), each accepted envelope is
// labelled on the window, and the neutral-mass spectrum goes to the deconvolved-spectrum viewer.
#pragma once

// TRANSFORM of deconv.uir, loaded on first use and kept.
int transform_panel_handle();
// The S/N factor chosen in TRANSFORM, read now; 4 while the panel was never loaded.
double transform_sn_factor();

// Items 34 "Well Resolved Isotopic Peaks", 35 "Poorly Resolved Isotopic Peaks" (OPTIONS is shown
// first and the run waits for its OK) and 36 "Mixed". The run keeps the interface alive and holds
// the long-run guard on its spectrum to its end.
void PlotSpectrumDeconvCallback(int menubar, int item, void* callback_data, int panel);
// Item 37 "Deconvolute Options...": TRANSFORM as a popup.
void PlotSpectrumDeconOptionCallback(int menubar, int item, void* callback_data, int panel);

// Binds the callbacks above and the viewer's by name.
void register_charge_deconv_callbacks();
