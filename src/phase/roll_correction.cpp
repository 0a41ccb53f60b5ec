#include "phase/roll_correction.h"

#include "phase/work_buffer.h"
#include "platform/base/console.h"
#include "process/large_arrays.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The spectrum is worked in blocks of this many points, laid out the same whatever the number of
// threads, so that the result does not depend on it.
constexpr int block_points = 1 << 16;

int block_count(int n) { return (n + block_points - 1) / block_points; }

// Runs job(0) .. job(blocks - 1), on several threads when `n` points are worth it.
void for_blocks(int n, int blocks, const std::function<void(std::size_t)>& job)
{
    if (blocks > 1 && pass_thread_count(std::size_t(n)) > 1) {
        run_parts(std::size_t(blocks), job);
        return;
    }
    for (int i = 0; i < blocks; ++i)
        job(std::size_t(i));
}

// b[j - first] for j = from .. to-1 (neighbours included in x): x[j] where it is a strict local
// minimum below the limit, else 0. With the ratio test the neighbours' quotient x[j+1]/x[j-1]
// must lie in (-2, 2) as well: its whole part in -1 .. 1, taken in double and compared as it is,
// so that a zero divisor (an infinite or undefined quotient) fails. Written without branches:
// on noisy data which points are minima cannot be foretold.
template <bool RatioTest, class T>
void mark_range(const T* x, double* b, int first, int from, int to, double limit)
{
    for (int j = from; j < to; ++j) {
        const T v = x[j];
        const T left = x[j - 1];
        const T right = x[j + 1];
        bool m = (left > v) & (right > v) & (v < limit);
        if constexpr (RatioTest) {
            const double q = double(right) / double(left);
            m = m & (double(left) != 0.0) & (q > -2.0) & (q < 2.0);
        }
        b[j - first] = m ? double(v) : 0.0;
    }
}

// The marked points of one block as the joining step sees them (baseline indices).
struct BlockMarks {
    int first = -1, last = -1;  // -1: none
    double first_value = 0, last_value = 0;
};

// The baseline of one correction: b[r] belongs to point first + r.
class Baseline {
public:
    Baseline(const RollLimits& l, int n) : l_(l), n_(n), values_(std::size_t(n)) {}

    double* data() const { return values_.get(); }

    // A baseline value counts as marked in the joining step when it is not 0, or, with
    // `join_thousandths`, when 1000 times it is at least 1 in size.
    bool marked(int r) const
    {
        const double v = values_.get()[r];
        return l_.join_thousandths ? std::trunc(1000.0 * v) != 0.0 : v != 0.0;
    }

    // Fills the baseline with the marked minima (0 elsewhere) and notes, for each block, its
    // first and last point that the joining step counts as marked.
    template <class T>
    void mark(const T* x, int count, std::vector<BlockMarks>& marks)
    {
        double* b = values_.get();
        // Each minimum needs both neighbours; the range is held to the baseline and the spectrum.
        const int mark_lo = std::max({l_.mark_first, l_.first, 1});
        const int mark_hi = std::min({l_.mark_last, l_.last, count - 2});
        const int walk_lo = std::max(l_.walk_first, l_.first) - l_.first;
        const int walk_hi = std::min(l_.walk_end - 1, l_.last) - l_.first;
        marks.assign(std::size_t(block_count(n_)), BlockMarks{});
        for_blocks(n_, block_count(n_), [&](std::size_t i) {
            const int rb = int(i) * block_points;
            const int re = std::min(n_, rb + block_points);
            // Points outside the marked range stay 0.
            const int from = std::clamp(mark_lo - l_.first, rb, re);
            const int to = std::clamp(mark_hi + 1 - l_.first, from, re);
            std::fill(b + rb, b + from, 0.0);
            if (l_.ratio_test)
                mark_range<true>(x, b, l_.first, from + l_.first, to + l_.first, l_.mark_limit);
            else
                mark_range<false>(x, b, l_.first, from + l_.first, to + l_.first, l_.mark_limit);
            std::fill(b + to, b + re, 0.0);
            // The block's first and last point that the joining step counts as marked.
            const int w0 = std::max(rb, walk_lo);
            const int w1 = std::min(re, walk_hi + 1);
            BlockMarks& m = marks[i];
            for (int r = w0; r < w1; ++r)
                if (marked(r)) {
                    m.first = r;
                    m.first_value = b[r];
                    break;
                }
            for (int r = w1 - 1; r >= m.first && m.first >= 0; --r)
                if (marked(r)) {
                    m.last = r;
                    m.last_value = b[r];
                    break;
                }
        });
    }

