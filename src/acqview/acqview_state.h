// State of the sequence viewer and its reader: the digitizer flags, the trigger board, the
// sequence version, the one experiment sequence in memory, and the viewer's panels and units.
#pragma once

#include "acqview/experiment_script.h"
#include "acqview/transient_simulator.h"
#include "datafiles/scan_params.h"

#include <string>

// HP, TEK and NI; the viewer sets HP = 1, TEK = 1, NI = 0 before every viewing.
extern DigitizerKind digitizer;
// Keeps its value from the previous read when a file has no "Number of Bits:" line.
extern TriggerBoardBits trigger_board_bits;
extern double sequence_version;
// The sequence of the last full read; a new read replaces it.
extern ExperimentScript experiment_script;

// The viewer's main panel ACQUIRE; 0 while no viewer is open.
extern int acq_panel;

// The rest of one viewing (one viewer at a time).
struct SequenceViewer {
    int instrument_panel = 0;  // INSTRUMENT
    int acq_menu = 0;          // ACQMENU on ACQUIRE
    // INSTRUMENT's pages: the detection page kept, excitation, triggers, voltages.
    int detect_page = 0;
    int excite_page = 0;
    int trigger_page = 0;
    int voltage_page = 0;
    int detect_kind = 0;  // DetectPage of the page kept (viewer_rules.h)
    int units = 1;        // ViewerUnits: 1 m/z, 0 frequency
    // The viewed spectrum as it was at opening: m/z conversions use its law, whichever entry
    // becomes current later.
    ScanParams spectrum;
    int spectrum_window = 0;  // its graph window, whose close box is off while viewing
    int main_window = 0;      // the main window, likewise
    // The file the sequence was read from: the spectrum's path, or a file the user browsed for
    // when that one had moved (the spectrum's own path is never changed).
    std::string script_path;
    int loop = 0;   // selected major loop
    int event = 0;  // selected event of the current table
};
extern SequenceViewer sequence_viewer;

// The transient simulator's panel TTB (ttb_panel) and the resolution-test batch's panel TTBBATCH
// (ttb_batch_panel); 0 until first shown.
extern int ttb_panel;
extern int ttb_batch_panel;

// What the simulator keeps between its commands: the damping times of the last points change
// or generation, and the point count and bandwidth (Hz) they were computed for (the fill command
// uses those).
struct SimulatorState {
    DampingTimes taus;
    int points = 0;
    double bandwidth = 0;
};
extern SimulatorState simulator_state;

// The resolution-test batch: 1 while it runs; ttb_stop is set by its Stop button and read after
// each test.
extern int ttb_running;
extern int ttb_stop;

// Back to the start-up values.
void reset_acqview_state();
