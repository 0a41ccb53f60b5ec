/*
 * Defines the peak subsystem's globals and resets them from one X-macro list, so each variable's
 * start-up value is written once and the definitions and the reset cannot drift apart.
 */
#include "peaks/peaks_state.h"

// Each piece of state with its start-up value, listed once for its definition and the reset.
#define PEAKS_STATE(X)                                                                             \
    X(PeakSearchSettings, search_settings, {})                                                     \
    X(CalibrationPanelState, calibration_state, {})                                                \
    X(int, peak_values_panel, 0)                                                                   \
    X(int, peaklist2_panel, 0)                                                                     \
    X(int, hdhelper_panel, 0)                                                                      \
    X(PeakListSource, peak_list_source, {})                                                        \
    X(double, peak_list_base_height, 0)                                                            \
    X(int, cal_decimals, 3)

// Each entry of the list expands here to a definition with its start value, and below to an
// assignment of that same value in the reset.
#define DEFINE_STATE(type, name, start) type name = start;
#define RESET_STATE(type, name, start) name = start;

PEAKS_STATE(DEFINE_STATE)

void reset_peaks_state() { PEAKS_STATE(RESET_STATE) }
