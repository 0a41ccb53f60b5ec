// For tests of panels: an offscreen QApplication created once, and stand-ins for the user's
// mouse, keyboard and drops. Declared without Qt so test files need no Qt headers.
#pragma once

#include <string>
#include <vector>

// Starts the UI (offscreen unless QT_QPA_PLATFORM says otherwise) the first time it is called.
void ui_test_start();

// A left click in the middle of a control (press and release), as the user would.
void ui_test_click(int panel, int control);
// The mouse on a control, at (x, y) in the control's coordinates, as the user would use it.
enum class TestMouseButton { left, right };
void ui_test_mouse_press(int panel, int control, int x, int y, TestMouseButton button,
                         bool ctrl = false);
void ui_test_mouse_move(int panel, int control, int x, int y, TestMouseButton button,
                        bool ctrl = false);
void ui_test_mouse_release(int panel, int control, int x, int y, TestMouseButton button,
                           bool ctrl = false);
// Press at (x0, y0), a move to (x1, y1) and the release there.
void ui_test_mouse_drag(int panel, int control, int x0, int y0, int x1, int y1,
                        TestMouseButton button, bool ctrl = false);
// A left double click in the middle of a control.
void ui_test_double_click(int panel, int control);
// Types text into a control that has the focus and presses Return.
void ui_test_type(int panel, int control, const std::string& text);
// The close box of a panel.
void ui_test_close_panel(int panel);
// A modal dialog over the panel's window comes and goes, as a file dialog does: the window
// loses the activation and the focus and gets them back.
void ui_test_dialog_round_trip(int panel);
// Drops files on a panel.
void ui_test_drop_files(int panel, const std::vector<std::string>& paths);
// Chooses `item` in the next pop-up menu that opens.
void ui_test_choose_in_next_popup_menu(int menubar, int item);
// Cancels the next modal dialog that opens (file dialog, question) as the user would.
void ui_test_dismiss_next_dialog();
// Runs the event loop for a while (posted work, timers, deferred deletes).
void ui_test_process(int milliseconds = 0);
// The number of pixels of a control, as it is drawn now, within `tolerance` of the colour
// 0xRRGGBB in each of red, green and blue.
int ui_test_count_color(int panel, int control, int rgb, int tolerance = 60);
// The child panel of `parent` drawn over its shown siblings (the window in front), 0 when none
// is shown.
int ui_test_front_child(int parent);
// The text shown by the standard-I/O window.
std::string stdio_window_text();
// The x positions (relative to the item's left edge) of the pixel columns where a list-box
// item, as drawn, has dark ink.
std::vector<int> ui_test_list_ink(int panel, int control, int index);

// A rectangle on the screen.
struct TestRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Gives the windows this screen area instead of the screen's own, and frames every top-level
// window as a common window manager does (a title bar of 20 pixels, sides of 1 and a bottom edge
// of 5); an empty area gives the screen's own and the real frames back. The places where panels
// were left are forgotten.
void ui_test_set_screen_area(TestRect area);
// Shows a panel as a command of `opener` shows it.
void ui_test_display_from(int opener, int panel);
// Where a panel's window stands on the screen, frame included (a window manager's title bar
// counted above a top-level window), its title and menu bar, and where a control is.
TestRect ui_test_window_rect(int panel);
TestRect ui_test_head_rect(int panel);
TestRect ui_test_control_rect(int panel, int control);
// The control of a panel that has (or gets when its window is active) the keyboard focus; 0
// when none.
int ui_test_focus_control(int panel);
