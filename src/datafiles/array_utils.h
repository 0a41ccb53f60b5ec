// Small in-place operations on a record's data, and m/z range helpers.
#pragma once

#include "datafiles/scan_params.h"

// Subtracts the arithmetic mean of the n values from each of them.
void Baseline_Correct(float* x, int n);

// Halves `points` n times and keeps the first `points` samples; stored_points becomes 0.
// Returns 0, or -1 (record unchanged) when the halvings would leave no point or n < 0.
int Truncate(ScanParams* spectrum, int n);

// Doubles `points` n times; the new samples are zero. Returns 0, or -1 (record
// unchanged) when n < 0, the new count does not fit an int, or memory runs out.
int Zerofill(ScanParams* spectrum, int n);

// Sets to 0 the samples k with trunc(min(x1, x2)) <= k < max(x1, x2), within the array.
void Zeroout(ScanParams* spectrum, double x1, double x2);

// Replaces each element by its square root.
void Array_root(double* x, int n);

// m/z of the highest-m/z point (point 1 in detect mode 0, else point 0), at most 25000.
double High_Mass(const ScanParams* spectrum);
// m/z of point index N.
double Low_Mass(const ScanParams* spectrum);

// Largest and smallest intensity from point min(x1, x2) to point max(x1, x2) inclusive,
// within the array; in data domain 2 x1 and x2 are m/z values. 0 and 0 for an empty range.
void Min_max(float* max, float* min, double x1, double x2, const ScanParams* spectrum);

// Ascending three-way comparisons of two doubles for qsort: -1, 0 or 1.
int mycompar(const void* a, const void* b);
int mycompar2(const void* a, const void* b);
