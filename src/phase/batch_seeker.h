// The plain pieces of the batch phase seekers' file queue: the scan over the queue's items, the
// analysis window fitted to the excitation band, and the phase parameters that a ".phd" copy
// must hold so that a later read phases the file as the search's optimum did.
#pragma once

#include "phase/batch_helpers.h"
#include "phase/phase_coeff_file.h"

#include <functional>

// What the queue asks of its list and of the file step. Every member must be set.
struct FileQueueHooks {
    // Keeps the interface alive; `idle` is true while the queue waits for files (the caller
    // then sleeps briefly instead of spinning).
    std::function<void(bool idle)> process_events;
    std::function<bool()> break_requested;
    std::function<int()> count;
    std::function<bool(int index)> checked;
    std::function<void(int maximum)> progress_maximum;
    std::function<void(int done)> progress;
    // Processes the file of item `index`; the item is checked when this returns.
    std::function<void(int index)> process;
};

// Runs the queue: after every file it rescans the list from the top, so that files added during
// the run are taken; it waits while the list is empty, ends when a break is requested and when a
// scan finds every item checked. Returns the number of files processed.
int run_file_queue(const FileQueueHooks& hooks);

// The window of a batch search over the excitation band: the points of the band's two ends
// (frequency / Hz per point, truncated) clamped to 0 .. points - 1, their midpoint and the
// spreads below and above it.
struct ExcitationWindow {
    int low = 0;
    int high = 0;
    int center = 0;
    int lower = 0;  // center - low
    int upper = 0;  // high - center
};
ExcitationWindow excitation_window(double hz_per_point, int points, double final_freq,
                                   double initial_freq);

// The block that reproduces a searched solution when read back: the frequency pair the search
// used (exchanged under swap), the initial constant it added, and a sweep rate signed so that
// the reading run's rule (the rate negated when the final frequency is not above the initial)
// gives the rate the search's model used. `bandwidth` becomes the detection bandwidth.
PhaseCoefficients saved_optimum_coefficients(const OptimalSolution& s, double bandwidth);
