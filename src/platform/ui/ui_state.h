// Inside platform_ui only: the tables behind the integer handles, the guard that keeps panel
// calls on the UI thread, and event delivery to callbacks.
#pragma once

#include "platform/ui/resource_model.h"
#include "platform/ui/ui_types.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QLabel;
class QMenuBar;
class QMenu;
class QAction;
class QTimer;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class TableModel;

struct ControlRec {
    int number = 0;
    CtrlKind kind = CtrlKind::Numeric;
    QPointer<QWidget> widget;  // null for timers
    QPointer<QLabel> label;    // the caption above numerics, strings, lists, ...
    QTimer* timer = nullptr;   // timers only; owned by the panel's canvas
    TableModel* table = nullptr;
    std::string label_text;  // as given ("__" mnemonics kept)
    std::string cb_name;
    CtrlCallbackPtr cb = nullptr;
    void* cb_data = nullptr;
    double min = 0, max = 0;
    int precision = 2;
    bool indicator = false;
    bool dimmed = false;
    bool visible = true;
    double interval = 1.0;
    bool timer_enabled = true;
    std::vector<int> pages;  // tab controls: the page panels
    int text_color = 0;
};

struct PanelRec {
    int handle = 0;
    int parent = 0;
    int number = 0;
    std::string file;
    std::string title;
    QPointer<QWidget> window;  // what is shown, hidden and moved
    QPointer<QWidget> canvas;  // holds the controls
    int menubar = 0;
    std::map<int, ControlRec> controls;
    std::string cb_name;
    PanelCallbackPtr cb = nullptr;
    void* cb_data = nullptr;
    bool drops = false;
    bool is_page = false;
    bool dimmed = false;
    int close_control = 0;      // committed by the close box; 0 for none
    bool close_box = true;      // ATTR_CLOSE_ITEM_VISIBLE
    std::vector<int> children;  // child panels and tab pages
    // A top-level panel has its place once its resource, the program or its first showing gave
    // it one; until then display_panel places it.
    bool placed = false;
    // The window (and its focus) active before the panel became a popup, active again after.
    QPointer<QWidget> popup_return;
    QPointer<QWidget> popup_return_focus;
};

struct MenuItemRec {
    int number = 0;
    int parent = 0;            // the submenu holding the item; 0 for the bar itself
    QPointer<QAction> action;  // for a submenu: its menu action
    QMenu* menu = nullptr;     // submenus only
    bool separator = false;
    std::string label;
    std::string cb_name;
    MenuCallbackPtr cb = nullptr;
    void* cb_data = nullptr;
};

struct MenuBarRec {
    int handle = 0;
    int panel = 0;
    QPointer<QMenuBar> bar;
    std::map<int, MenuItemRec> items;
};

struct UiState {
    std::map<int, PanelRec> panels;
    std::map<int, MenuBarRec> menubars;
    int next_handle = 1;
    std::vector<std::string> last_drop;
    int focus_panel = 0;
    // The panel whose control, menu or panel callback runs now (the innermost): a panel shown
    // from it was opened from that panel's window.
    int acting_panel = 0;
    // The screen area windows may use when a test gives one, else the screen's own; and the
    // frame a test has every top-level window framed with.
    QRect screen_area;
    std::optional<QMargins> test_frame;
    int main_panel = 0;  // the main window: the other top-level panels float above it
    // Where each top-level panel (by resource file and panel number) last stood on screen, its
    // frame's top left: a panel loaded again, such as a fresh "Peaks Found", opens there.
    std::map<std::pair<std::string, int>, QPoint> panel_places;
};

UiState& ui_state();

// 0 when the caller may touch panels, else UI_ERR_NO_UI or UI_ERR_WRONG_THREAD.
int ui_guard();
#define UI_GUARD()                                                                                 \
    do {                                                                                           \
        if (int g_ = ui_guard())                                                                   \
            return g_;                                                                             \
    } while (0)

PanelRec* find_panel(int panel);
ControlRec* find_control(int panel, int control);
// Status for a failed find_control: bad panel or bad control.
int control_status(int panel);

// Every panel and control call starts alike: the thread guard, the record, the status that says
// why there is none. These run the call's own work on the record, or return that status.
template <typename Work>
int with_panel(int panel, Work&& work)
{
    if (int g = ui_guard())
        return g;
    PanelRec* p = find_panel(panel);
    if (!p)
        return UI_ERR_BAD_PANEL;
    return work(*p);
}

