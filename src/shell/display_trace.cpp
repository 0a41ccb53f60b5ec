/*
 * Turns a record's samples into the x/y values a graph draws or exports, takes the extremes of its
 * home and visible ranges, scales y for relative display, and does the range arithmetic of the
 * zoom and axis commands. build_display_trace runs Set_Local_MinMax, then either copies the
 * visible samples or folds them into columns through column_extremes, span_extremes and
 * min_max_span. span_extremes shares one process-wide BlockExtremes whose per-block extremes live
 * only while at least one ExtremesScope is open. That summary is taken from the first long range
 * asked for, so the samples must not change until the outermost scope ends.
 */
#include "shell/display_trace.h"

#include "datafiles/conversions.h"
#include "panels/plotting.h"
#include "process/large_arrays.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace {

// Samples that may be indexed: the point count, never beyond the array.
long usable_points(const ScanParams& s)
{
    // Clamps the point count into [0, data.size()]: 5000 points over a 4096-sample array give
    // 4096, and a negative count gives 0.
    return std::max<long>(0, std::min<long>(s.points, static_cast<long>(s.data.size())));
}

// A double index as a long, with NaN and huge values pinned, so casts stay defined.
long to_index(double v)
{
    // NaN maps to index 0 rather than reaching an undefined cast.
    if (std::isnan(v))
        return 0;
    if (v > 2e9)
        return 2000000000L;
    if (v < -2e9)
        return -2000000000L;
    // The cast truncates toward zero, so 3.7 gives 3 and -0.5 gives 0.
    return static_cast<long>(v);
}

// Flooring first sends negative fractions down: -0.5 gives -1 here but 0 through to_index.
long floor_index(double v) { return std::isnan(v) ? 0 : to_index(std::floor(v)); }

// Clamped index range of one column, as every view clamps it.
void clamp_column(long a, long b, long n, long* lo, long* hi)
{
    // Orders the two ends and keeps the low one at or above 0.
    long l = std::max(0L, std::min(a, b));
    // A column starting past the end is pulled back to n-2, so it still spans the last two
    // samples: a=5000, b=5010, n=4096 give lo 4094 and hi 4095.
    if (l >= n)
        l = n - 2;
    long h = std::max(a, b);
    if (h >= n)
        h = n - 1;
    // Clamped again because n-2 is -1 when n is 1.
    l = std::max(0L, l);
    // A column lying wholly below 0 (a=-10, b=-3) ends as the single sample 0.
    if (h < l)
        h = l;
    *lo = l;
    *hi = h;
}

// Extremes of one array kept per block of kBlock samples while an ExtremesScope lives, so that
// the extremes of a long range cost a look at its blocks and two partial blocks at its ends.
constexpr long kBlock = 64;
// Shorter ranges are scanned directly: the blocks would not pay for themselves.
constexpr long kSummarizedSpan = 16 * kBlock;

// The single block summary that span_extremes reads and builds, keyed by array pointer and size.
struct BlockExtremes {
    // Raised by each ExtremesScope constructor and lowered by each destructor; the blocks are used
    // only while it is above 0.
    int depth = 0;  // scopes alive
    const float* data = nullptr;
    long size = 0;            // samples of the array the blocks were taken from
    // Block k covers samples [k*kBlock, (k+1)*kBlock) and sits at index k - first in low and high.
    long first = 0, end = 0;  // blocks held: [first, end)
    bool usable = false;      // false when the blocks hold a NaN: NaNs order the scan
    std::vector<float> low, high;

    // Drops the key so the next scope summarizes afresh; buffers up to 65536 floats keep their
    // capacity for the next redraw.
    void forget()
    {
        data = nullptr;
        size = first = end = 0;
        usable = false;
        // A summary of a huge array is not worth keeping between redraws.
        if (low.capacity() > (std::size_t{1} << 16)) {
            // Swapping with an empty vector releases the capacity, which clear() would keep.
            std::vector<float>().swap(low);
            std::vector<float>().swap(high);
        }
    }
};

BlockExtremes& block_extremes()
{
    // A function-local static, so every call in the process shares the one summary.
    static BlockExtremes b;
    return b;
}

