/*
 * Decides which isotopologue peaks of an assigned series should be visible, then finds and writes
 * them. A pass builds an IsotopeRuleContext once, holding list pointers, m/z indexes and
 * series-to-group ranks. isotope_rules_single then runs once per group. It orders the group's
 * members by height and runs the 13C stage and then three later stages. Each stage flags the
 * members whose isotopologue the pattern calculator keeps at kIsotopeVisibility / S/N, and the
 * tallest flagged member whose isotopologue is located writes that record. The context changes the
 * lists and groups through its pointers, so they must outlive it.
 */
#include "formula/isotope_rules.h"

#include "datafiles/noise.h"
#include "formula/formula_state.h"
#include "formula/isotope_pattern.h"
#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace {

// Compositions the pattern of `atoms` atoms keeps at factor / S/N (carbon or sulfur).
int kept_compositions(bool carbon, int atoms, double sn, double factor)
{
    // With one positive count, BuildIsotopes accepts elementCount 1; with atoms of 0 or less it
    // fails and 0 is returned. For 20 carbons at S/N 30 the cut-off is 3 / 30 = 0.1. The all-12C
    // composition (about 0.80) and the one-13C composition (about 0.18) are kept, but two 13C
    // (about 0.019) is not, so 2 comes back.
    IsotopeArray array;
    if (BuildIsotopes(1, carbon ? atoms : 0, 0, carbon ? 0 : atoms, array) != 0)
        return 0;
    CalculateIsotope(array, 1, factor / sn);
    const int kept = array.front().kept;
    KillIsoArray(array, 1);
    return kept;
}

// A formula count of a record that carries a formula; 0 otherwise.
int hit_count(const KendrickRecord& r, int slot)
{
    // A record counts as carrying a formula only when it is assigned and owns a hit; slot indexes
    // the hit's count array (hit_c, hit_s, hit_user1 and so on).
    if (r.assigned == 0 || !r.hit)
        return 0;
    return r.hit->counts[static_cast<size_t>(slot)];
}

// A member without an S/N gets one from the noise around it before it is tested.
void ensure_sn(const IsotopeRuleContext& ctx, KendrickRecord& r)
{
    // Only a zero S/N is recomputed. When CalculateSN also gives 0, the record stays at 0, every
    // visibility test returns 0 for it, and the next stage tries again.
    if (r.sn == 0)
        r.sn = static_cast<float>(CalculateSN(r, ctx.noise_spectrum));
}

// A target of 500 m/z at 1 ppm gives 0.0005, so matches must lie strictly between 499.9995 and
// 500.0005.
double window_of(double target, double ppm) { return target * ppm / 1000000; }

// Maps a series number of list `parity` to the group index that make_isotope_context stored; -1
// for a series that no group carries.
int rank_of(const IsotopeRuleContext& ctx, int parity, int series)
{
    const std::vector<int>& ranks = parity ? ctx.odd_rank : ctx.even_rank;
    if (series < 0 || static_cast<size_t>(series) >= ranks.size())
        return -1;
    return ranks[static_cast<size_t>(series)];
}

// Looks for one isotopologue of `member` in list `parity`; the number of matches (best and the
// target's m/z written when there are).
int locate(IsotopeRuleContext& ctx, int parity, const KendrickRecord& member, double& target,
           int& best)
{
    // The member's own height is the limit, so only lower peaks qualify. The search goes through
    // the list's m/z index, and the matches vector stays local because callers use only the count,
    // best and target.
    const KendrickList& list = ctx.list(parity);
    std::vector<int> matches;
    return LocateKendrickMass(target, list, window_of(target, ctx.ppm), matches, list.count, best,
                              member.height, &ctx.index(parity));
}

void trace_large(const IsotopeRuleContext& ctx, int parity, int record, const KendrickRecord& r)
{
    if (ctx.verbose && hit_count(r, hit_c) > 250)
        console_printf("%s %i has %i carbons.\n", parity ? "Odd_array" : "Even_array", record,
                       hit_count(r, hit_c));
}

