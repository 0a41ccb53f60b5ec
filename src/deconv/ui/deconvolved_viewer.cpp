/*
 * Shows a neutral-mass spectrum in the "Deconvolved Spectrum" window, keeping its data and handle
 * in the global deconvolved_view. display_mass_domain stores the masses and heights, opens the
 * window when needed, and then either sets the view range and calls display_spectrum or clears the
 * window. display_spectrum redraws lower..upper with heights as percentages of the tallest one in
 * that range. Redisplay gives the cursor readout and right-click zoom through `mark`,
 * PanelCallback handles resize and close, and MainMenuCallback handles save, print and exit.
 * close_deconvolved_viewer resets all state, so the next display opens a new window.
 */
#include "deconv/ui/deconvolved_viewer.h"

#include "deconv/deconv_state.h"
#include "deconv/deconvolved_spectrum.h"
#include "panels/deconv.h"
#include "platform/base/colours.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/ui/callbacks.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <string>

namespace {

// Reset on every redraw and every clear.
constexpr const char* kTitle = "Deconvolved Spectrum";
// What the window keeps below and beside the graph when it is resized.
constexpr int kBelowGraph = 100;
constexpr int kBesideGraph = 8;
// Pixels between the bottom of the graph and the readout.
constexpr int kCoordinateGap = 10;

bool window_open()
{
    // A handle that was discarded counts as closed even when it is not 0.
    return deconvolved_view.window > 0 && is_panel_handle(deconvolved_view.window);
}

void show_coordinate()
{
    const int w = deconvolved_view.window;
    double x = 0, y = 0;
    graph_get_cursor(w, MAIN_SPECTRUM, 1, x, y);
    set_ctrl_val(w, MAIN_COORDINATE, coordinate_text(x, y));
}

void open_window()
{
    // A failed load leaves the handle 0, so window_open stays false and the callers return.
    const int w = load_panel(0, "deconv.uir", MAIN);
    if (w <= 0) {
        deconvolved_view.window = 0;
        return;
    }
    deconvolved_view.window = w;
    graph_set_axis_label(w, MAIN_SPECTRUM, GRAPH_X_AXIS, "Mass");
    graph_set_axis_label(w, MAIN_SPECTRUM, GRAPH_Y_AXIS, "Abundance");
}

// The readout's cursor, while there is a spectrum to read.
void show_cursor(int w, bool on)
{
    // With a cursor count of 0 the cursor is hidden while fewer than two points are shown.
    graph_set_cursor_count(w, MAIN_SPECTRUM, on ? 1 : 0);
    if (on)
        graph_set_cursor_style(w, MAIN_SPECTRUM, 1, CURSOR_LONG_CROSS);
}

}  // namespace

void display_mass_domain(std::vector<double> masses, std::vector<float> heights)
{
    DeconvolvedView& v = deconvolved_view;
    // Both vectors are cut to the shorter length, so masses[i] and heights[i] always pair up.
    const std::size_t n = std::min(masses.size(), heights.size());
    masses.resize(n);
    heights.resize(n);
    v.masses = std::move(masses);
    v.heights = std::move(heights);
    if (!window_open())
        open_window();
    // Checked again, because open_window may have failed.
    if (!window_open())
        return;
    display_panel(v.window);
    show_cursor(v.window, n >= 2);
    if (n >= 2) {
        // The view spans the first to the last stored mass, widened by kNewSpectrumMargin at each
        // end.
        v.lower = v.masses.front() - kNewSpectrumMargin;
        v.upper = v.masses.back() + kNewSpectrumMargin;
        // The cursor starts on the tallest point, so the readout means something at once.
        const auto top = std::max_element(v.heights.begin(), v.heights.end());
        graph_set_cursor(v.window, MAIN_SPECTRUM, 1,
                         v.masses[static_cast<std::size_t>(top - v.heights.begin())], 100.0);
        display_spectrum();
        return;
    }
    // Nothing worth drawing: the window is cleared, so that no axis, cursor or readout of the
    // spectrum before stays over data it no longer shows.
    graph_delete_all_plots(v.window, MAIN_SPECTRUM, DELETE_IMMEDIATE);
    graph_set_autoscale(v.window, MAIN_SPECTRUM, GRAPH_X_AXIS);
    graph_set_autoscale(v.window, MAIN_SPECTRUM, GRAPH_Y_AXIS);
    set_ctrl_val(v.window, MAIN_COORDINATE, std::string());
    v.lower = v.upper = 0;
    v.mark_set = 0;
    v.top = 0;
    set_panel_attr(v.window, ATTR_TITLE, kTitle);
}

