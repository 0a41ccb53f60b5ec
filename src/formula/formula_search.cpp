#include "formula/formula_search.h"

#include "formula/formula_state.h"
#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Count slots in FormulaHit order.
constexpr int kSlots = kHitElementCount;
using Counts = std::array<std::int32_t, kSlots>;

// No count beyond this: keeps every loop and sum in range whatever a panel holds.
constexpr int kCountLimit = 1000000;

int clamp_count(double v)
{
    if (!(v > -kCountLimit))
        return -kCountLimit;
    if (v > kCountLimit)
        return kCountLimit;
    return static_cast<int>(v);
}

double electron_term(IonMode mode, const ElementMassTable& t)
{
    switch (mode) {
    case IonMode::positive: return -t[element_electron];
    case IonMode::negative: return t[element_electron];
    case IonMode::neutral: break;
    }
    return 0.0;
}

double dbe_offset(IonMode mode)
{
    switch (mode) {
    case IonMode::positive: return 0.5;
    case IonMode::negative: return -0.5;
    case IonMode::neutral: break;
    }
    return 0.0;
}

// The table entry of each count slot.
std::array<double, kSlots> slot_masses(const ElementMassTable& t)
{
    std::array<double, kSlots> m{};
    m[hit_c] = t[element_c];
    m[hit_h] = t[element_h];
    m[hit_n] = t[element_n];
    m[hit_o] = t[element_o];
    m[hit_s] = t[element_s];
    m[hit_p] = t[element_p];
    for (int u = 0; u < kUserElementCount; ++u)
        m[size_t(hit_user1) + size_t(u)] = t[size_t(element_user1) + size_t(u)];
    return m;
}

// One enumerated element of the nest (N, O, S, P, users), in nesting order; elements whose
// range holds one count are not levels (their test would repeat the enclosing one).
struct Level {
    int slot = 0;
    int min = 0;
    int max = 0;
    double mass = 0;
    double limit = 0;  // the running sum above this stops the level
};

constexpr int kLevelLimit = 10;

// Everything the enumeration needs, fixed at the start of a search.
struct Plan {
    double mass = 0;
    double tol = 0;
    double h_mass = 0;
    int c_start = 0;
    int c_min = 0;
    double c_limit = 0;  // carbon counts whose running sum lies above are passed over
    double base = 0;     // electron term and the fixed elements
    int h_min = 0;
    int h_max = -1;
    std::array<Level, kLevelLimit> levels{};
    int level_count = 0;
    Counts start{};  // fixed elements at their count, levels at their minimum
    int multi_user = 0;
    std::array<int, kUserElementCount> user_enabled{};
    int max_iter = 0;
    // Carbon and hydrogen from the nominal mass (see Enumeration::by_nominal_mass): taken when
    // it tries fewer pairs than the nest's carbon loop.
    bool by_nominal = false;
    double window = 0;  // the tolerance with a slack far above the sums' rounding
    double h_low = 0;   // hydrogen counts the nest can accept
    double h_high = 0;
};

// Walks the nest, solving hydrogen in closed form, and hands every in-tolerance composition to
// `visit` (counts, ion mass). Stops after max_iter of them when max_iter > 0. The innermost
// level runs on locals and writes nothing until a composition is in tolerance: it is where the
// time goes.
template <class Visit>
class Enumeration {
public:
    Enumeration(const Plan& plan, Visit& visit) : p_(plan), visit_(visit), counts_(plan.start) {}

    void run()
    {
        if (p_.by_nominal) {
            by_nominal_mass();
            return;
        }
        // Without enumerated elements the composition is carbon and the fixed counts.
        Level alone;
        alone.slot = hit_n;
        alone.min = alone.max = p_.start[hit_n];
        alone.limit = p_.c_limit;
        for (int c = p_.c_start; c >= p_.c_min; --c) {
            const double run = p_.base + c * 12.0;
            if (run > p_.c_limit)
                continue;
            counts_[hit_c] = c;
            if (p_.level_count == 0)
                innermost(alone, run);
            else
                level(0, run);
            if (stop_)
                return;
        }
    }

private:
    // A composition the nominal-mass walk proposes: carbon, the rank of its levels' counts in
    // the nest's order, and those counts.
    struct Proposal {
        int c = 0;
        int rank = 0;
        std::array<int, kLevelLimit> x{};
    };

    void level(int l, double run)
    {
        const Level& lv = p_.levels[size_t(l)];
        if (l + 1 == p_.level_count) {
            innermost(lv, run);
            return;
        }
        // The last two levels as one loop nest: the innermost is short (a few counts), so a
        // call per run of it would cost as much as the run.
        const bool last_pair = l + 2 == p_.level_count;
        for (int x = lv.min; x <= lv.max; ++x) {
            const double r = run + x * lv.mass;
            if (r > lv.limit)
                break;
            counts_[size_t(lv.slot)] = x;
            if (last_pair)
                innermost(p_.levels[size_t(l) + 1], r);
            else
                level(l + 1, r);
            if (stop_)
                return;
        }
    }

