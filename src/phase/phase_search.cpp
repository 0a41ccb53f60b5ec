/*
 * Implements the two searches that phase a stretch of the phased spectrum. copy_phase_window
 * copies the points out of the real and imaginary halves. The m/z-window scan then tries one
 * zero-order angle after another on top of a per-point base phase. The phase seek walks a grid of
 * sweep rates and delays, builds the closed-form chirp phase for each cell with seek_model_phase,
 * and scores it at one constant or in stages of constant angles. When many angles share one
 * per-point phase, the window is rotated by it once (rotate_window), so each trial needs a single
 * sine and cosine. Panels follow and stop the loops through hook callbacks, and WindowSearchRun
 * sets the shared flags while a search runs.
 */
#include "phase/phase_search.h"

#include "datafiles/conversions.h"
#include "phase/peak_phase.h"
#include "phase/phase_arrays.h"
#include "phase/phase_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// A NaN point maps to 0. Rounding and clamping happen in double, so an out-of-range value is held
// to 0 .. count before the int conversion; 12.6 with count 10 gives 10.
int clamp_point(double p, int count)
{
    if (std::isnan(p))
        return 0;
    return static_cast<int>(std::clamp(std::round(p), 0.0, static_cast<double>(count)));
}

// The window rotated by its base phase once, so that a trial angle t turns point i into
// cos t a0[i] - sin t d0[i] (absorption) and sin t a0[i] + cos t d0[i] (dispersion) without a
// sine and cosine per point and trial.
struct Rotated {
    std::vector<double> a0;
    std::vector<double> d0;
};

// `phase` must hold at least one value per window point, since it is read at every index of the
// window.
void rotate_window(const PhaseWindow& w, const double* phase, Rotated& r)
{
    const std::size_t n = w.re.size();
    r.a0.resize(n);
    r.d0.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(phase[i]);
        const double s = std::sin(phase[i]);
        r.a0[i] = w.re[i] * c - w.im[i] * s;
        r.d0[i] = w.re[i] * s + w.im[i] * c;
    }
}

// Score of the rotated window at angle t; the trial's values go to the outputs when given.
double rotated_score(const Rotated& r, double t, int method, double threshold,
                     const std::vector<int>& listed, double* absorption, double* dispersion)
{
    const double c = std::cos(t);
    const double s = std::sin(t);
    const std::size_t n = r.a0.size();
    const double* a0 = r.a0.data();
    const double* d0 = r.d0.data();
    // The outputs cover the whole window whatever the method, so a plot shows every point even
    // when the score reads only the listed ones.
    if (absorption)
        for (std::size_t i = 0; i < n; ++i)
            absorption[i] = c * a0[i] - s * d0[i];
    if (dispersion)
        for (std::size_t i = 0; i < n; ++i)
            dispersion[i] = s * a0[i] + c * d0[i];
    double score = 0;
    // Sum of values adds the signed absorption of the listed points only, so out-of-phase points
    // lower the score; `threshold` plays no part here.
    if (method == kScoreSumOfValues) {
        for (int i : listed)
            score += c * a0[i] - s * d0[i];
        return score;
    }
    // Points at or below the threshold add nothing, so negative absorption never raises a
    // sum-of-squares score.
    for (std::size_t i = 0; i < n; ++i) {
        const double a = c * a0[i] - s * d0[i];
        score += a > threshold ? a * a : 0.0;
    }
    return score;
}

}  // namespace

// Writes the flags the panels test. The destructor sets them back to none and -1 however the run
// ends, including by an exception.
WindowSearchRun::WindowSearchRun(int kind, int entry)
{
    window_search_running = kind;
    window_search_entry = entry;
}

WindowSearchRun::~WindowSearchRun()
{
    window_search_running = window_search_none;
    window_search_entry = -1;
}

int halves_points(const ScanParams& phased)
{
    // Holding the count to both arrays keeps every index below it inside real and imag; a negative
    // `points` gives 0.
    const std::size_t n = std::min({phased.real.size(), phased.imag.size(),
                                    static_cast<std::size_t>(std::max(phased.points, 0))});
    return static_cast<int>(n);
}

