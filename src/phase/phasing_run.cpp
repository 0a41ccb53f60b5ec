/*
 * Runs one phasing pass over a loaded transient and its optional partner. run_automatic_phasing
 * calls the private steps in a fixed order: refusals, then the worker-thread lock, then
 * preparation (background, excitation zeroing, truncation, DC offset, half window, zero fill).
 * After preparation, modes 1, 3 and 4 transform and finish at once. The absorption mode takes the
 * phased transform, finds the excitation, and either inverts or picks a phase constant (stored,
 * quarter turn, manual or searched). It then rotates, scores and roll-corrects. The division
 * buffers below are shared state: they are created during preparation for modes 3 and 4 and
 * released after every run, whatever its status.
 */
#include "phase/phasing_run.h"

#include "datafiles/array_utils.h"
#include "datafiles/datafiles_state.h"
#include "phase/excite_script.h"
#include "phase/phase_model.h"
#include "phase/phase_scoring.h"
#include "phase/roll_correction.h"
#include "phase/score_pass.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"
#include "process/large_arrays.h"
#include "process/process_chain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

// Work copies of the phased and partner spectra for complex division. prepare_transients sizes
// them to the time-domain count; run_automatic_phasing resets both on every return path, so they
// live only within one run.
std::unique_ptr<ComplexBuffer> phase_work;
std::unique_ptr<ComplexBuffer> partner_work;

namespace {

constexpr double pi = std::numbers::pi;
constexpr const char* kTitle = "Phasing";

// Sets data[b .. e) to 0, the bounds held to the first `count` values; a bound that is not a
// number zeroes nothing.
void zero_range(std::vector<float>& data, int count, double b, double e)
{
    // A NaN or infinite bound, such as a ceil of a non-finite excitation time, returns before any
    // clamping.
    if (!std::isfinite(b) || !std::isfinite(e))
        return;
    // Bounds are clamped to [0, n] and truncated. Example: count 100, 80 stored values, b = -3, e
    // = 50.7 gives n = 80, lo = 0, hi = 50, so values 0 .. 49 are zeroed.
    const double n = double(std::min<std::size_t>(std::size_t(std::max(count, 0)), data.size()));
    const auto lo = static_cast<std::size_t>(std::clamp(b, 0.0, n));
    const auto hi = static_cast<std::size_t>(std::clamp(e, 0.0, n));
    if (lo < hi)
        std::fill(data.begin() + std::ptrdiff_t(lo), data.begin() + std::ptrdiff_t(hi), 0.0f);
}

// A number typed into a prompt (blanks around it allowed); false for anything else.
bool parse_number(const std::string& text, double& value)
{
    // Blanks and tabs are trimmed, and one leading '+' is skipped before from_chars. The whole
    // trimmed text must be consumed: " 12.5 " gives 12.5, but "12k" is refused. "inf" parses but
    // is refused by the isfinite test.
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return false;
    std::size_t e = text.find_last_not_of(" \t") + 1;
    if (text[b] == '+')
        ++b;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    if (ec != std::errc() || end != text.data() + e || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Adds the elapsed Timer() span to `total` rather than replacing it, so repeated stages accumulate
// into the same time counter.
template <class Fn>
void timed(double& total, Fn&& fn)
{
    const double t0 = Timer();
    fn();
    total += Timer() - t0;
}

// Every point of the halves rotated by phase[i] + constant: the absorption into `absorption`,
// the dispersion into `dispersion` when it is not null.
void rotate_all(const ScanParams& sp, const std::vector<double>& phase, double constant,
                float* absorption, float* dispersion)
{
    // Only the shortest of the three arrays is rotated; later entries of `absorption` and
    // `dispersion` are left as they were. Each block writes distinct indices, so the parallel
    // blocks need no locking.
    const std::size_t m = std::min({phase.size(), sp.real.size(), sp.imag.size()});
    const float* re = sp.real.data();
    const float* im = sp.imag.data();
    const double* ph = phase.data();
    parallel_blocks(m, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const RotatedPoint r = rotate_point(re[i], im[i], ph[i] + constant);
            absorption[i] = static_cast<float>(r.absorption);
            if (dispersion)
                dispersion[i] = static_cast<float>(r.dispersion);
        }
    });
}

// The model's phase at every point (f_i = i df).
template <class Phase>
void fill_phase(std::vector<double>& phase, double df, Phase&& at)
{
    // The phase vector's own length sets how many points are filled; each point i gets the model
    // evaluated at i * df.
    double* out = phase.data();
    parallel_blocks(phase.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            out[i] = at(double(i) * df);
    });
}

// The score of the absorption values first .. last (both included, held to the spectrum).
void score_absorption(const std::vector<float>& absorption, int first, int last, double threshold,
                      double& score, double& drop)
{
    // Both outputs are zeroed first, so an empty or inverted range reports score 0 and drop 0.
    // `last` is inclusive: last = m is held to m - 1.
    score = drop = 0;
    const int m = int(absorption.size());
    last = std::min(last, m - 1);
    first = std::max(first, 0);
    if (first > last)
        return;
    const float* a = absorption.data() + first;
    score_pass(a, a, last - first + 1, 0.0, threshold, score, drop);
}

