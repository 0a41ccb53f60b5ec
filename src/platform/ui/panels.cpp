#include "platform/ui/panels.h"
#include "platform/ui/active_window.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel_placement.h"
#include "platform/ui/panel_windows.h"
#include "platform/ui/ui_state.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Tells the panel that had the focus (if any) that it lost it, then the one that has it now.
void announce_focus_move(int from, int to)
{
    if (from)
        dispatch_panel_event(from, EVENT_LOST_FOCUS, 0, 0);
    if (to)
        dispatch_panel_event(to, EVENT_GOT_FOCUS, 0, 0);
}

void track_focus()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (!now)
            return;  // the application lost the focus: the panel keeps it
        int to = panel_of_widget(now);
        int from = ui_state().focus_panel;
        if (to == from)
            return;
        ui_state().focus_panel = to;
        // A click into a child window brings it to the front among its siblings, as a window
        // manager does with windows.
        if (PanelRec* p = find_panel(to))
            if (auto* child = qobject_cast<ChildPanelFrame*>(p->window.data()))
                child->raise();
        announce_focus_move(from, to);
    });
}

// Qt's setParent hides a window and forgets its modality; the window stays where it was.
void reparent_window(QWidget* w, QWidget* parent, Qt::WindowFlags flags)
{
    const bool shown = w->isVisible();
    const QPoint at = w->pos();
    const Qt::WindowModality modality = w->windowModality();
    w->setParent(parent, flags);
    w->setWindowModality(modality);
    w->move(at);
    if (shown)
        w->show();
}

// A top-level panel other than the main window becomes a tool window of the main window.
void float_over_main(PanelRec& p)
{
    PanelRec* main = find_panel(ui_state().main_panel);
    if (!main || &p == main || p.parent != 0 || p.is_page || !p.window || !main->window)
        return;
    QWidget* w = p.window;
    if (w->parentWidget() == main->window)
        return;
    // Never under its own descendant: Qt would loop for ever on the parent cycle.
    for (QWidget* up = main->window; up; up = up->parentWidget())
        if (up == w)
            return;
    reparent_window(w, main->window, Qt::Tool);
}

// The windows floated over a main window that goes away or gives way become top-level again:
// Qt would otherwise delete them with it while their panels still exist, or loop on a
// parent cycle when one of them becomes the main window.
void release_floating(PanelRec& main)
{
    for (auto& [handle, rec] : ui_state().panels) {
        QWidget* w = rec.window;
        if (&rec == &main || rec.parent != 0 || rec.is_page || !w ||
            w->parentWidget() != main.window)
            continue;
        reparent_window(w, nullptr, Qt::Window);
    }
    // And the program's own windows floated over it (the standard-I/O window).
    const QObjectList children = main.window->children();
    for (QObject* o : children)
        if (auto* w = qobject_cast<QWidget*>(o);
            w && w->isWindow() && !w->property("tavix_panel").isValid())
            reparent_window(w, nullptr, Qt::Window);
}

bool is_tool_panel(const PanelRec& p)
{
    return p.parent == 0 && !p.is_page && p.window && p.handle != ui_state().main_panel;
}

// The top-level panel that holds `panel` (itself when it is one).
PanelRec* top_level_of(int panel)
{
    PanelRec* p = find_panel(panel);
    while (p && p->parent != 0)
        p = find_panel(p->parent);
    return p;
}

// Remembers where a tool panel on screen stands, for the next panel loaded from its resource.
// Not where one stands that opened while the main window was hidden (the panels of an
// unattended worker's jobs, at the screen's corner): such places would pile the panels up over
// the main window's menu bar once it is back.
void remember_place(const PanelRec& p)
{
    if (!is_tool_panel(p) || !p.window->isVisible() || !p.placed)
        return;
    ui_state().panel_places[{p.file, p.number}] = p.window->pos();
}

// The frame a window manager puts round our top-level windows: that of one it has framed
// already, else a title bar of a common height (with no window shown yet there is nothing to
// learn it from).
QMargins frame_margins()
{
    if (ui_state().test_frame)
        return *ui_state().test_frame;
    for (const auto& [handle, rec] : ui_state().panels) {
        const QWidget* w = rec.window;
        if (!w || !w->isWindow() || !w->isVisible() || w->frameGeometry() == w->geometry())
            continue;
        const QRect f = w->frameGeometry(), g = w->geometry();
        return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                f.bottom() - g.bottom()};
    }
    return {0, 30, 0, 0};
}

