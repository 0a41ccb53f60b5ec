#include "phase/batch_seeker.h"

#include "phase/phase_search.h"

#include <algorithm>
#include <cmath>

int run_file_queue(const FileQueueHooks& hooks)
{
    int processed = 0;
    for (;;) {
        const int n = hooks.count();
        hooks.process_events(n == 0);
        if (hooks.break_requested())
            return processed;
        // Files may have been loaded while events were processed.
        const int items = hooks.count();
        hooks.progress_maximum(items);
        if (items == 0)
            continue;
        int done = 0;
        int next = -1;
        for (int i = 0; i < items; ++i) {
            if (!hooks.checked(i)) {
                next = i;
                break;
            }
            hooks.progress(++done);
        }
        if (next < 0)
            return processed;
        hooks.process(next);
        ++processed;
        // The search showed its rows on the same indicator.
        hooks.progress_maximum(hooks.count());
        hooks.progress(done + 1);
    }
}

namespace {

// A frequency's point, truncated, kept within 0 .. points - 1 (before the conversion to int,
// so that no frequency can overflow it).
int band_point(double freq, double hz_per_point, int points)
{
    const double p = std::trunc(freq / hz_per_point);
    if (!(p > 0))
        return 0;
    return static_cast<int>(std::min(p, static_cast<double>(points - 1)));
}

}  // namespace

ExcitationWindow excitation_window(double hz_per_point, int points, double final_freq,
                                   double initial_freq)
{
    ExcitationWindow w;
    if (!(hz_per_point > 0) || !std::isfinite(hz_per_point) || points <= 0)
        return w;
    const int p_final = band_point(final_freq, hz_per_point, points);
    const int p_init = band_point(initial_freq, hz_per_point, points);
    w.low = std::min(p_final, p_init);
    w.high = std::max(p_final, p_init);
    w.center = (w.low + w.high) / 2;
    w.lower = w.center - w.low;
    w.upper = w.high - w.center;
    return w;
}

PhaseCoefficients saved_optimum_coefficients(const OptimalSolution& s, double bandwidth)
{
    double final_freq = 0, initial_freq = 0;
    solution_frequencies(s, &final_freq, &initial_freq);
    // The search's model turns the rate to the sweep's direction.
    double rate = signed_sweep_rate(s.sweep_rate, initial_freq, final_freq);
    // The reading run negates the stored rate when the final frequency is not above the initial.
    if (final_freq <= initial_freq)
        rate = -rate;
    PhaseCoefficients c;
    c.sweep_rate = rate;
    c.delay = s.delay;
    c.opt_constant = s.constant;
    c.final_freq = final_freq;
    c.initial_freq = initial_freq;
    c.initial_constant = s.init_constant;
    c.use_delay_f = s.use_delayf;
    c.detection_bw = bandwidth;
    return c;
}
