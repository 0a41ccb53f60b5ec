// A table sized to a row count typed elsewhere (the simulator's ions, the phase search's ranges).
#include "platform/ui/table_rows.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr const char* rows_uir = R"uir(
panel 1 ROWS
  title "Rows"
  width 400  height 300
  control 2 TABLE table
    top 10 left 10  width 300  height 200
    column "m/z" double 4 80
  end
end
)uir";

int row_count(int panel)
{
    int rows = -1;
    get_num_table_rows(panel, 2, rows);
    return rows;
}

TEST(TableRows, GrowsAndShrinksToTheCountKeepingTheFirstRows)
{
    ui_test_start();
    ui_register_resource("tablerows.uir", rows_uir);
    const int p = load_panel(0, "tablerows.uir", 1);
    ASSERT_GT(p, 0);
    EXPECT_EQ(set_num_table_rows(p, 2, 3), UI_OK);
    EXPECT_EQ(row_count(p), 3);
    set_table_column_values(p, 2, 1, 1, {1.0, 2.0, 3.0});

    // Shrinking drops the last rows; growing again adds empty ones after the kept values.
    EXPECT_EQ(set_num_table_rows(p, 2, 2), UI_OK);
    EXPECT_EQ(set_num_table_rows(p, 2, 4), UI_OK);
    std::vector<double> values;
    get_table_column_values(p, 2, 1, 1, -1, values);
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 0.0, 0.0}));

    // The same count changes nothing; a negative count empties the table.
    EXPECT_EQ(set_num_table_rows(p, 2, 4), UI_OK);
    EXPECT_EQ(row_count(p), 4);
    EXPECT_EQ(set_num_table_rows(p, 2, -1), UI_OK);
    EXPECT_EQ(row_count(p), 0);
    EXPECT_EQ(set_num_table_rows(p, 2, 0), UI_OK);
    EXPECT_EQ(row_count(p), 0);

    // A control that is no table is refused, as the table calls refuse it.
    EXPECT_LT(set_num_table_rows(p, 99, 1), 0);
    discard_panel(p);
}

}  // namespace
