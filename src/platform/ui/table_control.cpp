// Tables: rows and columns numbered from 1, values kept per column (TableModel).
#include "platform/ui/control_widgets.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_state.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Calls on a table, given its model.
template <typename Work>
int with_table(int panel, int control, Work&& work)
{
    // Only a control already found as a Table reaches this check; one with no model answers
    // UI_ERR_WRONG_KIND rather than letting any work run on a null model.
    return with_control(panel, control, {CtrlKind::Table}, [&](ControlRec& c) -> int {
        if (!c.table)
            return UI_ERR_WRONG_KIND;
        return work(*c.table);
    });
}

// Called only from work that runs inside with_table, where the control has already been found as a
// table, so the result of find_control is used without a check.
QTableView* view_of(int panel, int control)
{
    return static_cast<QTableView*>(find_control(panel, control)->widget.data());
}

// Columns and rows count from 1: in a table of 3 columns and 4 rows, column 3 row 4 fits, while
// column 0 or row 5 does not.
bool cell_ok(const TableModel& m, int column, int row)
{
    return column >= 1 && column <= m.columnCount() && row >= 1 && row <= m.rowCount();
}

// Calls on a table once `fits` has found the call's column, row or cell in it;
// UI_ERR_BAD_INDEX when it is not.
template <typename Fits, typename Work>
int with_table_at(int panel, int control, Fits&& fits, Work&& work)
{
    // The index check runs only after with_table has found the model, so a bad panel or control
    // reports with_control's error ahead of UI_ERR_BAD_INDEX.
    return with_table(panel, control, [&](TableModel& m) -> int {
        if (!fits(m))
            return UI_ERR_BAD_INDEX;
        return work(m);
    });
}

template <typename Work>
int with_table_column(int panel, int control, int column, Work&& work)
{
    // Only the column is checked here; calls that take a run of rows check it themselves through
    // row_run.
    const auto fits = [column](const TableModel& m) {
        return column >= 1 && column <= m.columnCount();
    };
    return with_table_at(panel, control, fits, work);
}

template <typename Work>
int with_table_cell(int panel, int control, int column, int row, Work&& work)
{
    const auto fits = [column, row](const TableModel& m) { return cell_ok(m, column, row); };
    return with_table_at(panel, control, fits, work);
}

template <typename Work>
int with_table_row(int panel, int control, int row, Work&& work)
{
    // Rows only, for calls on a whole row such as its height.
    const auto fits = [row](const TableModel& m) { return row >= 1 && row <= m.rowCount(); };
    return with_table_at(panel, control, fits, work);
}

// A run of rows from first_row (at most one past the last); count < 0 runs to the end.
// The run's length, or -1 when it leaves the table.
int row_run(const TableModel& m, int first_row, int count)
{
    // first_row may be one past the last row, which allows an empty run at the end: with 5 rows,
    // first_row 6 gives 0 for count 0 or -1 and -1 for count 1, while first_row 3 with count -1
    // gives 3.
    if (first_row < 1 || first_row > m.rowCount() + 1)
        return -1;
    const int avail = m.rowCount() - first_row + 1;
    if (count < 0)
        return avail;
    return count > avail ? -1 : count;
}

// Reads `count` rows (count -1: to the end) of a column of T: numbers, or texts of "string"
// columns. A cell never written reads as 0 or empty.
template <typename T>
int read_column(int panel, int control, int column, int first_row, int count, std::vector<T>& out)
{
    // Type 2 marks a text column, so texts are read only from those and numbers only from the
    // others.
    constexpr bool text = std::is_same_v<T, std::string>;
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        if ((m.column(column - 1).type == 2) != text)
            return UI_ERR_WRONG_KIND;
        // count becomes the run's real length, so -1 turns into the number of rows to the end
        // before out is sized.
        count = row_run(m, first_row, count);
        if (count < 0)
            return UI_ERR_BAD_INDEX;
        out.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Cell c = m.get(column - 1, first_row - 1 + i);
            // A cell holding another alternative, as one never written does, reads as T(): 0.0 or
            // an empty string.
            out[static_cast<size_t>(i)] = std::holds_alternative<T>(c) ? std::get<T>(c) : T();
        }
        return UI_OK;
    });
}

int set_cell(int panel, int control, int column, int row, Cell v)
{
    return with_table_cell(panel, control, column, row, [&](TableModel& m) -> int {
        // Types are 0 double, 1 int and 2 string; a number for a text column, or a text for a
        // number column, is refused.
        int type = m.column(column - 1).type;
        if (type == 2 && !std::holds_alternative<std::string>(v))
            return UI_ERR_WRONG_KIND;
        if (type != 2 && !std::holds_alternative<double>(v))
            return UI_ERR_WRONG_KIND;
        // An integer column stores its value as a rounded double: 2.5 becomes 3 and -2.5 becomes
        // -3, since std::round rounds halves away from zero.
        if (type == 1)
            v = std::round(std::get<double>(v));
        m.set(column - 1, row - 1, std::move(v));
        return UI_OK;
    });
}

