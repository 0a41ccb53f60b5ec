#include "process/process_chain.h"

#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "platform/base/console.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/timing.h"
#include "process/apodization.h"
#include "process/fft.h"
#include "process/large_arrays.h"
#include "process/periodogram.h"
#include "process/real_split.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

ProcessSettings process_settings;

void reset_process_state() { process_settings = ProcessSettings{}; }

namespace {

// Longest transient the chain builds (zero-filled): counts are ints throughout the program.
constexpr long long max_points = 1LL << 30;

void operator_error(const std::string& text) { MessagePopup("Operator Error", text); }

bool is_power_of_two(long long n) { return n > 0 && (n & (n - 1)) == 0; }

long long next_power_of_two(long long n)
{
    long long p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void fill_zero(float* d, std::size_t n)
{
    parallel_blocks(
        n, [&](std::size_t b, std::size_t e) { std::memset(d + b, 0, (e - b) * sizeof(float)); });
}

double sum_range(const float* d, std::size_t n)
{
    return parallel_sum<double>(n, [&](std::size_t b, std::size_t e) {
        // Eight running sums: one would wait on each addition before the next.
        double s[8] = {};
        std::size_t k = b;
        for (; k + 8 <= e; k += 8)
            for (std::size_t i = 0; i < 8; ++i)
                s[i] += d[k + i];
        for (; k < e; ++k)
            s[0] += d[k];
        return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    });
}

// A new array of `length` values holding the first `keep` values of `data` and zeros after.
void grow_with_zeros(std::vector<float>& data, std::size_t keep, std::size_t length)
{
    std::vector<float> grown = make_large_vector(length);
    const float* src = data.data();
    float* dst = grown.data();
    parallel_blocks(keep, [&](std::size_t b, std::size_t e) {
        std::memcpy(dst + b, src + b, (e - b) * sizeof(float));
    });
    data = std::move(grown);
}

// The sums over the real and the imaginary channel of `pairs` interleaved re/im pairs, each
// value taken through `term` first.
struct ChannelSums {
    double re = 0, im = 0;
    ChannelSums& operator+=(const ChannelSums& o)
    {
        re += o.re;
        im += o.im;
        return *this;
    }
};

template <class Term>
ChannelSums sum_channels(const float* d, std::size_t pairs, Term term)
{
    return parallel_sum<ChannelSums>(pairs, [&](std::size_t b, std::size_t e) {
        ChannelSums p;
        for (std::size_t k = b; k < e; ++k) {
            p.re += term(d[2 * k]);
            p.im += term(d[2 * k + 1]);
        }
        return p;
    });
}

// Removes each quadrature channel's mean, each taken over all N samples of its channel.
void remove_channel_means(ScanParams* sp)
{
    float* d = sp->data.data();
    const std::size_t pairs = static_cast<std::size_t>(sp->points) / 2;
    const ChannelSums s = sum_channels(d, pairs, [](float v) { return v; });
    const float mre = static_cast<float>(s.re / double(pairs));
    const float mim = static_cast<float>(s.im / double(pairs));
    parallel_blocks(pairs, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            d[2 * k] -= mre;
            d[2 * k + 1] -= mim;
        }
    });
}

// Magnitudes of the real transform of N = 2M samples, from the complex transform Z of the M
// values z[j] = x[2j] + i x[2j+1] held interleaved in d. With E = (Z[k] + conj Z[M-k]) / 2,
// O = (Z[k] - conj Z[M-k]) / 2i and w = exp(-2 pi i k / N): X[k] = E + w O and
// X[M-k] = conj(E - w O). Pass 1 writes |X[k]| * scale into the real slot of Z[k] (each pair
// k, M-k touches only its own two values, so blocks run in parallel); pass 2 packs those slots
// down into d[0 .. M). Output 0 is the DC term with its sign.
void real_magnitudes_from_half_length(float* d, std::size_t m, float scale)
{
    const double step = -2.0 * std::numbers::pi / double(2 * m);
    const std::size_t last = m / 2;  // pairs k = 1 .. m/2
    parallel_blocks(last, [&](std::size_t b, std::size_t e) {
        // Plain arithmetic: the library's abs guards against infinities at many times the cost.
        walk_twiddles(step, b, e, [&](std::size_t k, double wc, double ws) {
            const SplitBin s = split_bin(d[2 * k], d[2 * k + 1], d[2 * (m - k)],
                                         -double(d[2 * (m - k) + 1]), wc, ws);
            const double xr = s.er + s.pr, xi = s.ei + s.pi;
            const double yr = s.er - s.pr, yi = s.ei - s.pi;
            d[2 * k] = static_cast<float>(std::sqrt(xr * xr + xi * xi)) * scale;
            if (k != m - k)
                d[2 * (m - k)] = static_cast<float>(std::sqrt(yr * yr + yi * yi)) * scale;
        });
    });
    d[0] = (d[0] + d[1]) * scale;

    // Pass 2: d[k] = d[2k]. Output k overwrites input k/2, so the work goes in rounds: round r
    // moves k in [2^r B, 2^(r+1) B), whose inputs all lie above the round's outputs and whose
    // outputs overwrite only inputs that earlier rounds have moved. Blocks of a round run in
    // parallel; the first round runs ascending in one thread.
    constexpr std::size_t first_round = 1 << 14;
    std::size_t lo = std::min(m, first_round);
    for (std::size_t k = 1; k < lo; ++k)
        d[k] = d[2 * k];
    while (lo < m) {
        const std::size_t hi = std::min(m, 2 * lo);
        parallel_blocks(hi - lo, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = lo + b; k < lo + e; ++k)
                d[k] = d[2 * k];
        });
        lo = hi;
    }
}

// Work buffers are kept for the next run: mapping them afresh costs the kernel a page fault and
// a page clear per page each run, about half of the whole chain at 2^24 points on one thread.
// Up to those of a 2^24-point transient (64 MB, and the two floats by which a real transform's
// output outgrows its input); longer ones go back to the system at once.
constexpr std::size_t kKeptWorkBytes = (std::size_t(64) << 20) + 2 * sizeof(float);

struct KeptBuffers {
    std::mutex lock;
    std::vector<std::pair<std::size_t, void*>> free;  // at most three, of at most kKeptWorkBytes
};

KeptBuffers& kept_buffers()
{
    static KeptBuffers* kept = new KeptBuffers;  // lives to exit: workers may still return buffers
    return *kept;
}

void* take_work_buffer(std::size_t bytes)
{
    std::vector<std::pair<std::size_t, void*>> unneeded;
    {
        KeptBuffers& k = kept_buffers();
        std::lock_guard<std::mutex> hold(k.lock);
        for (auto it = k.free.begin(); it != k.free.end(); ++it)
            if (it->first == bytes) {
                void* p = it->second;
                k.free.erase(it);
                return p;
            }
        // A run of another length: what the last one kept would only sit in memory beside
        // this one's buffers.
        unneeded.swap(k.free);
    }
    for (const auto& [size, p] : unneeded)
        large_free(p, size);
    return large_alloc(bytes);
}

void give_back_work_buffer(void* p, std::size_t bytes)
{
    if (p && bytes <= kKeptWorkBytes) {
        KeptBuffers& k = kept_buffers();
        std::lock_guard<std::mutex> hold(k.lock);
        if (k.free.size() < 3) {
            k.free.emplace_back(bytes, p);
            return;
        }
        // Keep the newest size: the next run is most likely the same length.
        large_free(k.free.front().second, k.free.front().first);
        k.free.erase(k.free.begin());
        k.free.emplace_back(bytes, p);
        return;
    }
    large_free(p, bytes);
}

// Owns an FFT work buffer of floats.
struct WorkBuffer : NoCopy {
    explicit WorkBuffer(std::size_t floats)
        : bytes(floats * sizeof(float)), p(static_cast<float*>(take_work_buffer(bytes)))
    {}
    ~WorkBuffer() { give_back_work_buffer(p, bytes); }
    std::size_t bytes;
    float* p;
};

std::atomic<int> forced_scheme{int(ZeroFillScheme::automatic)};

void print_fft_time(double seconds)
{
    if (process_settings.fft_timing)
        console_printf("The FFT took %f  seconds\n", seconds);
}

// What the transform of the usual chain sees at record index k: (d[k] - offset) * window for
// start <= k <= end, 0 elsewhere below `acquired`, and the samples past `acquired` (padding) as
// they are. Both schemes lay it out in the pass that removes the offset and applies the window.
struct WindowedInput {
    const float* d;
    std::size_t acquired, start, end;
    float offset;
    const RangeWindow& window;

    // y[0 .. k1 - k0) = the values at record indices k0 .. k1 - 1.
    void lay_out(float* y, std::size_t k0, std::size_t k1) const
    {
        const std::size_t w0 = std::max(k0, start), w1 = std::min(k1, end + 1);
        if (w0 < w1) {
            std::fill(y, y + (w0 - k0), 0.0f);
            window.apply(d + w0, y + (w0 - k0), w0 - start, w1 - start, offset);
            std::fill(y + (w1 - k0), y + (k1 - k0), 0.0f);
        } else {
            std::fill(y, y + (k1 - k0), 0.0f);
        }
        if (k1 > acquired) {
            const std::size_t p0 = std::max(k0, acquired);
            std::memcpy(y + (p0 - k0), d + p0, (k1 - p0) * sizeof(float));
        }
    }

