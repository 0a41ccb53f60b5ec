/*
 * Builds the Qt widget of each control a panel resource describes, wires the widget's signals to
 * control events, and reads and writes control values and attributes by control kind.
 * build_controls takes each resource control through a fixed order: record fields, make_widget,
 * geometry, caption label, event filter, range, label text, items, tab pages, initial value, mode,
 * dimming, visibility and timer start. The value and attribute functions find the record through
 * with_control and switch on its kind; ring and list-box values go to list_set_value and
 * list_get_value. Programmatic changes hold back events by blocking signals or by setting the
 * widget property "tavix_quiet", which the signal handlers check. The double and int set_ctrl_attr
 * and get_ctrl_attr overloads hand attributes they do not handle to each other.
 */
#include "platform/ui/controls.h"
#include "platform/ui/active_window.h"
#include "platform/ui/control_widgets.h"
#include "platform/ui/graph_widget.h"
#include "platform/ui/list_columns.h"
#include "platform/ui/table_header.h"
#include "platform/ui/ui_state.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDial>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Height in pixels of a caption label; place_caption puts the label this far above the widget's
// top edge.
constexpr int caption_height = 16;

// Kinds that get a separate caption QLabel from build_controls; buttons, toggles, check boxes and
// text messages show their label text in the widget itself (see apply_text_label).
bool has_caption(CtrlKind k)
{
    switch (k) {
    case CtrlKind::Numeric:
    case CtrlKind::NumericInt:
    case CtrlKind::String:
    case CtrlKind::TextBox:
    case CtrlKind::Colour:
    case CtrlKind::Ring:
    case CtrlKind::ListBox:
    case CtrlKind::Table:
    case CtrlKind::Progress:
    case CtrlKind::Graph:
    case CtrlKind::Knob: return true;
    default: return false;
    }
}

// Size used for each dimension the resource leaves at zero or below. {-1, -1} for a text message
// means "fit the text": build_controls then measures it with adjustSize.
QSize default_size(CtrlKind k)
{
    switch (k) {
    case CtrlKind::Numeric:
    case CtrlKind::NumericInt: return {100, 22};
    case CtrlKind::String: return {160, 22};
    case CtrlKind::TextMsg: return {-1, -1};
    case CtrlKind::TextBox: return {240, 120};
    case CtrlKind::Button: return {100, 26};
    case CtrlKind::CheckBox: return {160, 22};
    case CtrlKind::Toggle: return {100, 26};
    case CtrlKind::Colour: return {40, 22};
    case CtrlKind::Ring: return {130, 24};
    case CtrlKind::ListBox: return {240, 160};
    case CtrlKind::Table: return {420, 200};
    case CtrlKind::Tab: return {420, 300};
    case CtrlKind::Timer: return {0, 0};
    case CtrlKind::Progress: return {160, 20};
    case CtrlKind::Graph: return {400, 300};
    case CtrlKind::Knob: return {90, 100};
    case CtrlKind::Decoration: return {200, 100};
    }
    // Reached only when k matches none of the cases above.
    return {100, 22};
}

// A guarded pointer is read once: each read may find the widget gone.
void place_caption(ControlRec& c)
{
    QLabel* label = c.label;
    QWidget* widget = c.widget;
    if (!label || !widget)
        return;
    QRect g = widget->geometry();
    // The caption is as wide as the wider of widget and label text, so a long caption over a
    // narrow widget is not cut: a widget 40 wide with a label hint of 90 gets a caption 90 wide.
    int w = std::max(g.width(), label->sizeHint().width());
    // Clamped at 0: a widget at top 10 gets its caption at 0 rather than at -6, so the caption
    // stays on the canvas.
    label->setGeometry(g.left(), std::max(0, g.top() - caption_height), w, caption_height);
}

// Shows or hides widget and caption together; a caption with empty text stays hidden even when the
// control is visible.
void apply_visibility(ControlRec& c)
{
    if (QWidget* widget = c.widget)
        widget->setVisible(c.visible);
    if (QLabel* label = c.label)
        label->setVisible(c.visible && !label->text().isEmpty());
}

// Puts c.label_text where the kind shows it. Buttons, toggles, check boxes and captions get the
// text through mnemonic_to_qt; a text message gets the raw text.
void apply_text_label(ControlRec& c)
{
    QString t = qstr(mnemonic_to_qt(c.label_text));
    switch (c.kind) {
    case CtrlKind::Button:
    case CtrlKind::Toggle: static_cast<QPushButton*>(c.widget.data())->setText(t); break;
    case CtrlKind::CheckBox: static_cast<QCheckBox*>(c.widget.data())->setText(t); break;
    case CtrlKind::TextMsg:
        static_cast<QLabel*>(c.widget.data())->setText(qstr(c.label_text));
        break;
    default:
        // A caption's width follows its text and an empty caption is hidden, so the caption is
        // placed and shown again after each new text.
        if (c.label) {
            c.label->setText(t);
            place_caption(c);
            apply_visibility(c);
        }
        break;
    }
}

// A read-only text is no stop of the Tab chain and never takes the focus when its window opens;
// a click still focuses it, so that its text can be selected and copied. Made editable again,
// it gets back the focus policy its widget came with.
void set_text_focus(QWidget* w, bool read_only)
{
    // Property that holds the widget's own focus policy; it is written only while unset, so a
    // second read-only call does not overwrite the saved policy with ClickFocus. Example:
    // StrongFocus becomes ClickFocus on the first read-only call and comes back as StrongFocus
    // when editing is allowed again.
    static constexpr const char* kEditableFocus = "tavix_editable_focus";
    if (read_only) {
        if (!w->property(kEditableFocus).isValid())
            w->setProperty(kEditableFocus, static_cast<int>(w->focusPolicy()));
        w->setFocusPolicy(Qt::ClickFocus);
    } else if (const QVariant v = w->property(kEditableFocus); v.isValid()) {
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(v.toInt()));
    }
}