int get_cell(int panel, int control, int column, int row, Cell& v)
{
    return with_table_cell(panel, control, column, row, [&](TableModel& m) -> int {
        v = m.get(column - 1, row - 1);
        // The result doubles as the column's type, so callers treat any negative result as an
        // error from the lookups.
        return m.column(column - 1).type;  // 0 double, 1 int, 2 string
    });
}

}  // namespace

int insert_table_rows(int panel, int control, int before_row, int count)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        // A negative count is refused; a count of 0 is accepted and inserts nothing.
        if (count < 0)
            return UI_ERR_BAD_VALUE;
        // -1 appends after the last row; any other value must lie from 1 to one past the last row.
        if (before_row == -1)
            before_row = m.rowCount() + 1;
        if (before_row < 1 || before_row > m.rowCount() + 1)
            return UI_ERR_BAD_INDEX;
        m.insert_rows(before_row - 1, count);
        return UI_OK;
    });
}

int delete_table_rows(int panel, int control, int first_row, int count)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        // Deleting to the end of an empty table succeeds with nothing to do, while a given count
        // on an empty table fails the index check below.
        if (m.rowCount() == 0 && count < 0)
            return UI_OK;
        if (first_row < 1 || first_row > m.rowCount())
            return UI_ERR_BAD_INDEX;
        // A negative count, or one that runs past the end, is cut to the rows from first_row on:
        // with 10 rows, first_row 8 and count 5 delete 3.
        if (count < 0 || first_row - 1 + count > m.rowCount())
            count = m.rowCount() - first_row + 1;
        QTableView* v = view_of(panel, control);
        // The view's "tavix_quiet" property is true only while the rows go and false again after;
        // set_active_table_cell brackets its move of the current cell the same way.
        v->setProperty("tavix_quiet", true);
        m.delete_rows(first_row - 1, count);
        v->setProperty("tavix_quiet", false);
        return UI_OK;
    });
}

int get_num_table_rows(int panel, int control, int& rows)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        rows = m.rowCount();
        return UI_OK;
    });
}

int get_num_table_columns(int panel, int control, int& columns)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        columns = m.columnCount();
        return UI_OK;
    });
}

int set_table_cell_val(int panel, int control, int column, int row, double value)
{
    return set_cell(panel, control, column, row, value);
}

int set_table_cell_val(int panel, int control, int column, int row, int value)
{
    // An int takes the same path as a double, so it is checked and stored against the column's
    // type as a double.
    return set_cell(panel, control, column, row, static_cast<double>(value));
}

int set_table_cell_val(int panel, int control, int column, int row, const std::string& value)
{
    return set_cell(panel, control, column, row, value);
}

int get_table_cell_val(int panel, int control, int column, int row, double& value)
{
    Cell v;
    // A negative result is an error from the lookups; 0, 1 or 2 is the column's type.
    int type = get_cell(panel, control, column, row, v);
    if (type < 0)
        return type;
    if (type == 2)
        return UI_ERR_WRONG_KIND;
    // A number cell that was never written reads as 0.0.
    value = std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
    return UI_OK;
}

int get_table_cell_val(int panel, int control, int column, int row, int& value)
{
    double d = 0;
    int rc = get_table_cell_val(panel, control, column, row, d);
    // The double is rounded to the nearest int, halves away from zero, and value is left untouched
    // on any error.
    if (rc == UI_OK)
        value = static_cast<int>(std::lround(d));
    return rc;
}

int get_table_cell_val(int panel, int control, int column, int row, std::string& value)
{
    Cell v;
    int type = get_cell(panel, control, column, row, v);
    if (type < 0)
        return type;
    if (type != 2)
        return UI_ERR_WRONG_KIND;
    // A text cell that was never written reads as empty.
    value = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
    return UI_OK;
}

int set_table_column_values(int panel, int control, int column, int first_row,
                            const std::vector<double>& values)
{
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        // With count 0, row_run only checks that first_row lies from 1 to one past the last row;
        // how many values fit past it is left to set_column.
        if (row_run(m, first_row, 0) < 0)
            return UI_ERR_BAD_INDEX;
        int type = m.column(column - 1).type;
        if (type == 2)
            return UI_ERR_WRONG_KIND;
        if (type == 1) {
            // Rounding works on a copy, so the caller's vector stays as it was passed; 1.5 is
            // stored as 2.
            std::vector<double> r(values);
            for (double& d : r)
                d = std::round(d);
            m.set_column(column - 1, first_row - 1, r);
        } else {
            m.set_column(column - 1, first_row - 1, values);
        }
        return UI_OK;
    });
}

