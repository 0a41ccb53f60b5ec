/*
 * Keeps the File menu's recent-file items in step with tavix.ini. Each rebuild first discards the
 * items and separator recorded in the shared recent_menu state, then adds one item per listed slot
 * and records its id and path. That record is how the shared callback openFileList maps a chosen
 * item back to its path and hands it to the installed opener.
 */
#include "shell/recent_menu.h"

#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/ui/menus.h"

namespace {
// These are the File menu's id and the Exit item's id; Exit is passed as the position for new
// items and for the separator.
constexpr int kFileMenu = 2;
constexpr int kExitItem = 72;

void remove_items(int menubar)
{
    for (int j = 0; j < recent_menu.recent_item_count; ++j)
        if (recent_menu.recent_item_ids[j] > 0)
            discard_menu_item(menubar, recent_menu.recent_item_ids[j]);
    if (recent_menu.recent_separator > 0)
        discard_menu_item(menubar, recent_menu.recent_separator);
    // Resetting the whole state sets the count to zero, so a later rebuild or click never reaches
    // ids that were already discarded.
    recent_menu = RecentMenuState{};
}
}  // namespace

void rebuild_recent_menu(int menubar, const RecentFileList& list)
{
    remove_items(menubar);
    // The old items are removed even when there is no menu bar to add new ones to.
    if (menubar <= 0)
        return;
    int n = 0;
    for (const auto& e : recent_menu_entries(list)) {
        int id = new_menu_item(menubar, kFileMenu, e.label, kExitItem, openFileList, nullptr);
        // An item that could not be made, or one past the five recorded slots, is not recorded, so
        // openFileList cannot map it to a path.
        if (id <= 0 || n >= kRecentFileSlots)
            continue;
        recent_menu.recent_item_ids[n] = id;
        recent_menu.recent_paths[n] = e.path;
        ++n;
    }
    recent_menu.recent_item_count = n;
    // Without items there is no separator.
    if (n == 0)
        return;
    int sep = insert_separator(menubar, kFileMenu, kExitItem);
    // A failed separator is stored as 0, so remove_items skips it.
    recent_menu.recent_separator = sep > 0 ? sep : 0;
}

void add_recent_file(int menubar, const std::string& folder, const std::string& path)
{
    rebuild_recent_menu(menubar, updateFileList(folder, path));
}

std::function<int(const std::string& path)>& recent_file_opener()
{
    static std::function<int(const std::string&)> opener;
    return opener;
}

void openFileList(int menubar, int item, void*, int)
{
    std::string path;
    // An item id that is not recorded leaves the path empty, and the click is ignored.
    for (int j = 0; j < recent_menu.recent_item_count; ++j)
        if (recent_menu.recent_item_ids[j] == item)
            path = recent_menu.recent_paths[j];
    if (path.empty())
        return;
    // A Bruker data set is listed as its folder.
    if (!file_exists(path) && !folder_exists(path)) {
        MessagePopup("File Not Found",
                     "File could not be found. Please check the file and try again.");
        return;
    }
    // Until the opener is installed, a file that exists is still not opened.
    if (recent_file_opener())
        recent_file_opener()(path);
}
