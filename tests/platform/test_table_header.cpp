// Table headings longer than their column are set in more lines instead of being cut off.
#include "platform/ui/qt_access.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Two tables with 80-pixel columns. The first has only short headings; the second has the heading
// Relative Abundance, wider than its column.
constexpr const char* table_uir = R"uir(
panel 1 TABLES
  title "Tables"
  width 700  height 300
  control 2 SHORT table
    top 10 left 10  width 300  height 200
    column "m/z" double 4 80
    column "RP" double 0 80
  end
  control 3 LONG table
    top 10 left 350  width 300  height 200
    column "m/z" double 4 80
    column "Relative Abundance" double 4 80
  end
end
)uir";

// Returns the horizontal header of a table control, or null when the control's widget is not a
// QTableView.
QHeaderView* header(int panel, int control)
{
    auto* view = qobject_cast<QTableView*>(ui_control_widget(panel, control));
    return view ? view->horizontalHeader() : nullptr;
}

TEST(TableHeader, ALongHeadingTakesASecondLineInsteadOfBeingCut)
{
    ui_test_start();
    ui_register_resource("tableheader.uir", table_uir);
    const int panel = load_panel(0, "tableheader.uir", 1);
    ASSERT_GT(panel, 0);
    display_panel(panel);
    // Events are processed so the headers have their laid-out heights before they are measured.
    ui_test_process();
    QHeaderView* one = header(panel, 2);
    QHeaderView* two = header(panel, 3);
    ASSERT_TRUE(one && two);
    const QFontMetrics fm(two->font());
    // These guards tie the test to the font. The full heading must overflow 80 pixels while its
    // longer word fits with room to spare, so wrapping gives two lines.
    ASSERT_GT(fm.horizontalAdvance("Relative Abundance"), 80) << "the heading does not fit";
    ASSERT_LE(fm.horizontalAdvance("Abundance"), 72);
    EXPECT_LT(one->height(), 2 * fm.lineSpacing()) << "one line where the headings fit";
    EXPECT_GE(two->height(), 2 * fm.lineSpacing()) << "two lines for the long heading";
    EXPECT_NE(two->defaultAlignment().toInt() & Qt::TextWordWrap, 0);

    // A wider column needs one line again; the header follows.
    set_table_column_attr(panel, 3, 2, ATTR_WIDTH, 200);
    // After column 2 is widened to 200 pixels, the heading fits on one line and the header's size
    // hint drops below two lines.
    ui_test_process();
    EXPECT_LT(two->sizeHint().height(), 2 * fm.lineSpacing());
    discard_panel(panel);
    ui_test_process();
}

}  // namespace