int assign_isotopologue(IsotopeRuleContext& ctx, int parity, int parent_parity, int parent, int iso,
                        double iso_mz, int n13c, int n34s, int matches, double confidence)
{
    // Out-of-range indices write nothing and return -1, the same value as a series without a
    // group.
    KendrickList& list = ctx.list(parity);
    const KendrickList& parents = ctx.list(parent_parity);
    if (iso < 0 || iso >= static_cast<int>(list.array.size()) || parent < 0 ||
        parent >= static_cast<int>(parents.array.size()))
        return -1;
    const KendrickRecord& p = parents.array[static_cast<size_t>(parent)];
    KendrickRecord& r = list.array[static_cast<size_t>(iso)];
    // The parent's formula is copied, or a default FormulaHit is used when the parent has none.
    // Then n13c carbons move to user element 1 and n34s sulfurs to user element 2, the slots whose
    // masses the target functions read. A parent with C20 S1 and one of each gives C19 S0, user 1
    // = 1, user 2 = 1.
    FormulaHit hit;
    if (p.hit)
        hit = *p.hit;
    hit.counts[hit_c] -= n13c;
    hit.counts[hit_s] -= n34s;
    hit.counts[hit_user1] += n13c;
    hit.counts[hit_user1 + 1] += n34s;
    r.hit = std::make_unique<FormulaHit>(hit);

    // Every count field holds the isotopologue's counts: the writer reads the best ones.
    FormulaCandidate cand;
    // Setting current, maximum, minimum and best to one value pins each count, so the candidate
    // holds exactly this formula.
    const auto block = [&hit](CountBlock& b, int slot) {
        const std::int32_t n = hit.counts[static_cast<size_t>(slot)];
        b.current = b.maximum = b.minimum = b.best = n;
    };
    block(cand.c, hit_c);
    block(cand.h, hit_h);
    block(cand.n, hit_n);
    block(cand.o, hit_o);
    block(cand.s, hit_s);
    block(cand.p, hit_p);
    for (int u = 0; u < kUserElementCount; ++u) {
        UserCountBlock& b = cand.user[static_cast<size_t>(u)];
        const std::int32_t n = hit.counts[static_cast<size_t>(hit_user1) + static_cast<size_t>(u)];
        b.current = b.maximum = b.minimum = b.best = n;
        b.symbol = ctx.symbols[static_cast<size_t>(u)];
        // Only the first two user elements, which hold the isotope counts, are enabled.
        b.enabled = u < 2 ? 1 : 0;
    }
    cand.best_dbe = p.dbe;
    cand.current_mass = cand.best_mass = iso_mz;
    cand.best_score = cand.current_score = 100.0;

    // Only assign_c13_isotope passes confidence 101, so only a plain 13C isotopologue gets the -99
    // flag here.
    if (n13c == 1 && n34s == 0 && confidence == 101.0)
        r.isotope_flags[flag_13c] = kAssigned13C;
    SeriesHit how;
    how.hit = 1;
    how.confidence = confidence;
    how.marker_kind = matches == 1 ? 200 : 400;
    how.ppm = ctx.ppm;
    how.ion_mode = ion_mode_from_flag(ctx.positive);
    how.assigned = -1;
    how.ignore_overs = ctx.ignore_overs;
    // The series is read before assign_single_hit runs, so the rank returned is that of the series
    // the record held when it was found.
    const int series = r.series;
    assign_single_hit(list, parity, iso, cand, how, ctx.table);
    const int rank = rank_of(ctx, parity, series);
    if (rank >= 0 && ctx.groups && static_cast<size_t>(rank) < ctx.groups->size())
        (*ctx.groups)[static_cast<size_t>(rank)].assigned = -1;
    return rank;
}

