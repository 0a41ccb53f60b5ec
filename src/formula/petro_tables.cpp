/*
 * Turns the odd and even Kendrick lists into processed records and the tables drawn from them.
 * petro_records_unsorted copies each record, sums heights per class and folds isotopologue classes
 * into their parent classes, storing the results as fractions of the total height.
 * build_petro_records then sorts the records so each folded group forms one contiguous block,
 * which starts_petro_block detects. The table builders read that sorted list into grids of 1-based
 * columns and rows, with per-cell written flags, black cells and divider rows.
 */
#include "formula/petro_tables.h"

#include "formula/formula_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// In dbe_table, a row fraction at or below this value gets no row of its own.
constexpr double kDbeSumFloor = 1e-5;

// The first two user slots hold isotope counts, which parent_class_text adds to C and S. A count
// in either slot marks an isotopologue.
bool is_isotopologue(const std::array<std::int32_t, kHitElementCount>& counts)
{
    return counts[hit_user1] > 0 || counts[hit_user1 + 1] > 0;
}

// row is the record's index within its own list, so odd and even rows both start at 0.
// nominal_mass is the Kendrick mass rounded to the nearest integer.
ProcessedRecord make_record(const KendrickRecord& k, int row, bool odd)
{
    ProcessedRecord p;
    p.row = row;
    p.mz = k.mz;
    p.height = k.height;
    p.rel_abundance = k.rel_abundance;
    p.resolving_power = k.resolving_power;
    p.kendrick_mass = k.mz / kKendrickFactor;
    p.nominal_mass = static_cast<std::int32_t>(std::lround(p.kendrick_mass));
    p.odd = odd ? 1 : 0;
    p.z_star = k.z_star;
    p.kmd = k.kmd;
    p.series = k.series;
    p.dbe = k.dbe;
    p.class_text = k.class_text;
    // A record never searched has no hit: its counts stay 0.
    if (k.hit)
        p.counts = k.hit->counts;
    p.ppm_error = k.ppm_error;
    return p;
}

// DBE ascending with not-a-number after every number, so the order stays strict and weak.
bool dbe_before(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// Records of one folded group share the first two keys and so sit together. Within the group they
// are ordered by their own class abundance, then parents before isotopologues, then class text,
// DBE and m/z.
bool sorted_before(const ProcessedRecord& a, const ProcessedRecord& b)
{
    if (a.group_iso_sum != b.group_iso_sum)
        return a.group_iso_sum > b.group_iso_sum;
    if (a.group_text != b.group_text)
        return a.group_text < b.group_text;
    if (a.group_sum != b.group_sum)
        return a.group_sum > b.group_sum;
    if (a.isotopologue != b.isotopologue)
        return !a.isotopologue;
    if (a.class_text != b.class_text)
        return a.class_text < b.class_text;
    if (dbe_before(a.dbe, b.dbe))
        return true;
    if (dbe_before(b.dbe, a.dbe))
        return false;
    return a.mz < b.mz;
}

// number_column and text_column fill every cell but leave written empty, which insert_dividers
// reads as every cell written. sparse_column starts with no rows.
PetroColumn number_column(size_t rows)
{
    PetroColumn c;
    c.numbers.assign(rows, 0.0);
    return c;
}

PetroColumn text_column(size_t rows)
{
    PetroColumn c;
    c.text = true;
    c.texts.resize(rows);
    return c;
}

// A column whose cells start empty.
PetroColumn sparse_column(bool text)
{
    PetroColumn c;
    c.text = text;
    return c;
}

// Every table grown row by row in this file is made of sparse columns, so written keeps exactly
// one flag per cell.
void add_row(PetroTable& t)
{
    ++t.rows;
    for (PetroColumn& c : t.columns) {
        if (c.text)
            c.texts.emplace_back();
        else
            c.numbers.push_back(0);
        c.written.push_back(0);
    }
}

void put(PetroTable& t, int column, int row, double value)
{
    PetroColumn& c = t.columns[size_t(column - 1)];
    c.numbers[size_t(row - 1)] = value;
    c.written[size_t(row - 1)] = 1;
}

void put(PetroTable& t, int column, int row, const std::string& value)
{
    PetroColumn& c = t.columns[size_t(column - 1)];
    c.texts[size_t(row - 1)] = value;
    c.written[size_t(row - 1)] = 1;
}

// Inserts an empty divider row above each of `before` (1-based rows, ascending, of `t`).
void insert_dividers(PetroTable& t, const std::vector<int>& before)
{
    if (before.empty())
        return;
    PetroTable out;
    out.columns.resize(t.columns.size());
    for (size_t c = 0; c < t.columns.size(); ++c)
        out.columns[c] = sparse_column(t.columns[c].text);
    // new_row maps each old row to its new number so that black cells follow their rows. Example:
    // three rows with before {2, 3} become 1, divider 2, 3, divider 4, 5, so old row 2 becomes row
    // 3.
    std::vector<int> new_row(size_t(t.rows) + 1, 0);
    size_t next = 0;
    for (int r = 1; r <= t.rows; ++r) {
        if (next < before.size() && before[next] == r) {
            add_row(out);
            out.divider_rows.push_back(out.rows);
            ++next;
        }
        add_row(out);
        new_row[size_t(r)] = out.rows;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const PetroColumn& from = t.columns[c];
            const size_t i = size_t(r - 1);
            // A column with no written flags is dense, so every one of its cells is copied.
            if (!from.written.empty() && !from.written[i])
                continue;
            if (from.text)
                put(out, int(c) + 1, out.rows, from.texts[i]);
            else
                put(out, int(c) + 1, out.rows, from.numbers[i]);
        }
    }
    for (auto [column, row] : t.black_cells)
        out.black_cells.emplace_back(column, new_row[size_t(row)]);
    t = std::move(out);
}

}  // namespace

