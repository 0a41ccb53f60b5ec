/*
 * Applies apodization windows to float samples, subtracting a DC offset in the same pass and
 * optionally reading from a separate source array. Weights are computed once per kind and length
 * and held in a one-entry cache behind a mutex. window_for hands out shared pointers, so a caller
 * keeps its weights even when another call replaces or clears the cache. Symmetric windows and the
 * quarter-sine taper store only the weights they need and mirror or index into them, while
 * apply_half_window weights only the points from `first` onward.
 */
#include "shell/apodization.h"

#include "shell/large_arrays.h"

#include <cmath>
#include <mutex>
#include <numbers>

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
    // The lock is held through the build, so callers asking for a window at the same time wait for
    // one build instead of each making their own.
    std::lock_guard lock(cache_mutex);
    if (cached && cached->kind == kind && cached->length == length)
        return cached;
    cached.reset();   // release the old window before building the new one
    auto w = std::make_shared<CachedWindow>();
    w->kind = kind;
    w->length = length;
    build(*w);
    // Callers still holding the previous pointer keep using it; it is freed when the last of them
    // lets go.
    cached = w;
    return cached;
}

// Half-window kinds live in the same cache as the window indices; keep their keys apart.
constexpr int half_key = 100;

void subtract(const float* src, float* d, std::size_t n, float offset)
{
    for (std::size_t k = 0; k < n; ++k)
        d[k] = src[k] - offset;
}

void apply_symmetric(const float* src, float* data, std::size_t length, int kind, float offset)
{
    // Example: length 5 keeps weights 0 to 2, and points 3 and 4 read weights 1 and 0. Length 4
    // keeps weights 0 and 1, and points 2 and 3 read 1 and 0. This relies on w(k) = w(length-1-k).
    const std::size_t half = (length + 1) / 2;
    auto w = window_for(kind, length, [&](CachedWindow& c) {
        c.single.resize(half);
        float* out = c.single.data();
        parallel_blocks(half, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k)
                out[k] = static_cast<float>(symmetric_window_weight(kind, k, length));
        });
    });
    const float* wf = w->single.data();
    parallel_blocks(length, [&](std::size_t b, std::size_t e) {
        float* d = data;
        // Rising half reads the weights forward, falling half mirrored.
        std::size_t e1 = std::min(e, half);
        // A block may straddle the middle, so each block runs both loops over its clipped part.
        for (std::size_t k = b; k < e1; ++k)
            d[k] = (src[k] - offset) * wf[k];
        std::size_t b2 = std::max(b, half);
        const std::size_t last = length - 1;
        for (std::size_t k = b2; k < e; ++k)
            d[k] = (src[k] - offset) * wf[last - k];
    });
}

void apply_quarter_sine(const float* src, float* data, std::size_t length, float offset)
{
    // Only the first and last quarters are weighted; the middle keeps weight 1. Example, length 8:
    // q = 2, the rising weights are 0 and sin(pi/4) ≈ 0.707, and k = 6 and 7 get sin(pi/2) = 1 and
    // sin(3pi/4) ≈ 0.707.
    const std::size_t q = length / 4;
    auto w = window_for(apod_quarter_sine, length, [&](CachedWindow& c) {
        c.single.resize(2 * q);
        for (std::size_t k = 0; k < q; ++k)
            c.single[k] = static_cast<float>(std::sin(two_pi * double(k) / double(length)));
        for (std::size_t j = 0; j < q; ++j) {
            std::size_t k = length - q + j;
            c.single[q + j] = static_cast<float>(std::sin(two_pi * double(k) / double(length) - std::numbers::pi));
        }
    });
    const float* wf = w->single.data();
    parallel_blocks(length, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            float v = src[k] - offset;
            if (k < q)
                v *= wf[k];
            else if (k >= length - q)
                v *= wf[q + (k - (length - q))];
            data[k] = v;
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
    // The 500-term cap bounds the loop for large x. For x = 0 the first term is 0, so the loop
    // stops at once with a sum of 1.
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
    // A zero span would divide by zero, so lengths 0 and 1 get weight 1.
    if (length <= 1)
        return 1.0;
    const double span = double(length - 1);
    switch (kind) {
    case apod_hamming:
        // Hamming runs from 0.08 at the ends to 1 at the centre. Hann runs from 0 to 1; for
        // example, length 5, k = 2 gives 0.5 - 0.5 cos(pi) = 1.
        return 0.54 - 0.46 * std::cos(two_pi * double(k) / span);
    case apod_hann:
        return 0.5 - 0.5 * std::cos(two_pi * double(k) / span);
    case apod_kaiser: {
        // r runs from -1 at the first point to +1 at the last, and a slightly negative 1 - r^2
        // from rounding is clamped to 0. Dividing by I0(beta) puts the centre at 1 and the ends at
        // 1 / I0(beta).
        double r = 2.0 * double(k) / span - 1.0;
        double a = 1.0 - r * r;
        return bessel_i0(kaiser_beta * std::sqrt(a > 0.0 ? a : 0.0)) / bessel_i0(kaiser_beta);
    }
    default:
        return 1.0;
    }
}

double half_window_weight(int kind, std::size_t k, std::size_t length)
{
    const double i = double(k);
    const double len = double(length);
    switch (kind) {
    case 1:
        // Falls from near 1 at k = 0 (the angle is just past pi) to exactly 0 at k = length - 1
        // (the angle is 2 pi).
        return 0.5 * (1.0 - std::cos(two_pi * (len + i) / (2.0 * len - 1.0)));
    case 2:
    case 3: {
        // Both kinds give 1 at the first point. At the last, kind 2 gives 0.54 - 0.46 = 0.08 and
        // kind 3 gives 0.424 - 0.497 + 0.079 = 0.006.
        const double c0 = kind == 2 ? 0.54 : 0.424;
        const double c1 = kind == 2 ? 0.46 : 0.497;
        const double c2 = kind == 2 ? 0.0 : 0.079;
        // A single sample sits at the window's start.
        const double x = length > 1 ? i / (len - 1.0) : 0.0;
        return c0 + c1 * std::cos(std::numbers::pi * x) + c2 * std::cos(two_pi * x);
    }
    default:
        return 1.0;
    }
}

void apply_window(float* data, std::size_t length, int kind, float offset, const float* source)
{
    if (length == 0)
        return;
    const float* src = source ? source : data;
    switch (kind) {
    case apod_quarter_sine:
        // Shorter lengths would have q = 0, so they fall through to the offset-only path.
        if (length >= 4) {
            apply_quarter_sine(src, data, length, offset);
            return;
        }
        break;
    case apod_hamming:
    case apod_hann:
    case apod_kaiser:
        apply_symmetric(src, data, length, kind, offset);
        return;
    default:
        break;
    }
    // Other kinds only subtract the offset. In place with a zero offset there is nothing to do,
    // but a separate source still has to be copied.
    if (offset != 0.0f || src != data)
        parallel_blocks(length, [&](std::size_t b, std::size_t e) { subtract(src + b, data + b, e - b, offset); });
}

int apply_half_window(float* data, std::size_t length, int kind, std::size_t first)
{
    if (kind < 1 || kind > 3)
        return -1;
    if (first >= length)
        return 0;
    // The weights cover the whole length, so one cached window serves any `first`. Points before
    // `first` are left as they are, and no offset is subtracted.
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
