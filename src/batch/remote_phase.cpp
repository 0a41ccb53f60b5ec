/*
 * Implements the remote job's phase step. apply_remote_phase first rotates the phased record's
 * real and imaginary halves by its per-point phase. It writes the absorption into the phased
 * record's data and the dispersion into the partner's data. It then runs the configured filter
 * passes over a point range held to the points actually rotated. Each pass copies that range into
 * double buffers, transforms them, zeroes the band outside the kept bins and transforms back. What
 * survives is the baseline, and it is subtracted in place from both arrays.
 */
#include "batch/remote_phase.h"

#include "datafiles/conversions.h"
#include "platform/base/console.h"
#include "process/fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

void rotate_by_phase(const float* re, const float* im, const double* phase, std::size_t n,
                     float* absorption, float* dispersion)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(phase[i]);
        const double s = std::sin(phase[i]);
        const double r = re[i];
        const double m = im[i];
        absorption[i] = static_cast<float>(r * c - m * s);
        dispersion[i] = static_cast<float>(m * c + r * s);
    }
}

FilterRange clamp_filter_range(int start, int end, int points)
{
    const int top = std::max(points, 0);
    return {std::clamp(start, 0, top), std::clamp(end, 0, top)};
}

FilterRange filter_range_of_mz(const ScanParams& spectrum, double begin_mz, double end_mz)
{
    // Held to the int range before the cast: an m/z outside the calibration's reach gives
    // points far outside the spectrum.
    auto point = [&](double mz) {
        const double p = std::floor(One_mass_topt(mz, spectrum));
        // An infinite point goes to the spectrum's end when positive and to 0 when negative. NaN
        // compares false with 0, so it also gives 0.
        if (!std::isfinite(p))
            return p > 0 ? spectrum.points : 0;
        // Clamping to [-1, points] before the cast keeps a far-off point from overflowing int. A
        // -1 is then raised to 0 by clamp_filter_range.
        return static_cast<int>(std::clamp(p, -1.0, static_cast<double>(spectrum.points)));
    };
    // The end m/z gives the start point and the begin m/z gives the end. When begin_mz's point
    // lies below end_mz's, the length is negative and every pass skips the range.
    return clamp_filter_range(point(end_mz), point(begin_mz), spectrum.points);
}

FilterRange filter_zeroed_band(int length, int width, bool flip)
{
    const int l = std::max(length, 0);
    const int w = std::clamp(width, 0, l);
    // For example, length 8 with width 3 zeroes [3, 8) and keeps bins 0 to 2. With flip it zeroes
    // [0, 5) and keeps bins 5 to 7.
    return flip ? FilterRange{0, l - w} : FilterRange{w, l};
}

bool remove_baseline_pass(float* absorption, float* dispersion, FilterRange range, int width,
                          bool flip)
{
    const int l = range.length();
    // A negative length from a reversed range also ends here; it is printed as 0.
    if (l < 2) {
        console_printf("The filter range holds %d points: no baseline filter.\n", std::max(l, 0));
        return false;
    }
    const auto n = static_cast<std::size_t>(l);
    const auto from = static_cast<std::size_t>(range.start);
    std::vector<double> re(absorption + from, absorption + from + n);
    std::vector<double> im(dispersion + from, dispersion + from + n);
    FFT(re.data(), im.data(), n);
    const FilterRange zeroed = filter_zeroed_band(l, width, flip);
    console_printf("startfilter = %i, endfilter = %i\n", zeroed.start, zeroed.end);
    // filter_zeroed_band keeps both bounds inside [0, l], so these fills stay within the vectors.
    std::fill(re.begin() + zeroed.start, re.begin() + zeroed.end, 0.0);
    std::fill(im.begin() + zeroed.start, im.begin() + zeroed.end, 0.0);
    InvFFT(re.data(), im.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        // After the inverse transform, re and im hold only the kept band. Subtracting it leaves
        // the detail without the baseline.
        absorption[from + i] = static_cast<float>(absorption[from + i] - re[i]);
        dispersion[from + i] = static_cast<float>(dispersion[from + i] - im[i]);
    }
    return true;
}

std::size_t apply_remote_phase(ScanParams& phased, ScanParams& partner,
                               const RemotePhaseFilter& settings)
{
    // Taking the smallest size keeps the rotation from overrunning the shortest array. A negative
    // point count gives 0.
    const std::size_t n =
        std::min({phased.real.size(), phased.imag.size(), phased.phase.size(), phased.data.size(),
                  partner.data.size(), static_cast<std::size_t>(std::max(phased.points, 0))});
    rotate_by_phase(phased.real.data(), phased.imag.data(), phased.phase.data(), n,
                    phased.data.data(), partner.data.data());
    const FilterRange range =
        clamp_filter_range(settings.range.start, settings.range.end, static_cast<int>(n));
    // Every pass filters the whole range; after the first the kept band holds nothing more.
    for (int pass = 0; pass < settings.passes; ++pass) {
        console_printf("startpoint = %i, endpoint = %i\n", range.start, range.end);
        // With filter off, the passes still run but only print the range.
        if (settings.filter)
            remove_baseline_pass(phased.data.data(), partner.data.data(), range, settings.width,
                                 settings.flip);
    }
    return n;
}