// Makes the widget match c.indicator, where true means read-only. Kinds without a case here
// (buttons, lists, tabs, graphs and others) keep working as before.
void apply_mode(ControlRec& c)
{
    QWidget* w = c.widget;
    if (!w)
        return;
    bool ro = c.indicator;
    switch (c.kind) {
    case CtrlKind::Numeric:
    case CtrlKind::NumericInt: {
        auto* sb = static_cast<QAbstractSpinBox*>(w);
        sb->setReadOnly(ro);
        sb->setButtonSymbols(ro ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        set_text_focus(sb, ro);
        // A DoubleBox shows its text again after a change of mode.
        if (auto* d = qobject_cast<DoubleBox*>(w))
            d->refresh_text();
        break;
    }
    case CtrlKind::String:
        static_cast<QLineEdit*>(w)->setReadOnly(ro);
        set_text_focus(w, ro);
        break;
    case CtrlKind::TextBox:
        static_cast<QPlainTextEdit*>(w)->setReadOnly(ro);
        set_text_focus(w, ro);
        break;
    case CtrlKind::CheckBox:
    case CtrlKind::Toggle:
    case CtrlKind::Ring:
    case CtrlKind::Colour:
    case CtrlKind::Knob:
        // Mouse events pass through these widgets, and NoFocus keeps the keyboard from changing
        // them; hot mode sets StrongFocus rather than restoring the widget's earlier policy.
        w->setAttribute(Qt::WA_TransparentForMouseEvents, ro);
        w->setFocusPolicy(ro ? Qt::NoFocus : Qt::StrongFocus);
        break;
    case CtrlKind::Table:
        // A table takes the mode per column, through each column's indicator flag in the model.
        if (c.table)
            for (int i = 0; i < c.table->columnCount(); ++i)
                c.table->column(i).indicator = ro;
        break;
    default: break;
    }
}

// One ControlEvents object, a child of the widget so that it goes away with it, filters the widget
// and each inner widget that receives the input itself.
void filter_events(ControlRec& c, int panel, QWidget* w)
{
    auto* f = new ControlEvents(panel, c.number, w);
    w->installEventFilter(f);
    // A spin box's keys and clicks arrive at its inner line edit, so the filter goes there too.
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w))
        if (QLineEdit* le = sb->findChild<QLineEdit*>())
            le->installEventFilter(f);
    // A scroll area's mouse events arrive at its viewport, not at the area itself.
    if (auto* sa = qobject_cast<QAbstractScrollArea*>(w))
        sa->viewport()->installEventFilter(f);
}

// A user change raises value-changed and then commit, both with the same data.
void commit(int panel, int control, int data1 = 0, int data2 = 0)
{
    dispatch_ctrl_event(panel, control, EVENT_VAL_CHANGED, data1, data2);
    dispatch_ctrl_event(panel, control, EVENT_COMMIT, data1, data2);
}

// A new range clamps the value without the user touching it: no value-changed event.
void set_range(ControlRec& c, double lo, double hi)
{
    // c.min and c.max are kept for every kind; a progress bar has no widget range to set and uses
    // them in set_progress.
    c.min = lo;
    c.max = hi;
    // Blocks the widget's signals, so a value clamped into the new range raises no event.
    QSignalBlocker quiet(c.widget.data());
    if (auto* d = qobject_cast<DoubleBox*>(c.widget.data())) {
        d->set_bounds(lo, hi);
    } else if (auto* k = qobject_cast<KnobWidget*>(c.widget.data())) {
        k->set_range(lo, hi);
    } else if (auto* i = qobject_cast<QSpinBox*>(c.widget.data())) {
        // Bounds are clamped into the int range before the cast, so the default -1e300 becomes
        // INT_MIN.
        auto clampi = [](double v) {
            return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
        };
        i->setRange(clampi(lo), clampi(hi));
    }
}

// Runs f on the spin box of a numeric control, real or whole; UI_ERR_WRONG_KIND for others.
template <typename F>
int on_spin_box(ControlRec& c, F&& f)
{
    // The DoubleBox is passed as a QDoubleSpinBox, so f is built once for each of the two spin box
    // types; their singleStep types differ (double and int).
    if (auto* d = qobject_cast<DoubleBox*>(c.widget.data()))
        f(static_cast<QDoubleSpinBox&>(*d));
    else if (auto* s = qobject_cast<QSpinBox*>(c.widget.data()))
        f(*s);
    else
        return UI_ERR_WRONG_KIND;
    return UI_OK;
}

// Progress bars work in thousandths of their range.
void set_progress(ControlRec& c, double v)
{
    // Keeps the exact value in "tavix_value", which get_number reads back, and shows the clamped
    // share of the range. Example: range 0..200 and v 50 give 0.25, shown as 250 of 1000; v 300 is
    // clamped to 200 and shows 1000; a range of zero width shows 0.
    auto* pb = static_cast<QProgressBar*>(c.widget.data());
    double span = c.max - c.min;
    double f = span > 0 ? (std::clamp(v, c.min, c.max) - c.min) / span : 0;
    pb->setProperty("tavix_value", v);
    pb->setValue(static_cast<int>(std::lround(f * 1000)));
}

// The height of one line of a list box or table, and the room above and below its lines.
struct LineMetrics {
    int line = 0;
    int chrome = 0;
};

// Table: the default row height, twice the frame width, and the header height if the header is
// shown. List box: the row height of the last item, which all items share since sizes are uniform.
LineMetrics line_metrics(ControlRec& c)
{
    LineMetrics m;
    if (c.kind == CtrlKind::Table) {
        auto* v = static_cast<QTableView*>(c.widget.data());
        m.line = v->verticalHeader()->defaultSectionSize();
        m.chrome = 2 * v->frameWidth();
        if (!v->horizontalHeader()->isHidden())
            m.chrome += v->horizontalHeader()->sizeHint().height();
    } else {
        auto* l = static_cast<QListWidget*>(c.widget.data());
        m.chrome = 2 * l->frameWidth();
        // Every item takes the height of one (uniform sizes); an empty list measures one.
        if (l->count() > 0) {
            m.line = l->sizeHintForRow(l->count() - 1);
        } else {
            // An empty list is measured with a temporary probe item. "tavix_quiet" and the blocked
            // signals keep adding and removing it from raising row or item events.
            l->setProperty("tavix_quiet", true);
            l->blockSignals(true);
            auto* probe = new QListWidgetItem(QStringLiteral("Xg"));
            // In check mode the probe gets a check box, so the measured height matches the list's
            // own rows.
            if (l->property("tavix_check_mode").toBool()) {
                probe->setFlags(probe->flags() | Qt::ItemIsUserCheckable);
                probe->setCheckState(Qt::Unchecked);
            }
            l->addItem(probe);
            m.line = l->sizeHintForRow(0);
            delete l->takeItem(0);
            l->blockSignals(false);
            l->setProperty("tavix_quiet", false);
        }
    }
    // At least 1, so the division by m.line in get_ctrl_attr's visible-lines case never divides by
    // zero.
    m.line = std::max(1, m.line);
    return m;
}

}  // namespace