PhaseWindow copy_phase_window(const ScanParams& phased, int start, int end)
{
    PhaseWindow w;
    const int count = halves_points(phased);
    // Start is clamped first and end to start .. count, so a reversed request gives an empty
    // window at a valid start: start 5, end 3 gives an empty window at 5.
    start = std::clamp(start, 0, count);
    end = std::clamp(end, start, count);
    w.start = start;
    w.re.assign(phased.real.begin() + start, phased.real.begin() + end);
    w.im.assign(phased.imag.begin() + start, phased.imag.begin() + end);
    // The largest squared magnitude is kept and rooted once at the end; an empty window gives 0.
    double m2 = 0;
    for (std::size_t i = 0; i < w.re.size(); ++i)
        m2 = std::max(m2, w.re[i] * w.re[i] + w.im[i] * w.im[i]);
    w.max_magnitude = std::sqrt(m2);
    return w;
}

PointWindow mz_window_points(const ScanParams& phased, double begin_mz, double end_mz, int count)
{
    PointWindow w;
    count = std::max(count, 0);
    // For kind 0 the higher m/z lands on the lower point, so end comes from begin_mz and start
    // from end_mz. Other kinds than 0 and 2 leave the empty 0 .. 0 window.
    if (phased.source_kind == 0) {
        w.end = clamp_point(SMass_toPt(begin_mz, phased), count);
        w.start = clamp_point(SMass_toPt(end_mz, phased), count);
    } else if (phased.source_kind == 2) {
        // This window ignores the m/z arguments and takes phase_startpoint and phase_endpoint.
        w.start = std::clamp(phase_startpoint, 0, count);
        w.end = std::clamp(phase_endpoint, 0, count);
    }
    return w;
}

std::vector<int> points_above_fit(const PhaseWindow& w, double fit)
{
    std::vector<int> listed;
    // Squared magnitudes are compared with (fit M)^2 to avoid a square root per point; fit 0.05
    // and M 200 keep the points with |z|^2 > 100.
    const double limit = fit * fit * w.max_magnitude * w.max_magnitude;
    for (int i = 0; i < w.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (w.re[k] * w.re[k] + w.im[k] * w.im[k] > limit)
            listed.push_back(i);
    }
    return listed;
}

MzScanPlan mz_scan_plan(double a0, double step, int count, double final_angle, bool shortcut)
{
    MzScanPlan p;
    p.start = a0;
    p.first_step = step;
    p.first_count = std::max(count, 0);
    // Example: a0 0, step 0.01, 200 steps, final angle 2. The first pass tries 10 angles 0, 0.2,
    // .., 1.8, and the second 40 angles of 0.01. With 50 steps or fewer the plan stays the plain
    // scan.
    if (shortcut && count > 50) {
        p.shortcut = true;
        p.second_count = (2 * count) / 10;
        p.second_step = step;
        p.first_count = 10;
        p.first_step = (final_angle - a0) / 10;
    }
    return p;
}

double mz_window_score(const PhaseWindow& w, const double* base, double angle, int method,
                       double fit, const std::vector<int>& listed, double* absorption,
                       double* dispersion)
{
    const std::size_t n = w.re.size();
    const double* re = w.re.data();
    const double* im = w.im.data();
    if (absorption || dispersion)
        for (std::size_t i = 0; i < n; ++i) {
            const double phi = angle + base[i];
            const double c = std::cos(phi);
            const double s = std::sin(phi);
            if (absorption)
                absorption[i] = c * re[i] - s * im[i];
            if (dispersion)
                dispersion[i] = c * im[i] + s * re[i];
        }
    double score = 0;
    if (method == kScoreSumOfValues) {
        for (int i : listed) {
            const double phi = angle + base[i];
            score += std::cos(phi) * re[i] - std::sin(phi) * im[i];
        }
        return score;
    }
    const double threshold = fit * w.max_magnitude;
    for (std::size_t i = 0; i < n; ++i) {
        const double phi = angle + base[i];
        const double a = std::cos(phi) * re[i] - std::sin(phi) * im[i];
        score += a > threshold ? a * a : 0.0;
    }
    return score;
}

