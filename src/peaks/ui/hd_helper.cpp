/*
 * Shows a helper panel that lists rows built from the current spectrum's hidden peak values,
 * together with a computed centre, and deletes checked rows from every peak list at once. HDHelp
 * always discards any earlier helper and builds a new one. HDHelp_Delete removes each checked row
 * at the same index from the helper, the hidden lists, the visible list and the spectrum's peaks,
 * then rebuilds the helper with the new count. The panel handles hdhelper_panel, peak_values_panel
 * and peaklist2_panel are shared globals, and a row index is taken to mean the same peak in every
 * list.
 */
#include "peaks/ui/hd_helper.h"

#include "panels/dadereri.h"
#include "peaks/peak_labels.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The hidden lists that lose an item together on each deletion, so one index keeps naming one
// peak.
constexpr int kValueLists[] = {PEAKLIST_NUMBER,    PEAKLIST_CENTROID, PEAKLIST_FREQUENCY,
                               PEAKLIST_ABUNDANCE, PEAKLIST_SN,       PEAKLIST_SCALED_ABUNDANCE,
                               PEAKLIST_FWHM};

// Gives 1.0 when the ANALYZE panel is not registered or its scale cannot be read.
double analyze_scale()
{
    double scale = 1.0;
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    if (analyze <= 0 || get_ctrl_val(analyze, ANALYZE_SCALE, scale) < 0)
        return 1.0;
    return scale;
}

// The handle is reset to 0 even when the panel was not loaded.
void discard_helper()
{
    if (loaded(hdhelper_panel))
        discard_panel(hdhelper_panel);
    hdhelper_panel = 0;
}

// The peak numbers of the hidden list count 1, 2, ... again after a deletion.
void renumber_hidden(int hidden)
{
    int n = 0;
    get_num_list_items(hidden, PEAKLIST_NUMBER, n);
    for (int i = 0; i < n; ++i)
        replace_list_item(hidden, PEAKLIST_NUMBER, i, std::to_string(i + 1),
                          static_cast<double>(i + 1));
}

}  // namespace

// count limits how many hidden rows are shown; a negative count shows none. Without a spectrum the
// abundance reference falls back to 1.0 and the list stays empty.
int HDHelp(int count)
{
    const PeakCurrentSpectrum current =
        peak_panel_hooks().current ? peak_panel_hooks().current() : PeakCurrentSpectrum{};
    const double y_ref =
        abundance_reference(peak_list_base_height, current.spectrum ? current.y_max : 1.0);
    discard_helper();
    const int panel = load_panel(0, "dadereri.uir", HDHELPER);
    if (panel <= 0)
        return 0;
    hdhelper_panel = panel;
    std::vector<HDRow> rows;
    if (current.spectrum && loaded(peak_values_panel)) {
        std::vector<HiddenPeakValues> values = read_hidden_peak_values(peak_values_panel);
        values.resize(std::min(values.size(), static_cast<size_t>(std::max(count, 0))));
        rows = hd_rows(values, *current.spectrum, y_ref, analyze_scale());
    }
    for (const HDRow& r : rows)
        insert_list_item(panel, HDHELPER_NUMBER, -1, hd_row_text(r), 0.0);
    const std::optional<double> centre = hd_centre(rows);
    char text[64] = "";
    // With no centre the field is set to empty text.
    if (centre)
        std::snprintf(text, sizeof text, "%.4f", *centre);
    set_ctrl_val(panel, HDHELPER_CENTER, std::string(text));
    display_panel(panel);
    return 0;
}

int HDHelp_Delete(int panel)
{
    ScanParams* spectrum =
        peak_panel_hooks().current ? peak_panel_hooks().current().spectrum : nullptr;
    if (!spectrum || !require_peak_list_spectrum(spectrum))
        return 0;
    int n = 0;
    get_num_list_items(panel, HDHELPER_NUMBER, n);
    const int hidden = loaded(peak_values_panel) ? peak_values_panel : 0;
    const int visible = loaded(peaklist2_panel) ? peaklist2_panel : 0;
    int i = 0;
    bool deleted = false;
    // After a deletion i is not advanced, because the next item moves down into slot i. For
    // example, with rows 0 to 3 and rows 1 and 2 checked, row 1 goes, the old row 2 moves to 1 and
    // goes too, leaving n at 2.
    while (i < n) {
        int checked = 0;
        is_list_item_checked(panel, HDHELPER_NUMBER, i, checked);
        if (!checked) {
            ++i;
            continue;
        }
        // The peak count drops by one for each deleted row and never goes below 0.
        spectrum->peak_count = std::max(spectrum->peak_count - 1, 0);
        delete_list_item(panel, HDHELPER_NUMBER, i, 1);
        if (hidden > 0)
            for (int list : kValueLists)
                delete_list_item(hidden, list, i, 1);
        // The visible row goes too, so the check marks of the others stay on their peaks.
        if (visible > 0)
            delete_list_item(visible, PEAKLIST2_NUMBER, i, 1);
        // A spectrum peak is erased only when the index lies inside its peak vector.
        if (i < static_cast<int>(spectrum->peaks.size()))
            spectrum->peaks.erase(spectrum->peaks.begin() + i);
        --n;
        deleted = true;
    }
    // The shortened list is still this spectrum's: the commands of the peak list must accept it.
    if (deleted)
        set_peak_list_source(spectrum);
    if (hidden > 0)
        renumber_hidden(hidden);
    // The helper is rebuilt for the rows that remain, and then the visible list is refreshed.
    HDHelp(n);
    if (visible > 0)
        Update_Peaklist2(visible);
    return 0;
}

int HDHelpCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case HDHELPER_CLOSE: discard_helper(); return 0;
    case HDHELPER_DELETE: HDHelp_Delete(panel); return 0;
    // Save uses the visible peak list's own save command, and only when that list is loaded.
    case HDHELPER_SAVE:
        if (loaded(peaklist2_panel))
            PeakList2Callback(peaklist2_panel, PEAKLIST2_SAVE, EVENT_COMMIT, nullptr, 0, 0);
        return 0;
    default: return 0;
    }
}

// The handle is cleared before the panel is discarded, so HDHelp never discards it a second time.
// Closing also refreshes the visible peak list.
int HDPanelCallback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    if (panel == hdhelper_panel)
        hdhelper_panel = 0;
    if (loaded(panel))
        discard_panel(panel);
    if (loaded(peaklist2_panel))
        Update_Peaklist2(peaklist2_panel);
    return 1;
}

void register_hd_helper_callbacks()
{
    register_ctrl_callback("HDHelpCallback", HDHelpCallback);
    register_panel_callback("HDPanelCallback", HDPanelCallback);
}
