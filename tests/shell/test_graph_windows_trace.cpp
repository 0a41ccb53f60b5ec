#include "shell/display_trace.h"

#include "datafiles/conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A record of n points shown over the whole range, as a freshly opened window shows it.
DataRecord make_record(int n, int domain = domain_transient)
{
    DataRecord r;
    Set_Default_Parameters(&r.spectrum);
    r.spectrum.points = n;
    r.spectrum.domain = domain;
    r.spectrum.data.resize(n);
    for (int i = 0; i < n; ++i)
        r.spectrum.data[i] = static_cast<float>(std::sin(i * 0.01));
    r.home_min = r.prev_min = r.x_min = 1;
    r.home_max = r.prev_max = r.x_max = n - 1;
    r.axis_mode = domain == domain_transient ? AXIS_TIME : AXIS_MASS;
    Set_Global_MinMax(&r);
    return r;
}

double mass_topt(double mz, const ScanParams& s)
{
    double p = 0;
    Mass_topt(&mz, &p, 1, s);
    return p;
}

// Noise with spikes on and beside the 64-sample block boundaries, where summaries go wrong.
std::vector<float> spiky(long n)
{
    std::vector<float> v(n);
    unsigned state = 12345;
    for (long i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        v[i] = static_cast<float>((state >> 8) % 1000) / 10.0f;
    }
    for (long i = 64 * 7; i + 1 < n; i += 64 * 37 + 1) {
        v[i] = 500.0f + static_cast<float>(i % 97);
        v[i - 1] = -500.0f - static_cast<float>(i % 89);
    }
    return v;
}

// The pixel edges of a reduced view in sample positions, left to right on screen: a time or
// point view and the frequency view split the range into equal widths; the m/z view splits it
// into equal m/z widths, so its edges are those masses' positions (falling, as m/z falls with
// the position).
std::vector<double> pixel_edges(const DataRecord& r, int width)
{
    const bool by_screen = r.axis_mode == AXIS_POINT || r.axis_mode == AXIS_TIME;
    const int pixels = by_screen ? width : kSpectrumColumns;
    std::vector<double> edges(static_cast<size_t>(pixels) + 1);
    if (r.axis_mode == AXIS_MASS) {
        const ScanParams& s = r.spectrum;
        const double m_low = SPt_tomass(r.x_max, s), m_high = SPt_tomass(r.x_min, s);
        for (int j = 0; j <= pixels; ++j)
            edges[j] = mass_topt(m_low + j * ((m_high - m_low) / pixels), s);
        return edges;
    }
    const double step = (r.x_max - r.x_min + 1) / pixels;
    for (int j = 0; j <= pixels; ++j)
        edges[j] = r.x_min + j * step;
    return edges;
}

// Does sample i, which spans the positions [i, i + 1), belong to the pixel between positions
// `from` and `to` (from < to)? On a time, point or frequency view a sample belongs to the one
// pixel its end falls in, (from, to]; on the m/z view to every pixel it touches, [from, to].
bool in_pixel(int axis_mode, long i, double from, double to)
{
    const double start = static_cast<double>(i), end = start + 1;
    if (axis_mode == AXIS_MASS)
        return start <= to && end > from;
    return end > from && end <= to;
}

// The smallest and the largest sample of every pixel, in trace order: each pixel looks at the
// samples around its edges and takes those that belong to it.
std::vector<float> pixel_extremes(const DataRecord& r, int width)
{
    const std::vector<float>& d = r.spectrum.data;
    const long size = static_cast<long>(d.size());
    const std::vector<double> edges = pixel_edges(r, width);
    std::vector<float> y;
    for (size_t j = 0; j + 1 < edges.size(); ++j) {
        const double from = std::min(edges[j], edges[j + 1]);
        const double to = std::max(edges[j], edges[j + 1]);
        float low = INFINITY, high = -INFINITY;
        for (long i = std::max(0L, static_cast<long>(from) - 2);
             i <= std::min(size - 1, static_cast<long>(to) + 2); ++i)
            if (in_pixel(r.axis_mode, i, from, to)) {
                low = std::min(low, d[i]);
                high = std::max(high, d[i]);
            }
        y.push_back(low);
        y.push_back(high);
    }
    return y;
}

}  // namespace

