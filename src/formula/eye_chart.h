// The eye chart's intensity map: the relative abundance of one heteroatom class's
// monoisotopic peaks summed over carbon number and DBE, read from the rows of the
// carbon-number table, and its colour scale.
#pragma once

#include <array>
#include <string>
#include <vector>

// The columns of one carbon-number table row the chart reads.
struct EyeChartRow {
    double abundance = 0;    // relative abundance (column 3)
    double dbe = 0;          // column 4
    std::string class_text;  // column 7
    int carbons = 0;         // column 9
};

// Rows first .. last (0-based, inclusive); empty when last < first.
struct EyeChartBlock {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
};

// The block of the first row's class: from the first row to the last row before a row of
// another class. Empty for an empty table.
EyeChartBlock first_class_block(const std::vector<EyeChartRow>& rows);
// The block the chart opens on: that of the first class in `listed` (the Class table's classes,
// in its order) that the rows hold; the first row's class when they hold none of them.
EyeChartBlock opening_class_block(const std::vector<EyeChartRow>& rows,
                                  const std::vector<std::string>& listed);
// The first contiguous block of rows whose class text is `class_text`; empty when none is.
EyeChartBlock class_block(const std::vector<EyeChartRow>& rows, const std::string& class_text);
// Every row.
EyeChartBlock all_rows(const std::vector<EyeChartRow>& rows);

// (max_dbe + 1) rows of (max_c + 1) cells, row-major by DBE; cell (d, c) sums the abundances of
// the block's rows whose carbon count is c (above 0) and whose DBE rounded down is d (0 ..
// max_dbe). max_c is the block's largest carbon count, max_dbe its largest DBE rounded down
// that does not exceed `dbe_limit`, both at least 0. Rows whose DBE or abundance is not a
// finite number take no part, in the maxima either. `top` is the largest of the rows'
// abundances and the cells, 1 when that is not above 0.
struct EyeChartMap {
    int max_c = 0;
    int max_dbe = 0;
    std::vector<double> cells;
    double top = 1;
    double at(int dbe, int carbons) const
    {
        return cells[static_cast<size_t>(dbe) * static_cast<size_t>(max_c + 1) +
                     static_cast<size_t>(carbons)];
    }
};
EyeChartMap build_eye_chart_map(const std::vector<EyeChartRow>& rows, EyeChartBlock block,
                                int dbe_limit);

// One entry of the colour scale: cells of this value get this colour (0xRRGGBB); between two
// entries the colours are interpolated.
struct EyeChartColor {
    double value = 0;
    int color = 0;
};
inline constexpr int kEyeChartColors = 14;
// Cells above the last entry.
inline constexpr int kEyeChartAboveColor = 0x800000;
// Entry k has the value k x top / 14, from white through greys, black, blues, greens and
// yellow to red.
void DefineColormap(EyeChartColor* entries, double top);
