/*
 * Picks evenly spaced axis tick positions and turns tick values into short labels. nice_ticks
 * chooses a step of 1, 2 or 5 times a power of ten and walks from the first multiple of that step
 * at or above lo up to hi. format_tick uses the same step to decide how many digits a label needs,
 * so callers pass it the step that nice_ticks reported. Labels are built with std::to_chars, which
 * ignores the locale, and tidy_exponent shortens their exponents.
 */
#include "platform/ui/graph_axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::vector<double> nice_ticks(double lo, double hi, int max_ticks, double& step)
{
    std::vector<double> ticks;
    step = 0;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return ticks;
    max_ticks = std::max(max_ticks, 2);
    const double raw = (hi - lo) / max_ticks;
    // With lo 0, hi 7 and max_ticks 5, raw is 1.4 and mag is 1. The first multiplier reaching 1.4
    // is 2, so the step is 2 and the ticks are 0, 2, 4, 6.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double nice = 10 * mag;
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * mag >= raw) {
            nice = m * mag;
            break;
        }
    }
    step = nice;
    // The small tolerance keeps a lo that is a multiple of the step, up to rounding, as the first
    // tick.
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int k = 0;; ++k) {
        double t = first + k * step;
        if (t > hi + step * 1e-9)
            break;
        if (std::fabs(t) < step * 1e-9)
            t = 0;  // no "-0"
        ticks.push_back(t);
        if (ticks.size() > 1000)
            break;
    }
    return ticks;
}

namespace {

std::string to_text(double v, std::chars_format fmt, int precision)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    return std::string(buf, r.ptr);
}

// "1.5e+06" reads better on an axis as "1.5e6"; "2.00e-03" as "2.00e-3".
std::string tidy_exponent(std::string s)
{
    const auto e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        neg = exp[0] == '-';
        exp.erase(0, 1);
    }
    // At least one digit is kept, so "06" becomes "6" and "00" becomes "0".
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return mant + "e" + (neg ? "-" : "") + exp;
}

}  // namespace

std::string format_tick(double value, double step, double largest_magnitude, GraphAxisFormat format,
                        int precision)
{
    if (!std::isfinite(value))
        return value != value ? "NaN" : (value > 0 ? "Inf" : "-Inf");
    if (step > 0 && std::fabs(value) < step * 1e-9)
        value = 0;
    const double big = std::max(std::fabs(largest_magnitude), std::fabs(value));
    if (format == GraphAxisFormat::automatic)
        format = (big >= 1e7 || (big > 0 && big < 1e-3)) ? GraphAxisFormat::scientific
                                                         : GraphAxisFormat::floating;
    if (format == GraphAxisFormat::floating) {
        int p = precision;
        if (p < 0)
            p = step > 0 ? std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 12) : 2;
        return to_text(value, std::chars_format::fixed, p);
    }
    int p = precision;
    if (p < 0) {
        // Enough significant digits that ticks one step apart get different labels.
        const double mag = big > 0 ? std::floor(std::log10(big)) : 0;
        const double smag = step > 0 ? std::floor(std::log10(step) + 1e-9) : mag;
        // With big 1.5e7 and step 1e6, mag is 7 and smag is 6, so p is 1 and the label reads
        // "1.5e7".
        p = std::clamp(int(mag - smag), 1, 12);
    }
    if (value == 0)
        return "0";
    return tidy_exponent(to_text(value, std::chars_format::scientific, p));
}
