#include "deconv/region_charge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Charges above this are never tested, whatever the mass limit: a safety net for absurd limits
// and m/z values, far above any charge state an FT-ICR spectrum shows.
constexpr int kHighChargeCeiling = 100000;
// How far past the mass limit a better ladder is looked for, as a multiple of the last charge
// tried: a ladder of every second, third or fourth state of the heavier molecule lies within it.
constexpr int kBeyondLimitReach = 4;

// The local noise window widens (doubling its reach) until this many points are left beside the
// peaks it holds; the doublings are bounded for regions with absurd m/z values.
constexpr int kMinNoisePoints = 2 * kPeakHalfWidth;
constexpr int kMaxWidenings = 40;

// ln(v/t) with both floored at the smallest positive float: a point of height 0 (or below) then
// costs a large finite penalty where the plain logarithm would give -inf, and a later sum or
// take-back would turn the score into NaN.
double log_ratio(double v, double t)
{
    constexpr double floor = FLT_MIN;
    return std::log(std::max(v, floor) / std::max(t, floor));
}

// On m/z falling with the index: the largest index in [0, hi] whose m/z is at least `m` (what a
// scan down from hi stops at), -1 when there is none.
int last_at_or_above(std::span<const double> mz, int hi, double m)
{
    int lo = 0, found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (mz[static_cast<std::size_t>(mid)] >= m) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// The smallest index in [lo, n - 1] whose m/z is at most `m` (what a scan up from lo stops at),
// n when there is none.
int first_at_or_below(std::span<const double> mz, int lo, double m)
{
    int hi = static_cast<int>(mz.size()) - 1, found = static_cast<int>(mz.size());
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (mz[static_cast<std::size_t>(mid)] <= m) {
            found = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return found;
}

// The largest charge a neighbour at m/z distance d allows: trunc(1/d + 2); 0 for no distance.
int charge_from_gap(double d)
{
    if (!(d > 0))
        return 0;
    const double v = 1.0 / d + 2.0;
    return v >= kChargeCap + 1 ? kChargeCap + 1 : static_cast<int>(v);
}

// Linear interpolation at x between the points (x1, y1) and (x2, y2).
double interpolate(double x, double x1, double y1, double x2, double y2)
{
    return x1 == x2 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// The best of the scores of charges 1 .. count: the highest, first of equal ones, compared from
// -100; its charge when its score is above 0, else 0. A charge that `candidate` turns down (asked
// only of a charge that would lead) is passed over.
template <class Score, class Candidate>
int choose_charge(int count, Score score, Candidate candidate)
{
    double best = -100.0;
    int charge = 0;
    for (int z = 1; z <= count; ++z) {
        const double s = score(z);
        if (s > best && candidate(z)) {
            best = s;
            charge = z;
        }
    }
    return best > 0 ? charge : 0;
}

template <class Score>
int choose_charge(int count, Score score)
{
    return choose_charge(count, score, [](int) { return true; });
}

// The points of lo..hi not cut out yet: their tallest point and their mean and (population)
// deviation, kept up to date as peaks are cut out. Blocks of 64 points keep their own tallest
// point, so a cut costs the blocks it touches and the tallest point one look per block; the sums
// are taken about the first mean, so that removing the tall peaks from them loses nothing that
// matters.
class RemainingPoints {
public:
    RemainingPoints(std::span<const float> y, int lo, int hi) : y_(y), lo_(lo), hi_(hi)
    {
        const int w = hi - lo + 1;
        cut_.assign(static_cast<std::size_t>(w), 0);
        const int blocks = (w + kBlock - 1) / kBlock;
        block_top_.assign(static_cast<std::size_t>(blocks), 0.0f);
        block_top_at_.assign(static_cast<std::size_t>(blocks), -1);
        block_first_.assign(static_cast<std::size_t>(blocks), -1);
        for (int b = 0; b < blocks; ++b)
            refresh(b);
        double sum = 0;
        for (int i = lo; i <= hi; ++i)
            sum += at(i);
        reference_ = sum / w;
        for (int i = lo; i <= hi; ++i) {
            const double d = at(i) - reference_;
            sum_ += d;
            squares_ += d * d;
        }
        count_ = w;
    }

    int count() const { return count_; }

    // Cuts out from..to (clipped to lo..hi).
    void cut(int from, int to)
    {
        from = std::max(from, lo_);
        to = std::min(to, hi_);
        if (from > to)
            return;
        for (int i = from; i <= to; ++i) {
            char& c = cut_[static_cast<std::size_t>(i - lo_)];
            if (c != 0)
                continue;
            c = 1;
            const double d = at(i) - reference_;
            sum_ -= d;
            squares_ -= d * d;
            --count_;
        }
        for (int b = (from - lo_) / kBlock; b <= (to - lo_) / kBlock; ++b)
            refresh(b);
    }

    // The tallest point left, compared from 0, first of equal ones; with none above 0 the first
    // point left (p unchanged when none is left).
    void tallest(float& m, int& p) const
    {
        m = 0;
        int at_top = -1, first = -1;
        for (std::size_t b = 0; b < block_top_.size(); ++b) {
            if (first < 0)
                first = block_first_[b];
            if (block_top_[b] > m) {
                m = block_top_[b];
                at_top = block_top_at_[b];
            }
        }
        if (at_top >= 0)
            p = at_top;
        else if (first >= 0)
            p = first;
    }

    double mean() const { return reference_ + sum_ / count_; }
    double sd() const
    {
        const double shift = sum_ / count_;
        return std::sqrt(std::max(squares_ / count_ - shift * shift, 0.0));
    }

private:
    static constexpr int kBlock = 64;

    float at(int i) const { return y_[static_cast<std::size_t>(i)]; }

    void refresh(int b)
    {
        const int from = lo_ + b * kBlock, to = std::min(from + kBlock - 1, hi_);
        float top = 0;
        int top_at = -1, first = -1;
        for (int i = from; i <= to; ++i) {
            if (cut_[static_cast<std::size_t>(i - lo_)] != 0)
                continue;
            if (first < 0)
                first = i;
            if (at(i) > top) {
                top = at(i);
                top_at = i;
            }
        }
        block_top_[static_cast<std::size_t>(b)] = top;
        block_top_at_[static_cast<std::size_t>(b)] = top_at;
        block_first_[static_cast<std::size_t>(b)] = first;
    }

    std::span<const float> y_;
    int lo_, hi_;
    std::vector<char> cut_;
    std::vector<float> block_top_;  // 0 when no point of the block is above 0
    std::vector<int> block_top_at_;
    std::vector<int> block_first_;  // -1 when the whole block is cut out
    double reference_ = 0, sum_ = 0, squares_ = 0;
    int count_ = 0;
};

}  // namespace

void find_peak(std::span<const float> y, int start, int half_width, float threshold, int& left,
               int& right)
{
    const int n = static_cast<int>(y.size());
    left = right = 0;
    if (n == 0)
        return;
    start = std::clamp(start, 0, n - 1);
    auto at = [&](int i) { return y[static_cast<std::size_t>(i)]; };

    left = start - half_width;
    for (int j = start; j > start - half_width; --j) {
        if (j < 2) {
            left = 0;
            break;
        }
        // Two-point sums: the signal rises again toward lower indices.
        if (static_cast<double>(at(j)) + at(j - 1) < static_cast<double>(at(j - 1)) + at(j - 2)) {
            float m = at(j);
            left = j;
            for (int k = j - 1; k >= j - 2; --k)
                if (at(k) < m) {
                    m = at(k);
                    left = k;
                }
            if (m < threshold)
                break;
        }
    }

    right = start + half_width;
    for (int i = start; i < start + half_width; ++i) {
        if (i >= n - 2) {
            right = n - 1;
            break;
        }
        if (at(i + 2) > at(i + 1)) {
            float m = at(i);
            right = i;
            for (int k = i + 1; k <= i + 2; ++k)
                if (at(k) < m) {
                    m = at(k);
                    right = k;
                }
            if (m < threshold)
                break;
        }
    }
}

namespace {

// What the noise cut of lo..hi ends with: the threshold, the mean and deviation of the points
// left, and how many are left.
struct NoiseCut {
    float threshold = 0;
    double mean = 0, sd = 0;
    int left = 0;
};

NoiseCut cut_noise(std::span<const float> y, int lo, int hi)
{
    NoiseCut c;
    const int n = static_cast<int>(y.size());
    lo = std::max(lo, 0);
    hi = std::min(hi, n - 1);
    if (n == 0 || hi < lo)
        return c;
    auto at = [&](int i) { return y[static_cast<std::size_t>(i)]; };

    RemainingPoints rest(y, lo, hi);
    c.left = rest.count();
    float M = 0;
    int p = lo;
    rest.tallest(M, p);
    int left = 0, right = 0;
    find_peak(y, p, kPeakHalfWidth, M, left, right);
    float base = 0;
    if (left == 0)
        base = right == 0 ? 0.0f : at(right);
    else
        base = right == n - 1 ? at(left) : (at(left) + at(right)) / 2;

    c.mean = M / 3.0;
    if (M > 0) {
        for (;;) {
            find_peak(y, p, kPeakHalfWidth, M, left, right);
            // p lies inside its own extent, so every pass cuts out at least one point.
            rest.cut(left, right);
            c.left = rest.count();
            if (c.left == 0) {
                // Nothing is left to measure the noise on: the base level decides.
                M = 0;
                break;
            }
            rest.tallest(M, p);
            c.mean = rest.mean();
            c.sd = rest.sd();
            if (M - c.mean <= 3 * c.sd)
                break;
        }
    }
    c.threshold = std::max(M, base);
    return c;
}

// The noise of lo..hi when the cut leaves nothing: the quieter half of its points (those at or
// below the median) stands for the noise, and the threshold lies 3 deviations above its mean.
NoiseCut quieter_half(std::span<const float> y, int lo, int hi)
{
    NoiseCut c;
    std::vector<float> v(y.begin() + lo, y.begin() + hi + 1);
    if (v.empty())
        return c;
    const std::size_t half = (v.size() + 1) / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half - 1), v.end());
    v.resize(half);
    double sum = 0;
    for (float x : v)
        sum += x;
    c.mean = sum / static_cast<double>(half);
    double squares = 0;
    for (float x : v)
        squares += (x - c.mean) * (x - c.mean);
    c.sd = std::sqrt(squares / static_cast<double>(half));
    c.threshold = static_cast<float>(c.mean + 3 * c.sd);
    c.left = static_cast<int>(half);
    return c;
}

// The level of the smallest non-zero intensities of lo..hi: a tenth of them lie below it (0 when
// none is above 0). A list cut at a level (a text import of a centroided or thresholded list,
// whose noise floor is 0) keeps nothing below that level, so this is about where its noise ends.
double smallest_levels(std::span<const float> y, int lo, int hi)
{
    std::vector<float> v;
    for (int i = lo; i <= hi; ++i)
        if (y[static_cast<std::size_t>(i)] > 0)
            v.push_back(y[static_cast<std::size_t>(i)]);
    if (v.empty())
        return 0;
    const auto k = static_cast<std::ptrdiff_t>(v.size() / 10);
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[static_cast<std::size_t>(k)];
}

}  // namespace

