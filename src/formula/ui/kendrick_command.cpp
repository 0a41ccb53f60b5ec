/*
 * Runs the Kendrick analysis for a calling panel. It reads the petroleum mode and m/z precision
 * from their panels and the grouping tolerance and abundance limits from the calling panel. It
 * then rebuilds the odd and even Kendrick lists from the hidden peak values, with display hooks
 * run before and after. kendrick_source remembers the spectrum analysed until
 * release_kendrick_source forgets it.
 */
#include "formula/ui/kendrick_command.h"

#include "formula/formula_state.h"
#include "formula/ui/panel_handles.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

namespace {

double control_value(int panel, int control, double fallback)
{
    double value = fallback;
    // A failed read gives the fallback, not whatever get_ctrl_val left in value.
    return get_ctrl_val(panel, control, value) < 0 ? fallback : value;
}

// The largest intensity of the current spectrum; without one, the batches' reference.
double reference_maximum()
{
    // Only indices inside the spectrum slots are read; any other active_panel falls back to
    // default_max.
    if (active_panel >= 0 && active_panel < kSpectrumSlots)
        return panels[active_panel].y_max;
    return default_max;
}

}  // namespace

KendrickDisplayHooks& kendrick_display_hooks()
{
    // One shared set of hooks; KendrickCalculate skips any hook that is unset.
    static KendrickDisplayHooks hooks;
    return hooks;
}

KendrickGrouping kendrick_grouping_for_panel(int calling_panel)
{
    KendrickGrouping g;
    int ppm = 0, high = 0, low = 0;
    if (loaded(calling_panel) && calling_panel == peaklist2_panel) {
        ppm = PEAKLIST2_KENFIT;
        high = PEAKLIST2_ABUNHI;
        low = PEAKLIST2_ABUNLO;
    } else if (loaded(calling_panel) &&
               calling_panel == registered_panel("dadereri.uir", CALIBRATE)) {
        ppm = CALIBRATE_KENFIT;
        high = CALIBRATE_ABUNHI;
        low = CALIBRATE_ABUNLO;
    } else {
        return g;
    }
    g.ppm = control_value(calling_panel, ppm, 1.0);
    // Percent on the panel, a fraction here: 50 becomes 0.5. Panels other than the peak list and
    // CALIBRATE keep KendrickGrouping's defaults.
    g.abund_high = control_value(calling_panel, high, 50.0) / 100.0;
    g.abund_low = control_value(calling_panel, low, 50.0) / 100.0;
    return g;
}

int KendrickCalculate(int peakCount, ScanParams* spectrum, int show, int callingPanel)
{
    const WaitCursor wait;
    if (loaded(parent_panel))
        get_ctrl_val(parent_panel, PARENT_PETRO, petro_mode);
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    if (loaded(analyze))
        get_ctrl_val(analyze, ANALYZE_PRECISION, kendrick_mz_decimals);
    const KendrickGrouping grouping = kendrick_grouping_for_panel(callingPanel);
    kendrick_source = spectrum;
    // The groups of the last pass index the lists about to be rebuilt.
    kendrick_groups.clear();
    const double reference = reference_maximum();

    if (const auto& prepare = kendrick_display_hooks().prepare)
        prepare();
    const std::vector<HiddenPeakValues> rows = loaded(peak_values_panel)
                                                   ? read_hidden_peak_values(peak_values_panel)
                                                   : std::vector<HiddenPeakValues>{};
    const ScanParams no_spectrum;
    // Without a spectrum a default ScanParams is passed; on failure the fill hook is skipped.
    const int status = kendrick_calculate(rows, peakCount, spectrum ? *spectrum : no_spectrum,
                                          reference, grouping, odd_kendrick, even_kendrick);
    if (status < 0)
        return -1;
    if (const auto& fill = kendrick_display_hooks().fill)
        fill(show);
    return 0;
}

void release_kendrick_source(const void* spectrum)
{
    // Only the spectrum being analysed clears the source; null or any other spectrum is ignored.
    if (spectrum && spectrum == kendrick_source)
        kendrick_source = nullptr;
}

int PetroCheckCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    int checked = 0;
    get_ctrl_val(panel, control, checked);
    // PTEXT is visible exactly while the checkbox is on.
    set_ctrl_attr(panel, PARENT_PTEXT, ATTR_VISIBLE, checked ? 1 : 0);
    return 0;
}

void register_formula_callbacks()
{
    register_ctrl_callback("PetroCheckCallback", PetroCheckCallback);
}