    // y[i * width ..] = the values at record indices k0 + i * k_step .. (+ width) for i < rows:
    // rows of a matrix, in one call where they all lie within the window.
    void lay_out_rows(float* y, std::size_t k0, std::size_t k_step, std::size_t rows,
                      std::size_t width) const
    {
        if (k0 >= start && k0 + (rows - 1) * k_step + width - 1 <= end) {
            window.apply_spans(d + k0, k_step, y, width, k0 - start, k_step, rows, width, offset);
            return;
        }
        for (std::size_t i = 0; i < rows; ++i)
            lay_out(y + i * width, k0 + i * k_step, k0 + i * k_step + width);
    }
};

// The magnitudes of a real transient of n0 samples zero-filled once, from FFTW's real transform
// of the zero-filled length: the samples laid out in the first half of one work array, zeros in
// the second, transformed in place (out of place would take a second array as large), and the
// magnitudes of bins 0 .. n0 - 1 written over the record's own array. Memory: the record, the
// work array of twice its size, and FFTW's tables for the length.
void zero_filled_real_transform(ScanParams* sp, std::size_t n0, const WindowedInput& in)
{
    const std::size_t n = 2 * n0;
    WorkBuffer work(n + 2);  // the n/2 + 1 complex outputs take two floats more than the input
    float* y = work.p;
    parallel_blocks(n0, [&](std::size_t b, std::size_t e) {
        in.lay_out(y + b, b, e);
        std::memset(y + n0 + b, 0, (e - b) * sizeof(float));
    });
    const double t0 = Timer();
    fft_real_forward(y, reinterpret_cast<std::complex<float>*>(y), n);
    print_fft_time(Timer() - t0);

    const float scale = static_cast<float>(1e6 / double(n));
    float* d = sp->data.data();
    parallel_blocks(n0, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const double re = y[2 * k], im = y[2 * k + 1];
            d[k] = static_cast<float>(std::sqrt(re * re + im * im)) * scale;
        }
    });
    d[0] = y[0] * scale;  // the DC term, signed
}

// The magnitudes |X[k]| * scale and |X[N-k]| * scale of the real transform X of N = 2M samples,
// from Z[k] and Z[M-k] of the complex transform Z of the M values x[2j] + i x[2j+1], with
// w = exp(-2 pi i k / N) = wc + i ws: X[k] = E + w O and X[N-k] = conj(E - w O), where
// E = (Z[k] + conj Z[M-k]) / 2 and O = (Z[k] - conj Z[M-k]) / 2i.
inline void real_pair_magnitudes(std::complex<float> zk, std::complex<float> zc, double wc,
                                 double ws, float scale, float* lo, float* hi)
{
    const double ar = zk.real(), ai = zk.imag();
    const double cr = zc.real(), ci = -double(zc.imag());
    const double er = 0.5 * (ar + cr), ei = 0.5 * (ai + ci);
    const double orr = 0.5 * (ai - ci), oi = -0.5 * (ar - cr);
    const double pr = wc * orr - ws * oi, pi = wc * oi + ws * orr;
    *lo = static_cast<float>(std::sqrt((er + pr) * (er + pr) + (ei + pi) * (ei + pi))) * scale;
    *hi = static_cast<float>(std::sqrt((er - pr) * (er - pr) + (ei - pi) * (ei - pi))) * scale;
}

// The same magnitudes without a transform of the zero-filled length. Seen as h = n0/2 complex
// values z[j] = y[2j] + i y[2j+1], the zero-filled transient is z followed by h zeros; its
// length-n0 transform Z splits into even bins Z[2m] = FFT(z)[m] and odd bins
// Z[2m+1] = FFT(z[j] t^j)[m] with t = exp(-2 pi i / n0): two transforms of half the length, out
// of place (FFTW's in-place transforms of these lengths shuffle the data through extra copies),
// whose inputs are laid out in the pass that removes the offset and applies the window. The real
// transform's magnitudes then come from Z as in real_magnitudes_from_half_length and are written
// over the record's own array (n0 outputs, as many as it had samples). Memory: the record and
// two arrays of its size; FFTW's tables are those of the shorter length.
void zero_filled_half_length(ScanParams* sp, std::size_t n0, const WindowedInput& in)
{
    float* d = sp->data.data();
    const std::size_t h = n0 / 2;
    WorkBuffer even(n0), odd(n0);
    auto* za = reinterpret_cast<std::complex<float>*>(even.p);
    auto* zb = reinterpret_cast<std::complex<float>*>(odd.p);
    const double step = -2.0 * std::numbers::pi / double(n0);

    // Pass 1, in chunks that stay in the first-level cache. The twiddle t^j is t^(chunk start),
    // computed exactly, times t^(j - chunk start) from a table of one chunk: no long recurrence,
    // and a loop the compiler vectorises.
    constexpr std::size_t chunk = 1024;  // pairs
    std::vector<float> step_re(chunk), step_im(chunk);
    for (std::size_t r = 0; r < chunk; ++r) {
        step_re[r] = static_cast<float>(std::cos(step * double(r)));
        step_im[r] = static_cast<float>(std::sin(step * double(r)));
    }
    parallel_blocks(h, [&](std::size_t jb, std::size_t je) {
        for (std::size_t cb = jb; cb < je; cb += chunk) {
            const std::size_t ce = std::min(je, cb + chunk);
            const std::size_t k0 = 2 * cb, k1 = 2 * ce;
            float* y = even.p + k0;
            in.lay_out(y, k0, k1);
            const float bc = static_cast<float>(std::cos(step * double(cb)));
            const float bs = static_cast<float>(std::sin(step * double(cb)));
            float* out = odd.p + k0;
            const float* sr = step_re.data();
            const float* si = step_im.data();
            const std::size_t count = ce - cb;
            for (std::size_t r = 0; r < count; ++r) {
                const float tr = bc * sr[r] - bs * si[r];
                const float ti = bc * si[r] + bs * sr[r];
                const float re = y[2 * r], im = y[2 * r + 1];
                out[2 * r] = re * tr - im * ti;
                out[2 * r + 1] = re * ti + im * tr;
            }
        }
    });

    // The two half-length transforms: even bins over the record's array, odd bins over the first
    // work array.
    auto* pe = reinterpret_cast<std::complex<float>*>(d);
    const double t0 = Timer();
    fft_complex_forward(za, pe, h);
    fft_complex_forward(zb, za, h);
    print_fft_time(Timer() - t0);

    // Pass 2: output k from Z[k] and Z[n0-k]. Group m takes the even pair (2m, n0-2m) from pe[m]
    // and pe[h-m] and the odd pair (2m+1, n0-2m-1) from the odd bins, and writes outputs 2m and
    // 2m+1 (over pe[m]), n0-2m (the real slot of pe[h-m]) and n0-2m-1 (the imaginary slot of
    // pe[h-m-1], which group m+1 reads). Groups run downwards, so every value is read before it
    // is overwritten; a block's topmost group holds back that last write until every block has
    // read its values.
    const float scale = static_cast<float>(1e6 / double(2 * n0));
    const std::complex<float>* po = za;
    const std::size_t groups = h / 2 + 1;
    auto pair = [&](std::complex<float> zk, std::complex<float> zc, double wc, double ws, float* lo,
                    float* hi) { real_pair_magnitudes(zk, zc, wc, ws, scale, lo, hi); };
    const int threads = pass_thread_count(groups);
    const std::size_t parts =
        threads <= 1 ? 1 : std::min<std::size_t>(groups / 4096 + 1, 4 * std::size_t(threads));
    const std::size_t per = (groups + parts - 1) / parts;
    struct Held {
        std::size_t at = 0;
        float value = 0;
        bool set = false;
    };
    std::vector<Held> held(parts);
    // The twiddle of output k is exp(i k half_turn). Within a chunk of groups going down from
    // the chunk's top group, the twiddles are the top's, computed exactly, times a table of one
    // chunk (no recurrence from one group to the next).
    const double half_turn = -std::numbers::pi / double(n0);
    std::vector<double> down_re(chunk), down_im(chunk);
    for (std::size_t r = 0; r < chunk; ++r) {
        down_re[r] = std::cos(-2.0 * half_turn * double(r));
        down_im[r] = std::sin(-2.0 * half_turn * double(r));
    }
    run_parts(parts, [&](std::size_t part) {
        const std::size_t mb = part * per, me = std::min(groups, (part + 1) * per);
        for (std::size_t top = me; top > mb;) {
            const std::size_t low = top > mb + chunk ? top - chunk : mb;
            const std::size_t mt = top - 1;
            const double ebc = std::cos(half_turn * double(2 * mt)),
                         ebs = std::sin(half_turn * double(2 * mt));
            const double obc = std::cos(half_turn * double(2 * mt + 1)),
                         obs = std::sin(half_turn * double(2 * mt + 1));
            for (std::size_t m = mt + 1; m-- > low;) {
                const std::size_t r = mt - m;
                const double dr = down_re[r], di = down_im[r];
                float even_lo = 0, even_hi = 0, odd_lo = 0, odd_hi = 0;
                const bool has_odd = m < h / 2;
                if (m == 0)
                    even_lo = (pe[0].real() + pe[0].imag()) * scale;  // the DC term, signed
                else
                    pair(pe[m], pe[h - m], ebc * dr - ebs * di, ebc * di + ebs * dr, &even_lo,
                         &even_hi);
                if (has_odd)
                    pair(po[m], po[h - 1 - m], obc * dr - obs * di, obc * di + obs * dr, &odd_lo,
                         &odd_hi);
                d[2 * m] = even_lo;
                if (m != 0 && 2 * m != n0 - 2 * m)
                    d[n0 - 2 * m] = even_hi;
                if (has_odd) {
                    d[2 * m + 1] = odd_lo;
                    if (m + 1 == me)
                        held[part] = {n0 - 2 * m - 1, odd_hi, true};
                    else
                        d[n0 - 2 * m - 1] = odd_hi;
                }
            }
            top = low;
        }
    });
    for (const Held& v : held)
        if (v.set)
            d[v.at] = v.value;
}

