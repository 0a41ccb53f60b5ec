/*
 * Tests the graph's data reduction and axis labelling. minmax_scan finds y extremes while skipping
 * NaNs, for float and double arrays. reduce_to_columns splits a sorted trace into pixel columns
 * centred at x0 + c·step, each reporting its sample range [first, last) and y extremes; it is
 * checked against plain lower_bound passes. nice_ticks picks round tick positions, and format_tick
 * writes labels in the C format whatever the locale.
 */
#include "platform/ui/graph_axis.h"
#include "platform/ui/graph_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(GraphReduce, MinMaxScanSkipsNaNsAtAnyPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case gives the input, whether any non-NaN value exists and the expected extremes; empty
    // and all-NaN inputs must return false. The long rows place an extreme past the first sixteen
    // elements and at the very end.
    struct Case {
        std::vector<float> v;
        bool ok;
        float lo, hi;
    } cases[] = {
        {{}, false, 0, 0},
        {{nan, nan}, false, 0, 0},
        {{3}, true, 3, 3},
        {{nan, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -2, 16, nan}, true, -2, 16},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
          5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, -1},
         true,
         -1,
         5},
    };
    for (const Case& c : cases) {
        // Both start at 99, outside every case's range, so a scan that reported success without
        // writing them would fail.
        float lo = 99, hi = 99;
        EXPECT_EQ(minmax_scan(c.v.data(), c.v.size(), lo, hi), c.ok);
        if (c.ok) {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
        }
        // The same values widened to double must give the same result through the double overload.
        std::vector<double> d(c.v.begin(), c.v.end());
        double dl = 99, dh = 99;
        EXPECT_EQ(minmax_scan(d.data(), d.size(), dl, dh), c.ok);
        if (c.ok) {
            EXPECT_EQ(dl, c.lo);
            EXPECT_EQ(dh, c.hi);
        }
    }
}

TEST(GraphReduce, ColumnsTakeTheSamplesNearestTheirCentres)
{
    // x = 0 .. 99 one per unit, 11 columns over [0, 100]: centres every 10 units, each column
    // holding x in [c·10 - 5, c·10 + 5).
    std::vector<double> x(100);
    std::vector<float> y(100);
    for (int i = 0; i < 100; ++i)
        x[i] = i, y[i] = float(i % 7);
    y[42] = 100;  // a spike in column 4
    const auto cols = reduce_to_columns(x.data(), y.data(), x.size(), 0.0, 100.0, 11);
    ASSERT_EQ(cols.size(), 11u)
        << "the last column (95 .. 105) holds x = 95 .. 99, the first 0 .. 4";
    EXPECT_EQ(cols[0].first, 0u);
    EXPECT_EQ(cols[0].last, 5u);
    EXPECT_EQ(cols[4].column, 4);
    EXPECT_EQ(cols[4].first, 35u);
    EXPECT_EQ(cols[4].last, 45u);
    // Column 4 holds indices 35 to 44, so its maximum is the spike at 42 and its minimum is y = 0
    // at x = 35, since 35 % 7 == 0.
    EXPECT_EQ(cols[4].y_max, 100.0);
    EXPECT_EQ(cols[4].y_min, 0.0);
    EXPECT_EQ(cols[10].first, 95u);
    EXPECT_EQ(cols[10].last, 100u);
    // The view's columns span [-5, 105), which covers every sample once, so the per-column counts
    // must add up to all 100.
    std::size_t covered = 0;
    for (const auto& c : cols)
        covered += c.last - c.first;
    EXPECT_EQ(covered, 100u);

    // A view inside the data leaves the samples outside it out; empty columns are skipped.
    const auto part = reduce_to_columns(x.data(), y.data(), x.size(), 40.0, 41.0, 11);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].column, 0);
    EXPECT_EQ(part[1].column, 10);
    EXPECT_EQ(part[0].first, 40u);
    EXPECT_EQ(part[1].first, 41u);
    EXPECT_EQ(part[1].y_max, 6.0);
    // With x0 equal to x1 there is no width to split, and no columns come back.
    EXPECT_TRUE(reduce_to_columns(x.data(), y.data(), x.size(), 5.0, 5.0, 11).empty());
}

