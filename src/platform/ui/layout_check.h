// A check of how a loaded panel looks in the platform font: texts that do not fit their boxes,
// controls (or their captions) that cover each other, controls that reach past the panel.
// Tests run it over every panel of every resource file.
#pragma once

#include <string>
#include <vector>

// One line per problem, naming the panel and the controls; empty when the panel looks right.
// The panel's tab pages are checked with it. Hidden controls and empty text messages (which
// draw nothing) are left out; a decoration may frame other controls.
std::vector<std::string> panel_layout_problems(int panel);
