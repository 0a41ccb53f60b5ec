/*
 * Builds the region of the current spectrum's window and runs the Spectrum menu's region commands
 * on it: Charge & Mass, Set Background Level, Centroid/Area Report and Save Displayed Spectrum.
 * Charge & Mass and the two analysis commands share one path. Each passes the long-run guard,
 * takes the current record, builds the region from the spectrum with region_of, and draws lines
 * and labels on the record's graph. Each then moves the region's arrays into the screen-view
 * buffer, and that buffer is what the save command writes. The global background_level is set by
 * Set Background Level and read by the centroid report. The OPTIONS values are read fresh on every
 * call.
 */
#include "deconv/ui/region_menu.h"

#include "datafiles/conversions.h"
#include "deconv/deconv_state.h"
#include "deconv/region_analysis.h"
#include "deconv/region_charge.h"
#include "panels/deconv.h"
#include "panels/plotting.h"
#include "platform/base/colours.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <span>
#include <string>

namespace {

// Reads the control only when OPTIONS is registered and its handle is still live, so the fallback
// holds until the panel has been loaded.
double options_value(int control, double fallback)
{
    const int panel = registered_panel("deconv.uir", OPTIONS);
    double v = fallback;
    if (panel > 0 && is_panel_handle(panel))
        get_ctrl_val(panel, control, v);
    return v;
}

// A line drawn over the trace. It stays on the graph, but a later zoom must show the range asked
// for, not one widened to the region the line was drawn across.
int overlay_line(int window, const double (&xs)[2], const double (&ys)[2], int colour)
{
    const int plot = graph_plot_xy(window, PLOTPANEL_GRAPH, xs, ys, 2, colour, PLOT_THIN_LINE);
    // A failed plot, whose handle is not positive, is returned unchanged so that callers can test
    // it before deleting.
    if (plot > 0)
        graph_set_plot_autoscaled(window, PLOTPANEL_GRAPH, plot, false);
    return plot;
}

int horizontal_line(int window, const SpectrumRegion& r, double level, int colour)
{
    // The line runs from the region's first m/z to its last. Both callers check that the region is
    // not empty before drawing, so front() and back() are valid.
    const double xs[2] = {r.mz.front(), r.mz.back()};
    const double ys[2] = {level, level};
    return overlay_line(window, xs, ys, colour);
}

int blue_text(int window, double x, double y, const std::string& text)
{
    // The label font of the spectrum windows: the graph's default one.
    return graph_plot_text(window, PLOTPANEL_GRAPH, x, y, text, GraphFont{}, kBlue,
                           GRAPH_TRANSPARENT);
}

ChargeRegion charge_region(const SpectrumRegion& r)
{
    // The accuracy is read from OPTIONS at each call, so a change on the panel applies to the next
    // Charge & Mass.
    ChargeRegion c;
    c.mz = r.mz;
    c.y = r.y;
    c.polarity = r.polarity;
    c.accuracy_ppm = region_mass_accuracy();
    return c;
}

// The graph cursors 1 and 2 of the window; false when they cannot be read.
bool read_cursors(int window, double& c1, double& c2)
{
    // Only the x positions are used, and y is scratch. Cursor 2 is not read when cursor 1 fails,
    // and a negative status from either one fails the read.
    double y = 0;
    return graph_get_cursor(window, PLOTPANEL_GRAPH, 1, c1, y) >= 0 &&
           graph_get_cursor(window, PLOTPANEL_GRAPH, 2, c2, y) >= 0;
}

void set_background(int window, SpectrumRegion& region, double c1, double c2)
{
    const auto level = background_level_between(region.mz, region.y, c1, c2);
    // No point strictly between the cursors gives no mean: the level set before stays.
    if (!level)
        return;
    background_level = *level;
    // The line is drawn before the question so the user can judge the level on the trace.
    const int line = horizontal_line(window, region, background_level, kBlue);
    // On a No answer the line is removed and the level becomes 0, not the value it had before this
    // command.
    if (ConfirmPopup("", "Background Setting OK?") == 0) {
        if (line > 0)
            graph_delete_plot(window, PLOTPANEL_GRAPH, line);
        background_level = 0;
    }
}

void report_centroid(int window, const SpectrumRegion& region, double c1, double c2)
{
    const auto report = centroid_report(region.mz, region.y, c1, c2, background_level);
    // Without a report, because there is no usable point between the cursors, nothing is drawn.
    if (!report)
        return;
    horizontal_line(window, region, background_level, kBlue);
    const double xs[2] = {report->centroid, report->centroid};
    const double ys[2] = {0.0, report->top};
    overlay_line(window, xs, ys, kBlue);
    // The two labels stack under the peak top at 95 % and 90 % of its height. For a top of 1000,
    // the centroid text sits at 950 and the area text at 900.
    blue_text(window, report->centroid, 0.95 * report->top, centroid_text(report->centroid));
    blue_text(window, report->centroid, 0.9 * report->top, area_text(report->area));
}

}  // namespace

