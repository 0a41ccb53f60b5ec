// The formula subsystem's state, in one place: the two Kendrick lists that the analysis builds
// and every later formula step works on, and the settings the analysis leaves for its displays.
#pragma once

#include "formula/kendrick.h"

#include <vector>

// Peaks whose nominal Kendrick mass is odd, and the others. Empty at start.
extern KendrickList odd_kendrick;
extern KendrickList even_kendrick;
// The lists' fields under the names the formula code uses.
inline int& Odd_count = odd_kendrick.count;
inline std::vector<int>& Odd_series = odd_kendrick.series_starts;
inline std::vector<KendrickRecord>& Odd_array = odd_kendrick.array;
inline int& Odd_series_count = odd_kendrick.series_count;
inline int& Even_count = even_kendrick.count;
inline std::vector<int>& Even_series = even_kendrick.series_starts;
inline std::vector<KendrickRecord>& Even_array = even_kendrick.array;
inline int& Even_series_count = even_kendrick.series_count;

// DBE limit of the assignment passes (they write it; the peak list's Kendrick command sets 0).
extern int dbe_limit;
// Decimals of displayed m/z values, read from the peak-search panel by each analysis.
extern int kendrick_mz_decimals;

// Back to the start-up values: both lists empty.
void reset_formula_state();
