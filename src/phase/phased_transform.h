// The complex spectrum of a real transient for absorption-mode work: the phased transform that
// keeps the real and imaginary parts in the record's `real` and `imag`, its inverse, the half
// windows applied before phasing, and the transfer-function transform of the complex-division
// mode.
#pragma once

#include "datafiles/scan_params.h"

#include <cstddef>
#include <vector>

// Work record of the complex-division mode: one double per sample for each part, zeroed.
struct ComplexBuffer {
    explicit ComplexBuffer(std::size_t n = 0) : re(n, 0.0), im(n, 0.0) {}
    std::vector<double> re;
    std::vector<double> im;
};

// Multiplies the transient by the falling half of a window over L = stored_points (points when
// that is 0) samples, held to the samples the array holds: kind 1 half Hann, 2 half Hamming,
// 3 half Blackman-Harris, each product formed in double and stored as a float. With afterExcite
// (kinds 2 and 3) the samples before the end of the excitation event keep their values: the
// event's time comes from the script of `excite_entry` (the phased entry; none means from the
// first sample). Returns 0, or -1 for another kind (data unchanged).
int HalfApod(ScanParams* sp, int kind, int afterExcite, const ScanParams* excite_entry = nullptr);

// Forward transform of the transient into `real` and `imag` (M = N/2 values each, replacing the
// old ones): real[0] is the DC term, imag[0] the Nyquist term, elements 1 .. M-1 the real and
// imaginary parts of bins 1 .. M-1, all times 500000 / M unless noScale. A count that is not a
// power of two is padded with zeros to the next one (stored_points keeps the acquired count).
// `points` becomes M; `data` is left as it is (callers replace it). 0, or -1 with a message for
// fewer than 2 samples.
int Fourier_Transform_Phased(ScanParams* sp, int noScale);

// Inverse of the above without normalisation: `data` becomes 2M samples (2M times the forward
// input, times the forward scale) and `points` 2M; `real` and `imag` stay. 0, or -1 with a
// message when the halves do not hold M values.
int InvFourier_Transform_Phased(ScanParams* sp);

// Transfer function of the complex-division mode: the response's and stimulus's first `count`
// samples give count/2 magnitudes, which replace the response's data, and count/2 phases
// (radians), which replace the stimulus's; both records' points become count/2. Returns 0.
int TryNIAA(ScanParams* response, ScanParams* stimulus, int count, double dt);
