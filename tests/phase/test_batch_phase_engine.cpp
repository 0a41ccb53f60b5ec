#include "phase/batch_phase_engine.h"

#include "batch_fixture.h"
#include "datafiles/conversions.h"
#include "phase/batch_helpers.h"
#include "phase/batch_score_pass.h"
#include "phase/phase_arrays.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr int trial_list[32] = {-180, -144, -108, -72, -36, 0, 36, 72, 108, 144, -31,
                                -26,  -21,  -16,  -11, -6,  4, 9,  14, 19,  24,  29,
                                -6,   -5,   -4,   -3,  -2,  0, 1,  2,  3,   4};

BatchPhaseSettings grid(int center, int half)
{
    BatchPhaseSettings s;
    s.lower_sweep = 90;
    s.upper_sweep = 110;
    s.sweep_points = 4;  // rows 90, 95, 100, 105
    s.lower_delay_ms = 0.4;
    s.upper_delay_ms = 0.8;
    s.delay_points = 4;  // 0.4, 0.5, 0.6, 0.7, 0.8 ms
    s.center = center;
    s.lower = half;
    s.upper = half;
    s.fit = 1.0;
    s.final_freq = 250000;
    s.initial_freq = 50000;
    s.slots = 1;
    return s;
}

BatchPhaseResult run(const ScanParams& sp, BatchPhaseSettings s, int slots,
                     const BatchPhaseHooks& hooks = {})
{
    s.slots = slots;
    BatchPhaseResult r;
    EXPECT_EQ(run_batch_phase_search(sp, s, hooks, &r), batch_phase_done);
    return r;
}

// The six sums of one candidate in the direct form: a sine and cosine per point.
CandidateSums direct_sums(const ScanParams& sp, const BatchPhaseSettings& s, double testfit,
                          double sweep, double delay, int degrees,
                          const std::vector<PointRange>& ranges = {})
{
    const int start = s.center - s.lower, n = s.lower + s.upper;
    std::vector<double> phase(static_cast<std::size_t>(n));
    const double ff = s.swap ? s.initial_freq : s.final_freq;
    const double fi = s.swap ? s.final_freq : s.initial_freq;
    CalculateFirstOrderDelayAlt6(sp.bandwidth, sp.bandwidth / sp.points, start, start + n,
                                 phase.data(), sweep, delay, ff, fi, s.init_constant, s.use_delayf,
                                 0);
    const double c = degrees * two_pi / 360.0;
    CandidateSums out;
    auto add = [&](int k) {
        const double re = sp.real[std::size_t(start) + std::size_t(k)],
                     im = sp.imag[std::size_t(start) + std::size_t(k)];
        const double p = phase[std::size_t(k)] + c;
        const double a = re * std::cos(p) - im * std::sin(p);
        const double d = im * std::cos(p) + re * std::sin(p);
        if (a > testfit) {
            out.pos_sum += a;
            out.pos_sq += a * a;
        }
        if (a < -testfit) {
            out.neg_sum += a;
            out.neg_sq += a * a;
        }
        if (d > testfit)
            out.disp_pos += d;
        if (d < -testfit)
            out.disp_neg += d;
    };
    if (ranges.empty())
        for (int k = 0; k < n; ++k)
            add(k);
    for (const PointRange& r : ranges)
        for (int k = r.low; k <= r.high; ++k)
            add(k);
    return out;
}

void expect_close(double a, double b)
{
    EXPECT_NEAR(a, b, 1e-9 * std::max(std::fabs(b), 1e-300)) << a << " vs " << b;
}

using BatchPhaseEngine = PhaseScratch;

}  // namespace

