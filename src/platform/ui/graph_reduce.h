// Reduction of long traces to what a graph can show: the smallest and largest sample of every
// pixel column. Plain code, no Qt, so the scan is benchmarked on its own.
#pragma once

#include <cstddef>
#include <vector>

// Smallest and largest of n values; NaNs are skipped. Returns false when no value was a number
// (lo and hi are then left as they were).
bool minmax_scan(const float* v, std::size_t n, float& lo, float& hi);
bool minmax_scan(const double* v, std::size_t n, double& lo, double& hi);

// One pixel column of a reduced trace: the data index range [first, last) that falls into it
// and the extremes of y over that range.
struct ReducedColumn {
    int column;         // 0-based column inside the plot area
    std::size_t first;  // first index in the column
    std::size_t last;   // one past the last index
    double y_min;
    double y_max;
};

// Whether x never decreases (NaNs count as disorder). Such traces are reduced by binary search.
template <typename T>
bool is_non_decreasing(const T* x, std::size_t n)
{
    for (std::size_t i = 1; i < n; ++i)
        if (!(x[i - 1] <= x[i]))
            return false;
    return true;
}

// Reduces a trace with non-decreasing x to columns: column c covers the x values from
// x0 + (c - 0.5)·step to x0 + (c + 0.5)·step, step = (x1 - x0) / (columns - 1), so that the
// centre of column 0 is x0 and the centre of the last column is x1. Empty columns and columns
// whose samples are all NaN are left out. Costs `columns` binary searches and one pass over
// the visible y values.
template <typename TX, typename TY>
std::vector<ReducedColumn> reduce_to_columns(const TX* x, const TY* y, std::size_t n, double x0,
                                             double x1, int columns);

extern template std::vector<ReducedColumn>
reduce_to_columns<double, float>(const double*, const float*, std::size_t, double, double, int);
extern template std::vector<ReducedColumn>
reduce_to_columns<double, double>(const double*, const double*, std::size_t, double, double, int);
extern template std::vector<ReducedColumn>
reduce_to_columns<float, float>(const float*, const float*, std::size_t, double, double, int);