    [[gnu::always_inline]] void innermost(const Level& lv, double run)
    {
        const double m = lv.mass;
        const double limit = lv.limit;
        for (int x = lv.min; x <= lv.max; ++x) {
            const double q = run + x * m;
            if (q > limit)
                break;
            double h = 0, candidate = 0;
            if (!hydrogen(q, h, candidate))
                continue;
            counts_[size_t(lv.slot)] = x;
            if (found(h, candidate))
                return;
        }
    }

    // Hydrogen for the running sum `q`: the floor of what the sum leaves of the mass, or one
    // more; false when neither is in tolerance and in range.
    [[gnu::always_inline]] bool hydrogen(double q, double& h, double& candidate) const
    {
        const double mass = p_.mass;
        const double tol = p_.tol;
        const double mh = p_.h_mass;
        const double h_min = p_.h_min;
        const double h_max = p_.h_max == -1 ? kCountLimit : p_.h_max;
        h = std::floor((mass - q) / mh);
        if (h + 1 < h_min || h > h_max)
            return false;
        candidate = q + h * mh;
        if (std::fabs(mass - candidate) > tol) {
            h += 1;
            candidate = q + h * mh;
            if (std::fabs(mass - candidate) > tol)
                return false;
        }
        // The extra hydrogen may leave the range asked for.
        return !(h < 0 || h < h_min || h > h_max);
    }

    // The nest's compositions in the nest's order without its carbon loop. 12 C + H is an
    // integer N, and C and H make up the mass left by the levels, t, when N + H (mH - 1) lies
    // within tolerance of t: for each of the few N that allow, only the hydrogen counts in a
    // window of width 2 tol / (mH - 1) (most often none or one) with C = (N - H) / 12 whole.
    // The window is widened far beyond rounding, so every composition the nest accepts is
    // proposed; each proposal is then checked by the nest's own sums and tests, in the nest's
    // order (carbon falling, then the levels' counts rising), so only those are accepted.
    void by_nominal_mass()
    {
        proposals_.clear();
        std::array<int, kLevelLimit> x{};
        int rank = 0;
        combinations(0, 0.0, x, rank);
        std::sort(proposals_.begin(), proposals_.end(), [](const Proposal& a, const Proposal& b) {
            return a.c != b.c ? a.c > b.c : a.rank < b.rank;
        });
        for (size_t i = 0; i < proposals_.size(); ++i) {
            const Proposal& pr = proposals_[i];
            if (i > 0 && pr.c == proposals_[i - 1].c && pr.rank == proposals_[i - 1].rank)
                continue;
            check(pr);
            if (stop_)
                return;
        }
    }

    // Every count of the levels whose running sum can stay under the levels' limits, in the
    // nest's order; `partial` is the levels' mass so far.
    void combinations(int l, double partial, std::array<int, kLevelLimit>& x, int& rank)
    {
        if (l == p_.level_count) {
            propose(partial, x, rank++);
            return;
        }
        const Level& lv = p_.levels[size_t(l)];
        const double least_carbon = p_.base + p_.c_min * 12.0;
        const double slack = p_.window - std::max(p_.tol, 0.0);
        for (int v = lv.min; v <= lv.max; ++v) {
            const double r = partial + v * lv.mass;
            if (least_carbon + r > lv.limit + slack)
                break;
            x[size_t(l)] = v;
            combinations(l + 1, r, x, rank);
        }
    }

    void propose(double partial, const std::array<int, kLevelLimit>& x, int rank)
    {
        const double t = p_.mass - p_.base - partial;
        const double w = p_.window;
        const double d = p_.h_mass - 1.0;
        const double c_lo = p_.c_min, c_hi = p_.c_start;
        const double h_lo = p_.h_low;
        const double h_hi = std::min(p_.h_high, std::floor((t + w - 12.0 * c_lo) / p_.h_mass) + 1);
        if (h_hi < h_lo)
            return;
        const auto n_lo =
            static_cast<long long>(std::ceil(std::max(t - w - h_hi * d, 12.0 * c_lo + h_lo)));
        const auto n_hi =
            static_cast<long long>(std::floor(std::min(t + w - h_lo * d, 12.0 * c_hi + h_hi)));
        for (long long n = n_lo; n <= n_hi; ++n) {
            const auto nd = static_cast<double>(n);
            const double a = std::max({std::ceil((t - nd - w) / d), h_lo, nd - 12.0 * c_hi});
            const double b = std::min({std::floor((t - nd + w) / d), h_hi, nd - 12.0 * c_lo});
            if (a > b)
                continue;
            // The first hydrogen count from `a` that leaves a whole carbon count (n - a >= 0).
            auto h = static_cast<long long>(a);
            h += (n - h) % 12;
            for (; static_cast<double>(h) <= b; h += 12)
                proposals_.push_back({static_cast<int>((n - h) / 12), rank, x});
        }
    }

