/*
 * Picks a block of carbon-number table rows, one class or all rows, and sums their abundances into
 * a DBE-by-carbon grid with a colour scale. A caller chooses the block with opening_class_block,
 * class_block or all_rows, passes it to build_eye_chart_map, and feeds the map's top to
 * DefineColormap.
 */
#include "formula/eye_chart.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows with a NaN or infinite DBE or abundance are left out of both passes.
bool usable(const EyeChartRow& r) { return std::isfinite(r.dbe) && std::isfinite(r.abundance); }

}  // namespace

EyeChartBlock first_class_block(const std::vector<EyeChartRow>& rows)
{
    if (rows.empty())
        return {};
    return class_block(rows, rows.front().class_text);
}

EyeChartBlock opening_class_block(const std::vector<EyeChartRow>& rows,
                                  const std::vector<std::string>& listed)
{
    for (const std::string& text : listed) {
        if (text.empty())  // a divider row
            continue;
        const EyeChartBlock block = class_block(rows, text);
        if (!block.empty())
            return block;
    }
    return first_class_block(rows);
}

EyeChartBlock class_block(const std::vector<EyeChartRow>& rows, const std::string& class_text)
{
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        if (rows[static_cast<size_t>(i)].class_text != class_text)
            continue;
        int next = i + 1;
        while (next < n && rows[static_cast<size_t>(next)].class_text == class_text)
            ++next;
        // Only the first contiguous run counts; rows of the same class after another class are
        // ignored.
        return {i, next - 1};
    }
    return {};
}

EyeChartBlock all_rows(const std::vector<EyeChartRow>& rows)
{
    // An empty table gives {0, -1}, which is an empty block.
    return {0, static_cast<int>(rows.size()) - 1};
}

EyeChartMap build_eye_chart_map(const std::vector<EyeChartRow>& rows, EyeChartBlock block,
                                int dbe_limit)
{
    EyeChartMap m;
    // The block is clipped to the table, so an oversized block reads no row past the end.
    const int first = std::max(block.first, 0);
    const int last = std::min(block.last, static_cast<int>(rows.size()) - 1);
    double top = 0;
    // The first pass sizes the grid. For DBEs 3.5, 7.0 and 12.2 with a limit of 10, max_dbe is 7.
    for (int i = first; i <= last; ++i) {
        const EyeChartRow& r = rows[static_cast<size_t>(i)];
        if (!usable(r))
            continue;
        m.max_c = std::max(m.max_c, r.carbons);
        const double d = std::floor(r.dbe);
        if (d <= dbe_limit && d > m.max_dbe)
            m.max_dbe = static_cast<int>(d);
        top = std::max(top, r.abundance);
    }
    const size_t columns = static_cast<size_t>(m.max_c) + 1;
    m.cells.assign(static_cast<size_t>(m.max_dbe + 1) * columns, 0.0);
    for (int i = first; i <= last; ++i) {
        const EyeChartRow& r = rows[static_cast<size_t>(i)];
        // Rows with no carbons still count toward top but fill no cell.
        if (!usable(r) || r.carbons <= 0)
            continue;
        const double d = std::floor(r.dbe);
        // A DBE of -0.5 floors to -1 and is dropped, as is any DBE above max_dbe.
        if (d < 0 || d > m.max_dbe)
            continue;
        m.cells[static_cast<size_t>(d) * columns + static_cast<size_t>(r.carbons)] += r.abundance;
    }
    for (double v : m.cells)
        top = std::max(top, v);
    m.top = top > 0 ? top : 1.0;
    return m;
}

void DefineColormap(EyeChartColor* entries, double top)
{
    static constexpr std::array<int, kEyeChartColors> colors = {
        0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0x000080, 0x0000FF, 0x00FFFF,
        0x00FF00, 0x00FF00, 0x008000, 0x008000, 0xFFFF00, 0x808000, 0xFF0000};
    for (int k = 0; k < kEyeChartColors; ++k) {
        // Values are evenly spaced from 0 to 13/14 of top; with top 14 they run 0, 1, ..., 13.
        // `entries` must hold kEyeChartColors items.
        entries[k].value = k * top / kEyeChartColors;
        entries[k].color = colors[static_cast<size_t>(k)];
    }
}