bool framed(const QWidget* w)
{
    return !ui_state().test_frame && w->frameGeometry() != w->geometry();
}

// Where a panel's window stands on the screen: a top-level window's frame, a child panel's frame
// inside its parent. A window moved before the window manager framed it has its frame's top left
// where it was moved to (move() places a window by its frame).
QRect screen_rect(const QWidget* w)
{
    if (!w->isWindow())
        return {w->mapToGlobal(QPoint(0, 0)), w->size()};
    if (framed(w))
        return w->frameGeometry();
    const QMargins m = frame_margins();
    return {w->pos(), w->size().grownBy(m)};
}

// The frame a top-level window will have.
QSize frame_size(const QWidget* w)
{
    return framed(w) ? w->frameGeometry().size() : w->size().grownBy(frame_margins());
}

// The strip of a panel's window that the user reaches it by: its title bar and menu bar.
QRect head_of(PanelRec& p)
{
    const QRect r = screen_rect(p.window);
    PanelFrameBase* f = frame_of(p);
    const int extra = f ? f->top_extra() : 0;
    int title = 0;
    if (p.window->isWindow())
        title = framed(p.window) ? p.window->geometry().top() - p.window->frameGeometry().top()
                                 : frame_margins().top();
    return {r.left(), r.top(), r.width(), std::min(title + extra, r.height())};
}

// Where a widget of a panel's window stands on the screen, also before its window is framed.
QRect screen_rect_of(const QWidget* widget, const QWidget* window)
{
    QPoint at = widget->mapToGlobal(QPoint(0, 0));
    if (window->isWindow() && !framed(window)) {
        const QMargins m = frame_margins();
        at += QPoint(m.left(), m.top());
    }
    return {at, widget->size()};
}

// The buttons and boxes shown on a panel and on its tab pages.
void add_commands(const PanelRec& p, const QWidget* window, std::vector<QRect>& out)
{
    for (const auto& [number, c] : p.controls)
        if ((c.kind == CtrlKind::Button || c.kind == CtrlKind::CheckBox ||
             c.kind == CtrlKind::Toggle) &&
            c.widget && c.widget->isVisible())
            out.push_back(screen_rect_of(c.widget, window));
    for (int child : p.children)
        if (const PanelRec* page = find_panel(child); page && page->is_page)
            add_commands(*page, window, out);
}

// The panel with a window of its own that holds `panel` (a tab page's panel).
PanelRec* window_holder(int panel)
{
    PanelRec* p = find_panel(panel);
    while (p && p->is_page)
        p = find_panel(p->parent);
    return p && p->window && p->window->isVisible() ? p : nullptr;
}

// The spectrum the user works on: the opener when it is a window inside the main window, else
// the highlighted one of those.
PanelRec* current_child_window(const PanelRec& main, PanelRec* opener)
{
    const auto inside_main = [&](PanelRec* c) {
        return c && c->parent != 0 && !c->is_page && top_level_of(c->handle) == &main &&
               qobject_cast<ChildPanelFrame*>(c->window.data()) && c->window->isVisible();
    };
    if (inside_main(opener))
        return opener;
    for (auto& [handle, rec] : ui_state().panels)
        if (inside_main(&rec) && qobject_cast<ChildPanelFrame*>(rec.window.data())->highlighted())
            return &rec;
    return nullptr;
}

// The screen area the windows may use: that of the main window's screen (or the one a test
// gave).
QRect available_area(const QWidget* w)
{
    if (!ui_state().screen_area.isEmpty())
        return ui_state().screen_area;
    return w && w->screen() ? w->screen()->availableGeometry() : QRect();
}

// What a tool panel about to be shown sees on the screen: the window it is opened from (a
// command of the main window's menu acts on the current spectrum), the spectrum, the main
// window and the other tool panels shown.
// The tool panel placed last and the window it was opened from: a command often shows two
// panels, and the first of them may step aside for the second.
struct LastPlaced {
    int panel = 0;
    int opener = 0;
};
LastPlaced& last_placed()
{
    static LastPlaced last;
    return last;
}

