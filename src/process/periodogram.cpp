/*
 * Computes a periodogram of unevenly spaced samples: for each trial frequency it fits sine and
 * cosine terms about a per-frequency time offset and reports their power normalised by the
 * variance. period does the arithmetic on x/y arrays and shares long frequency ranges among
 * threads. Uneven_Analysis turns a scan's non-zero samples into those arrays, runs period and
 * replaces the scan's data with the amplitude spectrum. Interface callbacks come from a hooks
 * struct kept under a mutex and copied once per run, so a concurrent set_periodogram_hooks does
 * not change them mid-run.
 */
#include "process/periodogram.h"

#include "datafiles/conversions.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/timing.h"
#include "process/fft.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

std::mutex hooks_mutex;
PeriodogramHooks hooks;

PeriodogramHooks current_hooks()
{
    std::lock_guard lock(hooks_mutex);
    return hooks;
}

constexpr double two_pi = 2.0 * std::numbers::pi;

// Powers py[i0 .. i1) for the frequencies px[i0 .. i1). The rotation by the base angle advances
// wr/wi from one frequency to the next; a block that does not start at the first frequency
// seeds them directly at its own first frequency.
void period_block(const double* x, const double* y, int n, double ave, double var, double xave,
                  const double* wpr, const double* wpi, const double* px, int i0, int i1,
                  double* py, const std::function<void()>* events)
{
    // cos and sin of 2π(x_j − xave)·f for the block's current frequency; each block has its own,
    // so threads share only read-only inputs and write disjoint ranges of py.
    std::vector<double> wr(n), wi(n);
    for (int j = 0; j < n; ++j) {
        double arg = two_pi * ((x[j] - xave) * px[i0]);
        wr[j] = std::cos(arg);
        wi[j] = std::sin(arg);
    }
    for (int i = i0; i < i1; ++i) {
        if (events)
            (*events)();
        double sumsh = 0.0, sumc = 0.0;
        for (int j = 0; j < n; ++j) {
            double c = wr[j], s = wi[j];
            sumsh += s * c;
            sumc += (c - s) * (c + s);
        }
        // The offset angle solves tan(2ωτ) = Σ sin 2θ / Σ cos 2θ, using 2sc = sin 2θ and (c − s)(c
        // + s) = cos 2θ.
        double wtau = 0.5 * std::atan2(2.0 * sumsh, sumc);
        double swtau = std::sin(wtau), cwtau = std::cos(wtau);
        double sums = 0.0, sumcc = 0.0, sumsy = 0.0, sumcy = 0.0;
        for (int j = 0; j < n; ++j) {
            double s = wi[j], c = wr[j];
            // sin and cos of θ − ωτ by the angle-difference identities.
            double ss = s * cwtau - c * swtau;
            double cc = c * cwtau + s * swtau;
            sums += ss * ss;
            sumcc += cc * cc;
            double yy = y[j] - ave;
            sumsy += yy * ss;
            sumcy += yy * cc;
            double wtemp = wr[j];
            // With wpr = cos a − 1 and wpi = sin a, this is wr·cos a − wi·sin a, a rotation by the
            // base angle; frequencies step by exactly px[0], so it lands on the next frequency.
            // wtemp keeps the old wr for the wi update.
            wr[j] = wtemp * wpr[j] - wi[j] * wpi[j] + wr[j];
            wi[j] = wi[j] * wpr[j] + wtemp * wpi[j] + wi[j];
        }
        // A frequency at which every sample sits on a node of the sine (or cosine) gives that
        // term nothing rather than 0/0.
        double pc = sumcc > 0.0 ? sumcy * sumcy / sumcc : 0.0;
        double ps = sums > 0.0 ? sumsy * sumsy / sums : 0.0;
        py[i] = 0.5 * (pc + ps) / var;
        if (events)
            (*events)();
    }
}

void refuse(const char* text) { MessagePopup("USD Error", text); }

}  // namespace

// Swaps under the lock and returns the previous hooks so a caller can put them back.
PeriodogramHooks set_periodogram_hooks(PeriodogramHooks h)
{
    std::lock_guard lock(hooks_mutex);
    std::swap(hooks, h);
    return h;
}