float auto_find_threshold(std::span<const float> y, int lo, int hi, double& mean, double& sd)
{
    const NoiseCut c = cut_noise(y, lo, hi);
    mean = c.mean;
    sd = c.sd;
    return c.threshold;
}

int climb_to_top(std::span<const float> y, int q)
{
    const int n = static_cast<int>(y.size());
    if (n == 0)
        return 0;
    q = std::clamp(q, 0, n - 1);
    const float s0 = y[static_cast<std::size_t>(q)];
    int top = q;
    float best = s0;
    for (int k = q + 1, steps = 0; steps < 15 && k <= n - 1 && y[static_cast<std::size_t>(k)] > s0;
         ++k, ++steps)
        if (y[static_cast<std::size_t>(k)] > best) {
            best = y[static_cast<std::size_t>(k)];
            top = k;
        }
    for (int k = q - 1, steps = 0; steps < 16 && k >= 0 && y[static_cast<std::size_t>(k)] > s0;
         --k, ++steps)
        if (y[static_cast<std::size_t>(k)] > best) {
            best = y[static_cast<std::size_t>(k)];
            top = k;
        }
    return top;
}

int largest_charge_to_test(const ChargeRegion& r, int i0, float t)
{
    const int n = r.count();
    if (n == 0)
        return 0;
    auto mz = [&](int i) { return r.mz[static_cast<std::size_t>(i)]; };
    auto y = [&](int i) { return r.y[static_cast<std::size_t>(i)]; };
    int left = 0, right = 0;
    find_peak(r.y, i0, kPeakHalfWidth, t, left, right);

    int e = 0;
    for (int k = left - 1; k > 0 && mz(k) - mz(left) < kNeighbourReach; --k)
        if (y(k) > t) {
            e = charge_from_gap(mz(climb_to_top(r.y, k)) - mz(i0));
            break;
        }
    int f = 0;
    for (int k = right + 1; k < n && mz(right) - mz(k) < kNeighbourReach; ++k)
        if (y(k) > t) {
            // The climb starts one point beyond the first point above t, but inside the region.
            f = charge_from_gap(mz(i0) - mz(climb_to_top(r.y, std::min(k + 1, n - 1))));
            break;
        }
    const int g = std::max(e, f);
    return std::min(g, kChargeCap);
}

