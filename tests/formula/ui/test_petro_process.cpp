/*
 * Tests the processing step that turns the odd and even Kendrick lists into four tables on the
 * petroleum panel's pages: Processed, Class, DBE and Carbon. Each test starts from the same five
 * assigned records. SetUp puts them into odd_kendrick and even_kendrick and builds the panels with
 * prepare_kendrick_displays and fill_kendrick_displays. The test then presses Process and reads
 * back row counts, cell values and row or cell attributes. The program state is reset and the
 * console cleared before each test, so the console checks see only the run under test.
 */
#include "formula/ui/petro_process.h"

#include "app/wiring.h"
#include "formula/formula_search.h"
#include "formula/formula_state.h"
#include "formula/kendrick.h"
#include "formula/kendrick_display.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator2.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes an assigned record whose formula hit carries the given element counts. Every field not set
// here keeps KendrickRecord's default.
KendrickRecord assigned(int series, double mz, double height, const std::string& cls,
                        std::array<std::int32_t, kHitElementCount> counts, double dbe)
{
    KendrickRecord r;
    r.series = series;
    r.mz = mz;
    r.height = height;
    r.dbe = dbe;
    r.assigned = 1;
    r.class_text = cls;
    r.hit = std::make_unique<FormulaHit>();
    r.hit->counts = counts;
    return r;
}

// Records must arrive with their series already set, because number_kendrick_series numbers them
// as a list before any display reads it.
KendrickList list_of(std::vector<KendrickRecord> records)
{
    KendrickList l;
    l.array = std::move(records);
    number_kendrick_series(l);
    return l;
}

int rows_of(int page)
{
    // Starts at -1, so a query that writes nothing shows up as a wrong count rather than zero.
    int n = -1;
    get_num_table_rows(page, 2, n);
    return n;
}

class PetroProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_formula();
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
        // HC over DBE 4 (two members) and DBE 5, its 13C class, and an O1 class.
        std::vector<KendrickRecord> odd;
        odd.push_back(assigned(0, 300, 50, ",HC", {22, 37}, 4));
        odd.push_back(assigned(0, 314, 30, ",HC", {23, 39}, 4));
        odd.push_back(assigned(1, 312, 20, ",HC", {23, 35}, 5));
        // Its class text differs from ",HC", yet the Class table below holds only HC and O1 rows.
        // This record appears in the DBE table's class column instead of adding a class row.
        odd.push_back(assigned(2, 301, 10, ",HC13C1 ", {21, 37, 0, 0, 0, 0, 1}, 4));
        std::vector<KendrickRecord> even;
        even.push_back(assigned(0, 316, 15, ",O1 ", {21, 33, 0, 1}, 5));
        odd_kendrick = list_of(std::move(odd));
        even_kendrick = list_of(std::move(even));
        prepare_kendrick_displays();
        fill_kendrick_displays(0);
        // fill_kendrick_displays must have created the petroleum panel, or process() would send
        // its event to no panel.
        ASSERT_GT(petro_panel, 0);
    }

    void TearDown() override
    {
        close_kendrick_panels();
        reset_program_state();
    }

    void process()
    {
        // Going through call_ctrl_callback exercises the callback registered on the button, not
        // just the function, and it must return 0.
        ASSERT_EQ(call_ctrl_callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, 0, 0), 0);
    }
};

