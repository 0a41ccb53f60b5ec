/*
 * Moves a transient between time and frequency for phasing. The forward transform pads the samples
 * to a power of two and transforms them as m complex pairs. It then splits the result into the
 * real and imaginary halves, with the Nyquist term kept in imag[0]. The inverse rebuilds the m + 1
 * bins from those halves and returns a real transient of 2m samples. HalfApod windows the stored
 * samples, optionally from the end of the excitation, and TryNIAA replaces two transients by the
 * transfer function between them.
 */
#include "phase/phased_transform.h"

#include "phase/excite_script.h"
#include "platform/analysis/transfer_function.h"
#include "platform/base/console.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/timing.h"
#include "process/apodization.h"
#include "process/fft.h"
#include "process/large_arrays.h"
#include "process/process_chain.h"
#include "process/real_split.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

// An FFT work buffer of `floats` floats, released on scope exit.
class Work : NoCopy {
public:
    // The byte count is kept because large_free needs it to release the block.
    explicit Work(std::size_t floats)
        : bytes_(floats * sizeof(float)), p_(static_cast<float*>(large_alloc(bytes_)))
    {}
    ~Work() { large_free(p_, bytes_); }
    float* get() const { return p_; }
    std::complex<float>* complex() const { return reinterpret_cast<std::complex<float>*>(p_); }

private:
    std::size_t bytes_;
    float* p_;
};

void print_fft_time(double seconds)
{
    if (process_settings.fft_timing)
        console_printf("The FFT took %f  seconds\n", seconds);
}

std::size_t next_power_of_two(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The real transform of 2m samples from the transform Z of their m complex pairs
// z[j] = x[2j] + i x[2j+1]: X[k] = E + W^k O and X[m-k] = conj(E - W^k O), with
// E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i and W = exp(-2 pi i / 2m). Written
// straight into the two halves, scaled, in one parallel pass.
void split_real_transform(const std::complex<float>* z, std::size_t m, float scale, float* re,
                          float* im)
{
    // Bin 0 packs two real terms: the sum of the pair is the DC value and the difference the
    // Nyquist value, stored in im[0].
    re[0] = static_cast<float>(double(z[0].real()) + z[0].imag()) * scale;
    im[0] = static_cast<float>(double(z[0].real()) - z[0].imag()) * scale;  // Nyquist
    const double step = -std::numbers::pi / double(m);
    parallel_blocks(m / 2, [&](std::size_t b, std::size_t e) {
        walk_twiddles(step, b, e, [&](std::size_t k, double wc, double ws) {
            const SplitBin s = split_bin(z[k].real(), z[k].imag(), z[m - k].real(),
                                         -double(z[m - k].imag()), wc, ws);
            re[k] = static_cast<float>(s.er + s.pr) * scale;
            im[k] = static_cast<float>(s.ei + s.pi) * scale;
            // At k = m/2 both mirrored writes would hit the same bin, so only the first is made.
            if (k != m - k) {
                re[m - k] = static_cast<float>(s.er - s.pr) * scale;
                im[m - k] = static_cast<float>(s.pi - s.ei) * scale;
            }
        });
    });
}

}  // namespace

