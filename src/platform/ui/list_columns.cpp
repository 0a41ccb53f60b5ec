#include "platform/ui/list_columns.h"

std::vector<ListColumn> split_list_columns(const std::string& label)
{
    std::vector<ListColumn> out(1);
    size_t i = 0;
    while (i < label.size()) {
        if (label[i] == '\033' && i + 1 < label.size() && label[i + 1] == 'p') {
            size_t j = i + 2;
            int pixel = 0;
            size_t digits = 0;
            while (j < label.size() && label[j] >= '0' && label[j] <= '9' && digits < 6) {
                pixel = pixel * 10 + (label[j] - '0');
                ++j;
                ++digits;
            }
            if (digits > 0 && j < label.size() &&
                (label[j] == 'l' || label[j] == 'c' || label[j] == 'r')) {
                if (out.size() == 1 && out[0].text.empty())
                    out.clear();
                out.push_back(ListColumn{pixel, label[j], {}});
                i = j + 1;
                continue;
            }
        }
        out.back().text += label[i];
        ++i;
    }
    return out;
}

std::string list_label_plain(const std::string& label)
{
    std::string out;
    for (const auto& c : split_list_columns(label)) {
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
    case 'c': return c.pixel - text_width / 2;
    case 'r': return c.pixel - text_width;
    default: return c.pixel;
    }
}
