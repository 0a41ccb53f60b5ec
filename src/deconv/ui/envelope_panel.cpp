/*
 * Connects the spectrum-properties panel to the envelope calculations. read_envelope_options
 * collects the panel's settings, and the two wrapper functions pass them with the active spectrum
 * to the core calculations in envelope_fit. draw_fitted_envelope then clears the chosen graph,
 * plots the measured spectrum between the trace bounds as a line, and overlays the fitted isotope
 * peaks from the shared fitted_envelope as scatter points. spec_props_settings_valid guards the
 * panel's OK against an isotopic mixture without a positive ratio.
 */
#include "deconv/ui/envelope_panel.h"

#include "datafiles/conversions.h"
#include "deconv/deconv_state.h"
#include "deconv/ui/deconv_panels.h"
#include "panels/thrashpanels.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The unnamed Isotopic Mixture switch of the spectrum-properties panel.
constexpr int kMixtureSwitch = 2;
// Colours are RGB hex values, passed straight to graph_plot_xy.
constexpr int kTraceColour = 0xFF0000;
constexpr int kFirstIsotopeColour = 0x000000;
constexpr int kIsotopeColour = 0x008000;

}  // namespace

EnvelopeOptions read_envelope_options()
{
    const int panel = spec_props_panel_handle();
    EnvelopeOptions o;
    // OFFSET is zeroed before it is read back, so the returned offset is always 0 whatever the
    // user had typed.
    set_ctrl_val(panel, SPEC_PROPS_OFFSET, 0);
    get_ctrl_val(panel, SPEC_PROPS_ANALYTE, o.analyte);
    get_ctrl_val(panel, kMixtureSwitch, o.mixture);
    get_ctrl_val(panel, SPEC_PROPS_OFFSET, o.offset);
    get_ctrl_val(panel, SPEC_PROPS_RATIO, o.ratio);
    get_ctrl_val(panel, SPEC_PROPS_DELTA_MASS, o.delta_mass);
    return o;
}

double distrib_calculation(double mz, int z, double* envelope, void*, int kind,
                           AveragineTable* table)
{
    const EnvelopeOptions o = read_envelope_options();
    // Without a current spectrum the trap voltage falls back to 1.0; `table` is dereferenced, so
    // it must not be null.
    const double trap_voltage = active_spectrum != nullptr ? active_spectrum->trap_voltage : 1.0;
    return distrib_calculation(mz, z, envelope, kind, *table, o, trap_voltage);
}

int calc_distrib(double mono_mz, int z, double baseline, int from_working_copy,
                 AveragineTable* table, int show)
{
    // With no spectrum there is nothing to scale against, so this returns -1 before reading the
    // panel.
    if (active_spectrum == nullptr)
        return -1;
    const EnvelopeOptions o = read_envelope_options();
    const EnvelopeDisplay shown =
        calc_distrib(mono_mz, z, baseline, from_working_copy, *table, show, o, active_spectrum);
    draw_fitted_envelope(shown, *active_spectrum);
    return shown.status;
}

void plot_trace(int panel, int graph, const ScanParams& spectrum, const std::vector<float>& values,
                long a, long b)
{
    // Ordering the endpoints lets a > b still produce ascending points; both ends must index into
    // `values`.
    const long from = std::min(a, b), to = std::max(a, b);
    std::vector<double> x;
    std::vector<float> y;
    x.reserve(static_cast<std::size_t>(to - from + 1));
    y.reserve(x.capacity());
    for (long i = from; i <= to; ++i) {
        x.push_back(One_pt_tomass(static_cast<double>(i), spectrum));
        y.push_back(values[static_cast<std::size_t>(i)]);
    }
    graph_plot_xy(panel, graph, x.data(), y.data(), static_cast<long>(x.size()), kTraceColour,
                  PLOT_THIN_LINE);
}

void plot_isotopes(int panel, int graph, const FittedEnvelope& peaks, int n)
{
    std::vector<double> mz, height;
    for (int k = 0; k < n; ++k) {
        mz.push_back(peaks[static_cast<std::size_t>(k)].mz);
        height.push_back(peaks[static_cast<std::size_t>(k)].height);
    }
    if (n >= 1)
        graph_plot_xy(panel, graph, mz.data(), height.data(), 1, kFirstIsotopeColour, PLOT_SCATTER);
    if (n > 1)
        graph_plot_xy(panel, graph, mz.data() + 1, height.data() + 1, static_cast<long>(n - 1),
                      kIsotopeColour, PLOT_SCATTER);
}

void draw_fitted_envelope(const EnvelopeDisplay& shown, const ScanParams& spectrum)
{
    if (!shown.draw)
        return;
    const bool mass_panel = shown.target == 0;
    const int panel = mass_panel ? mass_panel_handle() : newmatch_panel_handle();
    const int graph = mass_panel ? MASS_GRAPH : NEWMATCH_GRAPHBOTTOM;
    graph_delete_all_plots(panel, graph);

    // The working copy data2 is used only when use_working_copy is 1 and it holds data; otherwise
    // the original data is used.
    const std::vector<float>& values =
        spectrum.use_working_copy == 1 && !spectrum.data2.empty() ? spectrum.data2 : spectrum.data;
    if (!values.empty()) {
        const long last = static_cast<long>(values.size()) - 1;
        // Maps an m/z bound to a point index clamped to [0, last], with NaN mapped to 0. With 1000
        // points, a bound that converts to 1203.7 becomes 999 and one at -4.2 becomes 0.
        auto point = [&](double mz) {
            const double p = One_mass_topt(mz, spectrum);
            return std::isnan(p) ? 0L
                                 : static_cast<long>(std::clamp(p, 0.0, static_cast<double>(last)));
        };
        plot_trace(panel, graph, spectrum, values, point(shown.trace_low_mz),
                   point(shown.trace_high_mz));
    }
    // The count is clamped to 0..kEnvelopePoints so that plot_isotopes never indexes past the
    // fitted peaks.
    plot_isotopes(panel, graph, fitted_envelope, std::clamp(shown.count, 0, kEnvelopePoints));
    // Only the mass panel is brought up; the newmatch graph is drawn on as its panel stands.
    if (mass_panel)
        display_panel(panel);
}

bool spec_props_settings_valid()
{
    const int panel = spec_props_panel_handle();
    int mixture = 0;
    double ratio = 0;
    get_ctrl_val(panel, kMixtureSwitch, mixture);
    get_ctrl_val(panel, SPEC_PROPS_RATIO, ratio);
    // !(ratio > 0) rejects a NaN ratio as well as 0 and negative values.
    if (mixture != 0 && !(ratio > 0)) {
        MessagePopup("Spectrum Properties",
                     "The ratio of an isotopic mixture must be above 0: the mixed envelope is "
                     "divided by it.");
        return false;
    }
    return true;
}
