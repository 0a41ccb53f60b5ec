/*
 * Cuts the two parity lists of Kendrick records into ranked series groups and runs formula
 * searches over them. RankKendrickGroups splits each list into runs of one series number, keeps
 * the runs with a positive largest height and orders them by that height. A group's test peak is
 * its first record with enough S/N before its most abundant record. A full pass clears every
 * record's assignment, ranks afresh and searches each group, applying the isotope rules after each
 * hit in top-down mode. A no-hit pass reuses the stored table and searches only groups still
 * unassigned, and both passes fix every test mass and settle the tolerance question before the
 * first search.
 */
#include "formula/kendrick_assignment.h"

#include "formula/isotope_rules.h"
#include "platform/base/console.h"

#include <algorithm>

namespace {

// Caps of the user elements 1 and 2 that every pass passes: none in effect.
constexpr int kNoCap = 10000;

// The records a list holds as counted: count clamped to 0 .. array size, so a count above the
// array never leads past its end.
int record_count(const KendrickList& list)
{
    return std::min(std::max(list.count, 0), static_cast<int>(list.array.size()));
}

// Relies on each series' records being adjacent, as sort_by_series leaves them; a series split by
// another gives two groups. most_abundant is the first record of the strictly largest height, so
// ties keep the earlier record, and largest_height starts from the first record's height even when
// that is 0 or below.
void add_groups(const KendrickList& list, int odd, std::vector<KendrickGroup>& out)
{
    const int n = record_count(list);
    for (int i = 0; i < n; ++i) {
        const KendrickRecord& r = list.array[static_cast<size_t>(i)];
        if (i == 0 || r.series != list.array[static_cast<size_t>(i) - 1].series) {
            KendrickGroup g;
            g.first = g.most_abundant = g.last = i;
            g.series_number = r.series;
            g.largest_height = r.height;
            g.odd = odd;
            out.push_back(g);
        }
        KendrickGroup& g = out.back();
        g.last = i;
        g.height_sum += r.height;
        if (r.height > g.largest_height) {
            g.largest_height = r.height;
            g.most_abundant = i;
        }
    }
}

// The group still describes records of the lists it is applied to.
bool group_fits(const KendrickList& list, const KendrickGroup& g)
{
    const int n = record_count(list);
    // A table from an earlier list fails here when its indices fall outside the records or its
    // first or last record now carries another series number.
    if (g.first < 0 || g.last >= n || g.first > g.last || g.most_abundant < g.first ||
        g.most_abundant > g.last)
        return false;
    return list.array[static_cast<size_t>(g.first)].series == g.series_number &&
           list.array[static_cast<size_t>(g.last)].series == g.series_number;
}

// Asks the tolerance warning once for the searches to come: false when the user quits.
bool pass_tolerance(FormulaSearchSettings& search, const std::vector<double>& test_masses)
{
    // In quit mode nothing is asked: the pass goes on only when no test mass needs the warning,
    // and the answer stays quit for later passes.
    if (search.tolerance_answer == ToleranceAnswer::quit)
        return std::none_of(test_masses.begin(), test_masses.end(), [&search](double mz) {
            return tolerance_needs_warning(mz, search.mass_accuracy);
        });
    if (search.tolerance_answer == ToleranceAnswer::ask) {
        const bool needed =
            std::any_of(test_masses.begin(), test_masses.end(), [&search](double mz) {
                return tolerance_needs_warning(mz, search.mass_accuracy);
            });
        if (needed && ask_tolerance_warning(search.reporter, 0))
            return false;
    }
    // Asked once for the pass: its searches ask nothing more.
    search.tolerance_answer = ToleranceAnswer::search;
    return true;
}

}  // namespace

// Odd groups are added before even ones and the sort is stable, so equal heights keep odd first,
// then list order. Groups whose largest height is 0 or below, or not a number, are dropped. Always
// returns 0.
int RankKendrickGroups(const KendrickList& odd, const KendrickList& even,
                       std::vector<KendrickGroup>& out)
{
    std::vector<KendrickGroup> all;
    add_groups(odd, 1, all);
    add_groups(even, 0, all);
    std::vector<size_t> order;
    for (size_t g = 0; g < all.size(); ++g)
        if (all[g].largest_height > 0)
            order.push_back(g);
    std::stable_sort(order.begin(), order.end(), [&all](size_t a, size_t b) {
        return all[a].largest_height > all[b].largest_height;
    });
    out.clear();
    out.reserve(order.size());
    for (size_t g : order) {
        out.push_back(all[g]);
        out.back().assigned = 0;
    }
    return 0;
}

// Scans from the group's first record up to, but not including, the most abundant one. With first
// 10, most_abundant 13, sn 2, 5 and 8 for records 10 to 12 and assign_sn 4, the result is 11; if
// none of them reaches 4, it is 13.
int assignment_test_peak(const KendrickList& list, const KendrickGroup& group, double assign_sn)
{
    for (int i = group.first; i < group.most_abundant; ++i)
        if (list.array[static_cast<size_t>(i)].sn >= assign_sn)
            return i;
    return group.most_abundant;
}

void clear_assignments(KendrickList& list)
{
    // Resets only the assignment fields to the KendrickRecord defaults; m/z, height, series, kmd
    // and the other peak values stay.
    for (KendrickRecord& r : list.array) {
        r.assigned = 0;
        r.isotope_code = 0;
        r.dbe = 0;
        r.theoretical_mass = -1;
        r.confidence = 0;
        r.formula.clear();
        r.class_text.clear();
        r.hit.reset();
        r.ppm_error = 1000;
        r.isotope_flags = {};
    }
}

