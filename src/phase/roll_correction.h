// Baseline roll correction of absorption-mode spectra: the spectrum's own low local minima,
// joined by straight lines and smoothed by a 21-point running mean, are subtracted, and what
// falls below a floor is raised to it. The three uses share the method and differ in their
// limits; the variant functions below fill the limits, roll_correct() does the work.
#pragma once

#include <cstddef>

// Limits of one use. Point indices are into the whole spectrum; ranges include both ends.
struct RollLimits {
    int first = 0;  // the corrected range; the baseline is indexed from `first`
    int last = -1;
    int mark_first = 0;  // points examined for marking (their neighbours must exist)
    int mark_last = -1;
    double mark_limit = 1.0;  // a minimum is marked only below this value
    bool ratio_test = true;   // the neighbours' ratio x[j+1]/x[j-1] must lie in (-2, 2)
    bool join = false;        // join the marked minima by straight lines
    // A baseline value counts as marked in the joining step when it is not 0, or, with
    // `join_thousandths`, when 1000 times it is at least 1 in size.
    bool join_thousandths = false;
    int walk_first = 0;   // the first marked point is searched from here, and the walk ends
    int walk_end = 0;     // before this point
    bool smooth = false;  // 21-point running mean (only when the range holds 21 points or more)
    int subtract_first = 0;
    int subtract_last = -1;
    double floor = -150000.0;
    const char* join_line = nullptr;  // printed when the minima are joined
};

// Corrects x (the whole spectrum of `count` values) within the limits.
void roll_correct(float* x, int count, const RollLimits& limits);
void roll_correct(double* x, int count, const RollLimits& limits);

// The limits of the three uses:
// the absorption spectrum of the automatic run (joined when `join`: roll correction on and
// manual off);
RollLimits absorption_roll_limits(int count, bool join);
// the complex-division result of the automatic run (`bandwidth` and `points` of the phased
// entry after the transform; joined when roll correction is on);
RollLimits complex_division_roll_limits(int count, double bandwidth, int points, bool join);
// an m/z window g..h of the phase-optimisation panel (bin width = bandwidth / points of the
// phased entry). The window is held to 1 .. count-2 so that every neighbour exists; g > h is
// empty.
RollLimits window_roll_limits(int count, int g, int h, double bin_width);
// a trace of the batch phase search: marked over 1 .. count-2, joined, smoothed, subtracted over
// 1 .. count-1; a trace of 10 points or fewer is left alone (an empty range).
RollLimits trace_roll_limits(int count);

// The steps on their own, for the benchmark and the tests: the 21-point running mean of
// b[0 .. n-1] in place (b[k-10] = mean of b[k-20 .. k] for k = 20 .. n-1, in that order, each
// mean taken afresh from its 21 values).
void smooth_baseline_21(double* b, std::size_t n);
