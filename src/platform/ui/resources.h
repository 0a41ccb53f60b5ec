// Resource files compiled into the program register their text here, under the file name the
// code loads them by ("dadereri.uir"). Tests may register their own small files.
#pragma once

#include <string>

// Replaces an earlier text of the same name.
void ui_register_resource(const std::string& file_name, const std::string& text);
bool ui_has_resource(const std::string& file_name);
