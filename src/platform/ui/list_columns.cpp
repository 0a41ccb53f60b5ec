/*
 * Parses the column escapes of list-box labels and turns them into pixel positions.
 * split_list_columns is the parser; list_label_plain joins its texts. list_column_left and
 * list_column_cells take parsed columns and measured text widths and work out where each text is
 * drawn.
 */
#include "platform/ui/list_columns.h"

#include <algorithm>

std::vector<ListColumn> split_list_columns(const std::string& label)
{
    // Starts with a left-aligned column at pixel 0 for text before the first escape.
    std::vector<ListColumn> out(1);
    size_t i = 0;
    while (i < label.size()) {
        if (label[i] == '\033' && i + 1 < label.size() && label[i + 1] == 'p') {
            size_t j = i + 2;
            int pixel = 0;
            size_t digits = 0;
            // At most six digits are read; with a seventh, the next character is a digit rather
            // than an alignment letter, so the escape stays as text.
            while (j < label.size() && label[j] >= '0' && label[j] <= '9' && digits < 6) {
                pixel = pixel * 10 + (label[j] - '0');
                ++j;
                ++digits;
            }
            if (digits > 0 && j < label.size() &&
                (label[j] == 'l' || label[j] == 'c' || label[j] == 'r')) {
                // An empty leading column is dropped, so "\033p10lA" gives a single column at
                // pixel 10.
                if (out.size() == 1 && out[0].text.empty())
                    out.clear();
                out.push_back(ListColumn{pixel, label[j], {}});
                i = j + 1;
                continue;
            }
        }
        // Characters of an escape that did not parse are kept as literal text, one by one.
        out.back().text += label[i];
        ++i;
    }
    return out;
}

std::string list_label_plain(const std::string& label)
{
    std::string out;
    for (const auto& c : split_list_columns(label)) {
        // Empty columns add no separator, so no double blanks appear.
        if (c.text.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += c.text;
    }
    return out;
}

int list_column_left(const ListColumn& c, int text_width)
{
    switch (c.align) {
    // Centred at pixel 100 with a width of 40 gives a left edge of 80.
    case 'c': return c.pixel - text_width / 2;
    case 'r': return c.pixel - text_width;
    default: return c.pixel;
    }
}

std::vector<ListCell> list_column_cells(const std::vector<ListColumn>& columns,
                                        const std::vector<int>& text_widths, int width)
{
    constexpr int gap = 4;
    const size_t n = columns.size();
    std::vector<int> left(n), right(n);
    for (size_t k = 0; k < n; ++k) {
        const int w = k < text_widths.size() ? text_widths[k] : 0;
        left[k] = list_column_left(columns[k], w);
        right[k] = left[k] + w;
    }
    std::vector<ListCell> cells(n);
    int from = 0;
    for (size_t k = 0; k < n; ++k) {
        int to = std::max(width, right[k]);
        if (k + 1 < n) {
            const ListColumn& next = columns[k + 1];
            // Example: 'l' columns at 10 and 100 with widths 50 and 30. Since 60 + 4 <= 100, the
            // boundary is 80, the cell is [0, 78] and the next cell starts at 82.
            const int boundary = right[k] + gap <= left[k + 1] ? (right[k] + left[k + 1]) / 2
                                 : next.align == 'l'           ? next.pixel - gap / 2
                                                     : (columns[k].pixel + next.pixel) / 2;
            to = boundary - gap / 2;
        }
        // If the boundary falls before `from`, the cell shrinks to zero width rather than turning
        // negative.
        cells[k] = ListCell{from, std::max(from, to)};
        from = std::max(from, to) + gap;
    }
    return cells;
}
