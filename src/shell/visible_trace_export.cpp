/*
 * Builds the visible part of a record's trace at the window's graph width, previews it in a popup
 * and writes it as x,y pairs to a chosen .csv file. Every path returns 0, and a failure is
 * reported only through a message popup.
 */
#include "shell/visible_trace_export.h"

#include "datafiles/trace_exports.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/graph_popup.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"

#include <vector>

int Save_Data(DataRecord* record)
{
    if (!record)
        return 0;
    std::vector<double> x;
    std::vector<float> y;
    int built = 0;
    {
        // The wait cursor lasts only while the trace is built, because this scope ends it before
        // any popup or file dialog appears.
        WaitCursor wait;
        built = build_export_trace(*record, graph_width(record), x, y);
    }
    if (built == export_trace_not_exported)
        return 0;
    if (built == export_trace_negative) {
        MessagePopup("Error", "Data points < 0");
        return 0;
    }
    const long count = static_cast<long>(x.size());
    xy_graph_popup("Check Popup", x.data(), y.data(), count);
    char path[512] = "";
    if (FileSelectPopupinThread(path, "Name of File to Save", "*.csv", "*.csv", VAL_SAVE_BUTTON) <=
        0)
        return 0;
    const std::string target = save_name_with_extension(path, ".csv");
    if (target.empty())
        return 0;
    const int written = write_trace_pairs(target, x.data(), y.data(), count);
    if (written != export_ok)
        MessagePopup("Error saving file.", export_failure_text(written, target));
    return 0;
}