int period(const double* x, const double* y, int n, double ofac, double hifac, double* px,
           double* py, int np, int* nout, int* jmax, double* prob)
{
    *nout = static_cast<int>(0.5 * ofac * hifac * n);
    // Example: n 100, ofac 8, hifac 3 gives *nout = 1200, so np must be at least 1200.
    if (np < *nout) {
        MessagePopup("USD Error", "Period array too small");
        return -1;
    }
    *jmax = 0;
    *prob = 1.0;
    if (*nout <= 0 || n < 1)
        return 0;

    double ave = 0.0;
    for (int j = 0; j < n; ++j)
        ave += y[j];
    ave /= n;
    double ep = 0.0, var = 0.0;
    for (int j = 0; j < n; ++j) {
        double s = y[j] - ave;
        ep += s;
        var += s * s;
    }
    // ep sums deviations that are zero only in exact arithmetic; subtracting ep²/n removes their
    // rounding error. A single sample gives 0.
    var = n > 1 ? (var - ep * ep / n) / (n - 1) : 0.0;

    double xmin = x[0], xmax = x[0];
    for (int j = 1; j < n; ++j) {
        xmin = std::min(xmin, x[j]);
        xmax = std::max(xmax, x[j]);
    }
    const double xave = 0.5 * (xmax + xmin);
    const double xdif = xmax - xmin;

    // Frequencies rise in steps of 1/(ofac·xdif) starting at one step; the last is hifac times the
    // average Nyquist frequency n/(2·xdif).
    double pnow = 1.0 / (xdif * ofac);
    for (int i = 0; i < *nout; ++i) {
        px[i] = pnow;
        pnow += 1.0 / (ofac * xdif);
    }

    std::vector<double> wpr(n), wpi(n);
    for (int j = 0; j < n; ++j) {
        double arg = two_pi * ((x[j] - xave) * px[0]);
        // −2 sin²(a/2) equals cos a − 1 without the cancellation of subtracting from 1.
        double h = std::sin(0.5 * arg);
        wpr[j] = -2.0 * h * h;
        wpi[j] = std::sin(arg);
    }

    // The work is n x nout; long runs share the frequencies out among threads. The calling
    // thread takes the first block and keeps the interface alive while it works.
    PeriodogramHooks h = current_hooks();
    const std::function<void()>* events = h.process_events ? &h.process_events : nullptr;
    const double work = double(n) * double(*nout);
    // n 1000 with nout 2000 is 2e6 of work, one thread; with nout 8000 the count is min(cap, 125).
    int threads =
        work < 4e6 ? 1 : std::max(1, std::min(fft_thread_count(std::size_t{1} << 24), *nout / 64));
    std::vector<std::thread> pool;
    // With nout 8000 and 3 threads, per is 2667: the pool takes blocks from 2667 and 5334, the
    // caller 0 to 2667.
    const int per = (*nout + threads - 1) / threads;
    for (int b = per; b < *nout; b += per)
        pool.emplace_back(period_block, x, y, n, ave, var, xave, wpr.data(), wpi.data(), px, b,
                          std::min(*nout, b + per), py, nullptr);
    period_block(x, y, n, ave, var, xave, wpr.data(), wpi.data(), px, 0, std::min(*nout, per), py,
                 events);
    for (auto& t : pool)
        t.join();

    double pymax = 0.0;
    for (int i = 0; i < *nout; ++i) {
        // >= keeps the last index when maxima tie.
        if (py[i] >= pymax) {
            pymax = py[i];
            *jmax = i;
        }
    }
    double expy = std::exp(-pymax);
    // effm estimates the independent frequencies; the first-order form is kept when below 0.01,
    // otherwise the exact 1 − (1 − e^−pymax)^effm.
    double effm = 2.0 * (*nout) / ofac;
    *prob = effm * expy;
    if (*prob > 0.01)
        *prob = 1.0 - std::pow(1.0 - expy, effm);
    return 0;
}

int Uneven_Analysis(ScanParams* sp)
{
    // Zero samples count as missing; positions of non-zero ones become x.
    const int n = std::min<int>(sp->points, static_cast<int>(sp->data.size()));
    int count = 0;
    int last = -1;
    for (int k = 0; k < n; ++k) {
        if (sp->data[k] != 0.0f) {
            ++count;
            last = k;
        }
    }
    if (count < 2) {
        refuse("The periodogram needs at least two non-zero samples.");
        return -1;
    }
    // Integer mean gap: last 299 with 100 samples gives 2. It is 0 only when last is count − 1,
    // every sample up to last non-zero.
    const int spacing = last / count;
    if (spacing == 0) {
        refuse("The samples have no gaps between them: the periodogram is for sparsely sampled "
               "transients. Use the FFT instead.");
        return -1;
    }

    std::vector<double> x, y;
    x.reserve(count);
    y.reserve(count);
    for (int k = 0; k <= last; ++k) {
        if (sp->data[k] != 0.0f) {
            x.push_back(k);
            y.push_back(sp->data[k]);
        }
    }
    // Constant values give zero variance, which period divides by.
    if (std::all_of(y.begin(), y.end(), [&](double v) { return v == y[0]; })) {
        refuse("The non-zero samples all have the same value: the periodogram is undefined.");
        return -1;
    }

    // The value period computes for *nout with ofac 8 and hifac spacing, so its size check passes:
    // 100 samples, spacing 2 gives 800.
    const int nout = static_cast<int>(8.0 * spacing * count * 0.5);
    const PeriodogramHooks ui = current_hooks();
    if (ui.show_graph)
        ui.show_graph(c_sprintf("Total points:  %f", double(count)), x.data(), y.data(), count);

    std::vector<double> px(nout), py(nout);
    int got = 0, jmax = 0;
    double prob = 0.0;
    double t0 = Timer();
    if (period(x.data(), y.data(), count, 8.0, spacing, px.data(), py.data(), nout, &got, &jmax,
               &prob) != 0)
        return -1;
    // Square root turns power into amplitude; the timing covers it.
    for (double& v : py)
        v = std::sqrt(v);
    double t1 = Timer();
    MessagePopup("USD Complete", c_sprintf("Total Time:  %f", t1 - t0));
    if (ui.show_graph)
        ui.show_graph("", px.data(), py.data(), nout);

    std::vector<float> out(nout);
    // Stored highest frequency first: out[0] is py[nout − 1].
    for (int i = 0; i < nout; ++i)
        out[i] = static_cast<float>(py[nout - 1 - i]);
    sp->data = std::move(out);
    sp->points = nout;
    std::vector<double> index(nout);
    for (int i = 0; i < nout; ++i)
        index[i] = i;
    sp->x_axis.assign(nout, 0.0);
    // Axis values come from Pt_tomass applied to the point indices 0 .. nout − 1 with the scan's
    // parameters.
    Pt_tomass(index.data(), sp->x_axis.data(), nout, *sp);
    sp->domain = domain_frequency_mz;
    return 0;
}
