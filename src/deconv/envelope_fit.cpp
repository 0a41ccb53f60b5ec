#include "deconv/envelope_fit.h"

#include "datafiles/conversions.h"
#include "deconv/deconv_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kFactors = 11;
// Isotope spacing of the fit and of the fitted peaks of the mass panel; the span of an envelope
// and the fitted peaks of the other targets use the larger one.
constexpr double kIsotopeStep = 1.00235;
constexpr double kSpanStep = 1.0029;
constexpr double kWidestStep = kWidestIsotopeStep;
// The fit reads an isotope over the spread between its spacing and the widest natural one once
// that spread is this share of a peak's width: the reading at the fit's spacing alone would lose a
// sixth of the height or more. Below it the plain reading stands, which keeps the position sharp:
// the spread leaves the isotopes read over it free to slide along it.
constexpr double kSpreadPerWidth = 0.25;
// Ends of the candidate step of the scan, in m/z.
constexpr float kLeastStep = 0.002f;
constexpr float kLargestStep = 0.01f;
// Below the least step, the share of a peak's width a step may take: a candidate then lies
// within an eighth of a width of every peak centre, where the peak keeps 96 % of its height.
// (Finer steps only give the fit more chances to place an envelope on a subtraction's residue.)
constexpr double kStepPerWidth = 0.25;
// The least width, in points, of a peak whose width sets the step.
constexpr double kResolvedPoints = 3.0;
// Isotopes of at least this share of the largest one place a fitted envelope on its apexes.
constexpr double kMeasuredShare = 0.3;
// Heavy-isotope abundance of the binomial classes.
constexpr double kHeavyShare = 0.011;
constexpr double kLightShare = 0.9889;
// Longest run of the low-isotope cut's harmonic sum: past about 12000 terms the cut exceeds the
// largest value and ignores every isotope anyway.
constexpr long kMaxCutTerms = 100000;

double factor(int i) { return 0.75 + 0.05 * i; }

// (int) of a point position, safe for values no array has.
long to_index(double p)
{
    if (std::isnan(p))
        return 0;
    return static_cast<long>(std::clamp(p, -1e15, 1e15));
}

// floor(x) + 1 when the fraction of x is at least 0.5, else floor(x).
long rnd(double x)
{
    if (std::isnan(x))
        return 0;
    const double fl = std::floor(std::clamp(x, -1e15, 1e15));
    return static_cast<long>(x - fl >= 0.5 ? fl + 1 : fl);
}

// The spectrum's values with point indices clamped to the array, so windows at or past its ends
// read the end points.
class Samples {
public:
    explicit Samples(const std::vector<float>& v)
        : v_(v.data()), last_(static_cast<long>(v.size()) - 1)
    {}
    bool empty() const { return last_ < 0; }
    double at(long i) const { return v_[std::clamp(i, 0L, last_)]; }
    long clamp(long i) const { return std::clamp(i, 0L, last_); }
    // Block maxima over the points from .. to, so that the many window maxima of a scan over that
    // range read a block's maximum instead of its points. The data themselves are not copied.
    void index_blocks(long from, long to)
    {
        if (from > to)
            std::swap(from, to);
        first_block_ = clamp(from) / kBlock;
        const long last_block = clamp(to) / kBlock;
        blocks_.assign(static_cast<std::size_t>(last_block - first_block_ + 1), 0.0f);
        for (long b = first_block_; b <= last_block; ++b) {
            const long end = std::min(last_, (b + 1) * kBlock - 1);
            float m = v_[b * kBlock];
            for (long i = b * kBlock + 1; i <= end; ++i)
                m = std::max(m, v_[i]);
            blocks_[static_cast<std::size_t>(b - first_block_)] = m;
        }
    }
    // The largest value over the points a .. b (either order).
    double max_over(long a, long b) const
    {
        if (a > b)
            std::swap(a, b);
        a = clamp(a);
        b = clamp(b);
        float m = v_[a];
        const long first_whole = a / kBlock + 1, last_whole = b / kBlock - 1;
        const long indexed_end = first_block_ + static_cast<long>(blocks_.size());
        if (last_whole >= first_whole && first_whole >= first_block_ && last_whole < indexed_end) {
            for (long i = a + 1; i < first_whole * kBlock; ++i)
                m = std::max(m, v_[i]);
            for (long k = first_whole; k <= last_whole; ++k)
                m = std::max(m, blocks_[static_cast<std::size_t>(k - first_block_)]);
            for (long i = (last_whole + 1) * kBlock; i <= b; ++i)
                m = std::max(m, v_[i]);
            return m;
        }
        for (long i = a + 1; i <= b; ++i)
            m = std::max(m, v_[i]);
        return m;
    }

