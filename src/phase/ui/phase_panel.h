// The phasing panel PHASE ("Phasing the Data"): its Go buttons run the automatic phasing of the
// phasing pair (phasing_run.h) and show the outcome in the pair's windows; the panel also loads
// and subtracts a background transient, zeroes parts of the two spectra by hand and flips them.
#pragma once

#include "phase/phasing_run.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/ui/ui_types.h"

#include <functional>

// The PHASE panel's handle (0 until loaded).
extern int phase_panel;
// PHASE, loaded on first use.
int phase_panel_handle();

// Steps that belong to panels built elsewhere; each does nothing while it is empty.
struct PhasePanelHooks {
    // The manual branch: MPHASE, PHASEOPT (with its single-phase update) and PHASEMAN.
    std::function<void()> show_manual_panels;
};
PhasePanelHooks& phase_panel_hooks();

// The pair's partner: partner_data when it names an entry in use other than the phased entry
// and not detached, else -1.
int phasing_partner();
// A partner kept from an earlier pair when a load opened a new phased entry without one: the
// entry stays open and partner_data keeps naming it, but it no longer takes part in the new
// pair (phasing_partner() gives -1 for it) while it is that same window.
void detach_phasing_partner(int entry);
// Forgets a detachment (a partner was recorded for the pair, or the pair ended).
void attach_phasing_partner();

// While one is alive, runs of the panel are unattended: no question is asked and every message
// goes to the standard-I/O window (callers that phase file after file).
class UnattendedPhasing : NoCopy {
public:
    UnattendedPhasing();
    ~UnattendedPhasing();
};
bool phasing_unattended();

// While one is alive, whatever deeper code would show in a popup (a reader's complaint about a
// file, say) goes to the standard-I/O window, and questions are answered as cancelled: the
// queues that work file after file use it.
class PopupsToConsole : NoCopy {
public:
    PopupsToConsole();
    ~PopupsToConsole();

private:
    PopupBackend previous_;
};

// Scale of the inverse branch's waits (1 s and 10 s); tests set 0.
extern double phasing_wait_scale;

// The panel's controls as the run reads them (Go: extra point 1, Go2: 0).
PhasingRunSettings read_phase_panel(int panel, int extra_point);

// An entry that now holds a spectrum shown whole in the view Process gives one (m/z; points
// for a Bruker entry), its cursors placed in that view and their readouts recomputed.
void show_whole_spectrum(int entry);

// The five result texts of a phasing (score, constant, drop ratio, A and B) on the current
// entry's window, shown.
void show_phase_result_texts(double score, int degrees, bool constant_shift, double drop,
                             double sweep_rate, double delay);

// GO and GO2 run the phasing (0 after a run, 1 when BATCH stopped it after the transform, -15
// when the excitation was insufficient and the pair has been closed, phasing_refused (-16) when
// it was refused before anything changed); BASEFILE switches the background. Commit only.
// Callers outside the panel use (phase_panel_handle(), PHASE_GO, EVENT_COMMIT, ...).
CtrlCallbackFn PhasingCallback;
// The panel's close box: ends phasing mode and forgets the pair and its background.
PanelCallbackFn PhaseCallback;
CtrlCallbackFn ZeroSpectrum_callback;
CtrlCallbackFn ZeroExcite_callback;
// Negates the phased spectrum and the partner's as far as the phased entry's points reach.
CtrlCallbackFn FlipData_callback;

// Asks for a background file and opens it into a new entry, recorded in background_data.
// 1 (also when the dialog is cancelled), -1 when the read fails, -2 when no entry is free.
int OpenSubtractFile();
// Subtracts the background over the excitation period: 1 (the switch goes off and the background
// is forgotten), -1 when there is none or the counts differ, -2 when the excitation is longer
// than the data; the user is told why nothing was subtracted.
int SubtractFile();

// A switch that hands over from one phasing panel to another: true when it was switched on,
// and then its panel is hidden and the switch set back off for the next time.
bool hand_over_switch(int panel, int control, int event);

// Binds the panel's callbacks by name; call once at start-up.
void register_phase_callbacks();
