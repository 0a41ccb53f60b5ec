// The smoothed-slope segment scan that every peak search runs, its parabola centroid and the
// half-height walks. The searches differ only in what they hand it: the span, how close to the
// span end the width test stops, and what they do once a segment's apex is known (a windowed
// search changes its limits there).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "peaks/peak_search.h"

namespace peak_scan_detail {

// The limits an apex and a segment's top are tested against; a search may change them while
// the scan runs.
struct ScanLimits {
    double peak = 0;
    double top = 0;
};

inline double smoothed_point(const float* y, int j)
{
    return 0.25 * y[j] + 0.5 * y[j + 1] + 0.25 * y[j + 2];
}

// Which value of a segment's top is held against the peak limit.
enum class TopTest {
    maximum,  // the segment's maximum: the rise's top t (0 for a segment that never rose) unless
              // a point of the segment is higher
    point,    // the apex point's own value
};

// A segment's apex that passed: its point, the segment's maximum and the parabola
// c0 + c1*x + c2*x^2 through the apex (x = 0) and its two neighbours.
struct SegmentPeak {
    int v;
    double top;
    double c0, c1, c2;
};

// The apex of a segment a..b whose rise stopped at j with top t: the rise's stop point unless a
// later or earlier point is strictly higher. Taken when it lies on neither barred point, its
// value (by `test`) is above `limit` and it is a maximum of its three-point parabola.
inline __attribute__((always_inline)) bool segment_peak(const float* y, int a, int b, int j,
                                                        double t, double limit, int barred1,
                                                        int barred2, TopTest test,
                                                        SegmentPeak* peak)
{
    int v = j;
    double top = t;
    for (int i = a; i <= b; ++i)
        if (y[i] > top) {
            top = y[i];
            v = i;
        }
    const double tested = test == TopTest::maximum ? top : static_cast<double>(y[v]);
    if (!(tested > limit && v != barred1 && v != barred2))
        return false;
    // The least-squares parabola through three points is the one through them.
    const double ym = y[v - 1], y0 = y[v], yp = y[v + 1];
    const double c2 = (yp + ym) / 2.0 - y0;
    if (!(c2 < 0))
        return false;
    *peak = {v, top, y0, (yp - ym) / 2.0, c2};
    return true;
}

// The apex of an examined segment a..b whose rise stopped at j with top t (segment_peak, the
// span's ends barred), handed to on_apex when it passes.
template <class OnApex>
inline void segment_apex(const float* y, int a, int b, int j, double t, int s, int e,
                         double peak_limit, OnApex&& on_apex)
{
    SegmentPeak p;
    if (segment_peak(y, a, b, j, t, peak_limit, s, e, TopTest::maximum, &p))
        on_apex(ScanApex{p.v, a, p.c0, p.c1, p.c2, t, p.top, b});
}

// One segment of the scan over points s..e-1 (reading up to y[e+1]), starting at point a. A
// segment whose valley lies `tail` or more points before e is skipped when it is narrower than
// min_width or its top stays below the top limit. `found(b)` is told of an examined segment's
// valley b once its apex is known, before the apex is tested; `on_apex` gets an accepted apex.
// Returns false when the scan ends inside the segment, else the next segment's start (the
// valley) is in *next. What a segment gives depends on a, s, e and the limits alone.
template <class Found, class OnApex>
bool scan_segment(const float* y, int a, int s, int e, double min_width, int tail,
                  ScanLimits& limits, Found&& found, OnApex&& on_apex, int* next)
{
    auto S = [y](int j) { return smoothed_point(y, j); };
    // Rise.
    int j = a;
    double t = 0;
    while (j < e && S(j) > t) {
        t = y[j + 1];
        ++j;
    }
    if (j >= e)
        return false;
    // Fall.
    int k = j;
    while (k + 1 < e && S(k) > S(k + 1))
        ++k;
    const int b = k + 1;
    const bool skip = b < e - tail && (b - a + 1 < min_width || t < limits.top);
    if (!skip) {
        found(b);
        segment_apex(y, a, b, j, t, s, e, limits.peak, on_apex);
    }
    *next = b;
    return true;
}

// Scans y over points s..e-1, segment after segment (see scan_segment).
template <class Found, class OnApex>
void peak_scan(const float* y, int s, int e, double min_width, int tail, ScanLimits& limits,
               Found&& found, OnApex&& on_apex)
{
    for (int a = s;;)
        if (!scan_segment(y, a, s, e, min_width, tail, limits, found, on_apex, &a) || a >= e)
            return;
}

// The scan with fixed limits, the width test stopping 3 points before the span end.
template <class OnApex>
void peak_scan(const float* y, int s, int e, double min_width, double peak_limit, double top_limit,
               OnApex&& on_apex)
{
    ScanLimits limits{peak_limit, top_limit};
    peak_scan(
        y, s, e, min_width, 3, limits, [](int) {}, on_apex);
}

// The scan's tests at every point of [begin, end), as bits, so that a segment's rise and fall are
// found a word at a time: positive bit j is S(j) > 0 (the rise's first test), rise bit j is
// S(j) > y[j] (j < e), fall bit k is S(k) > S(k+1) (k + 1 < e), S the smoothing of
// scan_segment. The same values as scan_segment's own tests (the products by 0.25 and 0.5 are
// exact, so only the two sums round, in the same order). Outside [begin, end) the tests are
// made point by point.
struct ScanMasks {
    int begin = 0;
    int end = 0;
    std::vector<uint64_t> positive, rise, fall;
};

// The masks of points begin .. min(end, e) - 1 of a scan over s..e-1 (y readable to y[e+1]).
inline void build_scan_masks(const float* y, int e, int begin, int end, ScanMasks* m)
{
    end = std::max(begin, std::min(end, e));
    m->begin = begin;
    m->end = end;
    const size_t words = (static_cast<size_t>(end - begin) + 63) / 64;
    m->positive.resize(words);
    m->rise.resize(words);
    m->fall.resize(words);
    for (size_t w = 0; w < words; ++w) {
        const int base = begin + static_cast<int>(64 * w);
        const int count = std::min(64, end - base);
        // S of the word's points and of the one after it when a fall test needs it.
        const int smooth = base + count < e ? count + 1 : count;
        double sv[66];
        for (int i = 0; i < smooth; ++i)
            sv[i] = smoothed_point(y, base + i);
        uint64_t p = 0, r = 0, f = 0;
        if (smooth == 65) {
            // Whole words, the common case: two points at a time.
#if defined(__SSE2__)
            const __m128d zero = _mm_setzero_pd();
            for (int i = 0; i < 64; i += 2) {
                const __m128d here = _mm_loadu_pd(sv + i), after = _mm_loadu_pd(sv + i + 1);
                double points[2] = {y[base + i], y[base + i + 1]};
                const __m128d own = _mm_loadu_pd(points);
                p |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(here, zero))) << i;
                r |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(here, own))) << i;
                f |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(here, after))) << i;
            }