// Extremes of blocks [first, end) of d into low/high; false when a sample is NaN.
bool summarize_blocks(const float* d, long first, long end, float* low, float* high)
{
    // The caller must size low/high to end - first and keep every block inside the array, because
    // each block reads 64 samples without checking bounds.
    bool nan = false;
    for (long b = first; b < end; ++b) {
        const float* p = d + b * kBlock;
#if defined(__SSE__)
        // Two 4-lane accumulators take 8 samples per step, so a 64-sample block takes 8 steps.
        __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4);
        __m128 mn0 = v0, mx0 = v0, mn1 = v1, mx1 = v1;
        // A lane is unordered with itself only when it holds NaN, so `odd` marks NaN lanes. A NaN
        // must be flagged because _mm_min_ps returns its second operand when either is NaN, so a
        // block result with NaN could differ from min_max_span.
        __m128 odd = _mm_or_ps(_mm_cmpunord_ps(v0, v0), _mm_cmpunord_ps(v1, v1));
        for (long i = 8; i < kBlock; i += 8) {
            v0 = _mm_loadu_ps(p + i);
            v1 = _mm_loadu_ps(p + i + 4);
            mn0 = _mm_min_ps(mn0, v0);
            mx0 = _mm_max_ps(mx0, v0);
            mn1 = _mm_min_ps(mn1, v1);
            mx1 = _mm_max_ps(mx1, v1);
            odd = _mm_or_ps(odd, _mm_or_ps(_mm_cmpunord_ps(v0, v0), _mm_cmpunord_ps(v1, v1)));
        }
        __m128 mn = _mm_min_ps(mn0, mn1), mx = _mm_max_ps(mx0, mx1);
        // movehl folds lanes 2 and 3 onto lanes 0 and 1, then the shuffle folds lane 1 onto lane
        // 0, leaving the block extreme in lane 0.
        mn = _mm_min_ps(mn, _mm_movehl_ps(mn, mn));
        mx = _mm_max_ps(mx, _mm_movehl_ps(mx, mx));
        mn = _mm_min_ss(mn, _mm_shuffle_ps(mn, mn, 1));
        mx = _mm_max_ss(mx, _mm_shuffle_ps(mx, mx, 1));
        low[b - first] = _mm_cvtss_f32(mn);
        high[b - first] = _mm_cvtss_f32(mx);
        nan = nan || _mm_movemask_ps(odd) != 0;
#else
        float mn = p[0], mx = p[0];
        // Starts at 0 although p[0] already seeded mn and mx; that only rereads the first sample.
        for (long i = 0; i < kBlock; ++i) {
            nan = nan || std::isnan(p[i]);
            mn = std::min(mn, p[i]);
            mx = std::max(mx, p[i]);
        }
        low[b - first] = mn;
        high[b - first] = mx;
#endif
    }
    return !nan;
}

// Smallest and largest of d[lo..hi] of an array of `size` samples: through the blocks inside a
// scope, directly otherwise. The same values as min_max_span gives for data without NaN.
void span_extremes(const float* d, long size, long lo, long hi, float* min, float* max)
{
    BlockExtremes& b = block_extremes();
    // Outside a scope, or for ranges under 1024 samples, the direct scan is cheaper than building
    // or reading blocks.
    if (b.depth == 0 || hi - lo + 1 < kSummarizedSpan) {
        min_max_span(d, lo, hi, min, max);
        return;
    }
    if (b.data != d || b.size != size) {
        // The blocks of the first long range asked for; later ranges of the same redraw lie
        // inside it.
        b.data = d;
        b.size = size;
        // Blocks run from the one holding lo (rounded down) to the last block that ends at or
        // before hi. For example lo=100 and hi=5000 give blocks 1..77, samples 64..4991, all
        // inside the array.
        b.first = lo / kBlock;
        b.end = (hi + 1) / kBlock;
        b.low.resize(b.end - b.first);
        b.high.resize(b.end - b.first);
        // One core cannot keep up with the memory: the blocks are shared out.
        const long base = b.first * kBlock;
        // The block range is split into pieces of sample offsets, and each piece counts 1 if it
        // met a NaN. When the pieces tile the range, the floors give each block to the piece
        // holding its last sample, so a split block is still summarized once.
        const long nan_parts = parallel_sum<long>(
            static_cast<std::size_t>(b.end - b.first) * kBlock,
            [&](std::size_t from, std::size_t to) {
                const long first = (base + static_cast<long>(from)) / kBlock;
                const long end = (base + static_cast<long>(to)) / kBlock;
                return summarize_blocks(d, first, end, b.low.data() + (first - b.first),
                                        b.high.data() + (first - b.first))
                           ? 0L
                           : 1L;
            });
        // A single NaN anywhere makes every later range of this scope use the direct scan.
        b.usable = nan_parts == 0;
    }
    // Only blocks lying wholly inside [lo, hi] are used. For lo=100 and hi=5000 these are blocks
    // 2..77, and samples 100..127 and 4992..5000 are scanned directly.
    const long full_first = (lo + kBlock - 1) / kBlock;
    const long full_end = (hi + 1) / kBlock;
    // Falls back when the blocks hold NaN, when the range reaches past the blocks held (a later
    // range outside the first one), or when fewer than two full blocks fit.
    if (!b.usable || full_first < b.first || full_end > b.end || full_end - full_first < 2) {
        min_max_span(d, lo, hi, min, max);
        return;
    }
    // Seeds from the first full block and folds in the rest.
    float mn = b.low[full_first - b.first], mx = b.high[full_first - b.first];
    for (long k = full_first + 1 - b.first; k < full_end - b.first; ++k) {
        mn = std::min(mn, b.low[k]);
        mx = std::max(mx, b.high[k]);
    }
    float a, c;
    // Head samples before the first full block.
    if (lo < full_first * kBlock) {
        min_max_span(d, lo, full_first * kBlock - 1, &a, &c);
        mn = std::min(mn, a);
        mx = std::max(mx, c);
    }
    // Tail samples after the last full block.
    if (full_end * kBlock <= hi) {
        min_max_span(d, full_end * kBlock, hi, &a, &c);
        mn = std::min(mn, a);
        mx = std::max(mx, c);
    }
    *min = mn;
    *max = mx;
}

