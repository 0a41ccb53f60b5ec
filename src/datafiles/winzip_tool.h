// The archiver that the WINZIP setting names by default (tavix-winzip). It takes exactly the two
// calls the program makes:
//   tavix-winzip -min -e ARCHIVE FOLDER   writes the archive's single entry into FOLDER
//   tavix-winzip -min -a ARCHIVE FILE     packs FILE as the single entry of ARCHIVE
// Nothing is written outside FOLDER (or, when packing, outside the archive's folder): an entry
// whose name holds a folder or is "." or ".." is refused.
#pragma once

#include <string>
#include <vector>

// Exit statuses of the tool.
inline constexpr int winzip_ok = 0;
inline constexpr int winzip_failed = 1;
inline constexpr int winzip_usage = 2;

// Runs the tool on its arguments (without the program name). A failure's reason goes to
// `message`.
int run_winzip_tool(const std::vector<std::string>& args, std::string& message);

// True for an entry name that names a file directly inside the target folder.
bool safe_entry_name(const std::string& name);
