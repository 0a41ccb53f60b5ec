// The isotope rules of the series assignment: once a series has its formula, the 13C, 2x13C,
// 34S and 34S+13C isotopologue series that its members' S/N makes visible are looked for among
// the unassigned records, written with the isotopologue formula and their groups marked, so
// that the formula search passes them over. Visibility comes from the isotope-pattern
// calculator.
#pragma once

#include "datafiles/scan_params.h"
#include "formula/formula_search.h"
#include "formula/kendrick.h"
#include "formula/kendrick_assignment.h"

#include <array>
#include <string>
#include <vector>

// The calculator's per-atom abundances of 13C and 34S, whose product decides the 34S+13C test.
inline constexpr double kAbundance13C = 0.011;
inline constexpr double kAbundance34S = 0.0422;
// The visibility tests keep the compositions above this / S/N.
inline constexpr double kIsotopeVisibility = 3.0;
// The window of the noise estimate behind a recomputed S/N (m/z units).
inline constexpr double kSnNoiseWindow = 100.0;

// The four isotope flags of a record, by index.
enum IsotopeFlag : int { flag_13c = 0, flag_2x13c, flag_34s, flag_34s_13c };
// The 13C flag of a record written as a 13C isotopologue.
inline constexpr int kAssigned13C = -99;

// Visibility tests: how many more compositions than the all-light one (two for 2x13C) the
// pattern of `count` atoms keeps at the cut-off factor / S/N; 0 for no atoms or an S/N not above
// 0. `mz` only names the peak in the debug lines.
int check_c13_isotope(int carbons, double sn, double factor, double mz);
int check_2c13_isotope(int carbons, double sn, double factor, double mz);
int check_s34_isotope(int sulfurs, double sn, double factor, double mz);
// 1 when the carbon pattern keeps a composition and 0.011 x 0.0422 exceeds factor / S/N.
int check_s34_c13_isotope(int sulfurs, int carbons, double sn, double factor, double mz);

// The records of one list in m/z order, so that a mass is found without a scan of the list.
struct MzIndex {
    std::vector<double> mz;   // ascending
    std::vector<int> record;  // the record of each
};
MzIndex make_mz_index(const KendrickList& list);

// The unassigned records of the first `count` of `list` strictly inside target +- window and
// strictly lower than `height_limit`. With matches: their indices into `matches` (in m/z order
// with an index, record order without), the nearest to the target (the first on equal
// distance) into `best`, its m/z into `target`, and their number returned. Without: 0, the
// outputs untouched.
int LocateKendrickMass(double& target, const KendrickList& list, double window,
                       std::vector<int>& matches, int count, int& best, double height_limit,
                       const MzIndex* index = nullptr);

// A member of the working list: its record, height and flag (1 expected, -1 not, 0 not tested).
struct AbundanceEntry {
    int record = 0;
    double height = 0;
    int flag = 0;
};
// By height: -1, 0, 1.
int Sort_abunsort(const AbundanceEntry& a, const AbundanceEntry& b);
// Records first..last of `list` by ascending height, equal heights in record order; the rules
// walk it from its end.
std::vector<AbundanceEntry> SortKendrickRange(const KendrickList& list, int first, int last);

// (height - baseline) / noise width of the noise estimate 100 m/z wide around the record, or 0
// without a spectrum or with a noise width of 0.
double CalculateSN(const KendrickRecord& record, const ScanParams* spectrum);

// Where the isotopologue of a peak at `mz` lies (user masses 1 and 2 of `table`).
double c13_target(double mz, const ElementMassTable& table);
double c13x2_target(double mz, const ElementMassTable& table);
double s34_target(double mz, const ElementMassTable& table);
double s34_c13_target(double mz, const ElementMassTable& table);

// What the rules of one pass work with.
struct IsotopeRuleContext {
    KendrickList* odd = nullptr;
    KendrickList* even = nullptr;
    std::vector<KendrickGroup>* groups = nullptr;
    double ppm = 1.0;
    int positive = 1;  // theoretical masses less an electron (else plus one)
    ElementMassTable table{};
    std::array<std::string, kUserElementCount> symbols;  // "??" for an empty one
    int ignore_overs = 0;
    const ScanParams* noise_spectrum = nullptr;
    int verbose = 0;
    // Built by make_isotope_context: the m/z order of each list and the rank of each series.
    MzIndex odd_index, even_index;
    std::vector<int> odd_rank, even_rank;

    KendrickList& list(int parity) const { return parity ? *odd : *even; }
    const MzIndex& index(int parity) const { return parity ? odd_index : even_index; }
};
IsotopeRuleContext make_isotope_context(const AssignmentPassSettings& settings, KendrickList& odd,
                                        KendrickList& even, std::vector<KendrickGroup>& groups);

// The rules for the group of rank `rank`: the 13C stage (searching the other parity), then the
// 2x13C, 34S and 34S+13C stages. 0.
int isotope_rules_single(IsotopeRuleContext& ctx, int rank);

// Writes the isotopologue series of record `iso` (list `parity`) from the formula of `parent`
// (list `parent_parity`) with n13c carbons and n34s sulfurs exchanged, confidence 101 (13C only)
// or 102, marker # (one match) or #* (several), assigned -1, and marks its group -1.
// assign_c13_isotope also sets the record's 13C flag to -99 and returns the group's rank (-1
// when none holds it); assign_xxx_isotope returns 0.
int assign_c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                       int matches);
int assign_xxx_isotope(IsotopeRuleContext& ctx, int parity, int parent_parity, int parent, int iso,
                       double iso_mz, int n13c, int n34s, int matches);
int assign_2c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                        int matches);
int assign_s34_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                       int matches);
int assign_s34_c13_isotope(IsotopeRuleContext& ctx, int parity, int parent, int iso, double iso_mz,
                           int matches);

// One isotopologue of the peak at `mz` in `list` (window target x ppm / 1e6, lower than
// `height_limit`): LocateKendrickMass on its target, which `target` receives.
int find_c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                     const ElementMassTable& table, std::vector<int>& matches, int& best,
                     double& target);
int find_2c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                      const ElementMassTable& table, std::vector<int>& matches, int& best,
                      double& target);
int find_s34_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                     const ElementMassTable& table, std::vector<int>& matches, int& best,
                     double& target);
int find_s34_c13_isotope(const KendrickList& list, double mz, double ppm, double height_limit,
                         const ElementMassTable& table, std::vector<int>& matches, int& best,
                         double& target);

// Records first..last of `list` within mz x ppm / 1e6 of the 13C position of `mz` (m/z - 12 +
// 13.003354838) get the 13C flag -99; how many did.
int match_c13_isotope(KendrickList& list, int first, int last, double mz, double ppm);

// The four tests over the first series-count records of each list (never past its records),
// each 13C target looked for in the record's own list; only "Found" lines. 0.
int isotope_rules(const KendrickList& odd, const KendrickList& even, double ppm,
                  const ElementMassTable& table);

// Coverage and match checks that were never filled in: 1.
int verify_c13_coverage();
int verify_2c13_coverage();
int verify_s34_coverage();
int verify_s34_c13_coverage();
int match_2c13_isotope();
int match_s34_isotope();
int match_s34_c13_isotope();