void column_extremes(const float* d, long a, long b, long n, float* mn, float* mx)
{
    long lo, hi;
    // The clamp keeps both ends inside [0, n-1] before span_extremes reads them.
    clamp_column(a, b, n, &lo, &hi);
    span_extremes(d, n, lo, hi, mn, mx);
}

double time_of_point(double p, const ScanParams& s) { return point_to_axis_value(p, AXIS_TIME, s); }

double freq_khz(double p, const ScanParams& s) { return point_to_axis_value(p, AXIS_FREQUENCY, s); }

double mass_to_point(double mz, const ScanParams& s)
{
    return axis_value_to_point(mz, AXIS_MASS, s);
}

}  // namespace

const char* axis_label(int axis_mode)
{
    switch (axis_mode) {
    case AXIS_POINT: return "data point";
    case AXIS_TIME: return "Time (msec)";
    case AXIS_MASS: return "m/z";
    case AXIS_FREQUENCY: return "Frequency (kHz)";
    case AXIS_CHROMATOGRAM: return "Time (s)";
    case AXIS_PEAKS:
    case AXIS_EXPLICIT_MASS: return "m/z";
    }
    // A mode outside the switch gets an empty label.
    return "";
}

void min_max_span(const float* data, long lo, long hi, float* min, float* max)
{
    // Reads p[0] unconditionally, so the range must hold at least one sample.
    const float* p = data + lo;
    long count = hi - lo + 1;
    float mn = p[0], mx = p[0];
    long i = 0;
#if defined(__SSE__)
    // Four independent lanes twice over: the scan runs at memory speed.
    if (count >= 16) {
        // Every lane starts from p[0], which is already in the range, so the seeding never changes
        // the result.
        __m128 vmin0 = _mm_set1_ps(mn), vmax0 = vmin0, vmin1 = vmin0, vmax1 = vmin0;
        // Takes whole groups of 8 only; the scalar loop below resumes at i. For a count of 21, SSE
        // covers 0..15 and the scalar loop covers 16..20.
        for (; i + 8 <= count; i += 8) {
            __m128 a = _mm_loadu_ps(p + i);
            __m128 b = _mm_loadu_ps(p + i + 4);
            vmin0 = _mm_min_ps(vmin0, a);
            vmax0 = _mm_max_ps(vmax0, a);
            vmin1 = _mm_min_ps(vmin1, b);
            vmax1 = _mm_max_ps(vmax1, b);
        }
        // _mm_store_ps requires 16-byte aligned targets.
        alignas(16) float lmin[4], lmax[4];
        _mm_store_ps(lmin, _mm_min_ps(vmin0, vmin1));
        _mm_store_ps(lmax, _mm_max_ps(vmax0, vmax1));
        for (int k = 0; k < 4; ++k) {
            mn = std::min(mn, lmin[k]);
            mx = std::max(mx, lmax[k]);
        }
    }
#endif
    for (; i < count; ++i) {
        mn = std::min(mn, p[i]);
        mx = std::max(mx, p[i]);
    }
    *min = mn;
    *max = mx;
}

// Extremes of the samples between two positions, clamped to the samples there are (0 and 0
// when there are none).
static void range_min_max(const ScanParams& s, double from, double to, float* min, float* max)
{
    const long avail = usable_points(s);
    if (avail == 0) {
        *min = *max = 0;
        return;
    }
    // Both ends are truncated, clamped to [0, avail-1] and ordered: from=-3.2 and to=9999 over
    // 4096 samples give 0..4095.
    long lo = std::clamp(to_index(from), 0L, avail - 1);
    long hi = std::clamp(to_index(to), 0L, avail - 1);
    if (hi < lo)
        std::swap(lo, hi);
    span_extremes(s.data.data(), avail, lo, hi, min, max);
}

// Scopes nest, and the depth counts them.
ExtremesScope::ExtremesScope() { ++block_extremes().depth; }

