#include "phase/standard_phase.h"

#include "datafiles/array_utils.h"
#include "datafiles/datafiles_state.h"
#include "phase/excite_script.h"
#include "phase/phase_fixer.h"
#include "phase/phase_model.h"
#include "phase/phase_scoring.h"
#include "phase/phased_transform.h"
#include "phase/phasing_run.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "process/large_arrays.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr const char* kInsufficientTitle = "Insufficient information to phase data.";
constexpr const char* kInsufficientText =
    "Phasing can not continue with current information. Exiting.";

double largest_magnitude_squared(const ScanParams& sp, int first, int last)
{
    double largest = 0;
    for (int k = first; k < last; ++k) {
        const double r = sp.real[std::size_t(k)], i = sp.imag[std::size_t(k)];
        largest = std::max(largest, r * r + i * i);
    }
    return largest;
}

}  // namespace

StandardBand standard_phase_band(double low, double high, double rate, double df, int m)
{
    StandardBand b;
    b.rate = low < high ? rate : -rate;
    const double lower = std::min(low, high) / df;
    const double upper = std::max(low, high) / df;
    const double top = double(std::max(m, 0));
    b.first = std::isfinite(lower) ? int(std::clamp(std::floor(lower), 0.0, top)) : 0;
    b.last = std::isfinite(upper) ? int(std::clamp(std::ceil(upper), 0.0, top)) : 0;
    b.last = std::max(b.first, b.last);
    return b;
}

int StandardPhaseSingle(ScanParams* phased, const StandardPhaseSettings& settings,
                        const StandardPhaseHooks& hooks, StandardPhaseResult* result)
{
    const bool quiet = settings.unattended;
    if (!phased || phased->points < 2 || phased->data.size() < 2) {
        phasing_report(quiet, "Phasing", "There is no transient to phase: open a data file first.");
        return standard_phase_refused;
    }
    // No other search may use the slots from here to the end of the search.
    ThreadSlotLock slots("standard phasing");
    if (!slots) {
        phasing_report(quiet, "Phasing",
                       "Another run (" + slots.holder() +
                           ") is using the worker threads.\nTry again when it has finished.");
        return standard_phase_refused;
    }

    // The excitation first: a model that cannot be built leaves the transient as it was.
    StandardPhaseResult res;
    ChirpExcitation x;
    const bool collection = phased->storage_mode == 1;
    if (collection) {
        console_print("datacollection mode = 1\n");
        x.extra_point = 0;
    } else {
        excitation_from_script(*phased, x);
        if (excitation_incomplete(x)) {
            // An unattended run has no one to ask.
            if (quiet) {
                phasing_report(quiet, kInsufficientTitle, kInsufficientText);
                return standard_phase_insufficient;
            }
            ask_excitation(x);
        }
        // The model divides by the sweep rate.
        if (x.rate == 0) {
            phasing_report(quiet, kInsufficientTitle, kInsufficientText);
            return standard_phase_insufficient;
        }
    }

    // The fixed chain: mean removed, half Hann window, one zero fill.
    phased->applied_truncations = 0;
    phased->applied_zerofills = 1;
    const int n = int(std::min<std::size_t>(std::size_t(phased->points), phased->data.size()));
    Baseline_Correct(phased->data.data(), n);
    HalfApod(phased, 1, 0, phased);
    console_print("Half Han Apod4\n");
    Zerofill(phased, 1);

    if (hooks.make_phased_current)
        hooks.make_phased_current();
    Fourier_Transform_Phased(phased, 0);
    const int m = phased->points;
    phased->data = make_large_vector(std::size_t(m));
    phased->phase.assign(std::size_t(m), 0.0);
    phased->domain = domain_frequency;
    const double df = phased->bandwidth / m;

    double rate = x.rate;
    if (collection) {
        res.first = 0;
        res.last = m;
    } else {
        const StandardBand band = standard_phase_band(x.initial_freq, x.final_freq, x.rate, df, m);
        rate = band.rate;
        res.first = band.first;
        res.last = band.last;
    }
    const double shift = x.extra_point ? 1.0 / phased->bandwidth : 0.0;
    console_printf("usedelayf4 = %e\n", shift);

    double threshold = 0;
    std::vector<double>& phase = phased->phase;
    if (!collection) {
        threshold = 0.05 * std::sqrt(largest_magnitude_squared(*phased, res.first, res.last));
        phased->phase_threshold = threshold;
        console_printf("2. Aterm = %e, Bterm = %e, Cterm = %e Points = %i, hzppt = %f\n",
                       second_order_term(rate), (x.delay - shift) * 2.0 * pi, 0.0, m, df);
        ChirpPhaseModel model;
        model.initial_freq = x.initial_freq;
        model.sweep_rate = rate;
        model.delay = x.delay;
        model.duration = x.duration;
        model.shift = shift;
        const double slope = settings.slope;
        double* out = phase.data();
        parallel_blocks(phase.size(), [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                const double f = double(k) * df;
                out[k] = chirp_phase_alternate(f, model) + slope * f;
            }
        });
    }
    console_print("Thread Phasing started\n");
    ZeroOrderPhase best;
    search_zero_order_phase_held(slots, *phased, res.first, res.last,
                                 phase.data() + std::min(res.first, m), threshold, rate, x.delay, 0,
                                 &best);
    slots.release();

    // Every point takes the angle; the phase it was rotated by is kept for the section search.
    const float* re = phased->real.data();
    const float* im = phased->imag.data();
    float* data = phased->data.data();
    double* ph = phase.data();
    const double v = best.constant;
    parallel_blocks(std::size_t(m), [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            ph[k] += v;
            data[k] = static_cast<float>(absorption_value(re[k], im[k], ph[k]));
        }
    });
    console_printf(" Initfreq = %f, Finalfreq = %f. Delay = %f, SR = %f, initC = %f, bestshift = "
                   "%f, Usedelayf = %f\n",
                   x.initial_freq, x.final_freq, x.delay, rate, 0.0, v, shift);
    if (!phased->phase_params) {
        phased->phase_zero = (best.degrees + 45) * pi / 180.0;
        phased->zero_degrees = best.degrees + 45;
    }
    console_printf("threesigma = %f.\n", 1.0);
    CorrectBaseRoll(data, m);
    console_print("correctroll for phased data1.\n");

    phasing_mode = 1;
    phased->sed = 1;
    phased->phased_count = phased->points;

    res.score = best.score;
    res.drop = best.drop;
    res.degrees = best.degrees;
    res.constant = v;
    res.low_freq = x.initial_freq;
    res.high_freq = x.final_freq;
    res.sweep_rate = rate;
    res.delay = x.delay;
    res.shift = shift;
    res.threshold = threshold;
    if (result)
        *result = res;
    return standard_phase_done;
}
