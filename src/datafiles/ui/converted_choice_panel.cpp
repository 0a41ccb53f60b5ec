#include "datafiles/ui/converted_choice_panel.h"

#include "datafiles/converted_binary.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <string>
#include <vector>

namespace {

int waiting_panel = 0;

// The close box ends the wait as a cancel; the panel stays until the wait discards it.
int close_box(int, int event, void* data, int, int)
{
    if (event == EVENT_CLOSE)
        *static_cast<bool*>(data) = true;
    return 0;
}

}  // namespace

int converted_choice_panel() { return waiting_panel; }

int choose_converted_layout(const ConvertedChoiceRequest& request, ConvertedChoice& choice)
{
    const int panel = load_panel(0, "dadereri.uir", UPDATECAL);
    if (panel <= 0)
        return -1;
    bool closed = false;
    install_panel_callback(panel, close_box, &closed);
    if (request.preset_points > 0) {
        int index = 0;
        // A count the list does not offer (a file of 10000 points) is added in its place, so
        // the file's own count is what the user confirms first.
        if (get_index_from_value(panel, UPDATECAL_DATACOUNT, request.preset_points, index) < 0) {
            int count = 0;
            get_num_list_items(panel, UPDATECAL_DATACOUNT, count);
            index = 0;
            double value = 0;
            while (index < count && get_list_value(panel, UPDATECAL_DATACOUNT, index, value) >= 0 &&
                   value < request.preset_points)
                ++index;
            insert_list_item(panel, UPDATECAL_DATACOUNT, index,
                             std::to_string(request.preset_points), request.preset_points);
        }
        set_ctrl_index(panel, UPDATECAL_DATACOUNT, index);
    }
    if (request.preset_display >= 0)
        set_ctrl_val(panel, UPDATECAL_DISPLAY, request.preset_display);
    if (request.display_locked)
        set_ctrl_attr(panel, UPDATECAL_DISPLAY, ATTR_CTRL_MODE, CTRL_INDICATOR);
    set_ctrl_val(panel, UPDATECAL_DONE, 0);
    display_panel(panel);

    // The open in progress owns the current entry: a window the user clicks while the panel
    // waits must not take it over, or the opener's display steps land on that window.
    const int current = active_panel;
    const int outer = waiting_panel;
    waiting_panel = panel;
    int done = 0;
    for (;;) {
        ProcessSystemEvents();
        if (closed || !is_panel_handle(panel))
            break;
        if (get_ctrl_val(panel, UPDATECAL_DONE, done) < 0 || done != 0)
            break;
        Delay(request.pause_seconds);
    }
    waiting_panel = outer;
    if (active_panel != current)
        set_active_entry(current);
    if (!is_panel_handle(panel))
        return -1;
    if (closed || done == 0) {
        discard_panel(panel);
        return -1;
    }
    choice.points = ctrl_int(panel, UPDATECAL_DATACOUNT);
    choice.display = ctrl_int(panel, UPDATECAL_DISPLAY);
    choice.calibration_given = true;
    choice.cal_a = ctrl_double(panel, UPDATECAL_ACOEFF);
    choice.cal_b = ctrl_double(panel, UPDATECAL_BCOEFF);
    choice.trap_voltage = ctrl_double(panel, UPDATECAL_TRAPV);
    discard_panel(panel);
    return 0;
}

int coadd_qiv_command(int parent)
{
    int count = 0;
    char** list = nullptr;
    if (MultiFileSelectPopupinThread("", "*.bin", "*.bin", "Open Qiv Binary Converted Data File", 0,
                                     0, 0, &count, &list) != 1) {
        FreeFileList(list, count);
        return -1;
    }
    const std::vector<std::string> files(list, list + count);
    FreeFileList(list, count);
    if (files.empty())
        return -1;
    OpenerSpec o = qiv_opener();
    o.reader = [&files](const std::string&, ScanParams* spectrum) {
        return Coadd_Qiv_Data(files, static_cast<int>(files.size()), spectrum);
    };
    return open_spectrum_path(o, files.front(), parent);
}
