/*
 * Defines the viewer's and simulator's shared globals at their start-up values;
 * reset_acqview_state writes each one back to those same values, so the two lists must change
 * together.
 */
#include "acqview/acqview_state.h"

DigitizerKind digitizer;
TriggerBoardBits trigger_board_bits = trigger_bits_none;
double sequence_version = 0;
ExperimentScript experiment_script;
int acq_panel = 0;
SequenceViewer sequence_viewer;
int ttb_panel = 0;
int ttb_batch_panel = 0;
SimulatorState simulator_state;
int ttb_running = 0;
int ttb_stop = 0;

void reset_acqview_state()
{
    digitizer = DigitizerKind{};
    trigger_board_bits = trigger_bits_none;
    sequence_version = 0;
    experiment_script = ExperimentScript{};
    acq_panel = 0;
    sequence_viewer = SequenceViewer{};
    ttb_panel = 0;
    ttb_batch_panel = 0;
    simulator_state = SimulatorState{};
    ttb_running = 0;
    ttb_stop = 0;
}