// The 13C stage: which members' 13C peaks can be seen, from the most abundant down until the
// first that cannot; then the first of them whose 13C peak is found writes its series.
void c13_stage(IsotopeRuleContext& ctx, int parity, std::vector<AbundanceEntry>& work)
{
    KendrickList& list = ctx.list(parity);
    // The 13C search, like the later 34S+13C one, looks in the other list; the 2x13C and 34S
    // searches stay in the same list.
    const int other = parity ? 0 : 1;
    // work is sorted by ascending height, so walking from its end tests the tallest member first.
    // The break at the first failure leaves every shorter member at flag 0, untested.
    for (size_t k = work.size(); k-- > 0;) {
        AbundanceEntry& e = work[k];
        KendrickRecord& r = list.array[static_cast<size_t>(e.record)];
        ensure_sn(ctx, r);
        trace_large(ctx, parity, e.record, r);
        if (check_c13_isotope(hit_count(r, hit_c), r.sn, kIsotopeVisibility, r.mz) > 0) {
            e.flag = 1;
            r.isotope_flags[flag_13c] = 1;
        } else {
            e.flag = -1;
            r.isotope_flags[flag_13c] = -1;
            break;
        }
    }
    // The search also goes tallest first and skips untested members. The first member whose 13C
    // peak is located assigns it and ends the stage, so one group yields at most one 13C
    // isotopologue series.
    for (size_t k = work.size(); k-- > 0;) {
        AbundanceEntry& e = work[k];
        if (e.flag == 0)
            continue;
        const KendrickRecord& r = list.array[static_cast<size_t>(e.record)];
        if (r.isotope_flags[flag_13c] == 0)
            continue;
        double target = c13_target(r.mz, ctx.table);
        int best = -1;
        const int n = locate(ctx, other, r, target, best);
        if (n == 0) {
            console_printf("C13 isotope of mz %f not found.\n", r.mz);
            continue;
        }
        console_printf("Found %i C13 matches for mz %f\n", n, r.mz);
        // The isotopologue lies in list `other` and the parent is e.record; target now holds the
        // located peak's m/z from LocateKendrickMass.
        assign_c13_isotope(ctx, other, e.record, best, target, n);
        return;
    }
}

// One of the later stages: `test` decides the flag of each member it applies to; the first
// flagged member (most abundant first) whose isotopologue is found writes its series.
template <class Applies, class Test, class Target>
void later_stage(IsotopeRuleContext& ctx, int parity, const std::vector<AbundanceEntry>& work,
                 int flag, int search_parity, int n13c, int n34s, const char* missing,
                 Applies applies, Test test, Target target_of)
{
    // Unlike the 13C stage, every applicable member is tested without stopping at a failure, and a
    // failing test leaves the flag as it was.
    KendrickList& list = ctx.list(parity);
    for (const AbundanceEntry& e : work) {
        KendrickRecord& r = list.array[static_cast<size_t>(e.record)];
        if (!applies(r))
            continue;
        ensure_sn(ctx, r);
        if (test(r) > 0)
            r.isotope_flags[static_cast<size_t>(flag)] = 1;
    }
    // The search goes tallest first, and the first located isotopologue ends the stage.
    for (size_t k = work.size(); k-- > 0;) {
        const AbundanceEntry& e = work[k];
        const KendrickRecord& r = list.array[static_cast<size_t>(e.record)];
        if (!applies(r) || r.isotope_flags[static_cast<size_t>(flag)] != 1)
            continue;
        double target = target_of(r.mz, ctx.table);
        int best = -1;
        const int n = locate(ctx, search_parity, r, target, best);
        if (n == 0) {
            console_printf(missing, r.mz);
            continue;
        }
        // assign_xxx_isotope writes confidence 102 and never sets the -99 flag.
        assign_xxx_isotope(ctx, search_parity, parity, e.record, best, target, n13c, n34s, n);
        return;
    }
}

}  // namespace

