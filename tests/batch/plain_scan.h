// The batch finders' scan walked point by point, as written out plainly: the reference the finder
// tests hold the fast scan against.
#pragma once

#include <vector>

// A segment past the segment test: its valley (the point after it is where a moving noise
// estimate may be made), the value of its highest point and, where that point lies inside the
// range and its parabola opens downwards, the refined apex.
struct PlainSegment {
    int valley;
    double top;
    bool shaped;
    double apex;
};

inline std::vector<PlainSegment> plain_segments(const std::vector<float>& d, int start, int end,
                                                double min_width, double U)
{
    auto s = [&d](int j) { return 0.25 * d[j] + 0.5 * d[j + 1] + 0.25 * d[j + 2]; };
    std::vector<PlainSegment> out;
    int a = start;
    while (a < end) {
        double E = 0;
        int k = a;
        while (k < end && s(k) > E) {
            E = d[k + 1];
            ++k;
        }
        int v = end;
        if (k < end) {
            int j = k;
            while (j + 1 < end && s(j) > s(j + 1))
                ++j;
            v = j + 1;
        }
        if (v < end - 3 && (v - a + 1 < min_width || E < U)) {
            a = v;
            continue;
        }
        int p = k;
        double top = E;
        for (int i = a; i <= v; ++i)
            if (d[i] > top) {
                top = d[i];
                p = i;
            }
        PlainSegment seg{v, d[p], false, 0};
        if (p != start && p != end) {
            const double ym = d[p - 1], y0 = d[p], yp = d[p + 1];
            const double c1 = (yp - ym) / 2.0;
            const double c2 = (yp + ym) / 2.0 - y0;
            seg.shaped = c2 < 0;
            if (seg.shaped)
                seg.apex = p - c1 / (2 * c2);
        }
        out.push_back(seg);
        a = v;
    }
    return out;
}

// The apex positions a fixed limit T accepts.
inline std::vector<double> plain_scan(const std::vector<float>& d, int start, int end,
                                      double min_width, double T, double U)
{
    std::vector<double> found;
    for (const PlainSegment& seg : plain_segments(d, start, end, min_width, U))
        if (seg.shaped && seg.top > T)
            found.push_back(seg.apex);
    return found;
}