// Checks the columns against a plain lower_bound pass over the whole trace.
void expect_plain_columns(const std::vector<double>& x, double x0, double x1, int columns)
{
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = float(i % 5);
    const auto cols = reduce_to_columns(x.data(), y.data(), x.size(), x0, x1, columns);
    // Column c spans [x0 + (c - 0.5)·step, x0 + (c + 0.5)·step). lower_bound on each edge gives
    // the half-open index range the reduction must report.
    const double step = (x1 - x0) / (columns - 1);
    std::size_t k = 0;
    for (int c = 0; c < columns; ++c) {
        const double a = x0 + (c - 0.5) * step, b = x0 + (c + 0.5) * step;
        const auto first = std::size_t(std::lower_bound(x.begin(), x.end(), a) - x.begin());
        const auto last = std::size_t(std::lower_bound(x.begin(), x.end(), b) - x.begin());
        // Columns without samples are left out of the result, so k advances only over nonempty
        // ones and must end at cols.size().
        if (last == first)
            continue;
        ASSERT_LT(k, cols.size()) << "view " << x0 << " .. " << x1;
        const ReducedColumn& r = cols[k++];
        ASSERT_EQ(r.column, c);
        ASSERT_EQ(r.first, first);
        ASSERT_EQ(r.last, last);
    }
    EXPECT_EQ(k, cols.size());
}

TEST(GraphReduce, RepeatedXValuesFarFromTheGuessStayInsideTheTrace)
{
    // Most samples share one x well above the first: the guess from the slope lands deep inside
    // the plateau and the search walks back towards the first sample.
    std::vector<double> plateau(1000, 90.0);
    plateau.front() = 0;
    plateau.back() = 100;
    // A stick list as the peak-list reader lays it out: two ramp points then the stick's x
    // three times, the sticks bunched at the low end of a wide range.
    std::vector<double> sticks{300.0};
    double prev = 300;
    for (int i = 0; i < 400; ++i) {
        // Sticks start at 355.3 and lie 0.013 apart, so all 400 fall within about 355.3 to 360.5
        // of the 300 to 600 range. With the two end points the trace has 1 + 400·5 + 1 = 2002
        // samples.
        const double m = 355.3 + 0.013 * i;
        for (double v : {prev + (m - prev) / 3, prev + 2 * (m - prev) / 3, m, m, m})
            sticks.push_back(v);
        prev = m;
    }
    sticks.push_back(600.0);
    struct Case {
        const std::vector<double>& x;
        double x0, x1;
        int columns;
    } cases[] = {
        {plateau, 0, 100, 2},   {plateau, 0, 100, 11},    {plateau, 50, 95, 7},
        {plateau, -5, 80, 900}, {sticks, 300, 600, 1500}, {sticks, 354, 361, 333},
        {sticks, 250, 700, 2},
    };
    for (const Case& c : cases)
        expect_plain_columns(c.x, c.x0, c.x1, c.columns);
}