// Each column holds the extremes of the samples of its pixel, in every reduced view, over whole,
// zoomed and block-unaligned ranges, just above the reduction threshold too; and the visible
// extremes are those of a plain scan of the range.
TEST(DisplayTrace, ColumnsMatchAColumnByColumnScan)
{
    struct Case {
        const char* what;
        long points;
        double x_min, x_max;
        int width;
    };
    const Case cases[] = {
        {"whole", 150001, 1000, 149999, 800},
        {"zoomed", 150001, 12345, 12345 + 70000, 800},
        {"unaligned ends", 131072 + 37, 1063, 131072 + 37 - 70, 1601},
        {"one block per column", 150001, 20001, 20001 + 64 * 1601 + 5, 1601},
        {"just above the threshold", 150001, 5001, 5001 + 4000, 1000},
    };
    // Spikes catch a wrong block; ramps put every column's extremes on its two end samples.
    enum Data { spikes, rising, falling };
    for (const Case& c : cases)
        for (Data data : {spikes, rising, falling}) {
            DataRecord r = make_record(static_cast<int>(c.points), domain_frequency_mz);
            r.spectrum.data = spiky(c.points);
            if (data != spikes)
                for (long i = 0; i < c.points; ++i)
                    r.spectrum.data[i] = static_cast<float>(data == rising ? i : c.points - i);
            for (int mode : {AXIS_POINT, AXIS_TIME, AXIS_FREQUENCY, AXIS_MASS}) {
                r.axis_mode = mode;
                r.spectrum.domain = mode == AXIS_FREQUENCY ? 1 : (mode == AXIS_MASS ? 2 : 0);
                r.x_min = c.x_min;
                r.x_max = c.x_max;
                std::vector<double> x;
                std::vector<float> y;
                const int count = build_display_trace(&r, c.width, x, y);
                const std::vector<float> expected = pixel_extremes(r, c.width);
                ASSERT_EQ(count, static_cast<int>(expected.size())) << c.what << ", mode " << mode;
                for (int k = 0; k < count; ++k)
                    ASSERT_EQ(y[k], expected[k])
                        << c.what << ", data " << data << ", mode " << mode << ", value " << k;
                const auto first = r.spectrum.data.begin() + static_cast<long>(r.x_min);
                const auto end = r.spectrum.data.begin() + static_cast<long>(r.x_max) + 1;
                EXPECT_EQ(r.local_y_min, *std::min_element(first, end)) << c.what;
                EXPECT_EQ(r.local_y_max, *std::max_element(first, end)) << c.what;
            }
        }
}

// Inside one scope the reset's extremes, then those of narrower, unaligned, partly uncovered
// and tiny ranges, agree with a plain scan; so do those of data holding a NaN, whose order a
// scan depends on.
TEST(DisplayTrace, ExtremesInsideAScopeMatchAPlainScan)
{
    const long n = 200003;
    enum Data { spikes, rising, falling, with_nan };
    for (Data data : {spikes, rising, falling, with_nan}) {
        DataRecord r = make_record(static_cast<int>(n), domain_frequency_mz);
        r.spectrum.data = spiky(n);
        if (data == rising || data == falling)
            for (long i = 0; i < n; ++i)
                r.spectrum.data[i] = static_cast<float>(data == rising ? i : n - i);
        if (data == with_nan)
            r.spectrum.data[70001] = NAN;
        const float* d = r.spectrum.data.data();
        float lo = 0, hi = 0;
        ExtremesScope scope;
        r.home_min = 100;
        r.home_max = n - 100;
        Set_Global_MinMax(&r);
        min_max_span(d, 100, n - 100, &lo, &hi);
        EXPECT_EQ(r.y_min, lo) << data;
        EXPECT_EQ(r.y_max, hi) << data;
        const long ranges[][2] = {{1, n - 2},       {1000, 150000}, {63, 64 * 900 + 1},
                                  {64, 64 * 3 - 1}, {70000, 70002}, {5, 64 * 2000 + 63},
                                  {20, 20},         {99, n - 99}};
        for (const auto& range : ranges) {
            r.x_min = static_cast<double>(range[0]);
            r.x_max = static_cast<double>(range[1]);
            Set_Local_MinMax(&r);
            min_max_span(d, range[0], range[1], &lo, &hi);
            EXPECT_EQ(r.local_y_min, lo) << range[0] << " .. " << range[1] << " data " << data;
            EXPECT_EQ(r.local_y_max, hi) << range[0] << " .. " << range[1] << " data " << data;
        }
    }
}

