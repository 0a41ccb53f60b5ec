// The numeric cores of the m/z-window optimisation and the phase seek: window copies and their
// bounds, the angle plan with its shortcut, the scores and their ties, picture names, the seek's
// grid, model and constant stages, the comparison curve, and both searches on a synthetic chirp.
#include "phase/peak_phase.h"
#include "phase/phase_model.h"
#include "phase/phase_search.h"
#include "phase/phased_transform.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;

// A window whose point i holds magnitude m[i] turned so that the absorption at phase p(i) + a
// is m[i] cos(a - theta): every point peaks at the constant angle theta.
PhaseWindow turned_window(const std::vector<double>& m, const std::vector<double>& p, double theta)
{
    PhaseWindow w;
    for (std::size_t i = 0; i < m.size(); ++i) {
        w.re.push_back(m[i] * std::cos(p[i] + theta));
        w.im.push_back(-m[i] * std::sin(p[i] + theta));
        w.max_magnitude = std::max(w.max_magnitude, m[i]);
    }
    return w;
}

// The phased halves of a synthetic chirp.
ScanParams phased_chirp(const SyntheticChirp& c)
{
    ScanParams sp = chirp_record(c);
    EXPECT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    return sp;
}

TEST(PhaseSearch, WindowCopiesStayInsideTheHalves)
{
    ScanParams sp;
    sp.points = 6;
    sp.bandwidth = 600;
    sp.real = {1, 0, 3, 0, 0, 4};
    sp.imag = {0, 0, 4, 0, 0, 0};
    EXPECT_EQ(halves_points(sp), 6);
    PhaseWindow w = copy_phase_window(sp, 1, 4);
    EXPECT_EQ(w.start, 1);
    EXPECT_EQ(w.size(), 3);
    EXPECT_DOUBLE_EQ(w.max_magnitude, 5);
    w = copy_phase_window(sp, -3, 99);
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.size(), 6);
    w = copy_phase_window(sp, 5, 2);
    EXPECT_EQ(w.size(), 0);
    sp.imag.resize(4);  // halves shorter than the point count
    EXPECT_EQ(halves_points(sp), 4);
    EXPECT_EQ(copy_phase_window(sp, 0, 6).size(), 4);
}

TEST(PhaseSearch, MzWindowByKindHeldToTheSpectrum)
{
    ScanParams sp;
    sp.points = 1000;
    sp.bandwidth = 1e6;
    sp.cal_a = 1e8;  // m/z = 1e8 / f: point = 1e8 / (m/z * 1000)
    sp.cal_b = 0;
    sp.source_kind = 0;
    PointWindow w = mz_window_points(sp, 200, 500, 1000);  // points 500 and 200
    EXPECT_EQ(w.start, 200);
    EXPECT_EQ(w.end, 500);
    w = mz_window_points(sp, 50, 500, 1000);  // point 2000 lies past the spectrum
    EXPECT_EQ(w.start, 200);
    EXPECT_EQ(w.end, 1000);
    EXPECT_TRUE(mz_window_points(sp, 500, 200, 1000).empty());  // end m/z not above begin

    sp.source_kind = 2;  // Bruker: the fixed range, cut to the halves
    w = mz_window_points(sp, 200, 500, 1000);
    EXPECT_EQ(w.start, 1000);  // phase_startpoint 300000 lies past the 1000 points
    EXPECT_TRUE(w.empty());
    phase_startpoint = 100;
    phase_endpoint = 1800000;
    w = mz_window_points(sp, 200, 500, 1000);
    EXPECT_EQ(w.start, 100);
    EXPECT_EQ(w.end, 1000);
    phase_startpoint = 300000;
    phase_endpoint = 1800000;

    sp.source_kind = 1;  // other kinds: no window
    EXPECT_TRUE(mz_window_points(sp, 200, 500, 1000).empty());
}

