/*
 * Phases a transform by hand from the manual panel's settings and derives the chirp terms used by
 * its excitation calculators. Each point's phase is a H squared minus sigma b G plus c, where H
 * and G are linear in the point index by one of five modes and sigma flips the linear term below
 * the pivot. manual_rephase rotates the real and imaginary halves by that phase into the data and
 * can write a slope into a partner record. phaseman_iterate instead builds a chirp phase over the
 * excited band and hands the record to ThreadedPhase for the best constant.
 */
#include "phase/manual_phase.h"

#include "phase/phase_scoring.h"
#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// H_i = h_step i + h_base and G_i = g_step i + g_base: the five abscissa modes are all linear
// in i, so the loop needs no branch on the mode.
struct Abscissae {
    double h_step = 0, h_base = 0;
    double g_step = 0, g_base = 0;
};

// Modes 1 to 4 select their own step and base pairs, and any other mode value falls to the
// default, which runs both abscissae downward from the pivot; e.g. mode 4 with pivot 100 and df 2
// gives H_i = G_i = 2i - 200, which is zero at the pivot.
Abscissae abscissae(const ManualPhaseSettings& s, double df, double bandwidth)
{
    const double p = s.pivot;
    // e/BW enters the first two modes inside the point count, as the panel always did.
    const double extra = bandwidth != 0 ? s.extra_point / bandwidth : 0.0;
    const double f = s.final_khz * 1000.0;
    switch (s.mode) {
    case 1: return {df, (p - extra) * df - f, df, 0};
    case 2: return {-df, (p - extra) * df - f, df, -p * df};
    case 3: return {df, -extra - f, df, 0};
    case 4: return {df, -p * df, df, -p * df};
    default: return {-df, p * df, -df, p * df};
    }
}

struct PhaseTerms {
    double a = 0, b = 0, c = 0;
    Abscissae x;
    int pivot = 0;
    double at(int i) const
    {
        const double h = x.h_step * i + x.h_base;
        const double g = x.g_step * i + x.g_base;
        // Below the pivot index the linear term's sign is reversed: with pivot 10, point 3 adds +b
        // G and point 12 adds -b G.
        const double sigma = i < pivot ? -1.0 : 1.0;
        return a * h * h - sigma * b * g + c;
    }
};

PhaseTerms phase_terms(const ManualPhaseSettings& s, int points, double bandwidth)
{
    // With no points df is 0, so every abscissa is its base value alone.
    const double df = points > 0 ? bandwidth / points : 0.0;
    return {manual_second_order(s), manual_first_order(s), s.zero, abscissae(s, df, bandwidth),
            s.pivot};
}

bool all_finite(const ExcitationSolution& r)
{
    return std::isfinite(r.extime_ms) && std::isfinite(r.sweep) && std::isfinite(r.a) &&
           std::isfinite(r.b) && std::isfinite(r.c);
}

// A and B of the excitation's chirp as the manual panel's calculators define them.
void chirp_terms(const ExcitationFields& in, double rate_hz_per_s, ExcitationSolution& r)
{
    const double bw = in.bandwidth_khz * 1000.0;
    const double d = in.delay_ms / 1000.0;
    const double e = in.extra_point ? 1.0 : 0.0;
    r.a = kPi / rate_hz_per_s;
    r.b = 2.0 * kPi * (d - (e != 0 ? e / bw : 0.0));
    r.c = -77.0 * kPi / 180.0;
}

}  // namespace

double manual_second_order(const ManualPhaseSettings& s)
{
    return s.second * std::pow(10.0, s.exponent2);
}

double manual_first_order(const ManualPhaseSettings& s)
{
    return s.first * std::pow(10.0, s.exponent);
}

double manual_phase_at(const ManualPhaseSettings& s, int i, int points, double bandwidth)
{
    return phase_terms(s, points, bandwidth).at(i);
}

bool holds_transform_halves(const ScanParams& sp)
{
    // A negative point count is taken as 0, which fails the check, so an empty record is never
    // phased.
    const std::size_t m = static_cast<std::size_t>(std::max(sp.points, 0));
    return m > 0 && sp.real.size() >= m && sp.imag.size() >= m;
}