    // One composition through the nest's sums and tests, as the nest reaches it.
    void check(const Proposal& pr)
    {
        const double run = p_.base + pr.c * 12.0;
        if (run > p_.c_limit)
            return;
        double q = run;
        for (int l = 0; l < p_.level_count; ++l) {
            const Level& lv = p_.levels[size_t(l)];
            const int x = pr.x[size_t(l)];
            q = q + x * lv.mass;
            if (q > lv.limit)
                return;
            counts_[size_t(lv.slot)] = x;
        }
        double h = 0, candidate = 0;
        if (!hydrogen(q, h, candidate))
            return;
        counts_[hit_c] = pr.c;
        found(h, candidate);
    }

    // An in-tolerance composition; true when the enumeration is to end.
    [[gnu::noinline]] bool found(double h, double candidate)
    {
        // Excluded compositions are never in the results or the count, so testing them only
        // once they are in tolerance changes nothing.
        if (p_.multi_user && more_than_one_user())
            return false;
        counts_[hit_h] = static_cast<std::int32_t>(h);
        visit_(counts_, candidate);
        ++iterations_;
        stop_ = p_.max_iter > 0 && iterations_ == p_.max_iter;
        return stop_;
    }

    bool more_than_one_user() const
    {
        int present = 0;
        for (int u = 0; u < kUserElementCount; ++u)
            if (p_.user_enabled[size_t(u)] && counts_[size_t(hit_user1) + size_t(u)] != 0)
                ++present;
        return present > 1;
    }

    const Plan& p_;
    Visit& visit_;
    Counts counts_;
    std::vector<Proposal> proposals_;
    int iterations_ = 0;
    bool stop_ = false;
};

template <class Visit>
void enumerate(const Plan& plan, Visit& visit)
{
    Enumeration<Visit>(plan, visit).run();
}

// Takes the nominal-mass walk where it tries fewer carbon and hydrogen pairs per combination of
// the levels than the carbon loop, whose count is the carbon range.
void choose_nominal_walk(Plan& p)
{
    const double d = p.h_mass - 1.0;
    // Far above the rounding of sums of a few terms near the mass, far below any tolerance
    // worth searching with.
    const double slack = 1e-9 * (1.0 + std::fabs(p.mass));
    p.window = std::max(p.tol, 0.0) + slack;
    p.h_low = std::max(0, p.h_min);
    p.h_high = p.h_max == -1 ? kCountLimit : p.h_max;
    if (!(d > 1e-3 && d < 0.5) || !(p.mass + p.window < 1e9) || !std::isfinite(p.window))
        return;
    // No composition holds more hydrogen than the mass does.
    const double h_high = std::min(p.h_high, (p.mass + p.window) / p.h_mass + 1.0);
    const double nominal = std::max(0.0, h_high - p.h_low) * d + 2.0 * p.window + 1.0;
    const double per_nominal = 2.0 * p.window / d / 12.0 + 1.0;
    const double carbons = double(p.c_start) - double(p.c_min) + 1.0;
    p.by_nominal = 2.0 * nominal * per_nominal < carbons;
}

// The start of a search, both variants.
struct Prepared {
    int quit = 0;        // the warning was answered Yes
    int searchable = 0;  // 0: no admissible composition (carbon start below its minimum)
    Plan plan;
    FormulaCandidate candidate;
    ElementMassTable table{};
    std::array<int, kUserElementCount> valence{};
};

void set_block(CountBlock& b, const ElementRange& r)
{
    b = CountBlock{};
    b.minimum = std::max(0, r.min);
    b.maximum = std::min(r.max, kCountLimit);
}

// The candidate's count ranges and the user elements' valences from the settings, the first two
// user elements' maxima held to their caps.
void set_count_ranges(const FormulaSearchSettings& s, int cap1, int cap2, Prepared& out)
{
    FormulaCandidate& cand = out.candidate;
    set_block(cand.c, s.carbon);
    set_block(cand.h, s.hydrogen);
    set_block(cand.n, s.nitrogen);
    set_block(cand.o, s.oxygen);
    set_block(cand.s, s.sulfur);
    set_block(cand.p, s.phosphorus);
    for (int u = 0; u < kUserElementCount; ++u) {
        const UserElementSetting& us = s.users[size_t(u)];
        UserCountBlock& b = cand.user[size_t(u)];
        b = UserCountBlock{};
        b.symbol = us.symbol.empty() ? std::string("??") : us.symbol.substr(0, kSymbolLimit);
        b.minimum = std::max(0, us.min);
        b.maximum = std::min(us.max, kCountLimit);
        b.enabled = us.enabled;
        out.valence[size_t(u)] = us.valence;
    }
    if (cap1 < cand.user[0].maximum)
        cand.user[0].maximum = cap1;
    if (cap2 < cand.user[1].maximum)
        cand.user[1].maximum = cap2;
}