TEST_F(BatchPhaseEngine, FindsTheFixtureCellAndConstantAndAnyThreadCountGivesTheSameTable)
{
    const Truth t;
    const ScanParams sp = fixture(t, 9000, 1500);
    const BatchPhaseSettings s = grid(9000, 1500);
    const BatchPhaseResult one = run(sp, s, 1);
    const BatchPhaseResult eight = run(sp, s, 8);
    ASSERT_EQ(one.rows, 4);
    ASSERT_TRUE(one.found);
    EXPECT_NEAR(one.best.opt_sweep, 100.0, 1e-9);
    EXPECT_NEAR(one.best.opt_delay, 0.6e-3, 1e-15);
    EXPECT_EQ(one.best.cterm_deg, 9);
    EXPECT_DOUBLE_EQ(one.best.cterm, 9 * two_pi / 360.0);
    EXPECT_EQ(one.best.opt_delay2, one.best.opt_delay);

    // The rotated form agrees with a sine and cosine per point.
    const CandidateSums d =
        direct_sums(sp, s, one.testfit, one.best.opt_sweep, one.best.opt_delay, 9);
    expect_close(one.best.pos_sum, d.pos_sum);
    expect_close(one.best.pos_sq, d.pos_sq);
    expect_close(one.best.bestscore, d.pos_sum);

    ASSERT_EQ(eight.scores.size(), one.scores.size());
    for (std::size_t r = 0; r < one.scores.size(); ++r) {
        ASSERT_EQ(one.scores[r].size(), 1u);
        const PhaseScore &a = one.scores[r][0], &b = eight.scores[r][0];
        EXPECT_EQ(a.opt_sweep, b.opt_sweep);
        EXPECT_EQ(a.opt_delay, b.opt_delay);
        EXPECT_EQ(a.cterm_deg, b.cterm_deg);
        EXPECT_EQ(a.pos_sum, b.pos_sum);
        EXPECT_EQ(a.neg_sq, b.neg_sq);
        EXPECT_EQ(a.bestscore, b.bestscore);
        EXPECT_EQ(a.done, 1);
        EXPECT_EQ(b.done, 1);
        EXPECT_DOUBLE_EQ(a.opt_sweep, 90.0 + 5.0 * double(r));  // rows never reach the upper bound
    }
    // The lines the run prints.
    const std::string text = [] {
        std::string all;
        for (const std::string& l : console_lines())
            all += l + "\n";
        return all;
    }();
    EXPECT_NE(text.find("hzppt=30.517578\n"), std::string::npos);
    EXPECT_NE(text.find("Loop Done at time = "), std::string::npos);
    EXPECT_NE(text.find("ScoreIndex = 3, PhaseScoreArray[3].bestscore = "), std::string::npos);
    EXPECT_NE(text.find("opt_sweep[2] = 100.000000  opt_delay[2] = 0.000600  bestscore[2] = "),
              std::string::npos);
    EXPECT_NE(text.find("best_sweep = 100.000000  best_delay = 0.000600  best_score = "),
              std::string::npos);
}

