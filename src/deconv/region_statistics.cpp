#include "deconv/region_statistics.h"

#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/analysis/statistics.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/data_record.h"
#include "shell/display_trace.h"
#include "shell/main_menu.h"
#include "shell/startup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

double cursor_to_point(double value, int axis_mode, const ScanParams& s)
{
    if (s.source_kind == source_thermo_raw) {
        int index = 0;
        GetIndexFromMassXcal(value, &index, s);
        return index;
    }
    double point = 0;
    switch (axis_mode) {
    case AXIS_POINT: return value;
    case AXIS_TIME: return value * 2.0 * s.bandwidth / 1000.0;
    case AXIS_MASS: Mass_topt(&value, &point, 1, s); return point;
    case AXIS_FREQUENCY: {
        const double hz = value * 1000.0;
        Freq_topt(&hz, &point, 1, s);
        return point;
    }
    default: return 0;
    }
}

RegionStatistics region_statistics(double cursor1, double cursor2, int axis_mode,
                                   const ScanParams& s)
{
    RegionStatistics r;
    if (s.data.empty())
        return r;
    const double last = static_cast<double>(s.data.size() - 1);
    auto index = [&](double v) {
        const double p = cursor_to_point(v, axis_mode, s);
        return static_cast<int>(std::trunc(std::isfinite(p) ? std::clamp(p, 0.0, last) : 0.0));
    };
    r.lo = index(cursor1);
    r.hi = index(cursor2);
    if (r.lo > r.hi)
        std::swap(r.lo, r.hi);
    const std::span<const float> region(s.data.data() + r.lo,
                                        static_cast<std::size_t>(r.hi - r.lo + 1));
    double mean = 0;
    r.sd = static_cast<float>(StdDev(region, SdForm::sample, &mean));
    r.mean = static_cast<float>(mean);
    r.valid = true;
    return r;
}

namespace {

int analyze_panel_handle()
{
    int handle = long_lived_panel("ANALYZE");
    if (!is_panel_handle(handle)) {
        handle = load_panel(0, "dadereri.uir", ANALYZE);
        set_long_lived_panel("ANALYZE", handle);
    }
    return handle;
}

int level_line(int panel, double x1, double x2, double y, int colour)
{
    const double xs[2] = {x1, x2};
    const double ys[2] = {y, y};
    return graph_plot_xy(panel, PLOTPANEL_GRAPH, xs, ys, 2, colour, PLOT_THIN_LINE);
}

}  // namespace

void SpectrumCallback(int menubar, int item, void*, int)
{
    if (item != PLOTMENU_SPECTRUM_STDEV)
        return;
    if (active_panel < 0 || active_panel >= kSpectrumSlots || !panels[active_panel].in_use)
        return;
    const DataRecord& rec = panels[active_panel];
    const int win = rec.graph_panel;
    double x1 = 0, x2 = 0, y = 0;
    if (graph_get_cursor(win, PLOTPANEL_GRAPH, 1, x1, y) < 0 ||
        graph_get_cursor(win, PLOTPANEL_GRAPH, 2, x2, y) < 0)
        return;
    const RegionStatistics st = region_statistics(x1, x2, rec.axis_mode, rec.spectrum);
    if (!st.valid)
        return;
    const double mean = st.mean, sd = st.sd;
    const int lines[3] = {level_line(win, x1, x2, mean, 0x008000),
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
    for (int plot : lines)
        if (plot > 0)
            graph_delete_plot(win, PLOTPANEL_GRAPH, plot);
    if (status < 0 || answer.empty())
        return;
    double k = 0;
    const char* first = answer.data();
    while (first < answer.data() + answer.size() && *first == ' ')
        ++first;
    if (std::from_chars(first, answer.data() + answer.size(), k).ec != std::errc() || !(k >= 3))
        return;
    const int analyze = analyze_panel_handle();
    set_ctrl_val(analyze, ANALYZE_FPRELTHRESD, mean + k * sd);
    set_ctrl_val(analyze, ANALYZE_FPNOISETHRESD, 0.7 * (mean + k * sd));
    MenuCallback(menubar, PARENTMENU_ANALYZE_OPTIONS, nullptr, 0);
}
