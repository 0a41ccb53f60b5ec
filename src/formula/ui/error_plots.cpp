/*
 * Plots the ppm error of the assigned peaks of both Kendrick lists against m/z or S/N. Each press
 * opens a new window, and its handle goes to mass_error_plot_panel or sn_error_plot_panel.
 * open_error_plot builds the scatter, its axis margins, its labels and the one save button that
 * axis needs. The save buttons read the points back out of their own window's graph, not from the
 * lists, so a saved file matches what was drawn. The close box passes the window to
 * discard_closed_panel together with both handles.
 */
#include "formula/ui/error_plots.h"

#include "formula/assignment_errors.h"
#include "formula/formula_state.h"
#include "formula/ui/panel_handles.h"
#include "panels/petro.h"
#include "platform/base/colours.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// A new plot window with the pairs of `axis`; its handle, or -1 when it cannot be loaded.
int open_error_plot(ErrorAxis axis)
{
    // The pairs come from both Kendrick lists as they stand when the window opens.
    const ErrorPairs pairs = assignment_error_pairs(odd_kendrick, even_kendrick, axis);
    const int panel = load_panel(0, "petro.uir", PPLOTPANEL);
    // A panel that fails to load gives -1, which the callers then store as the window handle.
    if (!loaded(panel))
        return -1;
    const bool mass = axis == ErrorAxis::mass;
    // With no pairs the window still opens, with no plot and no axis range set.
    if (!pairs.x.empty()) {
        const int plot = graph_plot_xy(panel, PPLOTPANEL_GRAPH, pairs.x.data(), pairs.y.data(),
                                       static_cast<long>(pairs.x.size()), kBlue, PLOT_SCATTER);
        // The colour is set again only for a positive plot handle.
        if (plot > 0)
            graph_set_plot_color(panel, PPLOTPANEL_GRAPH, plot, kBlue);
        // A margin round the points, so that those at the edges are not cut by the frame.
        for (const auto& [graph_axis, values] :
             {std::pair{GRAPH_X_AXIS, &pairs.x}, std::pair{GRAPH_Y_AXIS, &pairs.y}}) {
            const auto [lo, hi] = std::minmax_element(values->begin(), values->end());
            // With distinct ends the margin is 5% of the span: lo 200 and hi 800 give pad 30 and a
            // range of 170 to 830. When all values are equal, say 5, the pad is max(1, 0.25) = 1,
            // giving 4 to 6.
            const double pad = *hi > *lo ? 0.05 * (*hi - *lo) : std::max(1.0, 0.05 * std::abs(*lo));
            // A NaN or infinite end leaves that axis range as it was.
            if (std::isfinite(*lo) && std::isfinite(*hi))
                graph_set_axis_range(panel, PPLOTPANEL_GRAPH, graph_axis, *lo - pad, *hi + pad);
        }
    }
    // A window of its own: the graph zooms itself (Ctrl + drag); it is no spectrum window.
    graph_set_zoom_enabled(panel, PPLOTPANEL_GRAPH, true);
    graph_set_axis_label(panel, PPLOTPANEL_GRAPH, GRAPH_X_AXIS,
                         mass ? "Mass to Charge Ratio (m/z)" : "Signal to Noise");
    graph_set_axis_label(panel, PPLOTPANEL_GRAPH, GRAPH_Y_AXIS, "PPM Error");
    // Only one save button shows: it takes the first place.
    set_ctrl_attr(panel, PPLOTPANEL_SAVEMZ, ATTR_LEFT, 8);
    set_ctrl_attr(panel, PPLOTPANEL_SAVEMZ, ATTR_VISIBLE, mass ? 1 : 0);
    set_ctrl_attr(panel, PPLOTPANEL_SAVESN, ATTR_VISIBLE, mass ? 0 : 1);
    set_panel_attr(panel, ATTR_TITLE,
                   mass ? "Mass to Charge Ratio vs.PPM Error" : "Signal to Noise vs.PPM Error");
    display_panel(panel);
    return panel;
}

// The pairs the window plotted: they may no longer be in the lists, which can have been
// rebuilt or freed since.
ErrorPairs plotted_pairs(int panel)
{
    // Every plot of the graph is read back and appended in plot order. A plot whose data cannot be
    // read is skipped, so the result may be empty.
    ErrorPairs pairs;
    std::vector<int> plots;
    graph_get_plot_handles(panel, PPLOTPANEL_GRAPH, plots);
    for (int plot : plots) {
        std::vector<double> x, y;
        if (graph_get_plot_data(panel, PPLOTPANEL_GRAPH, plot, x, y) < 0)
            continue;
        pairs.x.insert(pairs.x.end(), x.begin(), x.end());
        pairs.y.insert(pairs.y.end(), y.begin(), y.end());
    }
    return pairs;
}

int save_error_plot(int panel, ErrorAxis axis)
{
    char path[512] = {};
    const int status = FileSelectPopupinThread(path, "Pick a file to save results", "*.csv",
                                               "*.csv", VAL_SAVE_BUTTON);
    // A dialog status of 0 or below, or an empty path, returns the status unchanged and writes
    // nothing.
    if (status <= 0 || path[0] == '\0')
        return status;
    const std::string target = save_name_with_extension(path, ".csv");
    // An empty name from save_name_with_extension ends quietly with 0 and no file.
    if (target.empty())
        return 0;
    const std::string text = assignment_error_csv(plotted_pairs(panel), axis);
    // Any nonzero result of the atomic write counts as failure. The popup is the only report, and
    // the return stays 0.
    if (write_text_file_atomic(target, text) != 0)
        MessagePopup("File Error", "The results could not be written to " + target +
                                       ".\nThe file was left as it was.");
    return 0;
}

}  // namespace

int MassError_Callback(int, int, int event, void*, int, int)
{
    // Each press overwrites the stored handle, so it names only the newest mass window.
    if (event == EVENT_COMMIT)
        mass_error_plot_panel = open_error_plot(ErrorAxis::mass);
    return 0;
}

int SNError_Callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        sn_error_plot_panel = open_error_plot(ErrorAxis::sn);
    return 0;
}

int SaveMassError_Callback(int panel, int, int event, void*, int, int)
{
    // The panel is the plot window that holds the button, so each window saves its own points.
    if (event != EVENT_COMMIT || !loaded(panel))
        return 0;
    return save_error_plot(panel, ErrorAxis::mass);
}

int SaveSNError_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(panel))
        return 0;
    return save_error_plot(panel, ErrorAxis::sn);
}

int Petro_Panel_Callback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE || !loaded(panel))
        return 0;
    discard_closed_panel(panel, mass_error_plot_panel, sn_error_plot_panel);
    return 0;
}

void register_error_plot_callbacks()
{
    register_ctrl_callback("MassError_Callback", MassError_Callback);
    register_ctrl_callback("SNError_Callback", SNError_Callback);
    register_ctrl_callback("SaveMassError_Callback", SaveMassError_Callback);
    register_ctrl_callback("SaveSNError_Callback", SaveSNError_Callback);
    register_panel_callback("Petro_Panel_Callback", Petro_Panel_Callback);
}
