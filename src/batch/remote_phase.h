// The remote job's phase step on the phased pair: the rotation of the real and imaginary halves
// by the phase of every point into absorption and dispersion, and the FFT filter that removes
// the slowly varying baseline from both over the search range.
#pragma once

#include "datafiles/scan_params.h"

#include <cstddef>

// absorption[i] = re cos(phase) - im sin(phase), dispersion[i] = im cos(phase) + re sin(phase),
// in double precision, stored as floats, for i < n.
void rotate_by_phase(const float* re, const float* im, const double* phase, std::size_t n,
                     float* absorption, float* dispersion);

// Spectrum points [start, end) that the filter works on.
struct FilterRange {
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
};

// The points of the m/z range on the spectrum's calibration: from floor(point of end_mz) to
// floor(point of begin_mz), held to the spectrum's points [0, points].
FilterRange filter_range_of_mz(const ScanParams& spectrum, double begin_mz, double end_mz);
// A range of given points held to [0, points].
FilterRange clamp_filter_range(int start, int end, int points);

// The zeroed band [start, end) of the transform of `length` points when `width` low bins are
// kept: [width, length), or [0, length - width) with `flip`. The width is held to [0, length].
FilterRange filter_zeroed_band(int length, int width, bool flip);

// One filter pass over the range of both spectra: their L values as complex (absorption,
// dispersion), forward FFT, the zeroed band set to zero, inverse FFT (divided by L), and what
// is left (the kept low band, the baseline) subtracted from both. Prints the zeroed band.
// Ranges of fewer than 2 points are skipped with a printed line; false then.
bool remove_baseline_pass(float* absorption, float* dispersion, FilterRange range, int width,
                          bool flip);

// The settings of the rotation and filter passes of one phase step.
struct RemotePhaseFilter {
    int passes = 0;  // FREQSEC: filter passes (none for 0 or fewer)
    int width = 0;   // LOWFIL, truncated: low bins kept
    bool flip = false;
    bool filter = true;
    FilterRange range;  // the points each pass works on
};

// The phased record's halves (`real`, `imag`) rotated by its phase array into its data
// (absorption) and the partner's data (dispersion), then the filter passes over both. Works on
// the points that the halves, the phase and both data arrays all hold. Returns the points
// rotated.
std::size_t apply_remote_phase(ScanParams& phased, ScanParams& partner,
                               const RemotePhaseFilter& settings);
