// Transfer function of a system from its stimulus and response.
#pragma once

#include <span>
#include <vector>

// H_k = Y_k / X_k for k = 0 .. n/2 - 1, where Y and X are the unscaled discrete Fourier
// transforms of the response and the stimulus (n values each, sampled every dt seconds).
// magnitude[k] = |H_k| and phase[k] = atan2(Im H_k, Re H_k) in radians; a stimulus bin of 0
// gives magnitude 0 and phase 0. Returns the frequency step 1 / (n dt). Both spans must hold
// the same count; fewer than 2 values give empty outputs.
double TransferFunction(std::span<const double> stimulus, std::span<const double> response,
                        double dt, std::vector<double>& magnitude, std::vector<double>& phase);