int options_panel_handle() { return panel_handle("deconv.uir", OPTIONS); }

double region_mass_accuracy() { return options_value(OPTIONS_ACCURACY, kDefaultMassAccuracy); }

double region_max_mass() { return options_value(OPTIONS_MAXMASS, 50.0); }

bool window_shows_mz(const DataRecord& rec)
{
    return rec.axis_mode == AXIS_MASS || rec.axis_mode == AXIS_EXPLICIT_MASS ||
           rec.axis_mode == AXIS_PEAKS;
}

SpectrumRegion region_of(const DataRecord& rec)
{
    const ScanParams& s = rec.spectrum;
    const bool own_axis = s.domain == domain_stick_list || s.domain == domain_explicit_mz;
    return build_region(s, rec.x_min, rec.x_max, own_axis ? AXIS_EXPLICIT_MASS : AXIS_MASS);
}

SpectrumRegion reassign_display()
{
    const DataRecord* rec = current_record();
    if (!rec)
        return {};
    return region_of(*rec);
}

void move_region_to_screen_view(SpectrumRegion& region)
{
    // The count is taken before the moves, since the moves empty the region's arrays.
    screen_view_count = region.count();
    screen_view_x = std::move(region.mz);
    screen_view_y = std::move(region.y);
    // Moved-from vectors are valid but unspecified, so they are cleared to leave the region
    // definitely empty.
    region.mz.clear();
    region.y.clear();
}

void PlotSpectrumZdetCallback(int, int, void*, int)
{
    if (refuse_during_long_run(kChargeDeconvolutionRunName))
        return;
    const DataRecord* rec = current_record();
    if (!rec)
        return;
    if (!window_shows_mz(*rec)) {
        MessagePopup("Operator Error", "Switch the window to m/z first.");
        return;
    }
    const int window = rec->graph_panel;
    WaitCursor wait;
    SpectrumRegion region = reassign_display();
    if (region.count() == 0)
        return;
    // c.peak indexes the region's arrays and gives the m/z and height that place the charge label.
    const ChargeMassResult c = charge_and_mass(charge_region(region));
    horizontal_line(window, region, c.level.mean, kBlue);
    horizontal_line(window, region, c.level.threshold, kRed);
    const double mz = region.mz[static_cast<std::size_t>(c.peak)];
    const double y = region.y[static_cast<std::size_t>(c.peak)];
    blue_text(window, mz, 0.95 * y, charge_label(mz, c.charge));
    move_region_to_screen_view(region);
}

void PlotSpectrumAnalysisCallback(int, int item, void*, int)
{
    // Every other item of the menu is ignored here.
    if (item != PLOTMENU_SPECTRUM_BACKGROUND && item != PLOTMENU_SPECTRUM_REPORT)
        return;
    if (refuse_during_long_run(kChargeDeconvolutionRunName))
        return;
    const DataRecord* rec = current_record();
    // Unlike Charge & Mass, this callback returns silently in a window that is not in m/z.
    if (!rec || !window_shows_mz(*rec))
        return;
    const int window = rec->graph_panel;
    double c1 = 0, c2 = 0;
    if (!read_cursors(window, c1, c2))
        return;
    SpectrumRegion region = reassign_display();
    if (region.count() == 0)
        return;
    if (item == PLOTMENU_SPECTRUM_BACKGROUND)
        set_background(window, region, c1, c2);
    else
        report_centroid(window, region, c1, c2);
    move_region_to_screen_view(region);
}

void PlotSpectrumSaveCallback(int, int, void*, int)
{
    if (refuse_during_long_run(kChargeDeconvolutionRunName))
        return;
    const std::string path = choose_file("Save File", "*.*", "", VAL_SAVE_BUTTON);
    if (path.empty())
        return;
    // A negative count becomes 0, and the smallest of the three sizes is used, so a stale count
    // never reads past the arrays. With a count of 500 and 400 x values, 400 points are written.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(screen_view_count, 0)),
                                        screen_view_x.size(), screen_view_y.size()});
    std::string error;
    if (write_displayed_trace(path, std::span(screen_view_x).first(count),
                              std::span(screen_view_y).first(count), error) != 0)
        MessagePopup("Save File", error);
}

int CloseOption(int panel, int, int event, void*, int, int)
{
    // Only a commit hides the panel; other events pass through.
    if (event == EVENT_COMMIT)
        hide_panel(panel);
    return 0;
}

void register_region_callbacks()
{
    register_menu_callback("PlotSpectrumZdetCallback", PlotSpectrumZdetCallback);
    register_menu_callback("PlotSpectrumAnalysisCallback", PlotSpectrumAnalysisCallback);
    register_menu_callback("PlotSpectrumSaveCallback", PlotSpectrumSaveCallback);
    register_ctrl_callback("CloseOption", CloseOption);
}
