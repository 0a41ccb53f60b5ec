// The region of the spectrum-window commands: the points a window shows, as m/z and intensity
// pairs ordered by falling m/z. Every rule of the region commands walks the points in that order
// (index 0 the highest m/z), so a spectrum whose m/z rises with the point index is reversed into
// the region.
#pragma once

#include "datafiles/scan_params.h"

#include <vector>

struct SpectrumRegion {
    std::vector<double> mz;  // falling with the index
    std::vector<float> y;
    bool reversed = false;  // the record's m/z rises with the point index
    int polarity = 1;       // +1 for a trap voltage of 0 or more, -1 below
    int count() const { return static_cast<int>(mz.size()); }
};

// The visible range x_min .. x_max (point indices, as a window keeps them) of `spectrum`:
// n = trunc(x_max - x_min + 1) points, point i at m/z Pt_tomass(x_min + i) with intensity
// data[trunc(x_min) + i]; in the explicit-m/z view (AXIS_EXPLICIT_MASS) the m/z come from the
// record's x_axis. Points beyond the arrays are left out; an empty or inverted range gives no
// points.
SpectrumRegion build_region(const ScanParams& spectrum, double x_min, double x_max, int axis_mode);
