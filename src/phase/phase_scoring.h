// Threaded scoring of the zero-order phase: with the frequency-dependent part of the chirp phase
// fixed, the constant C is found by trying constants on the worker slots and keeping the one
// whose absorption spectrum holds the most energy above a threshold. Three stages: ten 36 degree
// steps, seventeen of 4 degrees around the best, nine of 1 degree around that.
//
// A search holds the worker slots (ThreadSlotLock) from its set-up to its release; asked for
// while another run holds them, it tells the user and changes nothing.
#pragma once

#include "datafiles/scan_params.h"
#include "phase/phase_state.h"
#include "platform/base/workers.h"

// Scores the trial of `block` (run on a worker): a = cos C absorption[k] - sin C dispersion[k];
// the score is the sum of a^2 over the points with a > threshold, the drop the sum over those
// with a < -threshold. Stores both in the tables at the block's index, sends the diagnostic line
// to the standard-I/O window when asked, and clears the slot's busy flag as its last act.
int ScorePhase0(phase_score_block* block);

struct ZeroOrderPhase {
    double score = 0;     // the best score
    double drop = 0;      // its "Drop" sum
    double constant = 0;  // radians
    int degrees = 0;      // the same constant in whole degrees
};

enum ZeroOrderStatus : int {
    zero_order_done = 0,
    zero_order_busy = -1,  // the worker slots are held by another run; the user has been told
};

// The three-stage search over the points first .. last-1 of the record's halves (`real`,
// `imag`; the range is held to them), each rotated by its phase (phase[0] belongs to point
// `first`), with thread_count slots. A and B only label the diagnostic lines. With
// `select_last_stage` off the third stage is scored but not selected from (its scores and
// constants stay in the tables). Returns a ZeroOrderStatus; `result` is written when done.
int search_zero_order_phase(const ScanParams& sp, int first, int last, const double* phase,
                            double threshold, double A, double B, int diagnostic,
                            ZeroOrderPhase* result, bool select_last_stage = true);

// The same on worker slots that the caller already holds (`held` owns them), for a run that
// takes the slots before it changes anything. Always done.
int search_zero_order_phase_held(const ThreadSlotLock& held, const ScanParams& sp, int first,
                                 int last, const double* phase, double threshold, double A,
                                 double B, int diagnostic, ZeroOrderPhase* result);

// The search over the phased record's stored range [phase_range_first, phase_range_last) and
// per-point `phase`, with its phase_threshold, sweep rate and delay, without the last stage's
// selection; nothing is applied to the spectrum. Clears phase_params and init_constant first.
// When `best` is given it receives the search's outcome with the last stage selected as well
// (the tables hold the last stage either way). 0, or zero_order_busy.
int ThreadedPhase(ScanParams* phased, ZeroOrderPhase* best = nullptr);
