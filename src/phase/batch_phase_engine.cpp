/*
 * Runs a grid search over sweep rate and delay on worker slots to find the phase parameters that
 * score best against a phased spectrum's real and imaginary halves. run_batch_phase_search holds
 * the slots, and search_grid checks the record and the window, copies the window and derives the
 * threshold. It then builds the score table and fills one global ThreadPData block per slot.
 * dispatch_rows hands each major-axis row to a free slot, where BatchOptimizeTwoSequential walks
 * the minor axis and scores 32 constant phases per grid point into that row. collect_results
 * tallies the finished table and detaches the blocks from the run's arrays. The blocks in
 * thread_pdata and the thread_busy flags are the state shared between the UI thread and the
 * workers.
 */
#include "phase/batch_phase_engine.h"

#include "datafiles/conversions.h"
#include "phase/batch_helpers.h"
#include "phase/batch_score_pass.h"
#include "phase/phase_arrays.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

// One block per worker slot. fill_thread_blocks fills them and collect_results detaches them
// again. A scheduled worker reads its block by reference, and dispatch_rows only reuses a block
// once that slot's busy flag is clear.
ThreadPData thread_pdata[kBatchPhaseSlots];

std::vector<PhaseScore> PhaseScoreRow::snapshot() const
{
    // Copies the whole row under the lock, so the reader never sees a record half written by the
    // worker's store.
    std::lock_guard lock(lock_);
    return slots_;
}

PhaseScore PhaseScoreRow::slot(int s) const
{
    std::lock_guard lock(lock_);
    return slots_[std::size_t(s)];
}

void PhaseScoreRow::store(int s, const PhaseScore& record)
{
    std::lock_guard lock(lock_);
    // The worker's record carries done = 0, so the old flag is saved and put back; a later store
    // can never clear a done flag already set.
    const int done = slots_[std::size_t(s)].done;
    slots_[std::size_t(s)] = record;
    slots_[std::size_t(s)].done = done;
}

void PhaseScoreRow::mark_done()
{
    {
        std::lock_guard lock(lock_);
        slots_[0].done = 1;
    }
    // Published after the lock is released, with release order; a reader whose acquire load in
    // done() sees true also sees every record the worker stored.
    done_.store(true, std::memory_order_release);
}

