// Every subsystem's state back to its start-up values, so that a test starts where the program
// starts whatever the tests before it left behind. The core test programs link no interface, so
// for them the shell's part is left out. Only the reset functions are declared here: the state
// headers pull in most of their subsystems, which a test includes where it uses them.
#pragma once

#include "platform/base/console.h"

// Declared through a macro: clang-tidy takes a test that includes a state header as well for a
// redundant declaration otherwise.
#define TAVIX_DECLARE_RESET(subsystem) void reset_##subsystem##_state()
TAVIX_DECLARE_RESET(datafiles);
TAVIX_DECLARE_RESET(process);
TAVIX_DECLARE_RESET(peaks);
TAVIX_DECLARE_RESET(phase);
TAVIX_DECLARE_RESET(deconv);
TAVIX_DECLARE_RESET(batch);
TAVIX_DECLARE_RESET(acqview);
TAVIX_DECLARE_RESET(formula);
#ifndef TAVIX_CORE_TESTS
TAVIX_DECLARE_RESET(shell);
#endif
#undef TAVIX_DECLARE_RESET

inline void reset_program_state()
{
    // What a test left on the standard-I/O window (an unfinished line would take in the next
    // test's first line) is not the next test's.
    console_clear();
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