PassResult full_assignment_pass(const AssignmentPassSettings& settings, KendrickList& odd,
                                KendrickList& even, std::vector<KendrickGroup>& groups)
{
    std::vector<KendrickGroup> ranked;
    RankKendrickGroups(odd, even, ranked);
    if (settings.verbose)
        for (size_t r = 0; r < ranked.size(); ++r)
            console_printf("Ken_rank %i is odd_even %i and group number %i \n", static_cast<int>(r),
                           ranked[r].odd, ranked[r].series_number);
    // The test peaks do not depend on what the searches write: fixed before the first one.
    std::vector<int> tests(ranked.size());
    std::vector<double> masses(ranked.size());
    for (size_t r = 0; r < ranked.size(); ++r) {
        const KendrickList& list = ranked[r].odd ? odd : even;
        tests[r] = assignment_test_peak(list, ranked[r], settings.assign_sn);
        masses[r] = list.array[static_cast<size_t>(tests[r])].mz;
    }
    FormulaSearchSettings search = settings.search;
    // A quit returns before `groups` is replaced or any record cleared, so the previous table and
    // assignments remain.
    if (!pass_tolerance(search, masses))
        return PassResult::quit;

    groups = std::move(ranked);
    // A pass starts from the records as the analysis built them, so that pressing it again
    // gives the same result.
    clear_assignments(odd);
    clear_assignments(even);
    const bool topdown = search.topdown != 0;
    IsotopeRuleContext rules;
    // Built after the new table is stored and both lists cleared, so the rules see this pass's
    // groups and empty assignments.
    if (topdown)
        rules = make_isotope_context(settings, odd, even, groups);
    if (topdown && settings.list_without_sn)
        search.reporter.message(kNoSnTopDownTitle, kNoSnTopDownText);
    for (size_t r = 0; r < groups.size(); ++r) {
        const int rank = static_cast<int>(r);
        // RankKendrickGroups sets every group to 0, so only work done earlier in this loop can
        // mark one here.
        if (groups[r].assigned != 0) {
            console_printf("Ken_rank %i ALREADY assigned.\n", rank);
            continue;
        }
        const int odd_flag = groups[r].odd;
        KendrickList& list = odd_flag ? odd : even;
        const int hits =
            find_masses(search, masses[r], list, tests[r], odd_flag, kNoCap, kNoCap, 0);
        if (hits <= 0)
            continue;
        groups[r].assigned = hits;
        if (!topdown)
            continue;
        if (tests[r] != groups[r].first)
            console_printf("Peak assigned for kenrank %i is not the first peak at testmass %f\n",
                           rank, masses[r]);
        if (settings.verbose)
            console_printf("Entering isotope_rules_single oddeven = %i, testmass = %f\n", odd_flag,
                           masses[r]);
        isotope_rules_single(rules, rank);
    }
    return PassResult::done;
}

PassResult no_hit_assignment_pass(const AssignmentPassSettings& settings, KendrickList& odd,
                                  KendrickList& even, std::vector<KendrickGroup>& groups)
{
    // Works on the table the last full pass stored; without one there is nothing to search.
    if (groups.empty())
        return PassResult::no_table;
    std::vector<int> searched;  // ranks, in order
    std::vector<int> tests;
    std::vector<double> masses;
    for (size_t r = 0; r < groups.size(); ++r) {
        const int rank = static_cast<int>(r);
        const KendrickGroup& g = groups[r];
        const KendrickList& list = g.odd ? odd : even;
        if (!group_fits(list, g))
            continue;
        if (g.assigned != 0) {
            console_printf("Ken_rank %i ALREADY assigned.\n", rank);
            continue;
        }
        // last - first is one less than the member count: records 5 to 7 make 3 members but a
        // difference of 2, so a min_limit of 3 skips that group.
        if (g.last - g.first < settings.min_limit) {
            console_printf("Ken_rank %i Not enough members to assign.\n", rank);
            continue;
        }
        // A series given its formula by hand keeps it.
        if (list.array[static_cast<size_t>(g.most_abundant)].assigned != 0) {
            console_printf("Ken_rank %i ALREADY assigned.\n", rank);
            continue;
        }
        const int test = assignment_test_peak(list, g, settings.assign_sn);
        searched.push_back(rank);
        tests.push_back(test);
        masses.push_back(list.array[static_cast<size_t>(test)].mz);
    }
    FormulaSearchSettings search = settings.search;
    if (!pass_tolerance(search, masses))
        return PassResult::quit;
    // Searches start only after every test mass is collected and the tolerance answered; a hit
    // count above 0 marks the group, and a failed search leaves it at 0.
    for (size_t k = 0; k < searched.size(); ++k) {
        KendrickGroup& g = groups[static_cast<size_t>(searched[k])];
        KendrickList& list = g.odd ? odd : even;
        const int hits = find_masses(search, masses[k], list, tests[k], g.odd, kNoCap, kNoCap, 1);
        if (hits > 0)
            g.assigned = hits;
    }
    return PassResult::done;
}

// Gives -1 to the first of the first group_count groups whose parity matches (any nonzero odd
// counts as odd) and whose first..last range holds record_index, and returns its rank; returns -1
// when no group matches.
int SetKenrankAssigned(int odd, int record_index, std::vector<KendrickGroup>& groups,
                       int group_count)
{
    const int n = std::min(group_count, static_cast<int>(groups.size()));
    for (int r = 0; r < n; ++r) {
        KendrickGroup& g = groups[static_cast<size_t>(r)];
        if ((g.odd != 0) == (odd != 0) && g.first <= record_index && record_index <= g.last) {
            g.assigned = -1;
            return r;
        }
    }
    return -1;
}

int assign_no_hit() { return 0; }

void check_isotope() {}