// Every slot of the all-score modes keeps what a brute-force pass over the row in the direct
// form keeps by that slot's rule.
TEST_F(BatchPhaseEngine, EverySlotKeepsItsModesBestCandidate)
{
    const Truth t;
    const ScanParams sp = fixture(t, 9000, 300, 0.2);
    for (const int mode : {98, 99}) {
        SCOPED_TRACE(mode);
        BatchPhaseSettings s = grid(9000, 300);
        s.score_mode = mode;
        s.sweep_points = 20;
        s.delay_points = 1;
        s.fit = 0.5;
        const BatchPhaseResult r = run(sp, s, 8);
        ASSERT_EQ(r.rows, 20);
        ASSERT_EQ(r.scores.size(), 20u);
        for (int row = 0; row < 20; ++row) {
            ASSERT_EQ(int(r.scores[std::size_t(row)].size()), mode == 99 ? 9 : 8);
            // Brute force: every candidate of the row, in the worker's order.
            const double sweep = r.scores[std::size_t(row)][0].opt_sweep;
            struct Kept {
                double score;
                int deg;
                double delay;
                bool any = false;
            } kept[9];
            const double start[9] = {0, 0, 0, -1e99, 0, 0, 0, 1e99, 1e99};
            for (int sl = 0; sl < 9; ++sl)
                kept[sl].score = start[sl];
            for (int m = 0; m <= 1; ++m) {
                const double delay = 0.4e-3 + m * 0.4e-3;
                for (const int deg : trial_list) {
                    const CandidateSums c = direct_sums(sp, s, r.testfit, sweep, delay, deg);
                    const double ratio = c.neg_sum == 0 ? NAN : std::fabs(c.pos_sum / c.neg_sum);
                    const double ratio2 = c.neg_sq == 0 ? NAN : c.pos_sq / c.neg_sq;
                    const double score[9] = {c.pos_sum,
                                             c.pos_sum + c.neg_sum,
                                             ratio,
                                             c.neg_sum,
                                             c.pos_sq,
                                             c.pos_sq - c.neg_sq,
                                             ratio2,
                                             c.neg_sq,
                                             c.disp_pos + c.disp_neg};
                    for (int sl = 0; sl < 9; ++sl) {
                        const bool beats = sl == 7 ? score[sl] < kept[sl].score
                                           : sl == 8
                                               ? std::fabs(score[sl]) < std::fabs(kept[sl].score)
                                               : score[sl] > kept[sl].score;
                        if (beats && !std::isnan(score[sl]))
                            kept[sl] = {score[sl], deg, delay, true};
                    }
                }
            }
            for (int sl = 0; sl < int(r.scores[std::size_t(row)].size()); ++sl) {
                SCOPED_TRACE(sl);
                const PhaseScore& rec = r.scores[std::size_t(row)][std::size_t(sl)];
                if (!kept[sl].any) {
                    EXPECT_EQ(rec.bestscore, 0.0);
                    EXPECT_EQ(rec.opt_sweep, 0.0);
                    continue;
                }
                if (sl == 8) {
                    // Dispersion at C and C + 180 degrees differ only in sign: a tie of sizes
                    // that rounding decides.
                    expect_close(std::fabs(rec.bestscore), std::fabs(kept[sl].score));
                    EXPECT_EQ((rec.cterm_deg - kept[sl].deg + 360) % 180, 0);
                    continue;
                }
                expect_close(rec.bestscore, kept[sl].score);
                EXPECT_EQ(rec.cterm_deg, kept[sl].deg);
                EXPECT_NEAR(rec.opt_delay, kept[sl].delay, 1e-15);
                EXPECT_EQ(rec.score_mode, mode);
                EXPECT_TRUE(std::isfinite(rec.bestscore));
            }
        }
    }
}

// Which values each axis visits: the major axis stops one step short of its upper bound, the
// minor axis visits both bounds, and an axis of 0 points only its smaller value. The fixture's
// truth lies on the upper delay bound, so the winner's delay tells whether it was visited.
TEST_F(BatchPhaseEngine, GridAxesVisitTheirValues)
{
    struct Case {
        int major_mode, sweep_points, delay_points;
        double lower_sweep, upper_sweep, lower_delay_ms, upper_delay_ms;
        int rows;
        double sweep, delay;  // the winner (a sweep of -1: either)
    } cases[] = {
        // One sweep point and one delay point, sweep-major: one row at the smaller rate, two
        // delays (the upper one wins).
        {0, 1, 1, 100, 120, 0.4, 0.6, 1, 100, 0.6e-3},
        // Bounds given the other way round.
        {0, 1, 1, 120, 100, 0.6, 0.4, 1, 100, 0.6e-3},
        // No delay points: the lower delay only.
        {0, 1, 0, 100, 120, 0.4, 0.6, 1, 100, 0.4e-3},
        // Delay-major with no delay points: one row at the smaller delay; the sweep visits
        // 100 and 120.
        {1, 1, 0, 100, 120, 0.6, 0.9, 1, 100, 0.6e-3},
        // Delay-major rows 0.5 and 0.6 ms of 0.5 .. 0.7.
        {1, 1, 2, 100, 120, 0.5, 0.7, 2, 100, 0.6e-3},
        // The major axis's upper bound is never a row: 0.6 ms (the truth) is not searched.
        {1, 1, 1, 100, 120, 0.5, 0.6, 1, -1, 0.5e-3},
        // No sweep points on the major axis: one row.
        {0, 0, 1, 100, 120, 0.4, 0.6, 1, 100, 0.6e-3},
    };
    const Truth t;
    const ScanParams sp = fixture(t, 9000, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        BatchPhaseSettings s = grid(9000, 1500);
        s.major_mode = c.major_mode;
        s.sweep_points = c.sweep_points;
        s.delay_points = c.delay_points;
        s.lower_sweep = c.lower_sweep;
        s.upper_sweep = c.upper_sweep;
        s.lower_delay_ms = c.lower_delay_ms;
        s.upper_delay_ms = c.upper_delay_ms;
        const BatchPhaseResult r = run(sp, s, 4);
        EXPECT_EQ(r.rows, c.rows);
        if (c.sweep > 0) {
            EXPECT_NEAR(r.best.opt_sweep, c.sweep, 1e-9);
        }
        EXPECT_NEAR(r.best.opt_delay, c.delay, 1e-15);
    }
}