// Unlike score_absorption, the range here is half-open [first, last), held to the shorter half.
// The reduction type's += keeps the larger value, so parallel_sum merges the block maxima.
// Starting at 0 is sound because squares are never negative.
double largest_magnitude_squared(const ScanParams& sp, int first, int last)
{
    first = std::max(first, 0);
    last = std::min<int>(last, int(std::min(sp.real.size(), sp.imag.size())));
    if (first >= last)
        return 0;
    const float* re = sp.real.data();
    const float* im = sp.imag.data();
    struct Max {
        double v = 0;
        Max& operator+=(const Max& o)
        {
            v = std::max(v, o.v);
            return *this;
        }
    };
    return parallel_sum<Max>(std::size_t(last - first),
                             [&](std::size_t b, std::size_t e) {
                                 Max m;
                                 for (std::size_t k = b; k < e; ++k) {
                                     const double r = re[first + k], i = im[first + k];
                                     m.v = std::max(m.v, r * r + i * i);
                                 }
                                 return m;
                             })
        .v;
}

}  // namespace

// Turns subtract_background's status into text: a missing background is checked first, -1 means
// the point counts differ, and any other status is taken as the excitation outrunning the data.
std::string describe_background_refusal(int status, const ScanParams& phased,
                                        const ScanParams* background)
{
    if (!background)
        return "No background file is loaded, so no background was subtracted.";
    if (status == -1)
        return "The background file has " + std::to_string(background->points) +
               " points and the data " + std::to_string(phased.points) +
               ", so no background was subtracted.";
    return "The excitation lasts longer than the data, so no background was subtracted.";
}

// Unattended runs write to the console instead of opening a popup.
void phasing_report(bool unattended, const std::string& title, const std::string& text)
{
    if (unattended)
        console_notice(title + ": " + text + "\n");
    else
        MessagePopup(title, text);
}

