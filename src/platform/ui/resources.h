// Resource files compiled into the program register their text here, under the file name the
// code loads them by ("dadereri.uir"). Tests may register their own small files.
#pragma once

#include <string>
#include <vector>

// Replaces an earlier text of the same name.
void ui_register_resource(const std::string& file_name, const std::string& text);
bool ui_has_resource(const std::string& file_name);
// The names of the registered files, in order.
std::vector<std::string> ui_resource_names();
// The panel numbers of a registered file that can be loaded as panels (tab pages left out),
// in the order of the file; empty when it is not registered or does not parse.
std::vector<int> ui_resource_panels(const std::string& file_name);
