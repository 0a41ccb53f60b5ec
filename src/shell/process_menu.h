// The processing commands of the user interface: the main menu's Process Options and Process
// items, the processing-options panel PROCESS with its Auto Process box, the split of a
// transformed quadrature spectrum into positive and negative ions, and the graph window's
// Split Complex Data item. The work itself is the chain of process_chain.h.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/ui/ui_types.h"

#include <chrono>
#include <functional>

// What the Process command does around the chain; the window code fills these in. Each hook
// that is not set does nothing.
struct ProcessViewHooks {
    std::function<void()> phasing;         // phasing mode: the phasing chain runs instead
    std::function<void()> full_zoom;       // plot-menu Reset
    std::function<void()> mass_view;       // plot-menu m/z view
    std::function<void()> frequency_view;  // plot-menu frequency view
    std::function<void()> split_panels;    // Split_Panels on the current entry
};

// The Process command on the current record (null when no spectrum is chosen): refuses
// anything but a transient, runs the chain, and switches the view: full zoom when the transform
// was not the FFT; the split into positive and negative ions for quadrature data with a zero
// reference frequency; otherwise full zoom and the frequency view (Bruker data) or m/z view.
int process_command(ScanParams* sp, bool phasing_pair, const ProcessViewHooks& hooks);
// How long the chain of the last process_command took: what an open-and-process spent beyond
// the chain is told apart with it.
std::chrono::duration<double>& last_chain_time();

// Steps that belong to the phasing code; each does nothing while it is empty.
struct ProcessMenuHooks {
    // Process while a phasing pair is open: the phasing chain runs instead of the ordinary one.
    std::function<void()> run_phasing;
    // Process Options while phasing (or on a record held in another storage mode): the
    // phasing panel is shown instead of the processing options.
    std::function<void()> show_phasing_panel;
};
ProcessMenuHooks& process_menu_hooks();

// Handle of the processing-options panel: the one start-up loaded, else one loaded now.
int process_panel();

// Main-menu item 94: fills PROCESS from the process settings and shows it (the phasing panel
// instead while phasing).
void process_options_command();

// Main-menu item 96 on the current entry: refuses when there is no spectrum or it is not a
// transient, runs the chain, and shows the result in the view it belongs in (frequency for
// Bruker data, m/z otherwise, both ion polarities for quadrature data). Returns the chain's
// status: 0 done, negative refused.
int process_current_spectrum();

// Callback of the PROCESS panel's OK, Cancel and cursor-range controls.
CtrlCallbackFn ProcessCallback;

// Splits the current entry's transformed quadrature spectrum into a positive-ion entry (the
// current one) and a negative-ion entry in a new window, which becomes current.
void Split_Panels();

// The graph window's Spectrum > Split Complex Data: the current quadrature transient becomes
// its real part, and its imaginary part opens in a new window, which becomes current.
void SplitComplexData(int menu_bar, int item, void* callback_data, int panel);

// Lets the periodogram show its graphs in modal graph windows and keep the interface alive.
void connect_periodogram_windows();

// Binds the callbacks above by name and lets the graph preferences run Process on newly
// opened spectra (and connects the periodogram's windows). Called once at start-up.
void register_process_callbacks();