double score_low_charge(const ChargeRegion& r, int i0, int z, float t, bool honour_used)
{
    const int n = r.count();
    if (n == 0 || z < 1)
        return 0;
    auto mz = [&](int i) { return r.mz[static_cast<std::size_t>(i)]; };
    auto y = [&](int i) { return static_cast<double>(r.y[static_cast<std::size_t>(i)]); };
    const double spacing = kIsotopeSpacing / z;
    double score = 0;

    // Toward lower m/z: T lies between points b - 1 and b.
    int from = i0 + 1;
    for (int k = 1;; ++k) {
        const double target = mz(i0) - k * spacing;
        if (!(mz(n - 1) <= target))
            break;
        const int b = first_at_or_below(r.mz, from, target);
        if (b >= n || b < 1)
            break;
        const double v = honour_used && (r.is_used(b) || r.is_used(b - 1))
                             ? t / 2.0
                             : interpolate(target, mz(b), y(b), mz(b - 1), y(b - 1));
        if (v <= t)
            break;
        score += log_ratio(v, t);
        from = b;
    }

    // Toward higher m/z: T lies between points a and a + 1.
    from = i0 - 1;
    for (int k = 1;; ++k) {
        const double target = mz(i0) + k * spacing;
        if (!(target <= mz(0)) || from < 0)
            break;
        const int a = std::max(last_at_or_above(r.mz, from, target), 0);
        if (a + 1 >= n)
            break;
        const double v = honour_used && (r.is_used(a) || r.is_used(a + 1))
                             ? t / 2.0
                             : interpolate(target, mz(a + 1), y(a + 1), mz(a), y(a));
        if (v <= t)
            break;
        score += log_ratio(v, t);
        from = a;
    }
    return score;
}