// exp(-2 pi i e / modulus) for any e, in double precision, from two tables of about
// sqrt(modulus) entries: one indexed by the low bits of e, one by the high bits.
class Turns {
public:
    explicit Turns(std::size_t modulus) : mask_(modulus - 1)
    {
        while ((std::size_t{1} << (2 * shift_)) < modulus)
            ++shift_;
        const std::size_t low = std::size_t{1} << shift_;
        const double step = -2.0 * std::numbers::pi / double(modulus);
        low_.resize(low);
        high_.resize(std::max<std::size_t>(1, modulus >> shift_));
        for (std::size_t r = 0; r < low_.size(); ++r)
            low_[r] = {std::cos(step * double(r)), std::sin(step * double(r))};
        for (std::size_t q = 0; q < high_.size(); ++q)
            high_[q] = {std::cos(step * double(q << shift_)), std::sin(step * double(q << shift_))};
    }
    struct Value {
        double re, im;
    };
    Value operator()(std::size_t e) const
    {
        e &= mask_;
        const Value a = high_[e >> shift_], b = low_[e & ((std::size_t{1} << shift_) - 1)];
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }

private:
    std::size_t mask_;
    int shift_ = 0;
    std::vector<Value> low_, high_;
};

// The shape and tables of the blocked half-length scheme for one transient length n0. Each
// half-length transform of h = n0/2 values is split as h = h1 * h2 (value j = h2 j1 + j2 held at
// row j1, column j2 of an h1 x h2 matrix): transforms of length h1 down the columns, the twiddle
// exp(-2 pi i j2 k1 / h), transforms of length h2 along the rows, leaving bin k1 + h1 k2 at row
// k1, column k2. Columns go in tiles of `cols`, rows in groups of `rows`. Between the two passes
// the matrices are held tile by tile (tile_index): a tile's transformed columns are then written
// in one run through memory, where rows of the matrix would take one line every few kilobytes,
// and a group of rows reads a run of `rows` x `cols` values from each tile.
struct BlockedShape {
    explicit BlockedShape(std::size_t n0) : h(n0 / 2), by_n0(n0), by_h(n0 / 2), by_2n0(2 * n0)
    {
        while (h1 * h1 * 2 <= h)
            h1 *= 2;
        h2 = h / h1;
        // Eight columns: one cache line of each matrix row per tile row, and the smallest tiles
        // (each worker holds two, and FFTW a buffer of one for their in-place transforms), which
        // keeps the chain's memory on eight threads near its memory on one. Wider tiles were no
        // faster at any length.
        cols = std::min<std::size_t>(8, h2);
        rows = std::min<std::size_t>(8, h1 / 2);
        // The twiddles within a tile: exp(-2 pi i c k1 / h) by row and exp(-2 pi i c / n0).
        tile_twiddles.resize(2 * h1 * cols);
        for (std::size_t k1 = 0; k1 < h1; ++k1)
            for (std::size_t c = 0; c < cols; ++c) {
                const Turns::Value w = by_h(c * k1);
                tile_twiddles[2 * (k1 * cols + c)] = static_cast<float>(w.re);
                tile_twiddles[2 * (k1 * cols + c) + 1] = static_cast<float>(w.im);
            }
        // exp(-2 pi i k2 / (2 h2)), the twiddle of output 2 h1 k2 in the real transform.
        // Held twice: as pairs, and as real and imaginary parts apart for the vector loop.
        column_turns.resize(2 * h2);
        column_re.resize(h2);
        column_im.resize(h2);
        for (std::size_t k2 = 0; k2 < h2; ++k2) {
            const Turns::Value w = by_2n0(2 * h1 * k2);
            column_turns[2 * k2] = column_re[k2] = static_cast<float>(w.re);
            column_turns[2 * k2 + 1] = column_im[k2] = static_cast<float>(w.im);
        }
        odd_twiddles.resize(2 * cols);
        for (std::size_t c = 0; c < cols; ++c) {
            const Turns::Value t = by_n0(c);
            odd_twiddles[2 * c] = static_cast<float>(t.re);
            odd_twiddles[2 * c + 1] = static_cast<float>(t.im);
        }
        // exp(-2 pi i h2 j1 / n0), the odd bins' twiddle of row j1 without its column's part.
        row_turns.resize(2 * h1);
        for (std::size_t j1 = 0; j1 < h1; ++j1) {
            const Turns::Value t = by_n0(h2 * j1);
            row_turns[2 * j1] = static_cast<float>(t.re);
            row_turns[2 * j1 + 1] = static_cast<float>(t.im);
        }
    }
    // Tiles of eight columns and groups of eight rows, worked as blocks of 8 x 8 values.
    bool square_blocks() const { return cols == 8 && rows == 8; }
    // Where the value at row k1, column k2 of a matrix lies, in complex values from its start:
    // the tiles one after the other, each row by row.
    std::size_t tile_index(std::size_t k1, std::size_t k2) const
    {
        return (k2 / cols) * (h1 * cols) + k1 * cols + k2 % cols;
    }
    std::size_t h, h1 = 1, h2 = 1, cols = 1, rows = 1;
    Turns by_n0, by_h, by_2n0;
    std::vector<float> tile_twiddles, odd_twiddles, row_turns;
    std::vector<float> column_turns, column_re, column_im;
};

const BlockedShape& blocked_shape(std::size_t n0)
{
    static std::mutex lock;
    static std::map<std::size_t, std::unique_ptr<const BlockedShape>> shapes;
    std::lock_guard<std::mutex> hold(lock);
    auto& s = shapes[n0];
    if (!s)
        s = std::make_unique<const BlockedShape>(n0);
    return *s;
}

// Four floats, two complex values (re, im, re, im), for the blocked scheme's strided passes: the
// compiler's own vector code would not pair the real and imaginary parts across the transposes.
using Floats4 = float __attribute__((vector_size(16)));

inline Floats4 load4(const float* p)
{
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Floats4 v) { std::memcpy(p, &v, sizeof v); }

// A store that bypasses the cache, for whole lines written once and read only much later (the
// write then needs no read of the line first); p aligned to 16 bytes.
inline void stream4(float* p, Floats4 v)
{
#if defined(__SSE2__)
    _mm_stream_ps(p, static_cast<__m128>(v));
#else
    store4(p, v);
#endif
}

// Orders the stores above before what follows (the next pass may read them on other threads).
inline void stream_fence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The pairwise complex products a * w.
inline Floats4 complex_mul4(Floats4 a, Floats4 w)
{
    const Floats4 wr = __builtin_shufflevector(w, w, 0, 0, 2, 2);
    const Floats4 wi = __builtin_shufflevector(w, w, 1, 1, 3, 3);
    const Floats4 sign = {-1.0f, 1.0f, -1.0f, 1.0f};
    return a * wr + __builtin_shufflevector(a, a, 1, 0, 3, 2) * wi * sign;
}

// The complex value c twice.
inline Floats4 complex_pair(float re, float im) { return Floats4{re, im, re, im}; }

