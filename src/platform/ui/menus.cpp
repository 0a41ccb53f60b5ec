/*
 * Builds Qt menu bars from resource descriptions and keeps a MenuBarRec per handle in the UI
 * state, whose items map item numbers to their QAction or QMenu, parent number, label and
 * callback. Each command's triggered signal looks the bar up again by handle and calls
 * dispatch_menu_event, so a bar discarded meanwhile drops the event. Showing a bar on a panel
 * keeps the panel's menubar field and the bar's panel field pointing at each other, and first
 * takes the bar away from any other panel. After loading, items can be added, removed, renamed,
 * dimmed or ticked by number, and run_popup_menu shows a submenu or the whole bar as a pop-up and
 * reports the chosen number.
 */
#include "platform/ui/menus.h"
#include "platform/ui/panel_windows.h"
#include "platform/ui/ui_state.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// The panel passed to menu callbacks while a bar runs as a pop-up menu.
int popup_panel = 0;

// Menu 0 is the bar itself; a submenu number gives its QMenu; a command, a separator or an unknown
// number gives null, which insert_item reports as UI_ERR_BAD_INDEX.
QWidget* container_of(MenuBarRec& m, int menu)
{
    if (menu == 0)
        return m.bar;
    auto it = m.items.find(menu);
    if (it == m.items.end() || !it->second.menu)
        return nullptr;
    return it->second.menu;
}

// Items are kept ordered by number, so rbegin is the largest: numbers 1, 2 and 7 give 8, and an
// empty bar gives 1. Deleting the largest item lets its number be handed out again.
int next_number(const MenuBarRec& m) { return m.items.empty() ? 1 : m.items.rbegin()->first + 1; }

// The handler captures the handle and number, not the record, because records live in maps that
// can change or be erased before the action fires. The panel passed on is the pop-up's panel while
// run_popup_menu runs, otherwise the panel showing the bar.
QAction* make_command(MenuBarRec& m, int number, const std::string& label)
{
    auto* a = new QAction(qstr(mnemonic_to_qt(label)), m.bar);
    const int handle = m.handle;
    QObject::connect(a, &QAction::triggered, a, [handle, number] {
        MenuBarRec* mb = find_menubar(handle);
        if (!mb)
            return;
        dispatch_menu_event(handle, number, popup_panel ? popup_panel : mb->panel);
    });
    return a;
}

// Records are stored under the resource file's own numbers, so a repeated number replaces the
// earlier record. A submenu's children are built only after its record is stored, each with this
// submenu's number as parent.
void build_items(MenuBarRec& m, const std::vector<ResMenuItem>& items, int parent,
                 QWidget* container)
{
    for (const auto& it : items) {
        MenuItemRec r;
        r.number = it.number;
        r.parent = parent;
        r.label = it.label;
        r.cb_name = it.callback;
        if (it.separator) {
            auto* a = new QAction(m.bar);
            a->setSeparator(true);
            container->addAction(a);
            r.action = a;
            r.separator = true;
        } else if (it.submenu) {
            auto* menu = new QMenu(qstr(mnemonic_to_qt(it.label)), m.bar);
            container->addAction(menu->menuAction());
            r.menu = menu;
            r.action = menu->menuAction();
        } else {
            QAction* a = make_command(m, it.number, it.label);
            if (!it.shortcut.empty())
                a->setShortcut(QKeySequence(qstr(it.shortcut)));
            container->addAction(a);
            r.action = a;
        }
        // Dimmed and ticked states from the resource apply to every kind of item, separators and
        // submenus included.
        if (it.dimmed)
            r.action->setEnabled(false);
        if (it.checked) {
            r.action->setCheckable(true);
            r.action->setChecked(true);
        }
        QMenu* sub = r.menu;
        m.items[it.number] = r;
        if (sub)
            build_items(m, it.children, it.number, sub);
    }
}