float get_max_height(const ChargeRegion& r, int index, float t, int state)
{
    const int n = r.count();
    auto mz = [&](int i) { return r.mz[static_cast<std::size_t>(i)]; };
    auto y = [&](int i) { return r.y[static_cast<std::size_t>(i)]; };
    auto open = [&](int i) { return !r.is_used(i) || (state > 0 && r.used_as(i) == state); };
    const double tau = r.accuracy_ppm * 1e-6 * mz(index);
    float v = open(index) ? y(index) : t;
    for (int k = index + 1; k < n && std::fabs(mz(k) - mz(index)) < tau; ++k)
        if (open(k) && y(k) > v)
            v = y(k);
    for (int k = index - 1; k >= 0 && std::fabs(mz(k) - mz(index)) < tau; --k)
        if (open(k) && y(k) > v)
            v = y(k);
    return v;
}

namespace {

// One rung of a ladder walk: the charge state and the height found there.
struct Rung {
    int charge;
    float height;
};

// The walk of the high-charge score along the other charge states of charge z's molecule; counts
// in `found` the states whose height reaches above `level` (t when not given), and keeps the rungs
// it scored in `rungs` when given.
double walk_ladder(const ChargeRegion& r, int i0, int z, float t, int& found,
                   std::vector<Rung>* rungs = nullptr, float level = 0)
{
    if (!(level > t))
        level = t;
    found = 0;
    const int n = r.count();
    if (n == 0 || z < 1)
        return 0;
    auto mz = [&](int i) { return r.mz[static_cast<std::size_t>(i)]; };
    // The same molecule at charge q; a negative ion carries its charges by missing protons.
    const double sign = r.polarity >= 0 ? 1.0 : -1.0;
    auto at_charge = [&](int q) { return (z * mz(i0) - sign * (z - q) * kLadderProton) / q; };
    double score = 0;

    // One missing state is counted; a second in a row ends the direction and takes the first back.
    // A state found just past a missing one is not counted as found: noise standing on a rung here
    // and there must not make a ladder.
    auto add = [&](int q, float v, double& previous) {
        if (v < t && previous < 0) {
            score -= previous;
            return false;
        }
        if (v > level && !(previous < 0))
            ++found;
        previous = log_ratio(v, t);
        score += previous;
        if (rungs)
            rungs->push_back({q, v});
        return true;
    };

    double previous = 0.1;
    int from = i0;
    for (int q = z - 1; q >= 1; --q) {
        const double m = at_charge(q);
        if (m >= mz(0))
            break;
        const int a = std::max(last_at_or_above(r.mz, std::max(from - 1, 0), m), 0);
        if (!add(q, get_max_height(r, a, t, q), previous))
            break;
        from = a;
    }

    previous = 0.1;
    from = i0;
    for (int q = z + 1; q <= kHighChargeCeiling; ++q) {
        const double m = at_charge(q);
        if (m <= mz(n - 1))
            break;
        const int b = std::min(first_at_or_below(r.mz, std::min(from + 1, n - 1), m), n - 1);
        if (!add(q, get_max_height(r, b, t, q), previous))
            break;
        from = b;
    }
    return score;
}

}  // namespace

