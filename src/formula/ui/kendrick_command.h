// The Kendrick analysis as the panels start it: the settings come from the main window, the
// peak-search panel and the calling panel, the rows from the hidden peak-value lists, and the
// records and series go into the program's two lists (formula_state.h).
#pragma once

#include "datafiles/scan_params.h"
#include "formula/kendrick.h"
#include "platform/ui/ui_types.h"

#include <functional>

// Why Label, Labels Off and the Save buttons refuse: the spectrum analysed is not there.
inline constexpr const char* kKendrickOtherSpectrumText =
    "The Kendrick lists were built from another spectrum.\nChoose that spectrum, or run the "
    "Kendrick analysis of the current one.";

// The display steps of the analysis, which belong to the Kendrick list panels; each does
// nothing while it is empty.
struct KendrickDisplayHooks {
    std::function<void()> prepare;       // load the list and petroleum panels afresh
    std::function<void(int show)> fill;  // fill them; show them when `show` is 1
};
KendrickDisplayHooks& kendrick_display_hooks();

// The series-walk settings of the calling panel: the visible peak list's KENFIT, ABUNHI and
// ABUNLO, the calibration panel's, or 1 ppm and 50 % for any other panel.
KendrickGrouping kendrick_grouping_for_panel(int calling_panel);

// Builds the Kendrick records and series of the first `peakCount` rows of the peak-value lists,
// m/z under `spectrum`'s calibration. 0, or -1 when the lists could not be allocated.
int KendrickCalculate(int peakCount, ScanParams* spectrum, int show, int callingPanel);

// `spectrum` is going away while the lists built from it stay (a batch's private copy of a
// file): from now on no spectrum counts as analysed, so none that later takes its address
// passes for it. Any other spectrum leaves the analysis as it is.
void release_kendrick_source(const void* spectrum);

// The main window's PETRO box: shows PTEXT while it is checked.
CtrlCallbackFn PetroCheckCallback;

// Binds the formula callbacks by name; call once at start-up.
void register_formula_callbacks();
