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

// Where each column's text may be drawn, given the texts' widths in pixels: columns whose
// natural extents do not collide keep them; where two collide, the boundary is halfway between
// their anchors (just before the next anchor when the next column is left-aligned). The last
// column reaches to `width` or its own end.
struct ListCell {
    int left = 0;
    int right = 0;
};
std::vector<ListCell> list_column_cells(const std::vector<ListColumn>& columns,
                                        const std::vector<int>& text_widths, int width);