PlacementRequest placement_request(PanelRec& p, PanelRec& main, std::vector<PanelRec*>& recs)
{
    PlacementRequest r;
    r.screen = available_area(main.window);
    r.size = frame_size(p.window);
    PanelRec* opener =
        window_holder(ui_state().acting_panel ? ui_state().acting_panel : ui_state().focus_panel);
    if (opener == &p)
        opener = nullptr;
    PanelRec* spectrum = current_child_window(main, opener);
    if (opener == &main || !opener)
        opener = spectrum;
    const auto add = [&](PanelRec& rec, PlacedWindow::Role role) {
        PlacedWindow w;
        w.role = role;
        w.frame = screen_rect(rec.window);
        w.head = head_of(rec);
        add_commands(rec, rec.window, w.commands);
        // The opener, and the panel shown just before this one from the same opener.
        w.movable =
            is_tool_panel(rec) && rec.window->isWindow() &&
            (role == PlacedWindow::Role::opener || (rec.handle == last_placed().panel && opener &&
                                                    opener->handle == last_placed().opener));
        r.windows.push_back(std::move(w));
        recs.push_back(&rec);
    };
    add(main, PlacedWindow::Role::main);
    if (opener)
        add(*opener, PlacedWindow::Role::opener);
    if (spectrum && spectrum != opener)
        add(*spectrum, PlacedWindow::Role::spectrum);
    for (auto& [handle, rec] : ui_state().panels)
        if (&rec != &p && &rec != opener && is_tool_panel(rec) && rec.window->isVisible())
            add(rec, PlacedWindow::Role::panel);
    return r;
}

// Gives a tool panel its place (see choose_panel_places), where it stands or where the last
// panel of its resource stood when that place still serves; the panels that step aside for it
// move.
void place_tool_panel(PanelRec& p, std::optional<QPoint> wanted)
{
    PanelRec* main = find_panel(ui_state().main_panel);
    if (!main || !main->window || !main->window->isVisible())
        return;
    std::vector<PanelRec*> recs;
    PlacementRequest request = placement_request(p, *main, recs);
    request.wanted = wanted;
    const PanelPlaces places = choose_panel_places(request);
    // Shifted by what its frame moves: a shown window's pos() need not be its frame's corner,
    // and one shown but not framed yet is placed by its inside, the frame then put round it.
    for (const PanelMove& m : places.moves) {
        QWidget* w = recs[m.window]->window;
        QPoint at = w->pos() + (m.to - screen_rect(w).topLeft());
        if (w->isWindow() && !framed(w) && !ui_state().test_frame) {
            const QMargins f = frame_margins();
            at += QPoint(f.left(), f.top());
        }
        w->move(at);
    }
    p.window->move(places.at);
    PanelRec* opener = nullptr;
    for (std::size_t i = 0; i < request.windows.size(); ++i)
        if (request.windows[i].role == PlacedWindow::Role::opener)
            opener = recs[i];
    last_placed() = {p.handle, opener ? opener->handle : 0};
}

// The place the last panel of a tool panel's resource was left at, if any.
std::optional<QPoint> remembered_place(const PanelRec& p)
{
    const auto it = ui_state().panel_places.find({p.file, p.number});
    if (it == ui_state().panel_places.end())
        return std::nullopt;
    return it->second;
}