double score_high_charge(const ChargeRegion& r, int i0, int z, float t)
{
    int found = 0;
    return walk_ladder(r, i0, z, t, found);
}

namespace {

// A weak species between its rungs: the reading of charge z at i0 also walks every rung of the
// reading z/2 (its states z - 2k lie where those of z/2 - k do), so it scores all of them plus the
// states between, and wins as soon as those clear the threshold, however weak: a dimer at odd
// charges between a monomer's states does that, and the monomer would be read at twice its mass.
// A charge-state distribution is smooth, so a ladder whose in-between states are, together, many
// times weaker than the states beside them is the ladder of z/2 with something else between.
// Judged on the spectrum's heights, whatever envelopes have taken since, as the states are there.
// The heights of the in-between states of the reading of charge z (even) at i0, its states z - 1,
// z + 1, z +- 3, ..., as a share of the mean of the two states beside each; `flanked` counts the
// in-between states that have both neighbours above t. Judged on the spectrum's heights, whatever
// envelopes have taken since, as the states are there.
double in_between_share(const ChargeRegion& r, int i0, int z, float t, int& flanked)
{
    ChargeRegion spectrum = r;
    spectrum.used = {};
    std::vector<Rung> rungs;
    int found = 0;
    walk_ladder(spectrum, i0, z, t, found, &rungs);
    rungs.push_back({z, r.y[static_cast<std::size_t>(i0)]});
    auto height_of = [&](int q) {
        for (const Rung& g : rungs)
            if (g.charge == q)
                return g.height;
        return 0.0f;
    };
    double between = 0, beside = 0;
    flanked = 0;
    for (const Rung& g : rungs) {
        if ((z - g.charge) % 2 == 0)
            continue;
        const float lower = height_of(g.charge - 1), upper = height_of(g.charge + 1);
        if (!(lower > t && upper > t))
            continue;
        between += g.height;
        beside += (static_cast<double>(lower) + upper) / 2;
        ++flanked;
    }
    return beside > 0 ? between / beside : 0.0;
}

// So many in-between states must be flanked by two states above t to judge a ladder by them.
constexpr int kFlankedNeeded = 2;

bool in_between_states_weak(const ChargeRegion& r, int i0, int z, float t)
{
    // The in-between states hold less than this share of the mean of their two neighbours.
    constexpr double kWeakShare = 1.0 / 3.0;
    if (z < 2 || z % 2 != 0)
        return false;
    int flanked = 0;
    const double share = in_between_share(r, i0, z, t, flanked);
    int found = 0;
    ChargeRegion spectrum = r;
    spectrum.used = {};
    return flanked >= kFlankedNeeded && share < kWeakShare &&
           walk_ladder(spectrum, i0, z / 2, t, found) > 0;
}

// The other way round: the reading of charge z at i0 whose ladder has states as strong as its own
// between its rungs (at 2z +- 1, 2z +- 3, ... of the reading 2z) is a state of the heavier species
// whose ladder those continue: a dimer's even state where its monomer's state of half the charge
// would be, which the monomer's ladder, reaching its own states further on, would otherwise claim.
bool in_between_states_strong(const ChargeRegion& r, int i0, int z, float t)
{
    // The in-between states hold at least this share of the mean of their two neighbours.
    constexpr double kStrongShare = 0.5;
    int flanked = 0;
    const double share = in_between_share(r, i0, 2 * z, t, flanked);
    return flanked >= kFlankedNeeded && share >= kStrongShare;
}

}  // namespace

