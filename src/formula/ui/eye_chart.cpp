/*
 * Shows one compound class of the carbon-number table as an intensity map of carbon number against
 * DBE. Rows are read afresh from that table on every opening and every Refresh. The first chart
 * takes the class the Class table lists first; later charts take the class whose button is on, or
 * every row under Everything. The buttons from kFirstChoice to kLastChoice act as one exclusive
 * group, and kClassButtons ties each button to the class text it selects.
 */
#include "formula/ui/eye_chart.h"

#include "formula/eye_chart.h"
#include "formula/formula_state.h"
#include "formula/ui/panel_handles.h"
#include "panels/eyechart.h"
#include "panels/petro.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The class buttons and the class texts they choose. The sulfur-oxygen buttons choose the
// classes the formula search writes, oxygen before sulfur.
constexpr std::pair<int, const char*> kClassButtons[] = {
    {EYECHART_S1, ",S1 "},       {EYECHART_S2, ",S2 "},       {EYECHART_S3, ",S3 "},
    {EYECHART_S4, ",S4 "},       {EYECHART_S5, ",S5 "},       {EYECHART_S6, ",S6 "},
    {EYECHART_O1, ",O1 "},       {EYECHART_O2, ",O2 "},       {EYECHART_O3, ",O3 "},
    {EYECHART_O4, ",O4 "},       {EYECHART_O5, ",O5 "},       {EYECHART_O6, ",O6 "},
    {EYECHART_O7, ",O7 "},       {EYECHART_O8, ",O8 "},       {EYECHART_O9, ",O9 "},
    {EYECHART_SO1, ",O1 S1 "},   {EYECHART_SO2, ",O2 S1 "},   {EYECHART_SO3, ",O3 S1 "},
    {EYECHART_N1, ",N1 "},       {EYECHART_N2, ",N2 "},       {EYECHART_N3, ",N3 "},
    {EYECHART_N1_O1, ",N1 O1 "}, {EYECHART_N1_O2, ",N1 O2 "}, {EYECHART_N1_O3, ",N1 O3 "},
    {EYECHART_N1_S1, ",N1 S1 "}, {EYECHART_HC, ",HC"},        {EYECHART_N1_13C1, ",N1 13C1 "},
};
// The loops in choose and ecpressed_callback set every control id from kFirstChoice to
// kLastChoice, whether or not it appears in kClassButtons.
constexpr int kFirstChoice = EYECHART_ALL;  // 6
constexpr int kLastChoice = 33;

// The carbon-number table's rows as the chart reads them.
std::vector<EyeChartRow> carbon_rows()
{
    std::vector<EyeChartRow> rows;
    // Without the carbon-number page the chart gets no rows.
    if (!loaded(carbon_page))
        return rows;
    std::vector<double> abundance, dbe, carbons;
    std::vector<std::string> classes;
    // Columns 3, 4, 7 and 9 give abundance, DBE, class and carbon number. A failed read of any one
    // column leaves the chart with no rows at all rather than a partial set.
    if (get_table_column_values(carbon_page, CARBONNUM_TABLE, 3, 1, -1, abundance) < 0 ||
        get_table_column_values(carbon_page, CARBONNUM_TABLE, 4, 1, -1, dbe) < 0 ||
        get_table_column_texts(carbon_page, CARBONNUM_TABLE, 7, 1, -1, classes) < 0 ||
        get_table_column_values(carbon_page, CARBONNUM_TABLE, 9, 1, -1, carbons) < 0)
        return rows;
    // Columns of unequal length are cut to the shortest: 120, 120, 118 and 120 values give 118
    // rows.
    const size_t n = std::min({abundance.size(), dbe.size(), classes.size(), carbons.size()});
    rows.resize(n);
    for (size_t i = 0; i < n; ++i) {
        rows[i].abundance = abundance[i];
        rows[i].dbe = dbe[i];
        rows[i].class_text = std::move(classes[i]);
        // The carbon number is truncated to int, so 12.0 reads as 12.
        rows[i].carbons = static_cast<int>(carbons[i]);
    }
    return rows;
}

// The class texts of the Class table, in its order (dividers read as empty texts).
std::vector<std::string> listed_classes()
{
    std::vector<std::string> classes;
    // The read's status is not checked; whatever it filled in is returned.
    if (loaded(class_page))
        get_table_column_texts(class_page, CLASS_TABLE, 1, 1, -1, classes);
    return classes;
}

void print_dbe_limit()
{
    console_printf("globale dbe limit = %i and dbe_limit = %i\n", dbe_limit, dbe_limit);
}