int check_c13_isotope(int carbons, double sn, double factor, double mz)
{
    // `!(sn > 0)` also rejects a NaN S/N. The result counts the kept compositions beyond the
    // all-12C one, so 2 kept gives 1.
    if (carbons <= 0 || !(sn > 0))
        return 0;
    if (isotope_check_debug)
        console_printf("Preparing to calculate c13 isotope for %f\n", mz);
    const int kept = kept_compositions(true, carbons, sn, factor);
    return kept > 0 ? kept - 1 : 0;
}

int check_2c13_isotope(int carbons, double sn, double factor, double mz)
{
    if (carbons <= 0 || !(sn > 0))
        return 0;
    if (isotope_check_debug)
        console_printf("Preparing to calculate 2c13 isotope for %f\n", mz);
    // With 3 compositions kept this gives 1; 2 or fewer give 0.
    const int kept = kept_compositions(true, carbons, sn, factor);
    return kept >= 2 ? kept - 2 : 0;
}

int check_s34_isotope(int sulfurs, double sn, double factor, double mz)
{
    if (sulfurs <= 0 || !(sn > 0))
        return 0;
    if (isotope_check_debug)
        console_printf("Preparing to calculate s34 isotope for %f\n", mz);
    // Same rule on the sulfur pattern: 2 kept gives 1, and 1 or 0 kept give 0.
    const int kept = kept_compositions(false, sulfurs, sn, factor);
    return kept > 0 ? kept - 1 : 0;
}

int check_s34_c13_isotope(int sulfurs, int carbons, double sn, double factor, double mz)
{
    if (sulfurs <= 0 || carbons <= 0 || !(sn > 0))
        return 0;
    if (isotope_check_debug)
        console_printf("Preparing to calculate s34c13 isotope for %f\n", mz);
    // Only the carbon pattern is computed; the sulfur count just has to be positive.
    const int kept = kept_compositions(true, carbons, sn, factor);
    // The product is about 0.000464, so with factor 3 the test passes only above an S/N of about
    // 6463. At S/N 7000 the cut-off is 0.000429, which is below the product, so 1 is returned.
    const int visible = kept >= 1 && kAbundance13C * kAbundance34S > factor / sn ? 1 : 0;
    if (isotope_check_debug)
        console_printf("Successfully completed %f\n", mz);
    return visible;
}

MzIndex make_mz_index(const KendrickList& list)
{
    MzIndex index;
    // The index covers only the first `count` records and never more than the array holds; a
    // negative count gives an empty index.
    const size_t n = std::min(list.array.size(), static_cast<size_t>(std::max(list.count, 0)));
    index.record.resize(n);
    std::iota(index.record.begin(), index.record.end(), 0);
    // stable_sort keeps equal m/z values in record order.
    std::stable_sort(index.record.begin(), index.record.end(), [&list](int a, int b) {
        return list.array[static_cast<size_t>(a)].mz < list.array[static_cast<size_t>(b)].mz;
    });
    index.mz.reserve(n);
    for (int r : index.record)
        index.mz.push_back(list.array[static_cast<size_t>(r)].mz);
    return index;
}