TEST(PhaseSearch, ScanPlanTakesTheShortcutOnlyPastFiftySteps)
{
    struct Case {
        int steps;
        bool shortcut;
        int first, second;
    };
    const Case cases[] = {
        {360, true, 10, 72}, {50, false, 50, 0}, {51, true, 10, 10}, {360, false, 360, 0}};
    for (const Case& c : cases) {
        const MzScanPlan p = mz_scan_plan(0.1, 0.01, c.steps, 6.1, c.shortcut || c.steps != 360);
        EXPECT_EQ(p.shortcut, c.shortcut) << c.steps;
        EXPECT_EQ(p.first_count, c.first) << c.steps;
        EXPECT_EQ(p.second_count, c.second) << c.steps;
        EXPECT_DOUBLE_EQ(p.first_step, c.shortcut ? 0.6 : 0.01) << c.steps;
        EXPECT_DOUBLE_EQ(p.second_step, c.shortcut ? 0.01 : 0.0) << c.steps;
    }
}

// 360 steps with the shortcut: ten angles over the whole range, then 72 panel steps starting 36
// steps below the first pass's best.
TEST(PhaseSearch, ShortcutScansTenAnglesThenSeventyTwoAroundTheBest)
{
    const std::vector<double> m = {1, 2, 3, 2, 1};
    const std::vector<double> base(5, 0.0);
    const PhaseWindow w = turned_window(m, base, 130 * deg);
    const double step = 359.0 / 360.0 * deg;
    const MzScanPlan plan = mz_scan_plan(0, step, 360, 359 * deg, true);
    std::vector<double> first, second;
    double second_start = -1;
    MzScanHooks hooks;
    hooks.after_angle = [&](const MzTrial& t) {
        (t.pass == 0 ? first : second).push_back(t.angle);
    };
    hooks.second_pass = [&](double start, int count) {
        second_start = start;
        EXPECT_EQ(count, 72);
    };
    const MzScanResult r = run_mz_window_scan(w, base, plan, kScoreSumOfSquares, 0.05, hooks);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_NEAR(first[9], 9 * 35.9 * deg, 1e-12);
    const double coarse_best = 4 * 35.9 * deg;  // 143.6 degrees lies nearest 130
    ASSERT_EQ(second.size(), 72u);
    EXPECT_NEAR(second_start, coarse_best - 36 * step, 1e-12);
    EXPECT_NEAR(second[0], second_start, 1e-12);
    EXPECT_NEAR(r.best_angle, 130 * deg, step / 2 + 1e-12);
    EXPECT_EQ(r.scored, 82);
}

TEST(PhaseSearch, ScoresTheirMethodsAndTies)
{
    const std::vector<double> m = {0.5, 4, 1};
    const std::vector<double> base = {0.3, -1.2, 2.0};
    const PhaseWindow w = turned_window(m, base, 0.0);
    // Method 1: squares of the absorption values above fit * M = 1.2.
    EXPECT_NEAR(mz_window_score(w, base.data(), 0.0, kScoreSumOfSquares, 0.3, {}), 16, 1e-12);
    EXPECT_NEAR(mz_window_score(w, base.data(), pi / 3, kScoreSumOfSquares, 0.3, {}), 4, 1e-12);
    // Method 0: values at the listed points (magnitude above fit * M).
    const std::vector<int> listed = points_above_fit(w, 0.2);
    ASSERT_EQ(listed, (std::vector<int>{1, 2}));
    EXPECT_NEAR(mz_window_score(w, base.data(), pi / 3, kScoreSumOfValues, 0.2, listed), 2.5,
                1e-12);

    // Angles mirrored about the best give equal scores: the earlier is kept.
    const std::vector<double> flat(3, 0.0);
    const PhaseWindow real_only = turned_window(m, flat, 0.0);
    const MzScanPlan mirror = mz_scan_plan(-pi / 4, pi / 2, 2, pi / 4, false);
    MzScanResult r = run_mz_window_scan(real_only, flat, mirror, kScoreSumOfSquares, 0.05);
    EXPECT_DOUBLE_EQ(r.best_angle, -pi / 4);
    r = run_mz_window_scan(real_only, flat, mirror, kScoreSumOfValues, 0.05);
    EXPECT_DOUBLE_EQ(r.best_angle, -pi / 4);

    // Method 0 with no point above the threshold: every score 0, angle 0.
    std::vector<double> scores;
    MzScanHooks hooks;
    hooks.after_angle = [&](const MzTrial& t) { scores.push_back(t.score); };
    r = run_mz_window_scan(w, base, mz_scan_plan(0.5, 0.1, 20, 2.5, false), kScoreSumOfValues, 1.5,
                           hooks);
    EXPECT_EQ(r.best_angle, 0);
    EXPECT_EQ(r.best_score, 0);
    EXPECT_EQ(scores, std::vector<double>(20, 0.0));
}