// Depth first: the item itself, then each child's subtree. Every level scans all items, so deep
// trees cost one full pass per item.
void collect(MenuBarRec& m, int item, std::vector<int>& out)
{
    out.push_back(item);
    for (auto& [n, r] : m.items)
        if (r.parent == item)
            collect(m, n, out);
}

}  // namespace

// The bar has no parent until a panel frame takes it, and it is drawn in the window rather than
// handed to the platform's global menu bar.
void build_menu_bar(MenuBarRec& m, const ResMenuBar& res)
{
    m.bar = new QMenuBar(nullptr);
    m.bar->setNativeMenuBar(false);
    build_items(m, res.items, 0, m.bar);
}

// Hidden at once but deleted later; the record itself is erased by the caller.
void destroy_menu_bar(MenuBarRec& m)
{
    if (m.bar) {
        m.bar->hide();
        // A menu callback of this bar may be running.
        m.bar->deleteLater();
    }
}

// The second function runs only for a menu bar the first one finds in the file; the new handle is
// taken from the shared counter before building, and panel 0 leaves the bar unattached.
int load_menu_bar(int panel, const std::string& file, int bar_number)
{
    return load_resource_item(
        panel, file, [&](const ResFile& rf) { return rf.menubar(bar_number); },
        [&](const ResMenuBar& res, const ResFile&) {
            UiState& st = ui_state();
            int handle = st.next_handle++;
            MenuBarRec& m = st.menubars[handle];
            m.handle = handle;
            build_menu_bar(m, res);
            if (panel)
                set_panel_menu_bar(panel, handle);
            return handle;
        });
}

// Returns 0 for a panel without a bar, the handle otherwise, or UI_ERR_BAD_PANEL.
int get_panel_menu_bar(int panel)
{
    UI_GUARD();
    PanelRec* p = find_panel(panel);
    return p ? p->menubar : UI_ERR_BAD_PANEL;
}

// Menubar 0 detaches. Everything is checked before anything changes, so an error leaves both links
// as they were. The panel's previous bar is hidden and unparented; a bar shown on another panel is
// first taken off it. Setting a panel's current bar again skips both steps.
int set_panel_menu_bar(int panel, int menubar)
{
    UI_GUARD();
    PanelRec* p = find_panel(panel);
    if (!p)
        return UI_ERR_BAD_PANEL;
    MenuBarRec* m = nullptr;
    if (menubar) {
        m = find_menubar(menubar);
        if (!m)
            return UI_ERR_BAD_MENU;
    }
    PanelFrameBase* f = frame_of(*p);
    if (!f)
        return UI_ERR_WRONG_KIND;
    if (p->menubar && p->menubar != menubar)
        if (MenuBarRec* old = find_menubar(p->menubar)) {
            old->panel = 0;
            if (old->bar) {
                old->bar->hide();
                old->bar->setParent(nullptr);
            }
        }
    if (m && m->panel && m->panel != panel)
        if (PanelRec* other = find_panel(m->panel)) {
            other->menubar = 0;
            if (PanelFrameBase* of = frame_of(*other))
                of->set_menu_bar(nullptr);
        }
    p->menubar = menubar;
    if (m)
        m->panel = panel;
    f->set_menu_bar(m ? m->bar.data() : nullptr);
    return UI_OK;
}

// The panel showing the bar is detached before the bar is destroyed, so its frame never holds a
// bar scheduled for deletion.
int discard_menu_bar(int menubar)
{
    UI_GUARD();
    MenuBarRec* m = find_menubar(menubar);
    if (!m)
        return UI_ERR_BAD_MENU;
    if (m->panel)
        if (PanelRec* p = find_panel(m->panel)) {
            p->menubar = 0;
            if (PanelFrameBase* f = frame_of(*p))
                f->set_menu_bar(nullptr);
        }
    destroy_menu_bar(*m);
    ui_state().menubars.erase(menubar);
    return UI_OK;
}