// A profile spectrum with its own m/z axis is reduced to 2000 columns equally wide in m/z: each
// column runs from the axis value at its first sample to the one at its last and holds their
// extremes, spikes and gaps included; a range of 4000 samples or fewer is drawn point by point,
// and an axis out of order still gives columns over every visible sample.
TEST(DisplayTrace, OwnAxisSpectraAreReducedLikeMzViews)
{
    const int n = 120001;
    DataRecord r = make_record(n, domain_explicit_mz);
    r.axis_mode = AXIS_EXPLICIT_MASS;
    r.spectrum.data = spiky(n);
    r.spectrum.x_axis.resize(n);
    double mz = 200;
    for (int i = 0; i < n; ++i) {
        mz += 0.001 * (1 + i / 40000.0) + (i == 60000 ? 50.0 : 0.0);  // widening, with a gap
        r.spectrum.x_axis[i] = mz;
    }
    const std::vector<double>& axis = r.spectrum.x_axis;
    const std::vector<float>& d = r.spectrum.data;
    std::vector<double> x;
    std::vector<float> y;
    for (double lo : {0.0, 777.0}) {
        r.x_min = lo;
        r.x_max = n - 1;
        ASSERT_EQ(build_display_trace(&r, 800, x, y), 4000);
        const long s0 = static_cast<long>(r.x_min), last = static_cast<long>(r.x_max);
        EXPECT_EQ(x.front(), axis[s0]);
        EXPECT_EQ(x.back(), axis[last]);
        EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));
        const double step = (axis[last] - axis[s0]) / 2000;
        for (int j = 0; j < 2000; ++j) {
            const long a = std::lower_bound(axis.begin(), axis.end(), x[2 * j]) - axis.begin();
            const long b = std::lower_bound(axis.begin(), axis.end(), x[2 * j + 1]) - axis.begin();
            ASSERT_EQ(y[2 * j], *std::min_element(d.begin() + a, d.begin() + b + 1)) << j;
            ASSERT_EQ(y[2 * j + 1], *std::max_element(d.begin() + a, d.begin() + b + 1)) << j;
            // The column starts at the first sample of its m/z band (or where the last ended).
            if (j > 0 && b > a)
                ASSERT_LT(axis[b - 1], axis[s0] + (j + 1) * step + 1e-9) << j;
        }
        EXPECT_EQ(*std::max_element(y.begin(), y.end()),
                  *std::max_element(d.begin() + s0, d.begin() + last + 1));
    }
    r.x_min = 1000;
    r.x_max = 4999;
    ASSERT_EQ(build_display_trace(&r, 800, x, y), 4000);
    EXPECT_EQ(x[0], axis[1000]);
    EXPECT_EQ(y[3999], d[4999]);

    std::reverse(r.spectrum.x_axis.begin(), r.spectrum.x_axis.end());
    r.x_min = 0;
    r.x_max = n - 1;
    ASSERT_EQ(build_display_trace(&r, 800, x, y), 4000);
    EXPECT_EQ(*std::min_element(y.begin(), y.end()), *std::min_element(d.begin(), d.end() - 1));
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), *std::max_element(d.begin(), d.end() - 1));
}

