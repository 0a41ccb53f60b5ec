/*
 * Keeps the plot annotations in three parallel places that share one row index: the handle array
 * `annotations`, the rows of the hidden store panel's five lists, and `annotation_windows`, which
 * records the entry, graph panel and file each row was drawn on. Adding an annotation draws it
 * first (plot_annotation) and then records it (insertItemTextList). If the same text already sits
 * at the same point, the recording step takes the drawing off again. Removal goes through
 * remove_annotation, which deletes the plot only where its window still shows the same file and
 * then closes the gap in all three places. After each change the visible list is rebuilt from the
 * store, and openTextListPanel/hideTextListPanel widen and restore the main window around it.
 */
#include "shell/annotations.h"

#include "panels/plotting.h"
#include "panels/text.h"
#include "panels/textlist.h"
#include "platform/base/colours.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The lists live under the main window when there is one.
int annotation_parent() { return loaded(parent_panel) ? parent_panel : 0; }

// Loads the hidden store panel on first use. Its lists hold one row per annotation and are the
// only source the visible list is rebuilt from.
int store_panel()
{
    if (!loaded(textlist_store_panel))
        textlist_store_panel = load_panel(annotation_parent(), "textlist.uir", TEXTLIST_2);
    return textlist_store_panel;
}

int list_panel()
{
    if (!loaded(textlist_panel))
        textlist_panel = load_panel(annotation_parent(), "textlist.uir", TEXTLIST);
    return textlist_panel;
}

// The text-entry pop-up is loaded as a top-level panel (parent 0), not under the main window.
int text_panel()
{
    if (!loaded(plottext_panel))
        plottext_panel = load_panel(0, "text.uir", PLOTTEXT);
    return plottext_panel;
}

// The store's parallel lists. A row is added to or deleted from all five together, so that row i
// means the same annotation in each.
constexpr int kStoreLists[] = {TEXTLIST_2_GRAPH_ID, TEXTLIST_2_Y_POINT, TEXTLIST_2_X_POINT,
                               TEXTLIST_2_TEXT, TEXTLIST_2_ID};

// Counts the rows of the graph-id list and takes that as the count for all five lists. A failed
// read counts as an empty store.
int store_rows()
{
    int rows = 0;
    if (get_num_list_items(store_panel(), TEXTLIST_2_GRAPH_ID, rows) < 0)
        return 0;
    return rows;
}

