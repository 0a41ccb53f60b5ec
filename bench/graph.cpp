// The graph control against a plain min/max scan, offscreen at 1600 × 600 pixels. The redraws
// that state a target run in interleaved pairs with the baseline (redraw, scan, redraw, scan,
// ...), the ratio taken pair by pair (see paired.h):
//   scan                 one min/max scan over 2^24 floats (the baseline)
//   Redraw/Reduced       a full redraw of a 3200-point trace (the 2^24 points reduced by the
//                        caller to two values per pixel column) with axes, grid, labels and four
//                        cursors
//   Redraw/Raw           the same redraw with the 2^24 points handed to the control as they are,
//                        so that the control reduces them itself (its reduction cache dropped
//                        first)
//   PlotAndRedraw/Raw    handing over the 2^24 points (the control copies them) and redrawing
// Targets: Reduced no slower than the scan (ratio <= 1); Raw within 2× of the scan.
#include "paired.h"

#include "platform/ui/graph_reduce.h"
#include "platform/ui/graph_widget.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::size_t n_points = std::size_t(1) << 24;
constexpr int width = 1600, height = 600;

struct Trace {
    std::vector<double> x;
    std::vector<float> y;
};

// A magnitude spectrum: noise with a few hundred narrow peaks.
const Trace& spectrum()
{
    static const Trace trace = [] {
        Trace t;
        t.x.resize(n_points);
        t.y.resize(n_points);
        std::mt19937 rng(7);
        std::exponential_distribution<float> noise(1.0f);
        for (std::size_t i = 0; i < n_points; ++i) {
            t.x[i] = double(i);
            t.y[i] = noise(rng);
        }
        std::uniform_int_distribution<std::size_t> where(100, n_points - 100);
        for (int k = 0; k < 400; ++k) {
            const std::size_t c = where(rng);
            const float h = 50.0f + float(k % 37) * 40.0f;
            for (int d = -20; d <= 20; ++d)
                t.y[c + d] += h * std::exp(-0.05f * float(d * d));
        }
        return t;
    }();
    return trace;
}

void dress(GraphWidget& g)
{
    g.resize(width, height);
    g.set_axis_label(GraphAxis::x, "data point");
    g.set_axis_label(GraphAxis::y, "Absolute Signal");
    g.set_axis_format(GraphAxis::y, GraphAxisFormat::scientific);
    g.set_grid(GraphAxis::x, true);
    g.set_grid(GraphAxis::y, true);
    g.set_cursor_count(4);
    const double w = double(n_points);
    for (int c = 1; c <= 4; ++c)
        g.set_cursor_position(c, w * c / 5, 100.0 * c);
}

// The baseline side of each pair.
PairedSide min_max_scan()
{
    return {"scan", [] {
                const Trace& t = spectrum();
                float lo, hi;
                minmax_scan(t.y.data(), t.y.size(), lo, hi);
                benchmark::DoNotOptimize(lo);
                benchmark::DoNotOptimize(hi);
            }};
}

// The control's own reduction alone: 2^24 points to the 1600-odd columns of the plot area.
void BM_ReduceColumns(benchmark::State& state)
{
    const Trace& t = spectrum();
    for (auto _ : state) {
        auto cols =
            reduce_to_columns(t.x.data(), t.y.data(), n_points, 0.0, double(n_points - 1), 1540);
        benchmark::DoNotOptimize(cols.data());
    }
}
BENCHMARK(BM_ReduceColumns)->Unit(benchmark::kMillisecond);

void BM_Redraw_Reduced(benchmark::State& state)
{
    const Trace& t = spectrum();
    GraphWidget g;
    dress(g);
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    g.render(&target);  // settles the layout so that the plot area's width is known
    // What a caller draws: two values per pixel column of the plot area.
    const int columns = g.plot_area().width();
    std::vector<double> rx;
    std::vector<float> ry;
    for (const ReducedColumn& c :
         reduce_to_columns(t.x.data(), t.y.data(), n_points, 0.0, double(n_points - 1), columns)) {
        rx.push_back(t.x[c.first]);
        ry.push_back(float(c.y_min));
        rx.push_back(t.x[c.last - 1]);
        ry.push_back(float(c.y_max));
    }
    g.plot_xy(rx, ry, QColor(0, 0, 180));
    PairedSide redraw{"redraw", [&] {
                          g.refresh();
                          g.render(&target);
                          benchmark::DoNotOptimize(target.constBits());
                      }};
    measure_pairs(state, redraw, min_max_scan());
    state.counters["points"] = double(rx.size());
}
BENCHMARK(BM_Redraw_Reduced)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));

void BM_Redraw_Raw(benchmark::State& state)
{
    const Trace& t = spectrum();
    GraphWidget g;
    dress(g);
    g.plot_xy(t.x, t.y, QColor(0, 0, 180));
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    PairedSide redraw{"redraw",
                      [&] {
                          g.refresh();
                          g.render(&target);
                          benchmark::DoNotOptimize(target.constBits());
                      },
                      [&] { g.invalidate_trace_cache(); }};
    measure_pairs(state, redraw, min_max_scan());
    state.counters["points"] = double(n_points);
}
BENCHMARK(BM_Redraw_Raw)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(bench_min_time(2.0));

void BM_PlotAndRedraw_Raw(benchmark::State& state)
{
    const Trace& t = spectrum();
    GraphWidget g;
    dress(g);
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    int h = -1;
    for (auto _ : state) {
        if (h > 0)
            g.delete_plot(h, true);
        h = g.plot_xy(t.x, t.y, QColor(0, 0, 180));
        g.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PlotAndRedraw_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    spectrum();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
