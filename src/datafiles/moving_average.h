// The moving average that the histogram noise estimates smooth with.
#pragma once

// Replaces each x[i] by the mean of x[i-d .. i+d] with d = min(width/2, i, n-1-i), all
// means taken over the unsmoothed values: the window shrinks symmetrically at both ends,
// so x[0] and x[n-1] keep their values. Returns x.
double* DMH_smooth(double* x, int n, int width);