PhaseScoreArray::PhaseScoreArray(int rows, int slots)
{
    // A negative row count gives an empty table rather than a bad reserve.
    rows_.reserve(std::size_t(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r)
        rows_.push_back(std::make_unique<PhaseScoreRow>(slots));
}

int score_slots(int score_mode)
{
    // score_whole needs 9 slots (modes 0 to 7 and the dispersion), score_all needs 8 slots, and
    // any single mode needs 1.
    return score_mode == score_whole ? 9 : score_mode == score_all ? 8 : 1;
}

int slot_score_mode(int score_mode, int slot)
{
    // Modes 0 to 7 equal their slot numbers, so slot 3 scores mode 3 (negative) and slot 8 scores
    // score_dispersion (20).
    if (score_mode == score_all || score_mode == score_whole)
        return slot < 8 ? slot : score_dispersion;
    return score_mode;
}

namespace {

// The constants every grid point is tried with, degrees, in the order they are tried.
constexpr std::array<int, 32> trial_degrees = {
    -180, -144, -108, -72, -36, 0,  36, 72, 108, 144,          // coarse
    -31,  -26,  -21,  -16, -11, -6, 4,  9,  14,  19,  24, 29,  // medium
    -6,   -5,   -4,   -3,  -2,  0,  1,  2,  3,   4};           // fine
// 32 trials. -6, 0 and 4 appear twice; keep_beats is strict, so a repeated angle scores the same
// and never replaces its earlier entry.
constexpr int trials = int(trial_degrees.size());

// Points of one block of the worker's pass: its model phase and rotated values fit the cache.
constexpr int block_points = 1024;

// 36 degrees gives 36 * 2pi / 360 = 0.6283 radians.
double radians(int degrees) { return degrees * 2.0 * std::numbers::pi / 360.0; }

// The score of one slot's mode from a candidate's sums; false when the candidate cannot win
// (a ratio over a zero divisor).
bool slot_score(int mode, const CandidateSums& s, double* score)
{
    // An unknown mode returns false, so its slot keeps its zeroed record.
    switch (mode) {
    case score_abundance: *score = s.pos_sum; return true;
    case score_difference: *score = s.pos_sum + s.neg_sum; return true;
    case score_ratio:
        if (s.neg_sum == 0)
            return false;
        *score = std::fabs(s.pos_sum / s.neg_sum);
        return true;
    case score_negative: *score = s.neg_sum; return true;
    case score_abundance_sq: *score = s.pos_sq; return true;
    case score_difference_sq: *score = s.pos_sq - s.neg_sq; return true;
    case score_ratio_sq:
        if (s.neg_sq == 0)
            return false;
        *score = s.pos_sq / s.neg_sq;
        return true;
    case score_negative_sq: *score = s.neg_sq; return true;
    case score_dispersion: *score = s.disp_pos + s.disp_neg; return true;
    default: return false;
    }
}

// The worker's keep rule of a slot: where the best starts and what beats it.
double keep_start(int mode)
{
    // Most modes start at 0 and need a larger score. score_negative starts at -1e99, so its first
    // candidate always wins. negative_sq and dispersion start at 1e99 and keep the smaller value
    // (dispersion the smaller magnitude).
    switch (mode) {
    case score_negative: return -1e99;
    case score_negative_sq:
    case score_dispersion: return 1e99;
    default: return 0.0;  // the first candidate must exceed 0
    }
}

bool keep_beats(int mode, double a, double best)
{
    switch (mode) {
    case score_negative_sq: return a < best;
    case score_dispersion: return std::fabs(a) < std::fabs(best);
    default: return a > best;
    }
}

double tally_start(int mode)
{
    // The tally starts at the extreme opposite to the direction tally_beats favours, so the first
    // finished row always beats it.
    return mode == score_negative || mode == score_negative_sq || mode == score_dispersion ? 1e99
                                                                                           : -1e99;
}

// Release order pairs with the acquire load in dispatch_rows that looks for a free slot.
void clear_slot(int slot) { thread_busy[slot].store(0, std::memory_order_release); }

// Saturating conversion of a point position to an int index.
int to_index(double v)
{
    // NaN maps to 0. Out-of-range values saturate: 3e9 becomes 2147483647 instead of overflowing
    // the cast.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

}  // namespace

bool tally_beats(int score_mode, double a, double b)
{
    // negative and negative_sq keep the smaller value here; dispersion keeps the smaller
    // magnitude; every other mode keeps the larger.
    switch (score_mode) {
    case score_negative:
    case score_negative_sq: return a < b;
    case score_dispersion: return std::fabs(a) < std::fabs(b);
    default: return a > b;
    }
}

void batch_model_phase(const ThreadPData& b, double sweep_rate, double delay, int k0, int k1,
                       double* out)
{
    // Window points are turned into spectrum points by adding startpoint, so the model phase
    // belongs to the points' real positions in the spectrum.
    CalculateFirstOrderDelayAlt6(b.bandwidth, b.hzpppt, b.startpoint + k0, b.startpoint + k1, out,
                                 sweep_rate, delay, b.finalfreq, b.initfreq, b.init_constant,
                                 b.use_delayf, 0);
}

int BatchOptimizeTwoSequential(ThreadPData* b)
{
    const int row = b->scoreindex;
    PhaseScoreRow& out = (*b->scores)[row];
    const int nslots = score_slots(b->score_mode);
    // Absorption sums are skipped only for a pure dispersion run; dispersion sums are needed for
    // dispersion and for score_whole.
    const bool absorption = b->score_mode != score_dispersion;
    const bool dispersion = b->score_mode == score_dispersion || b->score_mode == score_whole;

    // The row fixes the major value, and this worker steps the other one. sweep and delay are
    // local copies, so the block keeps the row's start values.
    const bool sweep_major = b->major_mode == 0;
    double sweep = b->sweep_rate;
    double delay = b->total_delay;
    // minor_points steps give minor_points + 1 grid points with both ends included: 10 steps from
    // 0 to 1 ms try 0, 0.1, ... 1 ms.
    const int minor_points = std::max(sweep_major ? b->delay_points : b->sweep_points, 0);
    const double minor_step = sweep_major ? b->delay_step : b->sweep_step;

    // Without ranges the whole window is scored as one range, and an empty window leaves no range
    // at all.
    std::vector<PointRange> scored;
    if (b->use_ranges)
        scored = b->ranges;
    else if (b->npoints > 0)
        scored.push_back({0, b->npoints - 1});

    std::array<double, trials> cc{}, sc{};
    for (int i = 0; i < trials; ++i) {
        cc[std::size_t(i)] = std::cos(radians(trial_degrees[std::size_t(i)]));
        sc[std::size_t(i)] = std::sin(radians(trial_degrees[std::size_t(i)]));
    }
    // Room for 9 bests, the largest slot count that score_slots returns.
    double best[9];
    for (int s = 0; s < nslots; ++s)
        best[s] = keep_start(slot_score_mode(b->score_mode, s));

    std::vector<double> phase(block_points), u(block_points), v(block_points);
    std::array<CandidateSums, trials> sums;
    for (int m = 0; m <= minor_points; ++m) {
        // The sums are reset for each minor grid point, so each candidate is scored on one sweep
        // and delay alone.
        sums.fill(CandidateSums{});
        for (const PointRange& r : scored) {
            for (int k0 = r.low; k0 <= r.high; k0 += block_points) {
                // A range of 0 to 2499 is scored in blocks of 1024, 1024 and 452 points.
                const int n = std::min(block_points, r.high - k0 + 1);
                batch_model_phase(*b, sweep, delay, k0, k0 + n, phase.data());
                // The model phase turned once per point; each trial constant is then a rotation
                // of these values, with no sine or cosine per point and trial.
                for (int j = 0; j < n; ++j) {
                    const double re = b->real[k0 + j], im = b->imag[k0 + j];
                    const double c = std::cos(phase[std::size_t(j)]);
                    const double s = std::sin(phase[std::size_t(j)]);
                    // Multiplies the point (re + i im) by e^(i phase). batch_score_block then
                    // applies each trial angle as a second rotation with the cosines and sines
                    // precomputed above.
                    u[std::size_t(j)] = re * c - im * s;
                    v[std::size_t(j)] = im * c + re * s;
                }
                batch_score_block(u.data(), v.data(), n, cc.data(), sc.data(), trials, b->testfit,
                                  absorption, dispersion, sums.data());
            }
        }
        // A slot's best runs over every trial and every minor point of the row, and a record is
        // stored only when it beats that best. A slot that never beats keeps its zeroed record.
        for (int i = 0; i < trials; ++i) {
            const CandidateSums& cs = sums[std::size_t(i)];
            for (int s = 0; s < nslots; ++s) {
                const int mode = slot_score_mode(b->score_mode, s);
                double score = 0;
                if (!slot_score(mode, cs, &score) || !keep_beats(mode, score, best[s]))
                    continue;
                best[s] = score;
                PhaseScore rec;
                rec.opt_sweep = sweep;
                rec.cterm_deg = trial_degrees[std::size_t(i)];
                rec.opt_delay = delay;
                rec.opt_delay2 = delay;
                rec.cterm = radians(rec.cterm_deg);
                rec.pos_sum = cs.pos_sum;
                rec.neg_sum = cs.neg_sum;
                rec.pos_sq = cs.pos_sq;
                rec.neg_sq = cs.neg_sq;
                rec.disp_pos = cs.disp_pos;
                rec.disp_neg = cs.disp_neg;
                rec.score_mode = b->score_mode;
                rec.bestscore = score;
                out.store(s, rec);
            }
        }
        (sweep_major ? delay : sweep) += minor_step;
    }

    // The row is marked done before the slot is freed, so once the dispatcher sees the slot free
    // it finds the row already done.
    out.mark_done();
    const double score0 = out.slot(0).bestscore;
    console_printf("ScoreIndex = %i, PhaseScoreArray[%i].bestscore = %f, max_fitted_abun = %f, "
                   "threadnum = %i\n",
                   row, row, score0, 0.0, b->threadnum);
    clear_slot(b->threadnum);
    return 1;
}

void GetIndexArray(const ScanParams& record, int count, const float* mz, PointRange* out, float w)
{
    for (int i = 0; i < count; ++i) {
        // floor on the low end and ceil on the high end take in any point the range covers even
        // partly. Both pass through to_index, so an unusable calibration value saturates or gives
        // 0.
        out[i].low = to_index(std::floor(One_mass_topt(double(mz[i]) + w, record)));
        out[i].high = to_index(std::ceil(One_mass_topt(double(mz[i]) - w, record)));
    }
}

void GetIndexArray2(const ScanParams& record, int count, const std::pair<float, float>* pairs,
                    PointRange* out)
{
    for (int i = 0; i < count; ++i) {
        out[i].low = to_index(std::floor(One_mass_topt(pairs[i].second, record)));
        out[i].high = to_index(std::ceil(One_mass_topt(pairs[i].first, record)));
    }
}

void sweep_rates_from_times(double short_ms, double long_ms, double final_freq, double initial_freq,
                            double* lower, double* upper)
{
    const double band = std::fabs(initial_freq - final_freq);
    // A band of 1e6 Hz over 2 ms gives 1e6 / 0.002 / 1e6 = 500 Hz/us, and over 10 ms it gives 100.
    // The smaller one becomes *lower.
    const double a = band / (short_ms * 0.001) / 1e6;
    const double b = band / (long_ms * 0.001) / 1e6;
    *lower = std::min(a, b);
    *upper = std::max(a, b);
}

namespace {

// The scoring ranges of a run in window points, clipped to the window; empty ones dropped.
std::vector<PointRange> window_ranges(const std::vector<PointRange>& absolute, int startpoint,
                                      int npoints)
{
    std::vector<PointRange> out;
    for (const PointRange& r : absolute) {
        // long long keeps the shift and clip from overflowing when a range saturated at the int
        // limits. With start 1000 and 500 points, range 900..1200 becomes 0..200, and 1600..1700
        // (low 600 > high 499) is dropped.
        const long long low = std::max(0LL, static_cast<long long>(r.low) - startpoint);
        const long long high = std::min(static_cast<long long>(npoints) - 1,
                                        static_cast<long long>(r.high) - startpoint);
        if (low <= high)
            out.push_back({int(low), int(high)});
    }
    return out;
}

bool halves_hold_points(const ScanParams& sp)
{
    return sp.points > 0 && sp.real.size() >= std::size_t(sp.points) &&
           sp.imag.size() >= std::size_t(sp.points);
}

// The row whose slot-0 record wins by the first panel's rule, from row 0 on.
int first_panel_final(const PhaseScoreArray& table, int score_mode)
{
    // Row 0 is the starting winner whether or not it finished. Rows that were never handed out
    // hold zeroed records, and strict tally_beats lets an earlier row win a tie.
    PhaseScore best = table[0].slot(0);
    int winner = 0;
    for (int r = 1; r < table.rows(); ++r) {
        const PhaseScore rec = table[r].slot(0);
        console_printf("opt_sweep[%i] = %f  ", r, rec.opt_sweep);
        console_printf("opt_delay[%i] = %f  ", r, rec.opt_delay);
        console_printf("bestscore[%i] = %f\n", r, rec.bestscore);
        if (tally_beats(score_mode, rec.bestscore, best.bestscore)) {
            best = rec;
            winner = r;
        }
    }
    console_printf("\nbest_sweep = %f  ", best.opt_sweep);
    console_printf("best_delay = %f  ", best.opt_delay);
    console_printf("best_score = %f\n\n", best.bestscore);
    return winner;
}

// The second panel's final tally: the finished row of the largest pos_sum above -1, or -1.
int second_panel_final(const PhaseScoreArray& table)
{
    // Starting at -1 lets a finished row whose pos_sum is 0 still win. Unfinished rows are
    // skipped, and -1 is returned only when no row finished.
    double best = -1;
    int winner = -1;
    for (int r = 0; r < table.rows(); ++r) {
        if (!table[r].done())
            continue;
        const PhaseScore rec = table[r].slot(0);
        if (rec.pos_sum > best) {
            best = rec.pos_sum;
            winner = r;
        }
    }
    return winner;
}

// The grid of a run, each axis from its smaller value. An axis of 0 points keeps its smaller
// value only.
struct BatchGrid {
    double lower_delay = 0;  // s
    double upper_delay = 0;
    double lower_sweep = 0;  // Hz/us
    double upper_sweep = 0;
    int sweep_points = 0;
    int delay_points = 0;
    double sweep_step = 0;
    double delay_step = 0;
};

BatchGrid batch_grid(const BatchPhaseSettings& st)
{
    BatchGrid g;
    // Delays are entered in ms and stored in s; each axis is ordered, so swapped bounds still give
    // a positive step.
    g.lower_delay = std::min(st.lower_delay_ms, st.upper_delay_ms) * 0.001;
    g.upper_delay = std::max(st.lower_delay_ms, st.upper_delay_ms) * 0.001;
    g.lower_sweep = std::min(st.lower_sweep, st.upper_sweep);
    g.upper_sweep = std::max(st.lower_sweep, st.upper_sweep);
    g.sweep_points = std::max(st.sweep_points, 0);
    g.delay_points = std::max(st.delay_points, 0);
    // With sweep 100..500 and 4 points the step is 100. Sweep-major rows then get 100, 200, 300
    // and 400 (the upper value is never a row), while the minor axis includes both of its ends.
    g.sweep_step = g.sweep_points > 0 ? (g.upper_sweep - g.lower_sweep) / g.sweep_points : 0.0;
    g.delay_step = g.delay_points > 0 ? (g.upper_delay - g.lower_delay) / g.delay_points : 0.0;
    return g;
}

// The scoring ranges as point indices of the spectrum; empty without ranges.
std::vector<PointRange> absolute_ranges(const ScanParams& phased, const BatchPhaseSettings& st)
{
    std::vector<PointRange> absolute;
    // A fixed-width range spans mz_width on each side of its centre. A pair spans between its two
    // values. BatchRanges::none gives no ranges.
    if (st.ranges == BatchRanges::fixed_width) {
        const int n = int(st.mz_values.size());
        absolute.resize(std::size_t(n));
        GetIndexArray(phased, n, st.mz_values.data(), absolute.data(), st.mz_width);
        for (const PointRange& r : absolute)
            console_printf(st.panel == BatchPanel::first
                               ? "New PS_range. Minpoint = %i. Maxpoint = %i. \n"
                               : "New PS2_range2. Minpoint = %i. Maxpoint = %i. \n",
                           r.low, r.high);
    } else if (st.ranges == BatchRanges::pairs) {
        const int n = int(st.mz_pairs.size());
        absolute.resize(std::size_t(n));
        GetIndexArray2(phased, n, st.mz_pairs.data(), absolute.data());
        for (const PointRange& r : absolute)
            console_printf("New PS2_range3. Minpoint = %i. Maxpoint = %i. \n", r.low, r.high);
    }
    return absolute;
}

// The run's copy of the window, its magnitude squared (single precision, as the halves are),
// and the scoring ranges in window points.
struct SearchWindow {
    int start = 0;
    int points = 0;
    std::vector<float> re, im;
    std::vector<double> mag2;
    bool use_ranges = false;
    std::vector<PointRange> ranges;
};

void copy_window(const ScanParams& phased, SearchWindow& w)
{
    const int sp = w.start;
    const int npoints = w.points;
    // The halves are copied so the workers read a window that cannot change while the run
    // processes UI events. The window check in search_grid keeps sp + npoints within the halves.
    w.re.assign(phased.real.begin() + sp, phased.real.begin() + sp + npoints);
    w.im.assign(phased.imag.begin() + sp, phased.imag.begin() + sp + npoints);
    w.mag2.assign(std::size_t(npoints), 0.0);
    const std::vector<float>& re = w.re;
    const std::vector<float>& im = w.im;
    for (int k = 0; k < npoints; ++k)
        w.mag2[std::size_t(k)] = double(re[std::size_t(k)] * re[std::size_t(k)] +
                                        im[std::size_t(k)] * im[std::size_t(k)]);
}

// The scoring threshold; res receives it and the largest magnitude. Maxvalue spans the window
// or each range from its low point up to, not including, its high point.
double batch_threshold(const SearchWindow& w, const BatchPhaseSettings& st, BatchPhaseResult& res)
{
    double max_m = 0;
    if (w.use_ranges) {
        for (const PointRange& r : w.ranges)
            for (int k = r.low; k < r.high; ++k)
                max_m = std::max(max_m, w.mag2[std::size_t(k)]);
    } else {
        for (double m : w.mag2)
            max_m = std::max(max_m, m);
    }
    const double maxvalue = std::sqrt(max_m);
    double testfit = 0;
    // The second panel scales fit by the largest magnitude (fit 0.1 and maxvalue 2000 give 200).
    // The first panel takes fit as an absolute level when it has ranges, and otherwise scales the
    // noise level that CalculateNoiseIndexed writes.
    if (st.panel != BatchPanel::first) {
        testfit = st.fit * maxvalue;
    } else if (w.use_ranges) {
        testfit = st.fit;
    } else {
        double noise = 0;
        CalculateNoiseIndexed(w.mag2.data(), &noise, w.points - 1, 0);
        testfit = noise * st.fit;
    }
    if (st.debug)
        console_printf("Maxvalue is %f. Testfit = %f\n", maxvalue, testfit);
    res.testfit = testfit;
    res.maxvalue = maxvalue;
    return testfit;
}

// The scored points above the threshold. No rotation makes an absorption value larger than its
// point's magnitude: these are all a candidate can ever be scored on.
int points_above(const SearchWindow& w, double testfit)
{
    // Comparing squares avoids a square root per point. A threshold of 0 or less compares against
    // 0, so any point with nonzero magnitude is kept.
    const double testfit2 = testfit > 0 ? testfit * testfit : 0.0;
    int kept = 0;
    auto count_kept = [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k)
            kept += w.mag2[std::size_t(k)] > testfit2 ? 1 : 0;
    };
    if (w.use_ranges)
        for (const PointRange& r : w.ranges)
            count_kept(r.low, std::min(r.high + 1, w.points));
    else
        count_kept(0, w.points);
    return kept;
}

// Every slot's block, for the rows of `table`.
void fill_thread_blocks(const ScanParams& phased, const BatchPhaseSettings& st, const BatchGrid& g,
                        const SearchWindow& w, double testfit, int score_mode,
                        PhaseScoreArray& table)
{
    double final_freq = 0, initial_freq = 0;
    {
        OptimalSolution pair;
        pair.final_freq = st.final_freq;
        pair.initial_freq = st.initial_freq;
        pair.swap = st.swap;
        // The search uses the pair that solution_frequencies returns from the entered frequencies
        // and the swap setting.
        solution_frequencies(pair, &final_freq, &initial_freq);
    }
    // All eight blocks are filled even when fewer slots are usable. Each block holds its own copy
    // of the ranges and points into w's halves, so w must outlive every worker.
    for (int s = 0; s < kBatchPhaseSlots; ++s) {
        ThreadPData& b = thread_pdata[s];
        b = ThreadPData{};
        b.real = w.re.data();
        b.imag = w.im.data();
        b.npoints = w.points;
        b.testfit = testfit;
        b.threadnum = s;
        b.sweep_step = g.sweep_step;
        b.sweep_points = g.sweep_points;
        b.sweep_rate = g.lower_sweep;
        b.sweep_rate_row = g.lower_sweep;
        b.hzpppt = phased.bandwidth / phased.points;
        b.startpoint = w.start;
        b.endpoint = w.start + w.points;
        b.finalfreq = final_freq;
        b.initfreq = initial_freq;
        b.total_delay = g.lower_delay;
        b.total_delay_row = g.lower_delay;
        b.delay_step = g.delay_step;
        b.delay_points = g.delay_points;
        b.panel = st.panel_handle;
        b.graph = st.graph;
        b.mz_width = st.mz_width;
        b.use_ranges = w.use_ranges ? 1 : 0;
        b.range_count = int(w.ranges.size());
        b.ranges = w.ranges;
        b.debug = st.debug;
        b.use_delayf = st.use_delayf;
        b.bandwidth = phased.bandwidth;
        b.major_mode = st.major_mode;
        b.score_mode = score_mode;
        b.init_constant = st.init_constant;
        b.scores = &table;
    }
}

// The rows finished so far, for the progress hook.
int finished_rows(const PhaseScoreArray& table, bool first_panel)
{
    int finished = 0;
    for (int r = 0; r < table.rows(); ++r)
        finished += first_panel ? table[r].done() : table[r].slot(0).pos_sum > 0;
    return finished;
}

// The in-progress tally under Visualize: a better row than the one shown goes to the hook.
struct ShownTally {
    double best = 0;     // the shown row's score (first panel) or pos_sum (second)
    bool stale = false;  // a row was handed out since the first panel's last tally
};

void show_best_so_far(const PhaseScoreArray& table, bool first_panel, int score_mode,
                      const BatchPhaseHooks& hooks, ShownTally& tally)
{
    bool better = false;
    PhaseScore shown;
    if (first_panel) {
        // The first panel rescans only after a row has been handed out since its last tally, and
        // shows finished rows only. The second panel rescans on every idle pass and also looks at
        // rows still running.
        if (!tally.stale)
            return;
        tally.stale = false;
        for (int r = 0; r < table.rows(); ++r) {
            const bool done = table[r].done();
            const PhaseScore rec = table[r].slot(0);
            console_printf("PhaseScoreArray[%i][0].bestscore = %f\n", r, rec.bestscore);
            if (done && tally_beats(score_mode, rec.bestscore, tally.best)) {
                tally.best = rec.bestscore;
                shown = rec;
                better = true;
            }
        }
    } else {
        for (int r = 0; r < table.rows(); ++r) {
            const PhaseScore rec = table[r].slot(0);
            if (rec.pos_sum > tally.best) {
                tally.best = rec.pos_sum;
                shown = rec;
                better = true;
            }
        }
    }
    if (better && hooks.new_best)
        hooks.new_best(shown);
}

// Hands the rows to free slots until all are done or the run is stopped; true when stopped.
bool dispatch_rows(const BatchPhaseSettings& st, const BatchGrid& g, int score_mode,
                   const BatchPhaseHooks& hooks, const PhaseScoreArray& table)
{
    const bool first_panel = st.panel == BatchPanel::first;
    const bool sweep_major = st.major_mode == 0;
    const int rows = table.rows();
    // Slot 0 is always eligible, and st.slots is clamped to 1..8, so at most that many rows run at
    // once.
    const int usable = std::clamp(st.slots, 1, kBatchPhaseSlots);
    int next = 0;
    // Row r gets the major value lower + r * step, because major advances once per hand-out.
    double major = sweep_major ? g.lower_sweep : g.lower_delay;
    const double major_step = sweep_major ? g.sweep_step : g.delay_step;
    ShownTally tally{first_panel ? tally_start(score_mode) : -1.0};
    for (;;) {
        if (hooks.progress)
            hooks.progress(finished_rows(table, first_panel));
        // The run ends normally only when every row has been handed out and no worker is still
        // busy.
        if (!any_thread_busy(16) && next >= rows) {
            console_printf("Loop Done at time = %f\n", Timer() - st.start_time);
            return false;
        }
        if (hooks.process_events)
            hooks.process_events();
        if (seek_stop || seek_cancel) {
            // After a stop, the dispatcher waits for running workers before returning, so
            // collect_results never detaches blocks a worker is still reading. Rows not yet handed
            // out keep zeroed records.
            while (any_thread_busy(kBatchPhaseSlots)) {
                if (hooks.process_events)
                    hooks.process_events();
                Delay(1e-4);
            }
            return true;
        }
        int slot = -1;
        for (int s = 0; s < kBatchPhaseSlots && next < rows; ++s)
            if ((s == 0 || s < usable) && !thread_busy[s].load(std::memory_order_acquire)) {
                slot = s;
                break;
            }
        if (slot >= 0) {
            ThreadPData& b = thread_pdata[slot];
            // Busy is set before the task is scheduled, so the next scan cannot pick this slot
            // again before its worker starts.
            thread_busy[slot].store(1, std::memory_order_relaxed);
            b.scoreindex = next++;
            if (sweep_major)
                b.sweep_rate = b.sweep_rate_row = major;
            else
                b.total_delay = b.total_delay_row = major;
            major += major_step;
            // The task captures the global block by reference and reads it while it runs.
            schedule_task([&b] { BatchOptimizeTwoSequential(&b); });
            tally.stale = true;
            continue;
        }
        if (st.visualize)
            show_best_so_far(table, first_panel, score_mode, hooks, tally);
        Delay(1e-4);
    }
}

// The final tally and every row's records; the blocks let go of the run's arrays.
void collect_results(const PhaseScoreArray& table, bool first_panel, int score_mode,
                     BatchPhaseResult& res)
{
    const int rows = table.rows();
    res.rows = rows;
    const int winner =
        first_panel ? first_panel_final(table, score_mode) : second_panel_final(table);
    res.found = winner >= 0;
    if (winner >= 0)
        res.best = table[winner].slot(0);
    res.scores.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r)
        res.scores.push_back(table[r].snapshot());
    for (ThreadPData& b : thread_pdata) {
        // The window copy and the table are local to search_grid and are destroyed after this
        // returns, so the blocks drop their pointers to them.
        b.real = b.imag = nullptr;
        b.ranges.clear();
        b.scores = nullptr;
    }
}

// The run after its slots are held: the checks, the window, the threshold, the search.
int search_grid(const ScanParams& phased, const BatchPhaseSettings& st,
                const BatchPhaseHooks& hooks, BatchPhaseResult& res)
{
    seek_stop = seek_cancel = 0;
    const bool first_panel = st.panel == BatchPanel::first;
    // The second panel always scores abundance, whatever its settings hold.
    const int score_mode = first_panel ? st.score_mode : int(score_abundance);

    if (!halves_hold_points(phased)) {
        console_notice("Batch phase search: the phased spectrum holds no real and imaginary "
                       "halves; this file is skipped.\n");
        return batch_phase_no_halves;
    }
    const BatchGrid g = batch_grid(st);
    console_printf("hzppt=%f\n", phased.bandwidth / phased.points);

    // Window.
    const long long startpoint = static_cast<long long>(st.center) - st.lower;
    const long long endpoint = static_cast<long long>(st.center) + st.upper;
    if (endpoint <= startpoint || startpoint < 0 || endpoint > phased.points) {
        console_noticef("Batch phase search: the window %lld .. %lld lies outside the spectrum's "
                        "%d points; this file is skipped.\n",
                        startpoint, endpoint - 1, phased.points);
        return batch_phase_no_window;
    }
    SearchWindow w;
    w.start = int(startpoint);
    w.points = int(endpoint - startpoint);
    w.use_ranges = st.ranges != BatchRanges::none;
    w.ranges = window_ranges(absolute_ranges(phased, st), w.start, w.points);
    copy_window(phased, w);

    const double testfit = batch_threshold(w, st, res);
    const int kept = points_above(w, testfit);
    res.kept_points = kept;
    // Ranges name their points on purpose: there only an empty selection is refused.
    if (kept < (w.use_ranges ? 1 : kMinScoredPoints)) {
        console_noticef("Batch phase search: the threshold %g (Fit Parameter %g, %s) keeps %d "
                        "point(s) of the window, too few to score; this file is not searched "
                        "and no .phd copy is saved.\n",
                        testfit, st.fit,
                        !first_panel   ? "times the largest magnitude"
                        : w.use_ranges ? "an absolute level with m/z ranges"
                                       : "times the noise",
                        kept);
        return batch_phase_too_few_points;
    }

    // Rows and the blocks.
    const int rows = std::max(st.major_mode == 0 ? g.sweep_points : g.delay_points, 1);
    PhaseScoreArray table(rows, score_slots(score_mode));
    fill_thread_blocks(phased, st, g, w, testfit, score_mode, table);
    if (!first_panel)
        console_printf("\n\nThread0PData.finalfreq = %f\n\n", thread_pdata[0].finalfreq);
    // Every busy flag is cleared before the hand-out, so dispatch_rows starts with all slots free.
    for (int s = 0; s < kBatchPhaseSlots; ++s)
        thread_busy[s].store(0);
    if (hooks.started)
        hooks.started(rows);
    // The stop flags are cleared again just before the hand-out, so only a request made during the
    // dispatch loop stops it.
    seek_stop = seek_cancel = 0;

    res.stopped = dispatch_rows(st, g, score_mode, hooks, table);
    collect_results(table, first_panel, score_mode, res);
    return batch_phase_done;
}

}  // namespace

int run_batch_phase_search(const ScanParams& phased, const BatchPhaseSettings& st,
                           const BatchPhaseHooks& hooks, BatchPhaseResult* result)
{
    BatchPhaseResult res;
    // The slots stay held until this function returns, which covers the whole hand-out and
    // collect_results; when another run holds them, nothing is searched.
    ThreadSlotLock slots("batch phase search");
    if (slots) {
        res.status = search_grid(phased, st, hooks, res);
    } else {
        console_noticef("Batch phase search: the worker threads are busy with another run (%s); "
                        "this file is skipped.\n",
                        slots.holder().c_str());
        res.status = batch_phase_busy;
    }
    const int status = res.status;
    // result may be null; the status is returned either way.
    if (result)
        *result = std::move(res);
    return status;
}