int manual_rephase(ScanParams* phased, ScanParams* partner, const ManualPhaseSettings& s)
{
    if (!phased || !holds_transform_halves(*phased))
        return manual_phase_no_halves;
    // Writing the slope into the record being phased would overwrite the data just computed, so
    // the same record given as partner counts as none.
    if (partner == phased)
        partner = nullptr;
    ScanParams& sp = *phased;
    const int m = sp.points;
    const PhaseTerms t = phase_terms(s, m, sp.bandwidth);

    sp.phase_zero = s.zero;
    sp.zero_degrees = static_cast<int>(std::lround(180.0 * s.zero / kPi));
    sp.phase_first = t.b;
    sp.phase_second = t.a;
    sp.phase_intercept = s.pivot;

    console_printf("3. Aterm = %e, Bterm = %e, Cterm = %e, datcount = %i, hzppt = %f\n", t.a, t.b,
                   t.c, m, sp.bandwidth / m);

    int first = 0, end = m;
    // The processing range is clamped into 0..m, with end never before first: m = 1000, process1 =
    // -5 and process2 = 2000 give 0..1000, and process2 below process1 gives an empty range.
    if (s.limit) {
        first = std::clamp(s.process1, 0, m);
        end = std::clamp(s.process2, first, m);
    }
    if (sp.data.size() < static_cast<std::size_t>(m))
        sp.data.resize(static_cast<std::size_t>(m));
    float* out = sp.data.data();
    const float* re = sp.real.data();
    const float* im = sp.imag.data();
    // The partner is written no further than its own points.
    float* slope = nullptr;
    int slope_count = 0;
    if (partner) {
        // The slope is written only up to the smallest of m, the partner's point count and its
        // data length.
        slope_count = std::min(
            {m, std::max(partner->points, 0),
             static_cast<int>(std::min<std::size_t>(partner->data.size(), std::size_t(m)))});
        slope = partner->data.data();
    }

    std::fill(out, out + first, 0.0f);
    std::fill(out + end, out + m, 0.0f);
    if (slope) {
        std::fill(slope, slope + std::min(first, slope_count), 0.0f);
        if (end < slope_count)
            std::fill(slope + end, slope + slope_count, 0.0f);
    }

    // One pass: each point's phase is the next point's "previous" for the slope. The last two
    // points of the range take the phase itself instead of the slope.
    // The phase in force is kept for the writers and the phase tools; outside a limited range
    // the data are 0 whatever it holds.
    sp.phase.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        sp.phase[static_cast<std::size_t>(i)] = t.at(i);
    // With first 0 and end 10, slope_end is 8: points 0 to 7 get phi - next, and points 8 and 9
    // get phi itself; a range of fewer than two points gets phi throughout.
    const int slope_end = std::max(first, end - 2);
    const int slope_to = std::min(slope_end, slope_count);
    const int held_to = std::min(end, slope_count);
    double phi = t.at(first);
    for (int i = first; i < end; ++i) {
        const double next = t.at(i + 1);
        out[i] = static_cast<float>(re[i] * std::cos(phi) - im[i] * std::sin(phi));
        if (i < slope_to)
            slope[i] = static_cast<float>(phi - next);
        else if (i >= slope_end && i < held_to)
            slope[i] = static_cast<float>(phi);
        phi = next;
    }

    // Flip negates every point of the data and of the partner's written span; the zeroed parts
    // stay 0.
    if (s.flip) {
        for (int i = 0; i < m; ++i)
            out[i] = -out[i];
        for (int i = 0; i < slope_count; ++i)
            slope[i] = -slope[i];
    }
    return manual_phase_done;
}

// Splits |v| into its whole part and three decimals, each carrying v's sign; -3.14159 gives tenths
// 1, hundredths 4 and thousandths round(1.59) = 2, so {-3, -1, -4, -2}.
DecimalDigits decimal_digits(double v)
{
    const int sign = v < 0 ? -1 : 1;
    const double u = std::fabs(v);
    const double whole = std::floor(u);
    const double frac = u - whole;
    const double tenths = std::floor(10.0 * frac);
    const double hundredths = std::floor(10.0 * (10.0 * frac - tenths));
    const double thousandths = std::round(10.0 * (10.0 * (10.0 * frac - tenths) - hundredths));
    auto to_int = [](double x) {
        // Clamping before the cast keeps huge values from an undefined conversion.
        return static_cast<int>(std::clamp(x, -2147483647.0, 2147483647.0));
    };
    return {sign * to_int(whole), sign * to_int(tenths), sign * to_int(hundredths),
            sign * to_int(thousandths)};
}

double digits_value(const DecimalDigits& d)
{
    return d.integer + 0.1 * d.tenths + 0.01 * d.hundredths + 0.001 * d.thousandths;
}

bool solve_from_sweep(const ExcitationFields& in, ExcitationSolution& out)
{
    ExcitationSolution r;
    const double rate = in.sweep * 1e6;  // Hz/s
    r.sweep = in.sweep;
    // With final 200 kHz, init 100 kHz and sweep 50 Hz/us, the rate is 5e7 Hz/s and extime is 1000
    // * 1e5 / 5e7 = 2 ms; a falling chirp gives a negative time.
    r.extime_ms = 1000.0 * (in.final_khz * 1000.0 - in.init_khz * 1000.0) / rate;
    chirp_terms(in, rate, r);
    // A zero sweep or excitation time yields infinite or NaN terms; out is then left as it was and
    // false is returned.
    if (!all_finite(r))
        return false;
    out = r;
    return true;
}