// list_controls.cpp
void add_resource_items(ControlRec& c, const ResControl& rc);
int list_set_value(ControlRec& c, double v, const std::string* text);
int list_get_value(ControlRec& c, double& v, std::string& text, bool& is_text);

namespace {

// Commits the control whenever the widget's signal fires.
template <typename W, typename Signal>
W* commit_on(W* w, Signal signal, int panel, int control)
{
    // The widget is the connection's context, so the connection ends with the widget. The signal's
    // own arguments are dropped and the event data is 0, 0.
    QObject::connect(w, signal, w, [panel, control] { commit(panel, control); });
    return w;
}

QWidget* make_numeric(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    auto* d = new DoubleBox(canvas);
    // A negative resource precision means the default of 2 decimals; a step is applied only when
    // positive.
    c.precision = rc.precision >= 0 ? rc.precision : 2;
    d->set_precision(c.precision);
    if (rc.step > 0)
        d->setSingleStep(rc.step);
    return commit_on(d, &QDoubleSpinBox::valueChanged, panel, rc.number);
}

QWidget* make_numeric_int(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    auto* s = new QSpinBox(canvas);
    // Without keyboard tracking, valueChanged and so the commit come only once typing ends (Enter
    // or focus loss), not on every keystroke.
    s->setKeyboardTracking(false);
    // The full int range until build_controls sets the control's own range.
    s->setRange(INT_MIN, INT_MAX);
    c.precision = 0;
    if (rc.step > 0)
        s->setSingleStep(static_cast<int>(rc.step));
    return commit_on(s, &QSpinBox::valueChanged, panel, rc.number);
}

// A string commits once its edit is finished, and only when the text was edited.
QWidget* make_string(int panel, int num, QWidget* canvas)
{
    auto* e = new QLineEdit(canvas);
    QObject::connect(e, &QLineEdit::editingFinished, e, [panel, num, e] {
        // Only user edits set the modified flag; set_ctrl_val clears it, so Enter on text the
        // program put there does not commit.
        if (!e->isModified())
            return;
        // Cleared before the commit, so an editingFinished raised while the callback runs finds
        // the text unmodified and returns.
        e->setModified(false);
        commit(panel, num);
    });
    return e;
}

QWidget* make_text_message(const ResControl& rc, QWidget* canvas)
{
    auto* l = new QLabel(canvas);
    // Only a message tall enough for two lines wraps; a one-line caption stays on its line.
    l->setWordWrap(rc.width > 0 && rc.height >= 2 * l->fontMetrics().height());
    return l;
}

QWidget* make_text_box(int panel, int num, QWidget* canvas)
{
    auto* t = new QPlainTextEdit(canvas);
    // A text box raises only value-changed, on each change of its text, and never commit;
    // set_ctrl_val and append_text_box block this signal.
    QObject::connect(t, &QPlainTextEdit::textChanged, t,
                     [panel, num] { dispatch_ctrl_event(panel, num, EVENT_VAL_CHANGED, 0, 0); });
    return t;
}

QWidget* make_button(int panel, int num, QWidget* canvas)
{
    auto* b = new QPushButton(canvas);
    // Not auto-default, so getting the focus does not make the button the default button that
    // Enter presses.
    b->setAutoDefault(false);
    // A button has no value: a click raises only commit.
    QObject::connect(b, &QPushButton::clicked, b,
                     [panel, num] { dispatch_ctrl_event(panel, num, EVENT_COMMIT, 0, 0); });
    return b;
}

QWidget* make_toggle(int panel, int num, QWidget* canvas)
{
    auto* b = new QPushButton(canvas);
    b->setCheckable(true);
    b->setAutoDefault(false);
    // clicked fires on the user's click, not on setChecked, so set_number's programmatic state
    // raises nothing.
    return commit_on(b, &QPushButton::clicked, panel, num);
}

// A colour button asks for the new colour in a colour dialog and commits what was chosen.
QWidget* make_colour(int panel, int num, QWidget* canvas)
{
    auto* b = new ColourButton(canvas);
    QObject::connect(b, &QPushButton::clicked, b, [panel, num, b] {
        // The colour is kept as 0xRRGGBB and split into channels: 0x3366CC gives red 0x33, green
        // 0x66, blue 0xCC.
        int rgb = b->colour();
        QColor chosen;
        {
            // Held only for the time the dialog is open.
            KeepActiveWindow keep;
            // Over the button's window: as the button's child the dialog would take the colour
            // the button is painted in.
            chosen =
                QColorDialog::getColor(QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff),
                                       b->window(), QString(), QColorDialog::DontUseNativeDialog);
        }
        // An invalid colour means the dialog was cancelled. The control is looked up again because
        // it may have been discarded while the dialog was open; in either case nothing changes and
        // no event is raised.
        if (!chosen.isValid() || !find_control(panel, num))
            return;
        // The chosen channels are packed back into 0xRRGGBB before the commit.
        b->set_colour((chosen.red() << 16) | (chosen.green() << 8) | chosen.blue());
        commit(panel, num);
    });
    return b;
}

// A list box commits the row the user moves to and each check mark the user changes.
QWidget* make_list_box(int panel, int num, QWidget* canvas)
{
    auto* l = new QListWidget(canvas);
    // ColumnDelegate draws label escapes as columns; uniform item sizes make every row as tall as
    // the one line_metrics measures.
    l->setItemDelegate(new ColumnDelegate(l));
    l->setUniformItemSizes(true);
    QObject::connect(l, &QListWidget::currentRowChanged, l, [panel, num, l](int row) {
        // Row -1 (no current row) and changes made while "tavix_quiet" is set raise nothing; data1
        // is the 0-based row.
        if (l->property("tavix_quiet").toBool() || row < 0)
            return;
        commit(panel, num, row, 0);
    });
    QObject::connect(l, &QListWidget::itemChanged, l, [panel, num, l](QListWidgetItem* it) {
        // itemChanged fires for any change of item data, so programmatic changes made under
        // "tavix_quiet" are skipped.
        if (l->property("tavix_quiet").toBool())
            return;
        // A check mark changed by the user.
        commit(panel, num, l->row(it), 0);
    });
    return l;
}

