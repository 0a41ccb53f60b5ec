// State of the sequence viewer's reader that outlives one read: the digitizer flags, the trigger
// board, the sequence version and the one experiment sequence in memory.
#pragma once

#include "acqview/experiment_script.h"

// HP, TEK and NI; the viewer sets HP = 1, TEK = 1, NI = 0 before every viewing.
extern DigitizerKind digitizer;
// Keeps its value from the previous read when a file has no "Number of Bits:" line.
extern TriggerBoardBits trigger_board_bits;
extern double sequence_version;
// The sequence of the last full read; a new read replaces it.
extern ExperimentScript experiment_script;

// Back to the start-up values.
void reset_acqview_state();