// A threshold above all but a few points leaves nothing a solution could rest on: the file is
// not searched (so no ".phd" copy follows) and the standard-I/O window says why.
TEST_F(BatchPhaseEngine, AThresholdKeepingTooFewPointsSearchesNothing)
{
    // A window of small values but for three points of magnitude 10, 9 and 8: the second
    // panel's threshold, FIT times the largest magnitude, keeps a known number of them.
    ScanParams sp = fixture(Truth{}, 9000, 500);
    for (int k = 8500; k < 9500; ++k) {
        sp.real[std::size_t(k)] = 0.001f;
        sp.imag[std::size_t(k)] = 0.0f;
    }
    sp.real[8700] = 10.0f;
    sp.imag[9000] = 9.0f;
    sp.real[9300] = -8.0f;
    struct Case {
        double fit;
        int kept;
        int status;
    };
    const Case cases[] = {
        {2.0, 0, batch_phase_too_few_points},
        {0.95, 1, batch_phase_too_few_points},
        {0.85, 2, batch_phase_done},
        {0.75, 3, batch_phase_done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        console_clear();
        BatchPhaseSettings s = grid(9000, 500);
        s.panel = BatchPanel::second;
        s.fit = c.fit;
        BatchPhaseResult r;
        EXPECT_EQ(run_batch_phase_search(sp, s, {}, &r), c.status);
        EXPECT_EQ(r.kept_points, c.kept);
        std::string all;
        for (const std::string& l : console_lines())
            all += l;
        EXPECT_EQ(all.find("too few to score") != std::string::npos,
                  c.status == batch_phase_too_few_points)
            << all;
        if (c.status != batch_phase_done) {
            EXPECT_EQ(r.rows, 0);
        }
        EXPECT_EQ(thread_slots_holder(), "");
    }
    // The first panel's FIT is a multiple of the noise: far above every value keeps nothing.
    sp = fixture(Truth{}, 9000, 500);
    BatchPhaseSettings s = grid(9000, 500);
    s.fit = 1e12;
    BatchPhaseResult r;
    EXPECT_EQ(run_batch_phase_search(sp, s, {}, &r), batch_phase_too_few_points);
    EXPECT_EQ(r.kept_points, 0);
}

// "Negative": each row keeps its negative sum closest to zero; the tally then takes the row
// with the most negative of those.
TEST_F(BatchPhaseEngine, NegativeScoreKeepsTheSmallestLossAndTalliesTheMostNegativeRow)
{
    const ScanParams sp = fixture(Truth{}, 9000, 400, 0.3);
    BatchPhaseSettings s = grid(9000, 400);
    s.score_mode = score_negative;
    s.delay_points = 1;
    const BatchPhaseResult r = run(sp, s, 4);
    int most_negative = 0;
    for (int row = 0; row < r.rows; ++row) {
        const PhaseScore& rec = r.scores[std::size_t(row)][0];
        double closest = -1e99;
        for (int m = 0; m <= 1; ++m)
            for (const int deg : trial_list)
                closest = std::max(
                    closest,
                    direct_sums(sp, s, r.testfit, rec.opt_sweep, 0.4e-3 + m * 0.4e-3, deg).neg_sum);
        expect_close(rec.bestscore, closest);
        EXPECT_LE(rec.bestscore, 0.0);
        if (rec.bestscore < r.scores[std::size_t(most_negative)][0].bestscore)
            most_negative = row;
    }
    EXPECT_EQ(r.best.bestscore, r.scores[std::size_t(most_negative)][0].bestscore);
    EXPECT_EQ(r.best.opt_sweep, r.scores[std::size_t(most_negative)][0].opt_sweep);
}

// With ranges only their points are scored, a point in two ranges twice; ranges are clipped to
// the window and one wholly outside it adds nothing.
TEST_F(BatchPhaseEngine, RangesScoreTheirPointsAndOverlapsCountTwice)
{
    const int center = 9000, half = 1500;
    ScanParams sp = fixture(Truth{}, center, half);
    sp.cal_a = 1.0e8;
    sp.cal_b = 0;
    auto mz_of = [&](double point) { return SPt_tomass(point, sp); };
    BatchPhaseSettings s = grid(center, half);
    s.ranges = BatchRanges::fixed_width;
    s.fit = 0.01;
    s.mz_width = 0.0f;
    // On two of the fixture's lines: a range whose points all lie below the threshold is not
    // searched.
    const float m1 = float(mz_of(center - 375.0)), m2 = float(mz_of(center + 375.0));
    auto winner_with = [&](const std::vector<float>& values) {
        s.mz_values = values;
        mz_range_count = int(values.size());
        return run(sp, s, 3);
    };
    std::vector<PointRange> one(1), two(2);
    GetIndexArray(sp, 1, &m1, one.data(), 0.0f);
    const float both[2] = {m1, m2};
    GetIndexArray(sp, 2, both, two.data(), 0.0f);
    for (PointRange& p : one) {
        EXPECT_LE(p.low, p.high);
        p.low -= center - half;
        p.high -= center - half;
    }
    const BatchPhaseResult single = winner_with({m1});
    const CandidateSums d = direct_sums(sp, s, single.testfit, single.best.opt_sweep,
                                        single.best.opt_delay, single.best.cterm_deg, one);
    expect_close(single.best.pos_sum, d.pos_sum);
    const BatchPhaseResult twice = winner_with({m1, m1});
    expect_close(twice.best.pos_sum, 2 * single.best.pos_sum);
    EXPECT_EQ(twice.best.cterm_deg, single.best.cterm_deg);
    // A range beyond the window adds nothing. Each list is read to its own length whatever the
    // last Done stored (here 0 entries, into the other list).
    const float outside = float(mz_of(center + 2 * half + 50.0));
    s.mz_values = {m1, outside};
    mz_range_count = 0;
    const BatchPhaseResult clipped = run(sp, s, 3);
    expect_close(clipped.best.pos_sum, single.best.pos_sum);

    // Pairs: (smaller, larger) m/z; the points between them.
    s.ranges = BatchRanges::pairs;
    s.panel = BatchPanel::second;
    const float lo = float(mz_of(center + 10.0)), hi = float(mz_of(center - 10.0));
    s.mz_pairs = {{lo, hi}};
    mz_range_count = 0;
    PointRange pr;
    GetIndexArray2(sp, 1, s.mz_pairs.data(), &pr);
    EXPECT_LE(pr.low, center - 10);
    EXPECT_GE(pr.high, center + 10);
    EXPECT_LE(pr.high - pr.low, 22);
    const BatchPhaseResult paired = run(sp, s, 3);
    pr.low -= center - half;
    pr.high -= center - half;
    expect_close(paired.best.pos_sum,
                 direct_sums(sp, s, paired.testfit, paired.best.opt_sweep, paired.best.opt_delay,
                             paired.best.cterm_deg, {pr})
                     .pos_sum);
}

TEST_F(BatchPhaseEngine, ABreakWhileEverySlotIsBusyLetsTheirRowsFinishThenTallies)
{
    const ScanParams sp = fixture(Truth{}, 9000, 1500);
    BatchPhaseSettings s = grid(9000, 1500);
    s.sweep_points = 20;
    s.delay_points = 40;  // rows long enough that all eight slots are seen busy at once
    BatchPhaseHooks hooks;
    hooks.process_events = [] {
        int busy = 0;
        for (int k = 0; k < kBatchPhaseSlots; ++k)
            busy += thread_busy[k].load();
        if (busy == kBatchPhaseSlots)
            seek_cancel = 1;
    };
    int last_progress = -1;
    hooks.progress = [&](int n) { last_progress = n; };
    const BatchPhaseResult r = run(sp, s, 8, hooks);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(r.rows, 20);
    int done = 0;
    for (int row = 0; row < 20; ++row) {
        const PhaseScore& rec = r.scores[std::size_t(row)][0];
        if (rec.done) {
            ++done;
            EXPECT_GT(rec.bestscore, 0.0);
        } else {
            EXPECT_EQ(rec.bestscore, 0.0);
            EXPECT_EQ(rec.opt_sweep, 0.0);
        }
    }
    EXPECT_GE(done, 8);
    EXPECT_LT(done, 20);
    EXPECT_FALSE(any_thread_busy(kBatchPhaseSlots));
    for (const std::string& l : console_lines())
        EXPECT_EQ(l.find("Loop Done"), std::string::npos);
}

TEST_F(BatchPhaseEngine, RefusalsGoToTheConsoleAndLeaveTheSlotsFree)
{
    PopupResponder popups;
    const ScanParams sp = fixture(Truth{}, 9000, 500);
    BatchPhaseResult r;
    {
        ThreadSlotLock other("peak search");
        EXPECT_EQ(run_batch_phase_search(sp, grid(9000, 500), {}, &r), batch_phase_busy);
    }
    ScanParams no_halves = sp;
    no_halves.real.resize(100);
    EXPECT_EQ(run_batch_phase_search(no_halves, grid(9000, 500), {}, &r), batch_phase_no_halves);
    BatchPhaseSettings outside = grid(9000, 500);
    outside.center = kPoints - 100;
    EXPECT_EQ(run_batch_phase_search(sp, outside, {}, &r), batch_phase_no_window);
    outside = grid(9000, 0);
    EXPECT_EQ(run_batch_phase_search(sp, outside, {}, &r), batch_phase_no_window);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(thread_slots_holder(), "");
    std::string all;
    for (const std::string& l : console_lines())
        all += l;
    EXPECT_NE(all.find("peak search"), std::string::npos);
    EXPECT_NE(all.find("skipped"), std::string::npos);
}

// The second and third panels: threshold FIT x the largest magnitude, abundance only, the
// finished row of the largest pos_sum; with no finished row, nothing is found.
TEST_F(BatchPhaseEngine, SecondPanelTalliesFinishedRowsByAbundance)
{
    const ScanParams sp = fixture(Truth{}, 9000, 1500);
    BatchPhaseSettings s = grid(9000, 1500);
    s.panel = BatchPanel::second;
    s.score_mode = score_negative;  // not read by the second panel
    s.fit = 0.05;
    s.visualize = 1;
    std::vector<double> shown;
    BatchPhaseHooks hooks;
    hooks.new_best = [&](const PhaseScore& p) { shown.push_back(p.pos_sum); };
    const BatchPhaseResult r = run(sp, s, 2, hooks);
    double peak = 0;
    for (int k = 0; k < kPoints; ++k)
        peak = std::max(peak, double(std::hypot(sp.real[std::size_t(k)], sp.imag[std::size_t(k)])));
    EXPECT_NEAR(r.maxvalue, peak, 1e-6 * peak);
    EXPECT_DOUBLE_EQ(r.testfit, 0.05 * r.maxvalue);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.best.score_mode, score_abundance);
    EXPECT_NEAR(r.best.opt_sweep, 100.0, 1e-9);
    EXPECT_EQ(r.best.cterm_deg, 9);
    for (std::size_t k = 1; k < shown.size(); ++k)
        EXPECT_GT(shown[k], shown[k - 1]);

    BatchPhaseHooks stop_at_once;
    stop_at_once.process_events = [] { seek_stop = 1; };
    const BatchPhaseResult none = run(sp, s, 2, stop_at_once);
    EXPECT_TRUE(none.stopped);
    EXPECT_FALSE(none.found);
}

