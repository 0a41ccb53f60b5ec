#include "platform/analysis/sorting.h"

#include <algorithm>
#include <cmath>

void Sort(std::span<double> x, SortOrder order)
{
    auto first_nan = std::partition(x.begin(), x.end(), [](double v) { return !std::isnan(v); });
    if (order == SortOrder::ascending)
        std::sort(x.begin(), first_nan);
    else
        std::sort(x.begin(), first_nan, [](double a, double b) { return a > b; });
}

void Reverse(std::span<double> x) { std::reverse(x.begin(), x.end()); }

int compare_doubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return (x > y) - (x < y);
}

int lower_bound_index(std::span<const double> x, double value)
{
    return static_cast<int>(std::lower_bound(x.begin(), x.end(), value) - x.begin());
}
