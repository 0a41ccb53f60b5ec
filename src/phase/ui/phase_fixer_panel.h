// The phase fixer's panels PHASEFIX and PHASEFIX2 ("Peak Phase Optimization Panel"): a data file
// opened into a phasing entry, the standard phasing of its transient, and Batch Calculate, the
// section-by-section zero-order fix with its results table and graphs (phase_fixer.h,
// standard_phase.h). The twin panels share their control numbers; every operation works on the
// panel that invoked it. The Phase menu's "Dispersion" items open files into them, one of them
// as an unattended queue that writes each result as a frequency data file.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>
#include <string>
#include <vector>

// Panel handles (0 until loaded). PHASEFIX is loaded at start-up, PHASEFIX2 on first use.
extern int phasefix_panel;
extern int phasefix2_panel;
int phasefix_panel_handle();
int phasefix2_panel_handle();

// Steps that belong to other subsystems; each does nothing while it is empty.
struct PhaseFixerHooks {
    // Writes the current entry as a frequency data file beside its data file and returns the
    // writer's status (0 written); failures are reported, in the standard-I/O window when
    // `unattended`.
    std::function<int(bool unattended)> save_frequency_file;
};
PhaseFixerHooks& phase_fixer_hooks();

// Results of the openers besides 0.
enum PhaseFixOpenStatus : int {
    phase_fix_read_failed = -1,
    phase_fix_no_entry = -2,  // "Too many files open, close some files and reload."
};

// Opens the data file into a free entry as the phased entry of the fixer, reads its excitation
// into PHASEFIX's band and point fields, clears the panel's results and shows it. 0, or a
// PhaseFixOpenStatus.
int PhaseFix(const std::string& path);
// The same on PHASEFIX2, whose band fields keep their values.
int PhaseFix2(const std::string& path);
// The unattended queue: each file in turn opened into PHASEFIX, phased by the standard phasing
// with "Use D" on and a D Slope of 0.000004, written as a frequency data file, and closed.
// Messages go to the standard-I/O window. A file that cannot be phased is reported and closed,
// and the queue goes on. 0; -1 at the first file that cannot be read (the rest are left);
// -2 when no entry is free.
int PhaseFix3(const std::vector<std::string>& paths);
int PhaseFix3(char** list, int count);

// The main menu's items: the single-file dialog for "Dispersion" (`thermo` 0) and "Dispersion
// Thermo" (1), and the multi-file dialog of the queue ("Dispersion ").
void phase_fix_command(int thermo);
void phase_fix_queue_command();

// STANDARD runs the standard phasing of the phased entry; every commit then shows Batch
// Calculate and the progress slide. Returns 0.
CtrlCallbackFn StandardPhaseSingle_Callback;
CtrlCallbackFn StandardPhaseSingle_Callback2;
// Batch Calculate: 0, or -1 when the division is refused (a step under 10 points, no section,
// or one section not evenly divided) or there is nothing to fix.
CtrlCallbackFn PhaseFixBatch_Callback;
CtrlCallbackFn PhaseFixBatch_Callback2;
CtrlCallbackFn Divide_callback;
CtrlCallbackFn SectionNum_callback;
CtrlCallbackFn MidThird_callback;
CtrlCallbackFn UseD_callback;
CtrlCallbackFn SaveAsFreq_callback;
// Cancel and the two band fields do nothing.
CtrlCallbackFn PhaseFixCancel_Callback;
CtrlCallbackFn LowFreq_callback;
CtrlCallbackFn HighFreq_Callback;
// The panels' close box hides them.
PanelCallbackFn PhaseFix_callback;

// Binds the callbacks above by their resource names; call once at start-up.
void register_phase_fixer_callbacks();
