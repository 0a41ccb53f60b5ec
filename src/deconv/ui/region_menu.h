// The region commands of a spectrum window's "Spectrum" menu: Charge & Mass, Set Background
// Level, Centroid/Area Report and Save Displayed Spectrum, and the deconvolution options panel
// OPTIONS that the region deconvolution reads.
//
// Each command builds the region of the current spectrum's window itself and hands it to the
// display's screen-view buffer when it ends, so Save Displayed Spectrum writes the region of the
// last command (or the trace drawn since). While the region deconvolution runs (it processes
// events), the other commands of the menu are refused.
#pragma once

#include "deconv/spectrum_region.h"
#include "platform/ui/ui_types.h"

// The long-run name of the region deconvolution.
inline constexpr const char* kChargeDeconvolutionRunName = "Charge deconvolution";

// OPTIONS of deconv.uir, loaded on first use and kept.
int options_panel_handle();
// The mass accuracy (ppm) of OPTIONS, read now; 100 while the panel was never loaded.
double region_mass_accuracy();
// The upper mass limit (kDa) of OPTIONS, read now; 50 while the panel was never loaded.
double region_max_mass();

struct DataRecord;
// Whether the window's x values are m/z: the calibrated, explicit-m/z and stick (peak list) views.
bool window_shows_mz(const DataRecord& rec);
// The region of the entry's window. Its m/z come from the spectrum, not from the view: the
// record's own m/z axis when it has one (stick lists, explicit profiles), else its calibration.
SpectrumRegion region_of(const DataRecord& rec);
// The region of the current spectrum's window (empty without a current spectrum).
SpectrumRegion reassign_display();
// Moves the region's arrays into the screen-view buffer (no copy); the region is left empty.
void move_region_to_screen_view(SpectrumRegion& region);

// Item 31 "Charge & Mass": the tallest peak of the region, its noise threshold and its charge by
// the low-charge method; draws the mean (blue) and threshold (red) lines and the label. Refused
// with a message in a window whose x values are not m/z.
MenuCallbackFn PlotSpectrumZdetCallback;
// Items 41 "Set Background Level" and 42 "Centroid/Area Report", in the m/z views.
MenuCallbackFn PlotSpectrumAnalysisCallback;
// Item 43 "Save Displayed Spectrum...": the screen-view buffer as text.
MenuCallbackFn PlotSpectrumSaveCallback;
// OKAY of the deconvolution option panels: hides the panel.
CtrlCallbackFn CloseOption;

// Binds the callbacks above by name.
void register_region_callbacks();
