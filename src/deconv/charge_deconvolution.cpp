#include "deconv/charge_deconvolution.h"

#include "deconv/region_charge.h"
#include "platform/analysis/sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// On m/z falling with the index: the first index at or after `from` whose m/z is at most `m`;
// n when there is none.
int first_at_or_below(std::span<const double> mz, int from, double m)
{
    const auto it =
        std::partition_point(mz.begin() + from, mz.end(), [m](double v) { return v > m; });
    return static_cast<int>(it - mz.begin());
}

// The last index at or before `to` whose m/z is at least `m`; -1 when there is none.
int last_at_or_above(std::span<const double> mz, int to, double m)
{
    if (to < 0)
        return -1;
    const auto end = mz.begin() + to + 1;
    const auto it = std::partition_point(mz.begin(), end, [m](double v) { return v >= m; });
    return static_cast<int>(it - mz.begin()) - 1;
}

// Sorts the entries by ascending mass, carrying the heights.
void sort_by_mass(std::vector<double>& masses, std::vector<float>& heights)
{
    const int n = static_cast<int>(masses.size());
    if (n < 2 || sort2(n, masses.data(), heights.data()) == 0)
        return;
    // The paired sort gave up (it cannot get its work stack): a plain one does the same.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return masses[static_cast<std::size_t>(a)] < masses[static_cast<std::size_t>(b)];
    });
    std::vector<double> m(order.size());
    std::vector<float> h(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        m[i] = masses[static_cast<std::size_t>(order[i])];
        h[i] = heights[static_cast<std::size_t>(order[i])];
    }
    masses.swap(m);
    heights.swap(h);
}

}  // namespace

bool region_deconvolvable(const SpectrumRegion& r)
{
    const int n = r.count();
    if (n < 2 || static_cast<int>(r.y.size()) != n)
        return false;
    const double a = r.mz[static_cast<std::size_t>(n - 1)];
    const double next = r.mz[static_cast<std::size_t>(n - 2)];
    if (!std::isfinite(a) || !std::isfinite(next) || !(next > a))
        return false;
    // Grid masses of positive ions are (m/z - proton) * z: at or below the proton there are none.
    return r.polarity >= 0 ? a > kGridProton : a > 0;
}

std::string region_refusal(const SpectrumRegion& r)
{
    if (region_deconvolvable(r))
        return {};
    const int n = r.count();
    char text[256];
    if (n < 2 || static_cast<int>(r.y.size()) != n) {
        std::snprintf(text, sizeof text,
                      "The displayed region holds %d point%s: at least two are needed to "
                      "deconvolute.",
                      n, n == 1 ? "" : "s");
        return text;
    }
    const double a = r.mz[static_cast<std::size_t>(n - 1)];
    const double next = r.mz[static_cast<std::size_t>(n - 2)];
    if (!std::isfinite(a) || !std::isfinite(next) || !(next > a)) {
        std::snprintf(text, sizeof text,
                      "The two lowest m/z values of the displayed region (%.6g and %.6g) do not "
                      "rise: they give no neutral-mass grid to deconvolute onto.",
                      a, next);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "The lowest m/z of the displayed region, %.6g, leaves no positive neutral "
                  "masses: zoom in above %s.",
                  a, r.polarity >= 0 ? "the proton's m/z (1.00728)" : "m/z 0");
    return text;
}

MassGrid mass_grid(const SpectrumRegion& r)
{
    MassGrid g;
    const std::size_t n = r.mz.size();
    g.anchor = r.mz[n - 1];
    g.rg = g.anchor / (r.mz[n - 2] - g.anchor);
    g.rho = 1.0 + 1.0 / g.rg;
    g.ln_rho = std::log(g.rho);
    return g;
}

DeconvOutput::DeconvOutput(const MassGrid& grid, int capacity, bool literal_merge)
    : grid_(grid), capacity_(static_cast<std::size_t>(std::max(capacity, 0))),
      literal_(literal_merge)
{}

