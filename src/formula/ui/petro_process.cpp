/*
 * Fills the petroleum panel's processed, class, DBE and carbon-number tables from the odd and even
 * Kendrick lists. ProcessPetro_Callback runs the steps in a fixed order. ProcessPetrolData2
 * rebuilds petro_records from the lists, sizes the processed table, sorts the records and writes
 * its columns. The class, DBE and carbon tables are then derived from those same sorted records,
 * so they must come after it. The callback then styles the processed table from the records, shows
 * the four pages and undims the eye-chart and Save buttons, printing each step's time to the
 * console.
 */
#include "formula/ui/petro_process.h"

#include "formula/formula_state.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/panel_handles.h"
#include "panels/petro.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/base/timing.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace {

constexpr int kDividerColour = 0xC0C0C0;
constexpr int kDividerHeight = 25;
constexpr int kSeriesRowHeight = 45;
// The processed table's column whose positive values the callback turns black and bold.
constexpr int kProcessedDbeSumColumn = 13;

// The user symbols the class texts were written with: the batch calculator's, else the single
// calculator's, else the start values.
UserSymbols class_symbols()
{
    // With neither calculator loaded, the class texts use the start values.
    if (!loaded(molecal_panel) && !loaded(molecaluno_panel))
        return default_user_symbols();
    // When both calculators are loaded, the batch calculator's settings win.
    const FormulaSearchSettings s =
        loaded(molecal_panel) ? molecal_search_settings() : molecaluno_search_settings();
    UserSymbols symbols;
    for (size_t u = 0; u < symbols.size(); ++u)
        symbols[u] = s.users[u].symbol.empty() ? std::string("??") : s.users[u].symbol;
    return symbols;
}

// Runs of filled cells, each written in one call.
void write_column(int panel, int control, int column, const PetroColumn& c)
{
    // When `written` is not empty, it is read in step with the chosen vector and must be at least
    // n long.
    const size_t n = c.text ? c.texts.size() : c.numbers.size();
    // An empty `written` means every cell is filled, so the whole column goes in one call from row
    // 1.
    if (c.written.empty()) {
        if (c.text)
            set_table_column_texts(panel, control, column, 1, c.texts);
        else
            set_table_column_values(panel, control, column, 1, c.numbers);
        return;
    }
    // Example: written {1,1,0,1} writes rows 1 and 2 in one call, leaves row 3 as the table has
    // it, then writes row 4 alone.
    for (size_t i = 0; i < n;) {
        if (!c.written[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && c.written[j])
            ++j;
        const auto first = static_cast<std::ptrdiff_t>(i);
        const auto last = static_cast<std::ptrdiff_t>(j);
        if (c.text)
            set_table_column_texts(panel, control, column, int(i) + 1,
                                   {c.texts.begin() + first, c.texts.begin() + last});
        else
            set_table_column_values(panel, control, column, int(i) + 1,
                                    {c.numbers.begin() + first, c.numbers.begin() + last});
        // Jumps past the run just written; j already sits on an unwritten cell or on n.
        i = j;
    }
}

// Each listed row gets the divider background, then all of them get the divider height in a single
// call.
void mark_dividers(int panel, int control, const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    for (int row : rows)
        set_table_cell_range_attr(panel, control, 1, row, -1, 1, ATTR_TEXT_BGCOLOR, kDividerColour);
    set_table_rows_attr(panel, control, rows, ATTR_HEIGHT, kDividerHeight);
}

void clear_table(int page, int control)
{
    if (loaded(page))
        delete_table_rows(page, control, 1, -1);
}

void print_time(const char* format, double start) { console_printf(format, Timer() - start); }

}  // namespace