UserSymbols default_user_symbols() { return {"13C", "34S", "Na", "??", "??", "??"}; }

// Rebuilds a record's class as if its isotopes were the common ones: the first user count joins
// carbon, the second joins sulfur, and both user slots are zeroed. This lets the text be matched
// against the class texts of parent classes.
std::string parent_class_text(const std::array<std::int32_t, kHitElementCount>& counts,
                              const UserSymbols& symbols)
{
    FormulaCandidate c;
    c.c.current = counts[hit_c] + counts[hit_user1];
    c.h.current = counts[hit_h];
    c.n.best = counts[hit_n];
    c.o.best = counts[hit_o];
    c.s.best = counts[hit_s] + counts[hit_user1 + 1];
    c.p.best = counts[hit_p];
    for (size_t u = 0; u < c.user.size() && u < symbols.size(); ++u) {
        c.user[u].symbol = symbols[u];
        c.user[u].best = u < 2 ? 0 : counts[size_t(hit_user1) + u];
    }
    std::string formula, class_part;
    BuildFormula(formula, c, class_part);
    return "," + class_part;
}

std::vector<ProcessedRecord> petro_records_unsorted(const KendrickList& odd,
                                                    const KendrickList& even,
                                                    const UserSymbols& symbols,
                                                    std::vector<ClassSum>* classes_out)
{
    std::vector<ProcessedRecord> records;
    // count may be lower than the array size; only the first count records are taken, odd ones
    // before even.
    const int odd_n = std::min(odd.count, int(odd.array.size()));
    const int even_n = std::min(even.count, int(even.array.size()));
    records.reserve(size_t(std::max(0, odd_n)) + size_t(std::max(0, even_n)));
    for (int i = 0; i < odd_n; ++i)
        records.push_back(make_record(odd.array[size_t(i)], i, true));
    for (int i = 0; i < even_n; ++i)
        records.push_back(make_record(even.array[size_t(i)], i, false));

    // The class list in order of first appearance; a spectrum holds few classes.
    std::vector<ClassSum> classes;
    std::vector<size_t> first_record;
    std::vector<size_t> class_of(records.size());
    double total = 0;
    // Class sums and the total are absolute heights here, and classes_out receives them that way.
    // Only the per-record values below become fractions.
    for (size_t i = 0; i < records.size(); ++i) {
        const ProcessedRecord& r = records[i];
        size_t c = 0;
        while (c < classes.size() && classes[c].text != r.class_text)
            ++c;
        if (c == classes.size()) {
            classes.push_back({0, r.class_text});
            first_record.push_back(i);
        }
        classes[c].sum += r.height;
        class_of[i] = c;
        total += r.height;
    }

    // Folding: an isotopologue class whose parent class occurs joins the parent's group, and
    // both carry the parent's sum plus the sums of all its isotopologue classes.
    std::vector<bool> iso(classes.size(), false);
    std::vector<std::string> group_text(classes.size());
    std::vector<double> group_sum(classes.size());
    // A class's isotopologue status is read from its first record only, and the No Hit class is
    // never one.
    for (size_t c = 0; c < classes.size(); ++c) {
        group_text[c] = classes[c].text;
        group_sum[c] = classes[c].sum;
        if (classes[c].text == kNoHitClass)
            continue;
        iso[c] = is_isotopologue(records[first_record[c]].counts);
    }
    // Example: a parent class with height 100 and two isotopologue classes of 20 and 5 ends, after
    // the next loop, with a group sum of 125 for all three. An isotopologue class whose parent
    // does not occur keeps its own text and sum.
    for (size_t c = 0; c < classes.size(); ++c) {
        if (!iso[c])
            continue;
        const std::string parent = parent_class_text(records[first_record[c]].counts, symbols);
        for (size_t p = 0; p < classes.size(); ++p) {
            if (p == c || iso[p] || classes[p].text == kNoHitClass || classes[p].text != parent)
                continue;
            group_text[c] = parent;
            group_sum[p] += classes[c].sum;
            break;
        }
    }
    // Runs after all additions, so each folded isotopologue class copies its parent's full total.
    for (size_t c = 0; c < classes.size(); ++c)
        for (size_t p = 0; p < classes.size(); ++p)
            if (!iso[p] && iso[c] && group_text[c] == classes[p].text)
                group_sum[c] = group_sum[p];

    // Fractions; with no height at all every fraction is 0.
    const auto fraction = [total](double v) { return total > 0 ? v / total : 0.0; };
    // A run is a stretch of adjacent records with the same series and odd flag. Only the run's
    // first record gets dbe_sum, the fraction of the run's summed height. Example: heights 10 and
    // 20 with a total of 300 give the first record 0.1.
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        double run = records[i].height;
        while (j < records.size() && records[j].series == records[i].series &&
               records[j].odd == records[i].odd) {
            run += records[j].height;
            ++j;
        }
        records[i].dbe_sum = fraction(run);
        i = j;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        ProcessedRecord& r = records[i];
        const size_t c = class_of[i];
        r.isotopologue = iso[c];
        // Each No Hit record is sized by its own height, so No Hit records sort among the groups
        // by their own abundance.
        if (r.class_text == kNoHitClass) {
            r.group_sum = r.group_iso_sum = fraction(r.height);
            r.group_text = kNoHitClass;
        } else {
            r.group_sum = fraction(classes[c].sum);
            r.group_iso_sum = fraction(group_sum[c]);
            r.group_text = group_text[c];
        }
    }
    if (classes_out)
        *classes_out = std::move(classes);
    return records;
}