// A table: its model with the resource's columns and rows, and an event for each cell the user
// moves to.
QWidget* make_table(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    const int num = rc.number;
    auto* v = new QTableView(canvas);
    // WrappingHeaderView is installed before the model, so the model's columns get that header
    // from the start.
    v->setHorizontalHeader(new WrappingHeaderView(v));
    auto* m = new TableModel(panel, num, v);
    c.table = m;
    for (const auto& col : rc.columns) {
        TableColumn tc;
        tc.label = col.label;
        // "int" maps to 1, "string" to 2, and any other type name, an empty one included, to 0, a
        // double column.
        tc.type = col.type == "int" ? 1 : col.type == "string" ? 2 : 0;
        tc.precision = col.precision;
        tc.width = col.width;
        // Every column takes the control's indicator flag; apply_mode later sets all of them
        // together.
        tc.indicator = rc.indicator;
        m->add_column(tc);
    }
    // Column widths need the header sections and the selection model exists only once the model is
    // set, so both steps come after setModel.
    v->setModel(m);
    for (int i = 0; i < m->columnCount(); ++i)
        v->setColumnWidth(i, m->column(i).width);
    v->verticalHeader()->setDefaultSectionSize(20);
    // Thin divider rows (12 px) are asked for; the style's minimum would draw them taller.
    v->verticalHeader()->setMinimumSectionSize(1);
    if (rc.rows > 0)
        m->insert_rows(0, rc.rows);
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                     [panel, num, v](const QModelIndex& now, const QModelIndex&) {
                         if (v->property("tavix_quiet").toBool() || !now.isValid())
                             return;
                         // Row and column go out 1-based, unlike the list box's 0-based row: cell
                         // (0, 2) raises 1, 3.
                         dispatch_ctrl_event(panel, num, EVENT_ACTIVE_CELL_CHANGE, now.row() + 1,
                                             now.column() + 1);
                     });
    return v;
}

// A timer has no widget: it ticks on the canvas.
void make_timer(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    // The interval is in seconds and defaults to 1 when not positive; 0.25 becomes a 250 ms QTimer
    // interval. The timer is not started here: build_controls starts it last, and only if enabled.
    const int num = rc.number;
    auto* t = new QTimer(canvas);
    c.timer = t;
    c.interval = rc.interval > 0 ? rc.interval : 1.0;
    c.timer_enabled = rc.enabled;
    t->setInterval(static_cast<int>(std::lround(c.interval * 1000)));
    QObject::connect(t, &QTimer::timeout, t, [panel, num, t] {
        // A tick whose callback is still running (it processes events) is skipped.
        if (t->property("tavix_busy").toBool())
            return;
        t->setProperty("tavix_busy", true);
        dispatch_ctrl_event(panel, num, EVENT_TIMER_TICK, 0, 0);
        t->setProperty("tavix_busy", false);
    });
}

QWidget* make_progress(QWidget* canvas)
{
    // The bar runs in thousandths, 0..1000, the scale set_progress writes.
    auto* pb = new QProgressBar(canvas);
    pb->setRange(0, 1000);
    pb->setTextVisible(false);
    return pb;
}

QWidget* make_graph(int panel, int num, QWidget* canvas)
{
    // build_controls installs no ControlEvents filter on a graph, which raises its own events
    // through this handler, with the dispatch result going back to the graph.
    auto* g = new GraphWidget(canvas);
    // The graph raises its clicks, cursor moves and extended mouse events itself.
    g->set_event_handler([panel, num](int event, int d1, int d2) {
        return dispatch_ctrl_event(panel, num, event, d1, d2);
    });
    g->setProperty("tavix_graph_bound", true);
    return g;
}

QWidget* make_knob(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    auto* k = new KnobWidget(canvas);
    // Same default of 2 decimals as a numeric; moved comes only from the user, since set_value
    // emits no signal.
    c.precision = rc.precision >= 0 ? rc.precision : 2;
    k->set_precision(c.precision);
    return commit_on(k, &KnobWidget::moved, panel, rc.number);
}

QWidget* make_decoration(QWidget* canvas)
{
    auto* f = new QFrame(canvas);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return f;
}

// The widget of one control, wired to raise its events (none for timers).
QWidget* make_widget(ControlRec& c, const ResControl& rc, int panel, QWidget* canvas)
{
    // The record c gets the fields that only some kinds use (precision, table model, timer).
    const int num = rc.number;
    switch (rc.kind) {
    case CtrlKind::Numeric: return make_numeric(c, rc, panel, canvas);
    case CtrlKind::NumericInt: return make_numeric_int(c, rc, panel, canvas);
    case CtrlKind::String: return make_string(panel, num, canvas);
    case CtrlKind::TextMsg: return make_text_message(rc, canvas);
    case CtrlKind::TextBox: return make_text_box(panel, num, canvas);
    case CtrlKind::Button: return make_button(panel, num, canvas);
    case CtrlKind::CheckBox:
        // clicked, not toggled, so only user clicks commit.
        return commit_on(new QCheckBox(canvas), &QCheckBox::clicked, panel, num);
    case CtrlKind::Toggle: return make_toggle(panel, num, canvas);
    case CtrlKind::Colour: return make_colour(panel, num, canvas);
    // activated fires only on the user's choice, not on a programmatic change of the current item.
    case CtrlKind::Ring: return commit_on(new QComboBox(canvas), &QComboBox::activated, panel, num);
    case CtrlKind::ListBox: return make_list_box(panel, num, canvas);
    case CtrlKind::Table: return make_table(c, rc, panel, canvas);
    // A tab's page events are connected in build_controls after its pages are added, so adding
    // them raises no active-tab event.
    case CtrlKind::Tab: return new QTabWidget(canvas);
    case CtrlKind::Timer: make_timer(c, rc, panel, canvas); return nullptr;
    case CtrlKind::Progress: return make_progress(canvas);
    case CtrlKind::Graph: return make_graph(panel, num, canvas);
    case CtrlKind::Knob: return make_knob(c, rc, panel, canvas);
    case CtrlKind::Decoration: return make_decoration(canvas);
    }
    // Reached only for a kind matching none of the cases above.
    return nullptr;
}

}  // namespace

