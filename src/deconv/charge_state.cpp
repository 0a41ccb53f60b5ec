/*
 * Scores the charge of an isotope cluster from the spectrum points between two m/z values.
 * sample_region turns the m/z bounds into a range of points of the raw or working data, resample
 * spreads the same number of values evenly over the range by a spline, and forward zero-pads them
 * into an FFT. fcharge reads the magnitude spectrum as a charge curve, and acharge reads the
 * autocorrelation, whose lag j*step stands for charge 1/(j*step). Both curves are splined onto the
 * 6*zmax charge points. charge_scores multiplies them point by point, and charge_of_scores takes
 * the charge from the product's highest point.
 */
#include "deconv/charge_state.h"

#include "datafiles/conversions.h"
#include "platform/analysis/spline.h"
#include "process/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <vector>

namespace {

// The region as equally spaced samples, ascending in m/z.
struct Region {
    std::vector<double> mz;         // m/z of the spectrum points, ascending
    std::vector<double> intensity;  // their values
    double step = 0;                // m/z between resampled values
    double first_point_mz = 0;      // m/z of the lowest-m/z point
    bool usable = false;
};

// Reads the points whose indices One_mass_topt gives for low and high, clamped to the data and
// truncated. It reads data2 when the working copy is in use and data otherwise. Negative working
// values become 0 only when clip_negative_working is set. usable stays false on a non-finite
// index, no data, fewer than 2 points, high not above low, or m/z values that are not strictly
// ascending after the reversal.
Region sample_region(double low, double high, const ScanParams& s, bool clip_negative_working)
{
    Region r;
    const std::vector<float>& values = s.use_working_copy == 1 ? s.data2 : s.data;
    const double p_hi = One_mass_topt(high, s);
    const double p_lo = One_mass_topt(low, s);
    if (!std::isfinite(p_hi) || !std::isfinite(p_lo) || values.empty())
        return r;
    const double limit = static_cast<double>(values.size() - 1);
    // On a frequency grid the low m/z has the larger index; either order is taken.
    const double a = std::trunc(std::clamp(std::min(p_hi, p_lo), 0.0, limit));
    const double b = std::trunc(std::clamp(std::max(p_hi, p_lo), 0.0, limit));
    const long first = static_cast<long>(a), last = static_cast<long>(b);
    const long n = last - first + 1;
    if (n < 2 || !(high > low))
        return r;
    r.mz.resize(static_cast<std::size_t>(n));
    r.intensity.resize(static_cast<std::size_t>(n));
    for (long i = first; i <= last; ++i) {
        double v = values[static_cast<std::size_t>(i)];
        if (clip_negative_working && s.use_working_copy == 1 && v < 0)
            v = 0;
        r.mz[static_cast<std::size_t>(i - first)] = One_pt_tomass(static_cast<double>(i), s);
        r.intensity[static_cast<std::size_t>(i - first)] = v;
    }
    // Point order may run against m/z; reversing both vectors together keeps each value with its
    // m/z.
    if (r.mz[0] > r.mz[static_cast<std::size_t>(n - 1)]) {
        std::reverse(r.mz.begin(), r.mz.end());
        std::reverse(r.intensity.begin(), r.intensity.end());
    }
    for (std::size_t i = 1; i < r.mz.size(); ++i)
        if (!(r.mz[i] > r.mz[i - 1]))
            return r;  // the spline needs distinct, ordered m/z
    // The step spreads n values evenly over low..high, not over the points' own m/z span: low
    // 1000, high 1002 and n 201 give 0.01.
    r.step = (high - low) / static_cast<double>(n - 1);
    r.first_point_mz = r.mz.front();
    r.usable = true;
    return r;
}

// n values at x0 + i*step on the spline through the region's points.
std::vector<double> resample(const Region& r, double x0)
{
    // Spline needs distinct ascending m/z, which sample_region checked; as many values come out as
    // there are points.
    const std::vector<double> y2 = Spline(r.mz, r.intensity);
    std::vector<double> out(r.mz.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = SpInterp(r.mz, r.intensity, y2, x0 + static_cast<double>(i) * r.step);
    return out;
}

std::size_t transform_length(std::size_t n)
{
    // Gives 2^(floor(log2 n) + 2), which is more than 2n: n = 201 gives p = 8 and 512. The padding
    // lets acharge's circular correlation hold every lag below n without wrapping.
    const int p = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 1.0);
    return std::size_t{1} << (p + 1);
}

std::vector<std::complex<float>> forward(const std::vector<double>& values, std::size_t length)
{
    std::vector<std::complex<float>> x(length, {0.0f, 0.0f});
    for (std::size_t i = 0; i < values.size() && i < length; ++i)
        x[i] = {static_cast<float>(values[i]), 0.0f};
    fft_complex_forward(x.data(), x.data(), length);
    return x;
}

// The start of both scores: the kChargePointsPerUnit * zmax points of `out` cleared and the region
// sampled; none when there is nothing to score.
std::optional<Region> scored_region(double low, double high, int zmax, double* out,
                                    const ScanParams& spectrum, bool clip_negative_working)
{
    if (zmax < 1)
        return std::nullopt;
    // Cleared before sampling, so a region that cannot be sampled leaves all-zero scores; zmax
    // below 1 returns before out is touched.
    std::fill(out, out + kChargePointsPerUnit * zmax, 0.0);
    Region r = sample_region(low, high, spectrum, clip_negative_working);
    if (!r.usable)
        return std::nullopt;
    return r;
}

// The score at every charge point from a curve given at ascending charges: 0 below the first,
// the spline's value from there on.
void score_on_charge_points(const std::vector<double>& charge, const std::vector<double>& value,
                            int zmax, double* out)
{
    const int points = kChargePointsPerUnit * zmax;
    std::fill(out, out + points, 0.0);
    if (charge.empty())
        return;
    const std::vector<double> y2 = Spline(charge, value);
    for (int k = 0; k < points; ++k) {
        // Charge point k is (k + 1)/6: k = 0 is 1/6, k = 17 is 3.
        const double c = static_cast<double>(k + 1) / kChargePointsPerUnit;
        if (c < charge.front())
            continue;
        out[k] = SpInterp(charge, value, y2, c);
    }
}

}  // namespace

