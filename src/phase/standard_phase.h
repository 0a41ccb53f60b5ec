// The standard single phasing of the phase fixer: the phased entry's transient turned into an
// absorption spectrum with fixed settings (mean removed, half Hann window, one zero fill, scaled
// phased transform), the chirp model quadratic about the script's low frequency with the delay
// counted from the start of the sweep plus an optional linear term, the three-stage zero-order
// search on the worker slots, the per-point phase kept for the section search, and the baseline
// roll removed. The panel side reads "Use D" and "D Slope", calls StandardPhaseSingle() and
// shows the outcome.
#pragma once

#include "datafiles/scan_params.h"

#include <functional>

struct StandardPhaseSettings {
    double slope = 0;         // D, rad/Hz: "D Slope" when "Use D" is set, else 0
    bool unattended = false;  // no question is asked; messages go to the standard-I/O window
};

enum StandardPhaseStatus : int {
    standard_phase_done = 0,
    // The excitation cannot give a model (a sweep rate of 0, or values missing in an unattended
    // run): the user has been told and the transient is as it was.
    standard_phase_insufficient = -15,
    // Refused before anything changed: no transient, or the worker slots held by another run.
    standard_phase_refused = -16,
};

// What the panel shows afterwards.
struct StandardPhaseResult {
    double score = 0;
    double drop = 0;
    int degrees = 0;       // c, the zero-order angle in whole degrees
    double constant = 0;   // v, the same in radians
    double low_freq = -1;  // fL and fH as read or answered (Hz); -1 in storage mode 1
    double high_freq = -1;
    double sweep_rate = 0;  // R as used (negated when fL > fH)
    double delay = 0;       // s
    double shift = 0;       // the extra-point shift e, s
    int first = 0;          // the excited band, points first .. last - 1
    int last = 0;
    double threshold = 0;
};

// Steps that belong to the panel side; each does nothing while it is empty.
struct StandardPhaseHooks {
    std::function<void()> make_phased_current;  // before the transform
};

// The excited band's points on a spectrum of m points df Hz apart: from floor(lower / df) to
// min(m, ceil(upper / df)), held to 0 .. m. The sweep rate is negated unless low < high.
struct StandardBand {
    double rate = 0;
    int first = 0;
    int last = 0;
};
StandardBand standard_phase_band(double low, double high, double rate, double df, int m);

// Runs the standard phasing on `phased` (its transient in `data`, `points` samples; its path
// names the data file whose script gives the excitation). Returns a StandardPhaseStatus;
// `result` (may be null) receives what the panel shows.
int StandardPhaseSingle(ScanParams* phased, const StandardPhaseSettings& settings,
                        const StandardPhaseHooks& hooks, StandardPhaseResult* result);