// With Swap and an initial constant, the optimum found is the one displayed: the solution's
// phase array is the one the winning worker scored, and its trace is the fixture's peaks.
TEST_F(BatchPhaseEngine, DisplayedOptimumIsTheOneTheWorkerScored)
{
    Truth t;
    t.final_freq = 50000;  // the exchanged pair
    t.initial_freq = 250000;
    t.init_constant = 30;
    t.use_delayf = 1;
    const ScanParams sp = fixture(t, 9000, 1500);
    BatchPhaseSettings s = grid(9000, 1500);
    s.swap = 1;
    s.init_constant = 30;
    s.use_delayf = 1;
    const BatchPhaseResult r = run(sp, s, 4);
    EXPECT_NEAR(r.best.opt_sweep, 100.0, 1e-9);
    EXPECT_NEAR(r.best.opt_delay, 0.6e-3, 1e-15);
    EXPECT_EQ(r.best.cterm_deg, 9);

    OptimalSolution sol;
    sol.sweep_rate = r.best.opt_sweep;
    sol.delay = r.best.opt_delay;
    sol.constant = r.best.cterm;
    sol.init_constant = 30;
    sol.final_freq = 250000;  // as entered
    sol.initial_freq = 50000;
    sol.swap = 1;
    sol.use_delayf = 1;
    sol.center = 9000;
    sol.lower = sol.upper = 1500;
    const std::vector<double> shown = optimal_solution_phase(sp, sol);
    ThreadPData block;
    block.bandwidth = sp.bandwidth;
    block.hzpppt = sp.bandwidth / sp.points;
    block.startpoint = 7500;
    block.finalfreq = 50000;
    block.initfreq = 250000;
    block.init_constant = 30;
    block.use_delayf = 1;
    std::vector<double> scored(3000);
    batch_model_phase(block, r.best.opt_sweep, r.best.opt_delay, 0, 3000, scored.data());
    EXPECT_EQ(shown, scored);

    const std::vector<double> trace = optimal_solution_trace(sp, sol, false);
    ASSERT_EQ(trace.size(), 3000u);
    for (std::size_t k = 0; k < trace.size(); ++k) {
        const double a = std::hypot(sp.real[7500 + k], sp.imag[7500 + k]);
        EXPECT_NEAR(trace[k], a, 1e-5) << k;
    }
}

TEST(BatchTallyRule, EachModeComparesItsWay)
{
    struct Case {
        int mode;
        double a, b;
        bool beats;
    } cases[] = {
        {0, 2, 1, true},  {1, 2, 1, true},   {2, 2, 1, true},    {4, 2, 1, true},
        {5, 2, 1, true},  {6, 2, 1, true},   {98, 2, 1, true},   {99, 2, 1, true},
        {0, 1, 1, false}, {3, -2, -1, true}, {3, -1, -2, false}, {7, 1, 2, true},
        {7, 2, 1, false}, {20, -1, 2, true}, {20, 3, -2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tally_beats(c.mode, c.a, c.b), c.beats) << c.mode << " " << c.a << " " << c.b;
}

TEST(BatchSweepRates, FromExcitationTimes)
{
    double lo = 0, hi = 0;
    // 200 kHz over 1 ms and 2 ms: 200 and 100 Hz/us, whichever duration comes first.
    sweep_rates_from_times(1.0, 2.0, 250000, 50000, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 200.0);
    sweep_rates_from_times(2.0, 1.0, 50000, 250000, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 200.0);
}