MzScanResult run_mz_window_scan(const PhaseWindow& w, const std::vector<double>& base,
                                const MzScanPlan& plan, int method, double fit,
                                const MzScanHooks& hooks)
{
    MzScanResult r;
    const int n = w.size();
    // An empty window or a base shorter than the window is not scored, and the result stays at
    // angle 0, score 0.
    if (n == 0 || base.size() < static_cast<std::size_t>(n))
        return r;
    Rotated rot;
    // The rotation by the base is done once here, so each trial angle below costs one sine and
    // cosine instead of one per point.
    rotate_window(w, base.data(), rot);
    const std::vector<int> listed =
        method == kScoreSumOfValues ? points_above_fit(w, fit) : std::vector<int>{};
    const double threshold = fit * w.max_magnitude;
    std::vector<double> absorption;
    std::vector<double> dispersion;

    auto pass = [&](int pass_no, double start, double step, int count) {
        for (int j = 0; j < count; ++j) {
            const bool want = hooks.before_angle && hooks.before_angle(pass_no, j);
            // The value buffers are allocated when a hook first asks for them and never resized
            // after. The pointers handed to after_angle therefore stay put, but each wanted trial
            // overwrites their contents.
            if (want && absorption.empty()) {
                absorption.resize(static_cast<std::size_t>(n));
                dispersion.resize(static_cast<std::size_t>(n));
            }
            MzTrial t;
            t.pass = pass_no;
            t.index = j;
            // Angles are computed from the index rather than accumulated, so rounding does not
            // build up over a long pass.
            t.angle = start + j * step;
            t.score = rotated_score(rot, t.angle, method, threshold, listed,
                                    want ? absorption.data() : nullptr,
                                    want ? dispersion.data() : nullptr);
            ++r.scored;
            if (t.score > r.best_score) {
                r.best_score = t.score;
                r.best_angle = t.angle;
                t.new_best = true;
            }
            t.best_score = r.best_score;
            if (want) {
                t.absorption = absorption.data();
                t.dispersion = dispersion.data();
            }
            if (hooks.after_angle)
                hooks.after_angle(t);
        }
    };
    pass(0, plan.start, plan.first_step, plan.first_count);
    if (plan.shortcut) {
        // The second pass is centred on the first pass's best: 40 angles of 0.01 around best 1.2
        // run from 1.0 to 1.39.
        const double start = r.best_angle - 0.5 * plan.second_count * plan.second_step;
        if (hooks.second_pass)
            hooks.second_pass(start, plan.second_count);
        pass(1, start, plan.second_step, plan.second_count);
    }
    return r;
}

std::string mz_picture_name(const std::string& base, int index)
{
    // Index 7 gives base_0007.bmp, 42 gives base_0042.bmp and 12345 gives base_12345.bmp.
    const char* pattern = index <= 9     ? "_000%i.bmp"
                          : index <= 99  ? "_00%i.bmp"
                          : index <= 999 ? "_0%i.bmp"
                                         : "_%i.bmp";
    char tail[32];
    std::snprintf(tail, sizeof tail, pattern, index);
    return base + tail;
}

SeekGrid seek_grid(const SeekSettings& s)
{
    SeekGrid g;
    // Either bound may be entered as the larger, since the grid starts at the smaller and steps by
    // the absolute difference. The defaults give 11 rates from 52.242 in steps of about 0.0002,
    // and 21 delays from 0.004997 s in steps of about 0.0000002 s.
    g.rate0 = std::min(s.lower_sweep, s.upper_sweep);
    g.delay0 = std::min(s.lower_delay_ms, s.upper_delay_ms) / 1000.0;
    if (s.sweep_points > 0) {
        g.rates = s.sweep_points + 1;
        g.rate_step = std::fabs(s.upper_sweep - s.lower_sweep) / s.sweep_points;
    }
    if (s.delay_points > 0) {
        g.delays = s.delay_points + 1;
        g.delay_step = std::fabs(s.upper_delay_ms - s.lower_delay_ms) / 1000.0 / s.delay_points;
    }
    return g;
}