    // Marks the points from .. to (either order) that `stands_out` accepts, so that whether any
    // point of a window does is read from two counts.
    template <class Test>
    void index_standing(long from, long to, const Test& stands_out)
    {
        if (from > to)
            std::swap(from, to);
        standing_from_ = clamp(from);
        const long end = clamp(to);
        standing_.assign(static_cast<std::size_t>(end - standing_from_ + 2), 0);
        for (long i = standing_from_; i <= end; ++i)
            standing_[static_cast<std::size_t>(i - standing_from_ + 1)] =
                standing_[static_cast<std::size_t>(i - standing_from_)] +
                (stands_out(static_cast<double>(v_[i])) ? 1 : 0);
    }
    // Whether a point of a .. b (either order) stands out; -1 when the window is not indexed.
    int any_standing(long a, long b) const
    {
        if (a > b)
            std::swap(a, b);
        a = clamp(a);
        b = clamp(b);
        const long indexed_end = standing_from_ + static_cast<long>(standing_.size()) - 2;
        if (standing_.empty() || a < standing_from_ || b > indexed_end)
            return -1;
        return standing_[static_cast<std::size_t>(b - standing_from_ + 1)] >
                       standing_[static_cast<std::size_t>(a - standing_from_)]
                   ? 1
                   : 0;
    }

private:
    static constexpr long kBlock = 16;
    const float* v_;
    long last_;
    long first_block_ = 0;
    std::vector<float> blocks_;
    long standing_from_ = 0;
    std::vector<int> standing_;  // counts of the points that stand out before each point
};

// Sum of 0.1 / i for i = 1 .. (int)(mass / 1000): isotopes below this share of the largest are
// left out of the fits.
class LowIsotopeCut {
public:
    double operator()(double mass)
    {
        const long terms = std::clamp(to_index(mass / 1000.0), 0L, kMaxCutTerms);
        if (terms != terms_) {
            terms_ = terms;
            sum_ = 0;
            for (long i = 1; i <= terms; ++i)
                sum_ += 0.1 / static_cast<double>(i);
        }
        return sum_;
    }

private:
    long terms_ = 0;
    double sum_ = 0;
};

// The 1 % rule: leading zeros skipped, then values while each is above 1 % of the largest
// before it; the first that fails becomes -1 and later slots 0. At most 99 values precede the
// marker; no positive value at all gives an empty envelope.
void apply_extent(double* env)
{
    int first = 0;
    while (first < kEnvelopeSlots && !(env[first] > 0))
        ++first;
    if (first == kEnvelopeSlots) {
        std::fill(env, env + kEnvelopeSlots, 0.0);
        env[0] = kEnvelopeEnd;
        return;
    }
    double largest = env[first];
    int end = first + 1;
    for (; end < kEnvelopeSlots - 1; ++end) {
        if (!(env[end] > 0.01 * largest))
            break;
        largest = std::max(largest, env[end]);
    }
    end = std::min(end, kEnvelopeSlots - 1);
    env[end] = kEnvelopeEnd;
    std::fill(env + end + 1, env + kEnvelopeSlots, 0.0);
}

int most_abundant_index(const double* env, int count)
{
    int a = 0;
    for (int k = 1; k < count; ++k)
        if (env[k] > env[a])
            a = k;
    return a;
}

// The averagine rows around a neutral mass, linearly mixed.
void averagine_envelope(double mass, const AveragineTable& table, double* env)
{
    double f = mass / kAveragineRowMass - 1.0;
    if (!(f >= 0))
        f = 0;
    f = std::min(f, static_cast<double>(kAveragineRows - 1));
    const auto g = static_cast<std::size_t>(std::floor(f));
    const auto& lo = table.row[g];
    if (g + 1 >= static_cast<std::size_t>(kAveragineRows)) {
        std::copy(lo.begin(), lo.end(), env);
        return;
    }
    const auto& hi = table.row[g + 1];
    const double w_hi = f - static_cast<double>(g);
    const double w_lo = static_cast<double>(g) + 1.0 - f;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kAveragineColumns); ++j)
        env[j] = lo[j] * w_lo + hi[j] * w_hi;
}

}  // namespace

double envelope_neutral_mass(double mz, int z, double trap_voltage)
{
    return trap_voltage >= 0 ? z * mz - z * kThrashProton : z * mz + z * kThrashProton;
}