// Draws the map of `block` and shows its figures.
void draw(int panel, const std::vector<EyeChartRow>& rows, EyeChartBlock block)
{
    print_dbe_limit();
    // The map is built against the global dbe_limit, so a change to that limit shows on the next
    // draw.
    const EyeChartMap map = build_eye_chart_map(rows, block, dbe_limit);
    set_ctrl_val(panel, EYECHART_MAXCN, map.max_c);
    set_ctrl_val(panel, EYECHART_MAXDBE, map.max_dbe);
    std::array<EyeChartColor, kEyeChartColors> entries{};
    DefineColormap(entries.data(), map.top);
    std::vector<GraphColorMapItem> colors;
    colors.reserve(entries.size());
    for (const EyeChartColor& e : entries)
        colors.push_back({e.value, e.color});
    // The grid starts at 0 with unit steps and has (max_c + 1) by (max_dbe + 1) cells: max_c 40
    // and max_dbe 15 give 41 by 16 cells. Values above the colour map's top take
    // kEyeChartAboveColor.
    graph_plot_intensity(panel, EYECHART_GRAPH, map.cells.data(), map.max_c + 1, map.max_dbe + 1, 0,
                         1, 0, 1, colors, kEyeChartAboveColor, true);
    // ORIGIN shows the cell at carbon 0, DBE 0.
    set_ctrl_val(panel, EYECHART_ORIGIN, map.at(0, 0));
}

// The button of `class_text` on and every other choice off; none when no button has it.
void choose(int panel, const std::string& class_text)
{
    // Everything is always switched off here, so the opening chart shows a class button rather
    // than Everything.
    for (int c = kFirstChoice; c <= kLastChoice; ++c)
        set_ctrl_val(panel, c, eye_chart_class_text(c) == class_text && c != kFirstChoice ? 1 : 0);
}

}  // namespace

std::string eye_chart_class_text(int control)
{
    // A linear search of the table, in which the first matching id wins.
    for (const auto& [id, text] : kClassButtons)
        if (id == control)
            return text;
    return {};
}

int CallEyePanel_Callback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Each press loads a new chart, and eye_chart_panel then names only the newest one.
    const int panel = load_panel(0, "eyechart.uir", EYECHART);
    if (!loaded(panel))
        return 0;
    eye_chart_panel = panel;
    graph_set_axis_label(panel, EYECHART_GRAPH, GRAPH_X_AXIS, "Carbon Number");
    graph_set_axis_label(panel, EYECHART_GRAPH, GRAPH_Y_AXIS, "DBE");
    graph_set_color_scale_visible(panel, EYECHART_GRAPH, true);
    const std::vector<EyeChartRow> rows = carbon_rows();
    // The class the Class table lists first, which the carbon-number table's order (its
    // isotopologues counted) need not put first.
    const EyeChartBlock block = opening_class_block(rows, listed_classes());
    // block.first indexes rows, so the button chosen is the class of the block's first row.
    choose(panel,
           block.empty() ? std::string() : rows[static_cast<size_t>(block.first)].class_text);
    draw(panel, rows, block);
    display_panel(panel);
    return 0;
}

int Redraw_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel))
        return 0;
    // The old plots are removed first so that the new map is not drawn over the old one.
    graph_delete_all_plots(panel, EYECHART_GRAPH);
    std::string chosen;
    // When more than one class button is on, the last in kClassButtons order wins. With none on,
    // chosen stays empty.
    for (const auto& [id, text] : kClassButtons)
        if (ctrl_int(panel, id))
            chosen = text;
    const std::vector<EyeChartRow> rows = carbon_rows();
    const EyeChartBlock block =
        ctrl_int(panel, EYECHART_ALL) ? all_rows(rows) : class_block(rows, chosen);
    // With Everything on, an empty table still draws, and no message appears.
    if (block.empty() && !ctrl_int(panel, EYECHART_ALL)) {
        MessagePopup("No matching class found.", "Please try a different class.");
        return -1;
    }
    draw(panel, rows, block);
    display_panel(panel);
    return 0;
}

int ecpressed_callback(int panel, int control, int event, void*, int, int)
{
    // Controls outside the choice range are ignored.
    if (event != EVENT_COMMIT || !loaded(panel) || control < kFirstChoice || control > kLastChoice)
        return 0;
    // Pressing the one that is on switches it back on: one choice is always made.
    for (int c = kFirstChoice; c <= kLastChoice; ++c)
        set_ctrl_val(panel, c, c == control ? 1 : 0);
    return 0;
}

int EyeCandy_Callback(int panel, int, int event, void*, int event_data1, int event_data2)
{
    if (event != EVENT_LEFT_DOUBLE_CLICK || !loaded(panel))
        return 0;
    char label[64];
    // The two event data values go into the label as given; snprintf cuts the text at 63
    // characters.
    std::snprintf(label, sizeof label, "Value at %i, %i", event_data1, event_data2);
    set_ctrl_attr(panel, EYECHART_ORIGIN, ATTR_LABEL_TEXT, std::string(label));
    return 0;
}

int EyeChart_Callback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE || !loaded(panel))
        return 0;
    discard_closed_panel(panel, eye_chart_panel);
    // After the discard this close returns 1, where the other callbacks here return 0.
    return 1;
}

void register_eye_chart_callbacks()
{
    register_ctrl_callback("CallEyePanel_Callback", CallEyePanel_Callback);
    register_ctrl_callback("Redraw_callback", Redraw_callback);
    register_ctrl_callback("ecpressed_callback", ecpressed_callback);
    register_ctrl_callback("EyeCandy_Callback", EyeCandy_Callback);
    register_panel_callback("EyeChart_Callback", EyeChart_Callback);
}