#else
            for (int i = 0; i < 64; ++i) {
                p |= static_cast<uint64_t>(sv[i] > 0) << i;
                r |= static_cast<uint64_t>(sv[i] > y[base + i]) << i;
                f |= static_cast<uint64_t>(sv[i] > sv[i + 1]) << i;
            }
#endif
        } else {
            const int falls = std::min(count, e - 1 - base);
            for (int i = 0; i < count; ++i) {
                p |= static_cast<uint64_t>(sv[i] > 0) << i;
                r |= static_cast<uint64_t>(sv[i] > y[base + i]) << i;
                if (i < falls)
                    f |= static_cast<uint64_t>(sv[i] > sv[i + 1]) << i;
            }
        }
        m->positive[w] = p;
        m->rise[w] = r;
        m->fall[w] = f;
    }
}

inline bool mask_bit(const ScanMasks& m, const std::vector<uint64_t>& bits, int p)
{
    const auto off = static_cast<size_t>(p - m.begin);
    return (bits[off / 64] >> (off % 64)) & 1;
}

// The first point p >= from (from inside the masks) whose bit in `bits` is clear, or m.end when
// all are set up to there.
inline int first_clear(const ScanMasks& m, const std::vector<uint64_t>& bits, int from)
{
    int p = from;
    while (p < m.end) {
        const auto off = static_cast<size_t>(p - m.begin);
        const uint64_t clear = ~bits[off / 64] >> (off % 64);
        if (clear != 0)
            return std::min(m.end, p + __builtin_ctzll(clear));
        p += 64 - static_cast<int>(off % 64);
    }
    return m.end;
}

