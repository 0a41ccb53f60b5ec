// Apodization windows of the processing chain. Coefficients are computed once per kind and
// length and kept (one window at a time: a batch run processes many transients of the same
// length with the same window, and a second cached window of a long transient would only
// hold memory). Hamming and Hann keep their cosine in two short factor tables, the others
// their weights.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Window indices of the `apodization` setting.
enum ApodizationKind : int {
    apod_none = 0,
    apod_quarter_sine = 1,
    apod_hamming = 2,
    apod_hann = 3,
    apod_half_hann = 4,
    apod_half_hamming = 5,
    apod_kaiser = 6,
};

// Shape parameter of the Kaiser window.
inline constexpr double kaiser_beta = 6.0;

// Multiplies data[0 .. length-1] by the window `kind` over that length: quarter-sine taper,
// Hamming, Hann or Kaiser. The taper leaves fewer than 4 samples unweighted. Kind 0 and unknown
// kinds weight nothing. Every sample first has `offset` subtracted (the DC removal folded into
// the same pass over memory): data[k] = (data[k] - offset) * w[k]. With `source`, the samples
// are read from there instead (data[k] = (source[k] - offset) * w[k]), so that a copy into a
// new array costs no extra pass.
void apply_window(float* data, std::size_t length, int kind, float offset = 0.0f,
                  const float* source = nullptr);

// The weights of one range window (kinds as apply_window), taken from the cache once, for
// callers that walk the samples in blocks of their own (the processing chain fuses the window
// into the pass that lays the samples out for the transform).
class RangeWindow {
public:
    RangeWindow(int kind, std::size_t length);
    // dst[i] = (src[i] - offset) * w[k0 + i] for the window indices k0 <= k < k1. Safe to call
    // from several threads at once; dst may be src.
    void apply(const float* src, float* dst, std::size_t k0, std::size_t k1, float offset) const;
    // The same over `spans` spans of `width` values, span i read from src + i * src_step,
    // written to dst + i * dst_step, with window indices from k0 + i * k_step on (the columns of
    // a matrix held row by row: one call instead of one per span).
    void apply_spans(const float* src, std::size_t src_step, float* dst, std::size_t dst_step,
                     std::size_t k0, std::size_t k_step, std::size_t spans, std::size_t width,
                     float offset) const;

private:
    int kind_;
    std::size_t length_;
    std::size_t quarter_ = 0;
    std::shared_ptr<const void> hold_;  // keeps the weights alive while in use
    const float* weights_ = nullptr;
    const double* factors_ = nullptr;
};

// Half windows: the falling half of a window over `length` samples, from about 1 at sample 0 to
// its end value at length-1; kind 1 half Hann, 2 half Hamming, 3 half Blackman-Harris. Samples
// before `first` keep their values; the others are multiplied by the weight at their own index,
// the product being formed in double precision. Returns 0, or -1 for another kind (data unchanged).
int apply_half_window(float* data, std::size_t length, int kind, std::size_t first = 0);

// The weight of sample k of the symmetric windows (Hamming, Hann, Kaiser) and of the half
// windows, in double precision; kinds as the ApodizationKind / half-window kinds above.
double symmetric_window_weight(int kind, std::size_t k, std::size_t length);
double half_window_weight(int kind, std::size_t k, std::size_t length);

// The modified Bessel function of the first kind, order 0.
double bessel_i0(double x);

// Drops the cached window (tests, and callers that want the memory back).
void clear_window_cache();