TEST_F(PetroProcess, ProcessButtonFillsTheFourTablesAndShowsThem)
{
    process();
    EXPECT_EQ(rows_of(petro_page3), 5);
    EXPECT_EQ(rows_of(class_page), 3);  // HC, divider, O1
    EXPECT_EQ(rows_of(dbe_page), 4);    // HC 4, HC 5, divider, O1 5
    EXPECT_EQ(rows_of(carbon_page), 4);

    std::vector<double> mz;
    get_table_column_values(petro_page3, PROCESSED_TABLE, 2, 1, -1, mz);
    EXPECT_EQ(mz, (std::vector<double>{300, 314, 312, 301, 316}));
    std::string cls;
    get_table_cell_val(class_page, CLASS_TABLE, 1, 3, cls);
    EXPECT_EQ(cls, ",O1 ");
    get_table_cell_val(dbe_page, DBENUM_TABLE, 7, 1, cls);
    EXPECT_EQ(cls, ",HC13C1 ");
    double value = 0;
    get_table_cell_val(dbe_page, DBENUM_TABLE, 5, 1, value);
    // A share of the total height. The five heights sum to 50+30+20+10+15 = 125, and 10 is the 13C
    // record's height, so the cell reads 0.08.
    EXPECT_DOUBLE_EQ(value, 10.0 / 125);

    int colour = -1, height = -1, bold = -1;
    get_table_cell_attr(class_page, CLASS_TABLE, 2, 2, ATTR_TEXT_BGCOLOR, colour);
    get_table_row_attr(class_page, CLASS_TABLE, 2, ATTR_HEIGHT, height);
    // Divider rows are grey and 25 high; row 2 of the Class table lies between the HC and O1 rows.
    EXPECT_EQ(colour, 0xC0C0C0);
    EXPECT_EQ(height, 25);
    get_table_cell_attr(dbe_page, DBENUM_TABLE, 14, 3, ATTR_TEXT_BGCOLOR, colour);
    EXPECT_EQ(colour, 0xC0C0C0);
    // Series starts are taller; leading members show their DBE Sum in bold.
    for (int row : {3, 4, 5}) {
        // Rows 3, 4 and 5 hold the first members of series 1, series 2 and the even series, so
        // they are drawn taller. Row 2 continues series 0 and is not.
        get_table_row_attr(petro_page3, PROCESSED_TABLE, row, ATTR_HEIGHT, height);
        EXPECT_EQ(height, 45) << row;
    }
    get_table_row_attr(petro_page3, PROCESSED_TABLE, 2, ATTR_HEIGHT, height);
    EXPECT_NE(height, 45);
    get_table_cell_attr(petro_page3, PROCESSED_TABLE, 13, 1, ATTR_TEXT_BOLD, bold);
    EXPECT_EQ(bold, 1);
    get_table_cell_attr(petro_page3, PROCESSED_TABLE, 13, 2, ATTR_TEXT_BOLD, bold);
    EXPECT_EQ(bold, 0);

    for (int page : {carbon_page, class_page, dbe_page, petro_page3}) {
        int shown = 0;
        get_panel_attr(page, ATTR_VISIBLE, shown);
        EXPECT_EQ(shown, 1);
    }
    int dimmed = -1, visible = -1;
    get_ctrl_attr(petro_panel, PETRO_PROCESS, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);
    get_ctrl_attr(petro_panel, PETRO_SAVE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    get_ctrl_attr(petro_panel, PETRO_MAKEEYECHART, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);

    const std::vector<std::string> lines = console_lines();
    const auto has = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&start](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_FALSE(has("Kendrick Table Prep done."));  // cleared first
    for (const char* line :
         {"Copy to Process Tab calc take ", "Sort Process Tab calc take ", "FillInProcessed Done.",
          "Class Tab calc takes ", "DBEnum Tab calc takes ", "Numrows = 5.  Num non isotope = 4.",
          "ChangeDBEsumText_toBlack takes ", "Insert Divider Processed calc takes ",
          "Processing done."})
        EXPECT_TRUE(has(line)) << line;
}

TEST_F(PetroProcess, SecondCallFromCodeGivesTheTablesOfOne)
{
    process();
    // A second run, called directly rather than through the button, replaces the tables instead of
    // adding to them, so every count matches a single run.
    ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(rows_of(petro_page3), 5);
    EXPECT_EQ(rows_of(class_page), 3);
    EXPECT_EQ(rows_of(dbe_page), 4);
    EXPECT_EQ(rows_of(carbon_page), 4);
    // Other events do nothing.
    ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_LEFT_CLICK, nullptr, 0, 0);
    EXPECT_EQ(rows_of(petro_page3), 5);
}

