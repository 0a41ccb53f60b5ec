#include "process/apodization.h"

#include "process/large_arrays.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <type_traits>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The one window kept. Symmetric windows keep their first (L + 1) / 2 weights, as floats (the
// chain multiplies in single precision); the quarter-sine taper keeps its rising and falling
// quarters; the half windows keep all L weights in double precision.
struct CachedWindow {
    int kind = -1;
    std::size_t length = 0;
    std::vector<float> single;
    std::vector<double> dual;
};

std::mutex cache_mutex;
std::shared_ptr<const CachedWindow> cached;

template <class Build>
std::shared_ptr<const CachedWindow> window_for(int kind, std::size_t length, Build build)
{
    std::lock_guard lock(cache_mutex);
    if (cached && cached->kind == kind && cached->length == length)
        return cached;
    cached.reset();  // release the old window before building the new one
    auto w = std::make_shared<CachedWindow>();
    w->kind = kind;
    w->length = length;
    build(*w);
    cached = w;
    return cached;
}

// Half-window kinds live in the same cache as the window indices; keep their keys apart.
constexpr int half_key = 100;

std::shared_ptr<const CachedWindow> symmetric_weights(int kind, std::size_t length)
{
    const std::size_t half = (length + 1) / 2;
    return window_for(kind, length, [&](CachedWindow& c) {
        c.single.resize(half);
        float* out = c.single.data();
        parallel_blocks(half, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k)
                out[k] = static_cast<float>(symmetric_window_weight(kind, k, length));
        });
    });
}

// Hamming and Hann are a - b cos(2 pi k / (L - 1)). Their cosine is kept factored, as
// cos(coarse + fine) with k = 1024 c + r: two short tables instead of one weight per sample
// (a long transient's window would otherwise hold as much memory as a quarter of its
// zero-filled transform).
constexpr std::size_t fine_steps = 1024;

std::shared_ptr<const CachedWindow> cosine_factors(int kind, std::size_t length)
{
    return window_for(kind, length, [&](CachedWindow& c) {
        const double step = length > 1 ? two_pi / double(length - 1) : 0.0;
        const std::size_t coarse = length / fine_steps + 1;
        c.dual.resize(2 * fine_steps + 2 * coarse);
        double* fc = c.dual.data();
        double* fs = fc + fine_steps;
        double* cc = fs + fine_steps;
        double* cs = cc + coarse;
        for (std::size_t r = 0; r < fine_steps; ++r) {
            fc[r] = std::cos(step * double(r));
            fs[r] = std::sin(step * double(r));
        }
        for (std::size_t q = 0; q < coarse; ++q) {
            cc[q] = std::cos(step * double(q * fine_steps));
            cs[q] = std::sin(step * double(q * fine_steps));
        }
    });
}

std::shared_ptr<const CachedWindow> quarter_sine_weights(std::size_t length)
{
    const std::size_t q = length / 4;
    return window_for(apod_quarter_sine, length, [&](CachedWindow& c) {
        c.single.resize(2 * q);
        for (std::size_t k = 0; k < q; ++k)
            c.single[k] = static_cast<float>(std::sin(two_pi * double(k) / double(length)));
        for (std::size_t j = 0; j < q; ++j) {
            std::size_t k = length - q + j;
            c.single[q + j] = static_cast<float>(
                std::sin(two_pi * double(k) / double(length) - std::numbers::pi));
        }
    });
}

}  // namespace

