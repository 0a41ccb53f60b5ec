/*
 * Estimates a system's frequency response by transforming stimulus and response with FFTW and
 * dividing their spectra bin by bin. spectrum_of makes a fresh plan for each transform. Only plan
 * creation and destruction take the shared planner mutex, because FFTW's planner calls are not
 * thread-safe while fftw_execute is.
 */
#include "platform/analysis/transfer_function.h"

#include "platform/analysis/fftw_planner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Unscaled forward transform of x into its first n/2 + 1 bins.
std::vector<std::complex<double>> spectrum_of(std::span<const double> x)
{
    const int n = static_cast<int>(x.size());
    // The input is copied into a writable buffer because the plan takes a non-const input pointer.
    std::vector<double> in(x.begin(), x.end());
    std::vector<std::complex<double>> out(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = nullptr;
    {
        std::lock_guard lock(fftw_planner_mutex());
        plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                    FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    std::lock_guard lock(fftw_planner_mutex());
    fftw_destroy_plan(plan);
    return out;
}

}  // namespace

double TransferFunction(std::span<const double> stimulus, std::span<const double> response,
                        double dt, std::vector<double>& magnitude, std::vector<double>& phase)
{
    const std::size_t n = std::min(stimulus.size(), response.size());
    magnitude.clear();
    phase.clear();
    // One value gives the step 1/dt with empty outputs; no values, or a dt of 0, gives 0.
    if (n < 2)
        return n && dt != 0 ? 1.0 / (double(n) * dt) : 0.0;
    const auto x = spectrum_of(stimulus.first(n));
    const auto y = spectrum_of(response.first(n));
    // Only bins 0 .. n/2-1 are reported. For n = 8 the transform gives five bins, and four are
    // kept, the last one being dropped.
    const std::size_t half = n / 2;
    magnitude.resize(half);
    phase.resize(half);
    for (std::size_t k = 0; k < half; ++k) {
        if (x[k] == std::complex<double>(0.0, 0.0)) {
            magnitude[k] = 0;
            phase[k] = 0;
            continue;
        }
        const std::complex<double> h = y[k] / x[k];
        magnitude[k] = std::abs(h);
        phase[k] = std::atan2(h.imag(), h.real());
    }
    return 1.0 / (double(n) * dt);
}