    // Joins the marked minima by straight lines: the line from one marked point p to the next e
    // gives the points p .. e-1 their values v + t (e_value - v) / (e - p) (t = 0 at p), and the
    // last marked point its value on the line that ends there. Points outside the first and last
    // marked one keep their values. Each block fills its own points.
    void join(const std::vector<BlockMarks>& marks)
    {
        double* b = values_.get();
        const int blocks = int(marks.size());
        // The nearest marked points before and after each block.
        std::vector<BlockMarks> around(marks.size());
        for (int i = 0, seen = -1; i < blocks; ++i) {
            if (seen >= 0) {
                around[std::size_t(i)].first = marks[std::size_t(seen)].last;
                around[std::size_t(i)].first_value = marks[std::size_t(seen)].last_value;
            }
            if (marks[std::size_t(i)].first >= 0)
                seen = i;
        }
        for (int i = blocks - 1, seen = -1; i >= 0; --i) {
            if (seen >= 0) {
                around[std::size_t(i)].last = marks[std::size_t(seen)].first;
                around[std::size_t(i)].last_value = marks[std::size_t(seen)].first_value;
            }
            if (marks[std::size_t(i)].first >= 0)
                seen = i;
        }
        for_blocks(n_, blocks, [&](std::size_t i) {
            const BlockMarks& own = marks[i];
            const BlockMarks& near = around[i];
            const int rb = int(i) * block_points;
            const int re = std::min(n_, rb + block_points);
            // The line from (p, v) to (e, w) over the points from .. to-1.
            auto line = [b](int p, double v, int e, double w, int from, int to) {
                const double slope = (w - v) / (e - p);
                for (int r = from; r < to; ++r)
                    b[r] = v + (r - p) * slope;
            };
            int p = near.first;  // the last marked point so far, and the one before it
            double v = near.first_value;
            int before = -1;
            double before_value = 0;
            if (own.first >= 0) {
                for (int e = own.first; e <= own.last; ++e) {
                    if (!marked(e))
                        continue;
                    const double w = b[e];
                    if (p >= 0)
                        line(p, v, e, w, std::max(p, rb), e);
                    before = p;
                    before_value = v;
                    p = e;
                    v = w;
                }
            }
            if (p < 0)
                return;
            if (near.last >= 0)
                line(p, v, near.last, near.last_value, std::max(p, rb), re);
            else if (p >= rb && before >= 0)
                // The last marked point of all: its value on the line that ends there.
                b[p] = before_value + (p - before) * ((v - before_value) / (p - before));
        });
    }

    // Subtracts the baseline (smoothed by the 21-point running mean when asked and the range
    // holds 21 points) from x over the subtracted range, raising what falls below the floor.
    template <class T>
    void subtract(T* x) const;

private:
    const RollLimits& l_;
    int n_;
    WorkBuffer<double> values_;
};

// The running mean's step: b[c] (c >= 10) from the original b[c .. c+10] in `ahead` and the
// smoothed y[c-10 .. c-1] in `behind`, summed in the order the method has always used.
inline double smoothed_value(const double* ahead, const double* behind)
{
    double sum_ahead = 0;
    for (int i = 0; i <= 10; ++i)
        sum_ahead += ahead[i];
    double sum_behind = 0;
    for (int i = 0; i < 9; ++i)
        sum_behind += behind[i];
    return (sum_ahead + sum_behind + behind[9]) / 21.0;
}

