/*
 * Small helpers of the batch phase search: a noise estimate over an index window, roll correction,
 * and a solution's phase and absorption trace. optimal_solution_trace gets its phase from
 * optimal_solution_phase, which takes the frequency pair from solution_frequencies. It then
 * rotates each real and imaginary pair by that phase plus the constant, and can correct the roll.
 */
#include "phase/batch_helpers.h"

#include "datafiles/noise.h"
#include "phase/phase_arrays.h"
#include "phase/roll_correction.h"
#include "platform/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>

double CalculateNoiseIndexed(const double* values, double* noise, int last, int first)
{
    // The noise is zeroed first, so it is 0 on every early return and on the median path.
    if (noise)
        *noise = 0;
    if (values == nullptr || last < first)
        return 0.0;
    // The count is inclusive: first 10 and last 14 give 5 points and a half span of 2.
    const int count = last - first + 1;
    const std::span<const double> window(values + first, static_cast<std::size_t>(count));
    if (last - first < 2)
        return Median(window);
    const int half_span = std::abs(last - first) / 2;
    return histogram_noise(window.data(), count, half_span, noise);
}

int CorrectRoll(double* values, int n, double /*hz_per_point*/)
{
    roll_correct(values, n, trace_roll_limits(n));
    return 0;
}

void solution_frequencies(const OptimalSolution& s, double* final_freq, double* initial_freq)
{
    *final_freq = s.swap ? s.initial_freq : s.final_freq;
    *initial_freq = s.swap ? s.final_freq : s.initial_freq;
}

std::vector<double> optimal_solution_phase(const ScanParams& phased, const OptimalSolution& s)
{
    // The sum is taken in long long so two large int halves cannot overflow: center 100, lower 20
    // and upper 30 give 50 points from point 80.
    const long long n = static_cast<long long>(s.lower) + s.upper;
    if (n <= 0)
        return {};
    const int start = s.center - s.lower;
    std::vector<double> phase(static_cast<std::size_t>(n));
    double final_freq = 0, initial_freq = 0;
    solution_frequencies(s, &final_freq, &initial_freq);
    CalculateFirstOrderDelayAlt5(phased, start, start + int(n), phase.data(), s.sweep_rate, s.delay,
                                 final_freq, initial_freq, s.init_constant, s.use_delayf);
    return phase;
}

std::vector<double> optimal_solution_trace(const ScanParams& phased, const OptimalSolution& s,
                                           bool correct_roll)
{
    const long long start = static_cast<long long>(s.center) - s.lower;
    const long long end = static_cast<long long>(s.center) + s.upper;
    // Bounded by the shorter half, so both arrays can be read at every index.
    const long long held = static_cast<long long>(std::min(phased.real.size(), phased.imag.size()));
    if (end <= start || start < 0 || end > held)
        return {};
    const std::vector<double> phase = optimal_solution_phase(phased, s);
    std::vector<double> a(phase.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double re = phased.real[std::size_t(start) + k];
        const double im = phased.imag[std::size_t(start) + k];
        const double p = phase[k] + s.constant;
        // This is the real part of (re + i·im) rotated by angle p.
        a[k] = re * std::cos(p) - im * std::sin(p);
    }
    if (correct_roll)
        CorrectRoll(a.data(), int(a.size()), phased.bandwidth / phased.points);
    return a;
}
