/*
 * Keeps the formula subsystem's globals in one X-macro list, so their definitions, the reset to
 * start-up values and the moves into and out of a saved record all come from the same entries and
 * stay in step. Taking the state moves every global into a heap record and then resets the
 * globals. Putting it back moves each field of that record into its global. The globals are only
 * ever assigned and never replaced, so the header's inline references into the two Kendrick lists
 * stay bound across a take and a put-back.
 */
#include "formula/formula_state.h"

#include <utility>

// Each piece of state with its start-up value, listed once for its definition and the reset.
#define FORMULA_STATE(X)                                                                           \
    X(KendrickList, odd_kendrick, {})                                                              \
    X(KendrickList, even_kendrick, {})                                                             \
    X(int, dbe_limit, 0)                                                                           \
    X(std::vector<KendrickGroup>, kendrick_groups, {})                                             \
    X(double, mass_error_ppm, 1.0)                                                                 \
    X(int, isotope_check_debug, 0)                                                                 \
    X(int, kendrick_mz_decimals, 5)                                                                \
    X(std::string, last_formula_text, {})                                                          \
    X(std::string, last_class_text, {})                                                            \
    X(int, molecal_panel, -1)                                                                      \
    X(int, molecaluno_panel, -1)                                                                   \
    X(int, molecaluno_top, 60)                                                                     \
    X(int, molecaluno_left, 100)                                                                   \
    X(int, calc_single_done, 0)                                                                    \
    X(int, nohit_walk_stop, 0)                                                                     \
    X(int, single_list_sorted, 0)                                                                  \
    X(int, kendrick_list_panel, -1)                                                                \
    X(int, petro_panel, -1)                                                                        \
    X(int, carbon_page, -1)                                                                        \
    X(int, class_page, -1)                                                                         \
    X(int, dbe_page, -1)                                                                           \
    X(int, petro_page3, -1)                                                                        \
    X(int, petro_table_page, -1)                                                                   \
    X(const void*, kendrick_source, nullptr)                                                       \
    X(int, isotope_calculator_panel, -1)                                                           \
    X(int, mass_error_plot_panel, -1)                                                              \
    X(int, sn_error_plot_panel, -1)                                                                \
    X(int, eye_chart_panel, -1)                                                                    \
    X(int, nohit_walk_active, 0)                                                                   \
    X(std::vector<ProcessedRecord>, petro_records, {})

#define DEFINE_STATE(type, name, start) type name = start;
// Assignment keeps each global the same object, which the header's references depend on.
#define RESET_STATE(type, name, start) name = start;

FORMULA_STATE(DEFINE_STATE)

void reset_formula_state() { FORMULA_STATE(RESET_STATE) }

// A default member initialiser: constructing a record moves each global into its field, in list
// order, and leaves the global moved-from until it is reset.
#define RECORD_MEMBER(type, name, start) type name##_ = std::move(name);
// The record's containers are left moved-from, so after this the record is fit only for deletion.
#define PUT_BACK(type, name, start) name = std::move(kept.name##_);

struct FormulaStateRecord {
    FORMULA_STATE(RECORD_MEMBER)
};

// Defined here because the header only declares the record, and deleting through a unique_ptr
// needs the complete type.
void FormulaStateRecordDeleter::operator()(FormulaStateRecord* r) const { delete r; }

FormulaStateCopy take_formula_state()
{
    FormulaStateCopy kept(new FormulaStateRecord);
    // This must come after the move, because moved-from strings and vectors hold unspecified
    // values. The reset gives the unattended run the defined start-up state.
    reset_formula_state();
    return kept;
}

// Every field is assigned back, so whatever the run set since the take is overwritten, not merged.
void put_back_formula_state(FormulaStateRecord& kept) { FORMULA_STATE(PUT_BACK) }