std::vector<IsotopeNode> cdistrib(double mass, int analyte_class, int mixture, double ratio,
                                  double delta)
{
    constexpr int kMaxValues = kEnvelopeSlots - 1;
    long heavy = 1;
    if (analyte_class == 1 || analyte_class == 2) {
        const double unit = analyte_class == 1 ? 321.2916 : 308.8006;
        const double load = analyte_class == 1 ? 0.1509 : 0.1494;
        const double units = std::trunc(std::clamp(mass / unit, 0.0, 1e12));
        heavy = to_index(units * load / kHeavyShare);
    }
    std::vector<double> series;
    double value = std::pow(kLightShare, static_cast<double>(heavy));
    double largest = value;
    series.push_back(value);
    for (long k = 1; static_cast<int>(series.size()) < kMaxValues; ++k) {
        value = value * static_cast<double>(heavy - k + 1) * kHeavyShare /
                (static_cast<double>(k) * kLightShare);
        if (value < 0.01 * largest)
            break;
        series.push_back(value);
        largest = std::max(largest, value);
    }
    std::vector<double> slots = series;
    if (mixture != 0 && ratio > 0 && delta >= 0 && delta < kMaxValues) {
        const auto start = static_cast<std::size_t>(delta);
        slots.resize(
            std::min<std::size_t>(kMaxValues, std::max(slots.size(), start + series.size())), 0.0);
        for (std::size_t k = 0; start + k < slots.size() && k < series.size(); ++k)
            slots[start + k] += series[k] / ratio;
    }
    std::vector<IsotopeNode> nodes(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        nodes[i] = {slots[i], static_cast<int>(i)};
    return nodes;
}

int envelope_isotope_count_of(const double* envelope)
{
    for (int k = 0; k < kEnvelopeSlots; ++k)
        if (envelope[k] == kEnvelopeEnd)
            return k;
    return kEnvelopeSlots;
}

double distrib_calculation(double mz, int z, double* envelope, int kind,
                           const AveragineTable& table, const EnvelopeOptions& options,
                           double trap_voltage)
{
    const double mass = envelope_neutral_mass(mz, z, trap_voltage);
    std::fill(envelope, envelope + kEnvelopeSlots, 0.0);
    if (options.analyte == 0) {
        averagine_envelope(mass, table, envelope);
        const int offset = options.offset;
        // With OFFSET at 0 this scales every value by 1 + 1/RATIO.
        if (options.mixture != 0 && options.ratio > 0 && offset >= 0 && offset < kEnvelopeSlots)
            for (int k = 0; k <= kEnvelopeSlots - 1 - offset; ++k)
                envelope[offset + k] += envelope[k] / options.ratio;
    } else {
        for (const IsotopeNode& n :
             cdistrib(mass, options.analyte, options.mixture, options.ratio, options.delta_mass))
            if (n.index >= 0 && n.index < kEnvelopeSlots)
                envelope[n.index] = n.value;
    }
    apply_extent(envelope);
    const int count = envelope_isotope_count_of(envelope);
    if (kind == envelope_isotope_count)
        return count;
    if (kind == envelope_most_abundant)
        return most_abundant_index(envelope, count);
    return 0;
}

double peak_width_mz(const ScanParams& sp, const std::vector<float>& values, long apex,
                     double baseline, long reach)
{
    const long last = static_cast<long>(values.size()) - 1;
    if (apex < 0 || apex > last)
        return 0;
    const double top = values[static_cast<std::size_t>(apex)];
    const double half = baseline + (top - baseline) / 2;
    if (!(top > baseline))
        return 0;
    // The fractional point where the flank falls to half, walking by `dir`.
    auto edge = [&](long dir) {
        for (long i = apex + dir; i >= 0 && i <= last && std::abs(i - apex) <= reach; i += dir) {
            const double v = values[static_cast<std::size_t>(i)];
            if (v <= half) {
                const double prev = values[static_cast<std::size_t>(i - dir)];
                const double t = prev > v ? (prev - half) / (prev - v) : 0.0;
                return static_cast<double>(i - dir) + t * static_cast<double>(dir);
            }
        }
        return std::nan("");
    };
    const double lo = edge(-1), hi = edge(1);
    if (std::isnan(lo) || std::isnan(hi))
        return 0;
    const double width = std::abs(One_pt_tomass(hi, sp) - One_pt_tomass(lo, sp));
    return std::isfinite(width) ? width : 0.0;
}

double apex_refined_mono_mz(const ScanParams& sp, const std::vector<float>& values, double mono_mz,
                            int z, const double* envelope, double baseline, double least_excess)
{
    const long last = static_cast<long>(values.size()) - 1;
    const int count = envelope_isotope_count_of(envelope);
    if (last < 2 || z < 1 || count < 1)
        return mono_mz;
    const int a = most_abundant_index(envelope, count);
    const double t_max = envelope[a];
    if (!(t_max > 0))
        return mono_mz;
    const double s = kIsotopeStep / z;
    const double mz_a = mono_mz + a * s;
    const double density = std::abs(One_mass_topt(mz_a, sp) - One_mass_topt(mz_a + s, sp)) / s;
    if (!(density > 0) || !std::isfinite(density))
        return mono_mz;
    // The fit stands a point or two off the apexes; a climb that runs further than a quarter of
    // the isotope spacing has left its peak.
    const long reach = std::max(3L, static_cast<long>(density * s / 4));
    auto v = [&](long i) { return static_cast<double>(values[static_cast<std::size_t>(i)]); };

    struct Shift {
        double mz = 0;
        double weight = 0;
    };
    std::vector<Shift> shifts;
    for (int k = 0; k < count; ++k) {
        const double t = envelope[k];
        if (t < kMeasuredShare * t_max)
            continue;
        const double x = mono_mz + k * s;
        long i = rnd(One_mass_topt(x, sp));
        if (i < 1 || i > last - 1)
            continue;
        const long start = i;
        while (i > 1 && i < last - 1 && std::abs(i - start) <= reach) {
            if (v(i + 1) > v(i))
                ++i;
            else if (v(i - 1) > v(i))
                --i;
            else
                break;
        }
        if (std::abs(i - start) > reach || i <= 0 || i >= last || v(i) < v(i - 1) ||
            v(i) < v(i + 1) || !(v(i) - baseline > least_excess))
            continue;
        // The vertex of the parabola through the apex and its neighbours.
        const double curve = v(i - 1) - 2 * v(i) + v(i + 1);
        const double d = curve < 0 ? 0.5 * (v(i - 1) - v(i + 1)) / curve : 0.0;
        const double apex_mz = One_pt_tomass(static_cast<double>(i) + std::clamp(d, -0.5, 0.5), sp);
        if (std::isfinite(apex_mz))
            shifts.push_back({apex_mz - x, t});
    }
    if (shifts.empty())
        return mono_mz;
    // The weighted median keeps a peak of a neighbouring cluster from pulling the others; the
    // shifts that agree with it within a point are averaged.
    std::vector<Shift> sorted = shifts;
    std::sort(sorted.begin(), sorted.end(),
              [](const Shift& l, const Shift& r) { return l.mz < r.mz; });
    double total = 0;
    for (const Shift& sh : sorted)
        total += sh.weight;
    double median = sorted.back().mz, run = 0;
    for (const Shift& sh : sorted) {
        run += sh.weight;
        if (run >= total / 2) {
            median = sh.mz;
            break;
        }
    }
    const double point = 1 / density;
    double sum = 0, weights = 0;
    for (const Shift& sh : shifts)
        if (std::abs(sh.mz - median) <= point) {
            sum += sh.mz * sh.weight;
            weights += sh.weight;
        }
    const double shift = weights > 0 ? sum / weights : median;
    return std::abs(shift) <= s / 4 ? mono_mz + shift : mono_mz;
}

int EnvelopeFitResult::best_slot() const
{
    int k = 0;
    for (int i = 1; i < static_cast<int>(fom.size()); ++i)
        if (fom[static_cast<std::size_t>(i)] > fom[static_cast<std::size_t>(k)])
            k = i;
    return k;
}

namespace {

// The candidate step of the FOM scan, in m/z: a quarter point at low_mz, kept between the least
// and the largest step, finer than the least one for narrow measured peaks.
float candidate_step(const EnvelopeFitRequest& request, const ScanParams& sp)
{
    const long p0 = to_index(One_mass_topt(request.low_mz, sp));
    const auto mz_before = static_cast<float>(One_pt_tomass(static_cast<double>(p0 - 1), sp));
    const auto mz_at = static_cast<float>(One_pt_tomass(static_cast<double>(p0), sp));
    float step = 0.25f * (mz_before - mz_at);
    if (!(step >= kLeastStep)) {
        // Peaks narrower than about four least steps would fall between the candidates. A
        // "peak" a few points wide is a spike of noise, whose width says nothing of the
        // cluster's peaks: it keeps the least step, as does a width that is not measured.
        const auto fine = static_cast<float>(kStepPerWidth * request.peak_width);
        const float point = 4 * step;
        if (fine > 0 && fine < kLeastStep && request.peak_width >= kResolvedPoints * point)
            step = fine;
        else
            step = kLeastStep;
    }
    return std::min(step, kLargestStep);
}

// The presence test converts every isotope's m/z exactly; most positions of a scan find nothing
// there, so each isotope is first looked for around its point on the position's straight point
// scale, within more than that scale can be off: the truncated end points, and a generous bound
// of the conversion's curvature over an envelope's span. -1 when the bound is too loose to help.
long presence_slack_of(const ScanParams& sp, double low_mz, double high_mz, double density_span)
{
    const double d = std::max(density_span, 0.01);
    auto curvature = [&](double m) {
        return std::abs(One_mass_topt(m + d, sp) - 2 * One_mass_topt(m, sp) +
                        One_mass_topt(m - d, sp)) /
               (d * d);
    };
    const double bound = 4 * std::max(curvature(low_mz), curvature(high_mz + density_span)) *
                             density_span * density_span / 8 +
                         4;
    if (std::isfinite(bound) && bound < 64)
        return static_cast<long>(std::ceil(bound));
    return -1;
}

// What every position of the FOM scan reads: the request, the spectrum's samples and the
// envelope's measures.
struct FitScan {
    const EnvelopeFitRequest& request;
    const ScanParams& sp;
    const Samples& data;
    int h = 0;         // the last isotope
    int a = 0;         // the most abundant isotope
    double t_max = 0;  // its value
    double s = 0;      // the isotope spacing, in m/z
    double density_span = 0;
    long presence_slack = -1;

    // The S/N test; without a noise width, "above the baseline".
    bool above(double excess, double threshold) const
    {
        return request.noise_width > 0 ? excess / (2 * request.noise_width) > threshold
                                       : excess > 0;
    }
    // The fit reads its points where the conversion puts them: the straight scale is off by a
    // dozen points within an envelope's span at m/z 350 on a 2^22-point spectrum, where a peak
    // is four points wide.
    double point_of(double x) const { return One_mass_topt(x, sp); }
    // The largest value over the whole points between two point positions; -inf when no whole
    // point lies between them.
    double between(double p1, double p2) const
    {
        const double lo = std::ceil(std::min(p1, p2)), hi = std::floor(std::max(p1, p2));
        return lo <= hi ? data.max_over(to_index(lo), to_index(hi))
                        : -std::numeric_limits<double>::infinity();
    }
    // The largest value over the spread of isotope k (-1: the M-1 peak) of the position e when it
    // is read over it; -inf otherwise.
    double over_spread(double e, int k) const
    {
        const int z = request.z;
        if (!(request.peak_width > 0) || !(std::abs(k) * (kWidestStep - kIsotopeStep) / z >
                                           kSpreadPerWidth * request.peak_width))
            return -std::numeric_limits<double>::infinity();
        return between(point_of(e + k * s), point_of(e + k * kWidestStep / z));
    }
    double window_max(double centre) const
    {
        return data.max_over(to_index(point_of(centre + s / 2)),
                             to_index(point_of(centre - s / 2)));
    }
};

// Presence at the position e: some isotope position (or 0) must stand above the threshold; the
// first that does settles it.
bool envelope_present(const FitScan& f, double e)
{
    const EnvelopeFitRequest& request = f.request;
    const ScanParams& sp = f.sp;
    const int z = request.z;
    const auto pt_e = static_cast<double>(to_index(One_mass_topt(e, sp)));
    const auto pt_end = static_cast<double>(to_index(One_mass_topt(e + f.density_span, sp)));
    const double rho = (pt_e - pt_end) / f.density_span;
    // The position's straight point scale.
    auto straight = [&](double x) { return pt_e - (x - e) * rho; };
    const long slack = f.presence_slack;
    bool present = f.above(0.0, request.sn_threshold);
    for (int k = 0; k <= f.h && !present; ++k) {
        const double x = e + kIsotopeStep * k / z;
        // No point near the estimate stands above the threshold: the exact one cannot.
        if (slack >= 0) {
            const long q = to_index(straight(x));
            int standing = f.data.any_standing(q - slack, q + slack);
            if (standing < 0)
                standing = f.above(f.data.max_over(q - slack, q + slack) - request.baseline,
                                   request.sn_threshold)
                               ? 1
                               : 0;
            if (standing == 0)
                continue;
        }
        present =
            f.above(f.data.at(rnd(One_mass_topt(static_cast<float>(x), sp))) - request.baseline,
                    request.sn_threshold);
    }
    return present;
}

// The misfit terms of the eleven scales at one position: valley (A), shape (B), the largest
// scaled isotope (C) and the M-1 peak (R), over the isotopes read.
struct ScaleTerms {
    std::array<double, kFactors> A{}, B{}, C{}, R{};
    double sum_t2 = 0;
    int n_iso = 0;
};

// Adds the terms of each isotope of the position e at or above the low-isotope cut `h_cut` of
// the largest, at the scales k_scale * factor(i). False when a light ion's first isotopes are too
// weak: the position is rejected.
bool add_isotope_terms(const FitScan& f, double e, double mass, double k_scale, double h_cut,
                       ScaleTerms& terms)
{
    const double* envelope = f.request.envelope;
    const double baseline = f.request.baseline;
    const double noise_width = f.request.noise_width;
    const double two_w = 2 * noise_width;
    const bool valley_terms = f.request.valley_terms;
    const double s = f.s;
    for (int k = 0; k <= f.h; ++k) {
        const double t = envelope[k];
        if (t < h_cut * f.t_max)
            continue;
        const double x = e + k * s;
        const double p = f.point_of(x);
        const double fl = std::floor(p);
        const double hi_value = f.data.at(to_index(std::ceil(p)));
        const double observed = std::max(hi_value + (f.data.at(to_index(fl)) - hi_value) * (p - fl),
                                         f.over_spread(e, k)) -
                                baseline;
        const double valley =
            f.data.max_over(to_index(2 * f.point_of(x + s / 2) - f.point_of(x + s / 3)),
                            to_index(f.point_of(x + s / 3)));
        const bool weak = noise_width > 0 ? observed / two_w < 1.5 : !(observed > 0);
        if (k <= 1 && mass < 1500 && weak)
            return false;
        for (int i = 0; i < kFactors; ++i) {
            const double scale = k_scale * factor(i);
            if (valley_terms)
                terms.A[i] += std::pow((valley - baseline) / scale, 2);
            terms.B[i] += std::pow(t - observed / scale, 2);
            terms.C[i] = std::max(terms.C[i], scale * t);
        }
        terms.sum_t2 += t * t;
        ++terms.n_iso;
    }
    return true;
}

// The FOM of the best of the eleven scales whose largest scaled isotope passes the S/N test
// (0 when none does); `chosen_scale` takes that scale.
double best_scale_fom(const FitScan& f, const ScaleTerms& terms, double k_scale,
                      double& chosen_scale)
{
    if (terms.n_iso == 0 || !(terms.sum_t2 > 0))
        return 0;
    const bool valley_terms = f.request.valley_terms;
    const double n = valley_terms ? 2.0 * terms.n_iso + 1 : terms.n_iso;
    int best = -1;
    double best_q = 0;
    for (int i = 0; i < kFactors; ++i) {
        const double misfit = terms.B[i] + (valley_terms ? terms.A[i] + terms.R[i] : 0.0);
        if (!(misfit > 0) || !std::isfinite(misfit) || !f.above(terms.C[i], f.request.sn_threshold))
            continue;
        const double q = n / misfit;
        if (best < 0 || q > best_q) {
            best = i;
            best_q = q;
        }
    }
    if (best < 0)
        return 0;
    chosen_scale = factor(best) * k_scale;
    return std::max(0.0, best_q - n / terms.sum_t2);
}

// The FOM of the position e (neutral mass `mass`): the envelope scaled to the height of its most
// abundant isotope (averaged with its neighbours' windows) at eleven scales, the best kept.
double position_fom(const FitScan& f, double e, double mass, LowIsotopeCut& cut,
                    double& chosen_scale)
{
    const double baseline = f.request.baseline;
    const double m_a = e + f.a * f.s;
    double j_height = f.window_max(m_a);
    if (f.a > 0)
        j_height = (j_height + f.window_max(m_a - f.s) + f.window_max(m_a + f.s)) / 3;
    const double k_scale = (j_height - baseline) / f.t_max;
    const double h_cut = cut(mass);
    if (!(k_scale > 0))
        return 0;
    ScaleTerms terms;
    const double n1 =
        std::max(f.data.at(rnd(f.point_of(e - f.s))), f.over_spread(e, -1)) - baseline;
    for (int i = 0; i < kFactors; ++i)
        terms.R[i] = std::pow(n1 / (factor(i) * k_scale), 2);
    if (!add_isotope_terms(f, e, mass, k_scale, h_cut, terms))
        return 0;
    return best_scale_fom(f, terms, k_scale, chosen_scale);
}

// Where the scan files a position: its FOM in the slot of its most abundant isotope's point pt_a,
// counted from high_mz's point p_hi (positions past high_mz in slot 0). A later position on the
// point of the last one filed replaces it only with a larger FOM.
struct SlotFiling {
    double p_hi = 0;
    long last_point = 0;

    void file(EnvelopeFitResult& out, double pt_a, double fom, double chosen_scale)
    {
        const auto P = static_cast<long>(out.fom.size());
        if (std::isnan(pt_a))
            return;
        const double pos = rnd(pt_a - p_hi) >= 0 ? pt_a : p_hi;
        const double d = pos - p_hi;
        if (!(d < static_cast<double>(P)))
            return;
        const long point = rnd(pos);
        const long slot = rnd(d);
        if (slot < 0 || slot >= P)
            return;
        if (point == last_point) {
            if (!(fom > out.fom[static_cast<std::size_t>(slot)]))
                return;
        } else {
            last_point = point;
        }
        out.fom[static_cast<std::size_t>(slot)] = fom;
        out.placed[static_cast<std::size_t>(slot)] = rnd(pt_a);
        const long scale_slot = rnd(d + static_cast<double>(P)) - P;
        if (scale_slot >= 0 && scale_slot <= P)
            out.scale[static_cast<std::size_t>(scale_slot)] = chosen_scale;
    }
};

}  // namespace

EnvelopeFitResult match(const EnvelopeFitRequest& request, const ScanParams& sp)
{
    EnvelopeFitResult out;
    const int P = request.slots;
    if (P <= 0)
        return out;
    out.fom.assign(static_cast<std::size_t>(P), 0.0);
    out.scale.assign(static_cast<std::size_t>(P) + 1, 0.0);
    const int z = request.z;
    const double low_mz = request.low_mz;
    const double high_mz = request.high_mz;
    const double* envelope = request.envelope;
    {
        const long origin = to_index(One_mass_topt(high_mz, sp));
        out.placed.resize(static_cast<std::size_t>(P));
        for (long i = 0; i < P; ++i)
            out.placed[static_cast<std::size_t>(i)] = origin + i;
    }
    Samples data(sp.data2.empty() ? sp.data : sp.data2);
    const int count = envelope ? envelope_isotope_count_of(envelope) : 0;
    if (data.empty() || z < 1 || count < 1)
        return out;
    FitScan f{request, sp, data};
    f.h = count - 1;
    f.a = most_abundant_index(envelope, count);
    f.t_max = envelope[f.a];
    if (!(f.t_max > 0))
        return out;

    const float step = candidate_step(request, sp);
    f.s = kIsotopeStep / z;
    const double span = f.h * kSpanStep / z;
    // A one-isotope envelope has no span; its point density is taken over one isotope step.
    f.density_span = span > 0 ? span : kSpanStep / z;
    // Every window of the scan lies between the M-1 peak below low_mz and the last isotope's
    // valley above high_mz.
    const long scan_from = to_index(One_mass_topt(low_mz - 2 * f.s, sp));
    const long scan_to = to_index(One_mass_topt(high_mz + span + 2 * f.s, sp));
    data.index_blocks(scan_from, scan_to);
    // The test is monotonic in the value, so the largest value of a window passes it exactly when
    // one of its points does.
    data.index_standing(scan_from, scan_to, [&](double value) {
        return f.above(value - request.baseline, request.sn_threshold);
    });
    f.presence_slack = presence_slack_of(sp, low_mz, high_mz, f.density_span);

    LowIsotopeCut cut;
    double chosen_scale = 0;  // the scale chosen last at an earlier position
    SlotFiling filing{static_cast<double>(to_index(One_mass_topt(high_mz, sp)))};
    for (long j = 0;; ++j) {
        const double e = low_mz + static_cast<double>(j) * static_cast<double>(step);
        if (!(e < high_mz))
            break;
        const double mass = envelope_neutral_mass(e, z, sp.trap_voltage);
        if (!envelope_present(f, e))
            continue;
        const double fom = position_fom(f, e, mass, cut, chosen_scale);
        filing.file(out, One_mass_topt(e + f.a * f.s, sp), fom, chosen_scale);
    }
    return out;
}

double convert_FOM_to_RL(double fom, int z)
{
    if (std::isnan(fom))
        return 0;
    double g = 0;
    switch (z) {
    case 1: g = -17.26 * std::pow(fom, -1.6591); break;
    case 2: g = -19.504 * std::exp(-0.44115 * fom); break;
    case 3: g = -73.032 * std::pow(fom, -2.4782); break;
    case 4: g = -500 * std::pow(fom, -3.4658); break;
    case 5: g = -27.37 * std::exp(-0.62158 * fom); break;
    case 6: g = -1000 * std::pow(fom, -4.2); break;
    case 7: g = -30 * std::exp(-0.65 * fom); break;
    case 8: g = -17.028 * std::exp(-0.60405 * fom); break;
    default:
        if (z >= 9 && z <= 15)
            g = -18.901 * std::exp(-0.58 * fom);
        else
            g = -6 * std::exp(-0.4 * fom);
        break;
    }
    return std::exp(g);
}

EnvelopeDisplay calc_distrib(double mono_mz, int z, double baseline, int from_working_copy,
                             const AveragineTable& table, int show, const EnvelopeOptions& options,
                             ScanParams* spectrum)
{
    EnvelopeDisplay out;
    out.target = spectrum->envelope_target;
    EnvelopeOptions opt = options;
    opt.offset = 0;

    double env[kEnvelopeSlots];
    std::fill(env, env + kEnvelopeSlots, 0.0);
    env[0] = kEnvelopeEnd;
    int a = 0;
    if (z >= 1)
        a = static_cast<int>(distrib_calculation(mono_mz, z, env, envelope_most_abundant, table,
                                                 opt, spectrum->trap_voltage));
    const int count = envelope_isotope_count_of(env);
    const double zz = z >= 1 ? z : 1;
    const double m_a = mono_mz + a * kIsotopeStep / zz;
    const double mass = z * mono_mz - z * kThrashProton;

    const Samples data(from_working_copy == 1 && !spectrum->data2.empty() ? spectrum->data2
                                                                          : spectrum->data);
    double observed = 0;
    if (!data.empty()) {
        auto window_max = [&](double centre) {
            return data.max_over(to_index(One_mass_topt(centre + 1 / (2 * zz), *spectrum)),
                                 to_index(One_mass_topt(centre - 1 / (2 * zz), *spectrum)));
        };
        observed = a >= 1
                       ? (window_max(m_a - 1 / zz) + window_max(m_a) + window_max(m_a + 1 / zz)) / 3
                       : window_max(m_a);
    }

    if (out.target == 2 && thrash_results.empty())
        create_thrash_results();
    const bool record_free =
        thrash_count >= 0 && thrash_count < static_cast<int>(thrash_results.size());
    if (record_free)
        thrash_results[static_cast<std::size_t>(thrash_count)].isotope_count = count;
    fitted_envelope = FittedEnvelope{};

    double t_max = 0;
    for (int k = 0; k < count; ++k)
        t_max = std::max(t_max, env[k]);
    const double level = t_max > 0 ? (observed - baseline) / t_max : 0.0;
    const double h_cut = LowIsotopeCut{}(mass);
    std::array<double, kFactors> chi{}, cnt{};
    if (level != 0 && !data.empty()) {
        for (int k = 0; k < count; ++k) {
            const double x = mono_mz + k * kSpanStep / zz;
            const long centre = to_index(One_mass_topt(x, *spectrum));
            // Around the isotope from the fit's spacing to the widest one.
            const long a1 = to_index(One_mass_topt(mono_mz + k * kIsotopeStep / zz, *spectrum));
            const long a2 = to_index(One_mass_topt(mono_mz + k * kWidestStep / zz, *spectrum));
            const long from = std::min({centre, a1, a2}) - 2, to = std::max({centre, a1, a2}) + 2;
            long best = data.clamp(from);
            for (long p = from + 1; p <= to; ++p)
                if (data.at(p) > data.at(best))
                    best = data.clamp(p);
            const double d = data.at(best) - baseline;
            if (!(env[k] > h_cut * t_max))
                continue;
            for (int i = 0; i < kFactors; ++i) {
                chi[i] += std::pow(env[k] - d / (factor(i) * level), 2);
                cnt[i] += 1;
            }
        }
    }
    // The factor whose fit ratio beats every earlier one; a ratio without misfit is no ratio.
    int chosen = 0;
    double best_ratio = chi[0] > 0 ? cnt[0] / chi[0] : 0.0;
    for (int i = 1; i < kFactors; ++i) {
        if (!(chi[i] > 0))
            continue;
        const double ratio = cnt[i] / chi[i];
        if (ratio > 0 && ratio > best_ratio) {
            chosen = i;
            best_ratio = ratio;
        }
    }
    const double scale = factor(chosen) * level;

    const double spacing = out.target == 0 ? kIsotopeStep : kSpanStep;
    for (int k = 0; k < count; ++k)
        fitted_envelope[static_cast<std::size_t>(k)] = {mono_mz + k * spacing / zz,
                                                        env[k] * scale + baseline};

    out.count = count;
    out.trace_low_mz = mono_mz - 1;
    out.trace_high_mz = mono_mz + count * kSpanStep / zz + 1;
    out.draw = (out.target == 0 && show == 1) || out.target == 1;
    if (out.target == 2) {
        if (record_free) {
            thrash_results[static_cast<std::size_t>(thrash_count)].envelope = fitted_envelope;
            ++thrash_count;
        } else {
            out.status = -1;
        }
        spectrum->envelope_target = 0;
    }
    return out;
}