int fcharge(double low, double high, int zmax, double* out, const ScanParams* spectrum)
{
    const std::optional<Region> region = scored_region(low, high, zmax, out, *spectrum, true);
    if (!region)
        return 0;
    const Region& r = *region;
    // Resampled from the lowest point's m/z rather than from low, with negative working values
    // clipped to 0.
    std::vector<double> v = resample(r, r.first_point_mz);
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    // Removing the mean keeps the constant level from leaking through the zero padding into the
    // low bins.
    for (double& x : v)
        x -= mean;
    const std::size_t length = transform_length(v.size());
    const auto spectrum_bins = forward(v, length);
    // A frequency f is kept only when the isotope spacing 1.0034/f is shorter than the region.
    const double lower = 1.0034 / (high - low);
    std::vector<double> freq, mag;
    // Only the first half of the bins is read, since for real input the second half mirrors it.
    // Bin k is k/(length*step) cycles per m/z: with step 0.01, length 512 and zmax 10, bins 3..51
    // (0.59 .. 9.96) pass.
    for (std::size_t k = 0; k < length / 2; ++k) {
        const double f = static_cast<double>(k) / (static_cast<double>(length) * r.step);
        if (f > lower && f < zmax) {
            freq.push_back(f);
            mag.push_back(std::abs(spectrum_bins[k]));
        }
    }
    score_on_charge_points(freq, mag, zmax, out);
    return 0;
}

int acharge(double low, double high, int zmax, double* out, const ScanParams* spectrum)
{
    const std::optional<Region> region = scored_region(low, high, zmax, out, *spectrum, false);
    if (!region)
        return 0;
    const Region& r = *region;
    // Resampled from low, with no clipping and no mean removal.
    const std::vector<double> v = resample(r, low);
    const std::size_t length = transform_length(v.size());
    auto x = forward(v, length);
    // Squaring each bin's magnitude and transforming again gives, up to a constant factor, the
    // circular autocorrelation of the padded values, lag j at index j.
    for (auto& c : x)
        c = c * std::conj(c);
    fft_complex_forward(x.data(), x.data(), length);
    const double lower = 1.0 / (high - low);
    std::vector<double> charge, lag;
    // Lag j stands for the charge 1/(j*step): the largest lags are the smallest charges.
    for (std::size_t j = length / 2 - 1; j >= 1; --j) {
        const double z = 1.0 / (static_cast<double>(j) * r.step);
        if (z > lower && z < zmax) {
            charge.push_back(z);
            lag.push_back(std::abs(x[j]));
        }
    }
    score_on_charge_points(charge, lag, zmax, out);
    return 0;
}

int charge_scores(double low, double high, int zmax, double* fourier, double* autocorr,
                  double* product, const ScanParams* spectrum)
{
    if (zmax < 1)
        return 0;
    fcharge(low, high, zmax, fourier, spectrum);
    acharge(low, high, zmax, autocorr, spectrum);
    const int points = kChargePointsPerUnit * zmax;
    // The product is large only where both scores are, so a charge must show in both.
    for (int k = 0; k < points; ++k)
        product[k] = fourier[k] * autocorr[k];
    return charge_of_scores(product, points);
}

int charge_of_scores(const double* product, int points)
{
    int best = 0;
    // Strict > keeps the first of equal maxima.
    for (int k = 1; k < points; ++k)
        if (product[k] > product[best])
            best = k;
    // points below 1 is tested first, so product[best] is not read then.
    if (points < 1 || !(product[best] > 0))
        return 0;
    // Integer division truncates the charge point: best 17 (3.0) gives 3, best 16 (2.83) gives 2.
    return (best + 1) / kChargePointsPerUnit;
}
