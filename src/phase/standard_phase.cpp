/*
 * Turns the phased entry's transient into an absorption spectrum by one fixed sequence: the
 * excitation is read or asked for, the transient has its mean removed and is windowed, zero-filled
 * and transformed, a per-point model phase is filled over the excited band, the zero-order search
 * runs on the held worker slots, and the constant found is added to every point's phase before the
 * baseline roll is removed. The slot lock is taken before anything changes and released as soon as
 * the search ends. In storage mode 1 no model is built: the band is the whole spectrum, the
 * threshold is 0 and every phase stays 0.
 */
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

// Largest squared magnitude over points first .. last-1; an empty range gives 0, and so a
// threshold of 0.
double largest_magnitude_squared(const ScanParams& sp, int first, int last)
{
    double largest = 0;
    for (int k = first; k < last; ++k) {
        const double r = sp.real[std::size_t(k)], i = sp.imag[std::size_t(k)];
        largest = std::max(largest, r * r + i * i);
    }
    return largest;
}

// The excitation first: a model that cannot be built leaves the transient as it was. A status
// other than standard_phase_done after the message.
int standard_excitation(const ScanParams& phased, bool quiet, ChirpExcitation& x)
{
    // Storage mode 1 reads no script and clears the extra-point flag, so the caller's shift comes
    // out 0.
    if (phased.storage_mode == 1) {
        console_print("datacollection mode = 1\n");
        x.extra_point = 0;
        return standard_phase_done;
    }
    excitation_from_script(phased, x);
    if (excitation_incomplete(x)) {
        // An unattended run has no one to ask.
        if (quiet) {
            phasing_report(quiet, kInsufficientTitle, kInsufficientText);
            return standard_phase_insufficient;
        }
        // Only an attended run reaches this, to fill the values the script left missing.
        ask_excitation(x);
    }
    // The model divides by the sweep rate.
    if (x.rate == 0) {
        phasing_report(quiet, kInsufficientTitle, kInsufficientText);
        return standard_phase_insufficient;
    }
    return standard_phase_done;
}

// The fixed chain (mean removed, half Hann window, one zero fill) and the phased transform; the
// data arrays and the phase of every point start at 0.
void transform_fixed_chain(ScanParams* phased, const StandardPhaseHooks& hooks)
{
    // The record is marked with the settings of this chain, no truncation and one zero fill,
    // before the steps run.
    phased->applied_truncations = 0;
    phased->applied_zerofills = 1;
    // The mean removal covers only the values actually present, so a points count larger than data
    // is never read past.
    const int n = int(std::min<std::size_t>(std::size_t(phased->points), phased->data.size()));
    Baseline_Correct(phased->data.data(), n);
    HalfApod(phased, 1, 0, phased);
    console_print("Half Han Apod4\n");
    Zerofill(phased, 1);

    if (hooks.make_phased_current)
        hooks.make_phased_current();
    Fourier_Transform_Phased(phased, 0);
    // points is read again after the zero fill and transform; data gets a fresh buffer of that
    // size and every phase starts at 0, so rotate_by_constant later fills data from the transform
    // halves.
    const int m = phased->points;
    phased->data = make_large_vector(std::size_t(m));
    phased->phase.assign(std::size_t(m), 0.0);
    phased->domain = domain_frequency;
}

// The search threshold over the band, and the model phase (the alternate form plus the
// slope's line) of every point into the record's phase.
double fill_model_phase(ScanParams& phased, const ChirpExcitation& x, double rate, double shift,
                        int first, int last, double slope)
{
    const int m = phased.points;
    // Spacing of spectrum points in Hz: a bandwidth of 1e6 Hz over 500000 points gives 2 Hz.
    const double df = phased.bandwidth / m;
    // The threshold is 5% of the band's peak magnitude: a peak of 200 gives 10.
    const double threshold = 0.05 * std::sqrt(largest_magnitude_squared(phased, first, last));
    phased.phase_threshold = threshold;
    console_printf("2. Aterm = %e, Bterm = %e, Cterm = %e Points = %i, hzppt = %f\n",
                   second_order_term(rate), (x.delay - shift) * 2.0 * pi, 0.0, m, df);
    ChirpPhaseModel model;
    model.initial_freq = x.initial_freq;
    model.sweep_rate = rate;
    model.delay = x.delay;
    model.duration = x.duration;
    model.shift = shift;
    double* out = phased.phase.data();
    // Each point's phase depends only on its own frequency, so blocks are written in parallel with
    // no shared element.
    parallel_blocks(phased.phase.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const double f = double(k) * df;
            // The slope adds a line through 0 Hz; with slope 0 only the model phase remains.
            out[k] = chirp_phase_alternate(f, model) + slope * f;
        }
    });
    return threshold;
}