// Moves a top-level window, when it must, so that its frame lies within the screen; one larger
// than the screen is made to fit it first.
void keep_on_screen(QWidget* w)
{
    const QRect avail = available_area(w);
    if (avail.isEmpty())
        return;
    const QSize outer = frame_size(w);
    const QSize decoration = outer - w->size();
    const QSize fit = w->size().boundedTo(avail.size() - decoration);
    if (fit != w->size())
        w->resize(fit);
    const QRect frame = screen_rect(w);
    const int x = std::max(avail.left(), std::min(frame.left(), avail.right() + 1 - frame.width()));
    const int y = std::max(avail.top(), std::min(frame.top(), avail.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        w->move(w->pos() + QPoint(x - frame.left(), y - frame.top()));
}

// True when the program has a main window and it is hidden (an unattended worker runs).
bool main_window_hidden()
{
    const PanelRec* main = find_panel(ui_state().main_panel);
    return main && main->window && !main->window->isVisible();
}

// The main window is shown again: the tool panels still shown that opened while it was hidden
// get their places now, clear of its menu bar; the hidden ones get theirs when next shown.
void place_panels_shown_without_main()
{
    for (auto& [handle, rec] : ui_state().panels)
        if (!rec.placed && is_tool_panel(rec) && rec.window->isVisible()) {
            place_tool_panel(rec, remembered_place(rec));
            keep_on_screen(rec.window);
            rec.placed = true;
        }
}

void apply_size(PanelRec& p, int height, int width)
{
    PanelFrameBase* f = frame_of(p);
    if (!f)
        return;  // tab pages take the size of their tab control
    f->programmatic_resize = true;
    bool child = qobject_cast<ChildPanelFrame*>(p.window.data()) != nullptr;
    int frame = child ? ChildPanelFrame::frame_thickness() : 0;
    p.window->resize(width + 2 * frame, height + f->top_extra() + frame);
    f->place();
    f->programmatic_resize = false;
}

}  // namespace

void keep_window_on_screen(QWidget* w) { keep_on_screen(w); }
QRect window_screen_rect(PanelRec& p) { return screen_rect(p.window); }
QRect window_head_rect(PanelRec& p) { return head_of(p); }
QRect widget_screen_rect(const QWidget* widget, const QWidget* window)
{
    return screen_rect_of(widget, window);
}

// Creates the panel's record and widgets. `page` panels become bare canvases that the tab
// control of the parent adopts.
int create_panel(int parent, const std::string& file, const ResPanel& res, const ResFile& rf,
                 bool page)
{
    track_focus();
    UiState& st = ui_state();
    int handle = st.next_handle++;
    PanelRec& p = st.panels[handle];
    p.handle = handle;
    p.parent = parent;
    p.number = res.number;
    p.file = file;
    p.title = res.title;
    p.cb_name = res.callback;
    p.is_page = page;
    p.close_control = res.close_control;
    if (page) {
        auto* c = new PanelCanvas(handle, nullptr);
        p.canvas = c;
        p.window = c;
    } else if (parent == 0) {
        auto* w = new PanelWindow(handle);
        auto* c = new PanelCanvas(handle, w);
        w->set_canvas(c);
        w->setWindowTitle(QString::fromStdString(res.title));
        p.window = w;
        p.canvas = c;
    } else {
        PanelRec* pp = find_panel(parent);
        auto* w = new ChildPanelFrame(handle, pp->canvas);
        auto* c = new PanelCanvas(handle, w);
        w->set_canvas(c);
        w->set_title(qstr(res.title));
        w->hide();
        p.window = w;
        p.canvas = c;
    }
    if (parent)
        find_panel(parent)->children.push_back(handle);
    // The window system places top-level panels without a position.
    if (!page) {
        apply_size(p, res.height, res.width);
        if (res.top >= 0 && res.left >= 0) {
            p.window->move(res.left, res.top);
            p.placed = true;
        }
    } else {
        p.canvas->resize(res.width, res.height);
    }
    if (!res.menubar.empty()) {
        const ResMenuBar* mb = rf.menubar_by_constant(res.menubar);
        int bar = load_menu_bar(handle, file, mb->number);
        (void)bar;
        // The bar sits above the client area: the window grows by it, the client keeps its size.
        if (!page)
            apply_size(*find_panel(handle), res.height, res.width);
    }
    build_controls(*find_panel(handle), res, rf);
    if (!page && parent == 0)
        float_over_main(*find_panel(handle));
    return handle;
}

int load_panel(int parent, const std::string& file, int panel_number)
{
    return load_resource_item(
        parent, file, [&](const ResFile& rf) { return rf.panel(panel_number); },
        [&](const ResPanel& res, const ResFile& rf) {
            return create_panel(parent, file, res, rf, false);
        });
}

namespace {

// A tab page is shown and hidden through its tab: hidden, the tab is gone; shown, it is back in
// its place. The tab widget of the parent's tab control that holds the page, or null.
QTabWidget* page_tabs(const PanelRec& page, int& index)
{
    PanelRec* parent = find_panel(page.parent);
    if (!parent)
        return nullptr;
    for (auto& [number, c] : parent->controls) {
        const auto it = std::find(c.pages.begin(), c.pages.end(), page.handle);
        if (it != c.pages.end() && c.widget) {
            index = static_cast<int>(it - c.pages.begin());
            return qobject_cast<QTabWidget*>(c.widget.data());
        }
    }
    return nullptr;
}

int set_page_visible(const PanelRec& page, bool visible)
{
    int index = 0;
    if (QTabWidget* t = page_tabs(page, index))
        t->setTabVisible(index, visible);
    return UI_OK;
}

// Shows or hides a panel: a tab page through its tab, a panel with a window through `show`.
template <typename Show>
int with_panel_shown(int panel, bool visible, Show&& show)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (p.is_page)
            return set_page_visible(p, visible);
        if (p.window)
            show(p);
        return UI_OK;
    });
}

}  // namespace