bool solve_from_excite_time(const ExcitationFields& in, ExcitationSolution& out)
{
    ExcitationSolution r;
    // Negative for a falling chirp.
    const double rate = (in.final_khz * 1000.0 - in.init_khz * 1000.0) / (in.extime_ms / 1000.0);
    r.extime_ms = in.extime_ms;
    r.sweep = rate / 1e6;
    chirp_terms(in, rate, r);
    if (!all_finite(r))
        return false;
    out = r;
    return true;
}

bool phaseman_calculate(const ExcitationFields& in, bool sweep_given, ExcitationSolution& out)
{
    ExcitationSolution r;
    // The band is taken as a magnitude, so the sweep and the time come out with the sign of the
    // given one; unlike chirp_terms, b is formed from delay_ms as given, with no extra-point
    // shift.
    const double band = std::fabs(in.init_khz - in.final_khz) * 1000.0;  // Hz
    if (sweep_given) {
        r.sweep = in.sweep;
        r.extime_ms = band / in.sweep / 1000.0;
    } else {
        r.extime_ms = in.extime_ms;
        r.sweep = band / in.extime_ms / 1000.0;
    }
    r.a = kPi / (r.sweep * 1e6);
    r.b = 2.0 * kPi * in.delay_ms;
    r.c = 0;
    if (!all_finite(r))
        return false;
    out = r;
    return true;
}

int phaseman_iterate(ScanParams* phased, const ExcitationFields& in, bool rate_from_extime,
                     double* best_constant)
{
    if (!phased || !holds_transform_halves(*phased))
        return manual_phase_no_halves;
    ScanParams& sp = *phased;
    const double f_init = in.init_khz * 1000.0;
    const double f_final = in.final_khz * 1000.0;
    const double delay = in.delay_ms / 1000.0;
    const double bw = in.bandwidth_khz * 1000.0;
    double rate = in.sweep;
    if (rate_from_extime) {
        // The rate in Hz/us is the band's width over the excitation time in seconds.
        rate = std::fabs(f_init - f_final) / (in.extime_ms / 1000.0) / 1e6;
        console_printf("Sweeprate 345 is %f\n", rate);
    }
    // A zero or non-finite rate is rejected before it divides the quadratic term, while nothing in
    // the record has been changed yet.
    if (!std::isfinite(rate) || rate == 0)
        return manual_phase_bad_rate;

    sp.init_freq = f_init;
    sp.final_freq = f_final;
    sp.sweep_rate = rate;
    sp.use_delay_f = in.extra_point ? 1 : 0;
    sp.delay = delay;
    sp.phase_params = 0;
    sp.init_constant = 0;
    // The file's RelativeX when it gave one; the extra-point shift otherwise and when it is
    // exactly 1 (a placeholder, not a time).
    const double shift = (sp.relative_x != -1.0 && sp.relative_x != 1.0)
                             ? sp.relative_x
                             : (in.extra_point && bw != 0 ? 1.0 / bw : 0.0);

    const int m = sp.points;
    const double df = bw / m;
    const double lo = std::min(f_init, f_final), hi = std::max(f_init, f_final);
    auto index = [m](double x) {
        return std::isfinite(x) ? static_cast<int>(std::clamp(x, 0.0, double(m))) : 0;
    };
    // With df 1000 Hz and a band of 100000..200500 Hz, first is floor(100) = 100 and last is
    // ceil(200.5) = 201, both held to 0..m, with last never below first.
    const int first = df > 0 ? index(std::floor(lo / df)) : 0;
    const int last = df > 0 ? std::max(first, index(std::ceil(hi / df))) : 0;
    const double a = kPi / (rate * 1e6);
    const double b = 2.0 * kPi * (delay - shift);
    sp.phase.assign(static_cast<std::size_t>(m), 0.0);
    // Only points of the excited band carry phase; the others stay 0.
    for (int i = first; i < last; ++i) {
        const double f = i * df;
        sp.phase[static_cast<std::size_t>(i)] = a * (f - f_final) * (f - f_final) - b * f;
    }
    sp.phase_range_first = first;
    sp.phase_range_last = last;

    ZeroOrderPhase best;
    const int status = ThreadedPhase(&sp, &best);
    // The built phase is released whatever the search returned; sed and phased_count are set only
    // when the search succeeded.
    sp.phase.clear();
    sp.phase.shrink_to_fit();
    if (status != 0)
        return status;
    sp.sed = 1;
    sp.phased_count = sp.points;
    if (best_constant)
        *best_constant = best.constant;
    return manual_phase_done;
}
