/*
 * Holds the process-wide state behind the integer handles: UiState for panels, menu bars and the
 * acting panel, and a mutex-guarded registry of named callbacks and resource texts whose parses
 * are cached on first use. The lookups turn handles into record pointers, null when absent. The
 * dispatch functions take a record's installed callback, else the one registered under its
 * resource name, and mark the panel as acting while it runs. A callback may discard its panel, so
 * dispatchers read what they need before the call, and press_close_box looks the panel up again
 * after it.
 */
#include "platform/ui/callbacks.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/qt_access.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_state.h"

#include "platform/base/console.h"
#include "platform/base/no_copy.h"

#include <QApplication>

#include <mutex>

namespace {

// Each access to the registry locks mutex; UiState has no lock of its own.
struct Registry {
    std::mutex mutex;
    std::map<std::string, CtrlCallbackPtr> ctrl;
    std::map<std::string, PanelCallbackPtr> panel;
    std::map<std::string, MenuCallbackPtr> menu;
    std::map<std::string, std::string> texts;
    // Parses of texts already read; an entry is dropped whenever its text is registered again.
    std::map<std::string, std::shared_ptr<const ResFile>> parsed;
};

Registry& registry()
{
    // A function-local static, built on first use however early that is.
    static Registry r;
    return r;
}

// The fallback for a menu item whose callback name resolves to nothing; set and read without the
// lock.
MenuCallbackPtr unbound_menu_callback = nullptr;

}  // namespace

void set_unbound_menu_callback(MenuCallbackPtr fn) { unbound_menu_callback = fn; }

UiState& ui_state()
{
    static UiState s;
    return s;
}

int ui_guard()
{
    if (!ui_started())
        return UI_ERR_NO_UI;
    if (!on_ui_thread())
        return UI_ERR_WRONG_THREAD;
    return UI_OK;
}

PanelRec* find_panel(int panel)
{
    auto& ps = ui_state().panels;
    auto it = ps.find(panel);
    return it == ps.end() ? nullptr : &it->second;
}

ControlRec* find_control(int panel, int control)
{
    PanelRec* p = find_panel(panel);
    if (!p)
        return nullptr;
    auto it = p->controls.find(control);
    return it == p->controls.end() ? nullptr : &it->second;
}

// Picks the error to report: when the panel exists, the control was the bad one.
int control_status(int panel) { return find_panel(panel) ? UI_ERR_BAD_CONTROL : UI_ERR_BAD_PANEL; }

MenuBarRec* find_menubar(int menubar)
{
    auto& ms = ui_state().menubars;
    auto it = ms.find(menubar);
    return it == ms.end() ? nullptr : &it->second;
}

QString qstr(const std::string& s)
{
    // The explicit length keeps embedded NUL bytes and needs no terminator.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string sstr(const QString& s) { return s.toUtf8().toStdString(); }

void register_ctrl_callback(const std::string& name, CtrlCallbackPtr fn)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().ctrl[name] = fn;
}

void register_panel_callback(const std::string& name, PanelCallbackPtr fn)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().panel[name] = fn;
}

void register_menu_callback(const std::string& name, MenuCallbackPtr fn)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().menu[name] = fn;
}

// Copies the pointer under the lock, so the caller runs it after the lock is released and a
// callback may register others without a deadlock.
template <class M>
static auto find_in(M& map, const std::string& name) -> typename M::mapped_type
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

CtrlCallbackPtr find_ctrl_callback(const std::string& name)
{
    return find_in(registry().ctrl, name);
}
PanelCallbackPtr find_panel_callback(const std::string& name)
{
    return find_in(registry().panel, name);
}
MenuCallbackPtr find_menu_callback(const std::string& name)
{
    return find_in(registry().menu, name);
}

void ui_register_resource(const std::string& file_name, const std::string& text)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().texts[file_name] = text;
    // Registering again replaces the text and drops the stale parse, so the next resource_file
    // parses anew.
    registry().parsed.erase(file_name);
}

bool ui_has_resource(const std::string& file_name)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().texts.count(file_name) > 0;
}

std::vector<std::string> ui_resource_names()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::vector<std::string> names;
    for (const auto& [name, text] : registry().texts)
        names.push_back(name);
    return names;
}

std::vector<int> ui_resource_panels(const std::string& file_name)
{
    std::vector<int> numbers;
    if (auto f = resource_file(file_name))
        for (const ResPanel& p : f->panels)
            if (!p.page)
                numbers.push_back(p.number);
    return numbers;
}

std::shared_ptr<const ResFile> resource_file(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& r = registry();
    auto p = r.parsed.find(name);
    if (p != r.parsed.end())
        return p->second;
    auto t = r.texts.find(name);
    if (t == r.texts.end())
        return nullptr;
    auto f = std::make_shared<ResFile>();
    std::string error;
    // The lock is held while parsing, so concurrent requests for one file parse it once; a failure
    // is printed and not cached, so each later request parses and reports again.
    if (!parse_resource(t->second, *f, error)) {
        console_printf("resource file %s: %s\n", name.c_str(), error.c_str());
        return nullptr;
    }
    r.parsed[name] = f;
    return f;
}