int LocateKendrickMass(double& target, const KendrickList& list, double window,
                       std::vector<int>& matches, int count, int& best, double height_limit,
                       const MzIndex* index)
{
    const double low = target - window;
    const double high = target + window;
    const int n = std::min(count, static_cast<int>(list.array.size()));
    std::vector<int> found;
    const auto consider = [&](int i) {
        const KendrickRecord& r = list.array[static_cast<size_t>(i)];
        if (r.mz > low && r.mz < high && r.height < height_limit && r.assigned == 0)
            found.push_back(i);
    };
    if (index) {
        // upper_bound finds the first m/z strictly above low, and the loop stops at the first one
        // not below high, matching consider's strict bounds. Records at or past n are skipped
        // because the index may cover more records than were asked for.
        auto it = std::upper_bound(index->mz.begin(), index->mz.end(), low);
        for (; it != index->mz.end() && *it < high; ++it) {
            const int i = index->record[static_cast<size_t>(it - index->mz.begin())];
            if (i < n)
                consider(i);
        }
        // The nearest is taken as a scan in record order would take it.
        std::sort(found.begin(), found.end());
    } else {
        for (int i = 0; i < n; ++i)
            consider(i);
    }
    if (found.empty())
        return 0;
    // The strict < keeps the earliest record on equal distance. Because of the sort above, the
    // matches handed back are in record order on both paths.
    int nearest = found.front();
    double distance = std::fabs(list.array[static_cast<size_t>(nearest)].mz - target);
    for (int i : found) {
        const double d = std::fabs(list.array[static_cast<size_t>(i)].mz - target);
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    matches = std::move(found);
    best = nearest;
    // target is overwritten with the nearest peak's own m/z, which callers pass on as the
    // isotopologue's mass.
    target = list.array[static_cast<size_t>(nearest)].mz;
    return static_cast<int>(matches.size());
}

int Sort_abunsort(const AbundanceEntry& a, const AbundanceEntry& b)
{
    if (a.height < b.height)
        return -1;
    if (a.height > b.height)
        return 1;
    return 0;
}

std::vector<AbundanceEntry> SortKendrickRange(const KendrickList& list, int first, int last)
{
    std::vector<AbundanceEntry> work;
    // first is clamped to 0 and last to the final record, so a range past the list yields fewer
    // entries and an inverted range yields an empty vector.
    const int end = std::min(last, static_cast<int>(list.array.size()) - 1);
    for (int i = std::max(first, 0); i <= end; ++i)
        work.push_back({i, list.array[static_cast<size_t>(i)].height, 0});
    std::stable_sort(
        work.begin(), work.end(),
        [](const AbundanceEntry& a, const AbundanceEntry& b) { return Sort_abunsort(a, b) < 0; });
    return work;
}

double CalculateSN(const KendrickRecord& record, const ScanParams* spectrum)
{
    if (!spectrum)
        return 0;
    double noise = 0;
    // CalculateNoise returns the baseline and writes the noise width. `!(noise > 0)` covers zero,
    // negative and NaN widths. Height 1000, baseline 100 and noise 30 give an S/N of 30.
    const double baseline = CalculateNoise(spectrum, record.mz, &noise, kSnNoiseWindow);
    if (!(noise > 0))
        return 0;
    return (record.height - baseline) / noise;
}

double c13_target(double mz, const ElementMassTable& t) { return mz - 12.0 + t[element_user1]; }
double c13x2_target(double mz, const ElementMassTable& t)
{
    // Two carbons are replaced, so the shift is twice (user mass 1 minus 12).
    return mz + 2 * (t[element_user1] - 12.0);
}
double s34_target(double mz, const ElementMassTable& t)
{
    // One sulfur of mass kMassS is replaced by user mass 2.
    return mz - kMassS + t[element_user1 + 1];
}
double s34_c13_target(double mz, const ElementMassTable& t)
{
    // The 34S and 13C replacements are combined, one sulfur and one carbon.
    return mz - kMassS + t[element_user1 + 1] - 12.0 + t[element_user1];
}

IsotopeRuleContext make_isotope_context(const AssignmentPassSettings& settings, KendrickList& odd,
                                        KendrickList& even, std::vector<KendrickGroup>& groups)
{
    IsotopeRuleContext ctx;
    ctx.odd = &odd;
    ctx.even = &even;
    ctx.groups = &groups;
    const FormulaSearchSettings& s = settings.search;
    ctx.ppm = s.mass_accuracy;
    ctx.positive = s.ion_mode == IonMode::positive ? 1 : 0;
    ctx.table = element_mass_table(s);
    for (int u = 0; u < kUserElementCount; ++u) {
        const std::string& symbol = s.users[static_cast<size_t>(u)].symbol;
        ctx.symbols[static_cast<size_t>(u)] =
            symbol.empty() ? std::string("??") : symbol.substr(0, kSymbolLimit);
    }
    ctx.ignore_overs = s.ignore_overs;
    ctx.noise_spectrum = settings.noise_spectrum;
    ctx.verbose = settings.verbose;
    // The indexes are built once, from the lists as they stand at this call.
    ctx.odd_index = make_mz_index(odd);
    ctx.even_index = make_mz_index(even);
    // Each group with a non-negative series number is recorded under its parity. An odd group at
    // index 3 with series 7 grows odd_rank to 8 entries, the new ones -1, and sets odd_rank[7] to
    // 3. A later group with the same series overwrites the earlier one.
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<int>& ranks = groups[g].odd ? ctx.odd_rank : ctx.even_rank;
        const int series = groups[g].series_number;
        if (series < 0)
            continue;
        if (ranks.size() <= static_cast<size_t>(series))
            ranks.resize(static_cast<size_t>(series) + 1, -1);
        ranks[static_cast<size_t>(series)] = static_cast<int>(g);
    }
    return ctx;
}

