/*
 * Packs many files in turn, chosen either in a multi-file dialog or by a folder search, while a
 * progress panel lists them and ticks each one off. run_zipping refuses a second run through
 * shell_windows.zipping_running and clears zip_stop_requested. It then gives bulk_pack two hooks:
 * one after each packed file, which updates the list and the gauge, and one between files, which
 * pauses and pumps events so that a click on Stop can set the stop flag.
 */
#include "shell/zipping_panel.h"

#include "datafiles/bulk_pack.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <cstdlib>

void run_zipping(const std::vector<std::string>& files)
{
    // The flag is set before the panel loads, so events pumped between files cannot start a second
    // run while one is packing.
    if (shell_windows.zipping_running)
        return;
    shell_windows.zipping_running = true;
    const int panel = load_panel(0, "dadereri.uir", ZIPPING);
    if (panel > 0) {
        for (std::size_t i = 0; i < files.size(); ++i)
            insert_list_item(panel, ZIPPING_FILELIST, -1, std::to_string(i + 1) + "  " + files[i],
                             static_cast<double>(i + 1));
        if (!files.empty())
            set_ctrl_attr(panel, ZIPPING_FINISHED, ATTR_MAX_VALUE,
                          static_cast<double>(files.size()));
        set_ctrl_val(panel, ZIPPING_FINISHED, 0);
        display_panel(panel);
    }
    zip_stop_requested = 0;

    BulkPackHooks hooks;
    hooks.file_packed = [panel](int index) {
        if (panel <= 0)
            return;
        check_list_item(panel, ZIPPING_FILELIST, index, 1);
        // Move in steps of eight rows so the file being packed stays in view.
        int count = 0;
        get_num_list_items(panel, ZIPPING_FILELIST, count);
        // For example, with 20 items, index 5 gives min(19, 8) = 8 and index 17 gives min(19, 24)
        // = 19, so the made-current row never passes the last item.
        int shown = std::min(count - 1, (index / 8) * 8 + 8);
        if (shown >= 0)
            set_ctrl_index(panel, ZIPPING_FILELIST, shown);
        set_ctrl_val(panel, ZIPPING_FINISHED, static_cast<double>(index + 1));
    };
    hooks.between_files = [] {
        Delay(0.1);
        ProcessSystemEvents();
    };
    bulk_pack(files, hooks);
    if (panel > 0)
        discard_panel(panel);
    shell_windows.zipping_running = false;
}

void ZipUpCallback(int, int, void*, int)
{
    int count = 0;
    char** list = nullptr;
    int status = MultiFileSelectPopupinThread("", "*.dat", "*.dat", "Open Multiple TAVIX Files", 0,
                                              0, 0, &count, &list);
    if (status != 1) {
        if (list)
            FreeFileList(list, count);
        return;
    }
    std::vector<std::string> files(list, list + count);
    FreeFileList(list, count);
    run_zipping(files);
}

void ZipUpDirCallback(int, int, void*, int)
{
    std::string folder;
    if (DirSelectPopup("", "Select Directory", true, folder) != 1)
        return;
    run_zipping(find_dat_files(folder));
}

int StopZip(int, int, int event, void*, int, int)
{
    if (event == EVENT_LEFT_CLICK)
        zip_stop_requested = 1;
    return 0;
}

void register_zipping_callbacks()
{
    register_menu_callback("ZipUpCallback", ZipUpCallback);
    register_menu_callback("ZipUpDirCallback", ZipUpDirCallback);
    register_ctrl_callback("StopZip", StopZip);
}