bool is_panel_handle(int panel) { return ui_guard() == 0 && find_panel(panel) != nullptr; }

bool loaded(int panel) { return panel > 0 && is_panel_handle(panel); }

int display_panel(int panel)
{
    return with_panel_shown(panel, true, [&](PanelRec& p) {
        bool blind = false;
        const bool was_hidden = p.window->isHidden();
        if (was_hidden && !p.placed && is_tool_panel(p)) {
            // With the main window hidden there is nothing to place it beside: it is placed once
            // the main window is back.
            if (main_window_hidden())
                blind = true;
            else
                place_tool_panel(p, remembered_place(p));
        } else if (was_hidden && is_tool_panel(p) && !main_window_hidden()) {
            // Shown again where it was left, unless a window opened since lies under it there.
            place_tool_panel(p, p.window->pos());
        }
        if (!blind)
            p.placed = true;
        p.window->show();
        if (p.parent == 0 && was_hidden)
            keep_on_screen(p.window);
        if (was_hidden && panel == ui_state().main_panel)
            place_panels_shown_without_main();
        p.window->raise();
        if (p.parent == 0)
            p.window->activateWindow();
    });
}

int hide_panel(int panel)
{
    return with_panel_shown(panel, false, [&](PanelRec& p) {
        remember_place(p);
        // Shown again, a panel takes the keyboard at its first field, as when first shown,
        // rather than at the button that hid it.
        if (p.window->isWindow())
            if (QWidget* f = p.window->focusWidget())
                f->clearFocus();
        p.window->hide();
    });
}

static void discard_recursive(int panel)
{
    PanelRec* p = find_panel(panel);
    if (!p)
        return;
    std::vector<int> children = p->children;
    for (int c : children)
        discard_recursive(c);
    p = find_panel(panel);
    for (auto& [num, c] : p->controls)
        if (c.timer)
            c.timer->stop();
    if (p->menubar)
        discard_menu_bar(p->menubar);
    p = find_panel(panel);
    if (p->parent)
        if (PanelRec* pp = find_panel(p->parent))
            std::erase(pp->children, panel);
    if (ui_state().main_panel == panel) {
        release_floating(*p);
        ui_state().main_panel = 0;
    }
    if (!p->is_page && p->window) {
        remember_place(*p);
        p->window->hide();
        // Deleted from the event loop: the panel's own callback may be running right now.
        p->window->deleteLater();
    }
    if (ui_state().focus_panel == panel)
        ui_state().focus_panel = 0;
    ui_state().panels.erase(panel);
}

void discard_panel_record(int panel) { discard_recursive(panel); }

int discard_panel(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (p.is_page)
            return UI_ERR_WRONG_KIND;  // pages go with their tab control's panel
        // A popup discarded without being removed first.
        const QPointer<QWidget> back = p.popup_return;
        const QPointer<QWidget> back_focus = p.popup_return_focus;
        const bool was_shown = p.window && p.window->isVisible();
        discard_recursive(panel);
        if (was_shown)
            reactivate_window(back, back_focus);
        return UI_OK;
    });
}

int install_popup(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (p.parent != 0)
            return UI_ERR_WRONG_KIND;
        if (QApplication::activeWindow() != p.window) {
            p.popup_return = QApplication::activeWindow();
            p.popup_return_focus = QApplication::focusWidget();
        }
        p.window->hide();
        p.window->setWindowModality(Qt::ApplicationModal);
        if (!p.placed && is_tool_panel(p))
            place_tool_panel(p, remembered_place(p));
        p.placed = true;
        p.window->show();
        p.window->raise();
        p.window->activateWindow();
        return UI_OK;
    });
}