// Automatic maxima (-1) from what the minima leave of the mass; user elements left out (disabled,
// of no positive mass, or the first two while top-down assignment holds them) admit none.
void set_automatic_maxima(FormulaCandidate& cand, const ElementMassTable& t, double mass,
                          double tol, int topdown_active)
{
    const double z = mass + tol - cand.c.minimum * t[element_c] - cand.h.minimum * t[element_h] -
                     cand.n.minimum * t[element_n] - cand.o.minimum * t[element_o] -
                     cand.s.minimum * t[element_s] - cand.p.minimum * t[element_p];
    const auto automatic = [z](CountBlock& b, double m) {
        if (b.maximum == -1)
            b.maximum = std::min(kCountLimit, b.minimum + clamp_count(std::floor(z / m)));
    };
    automatic(cand.c, t[element_c]);
    automatic(cand.n, t[element_n]);
    automatic(cand.o, t[element_o]);
    automatic(cand.s, t[element_s]);
    automatic(cand.p, t[element_p]);
    for (int u = 0; u < kUserElementCount; ++u) {
        UserCountBlock& b = cand.user[size_t(u)];
        const double m = t[size_t(element_user1) + size_t(u)];
        // A mass of 0 or less would never end its level: such an element is left out.
        if (m <= 0)
            b.enabled = 0;
        if (b.maximum == -1 && m > 0)
            b.maximum = clamp_count(std::floor(z / m));
        if (!b.enabled || (topdown_active && u < 2)) {
            b.minimum = 0;
            b.maximum = 0;
            b.current = 0;
        }
    }
}

// The enumeration's nest of levels: elements with a fixed count go into the base mass, the others
// become levels with the mass limit that the minima inside them leave. false when a level's range
// is empty (maximum below minimum), which admits nothing.
bool plan_levels(const FormulaCandidate& cand, const FormulaSearchSettings& s,
                 const ElementMassTable& t, Plan& p)
{
    const std::array<double, kSlots> m = slot_masses(t);
    struct Nested {
        int slot;
        int min;
        int max;
    };
    std::array<Nested, kLevelLimit> nest = {{{hit_n, cand.n.minimum, cand.n.maximum},
                                             {hit_o, cand.o.minimum, cand.o.maximum},
                                             {hit_s, cand.s.minimum, cand.s.maximum},
                                             {hit_p, cand.p.minimum, cand.p.maximum}}};
    for (int u = 0; u < kUserElementCount; ++u) {
        const UserCountBlock& b = cand.user[size_t(u)];
        nest[4 + size_t(u)] = {hit_user1 + u, b.minimum, b.maximum};
    }
    p.base = electron_term(s.ion_mode, t);
    const double h_floor = p.h_min * t[element_h];
    double inner_min = 0;  // the minima of every enumerated element inside the current one
    for (const Nested& e : nest) {
        p.start[size_t(e.slot)] = e.min;
        if (e.max == e.min)
            p.base += e.min * m[size_t(e.slot)];
        else if (e.max > e.min)
            inner_min += e.min * m[size_t(e.slot)];
    }
    bool searchable = true;
    for (const Nested& e : nest)
        if (e.max < e.min)
            searchable = false;
    p.c_limit = p.mass + p.tol - inner_min - h_floor;
    for (const Nested& e : nest) {
        if (e.max <= e.min)
            continue;
        inner_min -= e.min * m[size_t(e.slot)];
        Level& lv = p.levels[size_t(p.level_count++)];
        lv.slot = e.slot;
        lv.min = e.min;
        lv.max = e.max;
        lv.mass = m[size_t(e.slot)];
        lv.limit = p.mass + p.tol - inner_min - h_floor;
    }
    return searchable;
}

