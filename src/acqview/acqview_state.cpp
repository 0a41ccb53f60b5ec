#include "acqview/acqview_state.h"

DigitizerKind digitizer;
TriggerBoardBits trigger_board_bits = trigger_bits_none;
double sequence_version = 0;
ExperimentScript experiment_script;
int acq_panel = 0;
SequenceViewer sequence_viewer;

void reset_acqview_state()
{
    digitizer = DigitizerKind{};
    trigger_board_bits = trigger_bits_none;
    sequence_version = 0;
    experiment_script = ExperimentScript{};
    acq_panel = 0;
    sequence_viewer = SequenceViewer{};
}