// Returns false, not a status, when the UI guard fails.
bool is_menu_item(int menubar, int item)
{
    if (ui_guard())
        return false;
    MenuBarRec* m = find_menubar(menubar);
    return m && m->items.count(item);
}

// Fills status with the guard's code, UI_ERR_BAD_MENU or UI_ERR_BAD_INDEX, and returns null in
// those cases. The pointer stays valid only until that bar's items map changes.
static MenuItemRec* menu_item(int menubar, int item, int& status)
{
    status = ui_guard();
    if (status)
        return nullptr;
    MenuBarRec* m = find_menubar(menubar);
    if (!m) {
        status = UI_ERR_BAD_MENU;
        return nullptr;
    }
    auto it = m->items.find(item);
    if (it == m->items.end()) {
        status = UI_ERR_BAD_INDEX;
        return nullptr;
    }
    return &it->second;
}

// Any nonzero ATTR_DIMMED value disables the action. ATTR_CHECKED makes a command checkable before
// setting its tick; separators and submenus refuse it.
int set_menu_bar_attr(int menubar, int item, int attr, int value)
{
    int st = 0;
    MenuItemRec* r = menu_item(menubar, item, st);
    if (!r)
        return st;
    switch (attr) {
    case ATTR_DIMMED: r->action->setEnabled(value == 0); return UI_OK;
    case ATTR_CHECKED:
        if (r->separator || r->menu)
            return UI_ERR_WRONG_KIND;
        r->action->setCheckable(true);
        r->action->setChecked(value != 0);
        return UI_OK;
    default: return UI_ERR_WRONG_KIND;
    }
}

// The raw label is kept for get_menu_bar_attr, while the action shows the mnemonic-converted text.
int set_menu_bar_attr(int menubar, int item, int attr, const std::string& value)
{
    int st = 0;
    MenuItemRec* r = menu_item(menubar, item, st);
    if (!r)
        return st;
    if (attr != ATTR_ITEM_NAME || r->separator)
        return UI_ERR_WRONG_KIND;
    r->label = value;
    r->action->setText(qstr(mnemonic_to_qt(value)));
    return UI_OK;
}

// ATTR_DIMMED reads 1 for a disabled action and 0 for an enabled one.
int get_menu_bar_attr(int menubar, int item, int attr, int& value)
{
    int st = 0;
    MenuItemRec* r = menu_item(menubar, item, st);
    if (!r)
        return st;
    switch (attr) {
    case ATTR_DIMMED: value = r->action->isEnabled() ? 0 : 1; return UI_OK;
    case ATTR_CHECKED: value = r->action->isChecked() ? 1 : 0; return UI_OK;
    default: return UI_ERR_WRONG_KIND;
    }
}

int get_menu_bar_attr(int menubar, int item, int attr, std::string& value)
{
    int st = 0;
    MenuItemRec* r = menu_item(menubar, item, st);
    if (!r)
        return st;
    if (attr != ATTR_ITEM_NAME)
        return UI_ERR_WRONG_KIND;
    value = r->label;
    return UI_OK;
}

// Menu 0 puts the item on the bar. `before` must name an item of that same menu; -1 passes a null
// action, which Qt's insertAction treats as appending. The callback is stored in the record; the
// action itself only dispatches by number.
static int insert_item(int menubar, int menu, const std::string& label, int before, bool separator,
                       MenuCallbackPtr fn, void* data)
{
    UI_GUARD();
    MenuBarRec* m = find_menubar(menubar);
    if (!m)
        return UI_ERR_BAD_MENU;
    QWidget* container = container_of(*m, menu);
    if (!container)
        return UI_ERR_BAD_INDEX;
    QAction* before_action = nullptr;
    if (before != -1) {
        auto it = m->items.find(before);
        if (it == m->items.end() || it->second.parent != menu)
            return UI_ERR_BAD_INDEX;
        before_action = it->second.action;
    }
    int number = next_number(*m);
    MenuItemRec r;
    r.number = number;
    r.parent = menu;
    r.label = label;
    r.cb = fn;
    r.cb_data = data;
    if (separator) {
        auto* a = new QAction(m->bar);
        a->setSeparator(true);
        r.action = a;
        r.separator = true;
    } else {
        r.action = make_command(*m, number, label);
    }
    container->insertAction(before_action, r.action);
    m->items[number] = r;
    return number;
}