// scan_segment with its tests read from the masks where they reach: the same segments and
// apexes.
template <class OnApex>
bool scan_segment_masked(const float* y, int a, int s, int e, double min_width, int tail,
                         const ScanLimits& limits, const ScanMasks& m, OnApex&& on_apex, int* next)
{
    auto S = [y](int j) { return smoothed_point(y, j); };
    // Rise: the first step against 0, then against the point itself.
    int j = a;
    double t = 0;
    const bool inside = a >= m.begin && a < m.end;
    if (inside ? mask_bit(m, m.positive, a) : a < e && S(a) > t) {
        ++j;
        if (j < m.end)
            j = first_clear(m, m.rise, j);
        if (j >= m.end)
            while (j < e && S(j) > y[j])
                ++j;
        t = y[j];
    }
    if (j >= e)
        return false;
    // Fall.
    int k = j;
    if (k >= m.begin && k < m.end)
        k = first_clear(m, m.fall, k);
    if (k >= m.end || k < m.begin)
        while (k + 1 < e && S(k) > S(k + 1))
            ++k;
    const int b = k + 1;
    // Bitwise, not short-circuit: narrow and wide segments alternate unpredictably.
    const bool skip = (b < e - tail) & ((b - a + 1 < min_width) | (t < limits.top));
    if (!skip)
        segment_apex(y, a, b, j, t, s, e, limits.peak, on_apex);
    *next = b;
    return true;
}

// peak_scan with fixed limits (the width test stopping 3 points before e) over masks of the
// whole span: the same apexes in the same order.
template <class OnApex>
void masked_peak_scan(const float* y, int s, int e, double min_width, double peak_limit,
                      double top_limit, OnApex&& on_apex)
{
    const ScanLimits limits{peak_limit, top_limit};
    ScanMasks m;
    build_scan_masks(y, e, s, e, &m);
    for (int a = s;;)
        if (!scan_segment_masked(y, a, s, e, min_width, 3, limits, m, on_apex, &a) || a >= e)
            return;
}

// A scan with fixed limits cut into pieces that run apart. Each piece scans the segments that
// start inside it as if one started at its first point; the join then follows the one true scan
// from s, and where a piece met the true segment start too, everything the piece found from that
// start on is the scan's own (a segment depends on its start alone). Its first segments before
// that are the join's to scan: one or two at most, unless the data are pathological, and then
// the join is simply the whole scan.
struct ScanPiece {
    int begin = 0;  // the segments starting in begin..end-1
    int end = 0;
    std::vector<int> starts;  // the first segment starts the piece met (kept_starts at most)
    bool ended = false;       // the scan ended inside the piece
    int exit = 0;             // else the first segment start at or past `end`
};
inline constexpr size_t kept_starts = 64;

// The masks a piece's scan reads: its own points and a few beyond, where its last segment may
// reach.
inline void build_piece_masks(const float* y, int e, const ScanPiece& piece, ScanMasks* masks)
{
    build_scan_masks(y, e, piece.begin, piece.end + 256, masks);
}

// Scans one piece with the width test stopping 3 points before e, over the masks of
// build_piece_masks; `on_apex` gets every accepted apex (its `a` is its segment's start).
template <class OnApex>
void scan_piece(const float* y, int s, int e, double min_width, double peak_limit, double top_limit,
                const ScanMasks& masks, ScanPiece& piece, OnApex&& on_apex)
{
    const ScanLimits limits{peak_limit, top_limit};
    piece.starts.clear();
    int a = piece.begin;
    for (;;) {
        if (piece.starts.size() < kept_starts)
            piece.starts.push_back(a);
        if (!scan_segment_masked(y, a, s, e, min_width, 3, limits, masks, on_apex, &a) || a >= e) {
            piece.ended = true;
            return;
        }
        if (a >= piece.end) {
            piece.exit = a;
            return;
        }
    }
}

