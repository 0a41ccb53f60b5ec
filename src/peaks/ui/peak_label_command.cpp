/*
 * Puts the m/z and abundance of each checked peak of the visible list as a text on the current
 * spectrum's graph. LabelPeaks first needs a live graph shown on an m/z axis, then collects the
 * checked rows. For each one it reads the centroid and scaled abundance from the hidden value
 * lists at the same index, and peak_label turns them into the text and its position. The y axis is
 * raised when a label would reach its top, and texts already stored at that point are skipped.
 * Each plotted text goes into the text list, whose panel opens at the end.
 */
#include "peaks/ui/peak_label_command.h"

#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "peaks/peak_labels.h"
#include "peaks/peaks_state.h"
#include "platform/base/colours.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/annotations.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <string>
#include <vector>

namespace {

// The font of the labels: the preference rings' items (the Graph page of the preferences).
GraphFont label_font()
{
    GraphFont font;
    font.face = "Arial";
    font.point_size = 14;
    // Without the preferences' Graph page the labels keep Arial at 14 points.
    const int page = panel_handle("dadereri.uir", GRAPH);
    if (page <= 0)
        return font;
    std::string label;
    if (get_list_label(page, GRAPH_FONTLIST, shell_settings.pref.textfont, label) >= 0 &&
        !label.empty())
        font.face = label;
    if (get_list_label(page, GRAPH_SIZE, shell_settings.pref.textsize, label) >= 0) {
        // A size label whose leading number is not positive leaves 14 points in place.
        const int size = static_cast<int>(leading_number(label));
        if (size > 0)
            font.point_size = size;
    }
    return font;
}

bool shows_mz(int axis_mode)
{
    return axis_mode == AXIS_MASS || axis_mode == AXIS_PEAKS || axis_mode == AXIS_EXPLICIT_MASS;
}

}  // namespace

void LabelPeaks(int count)
{
    DataRecord* rec = current_record();
    if (!rec || rec->graph_panel <= 0 || !is_panel_handle(rec->graph_panel))
        return;
    // The labels sit at the peaks' m/z: on another axis they would land anywhere.
    if (!shows_mz(rec->axis_mode)) {
        MessagePopup("Label Peaks", "Peaks are labelled on an m/z axis: show the graph in m/z "
                                    "first.");
        return;
    }
    const int visible = peaklist2_panel;
    const int hidden = peak_values_panel;
    if (visible <= 0 || hidden <= 0 || !is_panel_handle(visible) || !is_panel_handle(hidden))
        return;
    const int graph = rec->graph_panel;
    double y_lo = 0, y_hi = 0;
    graph_get_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, y_lo, y_hi);

    std::vector<int> checked;
    for (int i = 0; i < count; ++i) {
        int on = 0;
        // Row i of the visible list and row i of the hidden value lists describe the same peak, so
        // the checked indices are used on both.
        if (is_list_item_checked(visible, PEAKLIST2_NUMBER, i, on) >= 0 && on)
            checked.push_back(i);
    }
    if (checked.empty())
        return;

    const GraphFont font = label_font();
    for (int i : checked) {
        std::string mz_label, abundance_label;
        if (get_list_label(hidden, PEAKLIST_CENTROID, i, mz_label) < 0 ||
            get_list_label(hidden, PEAKLIST_SCALED_ABUNDANCE, i, abundance_label) < 0)
            continue;
        const PeakLabel label =
            peak_label(leading_number(mz_label), leading_number(abundance_label),
                       shell_settings.pref.peakmz, shell_settings.pref.peakabun);
        // Worked example: y_hi 100 and a label at y 105 give a new top of 125, so the text is not
        // cut off; later labels compare against the raised top.
        if (label.y >= y_hi) {
            y_hi = label.y + 20;
            graph_set_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, y_lo, y_hi);
        }
        // Running Label again on the same peaks skips them instead of stacking a second text.
        if (annotation_stored(label.x, label.y))
            continue;
        // A full table has been reported once; the remaining peaks stay unlabelled.
        if (plot_annotation(label.text, label.x, label.y, font, kBlack) <= 0)
            break;
        insertItemTextList(label.text, label.x, label.y);
    }
    openTextListPanel();
}