// Rebuilds a table from scratch: it is emptied first, so a table with no rows stays empty. Rows
// are 1-based, and column c of `table` goes to table column c+1.
void write_petro_table(int panel, int control, const PetroTable& table)
{
    if (!loaded(panel))
        return;
    delete_table_rows(panel, control, 1, -1);
    if (table.rows <= 0)
        return;
    insert_table_rows(panel, control, -1, table.rows);
    for (size_t c = 0; c < table.columns.size(); ++c)
        write_column(panel, control, int(c) + 1, table.columns[c]);
    mark_dividers(panel, control, table.divider_rows);
    for (auto [column, row] : table.black_cells)
        set_table_cell_attr(panel, control, column, row, ATTR_TEXT_COLOR, kBlack);
}

void ProcessPetrolData2()
{
    if (loaded(kendrick_list_panel))
        set_active_panel(kendrick_list_panel);
    console_clear();
    double start = Timer();
    const double whole = start;
    // Replaces the records of any earlier run; these are still unsorted.
    petro_records = petro_records_unsorted(odd_kendrick, even_kendrick, class_symbols());
    print_time("Copy to Process Tab calc take %f s \n", start);
    console_printf("Finished CopytoProcessed.\n");
    start = Timer();
    clear_table(petro_page3, PROCESSED_TABLE);
    // The row count does not depend on order, so the rows can be inserted before the sort.
    if (loaded(petro_page3) && !petro_records.empty())
        insert_table_rows(petro_page3, PROCESSED_TABLE, 1, int(petro_records.size()));
    print_time("Add Process Tab calc take %f s \n", start);
    start = Timer();
    // Must come before processed_table: row i+1 of the table is record i, and the callback's
    // styling relies on this order.
    sort_petro_records(petro_records);
    print_time("Sort Process Tab calc take %f s \n", start);
    console_printf("Started FillInProcessed.\n");
    start = Timer();
    if (loaded(petro_page3)) {
        const PetroTable t = processed_table(petro_records);
        for (size_t c = 0; c < t.columns.size(); ++c)
            write_column(petro_page3, PROCESSED_TABLE, int(c) + 1, t.columns[c]);
    }
    print_time("Fill in Process Tab calc take %f s \n", start);
    console_printf("FillInProcessed Done.\n");
    print_time("Processed Tab calc takes %f s \n", whole);
}

// Reads the sorted petro_records, so it needs ProcessPetrolData2 to have run first; the DBE and
// carbon steps likewise.
void ProcessClassData()
{
    const double start = Timer();
    write_petro_table(class_page, CLASS_TABLE, class_table(petro_records));
    print_time("Class Tab calc takes %f s \n", start);
}

void ProcessDBENumData()
{
    const double start = Timer();
    write_petro_table(dbe_page, DBENUM_TABLE, dbe_table(petro_records));
    print_time("DBEnum Tab calc takes %f s \n", start);
}

void ProcessCarbonNumData()
{
    const double start = Timer();
    const PetroTable t = carbon_table(petro_records);
    // Prints the record count beside the row count of the carbon table.
    console_printf("Numrows = %i.  Num non isotope = %i.\n", int(petro_records.size()), t.rows);
    write_petro_table(carbon_page, CARBONNUM_TABLE, t);
    print_time("Carbon num Tab calc takes %f s \n", start);
}

void ChangeDBEsumText_toBlack(int panel, int control, int column)
{
    if (!loaded(panel))
        return;
    std::vector<double> values;
    if (get_table_column_values(panel, control, column, 1, -1, values) < 0)
        return;
    for (size_t i = 0; i < values.size(); ++i) {
        // Written negated, so NaN cells are skipped along with values at or below 1e-8.
        if (!(values[i] > 1e-8))
            continue;
        set_table_cell_attr(panel, control, column, int(i) + 1, ATTR_TEXT_COLOR, kBlack);
        set_table_cell_attr(panel, control, column, int(i) + 1, ATTR_TEXT_BOLD, 1);
    }
}