TEST(GraphReduce, LongTracesGiveTheSameColumnsAsAPlainPass)
{
    // Long enough to be shared among threads; uneven spacing so that column sizes differ.
    const std::size_t n = 3'000'000;
    std::vector<double> x(n);
    std::vector<float> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // x wanders up to half a unit around i, so column sizes vary. y spreads its values over
        // -500 to 499.
        x[i] = double(i) + 0.5 * std::sin(double(i) * 1e-5) * double(i % 3);
        y[i] = float((i * 2654435761u) % 1000) - 500.0f;
    }
    // The running maximum makes x nondecreasing, which both lower_bound and the reduction rely on.
    for (std::size_t i = 1; i < n; ++i)
        x[i] = std::max(x[i], x[i - 1]);
    const int columns = 1234;
    const double x0 = 1000.5, x1 = 2'900'000.25;
    const auto cols = reduce_to_columns(x.data(), y.data(), n, x0, x1, columns);
    // (2,900,000.25 - 1000.5) / 1233 gives a step of about 2351, so each column holds roughly that
    // many samples.
    const double step = (x1 - x0) / (columns - 1);
    std::size_t k = 0;
    for (int c = 0; c < columns; ++c) {
        const double a = x0 + (c - 0.5) * step, b = x0 + (c + 0.5) * step;
        const auto first = std::size_t(std::lower_bound(x.begin(), x.end(), a) - x.begin());
        const auto last = std::size_t(std::lower_bound(x.begin(), x.end(), b) - x.begin());
        if (last == first)
            continue;
        ASSERT_LT(k, cols.size());
        const ReducedColumn& r = cols[k++];
        ASSERT_EQ(r.column, c);
        ASSERT_EQ(r.first, first);
        ASSERT_EQ(r.last, last);
        // Beyond the index ranges, each column's y extremes must match a direct minmax over its
        // own samples.
        const auto mm = std::minmax_element(y.begin() + long(first), y.begin() + long(last));
        ASSERT_EQ(r.y_min, *mm.first);
        ASSERT_EQ(r.y_max, *mm.second);
    }
    EXPECT_EQ(k, cols.size());
}

TEST(GraphAxis, TicksFallOnRoundSteps)
{
    double step;
    // Range 0 to 1 with five ticks asked for gives a step of 0.2 and six ticks, the end 1.0
    // included.
    auto t = nice_ticks(0.0, 1.0, 5, step);
    EXPECT_DOUBLE_EQ(step, 0.2);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_DOUBLE_EQ(t.back(), 1.0);
    // Only multiples of the step inside -0.3 to 0.31 are kept, so -0.4 and 0.4 drop out.
    t = nice_ticks(-0.3, 0.31, 6, step);
    EXPECT_DOUBLE_EQ(step, 0.2);
    EXPECT_EQ(t, (std::vector<double>{-0.2, 0.0, 0.2}));
    // A span of 554.5 over five ticks rounds to a step of 200. The first multiple of 200 at or
    // above 1234.5 is 1400.
    t = nice_ticks(1234.5, 1789.0, 5, step);
    EXPECT_DOUBLE_EQ(step, 200.0);
    EXPECT_EQ(t.front(), 1400.0);
    EXPECT_TRUE(nice_ticks(1.0, 1.0, 5, step).empty());
}

TEST(GraphAxis, LabelsStayInTheCFormatWhateverTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied, since the string setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC,
                   "de_DE.UTF-8");  // may be missing; the C format is asserted either way
    struct Case {
        double v, step, mag;
        GraphAxisFormat f;
        int prec;
        const char* text;
    } cases[] = {
        {0.5, 0.1, 1, GraphAxisFormat::automatic, -1, "0.5"},
        {1400, 200, 1800, GraphAxisFormat::automatic, -1, "1400"},
        {1e-17, 0.2, 1, GraphAxisFormat::automatic, -1, "0.0"},
        {2.5e6, 5e5, 3e6, GraphAxisFormat::scientific, -1, "2.5e6"},
        {3e-5, 1e-5, 5e-5, GraphAxisFormat::automatic, -1, "3.0e-5"},
        {12.0, 1, 20, GraphAxisFormat::floating, 3, "12.000"},
        {-4e7, 1e7, 5e7, GraphAxisFormat::automatic, -1, "-4.0e7"},
    };
    // In automatic format, 1e-17 against a step of 0.2 prints as 0.0, while 3e-5 and -4e7 switch
    // to exponent form. The decimal point must stay a dot even under a German locale.
    for (const Case& c : cases)
        EXPECT_EQ(format_tick(c.v, c.step, c.mag, c.f, c.prec), c.text) << c.v;
    // Restores the saved numeric locale so later code formats numbers as before.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