// The first (second) complex value of a and of b.
inline Floats4 first_of(Floats4 a, Floats4 b) { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
inline Floats4 second_of(Floats4 a, Floats4 b) { return __builtin_shufflevector(a, b, 2, 3, 6, 7); }

inline Floats4 sqrt4(Floats4 v)
{
    Floats4 r;
    for (int i = 0; i < 4; ++i)
        r[i] = std::sqrt(v[i]);
    return r;
}

// How far ahead the blocked scheme's strided passes ask for the rows they will touch.
constexpr std::size_t kPrefetchRows = 8;

// Asks the cache for the lines of floats p[0 .. count), for reading or for writing.
inline void prefetch_span(const float* p, std::size_t count, bool write)
{
    constexpr std::size_t line = 64 / sizeof(float);
    const auto first = reinterpret_cast<std::uintptr_t>(p) / 64;
    const auto last = reinterpret_cast<std::uintptr_t>(p + count - 1) / 64;
    for (std::uintptr_t l = first; l <= last; ++l) {
        const float* at = p + std::min((l - first) * line, count - 1);
        if (write)
            __builtin_prefetch(at, 1);
        else
            __builtin_prefetch(at, 0);
    }
}

// A tile of eight columns of the blocked scheme, in blocks of eight rows: the record's values
// laid out a block at a time into y, transposed into the tiles te (z) and to (the odd bins'
// input), both transformed, then transposed back into the tile's place in the matrices,
// twiddled. Plain stores: the matrices go on to the second pass at once, which finds them in the
// last-level cache where they fit (stores that bypass the cache ran at a third of the speed on
// some machines, even in one run through memory). The odd bins' twiddle exp(-2 pi i j / n0), j = h2
// j1 + c0 + c, is split: its row part before the column transforms, its column part (constant down
// a column) after them.
void blocked_tile(const BlockedShape& s, const WindowedInput& in, std::size_t c0, std::size_t ld,
                  float* te, float* to, float* y, float* tb, float* even, float* odd)
{
    const std::size_t h1 = s.h1, h2 = s.h2;
    const float* rt = s.row_turns.data();
    for (std::size_t jb = 0; jb < h1; jb += 8) {
        for (std::size_t r = 0; r < 8; ++r) {
            const std::size_t j0 = h2 * (jb + r) + c0;
            if (jb + r + kPrefetchRows < h1)
                prefetch_span(in.d + 2 * (j0 + kPrefetchRows * h2), 16, false);
        }
        in.lay_out_rows(y, 2 * (h2 * jb + c0), 2 * h2, 8, 16);
        for (std::size_t r = 0; r < 8; r += 2) {
            const Floats4 t0 = complex_pair(rt[2 * (jb + r)], rt[2 * (jb + r) + 1]);
            const Floats4 t1 = complex_pair(rt[2 * (jb + r + 1)], rt[2 * (jb + r + 1) + 1]);
            for (std::size_t c = 0; c < 8; c += 2) {
                const Floats4 a = load4(y + 16 * r + 2 * c), b = load4(y + 16 * (r + 1) + 2 * c);
                const Floats4 oa = complex_mul4(a, t0), ob = complex_mul4(b, t1);
                const std::size_t at = 2 * (c * ld + jb + r), next = at + 2 * ld;
                store4(te + at, first_of(a, b));
                store4(te + next, second_of(a, b));
                store4(to + at, first_of(oa, ob));
                store4(to + next, second_of(oa, ob));
            }
        }
    }
    // Out of place, te into tb and then to into te: FFTW's in-place transforms of these lengths
    // go through a buffer of their own.
    fft_complex_forward_batch(reinterpret_cast<const std::complex<float>*>(te),
                              reinterpret_cast<std::complex<float>*>(tb), h1, 8, 1, ld);
    fft_complex_forward_batch(reinterpret_cast<const std::complex<float>*>(to),
                              reinterpret_cast<std::complex<float>*>(te), h1, 8, 1, ld);
    const float* fe = tb;  // the even bins' transformed columns
    const float* fo = te;  // the odd bins'

    // The column part of the odd bins' twiddle, by pairs of columns.
    Floats4 column[4];
    for (std::size_t c = 0; c < 8; c += 2) {
        const Turns::Value u = s.by_n0(c0 + c), v = s.by_n0(c0 + c + 1);
        column[c / 2] = Floats4{static_cast<float>(u.re), static_cast<float>(u.im),
                                static_cast<float>(v.re), static_cast<float>(v.im)};
    }
    for (std::size_t k1 = 0; k1 < h1; k1 += 2) {
        const Turns::Value u = s.by_h(c0 * k1), v = s.by_h(c0 * (k1 + 1));
        const Floats4 b0 = complex_pair(static_cast<float>(u.re), static_cast<float>(u.im));
        const Floats4 b1 = complex_pair(static_cast<float>(v.re), static_cast<float>(v.im));
        const float* st = s.tile_twiddles.data() + 2 * k1 * 8;
        // Rows k1 and k1 + 1 of the tile: two lines, one after the other.
        float* de = even + 2 * s.tile_index(k1, c0);
        float* dodd = odd + 2 * s.tile_index(k1, c0);
        for (std::size_t c = 0; c < 8; c += 2) {
            const std::size_t at = 2 * (c * ld + k1), next = at + 2 * ld;
            const Floats4 w0 = complex_mul4(load4(st + 2 * c), b0);
            const Floats4 w1 = complex_mul4(load4(st + 16 + 2 * c), b1);
            const Floats4 ea = load4(fe + at), eb = load4(fe + next);
            store4(de + 2 * c, complex_mul4(first_of(ea, eb), w0));
            store4(de + 16 + 2 * c, complex_mul4(second_of(ea, eb), w1));
            const Floats4 oa = load4(fo + at), ob = load4(fo + next);
            store4(dodd + 2 * c, complex_mul4(first_of(oa, ob), complex_mul4(w0, column[c / 2])));
            store4(dodd + 16 + 2 * c,
                   complex_mul4(second_of(oa, ob), complex_mul4(w1, column[c / 2])));
        }
    }
}

// The outputs of a group of eight rows a .. a + 7 (a > 0) of the blocked scheme from the
// group's strips (per row: even lo, odd lo, even hi, odd hi, h2 values each), four columns at a
// time: column k2's lo outputs, d[2 h1 k2 + 2a ..] (even and odd of each row in turn), fill one
// line, streamed past the cache when `streamed`; its hi outputs run down from n0 - 2 h1 k2 - 2a.
// `ahead`, when given, holds four blocks of eight rows of the matrices (held tile by tile) that
// the next group transforms, each from its run in the first tile: they are asked for into the
// second-level cache along the way.
void write_group_outputs(float* d, std::size_t n0, std::size_t h1, std::size_t h2, std::size_t a,
                         const float* strips, bool streamed, const float* const* ahead)
{
    auto strip = [&](std::size_t i, std::size_t kind) { return strips + (4 * i + kind) * h2; };
    auto interleave_low = [](Floats4 x, Floats4 y) {
        return __builtin_shufflevector(x, y, 0, 4, 1, 5);
    };
    auto interleave_high = [](Floats4 x, Floats4 y) {
        return __builtin_shufflevector(x, y, 2, 6, 3, 7);
    };
    for (std::size_t k2 = 0; k2 < h2; k2 += 4) {
        if (ahead) {
            // Each block of eight rows is h2 / 8 runs of eight lines, one in each tile of 16 h1
            // floats, h2 lines in all: four of each per step of k2.
            for (std::size_t b = 0; b < 4; ++b)
                for (std::size_t l = k2; l < k2 + 4; ++l)
                    __builtin_prefetch(ahead[b] + 16 * h1 * (l / 8) + 16 * (l % 8), 0, 2);
        }
        // By row i: columns k2, k2 + 1 (low) and k2 + 2, k2 + 3 (high) of its two strips.
        Floats4 lo_low[8], lo_high[8], hi_low[8], hi_high[8];
        for (std::size_t i = 0; i < 8; ++i) {
            const Floats4 e = load4(strip(i, 0) + k2), o = load4(strip(i, 1) + k2);
            lo_low[i] = interleave_low(e, o);
            lo_high[i] = interleave_high(e, o);
            const Floats4 he = load4(strip(i, 2) + k2), ho = load4(strip(i, 3) + k2);
            hi_low[i] = interleave_low(ho, he);
            hi_high[i] = interleave_high(ho, he);
        }
        for (std::size_t t = 0; t < 4; ++t) {
            const std::size_t k = k2 + t;
            const Floats4* lo_rows = t < 2 ? lo_low : lo_high;
            const Floats4* hi_rows = t < 2 ? hi_low : hi_high;
            float* lo = d + 2 * h1 * k + 2 * a;
            float* hi = d + (n0 - 2 * h1 * k - 2 * a) - 15;
            if (k + kPrefetchRows < h2)
                prefetch_span(hi - 2 * h1 * kPrefetchRows, 16, true);
            for (std::size_t i = 0; i < 8; i += 2) {
                const Floats4 l = t % 2 == 0 ? first_of(lo_rows[i], lo_rows[i + 1])
                                             : second_of(lo_rows[i], lo_rows[i + 1]);
                if (streamed)
                    stream4(lo + 2 * i, l);
                else
                    store4(lo + 2 * i, l);
                // Row i's hi outputs lie at hi + 15 - 2i (even) and hi + 14 - 2i (odd).
                const Floats4 h = t % 2 == 0 ? first_of(hi_rows[7 - i], hi_rows[6 - i])
                                             : second_of(hi_rows[7 - i], hi_rows[6 - i]);
                store4(hi + 2 * i, h);
            }
        }
    }
    stream_fence();
}

// A tile of the blocked scheme whose blocks are not 8 x 8 (the shorter transients): as
// blocked_tile, a value at a time, with both transforms in place. The record's values 2j, 2j + 1
// for j = h2 j1 + c0 + c give z[j] and, times exp(-2 pi i j / n0), the odd bins' input. Both tiles
// hold their columns one after the other (FFTW transforms contiguous columns twice as fast as
// interleaved ones).
void plain_tile(const BlockedShape& s, const WindowedInput& in, std::size_t c0, std::size_t ld,
                float* te, float* to, float* y, float* even, float* odd)
{
    const std::size_t h1 = s.h1, h2 = s.h2, cols = s.cols;
    const float* ot = s.odd_twiddles.data();
    for (std::size_t j1 = 0; j1 < h1; ++j1) {
        const std::size_t j0 = h2 * j1 + c0;
        // The rows lie far apart, beyond the reach of the hardware's prefetcher: ask for a row
        // some way ahead, so that its lines are on their way while this one is worked.
        if (j1 + kPrefetchRows < h1)
            prefetch_span(in.d + 2 * (j0 + kPrefetchRows * h2), 2 * cols, false);
        in.lay_out(y, 2 * j0, 2 * (j0 + cols));
        const Turns::Value base = s.by_n0(j0);
        const float bc = static_cast<float>(base.re), bs = static_cast<float>(base.im);
        for (std::size_t c = 0; c < cols; ++c) {
            const float tr = bc * ot[2 * c] - bs * ot[2 * c + 1];
            const float ti = bc * ot[2 * c + 1] + bs * ot[2 * c];
            const float re = y[2 * c], im = y[2 * c + 1];
            const std::size_t at = 2 * (c * ld + j1);
            te[at] = re;
            te[at + 1] = im;
            to[at] = re * tr - im * ti;
            to[at + 1] = re * ti + im * tr;
        }
    }
    fft_complex_forward_batch(reinterpret_cast<std::complex<float>*>(te), h1, cols, 1, ld);
    fft_complex_forward_batch(reinterpret_cast<std::complex<float>*>(to), h1, cols, 1, ld);
    for (std::size_t k1 = 0; k1 < h1; ++k1) {
        const Turns::Value base = s.by_h(c0 * k1);
        const float bc = static_cast<float>(base.re), bs = static_cast<float>(base.im);
        const float* st = s.tile_twiddles.data() + 2 * k1 * cols;
        float* de = even + 2 * s.tile_index(k1, c0);
        float* dodd = odd + 2 * s.tile_index(k1, c0);
        for (std::size_t c = 0; c < cols; ++c) {
            const float wr = bc * st[2 * c] - bs * st[2 * c + 1];
            const float wi = bc * st[2 * c + 1] + bs * st[2 * c];
            const float* e = te + 2 * (c * ld + k1);
            const float* o = to + 2 * (c * ld + k1);
            de[2 * c] = e[0] * wr - e[1] * wi;
            de[2 * c + 1] = e[0] * wi + e[1] * wr;
            dodd[2 * c] = o[0] * wr - o[1] * wi;
            dodd[2 * c + 1] = o[0] * wi + o[1] * wr;
        }
    }
}

// Column tile `tile` of the blocked scheme, worked in the worker's scratch from `te` on: its
// columns of both transforms' inputs laid out from the record, transformed, twiddled, and stored
// at their place in the matrices.
void column_tile(const BlockedShape& s, const WindowedInput& in, std::size_t tile, std::size_t ld,
                 float* te, float* even, float* odd)
{
    const std::size_t c0 = tile * s.cols;
    float* to = te + 2 * ld * s.cols;
    float* y = to + 2 * ld * s.cols;
    if (s.square_blocks())
        blocked_tile(s, in, c0, ld, te, to, y, y + 16 * s.cols, even, odd);
    else
        plain_tile(s, in, c0, ld, te, to, y, even, odd);
}

// The scaled magnitudes of outputs r + 2 h1 k2 (into lo) and n0 - r - 2 h1 k2 (into hi) for
// k2 < count, from z[k2] and its partner mirror[h2 - 1 - k2] of a transformed row of the blocked
// scheme: four at a time, the partners read backwards two by two, then one at a time for the
// rest. The four go as real and imaginary parts apart, E and O doubled (the halves go into the
// scale, which changes no bit of the result). Single precision: within 2e-7 of the largest output
// of the other schemes.
inline void row_outputs(const BlockedShape& s, float scale, const std::complex<float>* z,
                        const std::complex<float>* mirror, std::size_t count, std::size_t r,
                        float* lo, float* hi)
{
    const std::size_t h2 = s.h2;
    const float* ct = s.column_turns.data();
    const Turns::Value q = s.by_2n0(r);
    const float* zr = reinterpret_cast<const float*>(z);
    const float* mr = reinterpret_cast<const float*>(mirror);
    const float qc = static_cast<float>(q.re), qs = static_cast<float>(q.im);
    const float half_scale = 0.5f * scale;
    std::size_t k2 = 0;
    for (; k2 + 4 <= count; k2 += 4) {
        const Floats4 cr = load4(s.column_re.data() + k2), ci = load4(s.column_im.data() + k2);
        const Floats4 wr = cr * qc - ci * qs, wi = cr * qs + ci * qc;
        // z[k2 ..], and the partners mirror[h2 - 1 - k2], mirror[h2 - 2 - k2], ...
        const Floats4 a0 = load4(zr + 2 * k2), a1 = load4(zr + 2 * k2 + 4);
        const Floats4 m0 = load4(mr + 2 * (h2 - 2 - k2)), m1 = load4(mr + 2 * (h2 - 4 - k2));
        const Floats4 ar = __builtin_shufflevector(a0, a1, 0, 2, 4, 6);
        const Floats4 ai = __builtin_shufflevector(a0, a1, 1, 3, 5, 7);
        const Floats4 pr = __builtin_shufflevector(m0, m1, 2, 0, 6, 4);
        const Floats4 pi = __builtin_shufflevector(m0, m1, 3, 1, 7, 5);
        // 2E = a + conj(p), 2O = (a - conj(p)) / i, and w O.
        const Floats4 er = ar + pr, ei = ai - pi;
        const Floats4 orr = ai + pi, oi = pr - ar;
        const Floats4 xr = wr * orr - wi * oi, xi = wr * oi + wi * orr;
        const Floats4 lr = er + xr, li = ei + xi, hr = er - xr, hi_i = ei - xi;
        store4(lo + k2, sqrt4(lr * lr + li * li) * half_scale);
        store4(hi + k2, sqrt4(hr * hr + hi_i * hi_i) * half_scale);
    }
    for (; k2 < count; ++k2) {
        const float wc = ct[2 * k2] * qc - ct[2 * k2 + 1] * qs;
        const float ws = ct[2 * k2] * qs + ct[2 * k2 + 1] * qc;
        const float ar = zr[2 * k2], ai = zr[2 * k2 + 1];
        const float cr = mr[2 * (h2 - 1 - k2)], ci = -mr[2 * (h2 - 1 - k2) + 1];
        const float er = 0.5f * (ar + cr), ei = 0.5f * (ai + ci);
        const float orr = 0.5f * (ai - ci), oi = -0.5f * (ar - cr);
        const float pr = wc * orr - ws * oi, pi = wc * oi + ws * orr;
        lo[k2] = std::sqrt((er + pr) * (er + pr) + (ei + pi) * (ei + pi)) * scale;
        hi[k2] = std::sqrt((er - pr) * (er - pr) + (ei - pi) * (ei - pi)) * scale;
    }
}

// What the row groups of the blocked scheme share: the shape, the two matrices the column tiles
// filled (even and odd bins), and the record's array the outputs go to.
struct RowGroupPass {
    const BlockedShape& s;
    const float* even;
    const float* odd;
    float* d;
    std::size_t n0;
    float scale;
    bool out_streamed;  // whole lines of the outputs bypass the cache
    bool threaded;
};

// `count` rows of the matrix z (held tile by tile) from row `first` on, transformed out of place
// into `to`, by way of `rows_at`, where they are gathered one after the other (a run of `count`
// rows from each tile). A matrix of one tile is held row by row and needs no gathering.
void transform_rows(const BlockedShape& s, const float* z, std::size_t first, std::size_t count,
                    float* rows_at, std::complex<float>* to)
{
    if (!count)
        return;
    const std::size_t h2 = s.h2, cols = s.cols;
    const float* from = z + 2 * s.tile_index(first, 0);
    if (cols == 8) {
        // A line from each row of the run at a time, as four vectors (a call to copy 64 bytes
        // would cost as much as the copy).
        for (std::size_t t = 0; t < h2 / 8; ++t) {
            const float* run = z + 2 * s.tile_index(first, t * 8);
            for (std::size_t i = 0; i < count; ++i) {
                float* to_row = rows_at + 2 * (i * h2 + t * 8);
                for (std::size_t f = 0; f < 16; f += 4)
                    store4(to_row + f, load4(run + 16 * i + f));
            }
        }
        from = rows_at;
    } else if (cols < h2) {
        for (std::size_t t = 0; t < h2 / cols; ++t) {
            const float* run = z + 2 * s.tile_index(first, t * cols);
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(rows_at + 2 * (i * h2 + t * cols), run + 2 * i * cols,
                            2 * cols * sizeof(float));
        }
        from = rows_at;
    }
    fft_complex_forward_batch(reinterpret_cast<const std::complex<float>*>(from), to, h2, count, 1,
                              h2);
}

// Strip `kind` of row i of a row group: even lo, odd lo, even hi, odd hi, h2 values each.
inline float* group_strip(float* strips, std::size_t h2, std::size_t i, std::size_t kind)
{
    return strips + (4 * i + kind) * h2;
}

// Where a row group transforms its rows, in the worker's scratch after its strips: the group's
// rows, then (from the second block on) their mirrors, then room to gather a block of rows.
inline std::complex<float>* group_row_blocks(float* strips, const BlockedShape& s)
{
    return reinterpret_cast<std::complex<float>*>(strips + (4 * s.rows + 2) * s.h2);
}

inline float* group_gather(float* strips, const BlockedShape& s)
{
    return strips + (8 * s.rows + 2) * s.h2;
}

// The outputs of the group of rows [a, a + rows) of both matrices, worked out a row at a time
// along the row (the mirror row read backwards) into the group's strips. Rows are transformed out
// of place: the group's rows into lo, their mirrors into hi (the mirror of row a + i at hi row
// rows - 1 - i). The matrices are only read, so none of their lines goes back to memory.
void group_strips(const RowGroupPass& p, std::size_t a, float* strips)
{
    const BlockedShape& s = p.s;
    const std::size_t h1 = s.h1, h2 = s.h2, rows = s.rows;
    std::complex<float>* lo_rows = group_row_blocks(strips, s);
    std::complex<float>* hi_rows = lo_rows + rows * h2;
    float* gather = group_gather(strips, s);
    transform_rows(s, p.odd, a, rows, gather, lo_rows);
    transform_rows(s, p.odd, h1 - a - rows, rows, gather, hi_rows);
    for (std::size_t i = 0; i < rows; ++i)
        row_outputs(s, p.scale, lo_rows + i * h2, hi_rows + (rows - 1 - i) * h2, h2,
                    2 * (a + i) + 1, group_strip(strips, h2, i, 1), group_strip(strips, h2, i, 3));
    transform_rows(s, p.even, a, rows, gather, lo_rows);
    if (a == 0)
        transform_rows(s, p.even, h1 - rows + 1, rows - 1, gather, hi_rows);
    else
        transform_rows(s, p.even, h1 - a - rows + 1, rows, gather, hi_rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t k1 = a + i;
        if (k1 == 0) {
            // Row 0 is its own mirror, column k2 partnering h2 - k2 (its hi outputs are its own
            // lo ones); column 0 is the DC term, kept signed.
            row_outputs(s, p.scale, lo_rows + 1, lo_rows, h2 - 1, 2 * h1,
                        group_strip(strips, h2, i, 0) + 1, group_strip(strips, h2, i, 2) + 1);
            group_strip(strips, h2, i, 0)[0] = (lo_rows[0].real() + lo_rows[0].imag()) * p.scale;
        } else {
            row_outputs(s, p.scale, lo_rows + i * h2, hi_rows + (rows - 1 - i) * h2, h2, 2 * k1,
                        group_strip(strips, h2, i, 0), group_strip(strips, h2, i, 2));
        }
    }
}

// The strips of the group from row a > 0 written out in 8 x 8 blocks. On one thread the next
// group follows: its four blocks of rows are asked for while this group's outputs are written,
// so that its row transforms find them in the nearer cache instead of waiting on a farther one
// or on memory.
void write_group_blocks(const RowGroupPass& p, std::size_t a, const float* strips)
{
    const std::size_t h1 = p.s.h1, h2 = p.s.h2, rows = p.s.rows;
    const float* ahead[4] = {};
    const bool next = !p.threaded && a + 2 * rows < h1 / 2;
    if (next) {
        const std::size_t b = a + rows;
        ahead[0] = p.odd + 2 * p.s.tile_index(b, 0);
        ahead[1] = p.odd + 2 * p.s.tile_index(h1 - b - rows, 0);
        ahead[2] = p.even + 2 * p.s.tile_index(b, 0);
        ahead[3] = p.even + 2 * p.s.tile_index(h1 - b - rows + 1, 0);
    }
    write_group_outputs(p.d, p.n0, h1, h2, a, strips, p.out_streamed, next ? ahead : nullptr);
}

// The strips of the group from row a written out column by column, where each column's outputs
// from the group's rows lie side by side (the shapes not worked in 8 x 8 blocks, and the first
// group, whose row 0 has no hi even outputs).
void write_group_columns(const RowGroupPass& p, std::size_t a, float* strips)
{
    const std::size_t h1 = p.s.h1, h2 = p.s.h2, rows = p.s.rows;
    for (std::size_t k2 = 0; k2 < h2; ++k2) {
        float* lo = p.d + 2 * h1 * k2 + 2 * a;
        float* hi = p.d + (p.n0 - 2 * h1 * k2 - 2 * a);
        if (k2 + kPrefetchRows < h2) {
            prefetch_span(lo + 2 * h1 * kPrefetchRows, 2 * rows, true);
            prefetch_span(hi - 2 * h1 * kPrefetchRows - (2 * rows - 1), 2 * rows, true);
        }
        for (std::size_t i = 0; i < rows; ++i) {
            lo[2 * i] = group_strip(strips, h2, i, 0)[k2];
            lo[2 * i + 1] = group_strip(strips, h2, i, 1)[k2];
            if (a + i != 0)
                hi[-std::ptrdiff_t(2 * i)] = group_strip(strips, h2, i, 2)[k2];
            hi[-std::ptrdiff_t(2 * i) - 1] = group_strip(strips, h2, i, 3)[k2];
        }
    }
}

// Row h1/2 of the even bins, its own mirror: lo outputs only.
void write_middle_row(const RowGroupPass& p, float* strips)
{
    const std::size_t h1 = p.s.h1, h2 = p.s.h2;
    std::complex<float>* lo_rows = group_row_blocks(strips, p.s);
    transform_rows(p.s, p.even, h1 / 2, 1, group_gather(strips, p.s), lo_rows);
    row_outputs(p.s, p.scale, lo_rows, lo_rows, h2, h1, group_strip(strips, h2, 0, 0),
                group_strip(strips, h2, 0, 2));
    for (std::size_t k2 = 0; k2 < h2; ++k2)
        p.d[h1 + 2 * h1 * k2] = group_strip(strips, h2, 0, 0)[k2];
}

// Row group `group`: rows [a, a + rows) of both matrices with their mirrors, transformed, then
// the outputs. Even bins m = k1 + h1 k2 give outputs 2m and n0 - 2m (partner h - m: row h1 - k1,
// column h2 - 1 - k2; row 0 and row h1/2 are their own mirrors); odd bins give outputs 2m + 1
// and n0 - 2m - 1 (partner h - 1 - m: row h1 - 1 - k1, column h2 - 1 - k2).
void row_group(const RowGroupPass& p, std::size_t group, float* strips)
{
    const std::size_t a = group * p.s.rows;
    group_strips(p, a, strips);
    if (p.s.square_blocks() && a != 0)
        write_group_blocks(p, a, strips);
    else
        write_group_columns(p, a, strips);
    if (a + p.s.rows == p.s.h1 / 2)
        write_middle_row(p, strips);
}

// Runs job(part, scratch) for parts 0 .. parts - 1, on the worker threads when `threaded`, each
// part with its worker's slot of `slot` floats from `scratch`.
template <class Job>
void run_with_scratch(std::size_t parts, bool threaded, float* scratch, std::size_t slot,
                      const Job& job)
{
    if (threaded) {
        run_parts_on_workers(parts, [&](std::size_t part, std::size_t worker) {
            job(part, scratch + worker * slot);
        });
    } else {
        for (std::size_t i = 0; i < parts; ++i)
            job(i, scratch);
    }
}

// The half-length scheme with its two transforms split into short ones that run in the cache,
// on the program's own threads (FFTW's threaded transforms of these lengths barely beat one
// thread), and with the passes around them folded in: the first pass lays out a tile of columns
// of both transforms' inputs from the record, transforms the columns and applies the twiddle;
// the second transforms groups of rows of both and writes the magnitudes straight from them.
// Bin m of either transform lies at row m mod h1, so its partners h - m and h - 1 - m lie in
// the mirrored rows h1 - m mod h1 and h1 - 1 - m mod h1: a group takes its rows with their
// mirrors, and writes both outputs of each pair. Memory as zero_filled_half_length.
void zero_filled_blocked(ScanParams* sp, std::size_t n0, const WindowedInput& in)
{
    const BlockedShape& s = blocked_shape(n0);
    const std::size_t h1 = s.h1, h2 = s.h2, cols = s.cols, rows = s.rows;
    // Columns lie `ld` values apart in a tile: a power of two apart, they would share the cache's
    // sets. Each worker thread has a slot of scratch for its tile or its group's strips.
    const std::size_t ld = h1 + 8;
    // A tile takes its two inputs, the transformed even columns and a block of the record; a row
    // group its strips, the transformed rows of two blocks of rows and a block gathered.
    const std::size_t slot =
        (std::max(6 * ld * cols + 16 * cols, (10 * rows + 2) * h2) + 15) & ~std::size_t{15};
    const bool threaded = pass_thread_count(n0) > 1;
    const std::size_t workers = threaded ? part_workers() : 1;
    WorkBuffer even(n0), odd(n0);
    // The scratch is small beside the matrices and written whole by every part: on the ordinary
    // heap, where its pages are not rounded up to huge ones.
    const std::unique_ptr<float, decltype(&fft_free)> scratch(
        static_cast<float*>(fft_alloc(slot * workers * sizeof(float))), &fft_free);

    const double t0 = Timer();
    run_with_scratch(h2 / cols, threaded, scratch.get(), slot, [&](std::size_t tile, float* te) {
        column_tile(s, in, tile, ld, te, even.p, odd.p);
    });
    float* d = sp->data.data();
    const RowGroupPass pass{s, even.p, odd.p, d, n0, static_cast<float>(1e6 / double(2 * n0)),
                            // Whole lines of the outputs bypass the cache when the record's array
                            // starts on a line.
                            reinterpret_cast<std::uintptr_t>(d) % 64 == 0, threaded};
    run_with_scratch(h1 / 2 / rows, threaded, scratch.get(), slot,
                     [&](std::size_t group, float* strips) { row_group(pass, group, strips); });
    print_fft_time(Timer() - t0);
}

// What Process_Data decided before changing the record.
struct ChainPlan {
    bool truncate;
    int truncations;
    bool pad;
    long long n;       // points after truncation
    long long padded;  // points after padding to a power of two
    long long m;       // acquired samples
    int start, end;    // processed range
    int zero_fills;
};

// Truncation, DC removal, window and zero-fill. `keep_gaps`: the data goes to the periodogram,
// which removes the mean of the present samples itself and needs the gaps of a sparse transient
// to stay 0, so the offset is left alone.
bool run_chain(ScanParams* sp, ProcessSettings& settings, const ChainPlan& p, bool keep_gaps,
               bool* transformed = nullptr)
{
    long long n = p.n;
    if (p.truncate && Truncate(sp, p.truncations) != 0)
        return false;
    sp->applied_truncations = settings.truncations;
    if (p.pad) {
        grow_with_zeros(sp->data, static_cast<std::size_t>(n), static_cast<std::size_t>(p.padded));
        if (sp->stored_points <= 0)
            sp->stored_points = static_cast<int>(n);
        sp->points = static_cast<int>(p.padded);
        n = p.padded;
    }

    settings.process_start = p.start;
    settings.process_end = p.end;
    float* d = sp->data.data();
    const std::size_t length =
        static_cast<std::size_t>(p.end) - static_cast<std::size_t>(p.start) + 1;

    // DC offset. Quadrature data without a reference frequency: each channel's own mean, then
    // matched gains. Otherwise the mean of the processed range (the acquired samples only),
    // removed in the same pass over memory as the window.
    float offset = 0.0f;
    if (sp->detect_mode == detect_quadrature && sp->ref_freq == 0.0) {
        if (!keep_gaps)
            remove_channel_means(sp);
        Balance_Channels(sp);
    } else if (!keep_gaps) {
        offset = static_cast<float>(sum_range(d + p.start, length) / double(length));
        sp->applied_baseline = 1;
    }

    // Zeros before the range, the window over it, zeros after it up to the acquired end. With
    // a zero-fill the new array is built here, the window being applied on the way in (one pass
    // over memory instead of three).
    const int kind = settings.apodization;
    const bool half_window = kind == apod_half_hann || kind == apod_half_hamming;
    const int range_kind = half_window ? apod_none : kind;
    // The usual case goes straight to the spectrum, without the zero-filled array.
    if (transformed && p.zero_fills == 1 && !half_window && sp->detect_mode != detect_quadrature &&
        n >= 8) {
        const std::size_t n0 = static_cast<std::size_t>(n);
        const RangeWindow window(range_kind, length);
        const WindowedInput in{d,
                               static_cast<std::size_t>(p.m),
                               static_cast<std::size_t>(p.start),
                               static_cast<std::size_t>(p.end),
                               offset,
                               window};
        ZeroFillScheme scheme = static_cast<ZeroFillScheme>(forced_scheme.load());
        if (scheme == ZeroFillScheme::automatic)
            scheme = zero_fill_scheme_for(n0, fft_thread_count(2 * n0));
        if (scheme == ZeroFillScheme::real_transform)
            zero_filled_real_transform(sp, n0, in);
        else if (scheme == ZeroFillScheme::blocked)
            zero_filled_blocked(sp, n0, in);
        else
            zero_filled_half_length(sp, n0, in);
        sp->applied_window = settings.apodization;
        sp->applied_zerofills = settings.zero_fills;
        *transformed = true;
        return true;
    }
    if (p.zero_fills > 0) {
        const long long filled = n << p.zero_fills;
        std::vector<float> grown = make_large_vector(static_cast<std::size_t>(filled));
        float* g = grown.data();
        apply_window(g + p.start, length, range_kind, offset, d + p.start);
        // Samples past the acquired ones (padding) are carried over as they are.
        parallel_blocks(static_cast<std::size_t>(n - p.m), [&](std::size_t b, std::size_t e) {
            std::memcpy(g + p.m + b, d + p.m + b, (e - b) * sizeof(float));
        });
        sp->data = std::move(grown);
        sp->points = static_cast<int>(filled);
        d = sp->data.data();
    } else {
        fill_zero(d, static_cast<std::size_t>(p.start));
        apply_window(d + p.start, length, range_kind, offset);
        fill_zero(d + p.end + 1, static_cast<std::size_t>(p.m - 1 - p.end));
    }
    if (half_window)
        apply_half_window(d, static_cast<std::size_t>(p.m), kind == apod_half_hann ? 1 : 2, 0);
    sp->applied_window = settings.apodization;
    sp->applied_zerofills = settings.zero_fills;
    return true;
}

}  // namespace