TEST(PhaseSearch, TrialValuesOnlyWhenAskedAndEqualToTheSinglePass)
{
    const std::vector<double> m = {1, 3, 2, 0.5};
    const std::vector<double> base = {0.1, 0.7, -2.0, 3.0};
    const PhaseWindow w = turned_window(m, base, 1.0);
    std::vector<double> a(4), d(4);
    const double single =
        mz_window_score(w, base.data(), 0.6, kScoreSumOfSquares, 0.05, {}, a.data(), d.data());
    int asked = 0;
    MzScanHooks hooks;
    hooks.before_angle = [&](int, int j) { return j == 1; };
    hooks.after_angle = [&](const MzTrial& t) {
        if (t.index != 1) {
            EXPECT_EQ(t.absorption, nullptr);
            EXPECT_EQ(t.dispersion, nullptr);
            return;
        }
        ++asked;
        EXPECT_NEAR(t.score, single, 1e-12);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(t.absorption[i], a[std::size_t(i)], 1e-12);
            EXPECT_NEAR(t.dispersion[i], d[std::size_t(i)], 1e-12);
        }
    };
    run_mz_window_scan(w, base, mz_scan_plan(0.2, 0.4, 3, 1.4, false), kScoreSumOfSquares, 0.05,
                       hooks);
    EXPECT_EQ(asked, 1);
}

TEST(PhaseSearch, PictureNamesSortInAngleOrder)
{
    const std::pair<int, const char*> cases[] = {
        {0, "scan_0000.bmp"},    {7, "scan_0007.bmp"},     {10, "scan_0010.bmp"},
        {123, "scan_0123.bmp"},  {999, "scan_0999.bmp"},   {1000, "scan_1000.bmp"},
        {9999, "scan_9999.bmp"}, {12345, "scan_12345.bmp"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(mz_picture_name("scan", index), name);
}

// The scan on a synthetic chirp with the model's own phase as the base: every peak of the
// window turns positive and within 2 % of its magnitude.
TEST(PhaseSearch, ChirpWindowTurnsIntoAbsorptionPeaks)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    c.model.constant = 2.1;
    const ScanParams sp = phased_chirp(c);
    const int count = halves_points(sp);
    const PhaseWindow w = copy_phase_window(sp, 0, count);
    std::vector<double> base(std::size_t(w.size()));
    ChirpPhaseModel zero = c.model;
    zero.constant = 0;
    const double df = sp.bandwidth / sp.points;
    for (int i = 0; i < w.size(); ++i)
        base[std::size_t(i)] = chirp_phase(i * df, zero);
    const MzScanPlan plan = mz_scan_plan(0, 359.0 / 360 * deg, 360, 359 * deg, true);
    const MzScanResult r = run_mz_window_scan(w, base, plan, kScoreSumOfSquares, 0.05);
    EXPECT_NEAR(r.best_angle, 2.1, 1.0 * deg);
    for (const ChirpLine& line : c.lines) {
        const int k = c.bin_of(line.freq);
        const double phi = base[std::size_t(k)] + r.best_angle;
        const double a = absorption_value(w.re[std::size_t(k)], w.im[std::size_t(k)], phi);
        const double mag = std::hypot(w.re[std::size_t(k)], w.im[std::size_t(k)]);
        EXPECT_GT(a, 0) << line.freq;
        EXPECT_GT(a, 0.98 * mag) << line.freq;
    }
}

TEST(PhaseSearch, SeekGridStartsAtTheSmallerValuesAndKeepsThemAloneForZeroPoints)
{
    SeekSettings s;
    s.lower_sweep = 52.244;  // entered the other way round
    s.upper_sweep = 52.242;
    s.sweep_points = 10;
    s.lower_delay_ms = 5.001;
    s.upper_delay_ms = 4.997;
    s.delay_points = 20;
    SeekGrid g = seek_grid(s);
    EXPECT_DOUBLE_EQ(g.rate0, 52.242);
    EXPECT_EQ(g.rates, 11);
    EXPECT_NEAR(g.rate_step, 0.0002, 1e-12);
    EXPECT_DOUBLE_EQ(g.delay0, 0.004997);
    EXPECT_EQ(g.delays, 21);
    EXPECT_NEAR(g.delay_step, 0.0002e-3, 1e-15);

    s.sweep_points = 0;
    s.delay_points = 0;
    g = seek_grid(s);
    EXPECT_EQ(g.rates, 1);
    EXPECT_EQ(g.delays, 1);
    EXPECT_EQ(g.rate_step, 0);
    EXPECT_EQ(g.delay_step, 0);

    // Only the smaller values are tried, and nothing turns into not-a-number.
    PhaseWindow w;
    w.re = {1, 2};
    w.im = {0, 0};
    w.max_magnitude = 2;
    std::vector<std::pair<double, double>> cells;
    SeekHooks hooks;
    hooks.trial = [&](const SeekTrial& t) { cells.emplace_back(t.rate, t.delay_s); };
    const SeekResult r = run_phase_seek(w, 1.0, s, hooks);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_DOUBLE_EQ(cells[0].first, 52.242);
    EXPECT_DOUBLE_EQ(cells[0].second, 0.004997);
    EXPECT_EQ(r.cells, 1);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(std::isnan(r.max_score));
}

TEST(PhaseSearch, SeekWindowMustLieInsideTheSpectrum)
{
    SeekSettings s;
    s.center = 100;
    s.lower = 100;
    s.upper = 28;
    PointWindow w = seek_window(s, 128);
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.end, 128);
    s.lower = 101;
    EXPECT_TRUE(seek_window(s, 128).empty());
    s.lower = 100;
    s.upper = 29;
    EXPECT_TRUE(seek_window(s, 128).empty());
    s.upper = 0;
    s.lower = 0;
    EXPECT_TRUE(seek_window(s, 128).empty());
}

