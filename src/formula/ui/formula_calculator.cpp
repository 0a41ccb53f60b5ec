/*
 * Turns the controls of the batch calculator (MOLECAL) or the single-peak calculator (MOLECALUNO)
 * into FormulaSearchSettings. It then runs the formula searches and hit writers with those
 * settings on the odd or even Kendrick list. A control table per panel, built by one shared macro,
 * lets read_settings serve both panels. Which panels are loaded decides the source of the
 * settings: a loaded panel supplies its controls, otherwise the starting settings remain and the
 * ion mode comes from the caller's flag. Single-peak results go into MOLECALUNO's FORMULA list,
 * which SortSingleFormCalc reorders in place.
 */
#include "formula/ui/formula_calculator.h"

#include "formula/formula_state.h"
#include "formula/ui/panel_handles.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The controls of one calculator; 0 for a control the panel does not have.
struct CalculatorControls {
    // Each pair is the min and max control of one fixed element's count range.
    int c_min, c_max, h_min, h_max, n_min, n_max, o_min, o_max, s_min, s_max, p_min, p_max;
    // Index u in each array is user element u + 1 on the panel.
    std::array<int, kUserElementCount> text, mass, min, max, valence, enabled;
    int mass_accuracy, max_iter, dbe, radicals, show_all, multi, topdown, a, b, c;
    int pos, neg, sort, ignore_overs;
};