ZeroFillScheme zero_fill_scheme_for(std::size_t points, int threads)
{
    // Timed against each other in pairs on an 8-core machine, at 1 and 8 threads. On one thread
    // the real transform wins below 2^20 points and the blocked scheme from there on: the real
    // transform's tables, twice the size of the transient, cost more than the zeros it
    // transforms, and hold the chain's peak memory above three times the zero-filled array. With
    // several threads FFTW's threaded transforms barely beat one thread: at 2^15 and 2^16 points
    // (two threads) the two half-length ones win, from 2^17 on the blocked scheme, by up to 2x.
    int log2_points = 0;
    while (log2_points < 62 && (std::size_t{2} << log2_points) <= points)
        ++log2_points;
    if (threads <= 1)
        return log2_points >= 20 ? ZeroFillScheme::blocked : ZeroFillScheme::real_transform;
    if (log2_points >= 17)
        return ZeroFillScheme::blocked;
    if (log2_points >= 15)
        return ZeroFillScheme::half_length;
    return ZeroFillScheme::real_transform;
}

void set_zero_fill_scheme(ZeroFillScheme scheme) { forced_scheme.store(int(scheme)); }

int Log_2_N(int n)
{
    int count = 0;
    // n = 0 or below never reaches 1 by halving; it has no order.
    while (n > 1) {
        n /= 2;
        ++count;
    }
    return count;
}

