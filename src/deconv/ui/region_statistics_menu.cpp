/*
 * Handles the StDev & Ave item. It reads the two cursor positions of the current record's window,
 * computes the mean and standard deviation of the spectrum between them, and draws temporary lines
 * at the mean and at mean ± sd. It then asks for a multiplier. The lines are deleted as soon as
 * the prompt closes, whatever the answer. A multiplier of at least 3 writes the peak and noise
 * thresholds into the peak-search panel ANALYZE and opens that panel through the main menu's
 * callback.
 */
#include "deconv/ui/region_statistics_menu.h"

#include "deconv/region_statistics.h"
#include "deconv/ui/region_menu.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/base/colours.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

int analyze_panel_handle() { return panel_handle("dadereri.uir", ANALYZE); }

int level_line(int panel, double x1, double x2, double y, int colour)
{
    const double xs[2] = {x1, x2};
    const double ys[2] = {y, y};
    return graph_plot_xy(panel, PLOTPANEL_GRAPH, xs, ys, 2, colour, PLOT_THIN_LINE);
}

}  // namespace

void SpectrumCallback(int menubar, int item, void*, int)
{
    // Any other item, and any call made while the charge deconvolution runs, is refused.
    if (item != PLOTMENU_SPECTRUM_STDAVE || refuse_during_long_run(kChargeDeconvolutionRunName))
        return;
    const DataRecord* current = current_record();
    if (!current)
        return;
    const DataRecord& rec = *current;
    const int win = rec.graph_panel;
    double x1 = 0, x2 = 0, y = 0;
    if (graph_get_cursor(win, PLOTPANEL_GRAPH, 1, x1, y) < 0 ||
        graph_get_cursor(win, PLOTPANEL_GRAPH, 2, x2, y) < 0)
        return;
    const RegionStatistics st = region_statistics(x1, x2, rec.axis_mode, rec.spectrum);
    // Statistics that are not valid leave the graph untouched.
    if (!st.valid)
        return;
    const double mean = st.mean, sd = st.sd;
    const int lines[3] = {level_line(win, x1, x2, mean, kDarkGreen),
                          level_line(win, x1, x2, mean + sd, 0xFFFF00),
                          level_line(win, x1, x2, mean - sd, 0xFFFF00)};
    char text[512];
    std::snprintf(text, sizeof text,
                  "Average: %f\nStandard Deviation: %f\nThreshhold for baseline  plus 3 sigma:  "
                  "%f\nThreshhold for "
                  "baseline  plus 6 sigma: %f\nInput 3 (for 3 sigma) or 6 (for 6 sigma) to push "
                  "values to peak picking "
                  "panel.",
                  mean, sd, mean + 3 * sd, mean + 6 * sd);
    std::string answer;
    const int status = PromptPopup("Analysis Report", text, answer, 10);
    // The lines are removed before the answer is parsed, so they also go on cancel or on an answer
    // that is refused.
    for (int plot : lines)
        if (plot > 0)
            graph_delete_plot(win, PLOTPANEL_GRAPH, plot);
    if (status < 0 || answer.empty())
        return;
    double k = 0;
    const char* first = answer.data();
    // from_chars does not skip leading blanks, so spaces are stepped over first. Text after the
    // number is ignored, because only the error code is checked: "6 sigma" gives k = 6.
    while (first < answer.data() + answer.size() && *first == ' ')
        ++first;
    // The !(k >= 3) test also rejects NaN, as well as any multiplier below 3.
    if (std::from_chars(first, answer.data() + answer.size(), k).ec != std::errc() || !(k >= 3))
        return;
    const int analyze = analyze_panel_handle();
    // For a mean of 10, sd 2 and k = 3, the peak threshold is 16 and the noise threshold is 11.2.
    set_ctrl_val(analyze, ANALYZE_FPRELTHRESD, mean + k * sd);
    set_ctrl_val(analyze, ANALYZE_FPNOISETHRESD, 0.7 * (mean + k * sd));
    // The peak-search options are opened as if the user had picked that item from the main menu.
    MenuCallback(menubar, PARENTMENU_ANALYZE_OPTIONS, nullptr, 0);
}
