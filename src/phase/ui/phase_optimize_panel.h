// The peak phase optimisation panel PHASEOPT ("Peak Phase Optimization Panel"): per-peak angle
// searches on the phased spectrum (peak_phase.h), the batch over the active peak list, applying
// a per-point phase to the phased pair and saving the batch curve; and the manual-excite panel
// MEXCITE ("Manual Excite Conditions"), whose values replace the data file's excitation script
// while "Manual Excite" is on.
#pragma once

#include "datafiles/scan_params.h"
#include "phase/phase_state.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <vector>

// The panels' handles (0 until loaded).
extern int phaseopt_panel;
extern int mexcite_panel;
extern int talk_panel;
// Each loaded on first use.
int phaseopt_panel_handle();
int mexcite_panel_handle();
int talk_panel_handle();

struct PhaseOptimizeHooks {
    // The m/z-window run's score method while the remote-job panel is loaded: its "Method 1"
    // box (1 sums the squared absorption above the threshold, 0 the absorption at the strong
    // points); below 0, or unset, when that panel is not loaded, and the method is then 1.
    std::function<int()> score_method;
    // The frequencies (Hz) of the active peak list, in list order; empty without one.
    std::function<std::vector<double>()> peak_frequencies;
};
PhaseOptimizeHooks& phase_optimize_hooks();

// The best angle (radians) of the frequency in FREQ (flag 0) or of `frequency` (flag 1, Hz).
double CalculatePhaseOptimizationFreq(int panel, int flag, double frequency);
// "Refine by Ten". 0.
int RefinePhaseOptimization(int panel);
// The batch over the active peak list (ALLPOINTS off) or the m/z-window run. 0, or -1 when
// there is no peak list (or the m/z-window run is not available).
int BatchCalculatePhaseOptimization(int panel, int count, ScanParams* spectrum);
// "Phase every point in spectrum": scans the zero-order angle on top of the excitation's
// cumulative phase over the m/z window begin..end of the phased entry, writes base + best angle
// into `phase` over the window (nothing else), sets BESTPHASE, MAXABUN and SLOPE, and returns
// the best angle (0 for an empty window, or after a message when the entry has no halves).
double CalculatePhaseOptimizationMZalt(int panel, double begin_mz, double end_mz,
                                       std::vector<double>& phase);
// Plots the angles, unwrapped, against the frequencies on GRAPH2. 0.
int UnWrapPhase(int panel, const double* angles, const double* frequencies, int count);

CtrlCallbackFn UpdateSinglePhase_Callback;
CtrlCallbackFn OptimizePhaseSingle_Callback;
PanelCallbackFn PhaseOptCallback;
CtrlCallbackFn SavePhaseSingle_Callback;
CtrlCallbackFn ManExcite_callback;
CtrlCallbackFn MEDone_callback;
CtrlCallbackFn MECancel_callback;

// PHASEOPT prepared for one phase (Apply dimmed, CANCEL2 0, the fields brought in step) and
// shown: MPHASE's Optimize. With `manual_excite_off` the switch is turned off first (the
// automatic run's manual branch).
void show_phase_optimize_panel(bool manual_excite_off);

// The MEXCITE values while PHASEOPT's "Manual Excite" is on; false otherwise.
bool read_manual_excite(ManualExcite& values);

// Binds the panels' callbacks by name; call once at start-up.
void register_phase_optimize_callbacks();
