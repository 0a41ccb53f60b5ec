// Every subsystem's state back to its start-up values, so that a test starts where the program
// starts whatever the tests before it left behind. The core test programs link no interface, so
// for them the shell's part is left out.
#pragma once

#include "acqview/acqview_state.h"
#include "batch/batch_state.h"
#include "datafiles/datafiles_state.h"
#include "deconv/deconv_state.h"
#include "formula/formula_state.h"
#include "peaks/peaks_state.h"
#include "phase/phase_state.h"
#include "process/process_chain.h"
#ifndef TAVIX_CORE_TESTS
#include "shell/shell_state.h"
#endif

inline void reset_program_state()
{
    reset_datafiles_state();
    reset_process_state();
    reset_peaks_state();
    reset_phase_state();
    reset_deconv_state();
    reset_batch_state();
    reset_acqview_state();
    reset_formula_state();
#ifndef TAVIX_CORE_TESTS
    reset_shell_state();
#endif
}
