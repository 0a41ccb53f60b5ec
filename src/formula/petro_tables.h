// The petroleum composition tables: every peak of both Kendrick lists with its formula counts,
// summed by heteroatom class (isotopologue classes folded into their parent), by series DBE and
// by carbon number. Pure data: the petroleum panel writes these tables into its four tab pages.
#pragma once

#include "formula/formula_hit.h"
#include "formula/kendrick.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One peak of either list, with its fractions of the total height.
struct ProcessedRecord {
    std::int32_t row = 0;  // 0-based index in its own parity list
    double mz = 0;
    double height = 0;
    double rel_abundance = 0;
    double resolving_power = 0;
    double kendrick_mass = 0;
    std::int32_t nominal_mass = 0;
    std::int32_t odd = 0;
    std::int32_t z_star = 0;
    std::int32_t kmd = 0;
    std::int32_t series = 0;
    double dbe = 0;
    double dbe_sum = 0;  // on the first record of a series run, 0 on the others
    double group_sum = 0;
    std::string class_text;
    std::array<std::int32_t, kHitElementCount> counts = {};
    double ppm_error = 0;
    double group_iso_sum = 0;
    // The class the record is folded into (its own, or its parent's for an isotopologue class
    // whose parent occurs), and whether its class is an isotopologue class.
    std::string group_text;
    bool isotopologue = false;
};

struct ClassSum {
    double sum = 0;
    std::string text;
};

// The class text of a record that got no formula.
inline const std::string kNoHitClass = ",";

// The user-element symbols the class texts were written with (user 1 and 2 are 13C and 34S).
using UserSymbols = std::array<std::string, 6>;
UserSymbols default_user_symbols();

// The parent class text of an isotopologue's counts: 13C counted as carbon, 34S as sulfur.
std::string parent_class_text(const std::array<std::int32_t, kHitElementCount>& counts,
                              const UserSymbols& symbols);

// Records of the odd list then the even list with their fractions, in list order.
// `classes` receives the class list in order of first appearance.
std::vector<ProcessedRecord> petro_records_unsorted(const KendrickList& odd,
                                                    const KendrickList& even,
                                                    const UserSymbols& symbols,
                                                    std::vector<ClassSum>* classes = nullptr);
// The order of the tables: group + iso sum descending, folded class, group sum descending,
// parent class before its isotopologues, class text, DBE ascending (not-a-number last), m/z.
void sort_petro_records(std::vector<ProcessedRecord>& records);
// Both of the above.
std::vector<ProcessedRecord> build_petro_records(const KendrickList& odd, const KendrickList& even,
                                                 const UserSymbols& symbols,
                                                 std::vector<ClassSum>* classes = nullptr);

// Where a new class block starts in sorted records (the first record, or the group + iso sum or
// the folded class changes).
bool starts_petro_block(const std::vector<ProcessedRecord>& records, size_t i);

// One column of a finished table: numbers or texts, one per row; `written` (when not empty) is
// 0 for cells left empty.
struct PetroColumn {
    bool text = false;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<char> written;
};

// A finished table: its cells, the grey divider rows already among them, and the cells whose
// text is black (1-based column, row).
struct PetroTable {
    int rows = 0;
    std::vector<PetroColumn> columns;
    std::vector<int> divider_rows;
    std::vector<std::pair<int, int>> black_cells;
};

// The Processed table (29 columns), one row per record.
PetroTable processed_table(const std::vector<ProcessedRecord>& records);
// The Class table (class, summed abundance), one row per block that is not No Hit, by
// decreasing summed abundance, with a divider between every two classes.
PetroTable class_table(const std::vector<ProcessedRecord>& records);
// The DBE table (14 columns): the series of each block's parent class by DBE, up to three
// isotopologue classes beside them, a divider above every block but the first.
PetroTable dbe_table(const std::vector<ProcessedRecord>& records);
// The carbon-number table (20 columns): the records without 13C and 34S, in order.
PetroTable carbon_table(const std::vector<ProcessedRecord>& records);

// Rows (1-based) from the second on that start a new series run (series or parity changes):
// the taller rows of the Processed table.
std::vector<int> series_start_rows(const std::vector<ProcessedRecord>& records);