void sort_petro_records(std::vector<ProcessedRecord>& records)
{
    // std::sort is not stable, so records equal on every key, m/z included, may come out in either
    // order.
    std::sort(records.begin(), records.end(), sorted_before);
}

std::vector<ProcessedRecord> build_petro_records(const KendrickList& odd, const KendrickList& even,
                                                 const UserSymbols& symbols,
                                                 std::vector<ClassSum>* classes)
{
    std::vector<ProcessedRecord> records = petro_records_unsorted(odd, even, symbols, classes);
    sort_petro_records(records);
    return records;
}

// A block is a run of sorted records with the same folded abundance and group text: a parent class
// with its isotopologues, or No Hit records of equal height.
bool starts_petro_block(const std::vector<ProcessedRecord>& records, size_t i)
{
    return i == 0 || records[i].group_iso_sum != records[i - 1].group_iso_sum ||
           records[i].group_text != records[i - 1].group_text;
}

PetroTable processed_table(const std::vector<ProcessedRecord>& records)
{
    const size_t n = records.size();
    PetroTable t;
    t.rows = int(n);
    // Index 14 holds the class text. The element counts start at index 15, and the last two
    // columns hold the ppm error and group_iso_sum. All columns are dense, so every cell counts as
    // written.
    t.columns.resize(29);
    for (size_t c = 0; c < 29; ++c)
        t.columns[c] = c == 14 ? text_column(n) : number_column(n);
    for (size_t i = 0; i < n; ++i) {
        const ProcessedRecord& r = records[i];
        const double values[] = {double(r.row),
                                 r.mz,
                                 r.height,
                                 r.rel_abundance,
                                 r.resolving_power,
                                 r.kendrick_mass,
                                 double(r.nominal_mass),
                                 double(r.odd),
                                 double(r.z_star),
                                 double(r.kmd),
                                 double(r.series),
                                 r.dbe,
                                 r.dbe_sum,
                                 r.group_sum};
        for (size_t c = 0; c < 14; ++c)
            t.columns[c].numbers[i] = values[c];
        t.columns[14].texts[i] = r.class_text;
        for (size_t e = 0; e < size_t(kHitElementCount); ++e)
            t.columns[15 + e].numbers[i] = double(r.counts[e]);
        t.columns[27].numbers[i] = r.ppm_error;
        t.columns[28].numbers[i] = r.group_iso_sum;
    }
    return t;
}