void Balance_Channels(ScanParams* sp)
{
    float* d = sp->data.data();
    const std::size_t pairs = std::min<std::size_t>(sp->points, sp->data.size()) / 2;
    const ChannelSums s = sum_channels(d, pairs, [](float v) { return std::fabs(v); });
    // A silent channel has no gain to match: scaling by 0 or infinity would destroy the data.
    if (s.im == 0.0 || s.re == 0.0) {
        MessagePopup("Message", s.im == 0.0 ? "The imaginary channel holds only zeros: the gain "
                                              "balancing of the two channels was skipped.\n"
                                            : "The real channel holds only zeros: the gain "
                                              "balancing of the two channels was skipped.\n");
        return;
    }
    const float ratio = static_cast<float>(s.re / s.im);
    MessagePopup("Message", c_sprintf("the gain ratio between the two channels (0/1) is: %f\n",
                                      double(ratio)));
    parallel_blocks(pairs, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            d[2 * k + 1] *= ratio;
    });
}

int Fourier_Transform(ScanParams* sp)
{
    const long long n = sp->points;
    const bool quadrature = sp->detect_mode == detect_quadrature;
    if (n < 2 || n % (quadrature ? 4 : 2) != 0 || sp->data.size() < static_cast<std::size_t>(n)) {
        operator_error(
            quadrature ? "A quadrature transient needs a point count divisible by 4 for the FFT."
                       : "The FFT needs an even number of points, at least 2.");
        return process_refused;
    }
    const std::size_t half = static_cast<std::size_t>(n / 2);

    if (quadrature) {
        // N floats are N/2 complex samples: transform them in place, then write the magnitudes
        // with the negative frequencies first.
        auto* z = reinterpret_cast<std::complex<float>*>(sp->data.data());
        double t0 = Timer();
        fft_complex_forward(z, z, half);
        double t1 = Timer();
        if (process_settings.fft_timing)
            console_printf("The FFT took %f  seconds\n", t1 - t0);
        const std::size_t c = half / 2;
        const float scale = static_cast<float>(1e6 / double(half));
        std::vector<float> out = make_large_vector(half);
        float* o = out.data();
        parallel_blocks(c, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                std::complex<float> p = z[k], q = z[c + k];
                o[c + k] = static_cast<float>(std::sqrt(double(p.real()) * p.real() +
                                                        double(p.imag()) * p.imag())) *
                           scale;
                o[k] = static_cast<float>(
                           std::sqrt(double(q.real()) * q.real() + double(q.imag()) * q.imag())) *
                       scale;
            }
        });
        sp->data = std::move(out);
        sp->points = static_cast<int>(half);
        return process_done;
    }

    // Real data: a complex transform of half the length in place, whose bins give the real
    // transform's; the magnitudes are packed down into the same array and the pages of its
    // unused upper half go back to the system. (An in-place real transform would keep a work
    // array as large as the data with every cached plan.)
    float* d = sp->data.data();
    auto* z = reinterpret_cast<std::complex<float>*>(d);
    double t0 = Timer();
    fft_complex_forward(z, z, half);
    double t1 = Timer();
    if (process_settings.fft_timing)
        console_printf("The FFT took %f  seconds\n", t1 - t0);
    real_magnitudes_from_half_length(d, half, static_cast<float>(1e6 / double(n)));
    sp->data.resize(half);
    release_unused_capacity(sp->data);
    sp->points = static_cast<int>(half);
    return process_done;
}