// Joins pieces that cover s..e-1 in order into the scan of peak_scan(y, s, e, ...): `take(k, a)`
// is to hand on piece k's apexes whose segment starts at a or later; `on_apex` gets those of
// the segments scanned here, in between.
template <class Take, class OnApex>
void join_pieces(const float* y, int s, int e, double min_width, double peak_limit,
                 double top_limit, const std::vector<ScanPiece>& pieces, Take&& take,
                 OnApex&& on_apex)
{
    ScanLimits limits{peak_limit, top_limit};
    int a = s;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const ScanPiece& p = pieces[k];
        while (a < p.end) {
            if (std::binary_search(p.starts.begin(), p.starts.end(), a)) {
                take(k, a);
                if (p.ended)
                    return;
                a = p.exit;
                break;
            }
            if (!scan_segment(
                    y, a, s, e, min_width, 3, limits, [](int) {}, on_apex, &a) ||
                a >= e)
                return;
        }
    }
}

// Crossing of level L between points i-1 and i by linear interpolation.
inline double crossing(const float* y, int i, double L)
{
    const double d = static_cast<double>(y[i - 1]) - y[i];
    if (d == 0)
        return i;
    return (L - ((i - 1) * d + y[i - 1])) / (-d);
}

struct Centroid {
    double offset;    // E: the parabola's top relative to the apex point
    double position;  // in the scanned array's own indices
    float height;
};

inline Centroid centroid_of(const ScanApex& ap)
{
    const double E = -ap.c1 / (2.0 * ap.c2);
    return {E, ap.v + E, static_cast<float>(ap.c0 + ap.c1 * E + ap.c2 * E * E)};
}

// Where a half-height walk starts.
enum class HalfHeightFrom {
    apex,           // outward from the apex while above the level (the region searches)
    segment_start,  // from the segment start up to the first point at or above the level, then
                    // on while above it (the single scans, the profiles and the batch searches)
};

// The whole points where a half-height walk of `level` started at `from` stops: on the left the
// first point at or below the level walking down from the apex, or the first at or above it
// walking up from the segment start; on the right the first at or below it walking up from the
// apex or from that left point. No walk goes before 0 nor past `last`.
struct HalfHeightPoints {
    int left;
    int right;
};

inline HalfHeightPoints half_height_points(const float* y, HalfHeightFrom walk, int from, int last,
                                           double level)
{
    HalfHeightPoints h{from, from};
    if (walk == HalfHeightFrom::apex) {
        while (h.left > 0 && y[h.left] > level)
            --h.left;
    } else {
        while (h.left < last && y[h.left] < level)
            ++h.left;
        h.right = h.left;
    }
    while (h.right < last && y[h.right] > level)
        ++h.right;
    return h;
}

// The crossings of `level` by linear interpolation around the points of half_height_points. From
// the apex a point on the level, or one at the walk's end, is its own crossing; from the segment
// start only a walk that stayed at point 0 is.
inline void half_height_crossings(const float* y, HalfHeightFrom walk, int from, int last,
                                  double level, double* left, double* right)
{
    const HalfHeightPoints h = half_height_points(y, walk, from, last, level);
    if (walk == HalfHeightFrom::apex) {
        *left = y[h.left] == level || h.left >= last ? h.left : crossing(y, h.left + 1, level);
        *right = y[h.right] == level || h.right == 0 ? h.right : crossing(y, h.right, level);
    } else {
        *left = h.left > 0 ? crossing(y, h.left, level) : h.left;
        *right = h.right > 0 ? crossing(y, h.right, level) : h.right;
    }
}

// Half-height crossings by the single-scan rules: half the raw apex, walking up from the
// segment start; n readable points.
inline void whole_range_half_height(const float* y, int n, int a, int v, double* left,
                                    double* right)
{
    half_height_crossings(y, HalfHeightFrom::segment_start, a, n - 1, y[v] / 2.0, left, right);
}

}  // namespace peak_scan_detail