int DeconvOutput::find_literal(double g) const
{
    const double tolerance = g * kMergeTolerance / grid_.rg;
    for (std::size_t j = 0; j < masses_.size(); ++j)
        if (std::fabs(g - masses_[j]) <= tolerance)
            return static_cast<int>(j);
    return -1;
}

int DeconvOutput::merge(std::int64_t k, double g, float h)
{
    int j = -1;
    if (literal_) {
        j = find_literal(g);
    } else {
        // Every grid point of a run is A * rho^k, and entries lie on grid points 1/0.02 steps
        // apart from each other's tolerance: the entry a point merges with is the one of its k.
        const auto it = entry_of_.find(k);
        if (it != entry_of_.end())
            j = it->second;
    }
    if (j >= 0) {
        if (static_cast<std::size_t>(j) < envelope_start_)
            touched_.push_back({j, heights_[static_cast<std::size_t>(j)]});
        heights_[static_cast<std::size_t>(j)] += h;
        return 0;
    }
    if (masses_.size() >= capacity_)
        return 0;
    if (!literal_) {
        entry_of_.emplace(k, static_cast<int>(masses_.size()));
        keys_.push_back(k);
    }
    masses_.push_back(g);
    heights_.push_back(h);
    return 1;
}

void DeconvOutput::begin_envelope()
{
    touched_.clear();
    envelope_start_ = masses_.size();
}

void DeconvOutput::reject_envelope()
{
    // Latest first, so an entry touched twice ends at its height before the envelope.
    for (std::size_t i = touched_.size(); i-- > 0;)
        heights_[static_cast<std::size_t>(touched_[i].entry)] = touched_[i].before;
    touched_.clear();
    if (!literal_)
        for (std::size_t j = envelope_start_; j < keys_.size(); ++j)
            entry_of_.erase(keys_[j]);
    masses_.resize(envelope_start_);
    heights_.resize(envelope_start_);
    if (!literal_)
        keys_.resize(envelope_start_);
}

void DeconvOutput::take(std::vector<double>& masses, std::vector<float>& heights)
{
    masses = std::move(masses_);
    heights = std::move(heights_);
    masses_.clear();
    heights_.clear();
    keys_.clear();
    entry_of_.clear();
    touched_.clear();
    envelope_start_ = 0;
}

int incorporate(const SpectrumRegion& r, std::span<std::int16_t> used, int lo, int hi, int z,
                float baseline, DeconvOutput& out)
{
    const int n = r.count();
    lo = std::max(lo, 0);
    hi = std::min(hi, n - 1);
    if (lo > hi || z < 1)
        return 0;
    const MassGrid& grid = out.grid();
    const double proton = r.polarity >= 0 ? kGridProton : -kGridProton;
    const auto width = static_cast<std::size_t>(hi) - static_cast<std::size_t>(lo) + 1;
    std::vector<double> mass(width), part(width);
    for (std::size_t k = 0; k < width; ++k) {
        const std::size_t i = static_cast<std::size_t>(lo) + k;
        mass[k] = (r.mz[i] - proton) * z;
        part[k] = used[i] == 0 ? static_cast<double>(r.y[i]) - baseline : 0.0;
        used[i] = static_cast<std::int16_t>(std::min(z, 32767));
    }
    // Masses fall from lo (the envelope's highest) to hi (its lowest).
    const double m_first = mass.front(), m_last = mass.back();
    const auto points =
        static_cast<std::int64_t>((m_first - m_last) * grid.rg / m_last + kGridSpare);
    const auto k0 = static_cast<std::int64_t>(std::log(m_last / grid.anchor) / grid.ln_rho - 1.5);
    double g = grid.anchor * std::pow(grid.rho, static_cast<double>(k0));
    // The pair of points enclosing g: the larger index of those whose mass is at least g.
    std::size_t pair = width - 1;
    int appended = 0;
    for (std::int64_t k = 0; k < points; ++k) {
        if (k > 0)
            g *= grid.rho;
        double h = 0;
        if (k > 0 && g <= m_first && g >= m_last && width > 1) {
            while (pair > 0 && mass[pair] < g)
                --pair;
            const std::size_t a = std::min(pair, width - 2);
            const double m0 = mass[a], m1 = mass[a + 1];
            h = m0 == m1 ? part[a] : part[a + 1] + (part[a] - part[a + 1]) * (g - m1) / (m0 - m1);
        }
        appended += out.merge(k0 + k, g, static_cast<float>(h));
    }
    return appended;
}