TEST(PhaseSearch, SeekModelSignRuleAndWholeConstant)
{
    SeekSettings s;
    s.initial_freq = 600000;
    s.final_freq = 70000;
    EXPECT_EQ(signed_sweep_rate(52, 600000, 70000), -52);
    EXPECT_EQ(signed_sweep_rate(-52, 70000, 600000), 52);
    EXPECT_EQ(signed_sweep_rate(-52, 70000, 70000), -52);
    EXPECT_EQ(seek_constant_term(45.7), 45);
    EXPECT_EQ(seek_constant_term(-45.7), -45);

    std::vector<double> plain(3), with_c(3);
    seek_model_phase(10.0, 1000, 3, 52, 0.005, s, plain.data());
    s.initial_constant = 45.7;
    seek_model_phase(10.0, 1000, 3, 52, 0.005, s, with_c.data());
    for (int i = 0; i < 3; ++i) {
        const double f = (1000 + i) * 10.0;
        const double expect = pi * (f - 70000) * (f - 70000) / (-52e6) - 2 * pi * f * 0.005;
        EXPECT_NEAR(plain[std::size_t(i)], expect, 1e-9);
        EXPECT_NEAR(with_c[std::size_t(i)] - plain[std::size_t(i)], 45.0, 1e-9);
    }

    // Without iterating, the constant angle is the whole initial constant in degrees.
    PhaseWindow w;
    w.re = {1};
    w.im = {0};
    w.max_magnitude = 1;
    s.sweep_points = s.delay_points = 0;
    double angle = 0;
    SeekHooks hooks;
    hooks.trial = [&](const SeekTrial& t) { angle = t.angle; };
    const SeekResult r = run_phase_seek(w, 10.0, s, hooks);
    EXPECT_NEAR(angle, 0.797615, 1e-6);
    EXPECT_NEAR(r.opt_cterm, 0.797615, 1e-6);
}