void display_spectrum()
{
    DeconvolvedView& v = deconvolved_view;
    if (!window_open())
        return;
    const int w = v.window;
    // The tallest height inside lower..upper becomes 100 percent, so after a zoom the y scale
    // follows the peaks in view.
    v.top = largest_height_between(v.masses, v.heights, v.lower, v.upper);
    const std::vector<float> percent = percent_heights(v.heights, v.top);
    graph_delete_all_plots(w, MAIN_SPECTRUM, DELETE_IMMEDIATE);
    graph_set_axis_range(w, MAIN_SPECTRUM, GRAPH_X_AXIS, v.lower, v.upper);
    graph_set_axis_range(w, MAIN_SPECTRUM, GRAPH_Y_AXIS, 0.0, 100.0);
    graph_set_axis_label(w, MAIN_SPECTRUM, GRAPH_X_AXIS, "Mass");
    // With no data, the axes are still set but no plot is drawn.
    if (!percent.empty())
        graph_plot_xy(w, MAIN_SPECTRUM, v.masses.data(), percent.data(),
                      static_cast<long>(percent.size()), kRed, PLOT_THIN_LINE);
    // Cleared so that the next cursor move starts a new zoom mark.
    v.mark_set = 0;
    set_panel_attr(w, ATTR_TITLE, kTitle);
    show_coordinate();
}

void close_deconvolved_viewer()
{
    DeconvolvedView& v = deconvolved_view;
    const int w = v.window;
    // The state is reset before the discard, so later callbacks for the old handle no longer match
    // v.window and are ignored.
    v = DeconvolvedView{};
    if (w > 0 && is_panel_handle(w))
        discard_panel(w);
}

void SaveSpectrum()
{
    const std::string path = choose_file("Save File", "*.*", "", VAL_SAVE_BUTTON);
    if (path.empty())
        return;
    const DeconvolvedView& v = deconvolved_view;
    std::string error;
    // Saves the stored spectrum together with the current view range lower..upper.
    if (write_deconvolved_listing(path, v.masses, v.heights, v.lower, v.upper, error) != 0)
        MessagePopup("Save File", error);
}

int Redisplay(int panel, int control, int event, void*, int, int)
{
    DeconvolvedView& v = deconvolved_view;
    if (panel != v.window || control != MAIN_SPECTRUM)
        return 0;
    double x = 0, y = 0;
    switch (event) {
    case EVENT_VAL_CHANGED:
        graph_get_cursor(panel, control, 1, x, y);
        // The first cursor move after a redraw fixes one end of the zoom; later moves only update
        // the readout.
        if (v.mark_set == 0) {
            v.mark = x;
            v.mark_set = 1;
        }
        set_ctrl_val(panel, MAIN_COORDINATE, coordinate_text(x, y));
        return 0;
    case EVENT_RIGHT_CLICK: {
        graph_get_cursor(panel, control, 1, x, y);
        // When zoom_range gives no range, the mark is dropped so the next cursor move sets a new
        // one.
        const auto range = zoom_range(v.masses, v.mark_set != 0, v.mark, x);
        if (!range) {
            v.mark_set = 0;
            return 0;
        }
        v.lower = range->lower;
        v.upper = range->upper;
        display_spectrum();
        return 0;
    }
    default: return 0;
    }
}

int PanelCallback(int panel, int event, void*, int, int)
{
    if (panel != deconvolved_view.window)
        return 0;
    switch (event) {
    case EVENT_CLOSE: close_deconvolved_viewer(); return 1;
    case EVENT_PANEL_SIZE: {
        int height = 0, width = 0;
        get_panel_attr(panel, ATTR_HEIGHT, height);
        get_panel_attr(panel, ATTR_WIDTH, width);
        // The graph takes the panel size minus the fixed margins, for example a 500-pixel-high
        // panel gives a 400-pixel graph.
        const int graph_height = std::max(height - kBelowGraph, 20);
        set_ctrl_attr(panel, MAIN_SPECTRUM, ATTR_HEIGHT, graph_height);
        set_ctrl_attr(panel, MAIN_SPECTRUM, ATTR_WIDTH, std::max(width - kBesideGraph, 20));
        // The readout stays just under the graph.
        int top = 0;
        get_ctrl_attr(panel, MAIN_SPECTRUM, ATTR_TOP, top);
        set_ctrl_attr(panel, MAIN_COORDINATE, ATTR_TOP, top + graph_height + kCoordinateGap);
        return 0;
    }
    default: return 0;
    }
}

std::function<int(int panel, int control)>& deconvolved_print_hook()
{
    // Empty unless something assigns it; printing then falls back to PrintCtrl.
    static std::function<int(int, int)> hook;
    return hook;
}

void MainMenuCallback(int, int item, void*, int)
{
    if (!window_open())
        return;
    switch (item) {
    case MAINMENU_FILE_EXIT: close_deconvolved_viewer(); return;
    case MAINMENU_FILE_SAVESPEC: SaveSpectrum(); return;
    case MAINMENU_FILE_PRINT: {
        const int w = deconvolved_view.window;
        auto& print = deconvolved_print_hook();
        const int status = print ? print(w, MAIN_SPECTRUM)
                                 : PrintCtrl(w, MAIN_SPECTRUM, "", PRINT_SCALE_TO_FIT, 1);
        // Only a negative status is reported as a failure.
        if (status < 0)
            MessagePopup("Printing Error", "The spectrum could not be printed.");
        return;
    }
    default: return;
    }
}

void register_deconvolved_viewer_callbacks()
{
    register_ctrl_callback("Redisplay", Redisplay);
    register_panel_callback("PanelCallback", PanelCallback);
    register_menu_callback("MainMenuCallback", MainMenuCallback);
}