ExtremesScope::~ExtremesScope()
{
    BlockExtremes& b = block_extremes();
    // Only the outermost scope's end drops the summary, so nested scopes share one pass.
    if (--b.depth == 0)
        b.forget();
}

// A chromatogram's first and last points are scans like the others, where a spectrum has its
// DC and end bins.
static bool shows_end_points(const ScanParams& s) { return s.domain == domain_chromatogram; }

// Returns 0 for chromatograms and 1 for spectra.
double first_shown_point(const ScanParams& s) { return shows_end_points(s) ? 0 : 1; }

int Set_Global_MinMax(DataRecord* r)
{
    const long n = r->spectrum.points;
    // Keeps home_max on the last point. If home_min then does not lie below it, home_min is put
    // two points lower: n=4096, home_min=5000 and home_max=8000 become 4093..4095.
    if (r->home_max >= n)
        r->home_max = n - 1;
    if (r->home_min >= r->home_max)
        r->home_min = r->home_max - 2;
    // The lower bound is 0 for chromatograms and 1 for spectra, where even a home_min of 0 becomes
    // 1.
    if (shows_end_points(r->spectrum)) {
        if (r->home_min < 0)
            r->home_min = 0;
    } else if (r->home_min <= 0) {
        r->home_min = 1;
    }
    // range_min_max clamps again to the samples actually present, so a data array shorter than
    // `points` is still read in bounds. The function always returns 0.
    range_min_max(r->spectrum, r->home_min, r->home_max, &r->y_min, &r->y_max);
    return 0;
}

int Set_Local_MinMax(DataRecord* r)
{
    const long n = r->spectrum.points;
    if (r->x_min > r->x_max)
        std::swap(r->x_min, r->x_max);
    if (r->x_min >= n || std::isnan(r->x_min))
        r->x_min = n - 1;
    // Spectra stop one point earlier: with n=4096, an x_max of 5000 becomes 4094 for a spectrum
    // and 4095 for a chromatogram.
    const long past = shows_end_points(r->spectrum) ? n : n - 1;
    if (r->x_max >= past || std::isnan(r->x_max))
        r->x_max = static_cast<double>(past - 1);
    // A range below the first sample would index before the array.
    if (r->x_min < 0)
        r->x_min = 0;
    if (r->x_max < 0)
        r->x_max = 0;
    range_min_max(r->spectrum, r->x_min, r->x_max, &r->local_y_min, &r->local_y_max);
    return 0;
}

int Selective_Mass_Display(DataRecord* r, double* x, float* y, int count)
{
    const ScanParams& s = r->spectrum;
    const long n = usable_points(s);
    if (n < 2)
        return 0;
    const float* d = s.data.data();
    // m/z falls as the index rises, so x_max gives the low mass and x_min gives the high one.
    const double m_low = SPt_tomass(r->x_max, s);
    const double m_high = SPt_tomass(r->x_min, s);
    // Width in m/z of each of count/2 columns. With count=4000 over 100..1100 m/z, it is 0.5.
    const double step = 2.0 * (m_high - m_low) / count;
    long p1 = floor_index(mass_to_point(m_low, s));
    for (int j = 0; j < count / 2; ++j) {
        // Points fall as mass rises, so p2 usually lies below p1. column_extremes orders and
        // clamps the pair.
        const long p2 = floor_index(mass_to_point(m_low + (j + 1) * step, s));
        float mn, mx;
        column_extremes(d, p1, p2, n, &mn, &mx);
        // Each column yields its minimum at the mass of p1 and its maximum at the mass of p2.
        // Since p2 becomes the next p1, neighbouring columns share a boundary point. The return is
        // always `count` once n >= 2.
        x[2 * j] = SPt_tomass(static_cast<double>(p1), s);
        y[2 * j] = mn;
        x[2 * j + 1] = SPt_tomass(static_cast<double>(p2), s);
        y[2 * j + 1] = mx;
        p1 = p2;
    }
    return count;
}