PointWindow seek_window(const SeekSettings& s, int count)
{
    // The ends are computed in long long so that center plus or minus a width cannot overflow int.
    // The defaults give 0 .. 2000000, usable only on 2000000 points or more.
    const long long start = static_cast<long long>(s.center) - s.lower;
    const long long end = static_cast<long long>(s.center) + s.upper;
    if (start < 0 || end > count || end <= start)
        return {};
    return {static_cast<int>(start), static_cast<int>(end)};
}

double signed_sweep_rate(double rate, double initial_freq, double final_freq)
{
    // Rate 52.242 with initial 200000 Hz and final 100000 Hz gives -52.242; a rate already
    // negative for a downward sweep is kept.
    if ((initial_freq > final_freq && rate > 0) || (final_freq > initial_freq && rate < 0))
        return -rate;
    return rate;
}

int seek_constant_term(double initial_constant)
{
    // Truncation goes toward zero, so 37.9 gives 37 and -37.9 gives -37. NaN gives 0, and values
    // past the int range are clamped before the conversion.
    const double k = std::trunc(initial_constant);
    return std::isnan(k) ? 0 : static_cast<int>(std::clamp(k, -2147483647.0, 2147483647.0));
}

void seek_model_phase(double hz_per_point, int start, int count, double rate, double delay_s,
                      const SeekSettings& s, double* out)
{
    const double r = signed_sweep_rate(rate, s.initial_freq, s.final_freq);
    // The rate is in Hz/us, so the factor 10^6 turns it into Hz/s for the quadratic term.
    const double a = std::numbers::pi / (r * 1e6);
    const double b = two_pi * delay_s;
    const double k = seek_constant_term(s.initial_constant);
    for (int i = 0; i < count; ++i) {
        // f uses the absolute spectrum point (window start plus i), so the model follows the
        // window's place in the spectrum.
        const double f = (start + i) * hz_per_point;
        const double d = f - s.final_freq;
        out[i] = a * d * d - b * f + k;
    }
}

double seek_score(const PhaseWindow& w, const double* model, double angle, double threshold,
                  double* absorption)
{
    const std::size_t n = w.re.size();
    const double* re = w.re.data();
    const double* im = w.im.data();
    double score = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phi = model[i] + angle;
        const double a = std::cos(phi) * re[i] - std::sin(phi) * im[i];
        if (absorption)
            absorption[i] = a;
        score += a > threshold ? a * a : 0.0;
    }
    return score;
}

