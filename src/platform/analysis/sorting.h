// Sorting helpers over arrays of doubles.
#pragma once

#include <span>

enum class SortOrder { ascending, descending };

// Sorts in place. NaN values go to the end in either order.
void Sort(std::span<double> x, SortOrder order = SortOrder::ascending);

// Reverses the order of the elements in place.
void Reverse(std::span<double> x);

// Three-way comparison of two doubles for qsort-style callers: -1, 0 or 1.
int compare_doubles(const void* a, const void* b);

// Index of the first element >= value in an ascending array; x.size() when none.
int lower_bound_index(std::span<const double> x, double value);