int ladder_states_found(const ChargeRegion& r, int i0, int z, float t, float level)
{
    // A state taken by an envelope of its own charge is this molecule's; one taken at another
    // charge is another molecule's (a monomer's state under a dimer's even charge, or the states
    // a noise spike between them would borrow), and confirms nothing here.
    int found = 0;
    walk_ladder(r, i0, z, t, found, nullptr, level);
    return found;
}

int determine_low_charge(const ChargeRegion& r, int i0, float t, bool honour_used)
{
    if (r.count() == 0 || r.y[static_cast<std::size_t>(i0)] < t)
        return -1;
    const int g = largest_charge_to_test(r, i0, t);
    if (g == 0)
        return -1;
    return choose_charge(g, [&](int z) { return score_low_charge(r, i0, z, t, honour_used); });
}

int high_charge_limit(double mz, double max_mass_kda)
{
    if (!(mz > 0))
        return 0;
    const double v = max_mass_kda * 1000.0 / mz + 1.0;
    if (!(v >= 1))
        return 0;
    return v >= kHighChargeCeiling ? kHighChargeCeiling : static_cast<int>(v);
}

int determine_high_charge(const ChargeRegion& r, int i0, float t, double max_mass_kda)
{
    if (r.count() == 0 || r.y[static_cast<std::size_t>(i0)] < t)
        return -1;
    const int limit = high_charge_limit(r.mz[static_cast<std::size_t>(i0)], max_mass_kda);
    // z against 2z is decided here alone: a charge whose ladder is that of half the charge with a
    // weaker species between its states (see above) is no candidate, and its half competes.
    return choose_charge(
        limit, [&](int z) { return score_high_charge(r, i0, z, t); },
        [&](int z) {
            return !in_between_states_weak(r, i0, z, t) &&
                   !(2 * z <= limit && in_between_states_strong(r, i0, z, t));
        });
}

bool ladder_beyond_limit(const ChargeRegion& r, int i0, float t, double max_mass_kda, int z)
{
    if (z < 1 || r.count() == 0 || r.y[static_cast<std::size_t>(i0)] < t)
        return false;
    const int limit = high_charge_limit(r.mz[static_cast<std::size_t>(i0)], max_mass_kda);
    const double own = score_high_charge(r, i0, z, t);
    const int reach = std::min(kHighChargeCeiling, kBeyondLimitReach * std::max(limit, z));
    for (int q = limit + 1; q <= reach; ++q)
        if (score_high_charge(r, i0, q, t) > own && !in_between_states_weak(r, i0, q, t))
            return true;
    return false;
}