int set_table_column_texts(int panel, int control, int column, int first_row,
                           const std::vector<std::string>& texts)
{
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        if (row_run(m, first_row, 0) < 0)
            return UI_ERR_BAD_INDEX;
        if (m.column(column - 1).type != 2)
            return UI_ERR_WRONG_KIND;
        m.set_column(column - 1, first_row - 1, texts);
        return UI_OK;
    });
}

int get_table_column_texts(int panel, int control, int column, int first_row, int count,
                           std::vector<std::string>& texts)
{
    return read_column(panel, control, column, first_row, count, texts);
}

int get_table_column_values(int panel, int control, int column, int first_row, int count,
                            std::vector<double>& values)
{
    return read_column(panel, control, column, first_row, count, values);
}

int set_table_column_attr(int panel, int control, int column, int attr, int value)
{
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        TableColumn& c = m.column(column - 1);
        switch (attr) {
        // Precision is held from 0 to 15: 20 becomes 15 and -1 becomes 0.
        case ATTR_PRECISION: c.precision = std::clamp(value, 0, 15); break;
        case ATTR_WIDTH:
            // A negative width becomes 0, and the view's column takes the same width at once.
            c.width = std::max(0, value);
            view_of(panel, control)->setColumnWidth(column - 1, c.width);
            break;
        // Any mode other than CTRL_INDICATOR clears the flag, and the getter then reports it as
        // CTRL_HOT.
        case ATTR_CTRL_MODE: c.indicator = value == CTRL_INDICATOR; break;
        default: return UI_ERR_WRONG_KIND;
        }
        // Reached only for an accepted attribute; an unknown one returns before the model hears of
        // a change.
        m.column_changed(column - 1);
        return UI_OK;
    });
}

int set_table_column_attr(int panel, int control, int column, int attr, const std::string& value)
{
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        if (attr != ATTR_LABEL_TEXT)
            return UI_ERR_WRONG_KIND;
        m.column(column - 1).label = value;
        m.column_changed(column - 1);
        return UI_OK;
    });
}

int get_table_column_attr(int panel, int control, int column, int attr, int& value)
{
    return with_table_column(panel, control, column, [&](TableModel& m) -> int {
        const TableColumn& c = m.column(column - 1);
        switch (attr) {
        case ATTR_PRECISION: value = c.precision; return UI_OK;
        case ATTR_WIDTH: value = c.width; return UI_OK;
        // A column that is not an indicator reads as CTRL_HOT, whatever other mode was set on it.
        case ATTR_CTRL_MODE: value = c.indicator ? CTRL_INDICATOR : CTRL_HOT; return UI_OK;
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int get_active_table_cell(int panel, int control, int& row, int& column)
{
    return with_table(panel, control, [&](TableModel&) -> int {
        QModelIndex i = view_of(panel, control)->currentIndex();
        // With no current cell, both row and column come back as 0.
        row = i.isValid() ? i.row() + 1 : 0;
        column = i.isValid() ? i.column() + 1 : 0;
        return UI_OK;
    });
}

int set_active_table_cell(int panel, int control, int row, int column)
{
    // with_table_cell takes column before row, the reverse of this function's own parameters.
    return with_table_cell(panel, control, column, row, [&](TableModel& m) -> int {
        QTableView* v = view_of(panel, control);
        v->setProperty("tavix_quiet", true);
        v->setCurrentIndex(m.index(row - 1, column - 1));
        v->setProperty("tavix_quiet", false);
        return UI_OK;
    });
}

int sort_table_rows(int panel, int control, int key_column, int first_row, int count,
                    bool ascending)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        // The key column is checked first, so a bad key fails even on an empty table, which
        // otherwise sorts nothing and succeeds.
        if (key_column < 1 || key_column > m.columnCount())
            return UI_ERR_BAD_INDEX;
        if (m.rowCount() == 0)
            return UI_OK;
        if (first_row < 1 || first_row > m.rowCount())
            return UI_ERR_BAD_INDEX;
        int avail = m.rowCount() - first_row + 1;
        // A negative or oversized count is cut to the rows left: with 10 rows, first_row 4 and
        // count 20 sort 7.
        if (count < 0 || count > avail)
            count = avail;
        m.sort_rows(key_column - 1, first_row - 1, count, ascending);
        return UI_OK;
    });
}

int set_table_cell_attr(int panel, int control, int column, int row, int attr, int value)
{
    return with_table_cell(panel, control, column, row, [&](TableModel& m) -> int {
        TableModel::CellStyle s = m.style(column - 1, row - 1);
        // Colours keep only their low 24 bits, so 0x12345678 is stored as 0x345678.
        if (attr == ATTR_TEXT_COLOR)
            s.text = value & 0xffffff;
        else if (attr == ATTR_TEXT_BGCOLOR)
            s.background = value & 0xffffff;
        else if (attr == ATTR_TEXT_BOLD)
            s.bold = value != 0;
        else if (attr == ATTR_DIMMED)
            s.dimmed = value != 0;
        else
            return UI_ERR_WRONG_KIND;
        m.set_style(column - 1, row - 1, s);
        return UI_OK;
    });
}

int set_table_cell_range_attr(int panel, int control, int first_column, int first_row, int columns,
                              int rows, int attr, int value)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        // The range form takes only text colour, background and bold; ATTR_DIMMED is refused here
        // although set_table_cell_attr accepts it.
        if (attr != ATTR_TEXT_COLOR && attr != ATTR_TEXT_BGCOLOR && attr != ATTR_TEXT_BOLD)
            return UI_ERR_WRONG_KIND;
        // The first cell must exist even when the counts are negative; a negative count runs to
        // the last column or row: with 4 columns, first_column 2 and columns -1 cover 3.
        if (!cell_ok(m, first_column, first_row))
            return UI_ERR_BAD_INDEX;
        if (columns < 0)
            columns = m.columnCount() - first_column + 1;
        if (rows < 0)
            rows = m.rowCount() - first_row + 1;
        // A count of 0 passes this check and leaves the range empty.
        if (first_column - 1 + columns > m.columnCount() || first_row - 1 + rows > m.rowCount())
            return UI_ERR_BAD_INDEX;
        m.set_style_range(first_column - 1, first_row - 1, columns, rows, attr, value);
        return UI_OK;
    });
}