void cursor_range_to_points(double x1, double x2, int axis_mode, const ScanParams& sp, int* start,
                            int* end)
{
    double p1 = x1, p2 = x2;
    if (axis_mode == AXIS_MASS) {
        // The processed range takes m/z through the single-value law of the chain.
        p1 = One_mass_topt(x1, sp);
        p2 = One_mass_topt(x2, sp);
    } else if (axis_mode == AXIS_TIME || axis_mode == AXIS_FREQUENCY) {
        p1 = axis_value_to_point(x1, axis_mode, sp, x1);
        p2 = axis_value_to_point(x2, axis_mode, sp, x2);
    }
    // m/z and frequency may run against the point index: order after converting.
    double lo = std::min(p1, p2), hi = std::max(p1, p2);
    auto to_int = [](double v) {
        if (!(v == v))
            return 0;
        constexpr int low = INT_MIN / 2, high = INT_MAX / 2;
        v = std::clamp(v, double(low), double(high));
        return static_cast<int>(std::trunc(v));
    };
    *start = to_int(lo);
    *end = to_int(hi);
}

int Process_Data(ScanParams* sp) { return Process_Data(sp, process_settings); }

namespace {

const char* const out_of_memory = "Not enough memory to process this transient.";

int process_data(ScanParams* sp, ProcessSettings& settings)
{
    if (!sp)
        return process_refused;
    if (sp->domain == domain_explicit_mz)
        return process_done;

    // Everything that can refuse is checked before the record changes.
    const long long n_in = sp->points;
    const bool quadrature = sp->detect_mode == detect_quadrature;
    if (n_in < 2 || sp->data.size() < static_cast<std::size_t>(n_in)) {
        operator_error("The transient holds too few points to process.");
        return process_refused;
    }
    if (quadrature && n_in % 4 != 0) {
        operator_error("A quadrature transient needs a point count divisible by 4.");
        return process_refused;
    }
    const int truncations = std::max(settings.truncations, 0);
    const bool truncate = truncations > 0 && !settings.use_cursor_range;
    long long n = n_in;
    if (truncate) {
        n = truncations >= 62 ? 0 : n_in >> truncations;
        if (n < 2 || (quadrature && n % 4 != 0)) {
            operator_error("Too many truncations for the length of this transient.");
            return process_refused;
        }
    }
    long long m =
        truncate ? n : (sp->stored_points > 0 ? std::min<long long>(sp->stored_points, n) : n);
    // The FFT needs a power of two: the acquired samples are padded with zeros up to the next one.
    const bool pad = settings.transform_mode == transform_fft && !is_power_of_two(n);
    const long long padded = pad ? next_power_of_two(n) : n;
    const int zero_fills = std::max(settings.zero_fills, 0);
    if (zero_fills >= 31 || (padded << zero_fills) > max_points) {
        operator_error("Too many zero fills for the length of this transient.");
        return process_refused;
    }
    int start = 0, end = static_cast<int>(m - 1);
    if (settings.use_cursor_range) {
        start = std::max(settings.process_start, 0);
        end = static_cast<int>(std::min<long long>(settings.process_end, m - 1));
        if (start > end) {
            operator_error("The range between the cursors holds no point of this transient.\n"
                           "Place the cursors over the data or switch the cursor range off.");
            return process_refused;
        }
    }

    // The periodogram can still refuse what the chain made of the data: run the chain on a
    // copy so that a refusal leaves the record as it was.
    ChainPlan plan{truncate, truncations, pad, n, padded, m, start, end, zero_fills};
    if (settings.transform_mode == transform_lomb) {
        ScanParams work = *sp;
        if (!run_chain(&work, settings, plan, true)) {
            MessagePopup("Error", out_of_memory);
            return process_refused;
        }
        if (Uneven_Analysis(&work) != 0)
            return process_refused;
        *sp = std::move(work);
        return process_done;
    }
    bool transformed = false;
    if (!run_chain(sp, settings, plan, false,
                   settings.transform_mode == transform_fft ? &transformed : nullptr)) {
        MessagePopup("Error", out_of_memory);
        return process_refused;
    }
    if (transformed) {
        sp->domain = domain_frequency;
    } else if (settings.transform_mode == transform_fft) {
        if (Fourier_Transform(sp) != process_done)
            return process_refused;
        sp->domain = domain_frequency;
    }
    return process_done;
}

}  // namespace