int determine_mixed_charge(const ChargeRegion& r, int i0, float t)
{
    if (r.count() == 0 || r.y[static_cast<std::size_t>(i0)] < t)
        return -1;
    const int g = largest_charge_to_test(r, i0, t);
    if (g == 0)
        return -1;
    return choose_charge(g, [&](int z) {
        return score_low_charge(r, i0, z, t, true) + score_high_charge(r, i0, z, t);
    });
}

LocalThreshold local_threshold(const ChargeRegion& r, int p)
{
    LocalThreshold l;
    const int n = r.count();
    if (n == 0)
        return l;
    const double centre = r.mz[static_cast<std::size_t>(p)];
    // A peak wider than the window (native spectra, coarse steps) takes every point of it, and
    // the noise would be measured on nothing: the window then widens until enough points besides
    // the peaks are left, or until it holds the whole region.
    NoiseCut cut;
    double reach = kThresholdWindow;
    for (int widenings = 0;; ++widenings, reach *= 2) {
        l.lo = std::max(last_at_or_above(r.mz, p - 1, centre + reach), 0);
        l.hi = first_at_or_below(r.mz, p + 1, centre - reach) - 1;
        cut = cut_noise(r.y, l.lo, l.hi);
        const bool whole = l.lo == 0 && l.hi == n - 1;
        if (cut.left >= kMinNoisePoints || whole || widenings >= kMaxWidenings)
            break;
    }
    // Peaks cover the whole region: its quieter half is the best guess of the noise there is.
    if (cut.left == 0) {
        cut = quieter_half(r.y, l.lo, l.hi);
        l.from_peak = true;
    }
    // Noise that a list cut at a level turned into zeros has no spread, and every point would
    // stand above it: the smallest intensities the list kept lie about 3 deviations above it.
    const double floor = (smallest_levels(r.y, l.lo, l.hi) - cut.mean) / 3;
    if (floor > cut.sd) {
        cut.sd = floor;
        cut.threshold = std::max(cut.threshold, static_cast<float>(cut.mean + 3 * floor));
    }
    l.threshold = cut.threshold;
    l.mean = cut.mean;
    l.sd = cut.sd;
    return l;
}

int tallest_point(std::span<const float> y)
{
    // One pass in chunks: the largest value of a chunk comes from eight running maxima, which the
    // compiler keeps in one vector register; only the first chunk holding the largest value is
    // looked at again, for the first point that reaches it.
    constexpr std::size_t kChunk = 1024;
    const std::size_t n = y.size();
    float m = 0;
    std::size_t best_chunk = n;
    for (std::size_t start = 0; start < n; start += kChunk) {
        const std::size_t end = std::min(start + kChunk, n);
        float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::size_t i = start;
        for (; i + 8 <= end; i += 8)
            for (std::size_t k = 0; k < 8; ++k)
                lanes[k] = y[i + k] > lanes[k] ? y[i + k] : lanes[k];
        float c = 0;
        for (float v : lanes)
            c = v > c ? v : c;
        for (; i < end; ++i)
            c = y[i] > c ? y[i] : c;
        if (c > m) {
            m = c;
            best_chunk = start;
        }
    }
    if (best_chunk == n)
        return 0;
    std::size_t i = best_chunk;
    while (y[i] != m)
        ++i;
    return static_cast<int>(i);
}

ChargeMassResult charge_and_mass(const ChargeRegion& r)
{
    ChargeMassResult c;
    if (r.count() == 0)
        return c;
    c.peak = tallest_point(r.y);
    c.level = local_threshold(r, c.peak);
    ChargeRegion free = r;
    free.used = {};
    c.charge = determine_low_charge(free, c.peak, c.level.threshold, false);
    return c;
}

std::string charge_label(double mz, int z)
{
    // No charge (no isotope peak beside the peak, or none that scores) has no mass either.
    if (z < 1)
        return kNoChargeLabel;
    char text[64];
    std::snprintf(text, sizeof text, "%10.4f (%d+)", (mz - 1.0) * z, z);
    return text;
}