int new_menu_item(int menubar, int menu, const std::string& label, int before, MenuCallbackPtr fn,
                  void* callback_data)
{
    return insert_item(menubar, menu, label, before, false, fn, callback_data);
}

int insert_separator(int menubar, int menu, int before)
{
    return insert_item(menubar, menu, std::string(), before, true, nullptr, nullptr);
}

// The item leaves its container first; then it and every item below it are scheduled for deletion
// and their records erased, so nothing refers to them afterwards.
int discard_menu_item(int menubar, int item)
{
    UI_GUARD();
    MenuBarRec* m = find_menubar(menubar);
    if (!m)
        return UI_ERR_BAD_MENU;
    auto it = m->items.find(item);
    if (it == m->items.end())
        return UI_ERR_BAD_INDEX;
    QWidget* container = container_of(*m, it->second.parent);
    if (container && it->second.action)
        container->removeAction(it->second.action);
    std::vector<int> gone;
    collect(*m, item, gone);
    for (int n : gone) {
        MenuItemRec& r = m->items[n];
        if (r.menu)
            r.menu->deleteLater();
        else if (r.action)
            r.action->deleteLater();
        m->items.erase(n);
    }
    return UI_OK;
}

// A null function also clears the callback name taken from the resource file.
int install_menu_callback(int menubar, int item, MenuCallbackPtr fn, void* callback_data)
{
    int st = 0;
    MenuItemRec* r = menu_item(menubar, item, st);
    if (!r)
        return st;
    r->cb = fn;
    r->cb_data = callback_data;
    if (!fn)
        r->cb_name.clear();
    return UI_OK;
}

// The item is checked to exist, then dispatched with the given panel just as a user's choice would
// be.
int call_menu_callback(int menubar, int item, int panel)
{
    int st = 0;
    if (!menu_item(menubar, item, st))
        return st;
    dispatch_menu_event(menubar, item, panel);
    return UI_OK;
}

// With a panel, (top, left) is relative to its canvas and mapped to screen coordinates. Menu 0
// builds a temporary QMenu holding the bar's own actions. popup_panel is saved and restored around
// exec so nested pop-ups keep their own panel. exec runs the event loop, so the action is held in
// a QPointer and the bar looked up again afterwards: either may be deleted while the menu is open.
// The number is found by matching the chosen action.
int run_popup_menu(int menubar, int menu, int panel, int top, int left)
{
    UI_GUARD();
    MenuBarRec* m = find_menubar(menubar);
    if (!m)
        return UI_ERR_BAD_MENU;
    QPoint at(left, top);
    if (panel) {
        PanelRec* p = find_panel(panel);
        if (!p)
            return UI_ERR_BAD_PANEL;
        at = p->canvas->mapToGlobal(at);
    }
    QMenu* qmenu = nullptr;
    std::unique_ptr<QMenu> whole;
    if (menu == 0) {
        whole = std::make_unique<QMenu>();
        for (QAction* a : m->bar->actions())
            whole->addAction(a);
        qmenu = whole.get();
    } else {
        auto it = m->items.find(menu);
        if (it == m->items.end() || !it->second.menu)
            return UI_ERR_BAD_INDEX;
        qmenu = it->second.menu;
    }
    int saved = popup_panel;
    popup_panel = panel;
    QPointer<QAction> chosen = qmenu->exec(at);
    popup_panel = saved;
    if (!chosen)
        return 0;
    m = find_menubar(menubar);
    if (!m)
        return 0;
    for (auto& [n, r] : m->items)
        if (r.action == chosen)
            return n;
    return 0;
}
