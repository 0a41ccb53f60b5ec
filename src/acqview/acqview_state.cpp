#include "acqview/acqview_state.h"

DigitizerKind digitizer;
TriggerBoardBits trigger_board_bits = trigger_bits_none;
double sequence_version = 0;
ExperimentScript experiment_script;

void reset_acqview_state()
{
    digitizer = DigitizerKind{};
    trigger_board_bits = trigger_bits_none;
    sequence_version = 0;
    experiment_script = ExperimentScript{};
}
