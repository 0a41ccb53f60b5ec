// Small operations of the batch phase search: the histogram noise estimate over an index range,
// the roll correction of a solution's trace, and the absorption trace of a solution (sweep rate,
// delay, constant) that the batch panels draw.
#pragma once

#include "datafiles/scan_params.h"

#include <vector>

// Baseline (the densest level) of values[first .. last], with the noise width written to *noise;
// the level step is the standard deviation over h = |last - first| / 2 in whole points. Nothing
// is clamped: the caller keeps 0 <= first <= last < the array's length. A span of fewer than
// three points (last - first < 2) gives its median and a noise width of 0.
double CalculateNoiseIndexed(const double* values, double* noise, int last, int first);

// Removes the rolling baseline of values[1 .. n-1] (its low local minima joined, smoothed over
// 21 points, subtracted, floored at -150000). Ten points or fewer are left alone. The Hz per
// point does not change the result. 0.
int CorrectRoll(double* values, int n, double hz_per_point);

// A solution as a batch panel holds it.
struct OptimalSolution {
    double sweep_rate = 0;    // Hz/us
    double delay = 0;         // s
    double constant = 0;      // radians, added to the model phase
    int init_constant = 0;    // the panel's initial constant, added to the model phase as it is
    double final_freq = 0;    // Hz, as entered
    double initial_freq = 0;  // Hz, as entered
    int swap = 0;             // the search exchanged the two frequencies
    int use_delayf = 0;
    int center = 0;  // the window: center - lower .. center + upper - 1
    int lower = 0;
    int upper = 0;
};

// The frequency pair the search used for the solution: exchanged when `swap` is set.
void solution_frequencies(const OptimalSolution& s, double* final_freq, double* initial_freq);

// The model phase of the solution over its window (element 0 is point center - lower), with the
// phased record's bin width. Empty for a window of no points.
std::vector<double> optimal_solution_phase(const ScanParams& phased, const OptimalSolution& s);

// The absorption trace of the solution over its window, from the record's halves; with
// `correct_roll` its baseline roll removed. Empty when the window is empty or does not lie
// within the halves.
std::vector<double> optimal_solution_trace(const ScanParams& phased, const OptimalSolution& s,
                                           bool correct_roll);