// Prints six decimals, as %f does, so 2.5 becomes 2.500000. The store labels and the visible list
// both use this text.
std::string format_double(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// Gives the current record only when its graph window is loaded; every drawing and cursor read in
// this file goes through it.
DataRecord* current_window_record()
{
    DataRecord* rec = current_record();
    if (!rec || !loaded(rec->graph_panel))
        return nullptr;
    return rec;
}

// The graph window of store row `row` when it still shows what the row was drawn on; 0 when the
// window was closed or took another file since.
int row_window(int row)
{
    // A row beyond the recorded windows, or one whose entry has been freed, has no window to draw
    // on.
    if (row < 0 || row >= static_cast<int>(annotation_windows.size()))
        return 0;
    const AnnotationWindow& w = annotation_windows[static_cast<size_t>(row)];
    if (!record_in_use(w.entry))
        return 0;
    const DataRecord& rec = panels[w.entry];
    // A reused graph panel number, or an entry reloaded with another file path, no longer shows
    // this row's plot.
    if (rec.graph_panel != w.graph_panel || !loaded(w.graph_panel) || rec.spectrum.path != w.path)
        return 0;
    return w.graph_panel;
}

// Deletes annotation `row` (its plot, its handle, its store row); the later ones move up.
void remove_annotation(int row)
{
    if (row < 0 || row >= annotation_count)
        return;
    // The plot is deleted only from a window that still shows it; otherwise the handle is simply
    // dropped.
    const int window = row_window(row);
    if (window > 0)
        graph_delete_plot(window, PLOTPANEL_GRAPH, annotations[row], DELETE_IMMEDIATE);
    // Later handles shift down one slot and the freed last slot is zeroed, so the handles stay in
    // row order.
    for (int i = row; i + 1 < annotation_count; ++i)
        annotations[i] = annotations[i + 1];
    --annotation_count;
    annotations[annotation_count] = 0;
    const int store = store_panel();
    // Store rows and window records are deleted only when they reach this row, since a handle is
    // appended before its row is recorded.
    if (row < store_rows())
        for (int list : kStoreLists)
            delete_list_item(store, list, row, 1);
    if (row < static_cast<int>(annotation_windows.size()))
        annotation_windows.erase(annotation_windows.begin() + row);
}

bool cursor_anchor(double& x, double& y)
{
    DataRecord* rec = current_window_record();
    if (!rec)
        return false;
    // Reads the cross cursor (cursor 3). A negative status from the graph means there is no
    // anchor.
    return graph_get_cursor(rec->graph_panel, PLOTPANEL_GRAPH, 3, x, y) >= 0;
}

// Parses the leading decimal digits, so a size label "12" or "12 pt" gives 12 and a label without
// digits gives 0.
int leading_int(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

bool annotation_room()
{
    // kMaxAnnotations bounds the `annotations` array that plot_annotation writes into.
    if (annotation_count < kMaxAnnotations)
        return true;
    MessagePopup("Warning", "The graphs hold " + std::to_string(kMaxAnnotations) +
                                " texts already. Remove some before adding more.");
    return false;
}

int plot_annotation(const std::string& text, double x, double y, const GraphFont& font, int color)
{
    DataRecord* rec = current_window_record();
    if (!rec || !annotation_room())
        return -1;
    const int plot = graph_plot_text(rec->graph_panel, PLOTPANEL_GRAPH, x, y, text, font, color,
                                     GRAPH_TRANSPARENT);
    // A handle of zero or less means the graph drew nothing, so no slot is used.
    if (plot <= 0)
        return -1;
    annotations[annotation_count++] = plot;
    return plot;
}

bool annotation_stored(double x, double y, const std::string* text)
{
    const int store = store_panel();
    const int rows = store_rows();
    for (int i = 0; i < rows; ++i) {
        double sx = 0, sy = 0;
        get_list_value(store, TEXTLIST_2_X_POINT, i, sx);
        get_list_value(store, TEXTLIST_2_Y_POINT, i, sy);
        // Compares exactly, so only a point with the very same coordinates counts as a repeat.
        if (sx != x || sy != y)
            continue;
        if (!text)
            return true;
        std::string st;
        get_list_value(store, TEXTLIST_2_TEXT, i, st);
        if (st == *text)
            return true;
    }
    return false;
}

void insertArrow(const char* glyph, const char* name)
{
    double x = 0, y = 0;
    if (!cursor_anchor(x, y))
        return;
    GraphFont font;
    font.face = "Wingdings 3";
    font.point_size = 20;
    // The glyph is drawn first; insertItemTextList may take it off again when the same arrow
    // already sits at that point.
    if (plot_annotation(glyph, x, y, font, kBlack) <= 0)
        return;
    insertItemTextList(name, x, y);
    openTextListPanel();
}

void insertItemTextList(const std::string& text, double x, double y)
{
    if (annotation_stored(x, y, &text)) {
        // The repeat was drawn on the current window a moment ago: take it off again.
        DataRecord* rec = current_window_record();
        if (annotation_count > 0) {
            if (rec)
                graph_delete_plot(rec->graph_panel, PLOTPANEL_GRAPH,
                                  annotations[annotation_count - 1], DELETE_IMMEDIATE);
            // The slot is freed even when no window is current, so the count drops back to what it
            // was before the drawing.
            annotations[--annotation_count] = 0;
        }
        updateTextList();
        return;
    }
    const int store = store_panel();
    const int record = active_panel;
    // Appends one row (index -1) to each store list. The graph id shows the entry number counted
    // from 1 and keeps the 0-based entry as its value.
    insert_list_item(store, TEXTLIST_2_GRAPH_ID, -1, std::to_string(record + 1),
                     static_cast<double>(record));
    insert_list_item(store, TEXTLIST_2_Y_POINT, -1, format_double(y), y);
    insert_list_item(store, TEXTLIST_2_X_POINT, -1, format_double(x), x);
    insert_list_item(store, TEXTLIST_2_TEXT, -1, text, text);
    // plot_annotation has already counted this drawing, so the id is its 1-based position; for
    // example, the first annotation gets 1.
    insert_list_item(store, TEXTLIST_2_ID, -1, std::to_string(annotation_count),
                     static_cast<double>(annotation_count));
    AnnotationWindow w;
    // A window record is pushed even without a current record (left at its defaults), so
    // annotation_windows keeps one record per store row.
    if (const DataRecord* rec = current_record()) {
        w.entry = record;
        w.graph_panel = rec->graph_panel;
        w.path = rec->spectrum.path;
    }
    annotation_windows.push_back(w);
    updateTextList();
}

void updateTextList()
{
    const int list = list_panel();
    const int store = store_panel();
    clear_list(list, TEXTLIST_LIST);
    const int rows = store_rows();
    for (int i = 0; i < rows; ++i) {
        std::string text, graph;
        double x = 0, y = 0;
        get_list_value(store, TEXTLIST_2_TEXT, i, text);
        get_list_value(store, TEXTLIST_2_X_POINT, i, x);
        get_list_value(store, TEXTLIST_2_Y_POINT, i, y);
        get_list_label(store, TEXTLIST_2_GRAPH_ID, i, graph);
        // The row joins the 1-based number, the text, x, y and the graph label. Row i of the list
        // shows store row i, which textListingCB relies on when it removes rows by position.
        std::string row = "\033p20c" + std::to_string(i + 1);
        row += "\033p115c";
        row += text;
        row += "\033p220c";
        row += format_double(x);
        row += "\033p295c";
        row += format_double(y);
        row += "\033p360c";
        row += graph;
        insert_list_item(list, TEXTLIST_LIST, -1, row, static_cast<double>(i));
    }
}

void openTextListPanel()
{
    const int list = list_panel();
    display_panel(list);
    // Once the main window has been widened (placed == -1), nothing is measured again until
    // hideTextListPanel resets the flag.
    if (textlist_placed == -1 || !loaded(parent_panel))
        return;
    // The width saved here is the one hideTextListPanel restores.
    get_panel_attr(parent_panel, ATTR_WIDTH, main_saved_width);
    get_panel_attr(parent_panel, ATTR_HEIGHT, main_saved_height);
    int graph_width = 0, list_width = 0;
    if (const DataRecord* rec = current_window_record())
        get_panel_attr(rec->graph_panel, ATTR_WIDTH, graph_width);
    get_panel_attr(list, ATTR_WIDTH, list_width);
    // Example: a graph 600 wide, a list 400 wide and a main window 800 wide give 1000 > 800. The
    // main window becomes 1200 wide and the list goes to x 620, 20 past the graph. A list that
    // fits is left where it is and the flag is kept, so the next open measures again.
    if (graph_width + list_width > main_saved_width) {
        set_panel_size(parent_panel, main_saved_height, main_saved_width + list_width);
        set_panel_pos(list, 50, graph_width + 20);
        textlist_placed = -1;
    }
}

void hideTextListPanel()
{
    if (loaded(textlist_panel))
        hide_panel(textlist_panel);
    // Only a widening is given back; a list that fitted left the main window as it was.
    if (textlist_placed == -1 && loaded(parent_panel)) {
        int height = 0;
        get_panel_attr(parent_panel, ATTR_HEIGHT, height);
        // Only the width is restored; the current height is kept.
        set_panel_size(parent_panel, height, main_saved_width);
    }
    textlist_placed = 0;
}

void remove_previous_text()
{
    if (annotation_count <= 0)
        return;
    remove_annotation(annotation_count - 1);
    updateTextList();
}

void remove_all_text()
{
    // Removing from the end each time means no later handles or rows have to shift.
    while (annotation_count > 0)
        remove_annotation(annotation_count - 1);
    updateTextList();
}

void annotation_menu_item(int item)
{
    switch (item) {
    case FLOATMENU_ADDTEXT: {
        double x = 0, y = 0;
        if (!cursor_anchor(x, y))
            return;
        // The anchor is kept for plottingTextCB, which runs later when the pop-up's OK is pressed.
        annotation_anchor_x = x;
        annotation_anchor_y = y;
        const int panel = text_panel();
        if (panel > 0)
            install_popup(panel);
        return;
    }
    case FLOATMENU_REMOVEPREVIOUS: remove_previous_text(); return;
    case FLOATMENU_REMOVEALL: remove_all_text(); return;
    case FLOATMENU_ARROW_LEFT: insertArrow("l", "Left Arrow"); return;
    case FLOATMENU_ARROW_RIGHT: insertArrow("m", "Right Arrow"); return;
    case FLOATMENU_ARROW_DOWN: insertArrow("i", "Down Arrow"); return;
    case FLOATMENU_ARROW_UP: insertArrow("h", "Up Arrow"); return;
    case FLOATMENU_SHOWLIST: openTextListPanel(); return;
    case FLOATMENU_HIDELIST: hideTextListPanel(); return;
    default: return;
    }
}

int plottingTextCB(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == PLOTTEXT_CANCEL) {
        remove_popup(panel);
        return 0;
    }
    if (control != PLOTTEXT_OK)
        return 0;
    GraphFont font;
    int index = 0;
    std::string label;
    get_ctrl_index(panel, PLOTTEXT_FONTLIST, index);
    // The face and size keep GraphFont's defaults when the selected label is empty or the size
    // does not parse to a positive number.
    if (get_list_label(panel, PLOTTEXT_FONTLIST, index, label) >= 0 && !label.empty())
        font.face = label;
    get_ctrl_index(panel, PLOTTEXT_SIZE, index);
    if (get_list_label(panel, PLOTTEXT_SIZE, index, label) >= 0 && leading_int(label) > 0)
        font.point_size = leading_int(label);
    font.bold = ctrl_int(panel, PLOTTEXT_BOLD) != 0;
    font.italic = ctrl_int(panel, PLOTTEXT_ITALICS) != 0;
    font.underline = ctrl_int(panel, PLOTTEXT_UNDERLINE) != 0;
    font.strikeout = ctrl_int(panel, PLOTTEXT_STRIKEOUT) != 0;
    const int color = ctrl_int(panel, PLOTTEXT_COLOR);
    const std::string text = ctrl_string(panel, PLOTTEXT_TEXT);
    // The pop-up is removed before drawing, so it closes even when nothing can be drawn.
    remove_popup(panel);
    if (plot_annotation(text, annotation_anchor_x, annotation_anchor_y, font, color) <= 0)
        return 0;
    // Unlike insertArrow, this shows the list before the row is recorded.
    openTextListPanel();
    insertItemTextList(text, annotation_anchor_x, annotation_anchor_y);
    return 0;
}

int textListingCB(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == TEXTLIST_CLOSE) {
        hideTextListPanel();
        return 0;
    }
    if (control != TEXTLIST_REMOVE)
        return 0;
    int rows = 0, ticked = 0;
    get_num_list_items(panel, TEXTLIST_LIST, rows);
    get_num_checked_items(panel, TEXTLIST_LIST, ticked);
    if (ticked > 0) {
        int s = 0;
        // s is the store index of visible row r after earlier removals have moved rows up. With
        // rows 0 to 3 and rows 1 and 2 ticked: r = 1 removes store row 1, r = 2 removes store row
        // 1 again (the old row 2), and r = 3 leaves s at 2.
        for (int r = 0; r < rows; ++r) {
            int checked = 0;
            is_list_item_checked(panel, TEXTLIST_LIST, r, checked);
            if (checked)
                remove_annotation(s);
            else
                ++s;
        }
    } else if (rows > 0) {
        // Without ticks, the highlighted row is removed; remove_annotation ignores an index
        // outside the rows.
        int highlighted = -1;
        get_ctrl_index(panel, TEXTLIST_LIST, highlighted);
        remove_annotation(highlighted);
    }
    updateTextList();
    return 0;
}

void register_annotation_callbacks()
{
    register_ctrl_callback("plottingTextCB", plottingTextCB);
    register_ctrl_callback("textListingCB", textListingCB);
}