namespace {

// One run of the charge deconvolution: the region, the options, the points already taken and
// what the run has found so far.
struct DeconvRun {
    const SpectrumRegion& r;
    const ChargeDeconvOptions& o;
    const ChargeRegion& cr;
    std::vector<std::int16_t>& used;
    DeconvOutput& out;
    ChargeDeconvResult& result;

    double mz(int i) const { return r.mz[static_cast<std::size_t>(i)]; }
    float y(int i) const { return r.y[static_cast<std::size_t>(i)]; }
    // The first candidate dropped is the tallest of them: kept to say why a run found nothing.
    void drop(DropReason why, int p, int z, int isotopes, const LocalThreshold& level)
    {
        if (result.first_dropped.reason != DropReason::none)
            return;
        result.first_dropped = {why,      mz(p),      y(p),     z,
                                isotopes, level.mean, level.sd, level.from_peak};
    }
};

// The charge the run's method gives the candidate at point p over the threshold t.
int candidate_charge(const ChargeRegion& cr, const ChargeDeconvOptions& o, int p, float t)
{
    switch (o.method) {
    case ChargeMethod::low: return determine_low_charge(cr, p, t, true);
    case ChargeMethod::high: return determine_high_charge(cr, p, t, o.max_mass_kda);
    case ChargeMethod::mixed: return determine_mixed_charge(cr, p, t);
    }
    return 0;
}

// The isotope walks from the candidate at point p (charge z) toward lower and then higher m/z,
// each isotope peak above `accept_level` that no envelope took being incorporated over
// `baseline`. Returns the number of isotope peaks taken.
int walk_isotopes(DeconvRun& run, int p, int z, float t, double accept_level, float baseline)
{
    const SpectrumRegion& r = run.r;
    const int n = r.count();
    const double spacing = kIsotopeSpacing / z;
    int isotopes = 0;
    // One step of a walk: the peak that point q climbs to, taken unless already used; the next
    // step starts from it. False where the peak is too low and the walk ends.
    auto step_to = [&](int q, int& from) {
        const int top = climb_to_top(r.y, q);
        if (!(run.y(top) > accept_level))
            return false;
        if (run.used[static_cast<std::size_t>(top)] == 0) {
            int l = 0, h = 0;
            find_peak(r.y, top, kPeakHalfWidth, t, l, h);
            incorporate(r, run.used, l, h, z, baseline, run.out);
            ++isotopes;
            from = top;
        } else {
            from = q;
        }
        return true;
    };
    // Toward lower m/z.
    for (int j = 1, from = p; j <= kIsotopeSteps; ++j) {
        const double target = run.mz(p) - j * spacing;
        if (target <= run.mz(n - 1) || !step_to(first_at_or_below(r.mz, from, target), from))
            break;
    }
    // Toward higher m/z.
    for (int j = 1, from = p; j <= kIsotopeSteps; ++j) {
        const double target = run.mz(p) + j * spacing;
        if (target >= run.mz(0))
            break;
        const int q = last_at_or_above(r.mz, from - 1, target);
        if (q < 0 || !step_to(q, from))
            break;
    }
    return isotopes;
}

// Whether the envelope of the candidate at point p (charge z) has isotope peaks enough to stay.
// Heavy ions need enough isotope peaks: 2^c * 1000 Da at c peaks, always at 8. Where the isotopes
// are not resolved every walk climbs back to the main peak (c = 1): the high-charge method then
// takes the other charge states it found as the confirmation. A heavy envelope refused goes whole;
// its points stay used.
bool enough_isotopes(DeconvRun& run, int p, int z, float t, int isotopes,
                     const LocalThreshold& level)
{
    const ChargeDeconvOptions& o = run.o;
    if (isotopes == 0) {
        run.drop(DropReason::no_isotopes, p, z, 0, level);
        return false;
    }
    // A state confirms the charge when it stands as high above the noise as a candidate must.
    const auto candidate_level = static_cast<float>(level.mean + o.sn_factor * level.sd);
    const bool ladder =
        o.method == ChargeMethod::high &&
        ladder_states_found(run.cr, p, z, t, candidate_level) >= kLadderConfirmation;
    if (isotopes < kUnconditionalIsotopes && !ladder &&
        run.mz(p) * z > std::ldexp(kMassPerIsotope, isotopes)) {
        run.out.reject_envelope();
        run.drop(DropReason::too_few_isotopes, p, z, isotopes, level);
        return false;
    }
    return true;
}

}  // namespace

