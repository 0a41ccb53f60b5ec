// Inside platform_ui only: where a tool panel opens, chosen from what each place on the screen
// would cover. Plain rectangles in screen coordinates, so that the choice can be tried on any
// screen size without a window system.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <optional>
#include <vector>

// A window on the screen as a panel about to open sees it.
struct PlacedWindow {
    enum class Role {
        opener,    // the window the panel is opened from (or the spectrum a menu command acts on)
        panel,     // another tool panel
        spectrum,  // the current spectrum's window, when it is not the opener
        main,      // the main window
    };
    Role role = Role::panel;
    QRect frame;                  // the whole window, its frame included
    QRect head;                   // its title bar and menu bar: what the user moves it by
    std::vector<QRect> commands;  // its buttons and boxes
    bool movable = false;         // a tool panel that may step aside for the new one
};

struct PlacementRequest {
    QRect screen;  // the screen's available area
    QSize size;    // the new panel's window, its frame included
    std::vector<PlacedWindow> windows;
    // Where the panel (or the last one of its kind) stood, its frame's top left.
    std::optional<QPoint> wanted;
};

// The top left of the panel's frame. Never a title bar covered so that no grip of it is left
// where the screen allows; then as little as may be of the main window's menu bar, the opener's
// commands, the other panels' commands, the opener, the title bars, the other panels, the main
// window's and the spectrum's commands, the spectrum; of equal places the one nearest the
// opener. The place wanted is kept unless another leaves more title bars a grip or covers less
// of the menu bar. Always whole on the screen when the panel fits it
// (at its top left when not).
QPoint choose_panel_place(const PlacementRequest& request);

// A window that steps aside: its index in the request's windows and its frame's new top left.
struct PanelMove {
    std::size_t window = 0;
    QPoint to;
};

struct PanelPlaces {
    QPoint at;  // the new panel's frame's top left
    std::vector<PanelMove> moves;
};

// As choose_panel_place, and where the new panel cannot stand clear of the buttons of the
// windows behind it, a movable one steps aside. The opener moves (the least it must, up or down,
// 64 pixels at most) when that leaves fewer of its buttons covered, since those are what the
// user presses next; then a movable panel whose buttons the new one still covers (the one shown
// just before it from the same opener) goes where the new panel, placed as though that one were
// not there, covers fewest of them, with every title bar gripped and the main window's head
// clear. A place the panel is wanted at is kept as choose_panel_place keeps it, and nothing
// moves then.
PanelPlaces choose_panel_places(const PlacementRequest& request);

// The title bars of `heads` that `r` covers from their top down, leaving less than a grip's width
// of them beside it.
int heads_without_grip(const QRect& r, const std::vector<QRect>& heads);