template <typename Work>
int with_control(int panel, int control, Work&& work)
{
    if (int g = ui_guard())
        return g;
    ControlRec* c = find_control(panel, control);
    if (!c)
        return control_status(panel);
    return work(*c);
}

// The same for calls that serve only some kinds of control: UI_ERR_WRONG_KIND for the others.
template <typename Work>
int with_control(int panel, int control, std::initializer_list<CtrlKind> kinds, Work&& work)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end())
            return UI_ERR_WRONG_KIND;
        return work(c);
    });
}

// The kind of control each widget class stands for.
template <typename W>
struct WidgetKind;
template <>
struct WidgetKind<QComboBox> {
    static constexpr CtrlKind kind = CtrlKind::Ring;
};
template <>
struct WidgetKind<QListWidget> {
    static constexpr CtrlKind kind = CtrlKind::ListBox;
};
template <>
struct WidgetKind<QPlainTextEdit> {
    static constexpr CtrlKind kind = CtrlKind::TextBox;
};
template <>
struct WidgetKind<QTabWidget> {
    static constexpr CtrlKind kind = CtrlKind::Tab;
};

// Calls on one kind of control, handed its widget (and its record, when the work takes it):
// with_widget<QListWidget>(panel, control, [&](QListWidget& l) { ... }). UI_ERR_WRONG_KIND for a
// control of another kind.
template <typename W, typename Work>
int with_widget(int panel, int control, Work&& work)
{
    return with_control(panel, control, {WidgetKind<W>::kind}, [&](ControlRec& c) -> int {
        W& w = *static_cast<W*>(c.widget.data());
        if constexpr (std::is_invocable_v<Work&, W&, ControlRec&>)
            return work(w, c);
        else
            return work(w);
    });
}

MenuBarRec* find_menubar(int menubar);

// The parsed resource file (cached), or nullptr when it is not registered or does not parse.
std::shared_ptr<const ResFile> resource_file(const std::string& name);

// Loading a panel or menu bar from a resource file for `parent` (0: none): the guard, the
// parent, the file and the resource item that `find` picks from it checked, then `make` builds
// the item and returns its handle.
template <typename Find, typename Make>
int load_resource_item(int parent, const std::string& file, Find&& find, Make&& make)
{
    if (int g = ui_guard())
        return g;
    if (parent != 0 && !find_panel(parent))
        return UI_ERR_BAD_PANEL;
    const std::shared_ptr<const ResFile> rf = resource_file(file);
    if (!rf)
        return UI_ERR_NO_RESOURCE;
    const auto* res = find(*rf);
    if (!res)
        return UI_ERR_NO_SUCH_PANEL;
    return make(*res, *rf);
}

// Event delivery: returns the callback's result, 0 when there is none. Safe when the callback
// discards the panel.
int dispatch_ctrl_event(int panel, int control, int event, int data1, int data2);
int dispatch_panel_event(int panel, int event, int data1, int data2);
void dispatch_menu_event(int menubar, int item, int panel);
// The close box of a panel: EVENT_CLOSE to the panel callback; unless that swallows it (or
// discards the panel), a commit of the panel's close control; a panel with neither a callback
// nor a close control is hidden, so that no window is left that cannot be closed.
void press_close_box(int panel);

// Panel helpers shared by the panel and menu code.
void relayout_panel(int panel);
int panel_of_widget(const QWidget* w);

// Builds the controls of a freshly created panel.
void build_controls(PanelRec& p, const ResPanel& res, const ResFile& file);
// Builds the menu items of a bar from its resource.
void build_menu_bar(MenuBarRec& m, const ResMenuBar& res);
// Frees the Qt side of a menu bar record (the record itself is erased by the caller).
void destroy_menu_bar(MenuBarRec& m);

QString qstr(const std::string& s);
std::string sstr(const QString& s);

// panels.cpp: discards a panel's record with its children (a tab page's canvas is the caller's).
void discard_panel_record(int panel);

// panels.cpp: makes a panel record with its widgets, menu bar and controls.
int create_panel(int parent, const std::string& file, const ResPanel& res, const ResFile& rf,
                 bool page);