ChargeDeconvResult charge_deconvolution(const SpectrumRegion& r, const ChargeDeconvOptions& o,
                                        const ChargeDeconvHooks& hooks)
{
    ChargeDeconvResult result;
    if (!region_deconvolvable(r)) {
        result.status = ChargeDeconvStatus::region_too_small;
        return result;
    }
    const int n = r.count();

    // Ranks: one-based point numbers, ascending by intensity.
    std::vector<int> rank(static_cast<std::size_t>(n));
    if (indexx(n, r.y.data(), rank.data()) != 0)
        return result;
    std::vector<std::int16_t> used(static_cast<std::size_t>(n), 0);
    DeconvOutput out(mass_grid(r), n + kOutputSpare, o.literal_merge);

    ChargeRegion cr;
    cr.mz = r.mz;
    cr.y = r.y;
    cr.used = used;
    cr.accuracy_ppm = o.accuracy_ppm;
    cr.polarity = r.polarity;
    DeconvRun run{r, o, cr, used, out, result};

    for (int rk = n - 1; rk >= 1; --rk) {
        if (hooks.each_rank)
            hooks.each_rank();
        const int p = rank[static_cast<std::size_t>(rk)] - 1;
        if (used[static_cast<std::size_t>(p)] != 0)
            continue;
        const LocalThreshold level = local_threshold(cr, p);
        if (run.y(p) - level.mean < o.sn_factor * level.sd) {
            run.drop(DropReason::below_sn, p, 0, 0, level);
            break;
        }
        const float t = level.threshold;
        const int z = candidate_charge(cr, o, p, t);
        int left = 0, right = 0;
        find_peak(r.y, p, kPeakHalfWidth, t, left, right);
        if (z <= 0 || right - left <= 1) {
            run.drop(z <= 0 ? DropReason::no_charge : DropReason::too_narrow, p, z, 0, level);
            continue;
        }

        const auto baseline = static_cast<float>(level.mean);
        out.begin_envelope();
        const int isotopes = walk_isotopes(run, p, z, t, level.mean + 3 * level.sd, baseline);
        if (!enough_isotopes(run, p, z, t, isotopes, level))
            continue;
        incorporate(r, used, left, right, z, baseline, out);
        if (o.method == ChargeMethod::high && ladder_beyond_limit(cr, p, t, o.max_mass_kda, z) &&
            result.beyond_limit++ == 0)
            result.beyond_limit_mz = run.mz(p);
        const EnvelopeLabel label{run.mz(p), run.y(p), z};
        result.labels.push_back(label);
        if (hooks.accepted)
            hooks.accepted(label);
        if (out.count() > n)
            break;
    }

    out.take(result.masses, result.heights);
    sort_by_mass(result.masses, result.heights);
    return result;
}