// Check Formula on a Processed row opens the single calculator on that row's record: the table
// must carry the record's 0-based series (11), parity (8) and exact m/z (2) for the lookup.
TEST_F(PetroProcess, CheckFormulaOnAProcessedRowOpensItsRecord)
{
    process();
    ASSERT_EQ(rows_of(petro_page3), 5);
    // Only row 5, the m/z 316 record, comes from the even list, which is why its parity is
    // expected to be 0.
    for (int row = 1; row <= 5; ++row) {
        set_ctrl_val(petro_panel, PETRO_TAB, 3);
        set_active_table_cell(petro_page3, PROCESSED_TABLE, row, 1);
        CheckFormulaCallback(petro_panel, PETRO_CHECKFORMULA, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_GT(molecaluno_panel, 0) << "row " << row;
        double mz = 0, shown = 0;
        int parity = -1, index = -1;
        get_table_cell_val(petro_page3, PROCESSED_TABLE, 2, row, mz);
        get_ctrl_val(molecaluno_panel, MOLECALUNO_MZ, shown);
        get_ctrl_val(molecaluno_panel, MOLECALUNO_ODDEVEN, parity);
        get_ctrl_val(molecaluno_panel, MOLECALUNO_KENINDEX, index);
        const KendrickList& list = parity == 1 ? odd_kendrick : even_kendrick;
        ASSERT_GE(index, 0) << "row " << row;
        ASSERT_LT(index, list.count) << "row " << row;
        // The series index and parity read from the table must lead back to the record with that
        // row's m/z. A wrong column would open another record.
        EXPECT_EQ(list.array[size_t(index)].mz, mz) << "row " << row;
        EXPECT_EQ(shown, mz) << "row " << row;
        EXPECT_EQ(parity, row == 5 ? 0 : 1) << "row " << row;
        // Closing the calculator lets each row open a fresh one, checked again by the assertion on
        // molecaluno_panel.
        Close_calc_form_single(molecaluno_panel, MOLECALUNO_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    }
}

TEST_F(PetroProcess, NamedTableHelpersWorkFromTheCells)
{
    process();
    // Rebuild the looks from the cells alone on a copy of the Processed table's values.
    const int table = PROCESSED_TABLE;
    std::vector<int> rows = {1, 2, 3, 4, 5};
    // All heights are forced to 20 first, so only the divider helper can bring back the 45.
    set_table_rows_attr(petro_page3, table, rows, ATTR_HEIGHT, 20);
    // The series column (11) and parity column (8) are read from the cells. Row 3 starts a new
    // series and gets 45, while row 2 keeps 20.
    InsertDividersProcessedData(petro_page3, table, 11, 8);
    int height = -1;
    get_table_row_attr(petro_page3, table, 3, ATTR_HEIGHT, height);
    EXPECT_EQ(height, 45);
    get_table_row_attr(petro_page3, table, 2, ATTR_HEIGHT, height);
    EXPECT_EQ(height, 20);
    ChangeDBEsumText_toBlack(petro_page3, table, 14);
    int bold = 0;
    get_table_cell_attr(petro_page3, table, 14, 2, ATTR_TEXT_BOLD, bold);
    EXPECT_EQ(bold, 1);
    // Class dividers from the key column: one above the second class.
    write_petro_table(class_page, CLASS_TABLE, PetroTable{});
    insert_table_rows(class_page, CLASS_TABLE, -1, 3);
    set_table_column_texts(class_page, CLASS_TABLE, 1, 1, {",HC", "", ",O1 "});
    // The empty middle key does not start a class of its own. A single divider goes above ",O1 ",
    // pushing it to row 4 and leaving four rows.
    InsertDividersClassData(class_page, CLASS_TABLE, 1);
    EXPECT_EQ(rows_of(class_page), 4);
    int colour = -1;
    get_table_cell_attr(class_page, CLASS_TABLE, 1, 3, ATTR_TEXT_BGCOLOR, colour);
    EXPECT_EQ(colour, 0xC0C0C0);
    std::string cls;
    get_table_cell_val(class_page, CLASS_TABLE, 1, 4, cls);
    EXPECT_EQ(cls, ",O1 ");
}

}  // namespace