// A 1,048,576-point transient in an 800-pixel graph: 1600 values in point and time views,
// 4000 in m/z and frequency.
TEST(DisplayTrace, ReducedCountsPerView)
{
    DataRecord r = make_record(1 << 20);
    std::vector<double> x;
    std::vector<float> y;
    struct Case {
        int mode;
        int domain;
        int count;
    };
    for (Case c : {Case{AXIS_POINT, 0, 1600}, Case{AXIS_TIME, 0, 1600}, Case{AXIS_MASS, 2, 4000},
                   Case{AXIS_FREQUENCY, 1, 4000}}) {
        r.axis_mode = c.mode;
        r.spectrum.domain = c.domain;
        r.x_min = 1;
        r.x_max = r.spectrum.points - 1;
        EXPECT_EQ(build_display_trace(&r, 800, x, y), c.count) << "mode " << c.mode;
        EXPECT_EQ(x.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(y.size(), static_cast<size_t>(c.count));
    }
    // Time x values are the point's time in ms: 1000 / (2 * bandwidth) per point.
    r.axis_mode = AXIS_TIME;
    r.spectrum.domain = 0;
    build_display_trace(&r, 800, x, y);
    EXPECT_DOUBLE_EQ(x[0], 1 * 1000.0 / (2 * r.spectrum.bandwidth));
    const double step = (r.x_max - r.x_min + 1) / 800.0;
    EXPECT_NEAR(x[2 * 799], (1 + 799 * step) * 1000.0 / (2 * r.spectrum.bandwidth), 1e-9);
}

// Exactly 2W points (4000 in m/z and frequency) are drawn point by point; one more switches
// to columns.
TEST(DisplayTrace, ReductionThreshold)
{
    DataRecord r = make_record(100000, domain_frequency_mz);
    std::vector<double> x;
    std::vector<float> y;
    struct Case {
        int mode;
        int width;
        int limit;
        int reduced;
    };
    for (Case c : {Case{AXIS_POINT, 500, 1000, 1000}, Case{AXIS_MASS, 500, 4000, 4000},
                   Case{AXIS_FREQUENCY, 500, 4000, 4000}}) {
        r.axis_mode = c.mode;
        r.spectrum.domain = c.mode == AXIS_FREQUENCY ? 1 : 2;
        r.x_min = 20000;
        r.x_max = 20000 + c.limit - 1;
        EXPECT_EQ(build_display_trace(&r, c.width, x, y), c.limit);
        EXPECT_EQ(y[0], r.spectrum.data[20000]);
        EXPECT_EQ(y[c.limit - 1], r.spectrum.data[20000 + c.limit - 1]);
        r.x_max += 1;
        EXPECT_EQ(build_display_trace(&r, c.width, x, y), c.reduced) << "mode " << c.mode;
    }
    r.axis_mode = AXIS_POINT;
    r.x_min = 100;
    r.x_max = 1099;
    build_display_trace(&r, 500, x, y);
    EXPECT_EQ(x.front(), 100);
    EXPECT_EQ(x.back(), 1099);
}

// Every column keeps its extremes, up to the right end of a range that does not divide evenly
// into the columns: narrow spikes stay visible, wherever they are.
TEST(DisplayTrace, ColumnsKeepSpikesUpToTheRightEdge)
{
    const int n = 1000003;
    for (int mode : {AXIS_POINT, AXIS_FREQUENCY, AXIS_MASS}) {
        // Point 1 has no sensible m/z under the default law: m/z views start further in.
        const double first = mode == AXIS_MASS ? 1000 : 1;
        for (double spike_at : {first + 1, 500001.0, n - 2.0}) {
            DataRecord r = make_record(n, mode == AXIS_POINT ? 0 : (mode == AXIS_MASS ? 2 : 1));
            r.axis_mode = mode;
            std::fill(r.spectrum.data.begin(), r.spectrum.data.end(), 1.0f);
            r.spectrum.data[static_cast<size_t>(spike_at)] = 50.0f;
            r.spectrum.data[static_cast<size_t>(spike_at) - 1] = -50.0f;
            r.x_min = first;
            r.x_max = n - 2;
            std::vector<double> x;
            std::vector<float> y;
            const int count = build_display_trace(&r, 777, x, y);
            ASSERT_GT(count, 0);
            EXPECT_EQ(*std::max_element(y.begin(), y.begin() + count), 50.0f)
                << "mode " << mode << " spike " << spike_at;
            EXPECT_EQ(*std::min_element(y.begin(), y.begin() + count), -50.0f)
                << "mode " << mode << " spike " << spike_at;
        }
    }
}

// The visible range never reaches the last sample: after Reset the drawn range ends at N - 2.
TEST(DisplayTrace, LastSampleNeverDrawn)
{
    DataRecord r = make_record(1000);
    r.axis_mode = AXIS_POINT;
    r.spectrum.data[999] = 1e6f;
    zoom_reset(&r);
    EXPECT_EQ(r.home_min, 1);
    EXPECT_EQ(r.home_max, 999);
    std::vector<double> x;
    std::vector<float> y;
    const int count = build_display_trace(&r, 800, x, y);
    EXPECT_EQ(count, 998);
    EXPECT_EQ(x.back(), 998);
    EXPECT_EQ(r.x_max, 998);
    EXPECT_LT(r.local_y_max, 1e6f);
    // Ranges beyond either end, reversed or not a number are brought back inside the record.
    r.x_min = 5000;
    r.x_max = NAN;
    build_display_trace(&r, 800, x, y);
    EXPECT_LE(r.x_max, 998);
    r.x_min = -300;
    r.x_max = 40;
    EXPECT_EQ(build_display_trace(&r, 800, x, y), 41);
    EXPECT_EQ(x.front(), 0);
}

// The m/z columns are equally wide in m/z, not in points.
TEST(DisplayTrace, MassColumnsEquallyWideInMz)
{
    DataRecord r = make_record(1 << 20, domain_frequency_mz);
    r.x_min = 100000;  // about 500 m/z
    r.x_max = (1 << 20) - 2;
    std::vector<double> x;
    std::vector<float> y;
    ASSERT_EQ(build_display_trace(&r, 800, x, y), 4000);
    const ScanParams& s = r.spectrum;
    const double m_low = SPt_tomass(r.x_max, s), m_high = SPt_tomass(r.x_min, s);
    const double step = (m_high - m_low) / 2000;
    for (int j = 0; j < 2000; j += 97) {
        const double p = std::floor(mass_topt(m_low + j * step, s));
        const double point_width = std::fabs(SPt_tomass(p, s) - SPt_tomass(p + 1, s));
        EXPECT_NEAR(x[2 * j], m_low + j * step, point_width) << j;
        EXPECT_NEAR(x[2 * j + 1], m_low + (j + 1) * step, 2 * point_width) << j;
        EXPECT_LE(y[2 * j], y[2 * j + 1]);
    }
}

TEST(DisplayTrace, YRanges)
{
    struct Case {
        const char* what;
        int domain, sed, positive, relative, global;
        float y_min, y_max, l_min, l_max;
        double low, high;
    };
    const Case cases[] = {
        {"magnitude, relative global", 2, 0, 1, 1, 1, 0, 200, 10, 50, 0, 100},
        {"magnitude, relative local", 2, 0, 1, 1, 0, 0, 200, 10, 50, 0, 25},
        {"magnitude, absolute local", 2, 0, 1, 0, 0, 0, 200, 10, 50, 0, 50},
        {"transient, absolute global", 0, 0, 1, 0, 1, -30, 200, 10, 50, -30, 200},
        {"transient, absolute local", 0, 0, 1, 0, 0, -30, 200, 10, 50, 10, 50},
        {"absorption, negative larger, global", 2, 1, 1, 1, 1, -400, 200, -100, 50, -100, 50},
        {"absorption, positive larger, global", 2, 1, 1, 1, 1, -100, 200, -100, 50, -50, 100},
        {"absorption, negative larger, local", 2, 1, 1, 1, 0, -400, 200, -100, 40, -25, 10},
        {"flat trace", 0, 0, 1, 0, 1, 3, 3, 3, 3, -1, 1},
        {"flat zero, relative", 1, 0, 1, 1, 1, 0, 0, 0, 0, -1, 1},
    };
    for (const Case& c : cases) {
        DataRecord r;
        r.spectrum.domain = c.domain;
        r.spectrum.sed = c.sed;
        r.spectrum.positive_data = c.positive;
        r.relative_y = c.relative;
        r.global_y_scale = c.global;
        r.y_min = c.y_min;
        r.y_max = c.y_max;
        r.local_y_min = c.l_min;
        r.local_y_max = c.l_max;
        float y[2] = {c.y_min, c.y_max};
        YRange range = scale_plot_values(r, y, 2);
        if (c.low < c.high) {
            EXPECT_DOUBLE_EQ(range.low, c.low) << c.what;
            EXPECT_DOUBLE_EQ(range.high, c.high) << c.what;
        } else {
            EXPECT_EQ(range.low, -1) << c.what;
            EXPECT_EQ(range.high, 1) << c.what;
        }
    }
}

TEST(DisplayTrace, RelativeScaling)
{
    DataRecord r;
    r.relative_y = 1;
    r.global_y_scale = 1;
    // An absorption spectrum whose most negative value is the larger: it plots at -100.
    r.spectrum.domain = 2;
    r.spectrum.sed = 1;
    r.y_min = -400;
    r.y_max = 200;
    float y[3] = {-400, 200, 0};
    scale_plot_values(r, y, 3);
    EXPECT_FLOAT_EQ(y[0], -100);
    EXPECT_FLOAT_EQ(y[1], 50);
    // A magnitude spectrum: percent of the largest value.
    r.spectrum.sed = 0;
    r.y_min = 0;
    r.y_max = 80;
    float m[2] = {80, 20};
    scale_plot_values(r, m, 2);
    EXPECT_FLOAT_EQ(m[0], 100);
    EXPECT_FLOAT_EQ(m[1], 25);
    // Nothing to take a percentage of: the values stay as they are.
    r.y_max = 0;
    float z[2] = {0, 0};
    const YRange range = scale_plot_values(r, z, 2);
    EXPECT_EQ(z[0], 0);
    EXPECT_TRUE(std::isfinite(range.low) && std::isfinite(range.high));
}

TEST(DisplayTrace, AxisItemsAcceptOrRefuseByDomain)
{
    struct Case {
        int item;
        int domain;
        bool accepted;
        const char* text;
        int mode;
        int new_domain;
    };
    const Case cases[] = {
        {15, 0, true, "", AXIS_TIME, 0},
        {15, 1, false, "TIME not allowed for Frequency Domain Data", 0, 1},
        {15, 2, false, "TIME not allowed for Frequency Domain Data", 0, 2},
        {16, 4, true, "", AXIS_POINT, 4},
        {17, 0, false, "M/Z not allowed for Current Data", 0, 0},
        {17, 1, true, "", AXIS_MASS, 2},
        {17, 5, true, "", AXIS_EXPLICIT_MASS, 5},
        {18, 0, false, "FREQUENCY not allowed for Current Data", 0, 0},
        {18, 2, true, "", AXIS_FREQUENCY, 1},
        {19, 0, false, "PEAKS not allowed for TIME DOMAIN Data", 0, 0},
        {19, 3, true, "", AXIS_PEAKS, 3},
        {20, 2, false, "CHROMATOGRAPH not allowed for Current Data", 0, 2},
        {20, 4, true, "", AXIS_CHROMATOGRAM, 4},
    };
    for (const Case& c : cases) {
        DataRecord r = make_record(1000, c.domain);
        r.axis_mode = AXIS_POINT;
        r.pan_offset = 12;
        r.x_min = 10;
        r.x_max = 20;
        const AxisItemResult res = apply_axis_item(&r, c.item, 0);
        EXPECT_EQ(res.accepted, c.accepted) << c.item << " on " << c.domain;
        EXPECT_EQ(res.text, c.text);
        EXPECT_EQ(r.pan_offset, 0);
        EXPECT_EQ(r.spectrum.domain, c.new_domain);
        EXPECT_EQ(r.axis_mode, c.accepted ? c.mode : AXIS_POINT);
        EXPECT_EQ(r.x_min, 10);
        EXPECT_EQ(r.x_max, 20);
    }
    DataRecord stick = make_record(1000, domain_stick_list);
    const AxisItemResult res = apply_axis_item(&stick, 15, 0);
    EXPECT_TRUE(res.accepted);
    EXPECT_TRUE(res.reload_scan);
    EXPECT_EQ(stick.spectrum.domain, 0);
}

// The first m/z view starts the home range at the point of HIGHMASS; later views leave it.
TEST(DisplayTrace, HighmassOnFirstMassView)
{
    DataRecord r = make_record(1 << 16, domain_frequency);
    r.first_mass_view = 1;
    ASSERT_TRUE(apply_axis_item(&r, 17, 3000).accepted);
    const double p = SMass_toPt(3000, r.spectrum);
    EXPECT_EQ(r.first_mass_view, 0);
    EXPECT_DOUBLE_EQ(r.home_min, p);
    EXPECT_DOUBLE_EQ(r.x_min, p);
    EXPECT_DOUBLE_EQ(r.prev_min, p);
    EXPECT_NEAR(SPt_tomass(r.home_min, r.spectrum), 3000, 1e-6);
    r.x_min = r.home_min = 1;
    ASSERT_TRUE(apply_axis_item(&r, 18, 3000).accepted);
    ASSERT_TRUE(apply_axis_item(&r, 17, 3000).accepted);
    EXPECT_EQ(r.home_min, 1);
    EXPECT_EQ(r.x_min, 1);
}

TEST(DisplayTrace, ZoomToRangeByAxis)
{
    DataRecord r = make_record(1 << 16, domain_frequency_mz);
    const ScanParams& s = r.spectrum;
    r.x_min = 1;
    r.x_max = 65000;
    r.pan_offset = 3;

    r.axis_mode = AXIS_POINT;
    zoom_to_range(&r, 900, 100);
    EXPECT_EQ(r.x_min, 100);
    EXPECT_EQ(r.x_max, 900);
    EXPECT_EQ(r.prev_min, 1);
    EXPECT_EQ(r.prev_max, 65000);
    EXPECT_EQ(r.pan_offset, 0);

    r.axis_mode = AXIS_TIME;
    zoom_to_range(&r, 1.0, 2.0);  // ms
    EXPECT_DOUBLE_EQ(r.x_min, 2 * s.bandwidth / 1000);
    EXPECT_DOUBLE_EQ(r.x_max, 4 * s.bandwidth / 1000);

    r.axis_mode = AXIS_MASS;
    zoom_to_range(&r, 500, 400);
    EXPECT_NEAR(SPt_tomass(r.x_min, s), 500, 1e-6);  // high m/z at the low index
    EXPECT_NEAR(SPt_tomass(r.x_max, s), 400, 1e-6);

    r.axis_mode = AXIS_FREQUENCY;
    zoom_to_range(&r, 100, 200);  // kHz
    EXPECT_NEAR(r.x_min, 100000 / (s.bandwidth / s.points), 1e-6);
    EXPECT_NEAR(r.x_max, 200000 / (s.bandwidth / s.points), 1e-6);

    // Last returns by swapping; Display goes home.
    zoom_display(&r);
    EXPECT_EQ(r.x_min, r.home_min);
    EXPECT_EQ(r.x_max, r.home_max);
    EXPECT_NEAR(r.prev_min, 100000 / (s.bandwidth / s.points), 1e-6);
}

TEST(DisplayTrace, ZoomOnExplicitAxes)
{
    DataRecord r = make_record(10, domain_stick_list);
    r.spectrum.x_axis = {100, 110, 120, 130, 140, 150, 160, 170, 180, 190};
    r.axis_mode = AXIS_PEAKS;
    zoom_to_range(&r, 125, 161);
    EXPECT_EQ(r.x_min, 2);
    EXPECT_EQ(r.x_max, 7);

    // Chromatogram: only the points already visible are searched.
    r.spectrum.domain = domain_chromatogram;
    r.axis_mode = AXIS_CHROMATOGRAM;
    r.x_min = 3;
    r.x_max = 6;
    zoom_to_range(&r, 100, 190);
    EXPECT_EQ(r.x_min, 3);
    EXPECT_EQ(r.x_max, 6);
}

TEST(DisplayTrace, ResetStartsAtZeroForHeterodyneStickAndChromatogram)
{
    struct Case {
        int detect;
        int domain;
        double h0;
    };
    for (Case c : {Case{0, 0, 1}, Case{0, 2, 1}, Case{1, 0, 0}, Case{2, 1, 0}, Case{0, 3, 0},
                   Case{0, 4, 0}}) {
        DataRecord r = make_record(500, c.domain);
        r.spectrum.detect_mode = c.detect;
        r.x_min = 40;
        r.x_max = 50;
        r.pan_offset = 9;
        zoom_reset(&r);
        EXPECT_EQ(r.x_min, c.h0) << c.detect << "/" << c.domain;
        EXPECT_EQ(r.prev_min, c.h0);
        EXPECT_EQ(r.home_max, 499);
        EXPECT_EQ(r.x_max, 499);
        EXPECT_EQ(r.prev_max, 499);
        EXPECT_EQ(r.pan_offset, 0);
    }
}
