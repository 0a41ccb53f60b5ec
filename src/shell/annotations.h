// Plot annotations: free texts and arrows placed at the cross cursor (cursor 3) of a graph
// window, and the peak labels, kept in one store and shown in the annotation list beside the
// graph windows. The state lives in shell_state.h.
#pragma once

#include "platform/ui/graph.h"
#include "platform/ui/ui_types.h"

#include <string>

// false, after telling the user, when the handle table is full.
bool annotation_room();
// Plots `text` at (x, y) on the current window's graph on a transparent background and appends
// its handle to `annotations`. Returns the handle, or -1 (nothing drawn) without a current
// window or room: the caller has been told when it was the room.
int plot_annotation(const std::string& text, double x, double y, const GraphFont& font, int color);
// Whether a store row holds exactly this x and y (and this text, unless it is null).
bool annotation_stored(double x, double y, const std::string* text = nullptr);

// One arrow glyph of "Wingdings 3" at cursor 3 of the current window, listed under `name`.
void insertArrow(const char* glyph, const char* name);
// Records the annotation just drawn, or removes it when it repeats a stored row (same x, y and
// text, in any window).
void insertItemTextList(const std::string& text, double x, double y);
// Rebuilds the visible list from the store.
void updateTextList();
// Shows the list; the first time, beside the current graph window, widening the main window
// when the list does not fit.
void openTextListPanel();
// Hides the list and gives the main window back its width.
void hideTextListPanel();
// Removes the most recent annotation, in whichever window it lies.
void remove_previous_text();
void remove_all_text();

// The graph pop-up menu's annotation items (40 to 42, 46 to 49, 51 and 52).
void annotation_menu_item(int item);

CtrlCallbackFn plottingTextCB;
CtrlCallbackFn textListingCB;

// Registers the panels' callbacks by name; call once at start-up.
void register_annotation_callbacks();