int explicit_mass_columns(const ScanParams& s, long s0, long n, double* x, float* y, int count)
{
    // Both the samples and the axis must reach a position before it is read.
    const long avail = std::min<long>(usable_points(s), static_cast<long>(s.x_axis.size()));
    n = std::min(n, avail - s0);
    const int columns = count / 2;
    if (s0 < 0 || n < 2 || columns < 1)
        return 0;
    const double* axis = s.x_axis.data();
    const long last = s0 + n - 1;
    const double m_low = axis[s0], m_high = axis[last];
    // NaN ends make the comparison false, so such an axis is split by sample count instead.
    const bool by_mz = m_high > m_low;  // false too for NaN ends
    const double step = (m_high - m_low) / columns;
    // First sample at or above m: a plain bisection, which ends even on an axis out of order.
    auto first_at = [&](double m, long from) {
        // A lower-bound search over [from, last]. The interval shrinks every step, so it ends even
        // on an unsorted axis, and it returns `last` when nothing reaches m.
        long lo = from, hi = last;
        while (lo < hi) {
            const long mid = lo + (hi - lo) / 2;
            if (axis[mid] < m)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const float* d = s.data.data();
    long p1 = s0;
    for (int j = 0; j < columns; ++j) {
        long p2 = last;
        if (j + 1 < columns)
            p2 = by_mz ? first_at(m_low + (j + 1) * step, p1)
                       : s0 + static_cast<long>((j + 1) * static_cast<double>(n - 1) / columns);
        // Columns never run backwards, even when the search lands before p1.
        p2 = std::max(p2, p1);
        // Writes the minimum and maximum straight into the y pair of column j.
        span_extremes(d, avail, p1, p2, &y[2 * j], &y[2 * j + 1]);
        x[2 * j] = axis[p1];
        x[2 * j + 1] = axis[p2];
        p1 = p2;
    }
    return 2 * columns;
}

int build_display_trace(DataRecord* r, int width, std::vector<double>& x, std::vector<float>& y)
{
    // The visible extremes and the columns read the same samples: one pass serves both.
    ExtremesScope one_pass;
    Set_Local_MinMax(r);
    const ScanParams& s = r->spectrum;
    const long avail = usable_points(s);
    // Both are truncated: x_min=10.6 and x_max=20.2 give s0=10 and n=10.
    long n = to_index(r->x_max - r->x_min + 1);
    const long s0 = to_index(r->x_min);
    // Nothing past the array is ever drawn.
    n = std::max(0L, std::min(n, avail - s0));
    width = std::max(width, 1);
    const float* d = s.data.data();

    // The unreduced form: one x/y pair per sample, with x given by `x_of` for the sample's index.
    auto unreduced = [&](auto x_of) {
        x.resize(n);
        y.resize(n);
        for (long k = 0; k < n; ++k) {
            x[k] = x_of(s0 + k);
            y[k] = d[s0 + k];
        }
        return static_cast<int>(n);
    };

    switch (r->axis_mode) {
    case AXIS_POINT:
    case AXIS_TIME: {
        const bool time = r->axis_mode == AXIS_TIME;
        // Reduces only beyond two samples per column. For example, 10000 samples at width 1000
        // give columns of 10 samples.
        if (n > 2L * width) {
            // The step is real, so the columns reach the right end of the range exactly.
            const double step = static_cast<double>(n) / width;
            x.resize(2 * width);
            y.resize(2 * width);
            for (int j = 0; j < width; ++j) {
                const double a = r->x_min + j * step;
                const double b = a + step - 1;
                column_extremes(d, to_index(a), to_index(b), avail, &y[2 * j], &y[2 * j + 1]);
                double xv = s0 + j * step;
                if (time)
                    xv = time_of_point(xv, s);
                // Both values of a column share one x, so each column is drawn as a vertical
                // stroke.
                x[2 * j] = x[2 * j + 1] = xv;
            }
            return 2 * width;
        }
        if (time)
            return unreduced([&](long p) { return time_of_point(static_cast<double>(p), s); });
        return unreduced([](long p) { return static_cast<double>(p); });
    }
    case AXIS_FREQUENCY: {
        if (n > 2L * kSpectrumColumns) {
            const double step = static_cast<double>(n) / kSpectrumColumns;
            x.resize(2 * kSpectrumColumns);
            y.resize(2 * kSpectrumColumns);
            for (int j = 0; j < kSpectrumColumns; ++j) {
                // The end follows the unrounded start, so the last column ends at x_max.
                const double a = std::floor(r->x_min + j * step);
                // For step=2.5, column 1 covers floor(x_min+2.5) to floor(x_min+4).
                const double b = std::floor(r->x_min + j * step + step - 1);
                column_extremes(d, to_index(a), to_index(b), avail, &y[2 * j], &y[2 * j + 1]);
                x[2 * j] = freq_khz(a, s);
                x[2 * j + 1] = freq_khz(b, s);
            }
            return 2 * kSpectrumColumns;
        }
        x.resize(n);
        y.resize(n);
        for (long k = 0; k < n; ++k) {
            x[k] = static_cast<double>(s0 + k);
            y[k] = d[s0 + k];
        }
        // Converts in place from point indices to frequency, then divides by 1000.
        Pt_tofreq(x.data(), x.data(), static_cast<int>(n), s);
        for (auto& v : x)
            v /= 1000.0;
        return static_cast<int>(n);
    }
    case AXIS_MASS: {
        if (n > 2L * kSpectrumColumns) {
            x.resize(2 * kSpectrumColumns);
            y.resize(2 * kSpectrumColumns);
            // Both vectors keep 4000 entries, and the count returned is what the caller should
            // draw.
            return Selective_Mass_Display(r, x.data(), y.data(), 2 * kSpectrumColumns);
        }
        return unreduced([&](long p) { return SPt_tomass(static_cast<double>(p), s); });
    }
    case AXIS_CHROMATOGRAM:
    case AXIS_PEAKS:
    case AXIS_EXPLICIT_MASS: {
        // These views read x from s.x_axis, so n is capped by the axis length as well.
        n = std::max(0L, std::min(n, static_cast<long>(s.x_axis.size()) - s0));
        // A profile spectrum is reduced as the m/z view is; chromatograms and sticks never are.
        if (r->axis_mode == AXIS_EXPLICIT_MASS && n > 2L * kSpectrumColumns) {
            x.resize(2 * kSpectrumColumns);
            y.resize(2 * kSpectrumColumns);
            const int count =
                explicit_mass_columns(s, s0, n, x.data(), y.data(), 2 * kSpectrumColumns);
            // explicit_mass_columns may return 0, so the vectors shrink to what it filled.
            x.resize(count);
            y.resize(count);
            return count;
        }
        return unreduced([&](long p) { return s.x_axis[p]; });
    }
    }
    // Axis modes not handled above give an empty trace.
    x.clear();
    y.clear();
    return 0;
}

int build_export_trace(const DataRecord& r, int width, std::vector<double>& x,
                       std::vector<float>& y)
{
    // Cleared first so that every early return leaves empty vectors.
    x.clear();
    y.clear();
    const int mode = r.axis_mode;
    if (mode == AXIS_PEAKS || mode == AXIS_EXPLICIT_MASS)
        return export_trace_not_exported;
    const long n = to_index(r.x_max - r.x_min + 1);
    if (mode == AXIS_MASS && n < 0)
        return export_trace_negative;
    const ScanParams& s = r.spectrum;
    const long avail = usable_points(s);
    if (avail < 2 || n <= 0)
        return export_trace_built;
    const float* d = s.data.data();
    const long s0 = to_index(r.x_min);
    width = std::max(width, 1);

    if (mode != AXIS_CHROMATOGRAM && n > 2L * width) {
        x.resize(2 * width);
        y.resize(2 * width);
        if (mode == AXIS_MASS) {
            // Columns equally wide in m/z, through the record's full law (walking included).
            std::vector<double> bounds(width + 1);
            // x_max comes first because it has the lower m/z, so mz_ends[0] is the low end.
            double ends[2] = {r.x_max, r.x_min}, mz_ends[2] = {0, 0};
            Pt_tomass(ends, mz_ends, 2, s);
            const double step = (mz_ends[1] - mz_ends[0]) / width;
            // For width 2 over 100..300 m/z, the bounds are 100, 200 and 300.
            for (int j = 0; j <= width; ++j)
                bounds[j] = mz_ends[0] + j * step;
            std::vector<double> pos(width + 1);
            Mass_topt(bounds.data(), pos.data(), width + 1, s);
            // The bounds are mapped to positions and back, so each x label is the mass of the
            // position its column was taken from.
            Pt_tomass(pos.data(), bounds.data(), width + 1, s);
            for (int j = 0; j < width; ++j) {
                column_extremes(d, to_index(pos[j]), to_index(pos[j + 1]), avail, &y[2 * j],
                                &y[2 * j + 1]);
                x[2 * j] = bounds[j];
                x[2 * j + 1] = bounds[j + 1];
            }
            return export_trace_built;
        }
        const double step = static_cast<double>(n) / width;
        for (int j = 0; j < width; ++j) {
            const double a = r.x_min + j * step;
            const double b = a + step - 1;
            column_extremes(d, to_index(a), to_index(b), avail, &y[2 * j], &y[2 * j + 1]);
            if (mode == AXIS_FREQUENCY) {
                x[2 * j] = freq_khz(a, s);
                x[2 * j + 1] = freq_khz(b, s);
            } else {
                // In point mode x keeps the fractional start a, unlike the display, which uses s0
                // + j*step.
                x[2 * j] = x[2 * j + 1] = mode == AXIS_TIME ? time_of_point(a, s) : a;
            }
        }
        return export_trace_built;
    }

    // Point by point, over the samples (and axis values) there are.
    long first = std::max(0L, -s0);
    long last = std::min(n, avail - s0);
    if (mode == AXIS_CHROMATOGRAM)
        last = std::min(last, static_cast<long>(s.x_axis.size()) - s0);
    if (last <= first)
        return export_trace_built;
    x.resize(last - first);
    y.resize(last - first);
    for (long k = first; k < last; ++k) {
        // x keeps x_min's fraction while y reads whole samples: x_min=2.5 pairs position 2.5 with
        // d[2].
        const double position = r.x_min + k;
        double& xv = x[k - first];
        y[k - first] = d[s0 + k];
        switch (mode) {
        case AXIS_TIME: xv = time_of_point(position, s); break;
        case AXIS_CHROMATOGRAM: xv = s.x_axis[s0 + k]; break;
        // Frequency and mass keep the position here; the batch conversions below turn it into axis
        // units.
        default: xv = position; break;
        }
    }
    if (mode == AXIS_FREQUENCY) {
        Pt_tofreq(x.data(), x.data(), static_cast<int>(x.size()), s);
        for (auto& v : x)
            v /= 1000.0;
    } else if (mode == AXIS_MASS) {
        Pt_tomass(x.data(), x.data(), static_cast<int>(x.size()), s);
    }
    return export_trace_built;
}

YRange scale_plot_values(const DataRecord& r, float* y, int count)
{
    const ScanParams& s = r.spectrum;
    const double Y = r.y_max, y0 = r.y_min, L = r.local_y_max, l = r.local_y_min;
    // In a zero-based view the y axis starts at 0 instead of the lower extreme.
    const bool zero_based = s.domain != 0 && s.sed == 0 && s.positive_data != 0;
    // Chooses whichever global extreme has the larger magnitude as the 100% reference.
    const bool by_max = std::fabs(Y) > std::fabs(y0);
    bool relative = r.relative_y == 1;
    if (relative) {
        const bool plain = s.domain == 1 || (s.domain == 2 && s.sed == 0);
        // With Y=500 and y0=-200 the divisor is 500, so each value is scaled by 0.2.
        const double divisor = plain ? Y : (by_max ? std::fabs(Y) : std::fabs(y0));
        if (divisor == 0) {
            relative = false;  // nothing to take a percentage of: draw the values as they are
        } else {
            const double f = 100.0 / divisor;
            for (int i = 0; i < count; ++i)
                y[i] = static_cast<float>(y[i] * f);
        }
    }
    YRange range;
    if (relative) {
        if (r.global_y_scale == 1) {
            if (zero_based)
                range = {0, 100};
            else if (by_max)
                range = {100 * y0 / Y, 100};
            else
                range = {-100, -100 * Y / y0};
        } else {
            if (zero_based)
                range = {0, 100 * L / Y};
            else if (by_max)
                range = {100 * l / Y, 100 * L / Y};
            else
                range = {-100 * l / y0, -100 * L / y0};
        }
    } else {
        // Unscaled views use the global or local extremes as they stand, with 0 as the floor when
        // zero-based.
        if (r.global_y_scale == 1)
            range = {zero_based ? 0.0 : y0, Y};
        else
            range = {zero_based ? 0.0 : l, L};
    }
    // An empty, reversed or non-finite range falls back to -1..1.
    if (!(range.low < range.high) || !std::isfinite(range.low) || !std::isfinite(range.high))
        range = {-1, 1};
    return range;
}

void zoom_to_range(DataRecord* r, double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    const ScanParams& s = r->spectrum;
    // The previous range is saved before any change, so zoom_last can return to it.
    r->prev_min = r->x_min;
    r->prev_max = r->x_max;
    r->pan_offset = 0;
    switch (r->axis_mode) {
    case AXIS_POINT:
    case AXIS_TIME:
    case AXIS_FREQUENCY:
        r->x_min = axis_value_to_point(lo, r->axis_mode, s);
        r->x_max = axis_value_to_point(hi, r->axis_mode, s);
        break;
    case AXIS_MASS:  // m/z falls as the index rises
        r->x_min = axis_value_to_point(hi, AXIS_MASS, s);
        r->x_max = axis_value_to_point(lo, AXIS_MASS, s);
        break;
    case AXIS_CHROMATOGRAM:
    case AXIS_EXPLICIT_MASS: {
        // Only the points already visible are searched: these views zoom in only.
        const double old_max = r->x_max;
        const long size = static_cast<long>(s.x_axis.size());
        // Scans only from the current x_min up to the old x_max. x_min ends on the last point
        // whose axis value is at most lo, and x_max one past the last at most hi. With an axis of
        // 0,1,2,3, lo=1.5 and hi=2.5 give 1..3; a bound that no point passes keeps its old value.
        for (long k = std::max(0L, to_index(r->x_min)); k < old_max && k < size; ++k) {
            if (lo >= s.x_axis[k])
                r->x_min = static_cast<double>(k);
            if (hi >= s.x_axis[k])
                r->x_max = static_cast<double>(k + 1);
        }
        break;
    }
    case AXIS_PEAKS: {
        const long size = std::min<long>(s.points, static_cast<long>(s.x_axis.size()));
        // Scans the whole peak list and stops at the first value above hi. With an axis of
        // 10,20,30,40, lo=15 and hi=32 give x_min=1 and x_max=3.
        for (long k = 0; k < size; ++k) {
            if (lo >= s.x_axis[k])
                r->x_min = static_cast<double>(k);
            if (s.x_axis[k] > hi)
                break;
            r->x_max = static_cast<double>(k + 1);
        }
        break;
    }
    }
}

void zoom_display(DataRecord* r)
{
    r->prev_min = r->x_min;
    r->prev_max = r->x_max;
    r->x_min = r->home_min;
    r->x_max = r->home_max;
    r->pan_offset = 0;
}

void zoom_last(DataRecord* r)
{
    // A second call swaps the ranges back.
    std::swap(r->x_min, r->prev_min);
    std::swap(r->x_max, r->prev_max);
    r->pan_offset = 0;
}

void zoom_set_current(DataRecord* r)
{
    r->home_min = r->x_min;
    r->home_max = r->x_max;
    r->pan_offset = 0;
    // The new home range is clamped and its extremes recomputed.
    Set_Global_MinMax(r);
}

void zoom_reset(DataRecord* r)
{
    const ScanParams& s = r->spectrum;
    // The range starts at 0 when detect_mode is set or for domains 3 and 4, and at 1 otherwise.
    const bool from_zero = s.detect_mode != 0 || s.domain == 3 || s.domain == 4;
    r->home_min = from_zero ? 0 : 1;
    r->home_max = s.points - 1;
    r->prev_min = r->x_min = r->home_min;
    r->prev_max = r->x_max = r->home_max;
    r->pan_offset = 0;
    // Clamps home_max against the record's points and takes the global extremes; the visible range
    // is clamped by the next Set_Local_MinMax.
    Set_Global_MinMax(r);
}

void reset_ranges_after_reload(DataRecord* r)
{
    const double n = r->spectrum.points;
    r->home_min = r->prev_min = r->x_min = 1;
    // home_max is clamped to n-1 by Set_Global_MinMax, while x_max and prev_max keep n until
    // Set_Local_MinMax clamps the visible end.
    r->home_max = r->prev_max = r->x_max = n;
    Set_Global_MinMax(r);
}

AxisItemResult apply_axis_item(DataRecord* r, int item, double highmass)
{
    AxisItemResult out;
    ScanParams& s = r->spectrum;
    // Reset before the item is checked, so a refused item also clears the pan.
    r->pan_offset = 0;
    const int dom = s.domain;
    // Returns the result with accepted still false, carrying the refusal message.
    auto refuse = [&](const char* title, const char* text) {
        out.title = title;
        out.text = text;
        return out;
    };
    switch (item) {
    case PLOTMENU_ATTRIBUTES_XAXIS_TIME:
        if (dom != 0 && dom != 3)
            return refuse("Plotting Error", "TIME not allowed for Frequency Domain Data");
        // A stick spectrum (domain 3) switches to domain 0 and asks for its scan to be read again.
        // The next m/z view then applies the HIGHMASS limit once more.
        if (dom == 3) {
            r->first_mass_view = 1;
            s.domain = 0;
            out.reload_scan = true;
        }
        r->axis_mode = AXIS_TIME;
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_POINT: r->axis_mode = AXIS_POINT; break;
    case PLOTMENU_ATTRIBUTES_XAXIS_MZ:
        if (dom != 1 && dom != 2 && dom != 5)
            return refuse("Analyzer Error", "M/Z not allowed for Current Data");
        if (dom == 5) {
            r->axis_mode = AXIS_EXPLICIT_MASS;
        } else {
            r->axis_mode = AXIS_MASS;
            s.domain = 2;
            if (r->first_mass_view) {
                r->first_mass_view = 0;
                const double p = SMass_toPt(highmass, s);
                // The limit applies only when HIGHMASS is positive and its point lies below
                // home_max. It moves home, previous and visible starts together, then recomputes
                // the global extremes.
                if (highmass > 0 && p < r->home_max) {
                    r->home_min = r->prev_min = r->x_min = p;
                    Set_Global_MinMax(r);
                }
            }
        }
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY:
        if (dom != 1 && dom != 2)
            return refuse("Analyzer Error", "FREQUENCY not allowed for Current Data");
        r->axis_mode = AXIS_FREQUENCY;
        s.domain = 1;
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST:
        if (dom != 3)
            return refuse("Analyzer Error", "PEAKS not allowed for TIME DOMAIN Data");
        r->axis_mode = AXIS_PEAKS;
        break;
    case PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH:
        if (dom != 4)
            return refuse("Analyzer Error", "CHROMATOGRAPH not allowed for Current Data");
        r->axis_mode = AXIS_CHROMATOGRAM;
        break;
    // An unknown item is neither accepted nor refused with a message.
    default: return out;
    }
    out.accepted = true;
    return out;
}