Prepared prepare(const FormulaSearchSettings& s, double mass, int cap1, int cap2, int single,
                 int topdown_active)
{
    Prepared out;
    out.table = element_mass_table(s);
    const ElementMassTable& t = out.table;
    FormulaCandidate& cand = out.candidate;
    cand.best_score = -1;
    cand.current_score = -1;
    set_count_ranges(s, cap1, cap2, out);

    const double tol = mass * s.mass_accuracy / 1000000;
    if (tolerance_needs_warning(mass, s.mass_accuracy)) {
        if (s.tolerance_answer == ToleranceAnswer::quit)
            out.quit = 1;
        else if (s.tolerance_answer == ToleranceAnswer::ask)
            out.quit = ask_tolerance_warning(s.reporter, single);
        if (out.quit)
            return out;
    }
    if (!std::isfinite(mass) || !std::isfinite(tol) || mass <= 0)
        return out;
    set_automatic_maxima(cand, t, mass, tol, topdown_active);

    const double c_top = std::floor((mass + tol) / 12.0);
    const int c_start = std::min(cand.c.maximum, clamp_count(c_top));
    if (c_start < cand.c.minimum)
        return out;

    Plan& p = out.plan;
    p.mass = mass;
    p.tol = tol;
    p.h_mass = t[element_h];
    p.c_start = c_start;
    p.c_min = cand.c.minimum;
    p.h_min = cand.h.minimum;
    p.h_max = cand.h.maximum;
    p.max_iter = s.max_iter;
    p.multi_user = s.multi_usr_elements;
    for (int u = 0; u < kUserElementCount; ++u)
        p.user_enabled[size_t(u)] = cand.user[size_t(u)].enabled;
    out.searchable = plan_levels(cand, s, t, p) ? 1 : 0;
    choose_nominal_walk(p);
    return out;
}

struct Evaluation {
    double dbe = 0;
    double ppm = 0;
    double score = 0;
    bool accepted = false;
};

Evaluation evaluate(const FormulaSearchSettings& s, const Prepared& prep, const Counts& k,
                    double candidate_mass, double mass, bool topdown_active)
{
    Evaluation e;
    double user_valence = 0;
    for (int u = 0; u < kUserElementCount; ++u)
        user_valence += (prep.valence[size_t(u)] - 2.0) * k[size_t(hit_user1) + size_t(u)];
    e.dbe = 0.5 * (2.0 * k[hit_c] + 2 + k[hit_n] + k[hit_p] - k[hit_h] + user_valence) +
            dbe_offset(s.ion_mode);
    e.ppm = (mass - candidate_mass) * 1000000 / mass;
    int hetero = k[hit_n] + k[hit_s] + k[hit_p];
    if (s.ion_mode == IonMode::positive)
        hetero += k[hit_o];
    const int u1 = k[hit_user1];
    const int u2 = k[hit_user1 + 1];
    int isotopes = 0;
    if (prep.candidate.user[0].enabled)
        isotopes += u1;
    if (prep.candidate.user[1].enabled)
        isotopes += u2;
    e.score = s.a * std::fabs(e.ppm) + s.b * hetero + s.c * isotopes;
    if (u1 > k[hit_c] || u2 > k[hit_s])
        e.score = -1;
    if (topdown_active && (u1 != 0 || u2 != 0))
        e.score = -1;
    if (s.show_all)
        e.accepted = true;
    else
        e.accepted = e.score != -1 && e.dbe >= -0.5 && e.dbe <= s.dbe &&
                     (s.radicals || e.dbe == std::floor(e.dbe));
    return e;
}

void set_current(FormulaCandidate& c, const Counts& k)
{
    c.c.current = k[hit_c];
    c.h.current = k[hit_h];
    c.n.current = k[hit_n];
    c.o.current = k[hit_o];
    c.s.current = k[hit_s];
    c.p.current = k[hit_p];
    for (int u = 0; u < kUserElementCount; ++u)
        c.user[size_t(u)].current = k[size_t(hit_user1) + size_t(u)];
}

void current_to_best(FormulaCandidate& c)
{
    c.c.best = c.c.current;
    c.h.best = c.h.current;
    c.n.best = c.n.current;
    c.o.best = c.o.current;
    c.s.best = c.s.current;
    c.p.best = c.p.current;
    for (UserCountBlock& u : c.user)
        u.best = u.current;
}

Counts best_counts(const FormulaCandidate& c)
{
    Counts k{};
    k[hit_c] = c.c.best;
    k[hit_h] = c.h.best;
    k[hit_n] = c.n.best;
    k[hit_o] = c.o.best;
    k[hit_s] = c.s.best;
    k[hit_p] = c.p.best;
    for (int u = 0; u < kUserElementCount; ++u)
        k[size_t(hit_user1) + size_t(u)] = c.user[size_t(u)].best;
    return k;
}

std::string printf_text(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Pads to the width; a longer piece loses only its trailing blank, never its count or comma.
std::string fit(std::string piece, size_t width)
{
    if (piece.size() < width)
        piece.append(width - piece.size(), ' ');
    else if (piece.size() > width && piece.back() == ' ')
        piece.pop_back();
    return piece;
}

size_t carbon_width(int n) { return n < 10 ? 4 : n < 100 ? 5 : n < 1000 ? 6 : 7; }
size_t hetero_width(int n) { return n < 10 ? 4 : n < 100 ? 5 : 6; }

const char* marker_text(int kind, int odd)
{
    switch (kind) {
    case 1: return ",";
    case 100: return odd ? "*," : "*, ";
    case 200: return odd ? "#," : "#, ";
    case 400: return odd ? "#*," : "#*, ";
    default: return "";
    }
}

// The class text the candidate's current counts would be written with.
std::string current_class_text(const FormulaCandidate& candidate)
{
    FormulaCandidate current = candidate;
    current_to_best(current);
    std::string formula, class_text;
    BuildFormula(formula, current, class_text);
    return class_text;
}

void write_no_hit(KendrickRecord& r, int assigned)
{
    r.formula = "No Hit";
    r.class_text.clear();
    last_class_text.clear();
    r.hit = std::make_unique<FormulaHit>();
    r.dbe = 0;
    r.assigned = assigned;
}

}  // namespace

