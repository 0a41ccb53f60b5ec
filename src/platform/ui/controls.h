// Controls of a loaded panel, addressed by (panel handle, control number of the resource file).
// UI thread only, like every panel call.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>
#include <vector>

// Values. Numerics take numbers (clamped to their range), string controls, text messages and
// text boxes take text (a text box's value is its whole text), check boxes and toggles 0/1,
// colour numerics 0xRRGGBB, progress indicators a number, rings and list boxes the value of the
// item to select (get: the selected item's value), tab controls the page index.
int set_ctrl_val(int panel, int control, int value);
int set_ctrl_val(int panel, int control, double value);
int set_ctrl_val(int panel, int control, const std::string& value);
int set_ctrl_val(int panel, int control, const char* value);
int get_ctrl_val(int panel, int control, int& value);
int get_ctrl_val(int panel, int control, double& value);
int get_ctrl_val(int panel, int control, std::string& value);
// Short forms for reading; 0 / empty on a bad handle.
int ctrl_int(int panel, int control);
double ctrl_double(int panel, int control);
std::string ctrl_string(int panel, int control);

int set_ctrl_attr(int panel, int control, int attr, int value);
int set_ctrl_attr(int panel, int control, int attr, double value);
int set_ctrl_attr(int panel, int control, int attr, const std::string& value);
int set_ctrl_attr(int panel, int control, int attr, const char* value);
int get_ctrl_attr(int panel, int control, int attr, int& value);
int get_ctrl_attr(int panel, int control, int attr, double& value);
int get_ctrl_attr(int panel, int control, int attr, std::string& value);

// Text boxes: append text (a line end is not added).
int append_text_box(int panel, int control, const std::string& text);

// Rings and list boxes. Indexes start at 0; index -1 appends. An item without a value has its
// index as its value. Labels of list boxes may hold column escapes ("\033p30c" centres the
// following text on pixel column 30, "\033p30l" starts it there, "\033p30r" ends it there);
// they are drawn as columns and read back unchanged.
int insert_list_item(int panel, int control, int index, const std::string& label);
int insert_list_item(int panel, int control, int index, const std::string& label, double value);
int insert_list_item(int panel, int control, int index, const std::string& label,
                     const std::string& value);
// Inserts labels[0..n), in that order, from `index` on (-1: append) in one call; item i takes
// values[i] (`values` empty: no values). Far cheaper than n single inserts for long lists.
int insert_list_items(int panel, int control, int index, const std::vector<std::string>& labels,
                      const std::vector<double>& values);
int replace_list_item(int panel, int control, int index, const std::string& label, double value);
int replace_list_item(int panel, int control, int index, const std::string& label,
                      const std::string& value);
// Deletes `count` items from `index` (count -1: to the end).
int delete_list_item(int panel, int control, int index, int count);
int clear_list(int panel, int control);
int get_num_list_items(int panel, int control, int& count);
int get_list_label(int panel, int control, int index, std::string& label);
int set_list_label(int panel, int control, int index, const std::string& label);
int get_list_value(int panel, int control, int index, double& value);
int get_list_value(int panel, int control, int index, int& value);
int get_list_value(int panel, int control, int index, std::string& value);
// The index of the first item with this value, or UI_ERR_BAD_VALUE.
int get_index_from_value(int panel, int control, double value, int& index);
// The selected (highlighted) item; -1 when the list is empty.
int get_ctrl_index(int panel, int control, int& index);
int set_ctrl_index(int panel, int control, int index);
// Check marks of list boxes in check mode.
int check_list_item(int panel, int control, int index, int checked);
int is_list_item_checked(int panel, int control, int index, int& checked);
int get_num_checked_items(int panel, int control, int& count);
// The item under a point given in the control's coordinates (as right-click events report
// them: top, then left); -1 when the point is below the last item.
int get_list_index_at(int panel, int control, int top, int left, int& index);