// Points of run-in before each block of the running mean. The mean takes ten of its values from
// the points it has just smoothed, so a block cannot start from its own points alone; it starts
// this far back from the unsmoothed values instead. Each step passes on less than half of what
// its ten smoothed inputs were off by (10/21), so after this many steps the start is off by far
// less than the rounding of a double: the blocks' values differ from one long pass at most in
// the last bits.
constexpr int smooth_run_in = 1024;

// The smoothed values y[s .. e-1] (10 <= s < e <= n - 10) of the running mean over the original
// values b[0 .. n-1], into out[0 .. e-s-1]; `work` holds smooth_run_in + 10 values.
void smooth_block(const double* b, int s, int e, double* out, double* work)
{
    // The first block starts from b[0 .. 9], which the mean never changes: it is exact.
    const int c0 = std::max(10, s - smooth_run_in);
    for (int i = 0; i < 10; ++i)
        work[i] = b[c0 - 10 + i];
    // Run-in: work[i] is y[c0 - 10 + i].
    for (int c = c0; c < s; ++c)
        work[c - c0 + 10] = smoothed_value(b + c, work + (c - c0));
    // The block's first ten values lean on the run-in's last ten.
    const int lead = s - c0;
    const int head = std::min(e, s + 10);
    double ring[20];
    for (int i = 0; i < 10; ++i)
        ring[i] = work[lead + i];
    for (int c = s; c < head; ++c) {
        ring[c - s + 10] = smoothed_value(b + c, ring + (c - s));
        out[c - s] = ring[c - s + 10];
    }
    for (int c = head; c < e; ++c)
        out[c - s] = smoothed_value(b + c, out + (c - s - 10));
}

// Calls job(s, e, y) for each block [s, e) of the points the running mean smooths (10 .. n-11),
// y[0 .. e-s-1] holding their smoothed values; `b` is not written.
template <class Job>
void smooth_blocks(const double* b, int n, Job&& job)
{
    const int smoothed = n - 20;
    if (smoothed <= 0)
        return;
    for_blocks(n, block_count(smoothed), [&](std::size_t i) {
        const int s = 10 + int(i) * block_points;
        const int e = std::min(n - 10, s + block_points);
        const auto y = std::make_unique_for_overwrite<double[]>(std::size_t(e - s));
        double work[smooth_run_in + 10];
        smooth_block(b, s, e, y.get(), work);
        job(s, e, static_cast<const double*>(y.get()));
    });
}

template <class T>
void Baseline::subtract(T* x) const
{
    const double* b = values_.get();
    const int lo = std::max(l_.subtract_first, l_.first);
    const int hi = std::min(l_.subtract_last, l_.last);
    if (lo > hi)
        return;
    const double floor = l_.floor;
    // x[j] less the baseline value of point j, over the points from .. to-1.
    auto apply = [x, floor](const double* base, int from, int to) {
        for (int j = from; j < to; ++j) {
            const double r = double(x[j]) - base[j - from];
            x[j] = r < floor ? static_cast<T>(floor) : static_cast<T>(r);
        }
    };
    const bool smooth = l_.smooth && n_ >= 21;
    // The points the mean leaves as they are: all of them, or the ten at each end.
    const int kept_end = smooth ? 10 : n_;
    auto apply_kept = [&](int r_from, int r_to) {
        const int from = std::max(lo, r_from + l_.first);
        const int to = std::min(hi + 1, r_to + l_.first);
        if (from < to)
            apply(b + (from - l_.first), from, to);
    };
    if (!smooth) {
        for_blocks(n_, block_count(n_), [&](std::size_t i) {
            const int rb = int(i) * block_points;
            apply_kept(rb, std::min(n_, rb + block_points));
        });
        return;
    }
    apply_kept(0, kept_end);
    apply_kept(n_ - 10, n_);
    smooth_blocks(b, n_, [&](int s, int e, const double* y) {
        const int from = std::max(lo, s + l_.first);
        const int to = std::min(hi + 1, e + l_.first);
        if (from < to)
            apply(y + (from - l_.first - s), from, to);
    });
}

}  // namespace