int HalfApod(ScanParams* sp, int kind, int afterExcite, const ScanParams* excite_entry)
{
    if (!sp || kind < 1 || kind > 3)
        return -1;
    // stored_points may name more samples than the array holds after a transform.
    const long long wanted = sp->stored_points > 0 ? sp->stored_points : sp->points;
    const std::size_t length = static_cast<std::size_t>(
        std::clamp<long long>(wanted, 0, static_cast<long long>(sp->data.size())));
    std::size_t first = 0;
    // Kind 1, or a run without afterExcite or an excite entry, windows from sample 0.
    if (afterExcite && kind != 1 && excite_entry) {
        // A file error gives -1: the window then starts at the first sample.
        const double t =
            GetExciteTime(*excite_entry, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        // The window starts at ceil(2 t bandwidth); t 0.001 s with bandwidth 1 MHz skips 2000
        // samples. NaN gives 0, and the count is held to the stored length.
        const double s = std::ceil(2.0 * t * excite_entry->bandwidth);
        first = std::isnan(s) ? 0 : static_cast<std::size_t>(std::clamp(s, 0.0, double(length)));
    }
    return apply_half_window(sp->data.data(), length, kind, first);
}

int Fourier_Transform_Phased(ScanParams* sp, int noScale)
{
    const std::size_t acquired =
        sp ? std::min<std::size_t>(std::max(sp->points, 0), sp->data.size()) : 0;
    if (acquired < 2) {
        MessagePopup("Operator Error",
                     "The phased transform needs a transient of 2 samples or more.");
        return -1;
    }
    // 1000 points give n 1024 and m 512.
    const std::size_t n = next_power_of_two(static_cast<std::size_t>(sp->points));
    const std::size_t m = n / 2;
    // The samples go in as m complex pairs, read where they are when no padding is needed (the
    // out-of-place transform leaves its input as it was).
    const std::complex<float>* in = reinterpret_cast<const std::complex<float>*>(sp->data.data());
    std::unique_ptr<Work> padded;
    // Padding is needed when points is not a power of two or the array holds fewer than n values.
    // Each block copies its share of the acquired samples and zero-fills the rest, and the clamp
    // finds the split. With 1000 acquired, a block 960 .. 1024 copies 40 and zeroes 24.
    if (n != static_cast<std::size_t>(sp->points) || acquired < n) {
        padded = std::make_unique<Work>(n);
        float* p = padded->get();
        const float* d = sp->data.data();
        parallel_blocks(n, [&](std::size_t b, std::size_t e) {
            const std::size_t c = std::clamp(acquired, b, e);
            std::memcpy(p + b, d + b, (c - b) * sizeof(float));
            std::fill(p + c, p + e, 0.0f);
        });
        in = padded->complex();
    }
    Work spectrum(n);
    const double t0 = Timer();
    fft_complex_forward(in, spectrum.complex(), m);
    print_fft_time(Timer() - t0);
    // The padded copy is freed before the result vectors are allocated, which lowers the peak
    // memory.
    padded.reset();

    // Scale 500000/m: m 512 gives about 976.6; noScale keeps the raw values.
    const float scale = noScale ? 1.0f : static_cast<float>(500000.0 / double(m));
    std::vector<float> re = make_large_vector(m);
    std::vector<float> im = make_large_vector(m);
    split_real_transform(spectrum.complex(), m, scale, re.data(), im.data());
    sp->real = std::move(re);
    sp->imag = std::move(im);
    // stored_points records the sample count before padding, and only the first time, so HalfApod
    // keeps windowing the acquired length.
    if (n != static_cast<std::size_t>(sp->points) && sp->stored_points <= 0)
        sp->stored_points = sp->points;
    // From here `points` counts the m bins of each half.
    sp->points = static_cast<int>(m);
    return 0;
}

int InvFourier_Transform_Phased(ScanParams* sp)
{
    // `points` is the bin count m here, and 2m must fit the int that becomes the new sample count.
    const long long m = sp ? sp->points : 0;
    if (m < 1 || sp->real.size() < std::size_t(m) || sp->imag.size() < std::size_t(m) ||
        2 * m > 2147483647LL) {
        MessagePopup("Operator Error", "The inverse transform needs the two halves of a spectrum.");
        return -1;
    }
    const std::size_t half = static_cast<std::size_t>(m);
    // The bins 0 .. m, the DC and Nyquist terms real.
    Work bins(2 * half + 2);
    std::complex<float>* z = bins.complex();
    z[0] = {sp->real[0], 0.0f};
    // The Nyquist bin comes from imag[0], where the forward transform put it.
    z[half] = {sp->imag[0], 0.0f};
    const float* re = sp->real.data();
    const float* im = sp->imag.data();
    // Blocks cover half - 1 items shifted by one, so k runs 1 .. half - 1 between the two real end
    // bins.
    parallel_blocks(half - 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b + 1; k <= e; ++k)
            z[k] = {re[k], im[k]};
    });
    // 512 bins give 1024 samples, and the previous samples are replaced.
    sp->points = static_cast<int>(2 * half);
    sp->data = make_large_vector(2 * half);
    console_printf("Performing Intel Real InvFFT with data count = %i\n", sp->points);
    const double t0 = Timer();
    fft_real_inverse(z, sp->data.data(), 2 * half);
    print_fft_time(Timer() - t0);
    console_print("Finished ReFFT\n");
    return 0;
}

int TryNIAA(ScanParams* response, ScanParams* stimulus, int count, double dt)
{
    if (!response || !stimulus)
        return 0;
    // n is the smallest of count and both arrays' lengths, so the copies below stay within both
    // transients.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)),
                                    response->data.size(), stimulus->data.size()});
    const std::vector<double> y(response->data.begin(), response->data.begin() + n);
    const std::vector<double> x(stimulus->data.begin(), stimulus->data.begin() + n);
    std::vector<double> magnitude, phase;
    TransferFunction(x, y, dt, magnitude, phase);
    // The results overwrite the inputs: response gets the magnitude and stimulus the phase, each
    // with n/2 points, so count 1000 gives 500. Null inputs also return 0.
    response->data.assign(magnitude.begin(), magnitude.end());
    stimulus->data.assign(phase.begin(), phase.end());
    response->points = static_cast<int>(n / 2);
    stimulus->points = static_cast<int>(n / 2);
    return 0;
}