int remove_popup(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (p.parent != 0)
            return UI_ERR_WRONG_KIND;
        p.window->hide();
        p.window->setWindowModality(Qt::NonModal);
        reactivate_window(p.popup_return, p.popup_return_focus);
        p.popup_return = nullptr;
        p.popup_return_focus = nullptr;
        return UI_OK;
    });
}

int set_panel_size(int panel, int height, int width)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (height < 0 || width < 0)
            return UI_ERR_BAD_VALUE;
        apply_size(p, height, width);
        return UI_OK;
    });
}

int set_panel_pos(int panel, int top, int left)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (!p.is_page) {
            p.window->move(left, top);
            p.placed = true;
        }
        return UI_OK;
    });
}

int set_panel_attr(int panel, int attr, int value)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        switch (attr) {
        case ATTR_DIMMED:
            p.dimmed = value != 0;
            p.canvas->setEnabled(!p.dimmed);
            if (PanelFrameBase* f = frame_of(p))
                if (f->menu_bar())
                    f->menu_bar()->setEnabled(!p.dimmed);
            return UI_OK;
        case ATTR_VISIBLE: return value ? display_panel(panel) : hide_panel(panel);
        case ATTR_TITLE_HIGHLIGHTED:
            if (auto* c = qobject_cast<ChildPanelFrame*>(p.window.data())) {
                c->set_highlighted(value != 0);
                return UI_OK;
            }
            return UI_ERR_WRONG_KIND;
        case ATTR_CLOSE_ITEM_VISIBLE:
            if (p.is_page)
                return UI_ERR_WRONG_KIND;
            p.close_box = value != 0;
            if (auto* c = qobject_cast<ChildPanelFrame*>(p.window.data()))
                c->set_close_box(p.close_box);
            else if (auto* w = qobject_cast<PanelWindow*>(p.window.data()))
                w->set_close_box(p.close_box);
            return UI_OK;
        case ATTR_TOP: return set_panel_pos(panel, value, p.window->x());
        case ATTR_LEFT: return set_panel_pos(panel, p.window->y(), value);
        case ATTR_WIDTH: return set_panel_size(panel, p.canvas->height(), value);
        case ATTR_HEIGHT: return set_panel_size(panel, value, p.canvas->width());
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int set_panel_attr(int panel, int attr, const std::string& value)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (attr != ATTR_TITLE)
            return UI_ERR_WRONG_KIND;
        p.title = value;
        if (auto* c = qobject_cast<ChildPanelFrame*>(p.window.data()))
            c->set_title(qstr(value));
        else if (p.window)
            p.window->setWindowTitle(qstr(value));
        return UI_OK;
    });
}

int get_panel_attr(int panel, int attr, int& value)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        switch (attr) {
        case ATTR_DIMMED: value = p.dimmed; return UI_OK;
        case ATTR_VISIBLE:
            if (p.is_page) {
                int index = 0;
                const QTabWidget* t = page_tabs(p, index);
                value = !t || t->isTabVisible(index) ? 1 : 0;
            } else {
                value = !p.window->isHidden();
            }
            return UI_OK;
        case ATTR_TITLE_HIGHLIGHTED:
            if (auto* c = qobject_cast<ChildPanelFrame*>(p.window.data())) {
                value = c->highlighted() ? 1 : 0;
                return UI_OK;
            }
            return UI_ERR_WRONG_KIND;
        case ATTR_CLOSE_ITEM_VISIBLE:
            if (p.is_page)
                return UI_ERR_WRONG_KIND;
            value = p.close_box ? 1 : 0;
            return UI_OK;
        case ATTR_TOP: value = p.window->y(); return UI_OK;
        case ATTR_LEFT: value = p.window->x(); return UI_OK;
        case ATTR_WIDTH: value = p.canvas->width(); return UI_OK;
        case ATTR_HEIGHT: value = p.canvas->height(); return UI_OK;
        case ATTR_TITLEBAR_THICKNESS:
        case ATTR_FRAME_THICKNESS:
        case ATTR_MENU_HEIGHT: {
            bool child = qobject_cast<ChildPanelFrame*>(p.window.data()) != nullptr;
            PanelFrameBase* f = frame_of(p);
            if (attr == ATTR_MENU_HEIGHT) {
                value = f && f->menu_bar() ? f->menu_bar()->sizeHint().height() : 0;
            } else if (child) {
                value = attr == ATTR_FRAME_THICKNESS ? ChildPanelFrame::frame_thickness()
                                                     : ChildPanelFrame::title_thickness();
            } else if (p.window && !p.is_page) {
                // What the window manager adds around a top-level window (0 before it is shown).
                QRect outer = p.window->frameGeometry(), inner = p.window->geometry();
                value = attr == ATTR_FRAME_THICKNESS
                            ? inner.left() - outer.left()
                            : (inner.top() - outer.top()) - (inner.left() - outer.left());
            } else {
                value = 0;
            }
            return UI_OK;
        }
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int get_panel_attr(int panel, int attr, std::string& value)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (attr != ATTR_TITLE)
            return UI_ERR_WRONG_KIND;
        value = p.title;
        return UI_OK;
    });
}

