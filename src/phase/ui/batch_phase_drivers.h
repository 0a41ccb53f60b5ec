// The batch phase seekers' side of the search: each driver copies its panel into the search
// settings, runs the search on the phased entry while the interface stays alive, and writes the
// optimum back into the panel; the display routines draw a panel's solution on its graph.
#pragma once

// Colours of the solution traces.
constexpr int kSolutionRed = 0xFF0000;      // best so far, first panel
constexpr int kSolutionBlue = 0x0000FF;     // best so far, second and third panel; file results
constexpr int kSolutionMagenta = 0xFF00FF;  // the final solution of a search

// Searches the phased entry with the first batch panel's settings and leaves the optimum in
// its controls. Returns a BatchPhaseStatus: 0 when the search ran (to its end or a Break), below
// 0 when it was refused (the message is in the standard-I/O window; the queue skips the file).
int BatchOptimizeThreeParallel2(int panel, double start_time, int use_ranges, float mz_width,
                                int debug);
// The same for the second and third panel (fixed-width ranges win when both switches are on).
int BatchOptimize2ThreeParallel2(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                                 float mz_width, int debug);
int BatchOptimize3ThreeParallel2(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                                 float mz_width, int debug);

// Draws the solution the panel shows (sweep, delay, constant; the frequency pair the search
// used) as the absorption trace of the phased entry over the panel's window, roll-corrected
// when `file_result` is set and the panel's Correct Roll is on. Returns the plot handle, or a
// negative error when nothing could be drawn (no phased entry, a window outside it, a failed
// plot).
int DisplayOptimalSolution(int panel, int colour, int file_result, int debug);
int DisplayOptimalSolution2(int panel, int colour, int file_result, int debug);
int DisplayOptimalSolution3(int panel, int colour, int file_result, int debug);
