// The Lomb normalised periodogram of a sparsely sampled transient (only some sample positions
// hold values, the rest are 0), in the Press-Rybicki formulation with trigonometric
// recurrences. The processing chain uses it for the "Non-linear/Lomb" transform.
#pragma once

#include "datafiles/scan_params.h"

#include <functional>
#include <string>

// What the periodogram asks of the user interface. Not set: nothing runs (as in batch runs and
// benchmarks, which need no window).
struct PeriodogramHooks {
    // Lets pending UI events run; called from the thread that started the analysis only.
    std::function<void()> process_events;
    // Shows y against x in a modal graph window titled `title`.
    std::function<void(const std::string& title, const double* x, const double* y, long n)>
        show_graph;
};

// Installs the hooks and returns the previous ones.
PeriodogramHooks set_periodogram_hooks(PeriodogramHooks hooks);

// The periodogram of samples y at positions x (n of them), oversampled by `ofac`, up to `hifac`
// times the mean Nyquist frequency. Fills px (frequencies, cycles per position unit) and py
// (normalised power) for the `*nout` = (int)(0.5 * ofac * hifac * n) frequencies, and returns in
// *jmax the index of the highest power (the last of equal ones) and in *prob its false-alarm
// probability. When np < *nout, shows "USD Error" / "Period array too small", computes nothing
// and returns -1; otherwise 0.
int period(const double* x, const double* y, int n, double ofac, double hifac, double* px,
           double* py, int np, int* nout, int* jmax, double* prob);

// Replaces the record's transient by the amplitude periodogram of its non-zero samples: a
// spectrum on a frequency grid (domain 2), highest frequency first, with its m/z values in
// x_axis. A record without at least two non-zero samples, without gaps between them (mean
// spacing 0) or whose present samples are all equal is refused with a message and left
// unchanged (returns -1); 0 when done.
int Uneven_Analysis(ScanParams* sp);