SeekResult run_phase_seek(const PhaseWindow& w, double hz_per_point, const SeekSettings& s,
                          const SeekHooks& hooks)
{
    SeekResult r;
    const int n = w.size();
    const SeekGrid g = seek_grid(s);
    const double threshold = s.fit * w.max_magnitude;
    std::vector<double> model(static_cast<std::size_t>(n));
    // Values are kept only with `visualize`; otherwise trial_values is null, and trials carry no
    // values and skip the stores.
    std::vector<double> absorption(s.visualize ? static_cast<std::size_t>(n) : 0);
    double* trial_values = s.visualize ? absorption.data() : nullptr;
    int best_degree = 0;  // D: the best degree over the whole grid so far
    Rotated rot;

    for (int p = 0; p < g.delays; ++p) {
        const double t = g.delay0 + p * g.delay_step;
        if (hooks.delay_row)
            hooks.delay_row(t);
        for (int q = 0; q < g.rates; ++q) {
            const double rate = g.rate0 + q * g.rate_step;
            if (hooks.cell_start)
                hooks.cell_start(rate);
            seek_model_phase(hz_per_point, w.start, n, rate, t, s, model.data());
            // The result records this signed rate, the one the model was built with.
            const double signed_rate = signed_sweep_rate(rate, s.initial_freq, s.final_freq);
            auto take = [&](SeekTrial& trial) {
                // Sum-of-squares scores are not negative, so the first trial beats the starting -1
                // and sets `found`. Later trials must score strictly higher.
                if (trial.score > r.max_score) {
                    r.found = true;
                    r.max_score = trial.score;
                    r.opt_sweep = signed_rate;
                    r.opt_delay_s = t;
                    r.opt_cterm = trial.angle;
                    r.opt_degree = trial.degree;
                    trial.new_best = true;
                }
                if (hooks.trial)
                    hooks.trial(trial);
            };
            // Without iteration each cell is scored once, at the initial constant turned from
            // degrees into radians, with a sine and cosine per point.
            if (!s.iterate_constant) {
                SeekTrial trial{signed_rate, t, 0, s.initial_constant * two_pi / 360.0};
                trial.score = seek_score(w, model.data(), trial.angle, threshold, trial_values);
                trial.absorption = trial_values;
                take(trial);
            } else {
                // The window is rotated by this cell's model once, and then shared by all the
                // cell's degree trials.
                rotate_window(w, model.data(), rot);
                double last = 0;
                auto score_degree = [&](int d) {
                    SeekTrial trial{signed_rate, t, d, d * two_pi / 360.0};
                    trial.score = rotated_score(rot, trial.angle, kScoreSumOfSquares, threshold, {},
                                                trial_values, nullptr);
                    trial.absorption = trial_values;
                    last = trial.score;
                    take(trial);
                    if (trial.new_best)
                        best_degree = d;
                };
                // Stage one tries 10 coarse degrees.
                for (int d = -180; d <= 144; d += 36)
                    score_degree(d);
                // best_degree is the grid's best, not the cell's, and it changes inside a stage
                // whenever a trial beats it; the stop tests read the new value. With D fixed at
                // 40, this stage scores 10 .. 70 by 5 (13 degrees) and stage three scores 35 .. 45
                // (11 degrees).
                for (int d = best_degree - 30;; d += 5) {
                    score_degree(d);
                    if (d > best_degree + 25)
                        break;
                }
                for (int d = best_degree - 5;; d += 1) {
                    score_degree(d);
                    if (!(d < best_degree + 5))
                        break;
                }
                // `last` is the score of the cell's final stage-three degree, not its best.
                if (hooks.stages_done)
                    hooks.stages_done(last);
            }
            ++r.cells;
            // The cell is counted before the hook sees it, so a stopped result includes it.
            if (hooks.cell_done && hooks.cell_done(r.cells)) {
                r.stopped = true;
                return r;
            }
        }
    }
    return r;
}

SeekComparison seek_comparison(const ScanParams& phased, const SeekSettings& s)
{
    SeekComparison c;
    const PointWindow win = seek_window(s, halves_points(phased));
    // An empty window or a bandwidth that is not positive, NaN included, gives empty vectors.
    if (win.empty() || !(phased.bandwidth > 0))
        return c;
    const double df = phased.bandwidth / phased.points;
    const SeekGrid g = seek_grid(s);
    const int n = win.end - win.start;
    c.model.resize(static_cast<std::size_t>(n));
    c.cumulative.resize(static_cast<std::size_t>(n));
    // The model is drawn at the grid's smallest rate and delay, the same corner passed to the
    // cumulative builder.
    seek_model_phase(df, win.start, n, g.rate0, g.delay0, s, c.model.data());
    // The builder needs the record's bin width only: no copy of its arrays.
    ScanParams header;
    header.bandwidth = phased.bandwidth;
    header.points = phased.points;
    CalculateFirstOrderDelayAlt3(header, s.center * df, win.start, win.end, c.cumulative.data(),
                                 g.rate0, g.delay0, s.final_freq, s.initial_freq, s.center);
    // Model[0] 2.5 and cumulative[0] -0.3 give a shift of 3.8, so the cumulative curve starts at
    // 3.5.
    const double shift = c.model[0] + 1.0 - c.cumulative[0];
    for (double& v : c.cumulative)
        v += shift;
    return c;
}