int get_active_panel()
{
    UI_GUARD();
    return ui_state().focus_panel;
}

int set_active_panel(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (QWidget* top = p.canvas->window()) {
            top->raise();
            top->activateWindow();
        }
        if (p.parent && !p.is_page)
            p.window->raise();
        p.canvas->setFocus(Qt::OtherFocusReason);
        int from = ui_state().focus_panel;
        if (from != panel) {
            // The focus signal may not come (offscreen, or the window is not shown): report it
            // here.
            ui_state().focus_panel = panel;
            announce_focus_move(from, panel);
        }
        return UI_OK;
    });
}

int set_panel_focus(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        const int from = ui_state().focus_panel;
        // Recorded before the focus moves, so that Qt's own focus signal finds nothing new.
        ui_state().focus_panel = panel;
        p.canvas->setFocus(Qt::OtherFocusReason);
        if (from != panel)
            announce_focus_move(from, panel);
        return UI_OK;
    });
}

int set_main_panel(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        if (p.parent != 0 || p.is_page)
            return UI_ERR_WRONG_KIND;
        // A window that floated over the previous main window stands on its own now.
        if (PanelRec* previous = find_panel(ui_state().main_panel); previous && previous != &p)
            release_floating(*previous);
        ui_state().main_panel = panel;
        for (auto& [handle, rec] : ui_state().panels)
            float_over_main(rec);
        return UI_OK;
    });
}

int get_panel_parent(int panel)
{
    return with_panel(panel, [](const PanelRec& p) { return p.parent; });
}

int get_panel_number(int panel)
{
    return with_panel(panel, [](const PanelRec& p) { return p.number; });
}

int install_panel_callback(int panel, PanelCallbackPtr fn, void* callback_data)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        p.cb = fn;
        p.cb_data = callback_data;
        if (!fn)
            p.cb_name.clear();
        return UI_OK;
    });
}

int set_panel_callback_data(int panel, void* callback_data)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        p.cb_data = callback_data;
        return UI_OK;
    });
}

int call_panel_callback(int panel, int event, int data1, int data2)
{
    return with_panel(panel,
                      [&](PanelRec&) { return dispatch_panel_event(panel, event, data1, data2); });
}

bool panel_accepts_drops(int panel)
{
    PanelRec* p = find_panel(panel);
    return p && p->drops;
}

void deliver_drop(int panel, const QList<QUrl>& urls)
{
    std::vector<std::string> paths;
    for (const QUrl& u : urls)
        if (u.isLocalFile())
            paths.push_back(sstr(u.toLocalFile()));
    if (paths.empty())
        return;
    ui_state().last_drop = paths;
    dispatch_panel_event(panel, EVENT_FILESDROPPED, static_cast<int>(paths.size()), 0);
}

int EnableDragAndDrop(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        p.drops = true;
        p.window->setAcceptDrops(true);
        return UI_OK;
    });
}

int DisableDragAndDrop(int panel)
{
    return with_panel(panel, [&](PanelRec& p) -> int {
        p.drops = false;
        p.window->setAcceptDrops(false);
        return UI_OK;
    });
}

std::vector<std::string> GetDragAndDropData()
{
    if (ui_guard())
        return {};
    return ui_state().last_drop;
}