PetroTable class_table(const std::vector<ProcessedRecord>& records)
{
    PetroTable t;
    t.columns = {sparse_column(true), sparse_column(false)};
    // The blocks run by their abundance with the isotopologues folded in, which this table does
    // not show: its rows run by the abundance it shows (equal ones in block order).
    std::vector<size_t> starts;
    // No Hit blocks get no row.
    for (size_t i = 0; i < records.size(); ++i)
        if (starts_petro_block(records, i) && records[i].class_text != kNoHitClass)
            starts.push_back(i);
    auto shown = [&](size_t i) {
        const double v = records[i].group_sum;
        return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
    };
    std::stable_sort(starts.begin(), starts.end(),
                     [&](size_t a, size_t b) { return shown(a) > shown(b); });
    for (size_t i : starts) {
        add_row(t);
        put(t, 1, t.rows, records[i].class_text);
        put(t, 2, t.rows, records[i].group_sum);
    }
    // A divider goes above every row but the first, so three classes become rows 1, 3 and 5 with
    // dividers at rows 2 and 4.
    std::vector<int> before;
    for (int r = 2; r <= t.rows; ++r)
        before.push_back(r);
    insert_dividers(t, before);
    return t;
}

PetroTable dbe_table(const std::vector<ProcessedRecord>& records)
{
    PetroTable t;
    // Columns 1 to 4 hold the block's DBE, row fraction, class abundance and class text. Columns 5
    // to 13 hold three isotopologue triples of fraction, class abundance and class text, and
    // column 14 holds the folded abundance.
    for (int c = 1; c <= 14; ++c)
        t.columns.push_back(sparse_column(c == 4 || c == 7 || c == 10 || c == 13));
    std::vector<int> block_rows;
    int block_row = 0;  // the block's first table row, 0 when the block has none
    std::string block_class;
    double last_dbe = 0, last_dbe_sum = 0;
    int k = 0;
    std::string previous_class;
    // The last DBE written in each isotopologue column, for k from 1 to 3. Index 0 is unused, and
    // -1 means none yet.
    std::array<double, 4> iso_last_dbe = {-1, -1, -1, -1};
    const auto black = [&t](int column, int row) { t.black_cells.emplace_back(column, row); };
    for (size_t i = 0; i < records.size(); ++i) {
        const ProcessedRecord& r = records[i];
        const bool no_hit = r.class_text == kNoHitClass;
        // A new block resets the class counter. A No Hit block leaves block_row at 0, so none of
        // its records add rows or cells.
        if (starts_petro_block(records, i)) {
            k = 0;
            block_class = previous_class = r.class_text;
            iso_last_dbe = {-1, -1, -1, -1};
            block_row = 0;
            if (no_hit)
                continue;
            add_row(t);
            block_row = t.rows;
            block_rows.push_back(t.rows);
            put(t, 1, t.rows, r.dbe);
            put(t, 2, t.rows, r.dbe_sum);
            put(t, 3, t.rows, r.group_sum);
            put(t, 4, t.rows, r.class_text);
            put(t, 14, t.rows, r.group_iso_sum);
            black(3, t.rows);
            black(14, t.rows);
            // Column 4 is black only on the table's first row.
            if (t.rows == 1)
                black(4, t.rows);
            last_dbe = r.dbe;
            last_dbe_sum = r.dbe_sum;
            continue;
        }
        // Further records of the block's first class add one row per new DBE value. Exact repeats
        // of the last pair are skipped, and fractions at or below kDbeSumFloor add no row.
        if (k == 0 && r.class_text == block_class) {
            if (r.dbe_sum == last_dbe_sum && r.dbe == last_dbe)
                continue;
            if (r.dbe_sum > kDbeSumFloor) {
                if (!no_hit && block_row > 0) {
                    add_row(t);
                    put(t, 1, t.rows, r.dbe);
                    put(t, 2, t.rows, r.dbe_sum);
                }
                last_dbe = r.dbe;
                last_dbe_sum = r.dbe_sum;
            }
            continue;
        }
        bool first_of_class = false;
        // k counts the classes after the block's first, in sorted order; k values 1, 2 and 3 write
        // from columns 5, 8 and 11.
        if (r.class_text != previous_class) {
            ++k;
            first_of_class = true;
            previous_class = r.class_text;
        }
        // Three isotopologue groups fit beside the parent; a block without rows takes none.
        if (no_hit || k > 3 || block_row == 0)
            continue;
        const int dbe_col = 3 * k + 2;
        // The rows written so far, upwards to the block's first row, which is compared too.
        for (int row = t.rows; row >= block_row; --row) {
            const bool wrote_dbe = t.columns[0].written[size_t(row - 1)] != 0;
            if (wrote_dbe && t.columns[0].numbers[size_t(row - 1)] == r.dbe) {
                // The first record of a class goes on up to name the class on the block's row.
                if (iso_last_dbe[size_t(k)] != r.dbe) {
                    put(t, dbe_col, row, r.dbe_sum);
                    black(dbe_col, row);
                    iso_last_dbe[size_t(k)] = r.dbe;
                }
                if (!first_of_class)
                    break;
            }
            if (row == block_row && first_of_class) {
                put(t, dbe_col + 1, row, r.group_sum);
                put(t, dbe_col + 2, row, r.class_text);
                black(dbe_col + 1, row);
            }
        }
    }
    // Dividers go above each block's first row except the first block's.
    if (block_rows.size() > 1)
        insert_dividers(t, std::vector<int>(block_rows.begin() + 1, block_rows.end()));
    return t;
}