void build_controls(PanelRec& p, const ResPanel& res, const ResFile& rf)
{
    const int panel = p.handle;
    for (const ResControl& rc : res.controls) {
        // operator[] makes the record when this number has none yet; each resource control fills
        // the fields below once.
        ControlRec& c = find_panel(panel)->controls[rc.number];
        c.number = rc.number;
        c.kind = rc.kind;
        c.cb_name = rc.callback;
        c.label_text = rc.label;
        c.indicator = rc.indicator;
        c.dimmed = rc.dimmed;
        c.visible = rc.visible;
        const int num = rc.number;
        QWidget* canvas = find_panel(panel)->canvas;
        QWidget* w = make_widget(c, rc, panel, canvas);
        c.widget = w;
        if (w) {
            // Each widget carries its control number as the property "tavix_control".
            w->setProperty("tavix_control", num);
            QSize ds = default_size(rc.kind);
            int width = rc.width > 0 ? rc.width : ds.width();
            int height = rc.height > 0 ? rc.height : ds.height();
            // A text message with no given size takes its text now so that adjustSize can measure
            // it; only the dimensions left unset take the measured size.
            if (rc.kind == CtrlKind::TextMsg && (width < 0 || height < 0)) {
                static_cast<QLabel*>(w)->setText(qstr(rc.label));
                w->adjustSize();
                if (width < 0)
                    width = w->width();
                if (height < 0)
                    height = w->height();
            }
            // The caption is created after the widget is placed; apply_text_label places it once
            // it has text.
            w->setGeometry(rc.left, rc.top, width, height);
            if (has_caption(rc.kind)) {
                c.label = new QLabel(canvas);
                // The caption's mnemonic moves the focus to the widget.
                c.label->setBuddy(w);
            }
            if (rc.kind != CtrlKind::Graph)
                filter_events(c, panel, w);
        }
        // Defaults for missing bounds: 0..100 for progress bars and knobs, the int range for whole
        // numerics, ±1e300 for real ones. Each bound is independent: a knob with only a maximum of
        // 50 gets 0..50.
        if (rc.kind == CtrlKind::Numeric || rc.kind == CtrlKind::NumericInt ||
            rc.kind == CtrlKind::Progress || rc.kind == CtrlKind::Knob) {
            bool bounded = rc.kind == CtrlKind::Progress || rc.kind == CtrlKind::Knob;
            double lo = rc.has_min ? rc.min
                                   : (bounded                           ? 0.0
                                      : rc.kind == CtrlKind::NumericInt ? INT_MIN
                                                                        : -1e300);
            double hi = rc.has_max ? rc.max
                                   : (bounded                           ? 100.0
                                      : rc.kind == CtrlKind::NumericInt ? INT_MAX
                                                                        : 1e300);
            set_range(c, lo, hi);
        }
        apply_text_label(c);
        // Fills ring and list-box items from the resource before the list's check mode is stored.
        add_resource_items(c, rc);
        if (rc.kind == CtrlKind::ListBox) {
            auto* l = static_cast<QListWidget*>(w);
            l->setProperty("tavix_check_mode", rc.check_mode);
        }
        if (rc.kind == CtrlKind::Tab) {
            auto* t = static_cast<QTabWidget*>(w);
            for (const auto& pg : rc.pages) {
                // Each page is a panel of its own made from the page's resource panel; c.pages
                // keeps their handles in tab order, so a page's tab index is its index there.
                int page = create_panel(panel, find_panel(panel)->file,
                                        *rf.panel_by_constant(pg.panel), rf, true);
                find_control(panel, num)->pages.push_back(page);
                t->addTab(find_panel(page)->canvas, qstr(mnemonic_to_qt(pg.label)));
            }
            // Connected after the pages are added, so the first page becoming current raises
            // nothing; index goes out 0-based.
            QObject::connect(t, &QTabWidget::currentChanged, t, [panel, num, t](int index) {
                if (t->property("tavix_quiet").toBool())
                    return;
                dispatch_ctrl_event(panel, num, EVENT_ACTIVE_TAB_CHANGE, index, 0);
            });
        }
        // Looked up again after create_panel has run for any tab pages, rather than reusing c.
        ControlRec& cr = *find_control(panel, num);
        // The initial value goes through the public setter after the range is set, so it is
        // clamped into the range.
        if (rc.value.present) {
            if (rc.value.is_text)
                set_ctrl_val(panel, num, rc.value.text);
            else
                set_ctrl_val(panel, num, rc.value.number);
        }
        // Mode, dimming and visibility come after the value; dimming disables the caption along
        // with the widget.
        apply_mode(cr);
        if (cr.widget) {
            cr.widget->setEnabled(!cr.dimmed);
            if (cr.label)
                cr.label->setEnabled(!cr.dimmed);
        }
        apply_visibility(cr);
        // A timer starts only here, last, and only when the resource enables it.
        if (cr.timer && cr.timer_enabled)
            cr.timer->start();
    }
}

// ---- values ---------------------------------------------------------------------------------

