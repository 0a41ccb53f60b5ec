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

// ---- Index sort and paired sort ----------------------------------------------------------------
// The deconvolution code's sorts, with the one-based numbering its arrays use. Callers pass their
// arrays by the first element; inside, that element is number 1 and the last is number n. The
// values written to `indx` are one-based as well. Equal keys keep no particular order (runs of up
// to 7 elements, which are insertion-sorted, keep their order). Both return 0, or -1 after
// nrerror() when the work stack overflows (only above about 2^25 elements) or cannot be
// allocated; the arrays are then left partly sorted.

// indx[1..n] = 1..n ordered so that arr[indx[1]] <= arr[indx[2]] <= ... ; arr is not changed.
int indexx(int n, const float* arr, int* indx);
// Sorts arr[1..n] ascending and moves brr[1..n] along with it.
int sort2(int n, double* arr, float* brr);

// An int vector addressed v[nl] .. v[nh]; null after nrerror() when it cannot be allocated.
// Release it with free_ivector(v, nl, nh).
int* ivector(int nl, int nh);
void free_ivector(int* v, int nl, int nh);

// Reports a failure of the sorting helpers on the standard error stream and the standard-I/O
// window. The caller then returns its failure: nothing here ends the program.
void nrerror(const char* error_text);