int Process_Data(ScanParams* sp, ProcessSettings& settings)
{
    // Several hundred megabytes may be needed at once; running out is reported, not fatal.
    try {
        return process_data(sp, settings);
    } catch (const std::bad_alloc&) {
        MessagePopup("Error", out_of_memory);
        return process_refused;
    }
}

namespace {

// The two halves of a split record: the second takes the first's calibration, trap voltage and
// source, and each its part of the data and a path that says which part it is.
void share_halves(ScanParams* s, ScanParams* t, std::vector<float> a, std::vector<float> b,
                  const char* first_suffix, const char* second_suffix)
{
    copy_members<&ScanParams::cal_type, &ScanParams::cal_a, &ScanParams::cal_b, &ScanParams::cal_c,
                 &ScanParams::cal_d, &ScanParams::cal_e, &ScanParams::trap_voltage,
                 &ScanParams::source_kind>(*s, *t);
    t->path = s->path + second_suffix;
    s->path += first_suffix;
    s->data = std::move(a);
    t->data = std::move(b);
}

}  // namespace

void split_quadrature_spectrum(ScanParams* s, ScanParams* t)
{
    const std::size_t n = std::min<std::size_t>(s->points, s->data.size());
    const std::size_t m = n / 2;
    Set_Default_Parameters(t);
    std::vector<float> a(m), b(m);
    for (std::size_t j = 0; j < m; ++j) {
        a[j] = s->data[m - 1 - j];
        b[j] = s->data[m + j];
    }
    for (ScanParams* r : {s, t}) {
        r->domain = domain_frequency;
        r->points = static_cast<int>(m);
        r->bandwidth = s->bandwidth / 2.0;
        r->detect_mode = detect_direct;
    }
    t->bandwidth = s->bandwidth;  // s's was already halved above
    share_halves(s, t, std::move(a), std::move(b), "--Positive Ions", "--Negative Ions");
}

int split_complex_transient(ScanParams* s, ScanParams* t)
{
    if (s->domain != domain_transient || s->detect_mode != detect_quadrature) {
        MessagePopup("Error", "You can only split time domain complex data.");
        return -1;
    }
    const std::size_t n = std::min<std::size_t>(s->points, s->data.size());
    const std::size_t m = n / 2;
    Set_Default_Parameters(t);
    std::vector<float> a(m), b(m);
    for (std::size_t j = 0; j < m; ++j) {
        a[j] = s->data[2 * j];
        b[j] = s->data[2 * j + 1];
    }
    const double bandwidth = s->bandwidth / 2.0;
    const int mode = s->ref_freq != 0.0 ? detect_heterodyne_below : detect_direct;
    for (ScanParams* r : {s, t}) {
        r->domain = domain_transient;
        r->points = static_cast<int>(m);
        r->bandwidth = bandwidth;
        r->detect_mode = mode;
    }
    t->ref_freq = s->ref_freq;
    share_halves(s, t, std::move(a), std::move(b), "--real part", "--imaginary part");
    return 0;
}