// Both panels name their controls alike, each behind its own prefix; TOPDOWN is the batch
// panel's only, SORT the single-peak panel's only.
#define CALCULATOR_CONTROLS(P, TOPDOWN, SORT)                                                      \
    CalculatorControls                                                                             \
    {                                                                                              \
        P##_C_MIN, P##_C_MAX, P##_H_MIN, P##_H_MAX, P##_N_MIN, P##_N_MAX, P##_O_MIN, P##_O_MAX,    \
            P##_S_MIN, P##_S_MAX, P##_P_MIN, P##_P_MAX,                                            \
            {P##_USER_TEXT_1, P##_USER_TEXT_2, P##_USER_TEXT_3,                                    \
             P##_USER_TEXT_4, P##_USER_TEXT_5, P##_USER_TEXT_6},                                   \
            {P##_USER_MASS_1, P##_USER_MASS_2, P##_USER_MASS_3,                                    \
             P##_USER_MASS_4, P##_USER_MASS_5, P##_USER_MASS_6},                                   \
            {P##_USER_MIN_1, P##_USER_MIN_2, P##_USER_MIN_3,                                       \
             P##_USER_MIN_4, P##_USER_MIN_5, P##_USER_MIN_6},                                      \
            {P##_USER_MAX_1, P##_USER_MAX_2, P##_USER_MAX_3,                                       \
             P##_USER_MAX_4, P##_USER_MAX_5, P##_USER_MAX_6},                                      \
            {P##_USER1_VALENCE, P##_USER2_VALENCE, P##_USER3_VALENCE,                              \
             P##_USER4_VALENCE, P##_USER5_VALENCE, P##_USER6_VALENCE},                             \
            {P##_ISOTOPE_1, P##_ISOTOPE_2, P##_ISOTOPE_3,                                          \
             P##_ISOTOPE_4, P##_ISOTOPE_5, P##_ISOTOPE_6},                                         \
            P##_MASS_ACCURACY, P##_MAX_ITER, P##_DBE, P##_RADICALS, P##_SHOW_ALL,                  \
            P##_MULTI_USR_ELEMENTS, TOPDOWN, P##_A, P##_B, P##_C, P##_POS, P##_NEG, SORT,          \
            P##_IGNOREOVERS                                                                        \
    }

// The batch panel has no sort control and the single-peak panel no top-down control, so those ids
// are 0 and read_settings skips them.
constexpr CalculatorControls kMolecal = CALCULATOR_CONTROLS(MOLECAL, MOLECAL_TOPDOWN, 0);
constexpr CalculatorControls kMolecaluno = CALCULATOR_CONTROLS(MOLECALUNO, 0, MOLECALUNO_SORT);
#undef CALCULATOR_CONTROLS

void read_range(int panel, int min_control, int max_control, ElementRange& r)
{
    get_ctrl_val(panel, min_control, r.min);
    get_ctrl_val(panel, max_control, r.max);
}

// The panel's controls over `s`; `s` keeps what the panel cannot give.
FormulaSearchSettings read_settings(int panel, const CalculatorControls& k, FormulaSearchSettings s)
{
    s.reporter = program_reporter();
    s.verbose = verbose;
    // Without the panel only the reporter and the verbose flag change; the caller's starting
    // settings otherwise come back as given.
    if (!loaded(panel))
        return s;
    read_range(panel, k.c_min, k.c_max, s.carbon);
    read_range(panel, k.h_min, k.h_max, s.hydrogen);
    read_range(panel, k.n_min, k.n_max, s.nitrogen);
    read_range(panel, k.o_min, k.o_max, s.oxygen);
    read_range(panel, k.s_min, k.s_max, s.sulfur);
    read_range(panel, k.p_min, k.p_max, s.phosphorus);
    for (size_t u = 0; u < size_t(kUserElementCount); ++u) {
        UserElementSetting& e = s.users[u];
        get_ctrl_val(panel, k.text[u], e.symbol);
        get_ctrl_val(panel, k.mass[u], e.mass);
        get_ctrl_val(panel, k.min[u], e.min);
        get_ctrl_val(panel, k.max[u], e.max);
        get_ctrl_val(panel, k.valence[u], e.valence);
        get_ctrl_val(panel, k.enabled[u], e.enabled);
    }
    get_ctrl_val(panel, k.mass_accuracy, s.mass_accuracy);
    get_ctrl_val(panel, k.max_iter, s.max_iter);
    get_ctrl_val(panel, k.dbe, s.dbe);
    get_ctrl_val(panel, k.radicals, s.radicals);
    get_ctrl_val(panel, k.show_all, s.show_all);
    get_ctrl_val(panel, k.multi, s.multi_usr_elements);
    // Zero ids are skipped here and for sort; these are the only fields whose control one panel
    // lacks.
    if (k.topdown)
        get_ctrl_val(panel, k.topdown, s.topdown);
    get_ctrl_val(panel, k.a, s.a);
    get_ctrl_val(panel, k.b, s.b);
    get_ctrl_val(panel, k.c, s.c);
    // POS is checked before NEG, so with both on the search runs positive; with neither on it runs
    // neutral.
    if (ctrl_int(panel, k.pos))
        s.ion_mode = IonMode::positive;
    else if (ctrl_int(panel, k.neg))
        s.ion_mode = IonMode::negative;
    else
        s.ion_mode = IonMode::neutral;
    if (k.sort)
        get_ctrl_val(panel, k.sort, s.sort);
    get_ctrl_val(panel, k.ignore_overs, s.ignore_overs);
    return s;
}

// Any nonzero odd selects the odd list.
KendrickList& program_list(int odd) { return odd ? odd_kendrick : even_kendrick; }

// The table of hits written outside a search: MOLECAL's, else MOLECALUNO's, else none.
ElementMassTable hit_table()
{
    ElementMassTable t{};
    // FillInMasslist3 is used only when neither calculator is loaded.
    if (loaded(molecal_panel))
        FillInMasslist(t);
    else if (loaded(molecaluno_panel))
        FillInMasslist2(t);
    else
        FillInMasslist3(t);
    return t;
}

}  // namespace

int FillInMasslist(ElementMassTable& table)
{
    // The table is rebuilt from the panel's current controls on every call.
    table = element_mass_table(molecal_search_settings());
    return 0;
}

int FillInMasslist2(ElementMassTable& table)
{
    table = element_mass_table(molecaluno_search_settings());
    return 0;
}

FormulaSearchSettings molecal_search_settings()
{
    return read_settings(molecal_panel, kMolecal, FormulaSearchSettings{});
}

FormulaSearchSettings molecaluno_search_settings()
{
    // The single-peak calculator starts from single_search_start_settings rather than plain
    // defaults, so the fields its panel lacks keep those values.
    return read_settings(molecaluno_panel, kMolecaluno, single_search_start_settings());
}

int find_masses(double mass, int record_index, double ppm, int odd, int cap1, int cap2,
                int positive, int ignore_topdown)
{
    FormulaSearchSettings s = molecal_search_settings();
    // Without MOLECAL loaded, the ion mode comes from positive. The ppm argument always overrides
    // the panel's accuracy.
    if (!loaded(molecal_panel))
        s.ion_mode = ion_mode_from_flag(positive);
    s.mass_accuracy = ppm;
    return find_masses(s, mass, program_list(odd), record_index, odd, cap1, cap2, ignore_topdown);
}

int find_masses_single(double mass, double ppm, int cap1, int cap2, int positive, int hit_index,
                       int odd, int record_index, int listed_hits)
{
    FormulaSearchSettings s = molecaluno_search_settings();
    const bool shown = loaded(molecaluno_panel);
    if (!shown)
        s.ion_mode = ion_mode_from_flag(positive);
    s.mass_accuracy = ppm;
    // The series writer takes Ignore Overlimit from the batch calculator while it is loaded.
    if (loaded(molecal_panel))
        get_ctrl_val(molecal_panel, MOLECAL_IGNOREOVERS, s.ignore_overs);
    const SingleSearchResult r = find_masses_single(
        s, mass, cap1, cap2, hit_index, program_list(odd), odd, record_index, listed_hits);
    // Without the panel, or on a negative status, nothing is listed and the status is returned as
    // it is.
    if (!shown || r.status < 0)
        return r.status;
    // Lines are appended after any already in FORMULA.
    for (const FormulaListLine& line : r.list)
        insert_list_item(molecaluno_panel, MOLECALUNO_FORMULA, -1, line.label, line.value);
    // Sorting happens only when the search returned a positive status and the panel's SORT box is
    // set.
    if (r.status > 0 && s.sort)
        SortSingleFormCalc();
    // A theoretical mass of -1 leaves THEORMASS unchanged.
    if (r.theoretical_mass != -1)
        set_ctrl_val(molecaluno_panel, MOLECALUNO_THEORMASS, r.theoretical_mass);
    return r.status;
}

double CalculateTheorMass(KendrickRecord& record, IonMode mode)
{
    // The element table follows hit_table's choice, so the result depends on which calculator is
    // loaded.
    return CalculateTheorMass(record, mode, hit_table());
}

double CalculateTheorMass(KendrickRecord& record, int positive)
{
    return CalculateTheorMass(record, ion_mode_from_flag(positive));
}

void assign_single_hit(int record_index, const FormulaCandidate& candidate, int odd,
                       double confidence, int marker_kind, double ppm, IonMode mode,
                       int assigned_value)
{
    SeriesHit how;
    // A confidence of exactly 0 is written as no hit.
    how.hit = confidence != 0;
    how.confidence = confidence;
    how.marker_kind = marker_kind;
    how.ppm = ppm;
    how.ion_mode = mode;
    how.assigned = assigned_value;
    // Ignore Overlimit comes from MOLECAL first, then from MOLECALUNO. With neither loaded it
    // keeps the SeriesHit's own value.
    if (loaded(molecal_panel))
        get_ctrl_val(molecal_panel, MOLECAL_IGNOREOVERS, how.ignore_overs);
    else if (loaded(molecaluno_panel))
        get_ctrl_val(molecaluno_panel, MOLECALUNO_IGNOREOVERS, how.ignore_overs);
    ElementMassTable table{};
    // Unlike hit_table, this never uses MOLECALUNO's controls: without MOLECAL the table comes
    // from FillInMasslist3.
    if (loaded(molecal_panel))
        FillInMasslist(table);
    else
        FillInMasslist3(table);
    assign_single_hit(program_list(odd), odd, record_index, candidate, how, table);
}

int SortSingleFormCalc()
{
    if (!loaded(molecaluno_panel))
        return 0;
    int count = 0;
    // count starts at 0, and a negative count gives an empty vector and no reads.
    get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, count);
    std::vector<FormulaListLine> lines(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        get_list_label(molecaluno_panel, MOLECALUNO_FORMULA, i, lines[size_t(i)].label);
        get_list_value(molecaluno_panel, MOLECALUNO_FORMULA, i, lines[size_t(i)].value);
    }
    sort_single_lines(lines);
    // A single item is replaced in place, and its value is set to 0.0.
    if (count == 1) {
        replace_list_item(molecaluno_panel, MOLECALUNO_FORMULA, 0, lines[0].label, 0.0);
        return 0;
    }
    // The sorted items go after the old ones, which then leave.
    for (const FormulaListLine& line : lines)
        insert_list_item(molecaluno_panel, MOLECALUNO_FORMULA, -1, line.label, line.value);
    if (count > 0)
        delete_list_item(molecaluno_panel, MOLECALUNO_FORMULA, 0, count);
    return 0;
}

void WriteFormulatoPanel(const FormulaCandidate& candidate, double ppm, double dbe)
{
    const FormulaListLine line = formula_list_line(candidate, ppm, dbe);
    // Without the single-peak panel the line is built and then dropped.
    if (loaded(molecaluno_panel))
        insert_list_item(molecaluno_panel, MOLECALUNO_FORMULA, -1, line.label, line.value);
}