int isotope_rules_single(IsotopeRuleContext& ctx, int rank)
{
    if (!ctx.groups || rank < 0 || static_cast<size_t>(rank) >= ctx.groups->size())
        return 0;
    // The group is copied, so its first and last stay fixed while the stages write to the group
    // vector.
    const KendrickGroup group = (*ctx.groups)[static_cast<size_t>(rank)];
    const int parity = group.odd ? 1 : 0;
    const int other = parity ? 0 : 1;
    const KendrickList& list = ctx.list(parity);
    // A range that starts before 0 or ends past the records skips the whole group.
    if (group.first < 0 || group.last >= static_cast<int>(list.array.size()))
        return 0;
    std::vector<AbundanceEntry> work = SortKendrickRange(list, group.first, group.last);

    c13_stage(ctx, parity, work);

    const auto always = [](const KendrickRecord&) { return true; };
    // The 34S and 34S+13C stages apply only to members whose formula has sulfur; the 2x13C stage
    // applies to all.
    const auto sulfur = [](const KendrickRecord& r) { return hit_count(r, hit_s) > 0; };
    later_stage(
        ctx, parity, work, flag_2x13c, parity, 2, 0, "2C13 isotope of mz %f not found.\n", always,
        [](const KendrickRecord& r) {
            return check_2c13_isotope(hit_count(r, hit_c), r.sn, kIsotopeVisibility, r.mz);
        },
        c13x2_target);
    later_stage(
        ctx, parity, work, flag_34s, parity, 0, 1, "S34 isotope of mz %f not found.\n", sulfur,
        [](const KendrickRecord& r) {
            return check_s34_isotope(hit_count(r, hit_s), r.sn, kIsotopeVisibility, r.mz);
        },
        s34_target);
    later_stage(
        ctx, parity, work, flag_34s_13c, other, 1, 1, "S34 C13 isotope of mz %f not found.\n",
        sulfur,
        [](const KendrickRecord& r) {
            return check_s34_c13_isotope(hit_count(r, hit_s), hit_count(r, hit_c), r.sn,
                                         kIsotopeVisibility, r.mz);
        },
        s34_c13_target);
    return 0;
}

int assign_c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                       int matches)
{
    // The parent sits in the other list, and confidence 101 marks the plain 13C case.
    return assign_isotopologue(ctx, parity, parity ? 0 : 1, parent, iso, iso_mz, 1, 0, matches,
                               101.0);
}

int assign_xxx_isotope(IsotopeRuleContext& ctx, int parity, int parent_parity, int parent, int iso,
                       double iso_mz, int n13c, int n34s, int matches)
{
    // The rank from assign_isotopologue is dropped, so 0 is always returned.
    assign_isotopologue(ctx, parity, parent_parity, parent, iso, iso_mz, n13c, n34s, matches,
                        102.0);
    return 0;
}

int assign_2c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                        int matches)
{
    return assign_xxx_isotope(ctx, parity, parity, parent, iso, iso_mz, 2, 0, matches);
}

int assign_s34_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                       int matches)
{
    return assign_xxx_isotope(ctx, parity, parity, parent, iso, iso_mz, 0, 1, matches);
}

