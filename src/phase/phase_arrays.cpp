/*
 * Fills arrays with the expected chirp phase over a range of points. The closed-form builders sign
 * the sweep rate by its direction and evaluate the quadratic model at each point. Alt5 takes the
 * bin width from the record. The cumulative builders share cumulative_model, which sums local
 * delays outwards from a split point in both directions and stores the split point's own value.
 * Alt reads the excitation from the source's script and prints its working, while Alt3 takes the
 * excitation as arguments.
 */
#include "phase/phase_arrays.h"

#include "phase/excite_script.h"
#include "phase/phase_search.h"
#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The cumulative model from split point s; d is the delay term, fH and fL the sweep's ends.
double cumulative_model(double df, double test_freq, int start, int end, double* out, double rate,
                        double d, double fh, double fl, int s, bool adaptive, bool print)
{
    // Local delay of frequency f: the delay plus the time the sweep takes from fH to f.
    auto tau = [&](double f) { return d + (fl <= fh ? fh - f : f - fh) * 1e-6 / rate; };
    // Array length; 0 when end is not beyond start, so nothing is written.
    const long long n = end > start ? static_cast<long long>(end) - start : 0;
    // Split point's offset into the array; it may be negative or past the end, and then only the
    // in-range places are written.
    const long long k = static_cast<long long>(s) - start;
    const double fs = s * df;
    // The sums start at the split point wherever it lies; only the places inside the array
    // are written.
    auto write = [&](long long i, double v) {
        if (i >= 0 && i < n)
            out[i] = v;
    };
    if (print)
        console_print("start round 1\n");
    double sum = 0;
    // Walks down from the split: element k-1 holds one local delay, element 0 holds k of them,
    // each at its own frequency when adaptive, else at the split frequency.
    for (long long m = k; m >= 1; --m) {
        sum += tau(adaptive ? double(start + m) * df : fs);
        write(m - 1, two_pi * df * sum);
    }
    if (print)
        console_print("finished round 1\n");
    sum = 0;
    // Walks up from k+1 with the opposite sign, so the phase falls on the high side of the split.
    for (long long j = 0; k + 1 + j < n; ++j) {
        sum -= tau(adaptive ? double(s + j) * df : fs);
        write(k + 1 + j, two_pi * df * sum);
    }
    if (print) {
        console_print("finished round 2\n");
        console_printf("Splitpoint = %i and Test freq = %f\n", static_cast<int>(k), test_freq);
    }
    // The split point itself takes the closed-form delay at the test frequency rather than a sum.
    const double r = -two_pi * df * ((test_freq - fh) * 1e-6 / rate + d);
    write(k, r);
    return r;
}

}  // namespace

int CalculateFirstOrderDelayAlt6(double bandwidth, double hz_per_point, int start, int end,
                                 double* out, double rate, double delay, double final_freq,
                                 double initial_freq, int c, int extra_point, int print)
{
    // The sweep rate is signed by direction before use, so the quadratic term's sign follows the
    // chirp.
    rate = signed_sweep_rate(rate, initial_freq, final_freq);
    if (print)
        console_printf("bandwidth = %f. finalfreq = %f, hzpppt = %f. sweep_rate = %f, total_delay "
                       "= %f, startpoint = %i, endpoint = %i,initC + %f\n",
                       bandwidth, final_freq, hz_per_point, rate, delay, start, end, double(c));
    // One extra point shortens the delay by one sample time; extra_point 1 at 1 MHz bandwidth
    // subtracts 1 us.
    const double shift = extra_point / bandwidth;
    for (int i = start; i < end; ++i) {
        const double f = i * hz_per_point;
        const double d = f - final_freq;
        // At f = final_freq the quadratic term vanishes, leaving -2 pi f (delay - shift) + c.
        out[i - start] = std::numbers::pi * d * d / (rate * 1e6) - two_pi * f * (delay - shift) + c;
    }
    return 0;
}

int CalculateFirstOrderDelayAlt5(const ScanParams& phased, int start, int end, double* out,
                                 double rate, double delay, double final_freq, double initial_freq,
                                 int c, int extra_point)
{
    return CalculateFirstOrderDelayAlt6(phased.bandwidth, phased.bandwidth / phased.points, start,
                                        end, out, rate, delay, final_freq, initial_freq, c,
                                        extra_point, 0);
}

double CalculateFirstOrderDelayAlt(const ScanParams& sp, double test_freq, int start, int end,
                                   double* out, const DelayBuilderSettings& settings,
                                   const ScanParams& excite_source)
{
    double fh = 0, fl = 0, rate = 0, delay = 0;
    GetExciteTime(excite_source, &fh, &fl, &rate, &delay, nullptr, 0);
    console_printf("Total Delay = %f\n", delay);
    console_printf("sweeprate = %f\n", rate);
    console_printf("Hi Freq = %f\n", fh);
    const double df = sp.bandwidth / sp.points;
    int s = 0;
    // With manual excite, the centre point is the split point and the test frequency is replaced
    // by that point's frequency.
    if (settings.manual_excite) {
        s = settings.center;
        test_freq = s * df;
    } else {
        const double r = std::round(test_freq / df);
        // A NaN index falls back to point 0, and the index is clamped so the int conversion cannot
        // overflow.
        s = std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
    }
    // The extra point is always applied here, unlike in Alt3.
    const double shift = 1.0 / sp.bandwidth;
    const double d = delay - shift;
    console_printf("Splitpoint = %i and Test freq = %f\n", s, test_freq);
    console_printf("shift = %.9f\n", shift);
    return cumulative_model(df, test_freq, start, end, out, rate, d, fh, fl, s,
                            settings.adaptive != 0, true);
}

double CalculateFirstOrderDelayAlt3(const ScanParams& sp, double test_freq, int start, int end,
                                    double* out, double rate, double delay, double high_freq,
                                    double low_freq, int split_point)
{
    const double df = sp.bandwidth / sp.points;
    // Always adaptive and silent, with the delay used unshifted.
    return cumulative_model(df, test_freq, start, end, out, rate, delay, high_freq, low_freq,
                            split_point, true, false);
}
