// The point index of a fractional point position, as the THRASH run and the fit by hand take it.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// (int) of a point position, safe for values no array has: NaN lands far below every array.
inline long to_index(double p)
{
    if (std::isnan(p))
        return std::numeric_limits<long>::min() / 2;
    return static_cast<long>(std::clamp(p, -1e15, 1e15));
}