double bessel_i0(double x)
{
    // Power series sum (x/2)^(2k) / (k!)^2; it converges for every x, and the terms are
    // positive, so stopping at a relative contribution below 1e-17 gives full precision.
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double symmetric_window_weight(int kind, std::size_t k, std::size_t length)
{
    if (length <= 1)
        return 1.0;
    const double span = double(length - 1);
    switch (kind) {
    case apod_hamming: return 0.54 - 0.46 * std::cos(two_pi * double(k) / span);
    case apod_hann: return 0.5 - 0.5 * std::cos(two_pi * double(k) / span);
    case apod_kaiser: {
        double r = 2.0 * double(k) / span - 1.0;
        double a = 1.0 - r * r;
        return bessel_i0(kaiser_beta * std::sqrt(a > 0.0 ? a : 0.0)) / bessel_i0(kaiser_beta);
    }
    default: return 1.0;
    }
}

double half_window_weight(int kind, std::size_t k, std::size_t length)
{
    const double i = double(k);
    const double len = double(length);
    switch (kind) {
    case 1: return 0.5 * (1.0 - std::cos(two_pi * (len + i) / (2.0 * len - 1.0)));
    case 2:
    case 3: {
        const double c0 = kind == 2 ? 0.54 : 0.424;
        const double c1 = kind == 2 ? 0.46 : 0.497;
        const double c2 = kind == 2 ? 0.0 : 0.079;
        // A single sample sits at the window's start.
        const double x = length > 1 ? i / (len - 1.0) : 0.0;
        return c0 + c1 * std::cos(std::numbers::pi * x) + c2 * std::cos(two_pi * x);
    }
    default: return 1.0;
    }
}

RangeWindow::RangeWindow(int kind, std::size_t length) : kind_(kind), length_(length)
{
    switch (kind) {
    case apod_quarter_sine:
        // A taper over fewer than 4 samples is skipped.
        if (length < 4) {
            kind_ = apod_none;
            break;
        }
        quarter_ = length / 4;
        {
            auto w = quarter_sine_weights(length);
            weights_ = w->single.data();
            hold_ = std::move(w);
        }
        break;
    case apod_hamming:
    case apod_hann:
        if (length <= 1) {  // a single sample keeps its weight of 1
            kind_ = apod_none;
            break;
        }
        {
            auto w = cosine_factors(kind, length);
            factors_ = w->dual.data();
            hold_ = std::move(w);
        }
        break;
    case apod_kaiser:
        if (length == 0)
            break;
        {
            auto w = symmetric_weights(kind, length);
            weights_ = w->single.data();
            hold_ = std::move(w);
        }
        break;
    default: kind_ = apod_none; break;
    }
}

void RangeWindow::apply(const float* src, float* dst, std::size_t k0, std::size_t k1,
                        float offset) const
{
    switch (kind_) {
    case apod_hamming:
    case apod_hann: {
        const double a = kind_ == apod_hann ? 0.5 : 0.54;
        const double b = kind_ == apod_hann ? 0.5 : 0.46;
        const std::size_t coarse = length_ / fine_steps + 1;
        const double* fc = factors_;
        const double* fs = fc + fine_steps;
        const double* cc = fs + fine_steps;
        const double* cs = cc + coarse;
        for (std::size_t k = k0; k < k1;) {
            const std::size_t q = k / fine_steps;
            const std::size_t end = std::min(k1, (q + 1) * fine_steps);
            const double c = cc[q], sn = cs[q];
            for (std::size_t r = k - q * fine_steps; k < end; ++k, ++r) {
                const double w = a - b * (c * fc[r] - sn * fs[r]);
                dst[k - k0] = (src[k - k0] - offset) * static_cast<float>(w);
            }
        }
        break;
    }
    case apod_kaiser: {
        // The rising half reads the weights forward, the falling half mirrored.
        const std::size_t half = (length_ + 1) / 2;
        const std::size_t last = length_ - 1;
        const float* w = weights_;
        const std::size_t e1 = std::min(k1, half);
        std::size_t k = k0;
        for (; k < e1; ++k)
            dst[k - k0] = (src[k - k0] - offset) * w[k];
        for (; k < k1; ++k)
            dst[k - k0] = (src[k - k0] - offset) * w[last - k];
        break;
    }
    case apod_quarter_sine: {
        const std::size_t q = quarter_;
        const std::size_t tail = length_ - q;
        const float* w = weights_;
        for (std::size_t k = k0; k < k1; ++k) {
            float v = src[k - k0] - offset;
            if (k < q)
                v *= w[k];
            else if (k >= tail)
                v *= w[q + (k - tail)];
            dst[k - k0] = v;
        }
        break;
    }
    default:
        for (std::size_t k = k0; k < k1; ++k)
            dst[k - k0] = src[k - k0] - offset;
        break;
    }
}

void RangeWindow::apply_spans(const float* src, std::size_t src_step, float* dst,
                              std::size_t dst_step, std::size_t k0, std::size_t k_step,
                              std::size_t spans, std::size_t width, float offset) const
{
    if (kind_ != apod_hamming && kind_ != apod_hann) {
        for (std::size_t i = 0; i < spans; ++i)
            apply(src + i * src_step, dst + i * dst_step, k0 + i * k_step, k0 + i * k_step + width,
                  offset);
        return;
    }
    const double a = kind_ == apod_hann ? 0.5 : 0.54;
    const double b = kind_ == apod_hann ? 0.5 : 0.46;
    const std::size_t coarse = length_ / fine_steps + 1;
    const double* fc = factors_;
    const double* fs = fc + fine_steps;
    const double* cc = fs + fine_steps;
    const double* cs = cc + coarse;
    // Short spans (a few cache lines): the cosine at the span's start in double precision, the
    // steps within it in single precision, four weights to a vector. The weights then err by a
    // few parts in 10^7 of their largest, as the single-precision products that use them.
    constexpr std::size_t short_span = 64;
    if (width <= short_span) {
        float step_c[short_span], step_s[short_span];
        for (std::size_t j = 0; j < width; ++j) {
            step_c[j] = static_cast<float>(fc[j]);
            step_s[j] = static_cast<float>(fs[j]);
        }
        const float af = static_cast<float>(a), bf = static_cast<float>(b);
        auto each_span = [&](auto span_width) {
            const std::size_t w = span_width;
            for (std::size_t i = 0; i < spans; ++i) {
                const float* from = src + i * src_step;
                float* to = dst + i * dst_step;
                const std::size_t k = k0 + i * k_step;
                const std::size_t q = k / fine_steps, r = k - q * fine_steps;
                const float c = static_cast<float>(cc[q] * fc[r] - cs[q] * fs[r]);
                const float sn = static_cast<float>(cs[q] * fc[r] + cc[q] * fs[r]);
                for (std::size_t j = 0; j < w; ++j)
                    to[j] = (from[j] - offset) * (af - bf * (c * step_c[j] - sn * step_s[j]));
            }
        };
        // A cache line of samples, the blocked transform's span: a loop of known length, which
        // the compiler turns into a few vector steps.
        if (width == 16)
            each_span(std::integral_constant<std::size_t, 16>{});
        else
            each_span(width);
        return;
    }
    for (std::size_t i = 0; i < spans; ++i)
        apply(src + i * src_step, dst + i * dst_step, k0 + i * k_step, k0 + i * k_step + width,
              offset);
}

void apply_window(float* data, std::size_t length, int kind, float offset, const float* source)
{
    if (length == 0)
        return;
    const float* src = source ? source : data;
    const RangeWindow w(kind, length);
    const bool identity = kind != apod_quarter_sine && kind != apod_hamming && kind != apod_hann &&
                          kind != apod_kaiser;
    if (identity && offset == 0.0f && src == data)
        return;
    parallel_blocks(
        length, [&](std::size_t b, std::size_t e) { w.apply(src + b, data + b, b, e, offset); });
}

int apply_half_window(float* data, std::size_t length, int kind, std::size_t first)
{
    if (kind < 1 || kind > 3)
        return -1;
    if (first >= length)
        return 0;
    auto w = window_for(half_key + kind, length, [&](CachedWindow& c) {
        c.dual.resize(length);
        double* out = c.dual.data();
        parallel_blocks(length, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k)
                out[k] = half_window_weight(kind, k, length);
        });
    });
    const double* wd = w->dual.data();
    parallel_blocks(length - first, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = first + b; k < first + e; ++k)
            data[k] = static_cast<float>(double(data[k]) * wd[k]);
    });
    return 0;
}

void clear_window_cache()
{
    std::lock_guard lock(cache_mutex);
    cached.reset();
}
