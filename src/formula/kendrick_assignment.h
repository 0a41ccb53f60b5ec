// Formula assignment series by series: the CH2 series of both Kendrick lists are ranked by their
// most abundant member, one test peak of each unassigned series is searched with the batch
// formula search (which writes the hit into every member), and with the top-down rule on the
// isotope rules then mark the series' isotopologue series so that they are not searched. The
// No-Hit pass retries the series still unassigned. No panels here: formula/ui/assignment_pass.h
// reads the calculator and drives the displays.
#pragma once

#include "datafiles/scan_params.h"
#include "formula/formula_search.h"
#include "formula/kendrick.h"

#include <string>
#include <vector>

// One CH2 series of one parity.
struct KendrickGroup {
    int first = 0;          // its first record in its array
    int most_abundant = 0;  // its first record of the largest height
    int last = 0;           // its last record
    int series_number = 0;  // within its array
    double largest_height = 0;
    int assigned = 0;  // 0 until assigned, the hit count of its search, -1 isotopologue series
    int odd = 0;       // 1 odd array, 0 even array
    double height_sum = 0;
};

// The groups of both lists (odd before even), ranked by largest height, ties by series in that
// order. A series whose largest height is not above 0, and the series a list without records
// reports, have nothing to rank and are left out. 0.
int RankKendrickGroups(const KendrickList& odd, const KendrickList& even,
                       std::vector<KendrickGroup>& out);

// What a pass reads from the calculator and the petroleum panel.
struct AssignmentPassSettings {
    // Tolerance (mass_accuracy, ppm), ion mode, top-down rule, DBE ceiling, the element table,
    // and the reporter the tolerance warning goes through.
    FormulaSearchSettings search;
    double assign_sn = 10.0;  // the test peak is the first member whose S/N reaches it
    int min_limit = 2;        // No-Hit pass: series with last - first below it are left alone
    // The spectrum the lists were built from, for the S/N of members without one; null when
    // it is not the current spectrum (those members then stay without).
    const ScanParams* noise_spectrum = nullptr;
    int verbose = 0;  // the ranking's debug lines and the isotope rules' entry line
    // The lists come from a peak list read from a file without S/N (every member reads 12.0):
    // the top-down rule cannot tell an isotopologue from a parent, and the pass says so once.
    bool list_without_sn = false;
};

inline const std::string kNoSnTopDownTitle = "Top-Down Isotope Rule";
inline const std::string kNoSnTopDownText =
    "This peak list holds no S/N (a list read from a file counts 12.0 for every peak), so the "
    "top-down rule may assign isotopologues as parents.";

// The record a group is searched by: from its first member upwards, the first whose S/N reaches
// `assign_sn`, the most abundant member at the latest.
int assignment_test_peak(const KendrickList& list, const KendrickGroup& group, double assign_sn);

// How a pass ended.
enum class PassResult {
    done,      // the groups were searched
    quit,      // the tolerance warning was answered Yes: nothing written
    no_table,  // No-Hit pass without a table of groups: nothing to do
};

// The full pass: ranks the groups afresh into `groups` (left as they were when the user quits
// at the tolerance warning), clears every assignment of both lists, and searches each group
// not yet assigned; with the top-down rule on, each group found runs the isotope rules. The
// warning is asked once, before anything is written, when the test peak of any group is at a
// mass where the tolerance reaches 1 u. With the top-down rule on a list without S/N, the pass
// says so once (kNoSnTopDownText) before it searches.
PassResult full_assignment_pass(const AssignmentPassSettings& settings, KendrickList& odd,
                                KendrickList& even, std::vector<KendrickGroup>& groups);

// The No-Hit pass over the groups of the last full pass: a group not yet assigned, of at least
// min_limit + 1 members and whose most abundant member carries no formula (one fixed by hand)
// is searched without the top-down rule. No isotope rules. A group whose records lie beyond the
// lists (built before them) is left alone.
PassResult no_hit_assignment_pass(const AssignmentPassSettings& settings, KendrickList& odd,
                                  KendrickList& even, std::vector<KendrickGroup>& groups);

// Every record's assignment back to how the analysis built it: no formula, no class, no hit,
// no isotope flags.
void clear_assignments(KendrickList& list);

// Marks the group of parity `odd` holding record `record_index` as an isotopologue series (-1)
// and returns its rank, or -1 when no group holds it.
int SetKenrankAssigned(int odd, int record_index, std::vector<KendrickGroup>& groups,
                       int group_count);

// Placeholders the petroleum batch's per-peak assignment calls; they do nothing. 0.
int assign_no_hit();
void check_isotope();