int FillInMasslist3(ElementMassTable& table)
{
    table =
        element_mass_table(std::array<double, kUserElementCount>{kMass13C, kMass34S, 0, 0, 0, 0});
    return 0;
}

ElementMassTable element_mass_table(const std::array<double, kUserElementCount>& user_masses)
{
    ElementMassTable t{};
    t[element_h] = kMassH;
    t[element_c] = kMassC;
    t[element_13c] = kMass13C;
    t[element_n] = kMassN;
    t[element_o] = kMassO;
    t[element_s] = kMassS;
    t[element_34s] = kMass34S;
    t[element_p] = kMassP;
    for (int u = 0; u < kUserElementCount; ++u)
        t[size_t(element_user1) + size_t(u)] = user_masses[size_t(u)];
    t[element_electron] = kMassElectron;
    return t;
}

ElementMassTable element_mass_table(const FormulaSearchSettings& settings)
{
    std::array<double, kUserElementCount> masses{};
    for (int u = 0; u < kUserElementCount; ++u)
        masses[size_t(u)] = settings.users[size_t(u)].mass;
    return element_mass_table(masses);
}

FormulaSearchSettings single_search_start_settings()
{
    FormulaSearchSettings s;
    s.users[2] = {"", 0, 0, 0, 1, 0};
    return s;
}

bool tolerance_needs_warning(double mass, double ppm) { return mass * ppm / 1000000 >= 1.0; }

int ask_tolerance_warning(const Reporter& reporter, int single)
{
    if (reporter.question(kToleranceWarningTitle, kToleranceWarningText, 0) == 1)
        return 1;
    reporter.message(kSlowTechniqueTitle,
                     single ? kSlowTechniqueSingleText : kSlowTechniqueBatchText);
    return 0;
}

void BuildFormula(std::string& formula, const FormulaCandidate& candidate, std::string& class_text)
{
    std::string f;
    std::string pieces;
    int flag = candidate.c.current >= 1 ? 1 : 0;
    const auto piece = [&f](const std::string& symbol, int n, size_t width) {
        if (n < 1)
            f += ",,";
        else
            f += fit(symbol + "," + std::to_string(n) + ", ", width);
    };
    piece("C", candidate.c.current, carbon_width(candidate.c.current));
    piece("H", candidate.h.current, carbon_width(candidate.h.current));
    if (candidate.h.current >= 1)
        flag += 1;
    const std::pair<const char*, int> hetero[] = {{"N", candidate.n.best},
                                                  {"O", candidate.o.best},
                                                  {"S", candidate.s.best},
                                                  {"P", candidate.p.best}};
    for (const auto& [symbol, n] : hetero) {
        piece(symbol, n, hetero_width(n));
        if (n >= 1) {
            pieces += std::string(symbol) + std::to_string(n) + " ";
            flag = 0;
        }
    }
    for (int u = 0; u < kUserElementCount; ++u) {
        const UserCountBlock& b = candidate.user[size_t(u)];
        const std::string symbol = b.symbol.substr(0, kSymbolLimit);
        piece(symbol, b.best, 7);
        if (b.best < 1)
            continue;
        pieces += symbol + std::to_string(b.best) + " ";
        if (u < 2) {
            if (flag == 2)
                flag = 1;
        } else {
            flag = 0;
        }
    }
    if (flag == 2)
        class_text = "HC";
    else if (flag == 1)
        class_text = "HC" + pieces;
    else
        class_text = pieces;
    if (class_text.size() > kClassLimit - 1)
        class_text.resize(kClassLimit - 1);
    if (f.size() > kFormulaLimit)
        f.resize(kFormulaLimit);
    formula = std::move(f);
}

double CalculateTheorMass(KendrickRecord& record, IonMode mode, const ElementMassTable& table)
{
    if (record.assigned == 0 || !record.hit)
        return -1;
    const std::array<double, kSlots> m = slot_masses(table);
    double mass = 0;
    for (int i = 0; i < kSlots; ++i)
        mass += record.hit->counts[size_t(i)] * m[size_t(i)];
    mass += electron_term(mode, table);
    record.theoretical_mass = mass;
    record.ppm_error = (record.mz - mass) / mass * 1000000;
    return mass;
}

