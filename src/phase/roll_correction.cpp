#include "phase/roll_correction.h"

#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Marks the strict local minima below the limit: b[j - first] = x[j].
template <class T>
void mark_minima(const T* x, double* b, const RollLimits& l)
{
    for (int j = l.mark_first; j <= l.mark_last; ++j) {
        const T v = x[j];
        if (!(x[j - 1] > v && x[j + 1] > v && v < l.mark_limit))
            continue;
        if (l.ratio_test) {
            // The quotient's whole part must lie in -1 .. 1. Taken in double and compared as it
            // is, so that a zero divisor (an infinite or undefined quotient) fails.
            const double left = x[j - 1];
            const double q = double(x[j + 1]) / left;
            if (left == 0.0 || !(q > -2.0 && q < 2.0))
                continue;
        }
        b[j - l.first] = v;
    }
}

// Joins the marked minima by straight lines; points outside the first and last marked one
// keep their values.
void join_minima(double* b, const RollLimits& l)
{
    auto marked = [&](int j) {
        const double v = b[j - l.first];
        return l.join_thousandths ? std::trunc(1000.0 * v) != 0.0 : v != 0.0;
    };
    int p = l.walk_first;
    while (p < l.walk_end && !marked(p))
        ++p;
    if (p >= l.walk_end)
        return;
    double v = b[p - l.first];
    int e = p + 1;
    while (e < l.walk_end) {
        if (!marked(e)) {
            ++e;
            continue;
        }
        const double end_value = b[e - l.first];
        const double slope = (end_value - v) / (e - p);
        for (int t = 0; t <= e - p; ++t)
            b[p - l.first + t] = v + t * slope;
        p = e;
        v = end_value;
        e += 2;  // two marked points are never neighbours
    }
}

}  // namespace

void smooth_baseline_21(double* b, std::size_t n)
{
    if (n < 21)
        return;
    // b[c] becomes the mean of b[c-10 .. c+10], of which the lower ten are already smoothed.
    // Each mean is summed afresh from its 21 values (no running sum to drift); only the last
    // value, the one just smoothed, waits for the step before.
    for (std::size_t c = 10; c + 10 < n; ++c) {
        double ahead = 0;
        for (std::size_t i = c; i <= c + 10; ++i)
            ahead += b[i];
        double behind = 0;
        for (std::size_t i = c - 10; i < c - 1; ++i)
            behind += b[i];
        b[c] = (ahead + behind + b[c - 1]) / 21.0;
    }
}

namespace {

template <class T>
void correct(T* x, int count, const RollLimits& l)
{
    if (!x || count <= 0 || l.first > l.last || l.first < 0 || l.last >= count)
        return;
    const std::size_t n = static_cast<std::size_t>(l.last - l.first + 1);
    std::vector<double> b(n, 0.0);
    mark_minima(x, b.data(), l);
    if (l.join) {
        if (l.join_line)
            console_print(l.join_line);
        join_minima(b.data(), l);
    }
    if (l.smooth)
        smooth_baseline_21(b.data(), n);
    const double* base = b.data() - l.first;
    for (int j = l.subtract_first; j <= l.subtract_last; ++j) {
        const double r = double(x[j]) - base[j];
        x[j] = r < l.floor ? static_cast<T>(l.floor) : static_cast<T>(r);
    }
}

}  // namespace

void roll_correct(float* x, int count, const RollLimits& l) { correct(x, count, l); }

void roll_correct(double* x, int count, const RollLimits& l) { correct(x, count, l); }

RollLimits absorption_roll_limits(int count, bool join)
{
    RollLimits l;
    l.first = 0;
    l.last = count - 1;
    l.mark_first = 1;
    l.mark_last = count - 2;
    l.mark_limit = 1.0;
    l.ratio_test = true;
    l.join = join;
    l.join_line = "correctroll for phased data1.\n";
    l.walk_first = 1;
    l.walk_end = count - 1;
    l.smooth = true;
    l.subtract_first = 1;
    l.subtract_last = count - 2;
    l.floor = -150000.0;
    return l;
}

RollLimits complex_division_roll_limits(int count, double bandwidth, int points, bool join)
{
    RollLimits l;
    l.first = 0;
    l.last = count - 1;
    l.mark_first = 1;
    l.mark_last = count < 4 ? 0 : count - 2;
    l.mark_limit = 2.0 * bandwidth / points < 0.25 ? 0.06 : 0.45;
    l.ratio_test = true;
    l.join = join;
    l.join_line = "correctroll for phased data.\n";
    l.walk_first = 1;
    l.walk_end = count - 1;
    l.smooth = false;
    l.subtract_first = 0;
    l.subtract_last = count - 1;
    l.floor = -0.1;
    return l;
}

RollLimits window_roll_limits(int count, int g, int h, double bin_width)
{
    RollLimits l;
    g = std::max(g, 1);
    h = std::min(h, count - 2);
    l.first = g;
    l.last = h;  // g > h leaves the range empty
    l.mark_first = g;
    l.mark_last = h;
    const bool fine = bin_width < 0.5;
    l.mark_limit = fine ? 0.035 : 1.0;
    l.ratio_test = false;
    l.join = true;
    l.join_thousandths = true;
    l.walk_first = g;
    l.walk_end = h + 1;
    l.smooth = true;
    l.subtract_first = g;
    l.subtract_last = h;
    l.floor = fine ? -0.15 : -1.0;
    return l;
}

RollLimits trace_roll_limits(int count)
{
    RollLimits l = absorption_roll_limits(count, true);
    l.join_line = nullptr;
    l.subtract_last = count - 1;
    if (count <= 10)
        l.last = -1;
    return l;
}