// The callback installed on a control, panel or menu item, else the one registered under the
// name its resource gives; null when there is neither.
template <typename Rec, typename Find>
auto callback_of(const Rec& r, Find&& find) -> decltype(r.cb)
{
    // An installed pointer wins; with none and no name, the null cb is returned without a registry
    // lookup.
    if (r.cb || r.cb_name.empty())
        return r.cb;
    return find(r.cb_name);
}

namespace {

// Marks `panel` as the one acting while its callback runs.
class Acting : NoCopy {
public:
    // Saves the acting panel it replaces, so nesting unwinds: panel 3's callback dispatching to
    // panel 5 leaves 3 acting again when 5's callback returns.
    explicit Acting(int panel) : before_(ui_state().acting_panel)
    {
        ui_state().acting_panel = panel;
    }
    ~Acting() { ui_state().acting_panel = before_; }

private:
    int before_;
};

}  // namespace

int dispatch_ctrl_event(int panel, int control, int event, int data1, int data2)
{
    ControlRec* c = find_control(panel, control);
    CtrlCallbackPtr fn = c ? callback_of(*c, find_ctrl_callback) : nullptr;
    if (!fn)
        return 0;
    // The callback may discard the panel: nothing of the record is used after the call.
    const Acting acting(panel);
    // c->cb_data is read as an argument, before the callback can discard the record.
    return fn(panel, control, event, c->cb_data, data1, data2);
}

int dispatch_panel_event(int panel, int event, int data1, int data2)
{
    PanelRec* p = find_panel(panel);
    PanelCallbackPtr fn = p ? callback_of(*p, find_panel_callback) : nullptr;
    if (!fn)
        return 0;
    const Acting acting(panel);
    return fn(panel, event, p->cb_data, data1, data2);
}

void press_close_box(int panel)
{
    PanelRec* p = find_panel(panel);
    if (!p || !p->close_box)
        return;
    // Computed before the event, since the callback may discard the panel or change its callback.
    const bool has_callback = p->cb || (!p->cb_name.empty() && find_panel_callback(p->cb_name));
    // A nonzero result from the panel callback swallows the close.
    if (dispatch_panel_event(panel, EVENT_CLOSE, 0, 0) != 0)
        return;
    // Looked up again: the callback may have discarded the panel, leaving p dangling.
    p = find_panel(panel);
    if (!p)
        return;
    if (p->close_control != 0 && find_control(panel, p->close_control)) {
        dispatch_ctrl_event(panel, p->close_control, EVENT_COMMIT, 0, 0);
        return;
    }
    // A window is hidden only when nothing else could answer the close; a panel whose callback
    // returned 0 stays shown.
    if (!has_callback && p->window)
        p->window->hide();
}

void dispatch_menu_event(int menubar, int item, int panel)
{
    MenuBarRec* m = find_menubar(menubar);
    if (!m)
        return;
    auto it = m->items.find(item);
    if (it == m->items.end())
        return;
    MenuCallbackPtr fn = callback_of(it->second, find_menu_callback);
    // A name that resolves nowhere goes to the fallback; an item with neither a name nor a pointer
    // does nothing.
    if (!fn && !it->second.cb_name.empty())
        fn = unbound_menu_callback;
    if (fn) {
        const Acting acting(panel);
        // panel, the one the menu was used from, is acting during the call.
        fn(menubar, item, it->second.cb_data, panel);
    }
}

int panel_of_widget(const QWidget* w)
{
    // The innermost panel whose canvas or window holds w.
    for (; w; w = w->parentWidget()) {
        // The property is set on a panel's canvas or window; the first found going up is the
        // innermost panel.
        QVariant v = w->property("tavix_panel");
        if (v.isValid())
            return v.toInt();
    }
    return 0;
}

QWidget* ui_panel_widget(int panel)
{
    // A nonzero guard status (no UI or the wrong thread) gives null.
    if (ui_guard())
        return nullptr;
    PanelRec* p = find_panel(panel);
    return p ? p->canvas.data() : nullptr;
}

QWidget* ui_panel_window(int panel)
{
    if (ui_guard())
        return nullptr;
    PanelRec* p = find_panel(panel);
    return p ? p->window.data() : nullptr;
}

QWidget* ui_control_widget(int panel, int control)
{
    if (ui_guard())
        return nullptr;
    ControlRec* c = find_control(panel, control);
    return c ? c->widget.data() : nullptr;
}

int ui_send_control_event(int panel, int control, int event, int data1, int data2)
{
    // 0 both when the guard fails and when there is no callback.
    if (ui_guard())
        return 0;
    return dispatch_ctrl_event(panel, control, event, data1, data2);
}