// The constant stages with the best coarse angle at 36 degrees: 6, 11, .., 66 and then 31 ..
// 41; when the best moves during a stage, the stage reaches past the new best.
TEST(PhaseSearch, ConstantStagesFollowTheBestDegree)
{
    SeekSettings s;
    s.sweep_points = s.delay_points = 0;
    s.lower_sweep = s.upper_sweep = 50;
    s.initial_freq = 100000;
    s.final_freq = 300000;
    s.iterate_constant = true;
    const std::vector<double> m = {1, 5, 2};
    std::vector<double> model(3);
    auto run = [&](double theta_deg) {
        seek_model_phase(100.0, 2000, 3, 50, 0.004997, s, model.data());
        PhaseWindow w = turned_window(m, model, theta_deg * deg);
        w.start = 2000;
        std::vector<int> degrees;
        SeekHooks hooks;
        hooks.trial = [&](const SeekTrial& t) { degrees.push_back(t.degree); };
        const SeekResult r = run_phase_seek(w, 100.0, s, hooks);
        return std::make_pair(degrees, r);
    };
    auto [degrees, r] = run(36);
    std::vector<int> expect;
    for (int d = -180; d <= 144; d += 36)
        expect.push_back(d);
    for (int d = 6; d <= 66; d += 5)
        expect.push_back(d);
    for (int d = 31; d <= 41; ++d)
        expect.push_back(d);
    EXPECT_EQ(degrees, expect);
    EXPECT_EQ(r.opt_degree, 36);
    EXPECT_NEAR(r.opt_cterm, 36 * deg, 1e-12);

    std::tie(degrees, r) = run(50);  // 36 coarse, then 51 during the medium stage
    // Fine stage from 51 - 5; 50 becomes the best, so it ends at 55.
    ASSERT_EQ(degrees.size(), 10u + 16u + 10u);
    EXPECT_EQ(degrees[10], 6);
    EXPECT_EQ(degrees[25], 81);  // the stage runs on to 51 + 30
    EXPECT_EQ(degrees[26], 46);
    EXPECT_EQ(degrees.back(), 55);
    EXPECT_EQ(r.opt_degree, 50);
}

TEST(PhaseSearch, ComparisonCurveStartsOneRadianAboveTheModel)
{
    ScanParams sp;
    sp.points = 4096;
    sp.bandwidth = 1e6;
    sp.real.assign(4096, 1.0f);
    sp.imag.assign(4096, 0.0f);
    SeekSettings s;
    s.center = 2000;
    s.lower = 500;
    s.upper = 700;
    s.lower_sweep = 120;
    s.upper_sweep = 100;
    s.lower_delay_ms = 3;
    s.upper_delay_ms = 2;
    s.initial_freq = 100000;
    s.final_freq = 600000;
    const SeekComparison c = seek_comparison(sp, s);
    ASSERT_EQ(c.model.size(), 1200u);
    ASSERT_EQ(c.cumulative.size(), 1200u);
    EXPECT_NEAR(c.cumulative[0] - c.model[0], 1.0, 1e-9);
    std::vector<double> model(1200);
    seek_model_phase(1e6 / 4096, 1500, 1200, 100, 0.002, s, model.data());
    EXPECT_EQ(c.model, model);
    s.lower = 2001;  // outside the spectrum: nothing to compare
    EXPECT_TRUE(seek_comparison(sp, s).model.empty());
}

// On a synthetic chirp the grid finds the cell of the true sweep rate and delay, and a stop
// request ends the walk after the cell that asked.
TEST(PhaseSearch, SeekFindsTheChirpsCell)
{
    SyntheticChirp c = standard_chirp(1 << 15);
    c.model.constant = 0;
    const ScanParams sp = phased_chirp(c);
    SeekSettings s;
    s.lower_sweep = 99.95;
    s.upper_sweep = 100.05;
    s.sweep_points = 10;
    s.lower_delay_ms = 1.998;
    s.upper_delay_ms = 2.002;
    s.delay_points = 20;
    s.center = sp.points / 2;
    s.lower = sp.points / 2;
    s.upper = sp.points / 2;
    s.initial_freq = c.model.initial_freq;
    s.final_freq = c.model.final_freq;
    const PointWindow win = seek_window(s, halves_points(sp));
    ASSERT_FALSE(win.empty());
    const PhaseWindow w = copy_phase_window(sp, win.start, win.end);
    const double df = sp.bandwidth / sp.points;
    SeekResult r = run_phase_seek(w, df, s);
    EXPECT_EQ(r.cells, 231);
    EXPECT_FALSE(r.stopped);
    EXPECT_NEAR(r.opt_sweep, 100.0, 0.005);
    EXPECT_NEAR(r.opt_delay_s, 0.002, 0.1e-6);

    SeekHooks stop;
    stop.cell_done = [](int cells) { return cells == 7; };
    r = run_phase_seek(w, df, s, stop);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.cells, 7);
}

}  // namespace