void smooth_baseline_21(double* b, std::size_t n)
{
    if (n < 21)
        return;
    const int count = int(n);
    if (count - 20 <= block_points) {
        // One block: its values only ever lean on points already done, so it runs in place.
        const auto y = std::make_unique_for_overwrite<double[]>(n - 20);
        double work[smooth_run_in + 10];
        smooth_block(b, 10, count - 10, y.get(), work);
        std::copy(y.get(), y.get() + (n - 20), b + 10);
        return;
    }
    // Every block reads the original values, the blocks around it included: they are kept aside.
    WorkBuffer<double> original(n);
    double* o = original.get();
    for_blocks(count, block_count(count), [&](std::size_t i) {
        const std::size_t rb = i * std::size_t(block_points);
        const std::size_t re = std::min(n, rb + std::size_t(block_points));
        std::copy(b + rb, b + re, o + rb);
    });
    smooth_blocks(o, count,
                  [b](int s, int e, const double* y) { std::copy(y, y + (e - s), b + s); });
}

namespace {

template <class T>
void correct(T* x, int count, const RollLimits& l)
{
    if (!x || count <= 0 || l.first > l.last || l.first < 0 || l.last >= count)
        return;
    const int n = l.last - l.first + 1;
    Baseline baseline(l, n);
    std::vector<BlockMarks> marks;
    baseline.mark(x, count, marks);
    if (l.join) {
        if (l.join_line)
            console_print(l.join_line);
        baseline.join(marks);
    }
    baseline.subtract(x);
}

}  // namespace

void roll_correct(float* x, int count, const RollLimits& l) { correct(x, count, l); }

void roll_correct(double* x, int count, const RollLimits& l) { correct(x, count, l); }

RollLimits absorption_roll_limits(int count, bool join)
{
    RollLimits l;
    l.first = 0;
    l.last = count - 1;
    l.mark_first = 1;
    l.mark_last = count - 2;
    l.mark_limit = 1.0;
    l.ratio_test = true;
    l.join = join;
    l.join_line = "correctroll for phased data1.\n";
    l.walk_first = 1;
    l.walk_end = count - 1;
    l.smooth = true;
    l.subtract_first = 1;
    l.subtract_last = count - 2;
    l.floor = -150000.0;
    return l;
}

RollLimits complex_division_roll_limits(int count, double bandwidth, int points, bool join)
{
    RollLimits l;
    l.first = 0;
    l.last = count - 1;
    l.mark_first = 1;
    l.mark_last = count < 4 ? 0 : count - 2;
    l.mark_limit = 2.0 * bandwidth / points < 0.25 ? 0.06 : 0.45;
    l.ratio_test = true;
    l.join = join;
    l.join_line = "correctroll for phased data.\n";
    l.walk_first = 1;
    l.walk_end = count - 1;
    l.smooth = false;
    l.subtract_first = 0;
    l.subtract_last = count - 1;
    l.floor = -0.1;
    return l;
}

RollLimits window_roll_limits(int count, int g, int h, double bin_width)
{
    RollLimits l;
    g = std::max(g, 1);
    h = std::min(h, count - 2);
    l.first = g;
    l.last = h;  // g > h leaves the range empty
    l.mark_first = g;
    l.mark_last = h;
    const bool fine = bin_width < 0.5;
    l.mark_limit = fine ? 0.035 : 1.0;
    l.ratio_test = false;
    l.join = true;
    l.join_thousandths = true;
    l.walk_first = g;
    l.walk_end = h + 1;
    l.smooth = true;
    l.subtract_first = g;
    l.subtract_last = h;
    l.floor = fine ? -0.15 : -1.0;
    return l;
}

RollLimits trace_roll_limits(int count)
{
    RollLimits l = absorption_roll_limits(count, true);
    l.join_line = nullptr;
    l.subtract_last = count - 1;
    if (count <= 10)
        l.last = -1;
    return l;
}
