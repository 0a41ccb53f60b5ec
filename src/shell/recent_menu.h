// The recent-file items at the end of the File menu, above Exit, built from tavix.ini.
#pragma once

#include "shell/recent_files.h"
#include "shell/shell_state.h"

#include <functional>
#include <string>

// Replaces the recent-file items of `menubar`'s File menu by those of `list`.
void rebuild_recent_menu(int menubar, const RecentFileList& list);
// Puts `path` at the top of tavix.ini in `folder` and rebuilds the items of `menubar`.
void add_recent_file(int menubar, const std::string& folder, const std::string& path);

// Opens a listed file like the TAVIX opener without a dialog; 0 when it was opened.
// Empty until the spectrum table installs it.
std::function<int(const std::string& path)>& recent_file_opener();
// The callback of every recent-file item.
void openFileList(int menubar, int item, void* callback_data, int panel);
