#include "deconv/ui/charge_deconv_menu.h"

#include "datafiles/conversions.h"
#include "deconv/charge_deconvolution.h"
#include "deconv/deconv_state.h"
#include "deconv/region_charge.h"
#include "deconv/ui/deconvolved_viewer.h"
#include "deconv/ui/region_menu.h"
#include "panels/deconv.h"
#include "panels/plotting.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"
#include "platform/ui/callbacks.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <chrono>
#include <string>

namespace {

// How often a run lets the interface catch up, at most.
constexpr auto kEventPeriod = std::chrono::milliseconds(10);
// The pause between looks at OPTIONS while the run waits for its OK.
constexpr double kOptionsPoll = 0.01;

bool has_mz(const ScanParams& s)
{
    return s.domain != domain_transient && s.domain != domain_chromatogram;
}

bool visible(int panel)
{
    int v = 0;
    return is_panel_handle(panel) && get_panel_attr(panel, ATTR_VISIBLE, v) >= 0 && v != 0;
}

// OPTIONS as a popup; returns once its OK (or close box) has hidden it.
void wait_for_options()
{
    const int options = options_panel_handle();
    if (options <= 0)
        return;
    install_popup(options);
    while (visible(options)) {
        ProcessSystemEvents();
        Delay(kOptionsPoll);
    }
    if (is_panel_handle(options))
        remove_popup(options);
}

}  // namespace

int transform_panel_handle() { return panel_handle("deconv.uir", TRANSFORM); }

double transform_sn_factor()
{
    const int panel = registered_panel("deconv.uir", TRANSFORM);
    double v = kDefaultSnFactor;
    if (panel > 0 && is_panel_handle(panel))
        get_ctrl_val(panel, TRANSFORM_THRESHOLD, v);
    return v;
}

void PlotSpectrumDeconvCallback(int, int item, void*, int panel)
{
    ChargeDeconvOptions options;
    switch (item) {
    case PLOTMENU_SPECTRUM_DECONV_LOWZ: options.method = ChargeMethod::low; break;
    case PLOTMENU_SPECTRUM_DECONV_HIGHZ: options.method = ChargeMethod::high; break;
    case PLOTMENU_SPECTRUM_DECONV_MIXED: options.method = ChargeMethod::mixed; break;
    default: return;
    }
    // The spectrum of the window whose menu was used.
    int entry = entry_of_panel(panel);
    if (entry < 0 && current_record())
        entry = active_panel;
    if (!record_in_use(entry))
        return;
    if (!has_mz(panels[entry].spectrum)) {
        MessagePopup("Operator Error",
                     "Not in Mass/Frequency Domain\n Charge Determination Not Allowed");
        return;
    }
    LongRun guard(kChargeDeconvolutionRunName, entry);
    if (!guard) {
        show_long_run_busy();
        return;
    }
    if (options.method == ChargeMethod::high) {
        wait_for_options();
        options.max_mass_kda = region_max_mass();
    }
    options.accuracy_ppm = region_mass_accuracy();
    options.sn_factor = transform_sn_factor();

    // The run works on this entry to its end, whichever window is clicked meanwhile; the guard
    // keeps it from being closed, processed, zeroed or recalibrated.
    const DataRecord& rec = panels[entry];
    const int window = rec.graph_panel;
    // The labels go to the views whose x axis is m/z.
    const bool labels = window_shows_mz(rec);
    SpectrumRegion region = region_of(rec);
    if (const std::string refusal = region_refusal(region); !refusal.empty()) {
        MessagePopup("Deconvolute", refusal);
        return;
    }

    ChargeDeconvResult result;
    {
        WaitCursor wait;
        auto next_events = std::chrono::steady_clock::time_point{};
        ChargeDeconvHooks hooks;
        hooks.each_rank = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now < next_events)
                return;
            ProcessSystemEvents();
            next_events = std::chrono::steady_clock::now() + kEventPeriod;
        };
        hooks.accepted = [&](const EnvelopeLabel& l) {
            if (!labels || !is_panel_handle(window))
                return;
            // The label font of the spectrum windows: the graph's default one.
            graph_plot_text(window, PLOTPANEL_GRAPH, l.mz, l.y, charge_label(l.mz, l.charge),
                            GraphFont{}, kBlue, GRAPH_TRANSPARENT);
        };
        result = charge_deconvolution(region, options, hooks);
    }
    // A run that accepts nothing leaves an empty viewer, and one whose masses may exceed the
    // limit a wrong one: the reason is a line for the user.
    const std::string summary = deconvolution_summary(result, options);
    if (result.labels.empty() || result.beyond_limit > 0)
        console_notice(summary + "\n");
    else
        console_print(summary + "\n");
    move_region_to_screen_view(region);
    display_mass_domain(std::move(result.masses), std::move(result.heights));
    // The window goes when its spectrum is closed.
    deconvolved_view.source = &panels[entry].spectrum;
}

void PlotSpectrumDeconOptionCallback(int, int, void*, int)
{
    const int panel = transform_panel_handle();
    if (panel > 0)
        install_popup(panel);
}

void register_charge_deconv_callbacks()
{
    register_menu_callback("PlotSpectrumDeconvCallback", PlotSpectrumDeconvCallback);
    register_menu_callback("PlotSpectrumDeconOptionCallback", PlotSpectrumDeconOptionCallback);
    register_deconvolved_viewer_callbacks();
}
