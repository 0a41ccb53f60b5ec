// List-box labels with column escapes: "\033pNNc" centres the following text on pixel column
// NN, "\033pNNl" starts it at NN and "\033pNNr" ends it at NN. Text before the first escape
// starts at pixel 0. The label itself is stored and read back unchanged.
#pragma once

#include <string>
#include <vector>

struct ListColumn {
    int pixel = 0;
    char align = 'l';  // 'l', 'c' or 'r'
    std::string text;
};

std::vector<ListColumn> split_list_columns(const std::string& label);
// The texts of the columns, separated by one blank (for searching and plain-text uses).
std::string list_label_plain(const std::string& label);
// The left edge of a column's text that is `text_width` pixels wide.
int list_column_left(const ListColumn& c, int text_width);
