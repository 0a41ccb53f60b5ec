// Registers every panel resource file of the program (call once after ui_start, before the
// first load_panel). Each family's constants come from its generated header, e.g.
// #include "panels/dadereri.h".
#pragma once

void register_panel_resources();
