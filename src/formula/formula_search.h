// The elemental-formula search: compositions of C, H, N, O, S, P and up to six user elements
// whose ion mass lies within a ppm tolerance of one measured m/z, filtered by DBE, radical and
// isotope rules and scored (lowest wins). Two variants share one enumeration: `find_masses`
// keeps the best candidate and writes it into the peak's Kendrick series, `find_masses_single`
// lists every accepted candidate or writes the chosen one. No panels here: the calculator panels
// fill a FormulaSearchSettings (formula/ui/formula_calculator.h).
#pragma once

#include "formula/element_masses.h"
#include "formula/formula_hit.h"
#include "formula/kendrick.h"
#include "platform/base/reporter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Masses (u) in the order of ElementIndex: H, C, 13C, N, O, S, 34S, P, user 1 to 6, electron.
using ElementMassTable = std::array<double, kElementMassCount>;

inline constexpr int kUserElementCount = 6;
// Text limits of the stored texts: a user symbol, a record's formula text, its class text with
// the leading comma.
inline constexpr std::size_t kSymbolLimit = 7;
inline constexpr std::size_t kFormulaLimit = 159;
inline constexpr std::size_t kClassLimit = 55;
// One CH2 step as the series writer and the compatibility test count it.
inline constexpr double kSeriesStep = 14.01565;
inline constexpr double kCompatibilityStep = 14.01565006;

// The fixed masses with user elements 1 and 2 set to 13C and 34S and users 3 to 6 to 0. 0.
int FillInMasslist3(ElementMassTable& table);
// The fixed masses with the given user masses.
ElementMassTable element_mass_table(const std::array<double, kUserElementCount>& user_masses);

enum class IonMode { positive, neutral, negative };
// The mode a caller's positive flag names where no panel says more: positive or negative.
inline IonMode ion_mode_from_flag(int positive)
{
    return positive ? IonMode::positive : IonMode::negative;
}

// How the warning for a tolerance of 1 u or more is answered: asked (popups, or unattended the
// standard-I/O window and No), or given by the caller, who asked once for a whole pass.
enum class ToleranceAnswer {
    ask,
    quit,    // Yes, quit: the search returns -1 at once and writes nothing
    search,  // No: the search runs
};

struct ElementRange {
    int min = 0;
    int max = 0;  // -1: automatic (hydrogen: unbounded)
};

struct UserElementSetting {
    std::string symbol;  // empty: searched and written as "??"
    double mass = 0;
    int min = 0;
    int max = 0;  // -1: automatic
    int valence = 2;
    int enabled = 0;
};

// What a calculator panel says, read at the start of a search. The defaults are the batch
// calculator's start values.
struct FormulaSearchSettings {
    ElementRange carbon{0, 100};
    ElementRange hydrogen{0, 200};
    ElementRange nitrogen{0, 4};
    ElementRange oxygen{0, 5};
    ElementRange sulfur{0, 3};
    ElementRange phosphorus{0, 0};
    std::array<UserElementSetting, kUserElementCount> users = {{
        {"13C", kMass13C, 0, 1, 4, 1},
        {"34S", kMass34S, 0, 0, 2, 1},
        {"Na", 22.989769, 0, 0, 1, 0},
        {"", 0, 0, 0, 2, 0},
        {"", 0, 0, 0, 2, 0},
        {"", 0, 0, 0, 2, 0},
    }};
    double mass_accuracy = 1.0;  // ppm
    int max_iter = 1000;         // in-tolerance candidates; 0 or less: no cap
    int dbe = 100;               // DBE ceiling
    int radicals = 0;            // accept half-integer DBE
    int show_all = 0;            // accept every in-tolerance candidate
    int multi_usr_elements = 0;  // at most one enabled user element per formula
    int topdown = 0;             // batch search: no 13C/34S in the search, series checked
    double a = 50.0;             // score per |ppm|
    double b = 80.0;             // score per heteroatom
    double c = 70.0;             // score per user 1 and user 2 atom
    IonMode ion_mode = IonMode::positive;
    int sort = 0;          // single-peak list sorted by |ppm|
    int ignore_overs = 0;  // no console line for members outside the tolerance
    ToleranceAnswer tolerance_answer = ToleranceAnswer::ask;
    Reporter reporter;  // the warning's popups, or unattended the standard-I/O window
    int verbose = 0;    // the batch search prints its best counts
    // The batch search only: true when a candidate's class text ("N1 O2 ", "HC") may be
    // written. A rejected candidate is neither a hit nor the best; the next best stands in.
    // Empty: every class.
    std::function<bool(const std::string& class_text)> class_check;
};

// The single-peak calculator's start values: user elements 3 to 6 of mass 0.
FormulaSearchSettings single_search_start_settings();

// The element table of a search's settings.
ElementMassTable element_mass_table(const FormulaSearchSettings& settings);

// Current, maximum, minimum and best counts of one element.
struct CountBlock {
    std::int32_t current = 0;
    std::int32_t maximum = 0;
    std::int32_t minimum = 0;
    std::int32_t best = 0;
};

struct UserCountBlock {
    std::int32_t current = 0;
    std::string symbol;  // at most kSymbolLimit characters
    std::int32_t maximum = 0;
    std::int32_t minimum = 0;
    std::int32_t best = 0;
    std::int32_t enabled = 0;
};

