// Mean and standard deviation of the points between the two graph cursors of a spectrum
// window, in the window's axis mode.
#pragma once

#include "datafiles/scan_params.h"

struct RegionStatistics {
    int lo = 0, hi = 0;  // point indices, lo <= hi, inside the data array
    float mean = 0;
    float sd = 0;        // n - 1 denominator; 0 for one point
    bool valid = false;  // false when the record holds no data
};

// Point index of a cursor value in the window's axis mode (Thermo raw records by their explicit
// m/z axis whatever the view); 0 for views without a point mapping.
double cursor_to_point(double value, int axis_mode, const ScanParams& spectrum);

// The statistics of data[lo..hi] for the two cursor values in the given axis mode; the indices
// are ordered, truncated and kept inside the array.
RegionStatistics region_statistics(double cursor1, double cursor2, int axis_mode,
                                   const ScanParams& spectrum);