int assign_s34_c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                           int matches)
{
    return assign_xxx_isotope(ctx, parity, parity ? 0 : 1, parent, iso, iso_mz, 1, 1, matches);
}

namespace {

template <class Target>
int find_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                 const ElementMassTable& table, std::vector<int>& matches, int& best,
                 double& target, Target target_of)
{
    // target first receives the computed position; LocateKendrickMass then replaces it with the
    // nearest match's m/z. No index is passed, so the first list.count records are scanned in
    // order.
    target = target_of(mz, table);
    return LocateKendrickMass(target, list, window_of(target, ppm), matches, list.count, best,
                              height_limit);
}

}  // namespace

int find_c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                     const ElementMassTable& table, std::vector<int>& matches, int& best,
                     double& target)
{
    return find_isotope(list, mz, ppm, height_limit, table, matches, best, target, c13_target);
}

int find_2c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                      const ElementMassTable& table, std::vector<int>& matches, int& best,
                      double& target)
{
    return find_isotope(list, mz, ppm, height_limit, table, matches, best, target, c13x2_target);
}

int find_s34_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                     const ElementMassTable& table, std::vector<int>& matches, int& best,
                     double& target)
{
    return find_isotope(list, mz, ppm, height_limit, table, matches, best, target, s34_target);
}

int find_s34_c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                         const ElementMassTable& table, std::vector<int>& matches, int& best,
                         double& target)
{
    return find_isotope(list, mz, ppm, height_limit, table, matches, best, target, s34_c13_target);
}

int match_c13_isotope(KendrickList& list, int first, int last, double mz, double ppm)
{
    // This uses the fixed kMass13C rather than the table's user mass. Every record in range inside
    // the window is flagged, whether assigned or not and whatever its height.
    const double target = mz - 12.0 + kMass13C;
    const double window = window_of(target, ppm);
    int flagged = 0;
    const int end = std::min(last, static_cast<int>(list.array.size()) - 1);
    for (int i = std::max(first, 0); i <= end; ++i) {
        KendrickRecord& r = list.array[static_cast<size_t>(i)];
        if (r.mz > target - window && r.mz < target + window) {
            r.isotope_flags[flag_13c] = kAssigned13C;
            ++flagged;
        }
    }
    return flagged;
}

int isotope_rules(const KendrickList& odd, const KendrickList& even, double ppm,
                  const ElementMassTable& table)
{
    for (const KendrickList* list : {&odd, &even}) {
        // A list without records still reports one series: the bound is the records.
        const int n =
            std::min({list->series_count, list->count, static_cast<int>(list->array.size())});
        // Only records that pass the 13C visibility test are searched, and only in their own list.
        // A found peak is printed, and nothing is written to the lists.
        for (int i = 0; i < n; ++i) {
            const KendrickRecord& r = list->array[static_cast<size_t>(i)];
            const int carbons = hit_count(r, hit_c);
            const int sulfurs = hit_count(r, hit_s);
            check_2c13_isotope(carbons, r.sn, kIsotopeVisibility, r.mz);
            check_s34_isotope(sulfurs, r.sn, kIsotopeVisibility, r.mz);
            check_s34_c13_isotope(sulfurs, carbons, r.sn, kIsotopeVisibility, r.mz);
            if (check_c13_isotope(carbons, r.sn, kIsotopeVisibility, r.mz) <= 0)
                continue;
            std::vector<int> matches;
            int best = -1;
            double target = 0;
            const int found =
                find_c13_isotope(*list, r.mz, ppm, r.height, table, matches, best, target);
            if (found > 0)
                console_printf("Found %i C13 matches for mz %f\n", found, r.mz);
        }
    }
    return 0;
}

int verify_c13_coverage() { return 1; }
int verify_2c13_coverage() { return 1; }
int verify_s34_coverage() { return 1; }
int verify_s34_c13_coverage() { return 1; }
int match_2c13_isotope() { return 1; }
int match_s34_isotope() { return 1; }
int match_s34_c13_isotope() { return 1; }