// The working record of one search, also what the text builder and the series writer take.
struct FormulaCandidate {
    CountBlock h;
    CountBlock c;
    CountBlock n;
    CountBlock o;
    CountBlock s;
    CountBlock p;
    std::array<UserCountBlock, kUserElementCount> user;
    double best_dbe = 0;
    double current_mass = 0;  // candidate ion mass
    double best_mass = 0;     // ion mass of the best hit
    double best_score = -1;   // -1 until a best hit exists
    double current_score = -1;
};

// The formula text and the class text of a candidate: carbon and hydrogen from the current
// counts, every other element from the best counts. Absent elements give ",,"; present ones
// "X,n," in fixed-width pieces. The class lists the heteroatoms ("N1 O2 ") or reads "HC".
void BuildFormula(std::string& formula, const FormulaCandidate& candidate, std::string& class_text);

// Theoretical ion mass of the record's hit under `table`; also stored in `theoretical_mass`
// with the error in `ppm_error`. -1 (nothing stored) when the record is not assigned.
double CalculateTheorMass(KendrickRecord& record, IonMode mode, const ElementMassTable& table);

// How the series writer is called.
struct SeriesHit {
    int hit = 1;                // 0 writes "No Hit" into the series
    double confidence = 100.0;  // stored in every member
    int marker_kind = 1;        // 1 ",", 100 "*,", 200 "#,", 400 "#*," (even arrays add a blank)
    double ppm = 1.0;           // the over-limit test
    IonMode ion_mode = IonMode::positive;
    int assigned = 1;
    int ignore_overs = 0;
};

// Writes the candidate's best counts, shifted by whole CH2 steps, into every member of the
// Kendrick series of `list.array[record_index]` (or "No Hit" when `how.hit` is 0). Masses from
// `table`. Nothing happens for an index outside the list.
void assign_single_hit(KendrickList& list, int odd, int record_index,
                       const FormulaCandidate& candidate, const SeriesHit& how,
                       const ElementMassTable& table);

// -1 when the candidate's current carbon or hydrogen count, shifted down onto a lower member of
// an odd record's series, would be negative; else 0 (even records always 0).
int CheckForIncompatibleKendrickMembers(const FormulaCandidate& candidate, int record_index,
                                        double mass, const KendrickList& list, int odd);

// The batch search for `mass` (settings.mass_accuracy ppm) on record `record_index` of `list`
// (odd 1: the odd array). Caps lower the maxima of user elements 1 and 2. Returns the number of
// hits (writing the best into the series), 0 for "No Hit" (the series marked), -1 when the
// tolerance warning was answered Yes (nothing written). Candidates the settings' class check
// rejects do not count.
int find_masses(const FormulaSearchSettings& settings, double mass, KendrickList& list,
                int record_index, int odd, int cap1, int cap2, int ignore_topdown);

// One line of the single-peak result list: the label with its column escapes and its value.
struct FormulaListLine {
    std::string label;
    double value = 0;
    // The candidate it shows (empty for "No Hit").
    std::array<std::int32_t, kHitElementCount> counts = {};
    double ppm = 0;
    double dbe = 0;
    double score = 0;
    double mass = 0;
};

// "\ep1l<ppm>\ep80l<class>\ep220l<formula>\ep500l<dbe> " with |ppm| as its value; the formula
// and class from BuildFormula.
FormulaListLine formula_list_line(const FormulaCandidate& candidate, double ppm, double dbe);

struct SingleSearchResult {
    int status = 0;                     // accepted candidates, 0 No Hit, -1 quit at the warning
    std::vector<FormulaListLine> list;  // what goes into the result list, in search order
    double theoretical_mass = -1;       // assign mode: the ion mass of the written candidate
};

// The single-peak search. hit_index < 0: every accepted candidate becomes a line (the list's
// owner sorts them when settings.sort, sort_single_lines). hit_index >= 0: accepted candidate
// number hit_index (search order) is written into the series of record `record_index` of `list`;
// `listed_hits` picks its marker. No accepted candidate: the one line "No Hit" with value 1.
SingleSearchResult find_masses_single(const FormulaSearchSettings& settings, double mass, int cap1,
                                      int cap2, int hit_index, KendrickList& list, int odd,
                                      int record_index, int listed_hits);

// Ascending, equal values equal: the result list's order.
int ErrorCompare(double a, double b);
// The result list sorted by value (stable), each line's value becoming its position before the
// sort; a single line gets value 0.
void sort_single_lines(std::vector<FormulaListLine>& lines);

// The warning asked for a tolerance of 1 u or more; exposed for the passes, which ask once.
inline constexpr const char* kToleranceWarningTitle =
    " Error Limit Warning - User Defined Error of Greater than 1 Dalton";
inline constexpr const char* kToleranceWarningText =
    "This may result in a massive number of hits. Do you want to Quit and try again?";
inline constexpr const char* kSlowTechniqueTitle =
    "Sorry this error requires an alternate and much slower technique";
inline constexpr const char* kSlowTechniqueBatchText =
    "Please lower the error or talk to a programmer.";
inline constexpr const char* kSlowTechniqueSingleText =
    "Please lower the error or talk to OLMEK staff.";
// True when the tolerance of `ppm` at `mass` is 1 u or more.
bool tolerance_needs_warning(double mass, double ppm);
// Asks the warning (or, unattended, prints it and answers No); No also shows the slow-technique
// message with the batch or the single-peak text. 1 when the search is to quit.
int ask_tolerance_warning(const Reporter& reporter, int single);