void assign_single_hit(KendrickList& list, int odd, int record_index,
                       const FormulaCandidate& candidate, const SeriesHit& how,
                       const ElementMassTable& table)
{
    std::vector<KendrickRecord>& a = list.array;
    if (record_index < 0 || size_t(record_index) >= a.size())
        return;
    FormulaCandidate cand = candidate;
    const int series = a[size_t(record_index)].series;
    const double ref_mz = a[size_t(record_index)].mz;
    size_t first = size_t(record_index);
    while (first > 0 && a[first - 1].series == series)
        --first;
    const Counts best = best_counts(cand);
    const std::string marker = marker_text(how.marker_kind, odd);
    for (size_t j = first; j < a.size() && a[j].series == series; ++j) {
        KendrickRecord& r = a[j];
        double confidence = how.confidence;
        if (how.hit) {
            const int n = static_cast<int>(std::lround((r.mz - ref_mz) / kSeriesStep));
            const int c = best[hit_c] + n;
            const int h = best[hit_h] + 2 * n;
            if (c < 0 || h < 0) {
                // A shift below zero atoms names no formula.
                write_no_hit(r, 0);
                confidence = 0;
            } else {
                r.hit = std::make_unique<FormulaHit>();
                r.hit->counts = best;
                r.hit->counts[hit_c] = c;
                r.hit->counts[hit_h] = h;
                r.isotope_code = 100 * best[hit_user1 + 1] + best[hit_user1];
                r.dbe = cand.best_dbe;
                if (c < 2 || c > 10000) {
                    if (odd)
                        console_printf("Error : Oddarray %i has a carbon count of %i\n"
                                       "Location3354\n",
                                       int(j), c);
                    else
                        console_printf("Error : Evenarray %i has a carbon count of %i\n"
                                       "Location 34423\n",
                                       int(j), c);
                }
                cand.c.current = c;
                cand.h.current = h;
                BuildFormula(last_formula_text, cand, last_class_text);
                r.formula = marker + last_formula_text;
                if (r.formula.size() > kFormulaLimit)
                    r.formula.resize(kFormulaLimit);
                r.assigned = how.assigned;
                CalculateTheorMass(r, how.ion_mode, table);
                if (!how.ignore_overs && (r.ppm_error > how.ppm || r.ppm_error < -how.ppm))
                    console_printf("Overlimit error : %s %i ppm error equals %f as calculated "
                                   "from experimental mz = %f and theor_mz = %f.\n",
                                   odd ? "Odd_array" : "Even_array", int(j), r.ppm_error, r.mz,
                                   r.theoretical_mass);
            }
        } else {
            write_no_hit(r, how.assigned);
        }
        r.confidence = confidence;
        r.class_text = "," + last_class_text;
    }
}

int CheckForIncompatibleKendrickMembers(const FormulaCandidate& candidate, int record_index,
                                        double mass, const KendrickList& list, int odd)
{
    const std::vector<KendrickRecord>& a = list.array;
    if (!odd || record_index < 0 || size_t(record_index) >= a.size())
        return 0;
    const int series = a[size_t(record_index)].series;
    for (size_t j = size_t(record_index); j > 0 && a[j - 1].series == series; --j) {
        const long n = std::lround((mass - a[j - 1].mz) / kCompatibilityStep);
        if (candidate.c.current - n < 0 || candidate.h.current - 2 * n < 0)
            return -1;
    }
    return 0;
}

int find_masses(const FormulaSearchSettings& settings, double mass, KendrickList& list,
                int record_index, int odd, int cap1, int cap2, int ignore_topdown)
{
    const bool topdown_active = settings.topdown && !ignore_topdown;
    Prepared prep = prepare(settings, mass, cap1, cap2, 0, topdown_active);
    if (prep.quit)
        return -1;
    KendrickRecord* record = record_index >= 0 && size_t(record_index) < list.array.size()
                                 ? &list.array[size_t(record_index)]
                                 : nullptr;
    FormulaCandidate& cand = prep.candidate;
    int hits = 0;
    bool has_best = false;
    auto visit = [&](const Counts& k, double candidate_mass) {
        set_current(cand, k);
        cand.current_mass = candidate_mass;
        const Evaluation e = evaluate(settings, prep, k, candidate_mass, mass, topdown_active);
        cand.current_score = e.score;
        if (!e.accepted || e.score == -1)
            return;
        if (settings.class_check && !settings.class_check(current_class_text(cand)))
            return;
        if (!has_best || e.score < cand.best_score) {
            if (topdown_active &&
                CheckForIncompatibleKendrickMembers(cand, record_index, mass, list, odd) == -1)
                return;
            has_best = true;
            current_to_best(cand);
            cand.best_dbe = e.dbe;
            cand.best_mass = candidate_mass;
            cand.best_score = e.score;
            if (record)
                record->isotope_code = 100 * k[hit_user1 + 1] + k[hit_user1];
        }
        ++hits;
    };
    if (prep.searchable)
        enumerate(prep.plan, visit);

    if (settings.verbose) {
        console_printf("Carbon number = %i\n", cand.c.best);
        console_printf("Hydrogen number = %i\n", cand.h.best);
        console_printf("Oxygen number = %i\n", cand.o.best);
        console_printf("Nitrogen number = %i\n", cand.n.best);
        console_printf("Sulfur number = %i\n", cand.s.best);
    }
    if (!record)
        return hits;
    SeriesHit how;
    how.ppm = settings.mass_accuracy;
    how.ion_mode = settings.ion_mode;
    how.ignore_overs = settings.ignore_overs;
    if (hits == 1 && cap1 != 0 && cap2 != 0) {
        how.confidence = 100.0;
        how.marker_kind = 1;
        how.assigned = 1;
    } else if (hits >= 1) {
        how.confidence = 50.0;
        how.marker_kind = 100;
        how.assigned = hits;
    } else {
        record->formula = "No Hit";
        record->class_text.clear();
        cand.best_dbe = 0;
        how.hit = 0;
        how.confidence = 0.0;
        how.marker_kind = 0;
        how.assigned = 0;
    }
    assign_single_hit(list, odd, record_index, cand, how, prep.table);
    return hits;
}

