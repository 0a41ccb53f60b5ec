/*
 * Finds, for one spectrum point, the zero-order rotation angle that makes the absorption apex
 * highest. peak_point turns a frequency into a point index. scan_peak_phase rotates the three
 * halves around that point by each scan angle and fits parabola_apex through them, keeping the
 * first highest apex. phase_range_from_degrees and refined_range turn the scan's degree fields
 * into radians and narrow them. unwrap_phase_angles makes a list of angles continuous, and
 * apply_point_phase rotates a record's halves by its own per-point phase array.
 */
#include "phase/peak_phase.h"

#include "datafiles/scan_params.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int phase_startpoint = 300000;
int phase_endpoint = 1800000;

double parabola_apex(double ym, double y0, double yp)
{
    // Coefficients of y = y0 + c1 x + c2 x^2 through the three points; for ym = 1, y0 = 3, yp = 2:
    // c1 = 0.5, c2 = -1.5, vertex x = 1/6, apex = 3.0417.
    const double c1 = (yp - ym) / 2;
    const double c2 = (yp + ym) / 2 - y0;
    // Written as a negation so that a NaN curvature also gives 0, as a flat or upward-opening
    // parabola does.
    if (!(c2 < 0))
        return 0;
    const double x = -c1 / (2 * c2);
    if (!(x >= -1 && x <= 1))
        return 0;
    return y0 + c1 * x + c2 * x * x;
}

long long peak_point(double frequency, double bandwidth, int points)
{
    if (points <= 0 || !(bandwidth > 0))
        return -1;
    // Bin width times index; frequency 250 Hz over 1000 Hz and 100 points gives bin 10 Hz and
    // point 25.
    const double k = std::round(frequency / (bandwidth / points));
    // Far outside any spectrum: no point, rather than an overflowing conversion.
    if (!std::isfinite(k) || std::fabs(k) > 9e15)
        return -1;
    return static_cast<long long>(k);
}

PeakPhaseResult scan_peak_phase(const float* real, const float* imag, long long count, long long k,
                                const AngleScan& scan)
{
    PeakPhaseResult r;
    const int n = scan.count > 0 ? scan.count : 0;
    r.angles.resize(static_cast<std::size_t>(n));
    r.heights.assign(static_cast<std::size_t>(n), 0.0);
    // The parabola needs points k-1 and k+1 inside [0, count), so k = 0 and the last point never
    // fit.
    const bool fits = real != nullptr && imag != nullptr && k >= 1 && k + 1 < count;
    double re[3] = {0, 0, 0};
    double im[3] = {0, 0, 0};
    if (fits)
        for (int j = 0; j < 3; ++j) {
            re[j] = real[k - 1 + j];
            im[j] = imag[k - 1 + j];
        }
    for (int i = 0; i < n; ++i) {
        const double theta = scan.start + i * scan.step;
        r.angles[static_cast<std::size_t>(i)] = theta;
        if (!fits)
            continue;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Absorption at each of the three points after rotating by theta: re cos - im sin.
        const double h =
            parabola_apex(c * re[0] - s * im[0], c * re[1] - s * im[1], c * re[2] - s * im[2]);
        r.heights[static_cast<std::size_t>(i)] = h;
        // Strict comparison keeps the first of equal heights and leaves the angle at 0 unless some
        // apex is positive.
        if (h > r.best_height) {
            r.best_height = h;
            r.best_angle = theta;
        }
    }
    return r;
}

PhaseRange phase_range_from_degrees(double initial_deg, double final_deg, int steps)
{
    PhaseRange r;
    r.initial_r = 2 * std::numbers::pi * initial_deg / 360;
    r.final_r = 2 * std::numbers::pi * final_deg / 360;
    r.step = steps > 0 ? (r.final_r - r.initial_r) / steps : 0;
    return r;
}

DegreeRange refined_range(double initial_r, double final_r, double best)
{
    // A twentieth of the width on each side gives a tenth of it in all; a range of 0 to pi centred
    // on pi/2 becomes 81 to 99 degrees.
    const double w = std::fabs(final_r - initial_r) / 20;
    return {(best - w) * 180 / std::numbers::pi, (best + w) * 180 / std::numbers::pi};
}

std::vector<double> unwrap_phase_angles(const std::vector<double>& angles)
{
    std::vector<double> out(angles);
    double turns = 0;
    for (std::size_t i = angles.size(); i-- > 1;) {
        const double jump = angles[i - 1] - angles[i];
        // Angles {3.0, -3.0} jump by 6 > pi, so turns becomes -1 and the first angle becomes 3 - 2
        // pi, about -3.283.
        if (jump > std::numbers::pi)
            turns -= 1;
        else if (jump < -std::numbers::pi)
            turns += 1;
        out[i - 1] = angles[i - 1] + turns * 2 * std::numbers::pi;
    }
    return out;
}

bool apply_point_phase(ScanParams& phased, ScanParams* partner)
{
    if (phased.points <= 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(phased.points);
    if (phased.phase.size() < n || phased.real.size() < n || phased.imag.size() < n)
        return false;
    // The phased data grows to the point count when shorter, but is never shrunk.
    if (phased.data.size() < n)
        phased.data.resize(n);
    // The partner gets the dispersion only up to its own data size, and nothing when null.
    const std::size_t pn = partner ? std::min(n, partner->data.size()) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(phased.phase[i]);
        const double s = std::sin(phased.phase[i]);
        const double re = phased.real[i];
        const double im = phased.imag[i];
        phased.data[i] = static_cast<float>(re * c - im * s);
        if (i < pn)
            partner->data[i] = static_cast<float>(re * s + im * c);
    }
    return true;
}