int get_table_cell_attr(int panel, int control, int column, int row, int attr, int& value)
{
    return with_table_cell(panel, control, column, row, [&](TableModel& m) -> int {
        TableModel::CellStyle s = m.style(column - 1, row - 1);
        if (attr == ATTR_TEXT_COLOR)
            value = s.text < 0 ? 0x000000 : s.text;
        else if (attr == ATTR_TEXT_BGCOLOR)
            value = s.background < 0 ? 0xffffff : s.background;
        else if (attr == ATTR_TEXT_BOLD)
            value = s.bold ? 1 : 0;
        else if (attr == ATTR_DIMMED)
            value = s.dimmed ? 1 : 0;
        else
            return UI_ERR_WRONG_KIND;
        return UI_OK;
    });
}

int set_table_row_attr(int panel, int control, int row, int attr, int value)
{
    return with_table_row(panel, control, row, [&](TableModel& m) -> int {
        if (attr != ATTR_HEIGHT)
            return UI_ERR_WRONG_KIND;
        // Heights below 1 become 1, so a value of 0 gives a row 1 pixel high; the height lives
        // only in the view's header, not in the model.
        view_of(panel, control)->verticalHeader()->resizeSection(row - 1, std::max(1, value));
        return UI_OK;
    });
}

int set_table_rows_attr(int panel, int control, const std::vector<int>& rows, int attr, int value)
{
    return with_table(panel, control, [&](TableModel& m) -> int {
        if (attr != ATTR_HEIGHT)
            return UI_ERR_WRONG_KIND;
        // Every row is checked before any is resized, so one bad row in the list leaves all
        // heights as they were.
        for (int row : rows)
            if (row < 1 || row > m.rowCount())
                return UI_ERR_BAD_INDEX;
        // Each resize of a section makes the header recompute every section's position before it
        // repaints; with updates off it only records the size, and the positions follow once.
        QHeaderView* h = view_of(panel, control)->verticalHeader();
        const bool updates = h->updatesEnabled();
        h->setUpdatesEnabled(false);
        const int height = std::max(1, value);
        for (int row : rows)
            h->resizeSection(row - 1, height);
        // Updates go back to their earlier state rather than being forced on; a repaint is asked
        // for only when they were on and some row changed.
        h->setUpdatesEnabled(updates);
        if (updates && !rows.empty()) {
            h->viewport()->update();
            view_of(panel, control)->viewport()->update();
        }
        return UI_OK;
    });
}

int get_table_row_attr(int panel, int control, int row, int attr, int& value)
{
    return with_table_row(panel, control, row, [&](TableModel& m) -> int {
        if (attr != ATTR_HEIGHT)
            return UI_ERR_WRONG_KIND;
        // The height is read from the view's vertical header, where set_table_row_attr and
        // set_table_rows_attr keep it.
        value = view_of(panel, control)->verticalHeader()->sectionSize(row - 1);
        return UI_OK;
    });
}