FormulaListLine formula_list_line(const FormulaCandidate& candidate, double ppm, double dbe)
{
    FormulaListLine line;
    std::string formula;
    BuildFormula(formula, candidate, last_class_text);
    line.label = "\033p1l" + printf_text("%.4f", ppm) + "\033p80l" + last_class_text + "\033p220l" +
                 formula + "\033p500l" + printf_text("%f", dbe) + " ";
    line.value = std::fabs(ppm);
    line.counts = best_counts(candidate);
    line.counts[hit_c] = candidate.c.current;
    line.counts[hit_h] = candidate.h.current;
    line.ppm = ppm;
    line.dbe = dbe;
    line.score = candidate.current_score;
    line.mass = candidate.current_mass;
    return line;
}

SingleSearchResult find_masses_single(const FormulaSearchSettings& settings, double mass, int cap1,
                                      int cap2, int hit_index, KendrickList& list, int odd,
                                      int record_index, int listed_hits)
{
    SingleSearchResult result;
    Prepared prep = prepare(settings, mass, cap1, cap2, 1, false);
    if (prep.quit) {
        result.status = -1;
        return result;
    }
    FormulaCandidate& cand = prep.candidate;
    FormulaCandidate chosen;
    bool found = false;
    int accepted = 0;
    auto visit = [&](const Counts& k, double candidate_mass) {
        set_current(cand, k);
        cand.current_mass = candidate_mass;
        const Evaluation e = evaluate(settings, prep, k, candidate_mass, mass, false);
        cand.current_score = e.score;
        if (!e.accepted)
            return;
        if (hit_index < 0) {
            current_to_best(cand);
            result.list.push_back(formula_list_line(cand, e.ppm, e.dbe));
        } else if (accepted == hit_index) {
            chosen = cand;
            current_to_best(chosen);
            chosen.best_dbe = e.dbe;
            chosen.best_mass = candidate_mass;
            chosen.best_score = e.score;
            found = true;
        }
        ++accepted;
    };
    if (prep.searchable)
        enumerate(prep.plan, visit);
    result.status = accepted;
    if (accepted == 0) {
        FormulaListLine none;
        none.label = "No Hit";
        none.value = 1.0;
        result.list.push_back(none);
    }
    if (found) {
        bool user_present = false;
        for (const UserCountBlock& u : chosen.user)
            if (u.enabled && u.best != 0)
                user_present = true;
        SeriesHit how;
        how.hit = 1;
        how.confidence = chosen.best_score;
        how.marker_kind =
            user_present ? (listed_hits == 1 ? 200 : 400) : (listed_hits == 1 ? 1 : 100);
        how.ppm = settings.mass_accuracy;
        how.ion_mode = settings.ion_mode;
        how.assigned = hit_index == 0 ? 1 : hit_index;
        how.ignore_overs = settings.ignore_overs;
        assign_single_hit(list, odd, record_index, chosen, how, prep.table);
        result.theoretical_mass = chosen.best_mass;
    }
    return result;
}

int ErrorCompare(double a, double b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

void sort_single_lines(std::vector<FormulaListLine>& lines)
{
    if (lines.size() == 1) {
        lines[0].value = 0;
        return;
    }
    std::vector<std::pair<FormulaListLine, int>> order;
    order.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        order.emplace_back(std::move(lines[i]), int(i));
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        return ErrorCompare(x.first.value, y.first.value) < 0;
    });
    for (size_t i = 0; i < order.size(); ++i) {
        lines[i] = std::move(order[i].first);
        lines[i].value = order[i].second;
    }
}