// A row starts a series when its series or parity value differs from the row above; row 1 never
// does. Example: series {5,5,6}, parity {0,0,0} makes row 3 taller.
void InsertDividersProcessedData(int panel, int control, int series_column, int parity_column)
{
    if (!loaded(panel))
        return;
    std::vector<double> series, parity;
    if (get_table_column_values(panel, control, series_column, 1, -1, series) < 0 ||
        get_table_column_values(panel, control, parity_column, 1, -1, parity) < 0)
        return;
    std::vector<int> rows;
    for (size_t i = 1; i < series.size() && i < parity.size(); ++i)
        if (series[i] != series[i - 1] || parity[i] != parity[i - 1])
            rows.push_back(int(i) + 1);
    if (!rows.empty())
        set_table_rows_attr(panel, control, rows, ATTR_HEIGHT, kSeriesRowHeight);
}

void InsertDividersClassData(int panel, int control, int key_column)
{
    if (!loaded(panel))
        return;
    // A row with a non-empty key gets a new divider row inserted at its place; row 1 never does.
    std::vector<std::string> keys;
    if (get_table_column_texts(panel, control, key_column, 1, -1, keys) < 0)
        return;
    // From the bottom, so the rows above keep their numbers.
    std::vector<int> before;
    // Walks from the bottom, so `before` is in descending row order.
    for (size_t i = keys.size(); i-- > 1;)
        if (!keys[i].empty())
            before.push_back(int(i) + 1);
    for (int row : before)
        insert_table_rows(panel, control, row, 1);
    std::vector<int> rows;
    // Each inserted row moves the ones below it down by one. Example: keys {"a","","b","c"} give
    // before {4,3}; the dividers end up at rows 3 and 5.
    for (size_t k = before.size(); k-- > 0;)
        rows.push_back(before[k] + int(before.size() - 1 - k));
    mark_dividers(panel, control, rows);
}

int ProcessPetro_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Dimmed while the tables are rebuilt; only a change of the lists undims it again.
    if (loaded(panel))
        set_ctrl_attr(panel, PETRO_PROCESS, ATTR_DIMMED, 1);
    // The order matters: the three later steps read the records this one sorts.
    ProcessPetrolData2();
    ProcessClassData();
    ProcessDBENumData();
    ProcessCarbonNumData();
    double start = Timer();
    // The records are sorted like the table: the series leaders and series starts come from
    // them instead of from the cells.
    if (loaded(petro_page3)) {
        for (size_t i = 0; i < petro_records.size(); ++i) {
            // Same test as ChangeDBEsumText_toBlack, read from the records instead of the cells.
            if (!(petro_records[i].dbe_sum > 1e-8))
                continue;
            const int row = int(i) + 1;
            set_table_cell_attr(petro_page3, PROCESSED_TABLE, kProcessedDbeSumColumn, row,
                                ATTR_TEXT_COLOR, kBlack);
            set_table_cell_attr(petro_page3, PROCESSED_TABLE, kProcessedDbeSumColumn, row,
                                ATTR_TEXT_BOLD, 1);
        }
    }
    print_time("ChangeDBEsumText_toBlack takes %f s \n", start);
    start = Timer();
    if (loaded(petro_page3)) {
        const std::vector<int> rows = series_start_rows(petro_records);
        if (!rows.empty())
            set_table_rows_attr(petro_page3, PROCESSED_TABLE, rows, ATTR_HEIGHT, kSeriesRowHeight);
    }
    print_time("Insert Divider Processed calc takes %f s \n", start);
    // Shows the four pages that a change of the lists hid.
    for (int page : {carbon_page, class_page, dbe_page, petro_page3})
        if (loaded(page))
            set_panel_attr(page, ATTR_VISIBLE, 1);
    console_printf("Processing done.\n");
    if (loaded(petro_panel)) {
        set_active_panel(petro_panel);
        set_ctrl_attr(petro_panel, PETRO_MAKEEYECHART, ATTR_VISIBLE, 1);
        // A change of the lists dimmed it with the tables it read; they are current again.
        set_ctrl_attr(petro_panel, PETRO_MAKEEYECHART, ATTR_DIMMED, 0);
        set_ctrl_attr(petro_panel, PETRO_SAVE, ATTR_DIMMED, 0);
    }
    return 0;
}

void register_petro_process_callbacks()
{
    register_ctrl_callback("ProcessPetro_Callback", ProcessPetro_Callback);
}
