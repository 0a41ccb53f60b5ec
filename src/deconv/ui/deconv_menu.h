// The main-menu commands of the deconvolution subsystem (Load Sequence, Load Peaklist, Charge
// State, Mass Determination, the THRASH panels, Calc Std Dev) and the small callbacks of the
// panels they show.
#pragma once

#include "platform/ui/ui_types.h"

// Binds the panel callbacks and StdDev_callback by name.
void register_deconv_callbacks();

// Item 57: a protein sequence file into `sequence`, then the sequence panel.
void load_sequence_command();
// Item 58: a THRASH peak list ("*.pk") into the peak table PEAK and `thrash_results`.
void load_thrash_peaklist_command();
// A spectrum is closing: the mass panel showing its cluster and the Deconvolved Spectrum window
// showing its deconvolution close with it; the THRASH list keeps the name of its data file.
struct ScanParams;
void forget_closed_spectrum(const ScanParams& spectrum);
// Item 101: the charge state of the region between cursors 1 and 2.
void charge_state_command();
// Computes the three charge scores of the region low..high and draws one on the charge panel's
// graph (mode 0 the Fourier score in blue, 1 the autocorrelation score in dark green, any other
// the product in red), then shows the panel. 0.
int Plotcharge(int mode, double low, double high, ScanParams* spectrum);

// Main-menu item 114: the region statistics of the current window.
MenuCallbackFn StdDev_callback;
CtrlCallbackFn SpecPropsCallback;
CtrlCallbackFn ChargeCallback;