// Every point takes the angle; the phase it was rotated by is kept for the section search.
void rotate_by_constant(ScanParams& phased, double constant)
{
    const float* re = phased.real.data();
    const float* im = phased.imag.data();
    float* data = phased.data.data();
    double* ph = phased.phase.data();
    parallel_blocks(std::size_t(phased.points), [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            // The constant is added to the phase already held, so the model phase stays part of
            // the kept per-point phase.
            ph[k] += constant;
            data[k] = static_cast<float>(absorption_value(re[k], im[k], ph[k]));
        }
    });
}

}  // namespace

// min and max put the two frequencies in order, so a downward sweep gives the same band: low 1000,
// high 500, rate 10, df 100, m 20 gives rate -10, first 5, last 10.
StandardBand standard_phase_band(double low, double high, double rate, double df, int m)
{
    StandardBand b;
    b.rate = low < high ? rate : -rate;
    const double lower = std::min(low, high) / df;
    const double upper = std::max(low, high) / df;
    const double top = double(std::max(m, 0));
    // A bound that is not finite, as when df is 0, falls back to point 0.
    b.first = std::isfinite(lower) ? int(std::clamp(std::floor(lower), 0.0, top)) : 0;
    b.last = std::isfinite(upper) ? int(std::clamp(std::ceil(upper), 0.0, top)) : 0;
    // last is raised to first so the band never runs backwards; an empty band has first equal to
    // last.
    b.last = std::max(b.first, b.last);
    return b;
}

int StandardPhaseSingle(ScanParams* phased, const StandardPhaseSettings& settings,
                        const StandardPhaseHooks& hooks, StandardPhaseResult* result)
{
    const bool quiet = settings.unattended;
    // At least two points and two data values are needed; the refusal comes before the lock or any
    // change.
    if (!phased || phased->points < 2 || phased->data.size() < 2) {
        phasing_report(quiet, "Phasing", "There is no transient to phase: open a data file first.");
        return standard_phase_refused;
    }
    // No other search may use the slots from here to the end of the search.
    ThreadSlotLock slots("standard phasing");
    // A lock that could not be taken reports the run holding the slots through holder().
    if (!slots) {
        phasing_report(quiet, "Phasing",
                       "Another run (" + slots.holder() +
                           ") is using the worker threads.\nTry again when it has finished.");
        return standard_phase_refused;
    }
    StandardPhaseResult res;
    ChirpExcitation x;
    // A failed excitation returns here, before the transform, so the transient is as it was.
    if (const int status = standard_excitation(*phased, quiet, x); status != standard_phase_done)
        return status;
    // Read before the transform, from the record's storage mode.
    const bool collection = phased->storage_mode == 1;
    transform_fixed_chain(phased, hooks);
    const int m = phased->points;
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
    // The extra-point shift is one sample interval, 1/bandwidth seconds: a bandwidth of 1e6 Hz
    // gives 1e-6 s.
    const double shift = x.extra_point ? 1.0 / phased->bandwidth : 0.0;
    console_printf("usedelayf4 = %e\n", shift);
    const double threshold =
        collection ? 0.0
                   : fill_model_phase(*phased, x, rate, shift, res.first, res.last, settings.slope);
    console_print("Thread Phasing started\n");
    ZeroOrderPhase best;
    // The phase passed starts at the band's first point; std::min holds the offset to at most m.
    search_zero_order_phase_held(slots, *phased, res.first, res.last,
                                 phased->phase.data() + std::min(res.first, m), threshold, rate,
                                 x.delay, 0, &best);
    // The slots are freed right after the search, so the rotation and roll correction run without
    // holding them.
    slots.release();

    const double v = best.constant;
    rotate_by_constant(*phased, v);
    console_printf(" Initfreq = %f, Finalfreq = %f. Delay = %f, SR = %f, initC = %f, bestshift = "
                   "%f, Usedelayf = %f\n",
                   x.initial_freq, x.final_freq, x.delay, rate, 0.0, v, shift);
    // Only a record without phase parameters takes the angle, stored 45 degrees on: a best of 30
    // degrees gives 75, that is 75*pi/180 radians.
    if (!phased->phase_params) {
        phased->phase_zero = (best.degrees + 45) * pi / 180.0;
        phased->zero_degrees = best.degrees + 45;
    }
    console_printf("threesigma = %f.\n", 1.0);
    // The roll is removed from the rotated absorption over all m points.
    CorrectBaseRoll(phased->data.data(), m);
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
    // The result is filled only on success; a null pointer just drops it.
    if (result)
        *result = res;
    return standard_phase_done;
}
