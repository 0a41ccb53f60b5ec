// The manual phasing panel MPHASE ("Manual Phasing Control") and its companion PHASEMAN
// ("Phase Manual"): knobs, digit fields and exponents that re-phase the phased entry by hand
// (manual_phase.h) at every change, the calculators that derive the terms from a chirp
// excitation, and the loading of a Thermo phase-parameter file.
#pragma once

#include "phase/manual_phase.h"
#include "phase/thermo_phase_file.h"
#include "platform/ui/ui_types.h"
#include "shell/spectrum_table.h"

#include <functional>
#include <string>

// The panels' handles (0 until loaded).
extern int mphase_panel;
extern int phaseman_panel;
// Each loaded on first use.
int mphase_panel_handle();
int phaseman_panel_handle();

// Steps that belong to panels built elsewhere.
struct ManualPhaseHooks {
    // MPHASE's Optimize, after MPHASE is hidden: the peak phase optimisation panel (PHASEOPT)
    // prepared for one phase (its Apply dimmed, CANCEL2 off, the single-phase update run) and
    // shown. Unset: the user is told it is not available.
    std::function<void()> optimize_from_manual_panel;
    // The automatic run's manual branch: the same for PHASEOPT with its manual-excite switch
    // off. Unset: PHASEOPT is left out.
    std::function<void()> optimize_for_manual_run;
};
ManualPhaseHooks& manual_phase_hooks();

// MPHASE's controls as the re-phasing reads them.
ManualPhaseSettings read_manual_phase_panel(int panel);

// Knobs, EXP, EXP_2, RECAL, OPTIMIZE, CLOSE_B. Value changes of SECOND, FIRST, ZERO, EXP and
// RECAL re-phase; commits of FIRST and RECAL re-phase (RECAL with "Do Not Phase Data" on only
// shifts and redraws the current entry); a change of EXP_2 takes effect at the next
// re-phasing. Without a phased entry holding its transform halves the user is told so and
// nothing changes.
CtrlCallbackFn ManualPhase_Callback;
// The digit fields of C, B and A: on a value change the four fields' value goes into the knob,
// which then re-phases.
CtrlCallbackFn RadsUpdate_Callback;
CtrlCallbackFn BaseUpdate_Callback;
CtrlCallbackFn Base2Update_Callback;
// A term's value into its four digit fields (decimal_digits()). 0.
int UpdateIntegersValuesZeroOrder(int panel, double v);
int UpdateIntegersValuesFirstOrder(int panel, double v);
int UpdateIntegersValuesSecondOrder(int panel, double v);

// Graph cursor 3 of the entry's window as a point index: rounded in the point view, from kHz
// in the frequency view (rounded), from m/z in the m/z view (truncated); 0 in other views.
int GetCrossPosition(const DataRecord& entry);
// GETLOCK: the pivot from the phased entry's cross cursor.
CtrlCallbackFn GetZeroTerm_Callback;
// Main menu item 92, "Phase Panel": shows MPHASE.
MenuCallbackFn PhasePanelCallback;
// MPHASE's close box hides it.
PanelCallbackFn ManPhase_callback;

// MPHASE's calculators (commit only).
CtrlCallbackFn UseSweepTime_callback;
CtrlCallbackFn UseExciteTime_callback;
CtrlCallbackFn ApplyPhase_callback;
CtrlCallbackFn ApplyPhase2_callback;
CtrlCallbackFn FillPanel_callback;

// PHASEMAN's controls (commit only): Close, Calculate, Load, the Use Time / Use Sweeprate
// switch and Iterate.
CtrlCallbackFn PhaseManual_callback;
// Asks for a Thermo phase-parameter file and reads it into PHASEMAN (`panel`). 0.
int ThermoLoad2_callback(int panel);
// The file dialog for a Thermo phase-parameter text file, and its reading. False when no file
// was chosen (`error` stays empty) or when the file could not be read (`error` says why).
bool ask_thermo_phase_file(ThermoPhaseParameters& values, std::string& error);

// The automatic run's manual branch: MPHASE, then PHASEOPT (through the hook), then PHASEMAN.
void show_manual_phasing_panels();

// A data file's stored phase into MPHASE (the readers' "Phased_Zero=", "Phased_First=" and
// "Phased_Intercept=" lines).
void set_stored_phase_zero(double radians);
void set_stored_phase_first(double mantissa, int exponent);
void set_stored_phase_intercept(int intercept);
// A processed SED pair's stored phase applied: MPHASE set to the first half's terms alone (no
// second-order term), shown, and its Recalculate committed.
void apply_stored_pair_phase();

// Binds the panels' callbacks by name; call once at start-up.
void register_manual_phase_callbacks();
