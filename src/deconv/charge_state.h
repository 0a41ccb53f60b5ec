// Charge state of one isotope cluster between two m/z values: a Fourier score (isotope peaks
// 1/z apart give a strong component at z cycles per m/z unit) and an autocorrelation score (a
// strong lag at 1/z), multiplied, over the charge points (k + 1)/6, k = 0 .. 6*zmax - 1.
#pragma once

#include "datafiles/scan_params.h"

// Charge points per unit of charge.
inline constexpr int kChargePointsPerUnit = 6;

// The Fourier score of the region low..high m/z into out[6*zmax]. Returns 0.
int fcharge(double low, double high, int zmax, double* out, const ScanParams* spectrum);
// The autocorrelation score into out[6*zmax]. Returns 0.
int acharge(double low, double high, int zmax, double* out, const ScanParams* spectrum);
// Both scores, their product, and the charge: the integer part of the charge point where the
// product is largest (first of equals). A region of fewer than two points, or one where no
// band survives the limits, gives zero curves and charge 0. zmax below 1 gives charge 0 and
// touches no array.
int charge_scores(double low, double high, int zmax, double* fourier, double* autocorr,
                  double* product, const ScanParams* spectrum);
// The charge of a product curve of `points` charge points: the integer part of the charge point
// where it is largest, the first of equal ones; 0 when no point is above 0.
int charge_of_scores(const double* product, int points);