// Returns -1 for a null record or unequal point counts, and -2 when the excitation covers more
// samples than the data holds. Otherwise it returns 1 after subtracting only the first ceil(2 t
// bandwidth) samples; for example, t = 0.5e-3 and bandwidth 2e6 give 2000 samples.
int subtract_background(ScanParams* phased, const ScanParams* background)
{
    if (!phased || !background || phased->points != background->points)
        return -1;
    const double t = GetExciteTime(*phased, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    const double s = std::ceil(2.0 * t * phased->bandwidth);
    if (s > double(phased->points))
        return -2;
    // A file error (t = -1) leaves no excitation period to subtract.
    const std::size_t n = std::isfinite(s) && s > 0 ? std::size_t(s) : 0;
    const std::size_t held = std::min({n, phased->data.size(), background->data.size()});
    for (std::size_t i = 0; i < held; ++i)
        phased->data[i] -= background->data[i];
    return 1;
}

namespace {

// Says why the run cannot start; true when it is refused. Nothing has changed yet.
bool refuse_run(const ScanParams* phased, const ScanParams* partner, const PhasingRunSettings& s,
                bool quiet)
{
    // Three checks run in order: no transient; a partner needed by mode 4 or by the dispersion
    // option but missing; mode 3 without the dispersion option. Each leaves the records untouched,
    // so the caller can simply return.
    if (!phased || phased->points < 2 || phased->data.size() < 2) {
        phasing_report(quiet, kTitle, "There is no transient to phase: load a phasing pair first.");
        return true;
    }
    if (!partner && (s.dispersion || s.process_mode == 4)) {
        phasing_report(quiet, kTitle,
                       s.process_mode == 4
                           ? "The transfer-function mode takes the partner spectrum as its "
                             "stimulus, and no partner spectrum is loaded.\nLoad the blank "
                             "file as the partner."
                           : "\"Display Dispersion Data\" writes the dispersion spectrum into "
                             "the partner spectrum, and no partner spectrum is loaded.\nSwitch "
                             "it off, or load the pair with its partner.");
        return true;
    }
    if (s.process_mode == 3 && !s.dispersion) {
        phasing_report(quiet, kTitle,
                       "Complex division divides by the partner spectrum: switch on \"Display "
                       "Dispersion Data\" so that the partner takes part.");
        return true;
    }
    return false;
}

// An absorption run searches with the worker threads (a batch run stops before the search);
// false after the message when another run holds them.
bool hold_slots(std::optional<ThreadSlotLock>& slots, const PhasingRunSettings& s, bool quiet)
{
    // Only a non-batch absorption run takes the lock. The optional lets run_absorption release it
    // as soon as the search ends; otherwise it is released when the optional goes out of scope.
    if (s.process_mode != 2 || s.batch)
        return true;
    slots.emplace("automatic phasing");
    if (*slots)
        return true;
    phasing_report(quiet, kTitle,
                   "Another run (" + slots->holder() +
                       ") is using the worker threads.\nTry again when it has finished.");
    return false;
}

// Step 3: zero the excitation period of the data and what follows it in the partner.
void zero_excitation_period(ScanParams* phased, ScanParams* pair, const PhasingRunSettings& s,
                            int n)
{
    // Samples are counted at 2 * bandwidth per unit time. Example: bandwidth 1e6, tx = 1e-3,
    // extra_data = 1e-4 zeroes data [0, 2200). The partner is zeroed from ceil(2 bw (tx -
    // extra_excite)) up to n, held to its own point count.
    const double tx = GetExciteTime2(*phased, nullptr, nullptr, nullptr, nullptr, nullptr);
    // After a file error (-1) the excitation period is unknown: nothing is zeroed.
    if (tx < 0)
        return;
    const double bw = phased->bandwidth;
    if (s.autozero_data)
        zero_range(phased->data, n, 0, std::ceil(2.0 * bw * (tx + s.extra_data)));
    if (s.autozero_excite && pair)
        zero_range(pair->data, std::min(n, pair->points),
                   std::ceil(2.0 * bw * (tx - s.extra_excite)), n);
}

// Step 6: half window and zero fill before the transform; the point count afterwards.
int apodize_and_zero_fill(ScanParams* phased, ScanParams* pair, const PhasingRunSettings& s, int n)
{
    // Every call passes the phased record as the excitation entry, so the data and partner keep
    // the same unwindowed span before the excitation ends. Kind 1 never keeps that span. The -1
    // returns of HalfApod are not checked.
    switch (s.apodization) {
    case 0: console_print("No Apod\n"); break;
    case 1:
        HalfApod(phased, 1, 0, phased);
        if (pair)
            HalfApod(pair, 1, 0, phased);
        console_print("Half Han Apod4\n");
        break;
    case 2:
    case 3:
        HalfApod(phased, s.apodization, s.apod_after_excite, phased);
        if (pair)
            HalfApod(pair, s.apodization, s.apod_after_excite, phased);
        if (s.apodization == 2)
            console_print("Half Hamming Apod3\n");
        break;
    default: break;
    }
    // Zerofill changes `points`, so the count is reread only when a zero fill actually ran.
    if (s.zero_fills > 0) {
        Zerofill(phased, s.zero_fills);
        if (pair)
            Zerofill(pair, s.zero_fills);
        n = phased->points;
    }
    return n;
}

// Steps 1 to 7: the transients made ready for the transform.
void prepare_transients(ScanParams* phased, ScanParams* pair, const ScanParams* background,
                        const PhasingRunSettings& s, bool quiet, PhasingRunResult& res)
{
    // Step 1.
    phased->applied_truncations = s.truncations;
    // `n` follows the point count through the steps. Step 3 runs before truncation, so its zeroing
    // bound is the acquired count.
    phased->applied_zerofills = s.zero_fills;
    int n = phased->points;

    // Step 2: the background.
    if (s.subtract_background) {
        // A refused subtraction is reported but does not stop the run; the status is kept in the
        // result.
        res.background_status = subtract_background(phased, background);
        if (res.background_status != 1)
            phasing_report(quiet, "Background Not Subtracted",
                           describe_background_refusal(res.background_status, *phased, background));
    }
    // Step 3.
    if (s.autozero_data || s.autozero_excite)
        zero_excitation_period(phased, pair, s, n);
    // Step 4: truncation.
    if (s.truncations > 0 && !s.inverse) {
        // Truncation and the half window are skipped for inverse runs, so their transients go into
        // the transform at their full length.
        Truncate(phased, s.truncations);
        if (pair)
            Truncate(pair, s.truncations);
        n = phased->points;
    }
    // Step 5: the DC offset of the data.
    if (s.zero_dc)
        Baseline_Correct(phased->data.data(), int(std::min<std::size_t>(n, phased->data.size())));
    // Step 6.
    if (s.apodize_first && !s.inverse)
        n = apodize_and_zero_fill(phased, pair, s, n);
    // Step 7: the work buffers of the division modes.
    if (s.process_mode == 3 || s.process_mode == 4) {
        // The buffers are sized to the time-domain count after truncation and zero fill.
        // divide_by_partner copies only the transformed length, which fits within this size.
        phase_work = std::make_unique<ComplexBuffer>(std::size_t(std::max(n, 0)));
        partner_work = std::make_unique<ComplexBuffer>(std::size_t(std::max(n, 0)));
    }
}

// Step 24.
void finish_pair(ScanParams* phased, ScanParams* pair)
{
    // Sets the global phasing_mode and marks both records. Runs after the other modes and after a
    // completed absorption run, but not after an inverse run, a batch stop, a refusal, or the
    // model-free manual hand-off.
    phasing_mode = 1;
    phased->sed = 1;
    if (pair)
        pair->sed = 1;
}

// Step 22: complex division by the partner.
void divide_by_partner(ScanParams* phased, ScanParams* pair, const PhasingRunSettings& s)
{
    // Both transforms use the same scaling, so when the two records hold the same number of
    // samples the common factor 500000 / M cancels in the quotient.
    Fourier_Transform_Phased(phased, 0);
    phased->domain = domain_frequency;
    Fourier_Transform_Phased(pair, 0);
    pair->domain = domain_frequency;
    const std::size_t m = std::size_t(phased->points);
    const std::size_t held = std::min({m, pair->real.size(), phase_work->re.size()});
    for (std::size_t i = 0; i < held; ++i) {
        phase_work->re[i] = phased->real[i];
        phase_work->im[i] = phased->imag[i];
        partner_work->re[i] = pair->real[i];
        partner_work->im[i] = pair->imag[i];
    }
    // The real part of the quotient goes into the phased data and the imaginary part into the
    // partner's data, which is sized to the partner's own point count.
    phased->data.assign(m, 0.0f);
    pair->data.assign(std::size_t(std::max(pair->points, 0)), 0.0f);
    for (std::size_t i = 0; i < held; ++i) {
        const std::complex<double> q =
            std::complex<double>(phase_work->re[i], phase_work->im[i]) /
            std::complex<double>(partner_work->re[i], partner_work->im[i]);
        phased->data[i] = static_cast<float>(q.real());
        if (i < pair->data.size())
            pair->data[i] = static_cast<float>(q.imag());
    }
    // Roll correction acts on the real quotient only.
    roll_correct(phased->data.data(), int(m),
                 complex_division_roll_limits(int(m), phased->bandwidth, phased->points,
                                              s.roll_correct != 0));
}

// The modes other than absorption (process mode 2), steps 21 to 23.
void transform_other_mode(ScanParams* phased, ScanParams* partner, ScanParams* pair,
                          const PhasingRunSettings& s)
{
    switch (s.process_mode) {
    // Mode 1 uses the plain Fourier_Transform and transforms the partner only when the dispersion
    // option made it the pair.
    case 1:  // Step 21: magnitude spectra.
        Fourier_Transform(phased);
        phased->domain = domain_frequency;
        if (pair) {
            Fourier_Transform(pair);
            pair->domain = domain_frequency;
        }
        break;
    case 3: divide_by_partner(phased, pair, s); break;
    case 4:  // Step 23: transfer function against the partner.
        // The partner is used as the stimulus even without the dispersion option; refuse_run has
        // already required it. The sample interval is 1 / bandwidth, and the partner's domain is
        // left unchanged.
        TryNIAA(phased, partner, phased->points, 1.0 / phased->bandwidth);
        phased->domain = domain_frequency;
        break;
    default: break;
    }
}

// Step 9: the phased transform; the data arrays wait for the absorption and dispersion. The
// model phase of every point, zeroed.
std::vector<double> transform_for_absorption(ScanParams* phased, ScanParams* pair,
                                             const PhasingRunSettings& s,
                                             const PhasingRunHooks& hooks, PhasingRunResult& res)
{
    // The hook runs before the transform so the phased record is current. The inverse flag is
    // passed as noScale, which means inverse runs skip the 500000 / M factor. refuse_run has
    // already required at least two samples.
    if (hooks.make_phased_current)
        hooks.make_phased_current();
    const double t0 = Timer();
    Fourier_Transform_Phased(phased, s.inverse);
    // M is half the padded count; for example, 3000 samples pad to 4096 and give M = 2048.
    const int m = phased->points;
    // A phase kept from an earlier run belongs to the spectrum the transform replaced.
    std::vector<double>().swap(phased->phase);
    phased->data = make_large_vector(std::size_t(m));
    phased->domain = domain_frequency;
    if (pair) {
        // The partner is not transformed here. It takes M points and a new buffer that the
        // rotation later fills with the dispersion.
        pair->points = m;
        pair->data = make_large_vector(std::size_t(m));
        pair->domain = domain_frequency;
    }
    std::vector<double> phase(std::size_t(m), 0.0);
    res.times.transform = Timer() - t0;
    return phase;
}

// Where the excitation comes from, and the range the search scores.
struct ExcitationSource {
    // `first` and `last` bound the scored range; the stored path, the collection path or
    // excited_band sets them.
    ChirpExcitation x;
    double c0 = 0;            // the stored initial constant
    double c1 = 0;            // the stored optimised constant
    bool stored = false;      // the stored phase block gave the parameters
    bool model_free = false;  // no model phase: collected data or a stored "360"
    int first = 0;
    int last = 0;
};

// Step 11: the stored phase block, the collection mode or the script (and the questions). A
// status other than phasing_done after the message.
int find_excitation(const ScanParams& phased, const PhasingRunSettings& s, bool quiet, int m,
                    ExcitationSource& src, PhasingRunResult& res)
{
    // There are three sources, in priority order: the stored phase block (unless test or
    // always_prompt is set), then storage mode 1, then the excitation script. A stored optimised
    // constant of exactly 360 marks a model-free run scored over [0, min(1, m)).
    ChirpExcitation& x = src.x;
    x.extra_point = s.extra_point;
    if (phased.phase_params && !s.test && !s.always_prompt) {
        src.stored = true;
        x.initial_freq = phased.init_freq;
        x.final_freq = phased.final_freq;
        x.rate = phased.sweep_rate;
        x.extra_point = phased.use_delay_f;
        x.delay = phased.delay;
        src.c0 = phased.init_constant;
        console_printf("InitC = %f\n", src.c0);
        src.c1 = phased.opt_constant;
        // Truncated to whole degrees: c1 = pi/2 gives 90.
        res.degrees = static_cast<int>(180.0 * src.c1 / pi);
        if (src.c1 == 360.0) {
            src.model_free = true;
            src.first = 0;
            src.last = std::min(1, m);
        }
    } else if (phased.storage_mode == 1) {
        console_print("datacollection mode = 1\n");
        x.extra_point = 0;
        res.degrees = 0;
        src.model_free = true;
        src.first = 0;
        src.last = m;
    } else {
        excitation_from_script(phased, x);
        // Unattended runs never wait on a question.
        if (s.always_prompt && !quiet)
            ask_excitation(x);
        // After the test-mode question, completeness is not checked again; the rate test below
        // still refuses a zero rate.
        if (excitation_incomplete(x) && !s.manual) {
            if (s.test && !quiet) {
                ask_excitation(x);
            } else {
                phasing_report(quiet, "Insufficient information to phase data.",
                               "Phasing can not continue with current information. Exiting.");
                return phasing_insufficient;
            }
        }
    }
    // The model divides by the sweep rate: a rate of 0 leaves nothing to phase with.
    const bool uses_model = !src.model_free && (src.stored || !s.manual || s.inverse);
    if (uses_model && x.rate == 0) {
        phasing_report(quiet, "Insufficient information to phase data.",
                       "Phasing can not continue with current information. Exiting.");
        return phasing_insufficient;
    }
    return phasing_done;
}

// Step 12: the sweep's direction and the excited band; the result's parameter texts.
ChirpPhaseModel excited_band(ExcitationSource& src, double df, int m, PhasingRunResult& res)
{
    ChirpExcitation& x = src.x;
    // A sweep whose final frequency is not above its initial one has the sign of its rate flipped.
    // The alternate form and the quarter-turn sign both read that sign.
    if (x.final_freq <= x.initial_freq)
        x.rate = -x.rate;
    if (!src.model_free) {
        // Example: initial 100000, final 400000, df = 500 gives first 200 and last 800. Both are
        // clamped to [0, m], and last is never below first.
        const double lo = std::min(x.final_freq, x.initial_freq) / df;
        const double hi = std::max(x.final_freq, x.initial_freq) / df;
        src.first = int(std::clamp(std::floor(lo), 0.0, double(m)));
        src.last = int(std::clamp(std::ceil(hi), 0.0, double(m)));
        src.last = std::max(src.first, src.last);
    }
    res.initial_freq = x.initial_freq;
    res.final_freq = x.final_freq;
    res.sweep_rate = x.rate;
    res.delay = x.delay;
    res.stored_source = src.stored;
    res.constant_shift = src.c0 != 0;

    // The constant and the shift are left at their defaults here; each branch sets them before
    // filling the phase.
    ChirpPhaseModel model;
    model.final_freq = x.final_freq;
    model.initial_freq = x.initial_freq;
    model.sweep_rate = x.rate;
    model.delay = x.delay;
    model.duration = x.duration;
    return model;
}

// The model phase of every point, in the standard or the alternate form.
void fill_model_phase(std::vector<double>& phase, double df, const ChirpPhaseModel& model,
                      bool alternate)
{
    if (alternate)
        fill_phase(phase, df, [&](double f) { return chirp_phase_alternate(f, model); });
    else
        fill_phase(phase, df, [&](double f) { return chirp_phase(f, model); });
}

// Step 13: the inverse branch leaves a transient again.
void run_inverse(ScanParams* phased, const ChirpExcitation& x, ChirpPhaseModel model,
                 std::vector<double>& phase, double df, const PhasingRunHooks& hooks,
                 PhasingRunResult& res)
{
    // relative_x equal to -1 means no stored shift. Otherwise an extra point gives 0.75 /
    // bandwidth, for example 0.75e-6 at bandwidth 1e6.
    const int m = phased->points;
    model.shift = phased->relative_x != -1 ? phased->relative_x
                  : x.extra_point          ? 0.75 / phased->bandwidth
                                           : 0.0;
    console_printf("use_delayf3 = %f\n", model.shift);
    model.constant = pi / 4;
    timed(res.times.model, [&] { fill_model_phase(phase, df, model, false); });
    std::vector<float> re(static_cast<std::size_t>(m)), im(static_cast<std::size_t>(m));
    timed(res.times.rotation, [&] { rotate_all(*phased, phase, 0.0, re.data(), im.data()); });
    // The halves are replaced by the rotated absorption and dispersion, so the inverse transform
    // below works on the phased spectrum and gives 2M samples.
    phased->real = std::move(re);
    phased->imag = std::move(im);
    phased->data = phased->real;
    phased->points = m;
    if (hooks.show_inverse_absorption)
        hooks.show_inverse_absorption();
    if (hooks.wait)
        hooks.wait(1.0);
    if (hooks.zoom_inverse_absorption)
        hooks.zoom_inverse_absorption();
    if (hooks.wait)
        hooks.wait(10.0);
    InvFourier_Transform_Phased(phased);
    phased->domain = domain_transient;
    // Storage mode 1 sends a later run of this record down the collection branch of
    // find_excitation, which is model-free.
    phased->storage_mode = 1;
    if (hooks.show_inverse_transient)
        hooks.show_inverse_transient();
    res.inverse_done = true;
}

// What the absorption stages after the threshold share.
struct AbsorptionPass {
    // The pass holds references to run_absorption's phase and model, so each stage updates them in
    // place even through a const pass. `absorption` points into the phased data, which
    // transform_for_absorption sized to M.
    ScanParams* phased;
    float* absorption;
    float* dispersion;  // null without the dispersion partner
    std::vector<double>& phase;
    ChirpPhaseModel& model;
    double df;
    double threshold;
    int first;
    int last;
};

// Step 15: the stored solution as it stands; its constant.
double apply_stored_solution(const AbsorptionPass& p, const ExcitationSource& src,
                             PhasingRunResult& res)
{
    // The stored constant is built into the model phase, so the rotation adds 0. Example: c0 =
    // 0.2, c1 = 0.5 gives 0.7 rad.
    const double best_constant = src.c0 + src.c1;
    p.model.constant = best_constant;
    timed(res.times.model, [&] { fill_model_phase(p.phase, p.df, p.model, false); });
    timed(res.times.rotation,
          [&] { rotate_all(*p.phased, p.phase, 0.0, p.absorption, p.dispersion); });
    score_absorption(p.phased->data, p.first, p.last, p.threshold, res.score, res.drop);
    console_printf("Best_score = %f\n", res.score);
    return best_constant;
}

// Step 16: the constant fixed at a quarter turn; that constant.
double apply_quarter_turn(const AbsorptionPass& p, const ChirpExcitation& x,
                          const PhasingRunSettings& s, double a_term, double b_term,
                          PhasingRunResult& res)
{
    // In the alternate form the sign follows the rate as excited_band left it: a downward sweep
    // gives -pi/4, and alternate_polarity flips that to +pi/4. degrees is set to 0, so
    // finish_absorption records 45.
    double constant = pi / 4;
    if (s.alternate_form) {
        constant = (x.rate >= 0 ? 1.0 : -1.0) * pi / 4;
        if (s.alternate_polarity)
            constant = -constant;
    }
    p.model.constant = constant;
    console_printf("1. Aterm = %e, Bterm = %e, Cterm = %e, datapts = %i, hzppt = %f\n", a_term,
                   b_term, constant, p.phased->points, p.df);
    timed(res.times.model, [&] { fill_model_phase(p.phase, p.df, p.model, s.alternate_form); });
    timed(res.times.rotation,
          [&] { rotate_all(*p.phased, p.phase, 0.0, p.absorption, p.dispersion); });
    score_absorption(p.phased->data, p.first, p.last, p.threshold, res.score, res.drop);
    res.degrees = 0;
    return constant;
}

// Step 18: the three-stage search of the constant; the constant found, added to the phase.
double search_constant(const AbsorptionPass& p, const ExcitationSource& src,
                       const ThreadSlotLock& slots, const PhasingRunSettings& s, double a_term,
                       double b_term, PhasingRunResult& res)
{
    const int m = p.phased->points;
    // A model-free run skips this, so its phase stays at the zeros from transform_for_absorption.
    if (!src.model_free) {
        console_printf("2. Aterm = %e, Bterm = %e, Cterm = %e Points = %i, hzppt = %f\n", a_term,
                       b_term, 0.0, m, p.df);
        p.model.constant = 0;
        timed(res.times.model, [&] { fill_model_phase(p.phase, p.df, p.model, s.alternate_form); });
    }
    if (s.debug) {
        console_printf("hzppt = %f\n", p.df);
        console_printf("Testfit = %f\n", p.threshold);
        console_printf("Initpoint = %i. Finalpoint = %i\n", p.first, p.last);
        for (int k = 0; k < 4; ++k) {
            // Prints the phase at first, first + 10000, first + 20000 and first + 30000, skipping
            // any index at or past m.
            const long long at = static_cast<long long>(p.first) + 10000LL * k;
            if (at < m)
                console_printf("phase[%lld] = %f\n", at, p.phase[std::size_t(at)]);
        }
    }
    console_print("Thread Phasing started\n");
    ZeroOrderPhase best;
    const double t0 = Timer();
    // The lock must be held: hold_slots took it for every non-batch absorption run, and batch runs
    // stop before this point. The phase pointer is offset to the first scored point, held to m.
    search_zero_order_phase_held(slots, *p.phased, p.first, p.last,
                                 p.phase.data() + std::min(p.first, m), p.threshold, src.x.rate,
                                 src.x.delay, s.debug, &best);
    res.times.search += Timer() - t0;
    res.score = best.score;
    res.drop = best.drop;
    res.degrees = best.degrees;
    timed(res.times.rotation,
          [&] { rotate_all(*p.phased, p.phase, best.constant, p.absorption, p.dispersion); });
    // The constant found is added into the stored phase, so the kept phase alone reproduces the
    // absorption.
    for (double& v : p.phase)
        v += best.constant;
    return best.constant;
}

// Steps 19 and 20: the outcome on the record and the baseline roll.
void finish_absorption(ScanParams* phased, const ExcitationSource& src, double best_constant,
                       const PhasingRunSettings& s, PhasingRunResult& res)
{
    const ChirpExcitation& x = src.x;
    console_printf(" Initfreq = %f, Finalfreq = %f. Delay = %f, SR = %f, initC = %f, bestshift = "
                   "%f, Usedelayf = %f\n",
                   x.initial_freq, x.final_freq, x.delay, x.rate, src.c0, best_constant,
                   double(x.extra_point));
    // Only a record without a stored phase block gets a zero-order phase, offset by 45 degrees.
    // Example: degrees 30 gives 75 degrees and 75 pi / 180, about 1.309 rad.
    if (!phased->phase_params) {
        phased->phase_zero = (res.degrees + 45) * pi / 180.0;
        phased->zero_degrees = res.degrees + 45;
    }
    console_printf("threesigma = %f.\n", 1.0);
    res.absorption_run = true;

    const int m = phased->points;
    timed(res.times.roll, [&] {
        // The roll is enabled only when roll correction is on and the run is not manual.
        roll_correct(phased->data.data(), m,
                     absorption_roll_limits(m, s.roll_correct && !s.manual));
    });
}

// Steps 9 to 20 and 24 of an absorption run (process mode 2).
int run_absorption(ScanParams* phased, ScanParams* pair, std::optional<ThreadSlotLock>& slots,
                   const PhasingRunSettings& s, const PhasingRunHooks& hooks, bool quiet,
                   PhasingRunResult& res)
{
    std::vector<double> phase = transform_for_absorption(phased, pair, s, hooks, res);
    // A batch run ends after the transform with its own status, leaving the halves for its caller.
    if (s.batch)
        return phasing_batch_stop;
    // Step 10.
    const int m = phased->points;
    // Example: bandwidth 1e6 and M = 2048 give df of about 488.28.
    const double df = phased->bandwidth / m;

    ExcitationSource src;
    if (const int status = find_excitation(*phased, s, quiet, m, src, res); status != phasing_done)
        return status;
    ChirpPhaseModel model = excited_band(src, df, m, res);
    if (s.inverse) {
        run_inverse(phased, src.x, model, phase, df, hooks, res);
        return phasing_done;
    }

    // Step 14: the scored range, its threshold and the detection-start shift.
    if (s.manual) {
        src.first = 0;
        src.last = m;
    }
    double threshold = 0;
    const double t0 = Timer();
    if (!src.model_free) {
        // The threshold is 5% of the largest magnitude in the band; a largest squared magnitude of
        // 400 gives 1. A model-free run keeps 0 and leaves phase_threshold as it was.
        threshold = 0.05 * std::sqrt(largest_magnitude_squared(*phased, src.first, src.last));
        phased->phase_threshold = threshold;
    }
    res.times.search += Timer() - t0;
    // The special option adds the record's relative_x, and an extra point adds one sample period,
    // 1 / bandwidth.
    model.shift = (s.special ? phased->relative_x : 0.0) +
                  (src.x.extra_point ? 1.0 / phased->bandwidth : 0.0);
    console_printf("usedelayf4 = %f\n", model.shift);
    if (s.special)
        console_print("findme later./n");

    const double a_term = second_order_term(src.x.rate);
    const double b_term = first_order_term(src.x.delay, model.shift);
    const AbsorptionPass pass{phased,
                              phased->data.data(),
                              pair ? pair->data.data() : nullptr,
                              phase,
                              model,
                              df,
                              threshold,
                              src.first,
                              src.last};
    double best_constant = 0;
    // Branch order matters: a stored solution wins over the quarter turn, and the quarter turn
    // wins over manual. Model-free runs skip both, so a model-free, non-manual run goes to the
    // search.
    if (src.stored && !src.model_free) {
        best_constant = apply_stored_solution(pass, src, res);
    } else if (s.analytical && !src.model_free) {
        best_constant = apply_quarter_turn(pass, src.x, s, a_term, b_term, res);
    } else if (s.manual) {
        // Step 17: the manual panels take over.
        res.score = -1;
        res.drop = 0;
        if (src.model_free) {
            res.straight_to_manual = true;
            // Returns without finish_pair or finish_absorption; the lock is released when the
            // optional is destroyed.
            return phasing_done;
        }
    } else {
        best_constant = search_constant(pass, src, *slots, s, a_term, b_term, res);
    }
    // Releases the worker threads before the roll correction, so another run can start them.
    slots.reset();
    // The phase in force stays with the spectrum: the processed SED writer and the later
    // phase tools start from it.
    if (!s.manual)
        phased->phase = std::move(phase);
    finish_absorption(phased, src, best_constant, s, res);
    finish_pair(phased, pair);
    return phasing_done;
}

// The run itself; run_automatic_phasing() releases the division buffers after it.
int run_phasing_steps(ScanParams* phased, ScanParams* partner, const ScanParams* background,
                      const PhasingRunSettings& s, const PhasingRunHooks& hooks,
                      PhasingRunResult& res)
{
    // Batch runs are as quiet as unattended ones, so no popup or question can block them.
    const bool quiet = s.unattended || s.batch;
    // Refusals come first: nothing may change before them.
    if (refuse_run(phased, partner, s, quiet))
        return phasing_refused;
    std::optional<ThreadSlotLock> slots;
    if (!hold_slots(slots, s, quiet))
        return phasing_refused;
    if (hooks.take_transients)
        hooks.take_transients();
    // The partner receives transforms and dispersion only with the dispersion option. Mode 4 still
    // reads it through `partner`.
    ScanParams* pair = s.dispersion ? partner : nullptr;
    // One unpacked copy of a packed file serves every script scan of the run.
    ExciteScanRun scan_run;

    prepare_transients(phased, pair, background, s, quiet, res);
    // Modes other than 2 finish straight after their transform; only mode 2 takes the excitation
    // path.
    if (s.process_mode != 2) {
        transform_other_mode(phased, partner, pair, s);
        finish_pair(phased, pair);
        return phasing_done;
    }
    return run_absorption(phased, pair, slots, s, hooks, quiet, res);
}

}  // namespace

int run_automatic_phasing(ScanParams* phased, ScanParams* partner, const ScanParams* background,
                          const PhasingRunSettings& s, const PhasingRunHooks& hooks,
                          PhasingRunResult* result)
{
    // A fresh result for each run, copied out only when the caller gave somewhere to put it. The
    // buffers are reset even after refusals.
    PhasingRunResult res;
    const int status = run_phasing_steps(phased, partner, background, s, hooks, res);
    phase_work.reset();
    partner_work.reset();
    if (result)
        *result = res;
    return status;
}

void excitation_from_script(const ScanParams& entry, ChirpExcitation& x)
{
    // The duration is GetExciteTime's return value. Note the output order: final frequency before
    // initial.
    x.duration =
        GetExciteTime(entry, &x.final_freq, &x.initial_freq, &x.rate, &x.delay, &x.detect_bw, 1);
    const double span = x.final_freq - x.initial_freq;
    // Prints points at 30%, 50% and 70% of the sweep; 100000 to 400000 gives 190000, 250000 and
    // 310000.
    console_printf("targetfreq1 = %f.\n", x.initial_freq + 0.3 * span);
    console_printf("targetfreq2 = %f.\n", x.initial_freq + 0.5 * span);
    console_printf("targetfreq3 = %f.\n", x.initial_freq + 0.7 * span);
}

void ask_excitation(ChirpExcitation& x)
{
    ask_excitation_parameters(x.initial_freq, x.final_freq, x.rate, x.delay, x.extra_point);
    if (x.rate != 0)
        x.duration = std::fabs(x.final_freq - x.initial_freq) / std::fabs(x.rate) / 1e6;
}

bool excitation_incomplete(const ChirpExcitation& x)
{
    // Any zero counts as missing, so a run whose delay really is 0 is treated as incomplete.
    return x.final_freq == 0 || x.initial_freq == 0 || x.rate == 0 || x.delay == 0;
}

void ask_excitation_parameters(double& low, double& high, double& rate, double& delay,
                               int& extra_point)
{
    const std::string title = "Please provide the necessary phasing parameters";
    // A value changes only when the popup returns 0 and the answer parses, so cancelling or typing
    // junk keeps the old value. Scales: 250 kHz becomes 250000, and a delay of 2 ms becomes 0.002.
    auto ask = [&](const char* text, double& value, double scale) {
        std::string answer;
        double v = 0;
        if (PromptPopup(title, text, answer, 64) == 0 && parse_number(answer, v))
            value = v * scale;
    };
    ask("Start frequency (KHz)", low, 1000.0);
    ask("End frequency (KHz)", high, 1000.0);
    ask("Chrip rate (Hz/us)", rate, 1.0);
    ask("Delay (ms)", delay, 0.001);
    std::string answer;
    if (PromptPopup(title, "Extra Point (T/F)", answer, 64) == 0) {
        // The answer, after trim and to_upper, matches T, TRUE, F or FALSE. A number sets the flag
        // to 1 when it is nonzero, and anything else leaves the flag as it was.
        const std::string a = to_upper(trim(answer));
        double v = 0;
        if (a == "T" || a == "TRUE")
            extra_point = 1;
        else if (a == "F" || a == "FALSE")
            extra_point = 0;
        else if (parse_number(a, v))
            extra_point = v != 0 ? 1 : 0;
    }
}