namespace {

// Writes a number with the widget's signals blocked or the quiet property set, so a programmatic
// value raises no event.
int set_number(int panel, int control, double v)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (c.kind) {
        case CtrlKind::Numeric: {
            QSignalBlocker b(w);
            // Clamped into c.min..c.max before the widget sees it.
            static_cast<DoubleBox*>(w)->setValue(std::clamp(v, c.min, c.max));
            return UI_OK;
        }
        case CtrlKind::NumericInt: {
            QSignalBlocker b(w);
            static_cast<QSpinBox*>(w)->setValue(
                static_cast<int>(std::lround(std::clamp(v, c.min, c.max))));
            return UI_OK;
        }
        case CtrlKind::CheckBox:
        case CtrlKind::Toggle: {
            QSignalBlocker b(w);
            // Any nonzero value checks the button.
            static_cast<QAbstractButton*>(w)->setChecked(v != 0);
            return UI_OK;
        }
        case CtrlKind::Colour:
            // No blocker: a ColourButton commits only from a click, and set_colour is not one.
            static_cast<ColourButton*>(w)->set_colour(static_cast<int>(v));
            return UI_OK;
        case CtrlKind::Knob: static_cast<KnobWidget*>(w)->set_value(v); return UI_OK;
        case CtrlKind::Progress: set_progress(c, v); return UI_OK;
        case CtrlKind::Ring:
        case CtrlKind::ListBox: return list_set_value(c, v, nullptr);
        case CtrlKind::Tab: {
            auto* t = static_cast<QTabWidget*>(w);
            int i = static_cast<int>(v);
            // The tab index is 0-based; an index outside the pages returns UI_ERR_BAD_INDEX and
            // leaves the tab as it was.
            if (i < 0 || i >= t->count())
                return UI_ERR_BAD_INDEX;
            t->setProperty("tavix_quiet", true);
            t->setCurrentIndex(i);
            t->setProperty("tavix_quiet", false);
            return UI_OK;
        }
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

// Reads the number a control shows. A progress bar gives back the exact value it was given, not
// the bar position.
int get_number(int panel, int control, double& v)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (c.kind) {
        case CtrlKind::Numeric: v = static_cast<DoubleBox*>(w)->value(); return UI_OK;
        case CtrlKind::NumericInt: v = static_cast<QSpinBox*>(w)->value(); return UI_OK;
        case CtrlKind::CheckBox:
        case CtrlKind::Toggle:
            v = static_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0;
            return UI_OK;
        case CtrlKind::Colour: v = static_cast<ColourButton*>(w)->colour(); return UI_OK;
        case CtrlKind::Knob: v = static_cast<KnobWidget*>(w)->value(); return UI_OK;
        case CtrlKind::Progress: v = w->property("tavix_value").toDouble(); return UI_OK;
        case CtrlKind::Tab: v = static_cast<QTabWidget*>(w)->currentIndex(); return UI_OK;
        case CtrlKind::Ring:
        case CtrlKind::ListBox: {
            std::string text;
            bool is_text = false;
            int rc = list_get_value(c, v, text, is_text);
            if (rc < 0)
                return rc;
            // A ring or list box whose value is a text has no number to give.
            return is_text ? UI_ERR_WRONG_KIND : UI_OK;
        }
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

}  // namespace

// An int is always finite, so it skips the check of the double overload.
int set_ctrl_val(int panel, int control, int value) { return set_number(panel, control, value); }
int set_ctrl_val(int panel, int control, double value)
{
    // NaN and infinities are rejected before they reach any widget.
    if (!std::isfinite(value))
        return UI_ERR_BAD_VALUE;
    return set_number(panel, control, value);
}
int set_ctrl_val(int panel, int control, const char* value)
{
    // A null pointer is taken as an empty string.
    return set_ctrl_val(panel, control, std::string(value ? value : ""));
}

int set_ctrl_val(int panel, int control, const std::string& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (c.kind) {
        case CtrlKind::String: {
            auto* e = static_cast<QLineEdit*>(w);
            e->setText(qstr(value));
            // Cleared so that the next editingFinished does not commit text the program wrote.
            e->setModified(false);
            return UI_OK;
        }
        case CtrlKind::TextMsg:
            // A text message also keeps its text in c.label_text, which get_ctrl_val reads back.
            c.label_text = value;
            static_cast<QLabel*>(w)->setText(qstr(value));
            return UI_OK;
        case CtrlKind::TextBox: {
            QSignalBlocker b(w);
            static_cast<QPlainTextEdit*>(w)->setPlainText(qstr(value));
            return UI_OK;
        }
        case CtrlKind::Ring:
        // The number argument is unused here; list_set_value gets the text instead.
        case CtrlKind::ListBox: return list_set_value(c, 0, &value);
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int get_ctrl_val(int panel, int control, double& value)
{
    return get_number(panel, control, value);
}

int get_ctrl_val(int panel, int control, int& value)
{
    double d = 0;
    int rc = get_number(panel, control, d);
    // Rounded half away from zero: 2.6 gives 3, -2.5 gives -3.
    if (rc == UI_OK)
        value = static_cast<int>(std::lround(d));
    return rc;
}

int get_ctrl_val(int panel, int control, std::string& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (c.kind) {
        case CtrlKind::String: value = sstr(static_cast<QLineEdit*>(w)->text()); return UI_OK;
        case CtrlKind::TextMsg: value = c.label_text; return UI_OK;
        case CtrlKind::TextBox:
            value = sstr(static_cast<QPlainTextEdit*>(w)->toPlainText());
            return UI_OK;
        case CtrlKind::Ring:
        case CtrlKind::ListBox: {
            double d = 0;
            bool is_text = false;
            std::string text;
            int rc = list_get_value(c, d, text, is_text);
            if (rc < 0)
                return rc;
            if (!is_text)
                return UI_ERR_WRONG_KIND;
            value = text;
            return UI_OK;
        }
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

// Any error gives 0, which cannot be told apart from a real 0; get_ctrl_val returns the error
// code.
int ctrl_int(int panel, int control)
{
    int v = 0;
    return get_ctrl_val(panel, control, v) == UI_OK ? v : 0;
}

double ctrl_double(int panel, int control)
{
    double v = 0;
    return get_ctrl_val(panel, control, v) == UI_OK ? v : 0.0;
}

std::string ctrl_string(int panel, int control)
{
    std::string v;
    return get_ctrl_val(panel, control, v) == UI_OK ? v : std::string();
}

int append_text_box(int panel, int control, const std::string& text)
{
    return with_widget<QPlainTextEdit>(panel, control, [&](QPlainTextEdit& t) -> int {
        QSignalBlocker b(t);
        // A cursor of its own adds the text at the end without moving the user's cursor or
        // selection; signals are blocked, so no value-changed event comes.
        QTextCursor cur(t.document());
        cur.movePosition(QTextCursor::End);
        cur.insertText(qstr(text));
        return UI_OK;
    });
}

// ---- attributes -----------------------------------------------------------------------------

int set_ctrl_attr(int panel, int control, int attr, double value)
{
    // Attributes that need a double: range bounds, step and timer interval. Every other attribute
    // is rounded and handled by the int overload.
    return with_control(panel, control, [&](ControlRec& c) -> int {
        switch (attr) {
        case ATTR_MIN_VALUE:
        case ATTR_MAX_VALUE: {
            if (c.kind != CtrlKind::Numeric && c.kind != CtrlKind::NumericInt &&
                c.kind != CtrlKind::Progress && c.kind != CtrlKind::Knob)
                return UI_ERR_WRONG_KIND;
            QSignalBlocker b(c.widget.data());
            // A new bound that crosses the other one moves it too: on 0..100, a minimum of 150
            // gives 150..150 and a maximum of -5 gives -5..-5.
            if (attr == ATTR_MIN_VALUE)
                set_range(c, value, std::max(value, c.max));
            else
                set_range(c, std::min(value, c.min), value);
            // The progress bar shows its stored value again within the new range.
            if (c.kind == CtrlKind::Progress)
                set_progress(c, c.widget->property("tavix_value").toDouble());
            return UI_OK;
        }
        case ATTR_INCREMENT:
            return on_spin_box(c, [&](auto& box) {
                // The step takes the box's type, so an int spin box truncates 2.7 to 2.
                box.setSingleStep(static_cast<decltype(box.singleStep())>(value));
            });
        case ATTR_INTERVAL:
            if (!c.timer)
                return UI_ERR_WRONG_KIND;
            // The interval is in seconds and must be positive; 1.5 becomes 1500 ms.
            if (value <= 0)
                return UI_ERR_BAD_VALUE;
            c.interval = value;
            c.timer->setInterval(static_cast<int>(std::lround(value * 1000)));
            return UI_OK;
        default: return set_ctrl_attr(panel, control, attr, static_cast<int>(std::lround(value)));
        }
    });
}

namespace {

// ATTR_TOP, ATTR_LEFT, ATTR_WIDTH or ATTR_HEIGHT; the caption follows.
int set_geometry_attr(ControlRec& c, int attr, int value)
{
    QWidget* w = c.widget;
    if (!w)
        return UI_ERR_WRONG_KIND;
    // Top and left move the widget keeping its size; width and height below 0 become 0.
    QRect g = w->geometry();
    if (attr == ATTR_TOP)
        g.moveTop(value);
    else if (attr == ATTR_LEFT)
        g.moveLeft(value);
    else if (attr == ATTR_WIDTH)
        g.setWidth(std::max(0, value));
    else
        g.setHeight(std::max(0, value));
    w->setGeometry(g);
    place_caption(c);
    return UI_OK;
}

// Check boxes on every item, all unchecked, or none; no event.
void set_check_mode(QListWidget& l, bool on)
{
    // The stored mode is what line_metrics and get_ctrl_attr read; "tavix_quiet" keeps the item
    // changes below from being committed.
    l.setProperty("tavix_check_mode", on);
    l.setProperty("tavix_quiet", true);
    for (int i = 0; i < l.count(); ++i) {
        QListWidgetItem* it = l.item(i);
        // Turning check mode on leaves every item unchecked; turning it off removes the check
        // state so no box is drawn.
        if (on) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        } else {
            it->setData(Qt::CheckStateRole, QVariant());
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    l.setProperty("tavix_quiet", false);
}

int set_text_color(ControlRec& c, int value)
{
    QWidget* w = c.widget;
    if (!w)
        return UI_ERR_WRONG_KIND;
    // Stored masked to 24 bits: 0x1FF0000 is kept as 0xFF0000.
    c.text_color = value & 0xffffff;
    QPalette pal = w->palette();
    QColor col((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    // Three palette roles, so that label text, editable text and button text all take the colour.
    pal.setColor(QPalette::WindowText, col);
    pal.setColor(QPalette::Text, col);
    pal.setColor(QPalette::ButtonText, col);
    w->setPalette(pal);
    return UI_OK;
}

// A list box or table as tall as `lines` lines.
int set_visible_lines(ControlRec& c, int lines)
{
    if (c.kind != CtrlKind::ListBox && c.kind != CtrlKind::Table)
        return UI_ERR_WRONG_KIND;
    if (lines < 1)
        return UI_ERR_BAD_VALUE;
    const LineMetrics m = line_metrics(c);
    QWidget* w = c.widget;
    QRect g = w->geometry();
    g.setHeight(lines * m.line + m.chrome);
    w->setGeometry(g);
    place_caption(c);
    return UI_OK;
}

}  // namespace

// Handles int-valued attributes; range bounds, step and interval go to the double overload.
int set_ctrl_attr(int panel, int control, int attr, int value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (attr) {
        case ATTR_DIMMED:
            // Dimming disables both widget and caption.
            c.dimmed = value != 0;
            if (w)
                w->setEnabled(!c.dimmed);
            if (c.label)
                c.label->setEnabled(!c.dimmed);
            return UI_OK;
        case ATTR_VISIBLE:
            c.visible = value != 0;
            apply_visibility(c);
            return UI_OK;
        case ATTR_TOP:
        case ATTR_LEFT:
        case ATTR_WIDTH:
        case ATTR_HEIGHT: return set_geometry_attr(c, attr, value);
        case ATTR_MIN_VALUE:
        case ATTR_MAX_VALUE:
        case ATTR_INCREMENT:
        // The double overload handles these four itself, so this forwarding does not come back
        // here.
        case ATTR_INTERVAL: return set_ctrl_attr(panel, control, attr, static_cast<double>(value));
        case ATTR_PRECISION:
            if (c.kind != CtrlKind::Numeric && c.kind != CtrlKind::Knob)
                return UI_ERR_WRONG_KIND;
            // Only real numerics and knobs take a precision, clamped to 0..15: 20 is kept as 15.
            c.precision = std::clamp(value, 0, 15);
            if (c.kind == CtrlKind::Knob)
                static_cast<KnobWidget*>(w)->set_precision(c.precision);
            else
                static_cast<DoubleBox*>(w)->set_precision(c.precision);
            return UI_OK;
        case ATTR_CTRL_MODE:
            // Any value other than CTRL_INDICATOR makes the control hot.
            c.indicator = value == CTRL_INDICATOR;
            apply_mode(c);
            return UI_OK;
        case ATTR_ENABLED:
            if (!c.timer)
                return UI_ERR_WRONG_KIND;
            c.timer_enabled = value != 0;
            // start also restarts the countdown of a timer that is already running.
            if (c.timer_enabled)
                c.timer->start();
            else
                c.timer->stop();
            return UI_OK;
        case ATTR_CHECK_MODE:
            if (c.kind != CtrlKind::ListBox)
                return UI_ERR_WRONG_KIND;
            set_check_mode(*static_cast<QListWidget*>(w), value != 0);
            return UI_OK;
        case ATTR_TEXT_COLOR: return set_text_color(c, value);
        case ATTR_ACTIVE_TAB:
            if (c.kind != CtrlKind::Tab)
                return UI_ERR_WRONG_KIND;
            // Goes through set_number, so it gets the same bounds check and raises no event.
            return set_number(panel, control, value);
        case ATTR_VISIBLE_LINES: return set_visible_lines(c, value);
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int set_ctrl_attr(int panel, int control, int attr, const char* value)
{
    return set_ctrl_attr(panel, control, attr, std::string(value ? value : ""));
}

int set_ctrl_attr(int panel, int control, int attr, const std::string& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        // A control without a widget cannot take a tooltip and falls through to the label check
        // below.
        if (attr == ATTR_TOOLTIP_TEXT && c.widget) {
            c.widget->setToolTip(QString::fromStdString(value));
            return UI_OK;
        }
        if (attr != ATTR_LABEL_TEXT)
            return UI_ERR_WRONG_KIND;
        // The text is stored first; apply_text_label then shows it where the kind puts it.
        c.label_text = value;
        apply_text_label(c);
        return UI_OK;
    });
}

// Gives range bounds and interval as the exact doubles kept on the record; any other attribute is
// read as an int.
int get_ctrl_attr(int panel, int control, int attr, double& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        switch (attr) {
        case ATTR_MIN_VALUE: value = c.min; return UI_OK;
        case ATTR_MAX_VALUE: value = c.max; return UI_OK;
        case ATTR_INCREMENT:
            return on_spin_box(c, [&](const auto& box) { value = box.singleStep(); });
        case ATTR_INTERVAL:
            if (!c.timer)
                return UI_ERR_WRONG_KIND;
            value = c.interval;
            return UI_OK;
        default: {
            int v = 0;
            int rc = get_ctrl_attr(panel, control, attr, v);
            if (rc == UI_OK)
                value = v;
            return rc;
        }
        }
    });
}

int get_ctrl_attr(int panel, int control, int attr, int& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        QWidget* w = c.widget;
        switch (attr) {
        // Dimmed and visible come from the record, not from the widget.
        case ATTR_DIMMED: value = c.dimmed; return UI_OK;
        case ATTR_VISIBLE: value = c.visible; return UI_OK;
        case ATTR_TOP:
        case ATTR_LEFT:
        case ATTR_WIDTH:
        case ATTR_HEIGHT:
            if (!w)
                return UI_ERR_WRONG_KIND;
            // Position and size come from the widget's current geometry.
            value = attr == ATTR_TOP     ? w->y()
                    : attr == ATTR_LEFT  ? w->x()
                    : attr == ATTR_WIDTH ? w->width()
                                         : w->height();
            return UI_OK;
        case ATTR_PRECISION: value = c.precision; return UI_OK;
        case ATTR_CTRL_MODE: value = c.indicator ? CTRL_INDICATOR : CTRL_HOT; return UI_OK;
        case ATTR_ENABLED:
            if (!c.timer)
                return UI_ERR_WRONG_KIND;
            value = c.timer_enabled;
            return UI_OK;
        case ATTR_CHECK_MODE:
            if (c.kind != CtrlKind::ListBox)
                return UI_ERR_WRONG_KIND;
            value = w->property("tavix_check_mode").toBool();
            return UI_OK;
        case ATTR_TEXT_COLOR: value = c.text_color; return UI_OK;
        // The kept double bound is truncated toward zero: 2.9 gives 2.
        case ATTR_MIN_VALUE: value = static_cast<int>(c.min); return UI_OK;
        case ATTR_MAX_VALUE: value = static_cast<int>(c.max); return UI_OK;
        case ATTR_INTERVAL: value = static_cast<int>(c.interval); return UI_OK;
        case ATTR_NUM_ITEMS:
            switch (c.kind) {
            case CtrlKind::Ring: value = static_cast<QComboBox*>(w)->count(); return UI_OK;
            case CtrlKind::ListBox: value = static_cast<QListWidget*>(w)->count(); return UI_OK;
            // A table counts its rows; the other kinds count items or tabs.
            case CtrlKind::Table: value = c.table->rowCount(); return UI_OK;
            case CtrlKind::Tab: value = static_cast<QTabWidget*>(w)->count(); return UI_OK;
            default: return UI_ERR_WRONG_KIND;
            }
        case ATTR_ACTIVE_TAB:
            if (c.kind != CtrlKind::Tab)
                return UI_ERR_WRONG_KIND;
            value = static_cast<QTabWidget*>(w)->currentIndex();
            return UI_OK;
        case ATTR_VISIBLE_LINES: {
            if (c.kind != CtrlKind::ListBox && c.kind != CtrlKind::Table)
                return UI_ERR_WRONG_KIND;
            const LineMetrics m = line_metrics(c);
            // Rounded down, and 0 when the widget is shorter than its chrome.
            value = std::max(0, (w->height() - m.chrome) / m.line);
            return UI_OK;
        }
        default: return UI_ERR_WRONG_KIND;
        }
    });
}

int get_ctrl_attr(int panel, int control, int attr, std::string& value)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        if (attr == ATTR_TOOLTIP_TEXT && c.widget) {
            value = c.widget->toolTip().toStdString();
            return UI_OK;
        }
        if (attr != ATTR_LABEL_TEXT)
            return UI_ERR_WRONG_KIND;
        value = c.label_text;
        return UI_OK;
    });
}

int get_panel_handle_from_tab_page(int panel, int control, int index, int& page_panel)
{
    // Only tab controls are accepted; index is the 0-based tab index into c.pages.
    return with_control(panel, control, {CtrlKind::Tab}, [&](ControlRec& c) -> int {
        if (index < 0 || index >= static_cast<int>(c.pages.size()))
            return UI_ERR_BAD_INDEX;
        page_panel = c.pages[static_cast<size_t>(index)];
        return UI_OK;
    });
}

int delete_tab_page(int panel, int control, int index, int count)
{
    return with_widget<QTabWidget>(panel, control, [&](QTabWidget& tabs, ControlRec& c) -> int {
        const int pages = static_cast<int>(c.pages.size());
        // A count of -1 means "to the last page": five pages from index 2 remove three.
        if (count == -1)
            count = pages - index;
        if (index < 0 || index >= pages || count < 0 || index + count > pages)
            return UI_ERR_BAD_INDEX;
        // The handles are copied before the erase, so their panels can be dropped afterwards.
        const std::vector<int> gone(c.pages.begin() + index, c.pages.begin() + index + count);
        c.pages.erase(c.pages.begin() + index, c.pages.begin() + index + count);
        tabs.setProperty("tavix_quiet", true);
        // Each removal shifts the later tabs down, so removing at the same index count times takes
        // the whole block.
        for (int i = 0; i < count; ++i)
            tabs.removeTab(index);
        tabs.setProperty("tavix_quiet", false);
        for (int page : gone) {
            // removeTab does not delete a page's widget, so each canvas is deleted later and then
            // its panel record is discarded.
            if (PanelRec* p = find_panel(page))
                if (QWidget* canvas = p->canvas)
                    canvas->deleteLater();
            discard_panel_record(page);
        }
        return UI_OK;
    });
}

int install_ctrl_callback(int panel, int control, CtrlCallbackPtr fn, void* callback_data)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        c.cb = fn;
        c.cb_data = callback_data;
        // A null function also clears the callback name taken from the resource, leaving the
        // record with neither.
        if (!fn)
            c.cb_name.clear();
        return UI_OK;
    });
}

int set_ctrl_callback_data(int panel, int control, void* callback_data)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        // Changes only the data passed to the callback; the function stays as it was.
        c.cb_data = callback_data;
        return UI_OK;
    });
}

int call_ctrl_callback(int panel, int control, int event, int data1, int data2)
{
    // The control is checked first; an unknown panel or control gets with_control's error, not a
    // dispatch.
    return with_control(panel, control, [&](ControlRec&) {
        return dispatch_ctrl_event(panel, control, event, data1, data2);
    });
}

int set_active_ctrl(int panel, int control)
{
    return with_control(panel, control, [&](ControlRec& c) -> int {
        // A control without a widget (a timer) takes no focus and still returns UI_OK.
        if (c.widget)
            c.widget->setFocus(Qt::OtherFocusReason);
        return UI_OK;
    });
}