PetroTable carbon_table(const std::vector<ProcessedRecord>& records)
{
    // Lists only records with no count in either isotope slot, in sorted order.
    std::vector<const ProcessedRecord*> mono;
    for (const ProcessedRecord& r : records)
        if (r.counts[hit_user1] == 0 && r.counts[hit_user1 + 1] == 0)
            mono.push_back(&r);
    const size_t n = mono.size();
    PetroTable t;
    t.rows = int(n);
    for (int c = 1; c <= 20; ++c) {
        if (c == 8)
            t.columns.push_back(sparse_column(true));
        else
            t.columns.push_back(c == 7 ? text_column(n) : number_column(n));
    }
    // Column 8 is a blank text column: its cells exist but none is written.
    t.columns[7].texts.resize(n);
    t.columns[7].written.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const ProcessedRecord& r = *mono[i];
        t.columns[0].numbers[i] = double(r.row);
        t.columns[1].numbers[i] = r.mz;
        t.columns[2].numbers[i] = r.rel_abundance;
        t.columns[3].numbers[i] = r.dbe;
        t.columns[4].numbers[i] = r.dbe_sum;
        t.columns[5].numbers[i] = r.group_sum;
        t.columns[6].texts[i] = r.class_text;
        for (size_t e = 0; e < size_t(kHitElementCount); ++e)
            t.columns[8 + e].numbers[i] = double(r.counts[e]);
    }
    return t;
}

// Returns the 1-based rows where a new series run begins, detected as a change of series or odd
// flag from the previous record. Row 1 is never listed. Example: series 0, 0, 1 give {3}.
std::vector<int> series_start_rows(const std::vector<ProcessedRecord>& records)
{
    std::vector<int> rows;
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].series != records[i - 1].series || records[i].odd != records[i - 1].odd)
            rows.push_back(int(i) + 1);
    return rows;
}