namespace {

const char* method_name(ChargeMethod m)
{
    switch (m) {
    case ChargeMethod::low: return "Well Resolved Isotopic Peaks";
    case ChargeMethod::high: return "Poorly Resolved Isotopic Peaks";
    case ChargeMethod::mixed: return "Mixed";
    }
    return "";
}

std::string drop_reason(const DroppedCandidate& d, const ChargeDeconvOptions& o)
{
    char text[320];
    switch (d.reason) {
    case DropReason::none: return {};
    case DropReason::below_sn:
        if (d.noise_from_peak)
            return "the displayed region is narrower than its peak, so its noise could only be "
                   "taken from the peak's own points: zoom out until the baseline beside the peak "
                   "shows";
        if (d.noise_sd > 0)
            std::snprintf(text, sizeof text,
                          "it stands %.2f standard deviations above its local noise mean, below "
                          "the S/N threshold of %g",
                          (d.y - d.noise_mean) / d.noise_sd, o.sn_factor);
        else
            std::snprintf(text, sizeof text, "it does not rise above its local noise mean (%g)",
                          d.noise_mean);
        return text;
    case DropReason::no_charge:
        if (d.charge < 0)
            return o.method == ChargeMethod::high
                       ? "no charge was found: it lies below its noise threshold"
                       : "no charge was found: no other peak above the noise threshold lies "
                         "within 1.1 m/z of it";
        if (o.method == ChargeMethod::high) {
            std::snprintf(text, sizeof text,
                          "no charge was found: no ladder of other charge states scored above 0 "
                          "(charges up to %d were tried, from the upper mass limit of %g kDa)",
                          high_charge_limit(d.mz, o.max_mass_kda), o.max_mass_kda);
            return text;
        }
        return "no charge was found: no spacing of isotope peaks scored above 0";
    case DropReason::too_narrow: return "its peak spans fewer than 3 points";
    case DropReason::no_isotopes:
        std::snprintf(text, sizeof text,
                      "no isotope peak of charge %d+ was found beside it above the noise",
                      d.charge);
        return text;
    case DropReason::too_few_isotopes: {
        const double mass = d.mz * d.charge;
        int needed = d.isotopes + 1;
        while (needed < kUnconditionalIsotopes && mass > std::ldexp(kMassPerIsotope, needed))
            ++needed;
        std::snprintf(text, sizeof text,
                      "at charge %d+ it weighs about %.0f Da, and %d isotope peak%s found where "
                      "that mass needs %d%s",
                      d.charge, mass, d.isotopes, d.isotopes == 1 ? " was" : "s were", needed,
                      o.method == ChargeMethod::high
                          ? ", and fewer than 2 other charge states confirmed its charge"
                          : " (Poorly Resolved Isotopic Peaks takes it when other charge states "
                            "confirm its charge)");
        return text;
    }
    }
    return {};
}

}  // namespace

std::string deconvolution_summary(const ChargeDeconvResult& result,
                                  const ChargeDeconvOptions& options)
{
    const std::string head = std::string("Deconvolute (") + method_name(options.method) + "): ";
    const std::size_t accepted = result.labels.size();
    if (accepted > 0) {
        std::string text = head + std::to_string(accepted) +
                           (accepted == 1 ? " envelope" : " envelopes") + " accepted.";
        if (result.beyond_limit > 0) {
            char limit[256];
            std::snprintf(limit, sizeof limit,
                          " The mass may exceed the upper limit of %g kDa: at m/z %.4f a ladder "
                          "of charges above it fits better; raise the Upper Mass Limit.",
                          options.max_mass_kda, result.beyond_limit_mz);
            text += limit;
        }
        return text;
    }
    if (result.first_dropped.reason == DropReason::none)
        return head + "no envelope accepted: the region holds no peak to take.";
    char where[96];
    std::snprintf(where, sizeof where,
                  "the strongest candidate, at m/z %.4f, was dropped: ", result.first_dropped.mz);
    return head + "no envelope accepted; " + where + drop_reason(result.first_dropped, options) +
           ".";
}