// Tables. Rows and columns start at 1. Cells of "double" and "int" columns hold numbers,
// cells of "string" columns text; a cell never written reads as 0 or empty.
int insert_table_rows(int panel, int control, int before_row /* -1: append */, int count);
int delete_table_rows(int panel, int control, int first_row, int count /* -1: to the end */);
int get_num_table_rows(int panel, int control, int& rows);
int get_num_table_columns(int panel, int control, int& columns);
int set_table_cell_val(int panel, int control, int column, int row, double value);
int set_table_cell_val(int panel, int control, int column, int row, int value);
int set_table_cell_val(int panel, int control, int column, int row, const std::string& value);
int get_table_cell_val(int panel, int control, int column, int row, double& value);
int get_table_cell_val(int panel, int control, int column, int row, int& value);
int get_table_cell_val(int panel, int control, int column, int row, std::string& value);
// Writes values[0..n) into rows first_row.. of one column, adding rows when the table is short.
int set_table_column_values(int panel, int control, int column, int first_row,
                            const std::vector<double>& values);
// Reads `count` rows (count -1: to the end) of one column.
int get_table_column_values(int panel, int control, int column, int first_row, int count,
                            std::vector<double>& values);
// The same two for "string" columns.
int set_table_column_texts(int panel, int control, int column, int first_row,
                           const std::vector<std::string>& texts);
int get_table_column_texts(int panel, int control, int column, int first_row, int count,
                           std::vector<std::string>& texts);
// ATTR_PRECISION, ATTR_LABEL_TEXT, ATTR_WIDTH, ATTR_CTRL_MODE of one column.
int set_table_column_attr(int panel, int control, int column, int attr, int value);
int set_table_column_attr(int panel, int control, int column, int attr, const std::string& value);
int get_table_column_attr(int panel, int control, int column, int attr, int& value);
// Looks of one cell: ATTR_TEXT_COLOR and ATTR_TEXT_BGCOLOR (0xRRGGBB), ATTR_TEXT_BOLD and
// ATTR_DIMMED (0/1).
int set_table_cell_attr(int panel, int control, int column, int row, int attr, int value);
int get_table_cell_attr(int panel, int control, int column, int row, int attr, int& value);
// The same for every cell of `columns` columns by `rows` rows from (first_column, first_row)
// (-1: to the last column or row), in one call.
int set_table_cell_range_attr(int panel, int control, int first_column, int first_row, int columns,
                              int rows, int attr, int value);
// ATTR_HEIGHT of one row, in pixels.
int set_table_row_attr(int panel, int control, int row, int attr, int value);
// ATTR_HEIGHT of every row in `rows`, in one call (row by row, each height moves every row
// below it again: thousands of rows take long).
int set_table_rows_attr(int panel, int control, const std::vector<int>& rows, int attr, int value);
int get_table_row_attr(int panel, int control, int row, int attr, int& value);
// The active cell (row 0 / column 0 when the table has none).
int get_active_table_cell(int panel, int control, int& row, int& column);
int set_active_table_cell(int panel, int control, int row, int column);
// Sorts rows first_row..first_row+count-1 (count -1: to the end) by one column, rows kept whole.
int sort_table_rows(int panel, int control, int key_column, int first_row, int count,
                    bool ascending);

// Tab controls: the panel handle of page `index`, and the page count.
int get_panel_handle_from_tab_page(int panel, int control, int index, int& page_panel);
// Removes `count` pages from `index` on (count -1: to the end) and discards their panels; the
// pages after them move up. No EVENT_ACTIVE_TAB_CHANGE is sent for the move.
int delete_tab_page(int panel, int control, int index, int count);

int install_ctrl_callback(int panel, int control, CtrlCallbackPtr fn, void* callback_data);
int set_ctrl_callback_data(int panel, int control, void* callback_data);
// Delivers `event` to the control's callback as if the user caused it; returns the callback's
// result (1 swallows the event), 0 when the control has no callback, or a negative UiStatus.
int call_ctrl_callback(int panel, int control, int event, int data1, int data2);
// Gives the keyboard focus to a control.
int set_active_ctrl(int panel, int control);
