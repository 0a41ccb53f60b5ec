// Builders of the expected chirp phase over a range of spectrum points, to which the optimisers
// add a trial zero-order angle: the closed-form quadratic model point by point, and the
// cumulative local-delay model that adds, outwards from a split point, the phase accumulated
// over one point spacing at the local delay of each frequency.
//
// Every builder fills out[0 .. end-start-1] (element 0 belongs to point `start`) and writes
// nothing outside it, whatever the split point.
#pragma once

#include "datafiles/scan_params.h"

// Closed form with the phased record's bin width (bandwidth / points) and bandwidth:
// phi = pi (f - final)^2 / (R 10^6) - 2 pi f (delay - extra/bandwidth) + c at f = i * df. R takes
// the sign of the sweep's direction (negative from a higher initial to a lower final
// frequency). 0.
int CalculateFirstOrderDelayAlt5(const ScanParams& phased, int start, int end, double* out,
                                 double rate, double delay, double final_freq, double initial_freq,
                                 int c, int extra_point);
// The same with bandwidth and bin width given; with `print` the parameters go to the
// standard-I/O window. 0.
int CalculateFirstOrderDelayAlt6(double bandwidth, double hz_per_point, int start, int end,
                                 double* out, double rate, double delay, double final_freq,
                                 double initial_freq, int c, int extra_point, int print);

// What the m/z-window optimisation reads from its panels for the cumulative builder.
struct DelayBuilderSettings {
    int manual_excite = 0;  // "Manual Excite": the split point is `center`
    int adaptive = 0;       // "Adaptive": each point at the delay of its own frequency
    int center = 0;         // the manual-excite panel's centre point
};

// Cumulative model around the point nearest `test_freq` (or the manual centre), with the
// excitation read from the script of `excite_source` (the current spectrum) and the bin width of
// `sp`. Returns the split point's value -2 pi df ((test_freq - fH) 10^-6 / R + d).
double CalculateFirstOrderDelayAlt(const ScanParams& sp, double test_freq, int start, int end,
                                   double* out, const DelayBuilderSettings& settings,
                                   const ScanParams& excite_source);
// The same with the excitation and the split point given, always adaptive, silent; `delay` is
// taken as it is (no extra point).
double CalculateFirstOrderDelayAlt3(const ScanParams& sp, double test_freq, int start, int end,
                                    double* out, double rate, double delay, double high_freq,
                                    double low_freq, int split_point);
