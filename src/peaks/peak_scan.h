// The smoothed-slope segment scan that every peak search runs, its parabola centroid and the
// half-height walk of the single-scan searches. The searches differ only in what they hand it:
// the span, how close to the span end the width test stops, and what they do once a segment's
// apex is known (a windowed search changes its limits there).
#pragma once

#include <algorithm>
#include <vector>

#include "peaks/peak_search.h"

namespace peak_scan_detail {

// The limits an apex and a segment's top are tested against; a search may change them while
// the scan runs.
struct ScanLimits {
    double peak = 0;
    double top = 0;
};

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
    auto S = [y](int j) { return 0.25 * y[j] + 0.5 * y[j + 1] + 0.25 * y[j + 2]; };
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
        // Apex: the rise's stop point unless a later or earlier point is strictly higher.
        int v = j;
        double top = t;
        for (int i = a; i <= b; ++i)
            if (y[i] > top) {
                top = y[i];
                v = i;
            }
        found(b);
        if (top > limits.peak && v != s && v != e) {
            // The least-squares parabola through three points is the one through them.
            const double ym = y[v - 1], y0 = y[v], yp = y[v + 1];
            const double c0 = y0, c1 = (yp - ym) / 2.0, c2 = (yp + ym) / 2.0 - y0;
            if (c2 < 0)
                on_apex(ScanApex{v, a, c0, c1, c2});
        }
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

// Scans one piece with the width test stopping 3 points before e; `on_apex` gets every accepted
// apex (its `a` is its segment's start).
template <class OnApex>
void scan_piece(const float* y, int s, int e, double min_width, double peak_limit, double top_limit,
                ScanPiece& piece, OnApex&& on_apex)
{
    ScanLimits limits{peak_limit, top_limit};
    piece.starts.clear();
    int a = piece.begin;
    for (;;) {
        if (piece.starts.size() < kept_starts)
            piece.starts.push_back(a);
        if (!scan_segment(
                y, a, s, e, min_width, 3, limits, [](int) {}, on_apex, &a) ||
            a >= e) {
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

// Half-height crossings by the single-scan rules: half the raw apex, walking up from the
// segment start; n readable points.
inline void whole_range_half_height(const float* y, int n, int a, int v, double* left,
                                    double* right)
{
    const double L = y[v] / 2.0;
    int i = a;
    while (i < n - 1 && y[i] < L)
        ++i;
    *left = i > 0 ? crossing(y, i, L) : i;
    int r = i;
    while (r < n - 1 && y[r] > L)
        ++r;
    *right = r > 0 ? crossing(y, r, L) : r;
}

}  // namespace peak_scan_detail
