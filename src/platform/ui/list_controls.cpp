// Rings and list boxes: items with a label and a value.
#include "platform/ui/control_widgets.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_lines.h"
#include "platform/ui/ui_state.h"

#include <QComboBox>
#include <QListWidget>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// True only for the two kinds this file handles; add_resource_items uses it to skip every other
// control.
bool is_list(const ControlRec& c)
{
    return c.kind == CtrlKind::Ring || c.kind == CtrlKind::ListBox;
}

// Returns the widget only for a ring; callers try this first and otherwise take listbox(c),
// relying on the control being one of the two list kinds.
QComboBox* ring(ControlRec& c)
{
    return c.kind == CtrlKind::Ring ? static_cast<QComboBox*>(c.widget.data()) : nullptr;
}
QListWidget* listbox(ControlRec& c)
{
    return c.kind == CtrlKind::ListBox ? static_cast<QListWidget*>(c.widget.data()) : nullptr;
}

// For a control of any other kind listbox(c) is null, so callers reach this only through with_list
// or after is_list.
int count(ControlRec& c)
{
    if (auto* r = ring(c))
        return r->count();
    return listbox(c)->count();
}

// Calls on a ring or list box; the second with one of its items, by index.
template <typename Work>
int with_list(int panel, int control, Work&& work)
{
    // The kinds passed to with_control are the ring and the list box, which the ring()/listbox()
    // fallback below depends on.
    return with_control(panel, control, {CtrlKind::Ring, CtrlKind::ListBox}, work);
}

template <typename Work>
int with_list_item(int panel, int control, int index, Work&& work)
{
    // The index is checked against the current count before the work runs: with 3 items, -1 and 3
    // both give UI_ERR_BAD_INDEX.
    return with_list(panel, control, [&](ControlRec& c) -> int {
        if (index < 0 || index >= count(c))
            return UI_ERR_BAD_INDEX;
        return work(c);
    });
}

// Precondition: i is a valid index, since the list box's item(i) is used without a check.
QVariant item_data(ControlRec& c, int i, int role)
{
    if (auto* r = ring(c))
        return r->itemData(i, role);
    return listbox(c)->item(i)->data(role);
}

// Quiet: programmatic changes raise no events.
struct Quiet {
    QWidget* w;
    // While alive, the widget carries the tavix_quiet property and its signals are blocked; the
    // destructor undoes both in reverse order.
    explicit Quiet(QWidget* widget) : w(widget)
    {
        w->setProperty("tavix_quiet", true);
        w->blockSignals(true);
    }
    ~Quiet()
    {
        w->blockSignals(false);
        w->setProperty("tavix_quiet", false);
    }
};

// Rings store the shown text plus the raw label and value under their roles. List items of
// UserType are ListItem and update themselves; others show list_display_text(label) but keep the
// raw label, so get_list_label returns it as given.
void set_item(ControlRec& c, int i, const std::string& label, const QVariant& value)
{
    if (auto* r = ring(c)) {
        r->setItemText(i, qstr(label));
        r->setItemData(i, qstr(label), ROLE_RAW_LABEL);
        r->setItemData(i, value, ROLE_VALUE);
        return;
    }
    QListWidgetItem* it = listbox(c)->item(i);
    if (it->type() == QListWidgetItem::UserType) {
        static_cast<ListItem*>(it)->set(label, value);
        return;
    }
    it->setText(list_display_text(label));
    it->setData(ROLE_RAW_LABEL, qstr(label));
    it->setData(ROLE_VALUE, value);
}

// Inserts labels before index (-1: at the end), item i with value_at(i).
int insert_labelled(int panel, int control, int index, const std::vector<std::string>& labels,
                    bool values_fit, const std::function<QVariant(size_t)>& value_at)
{
    // The values check comes first, so a mismatch reports UI_ERR_BAD_VALUE even for a bad index.
    // With 4 items, index 4 appends and 5 is rejected. Empty labels succeed without touching the
    // widget.
    return with_list(panel, control, [&](ControlRec& c) -> int {
        if (!values_fit)
            return UI_ERR_BAD_VALUE;
        int n = count(c);
        if (index < -1 || index > n)
            return UI_ERR_BAD_INDEX;
        if (index == -1)
            index = n;
        if (labels.empty())
            return UI_OK;
        Quiet q(c.widget);
        if (auto* r = ring(c)) {
            // Item i goes to index + i, keeping order: labels {a, b} at 1 put a at 1 and b at 2.
            // Each ring item is inserted empty, then filled by set_item like a replacement.
            for (size_t i = 0; i < labels.size(); ++i) {
                const int at = index + static_cast<int>(i);
                r->insertItem(at, QString());
                set_item(c, at, labels[i], value_at(i));
            }
            return UI_OK;
        }
        auto* l = listbox(c);
        // The list box's check mode is read from its tavix_check_mode property and given to each
        // new item.
        const bool checkable = l->property("tavix_check_mode").toBool();
        // Items are whole before they join the list, so that none announces a change of its own.
        for (size_t i = 0; i < labels.size(); ++i)
            l->insertItem(index + static_cast<int>(i),
                          new ListItem(labels[i], value_at(i), checkable));
        // The first item becomes the highlighted one, as the list shows it.
        if (l->currentRow() < 0)
            l->setCurrentRow(0);
        // The ring's current item is left to QComboBox.
        return UI_OK;
    });
}

// One label with one value always fits.
int insert_item(int panel, int control, int index, const std::string& label, const QVariant& value)
{
    return insert_labelled(panel, control, index, {label}, true,
                           [&value](size_t) { return value; });
}

// Values must be empty (items get none and then read as their index) or one per label: 3 labels
// with 2 values give UI_ERR_BAD_VALUE.
int insert_items(int panel, int control, int index, const std::vector<std::string>& labels,
                 const std::vector<double>& values)
{
    return insert_labelled(
        panel, control, index, labels, values.empty() || values.size() == labels.size(),
        [&values](size_t i) { return values.empty() ? QVariant() : QVariant(values[i]); });
}

int replace_item(int panel, int control, int index, const std::string& label, const QVariant& value)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        Quiet q(c.widget);
        set_item(c, index, label, value);
        return UI_OK;
    });
}

// -1 when no item is current.
int current(ControlRec& c)
{
    if (auto* r = ring(c))
        return r->currentIndex();
    return listbox(c)->currentRow();
}

// Reads an item's value: number, text, or its index when it has none.
void value_of(ControlRec& c, int i, double& v, std::string& text, bool& is_text)
{
    // An invalid QVariant means the item has no value and reads as its index: item 2 reads as 2.
    // Only the output for the found case is written; the others keep what the caller passed.
    QVariant d = item_data(c, i, ROLE_VALUE);
    is_text = false;
    if (!d.isValid()) {
        v = i;
    } else if (d.typeId() == QMetaType::QString) {
        is_text = true;
        text = sstr(d.toString());
    } else {
        v = d.toDouble();
    }
}

// The first item whose value is this text (text given) or else this number; -1 when none is.
int index_of_value(ControlRec& c, double v, const std::string* text)
{
    // A linear scan returning the first match. Text is compared only with text values and a number
    // only with non-text values, by exact double equality; items without a value match their own
    // index.
    const int n = count(c);
    for (int i = 0; i < n; ++i) {
        double iv = 0;
        std::string it;
        bool is_text = false;
        value_of(c, i, iv, it, is_text);
        if (text ? (is_text && it == *text) : (!is_text && iv == v))
            return i;
    }
    return -1;
}

// Selects item i without raising events.
void select_item(ControlRec& c, int i)
{
    // Selection changes made here raise no change events.
    Quiet q(c.widget);
    if (auto* r = ring(c))
        r->setCurrentIndex(i);
    else
        listbox(c)->setCurrentRow(i);
}

}  // namespace

// Appends after any items already present. A resource value is text or a number when present,
// otherwise an invalid QVariant, so the item reads as its index. Only a list box gets row 0 made
// current.
void add_resource_items(ControlRec& c, const ResControl& rc)
{
    if (!is_list(c))
        return;
    Quiet q(c.widget);
    for (const auto& it : rc.items) {
        QVariant v;
        if (it.value.present)
            v = it.value.is_text ? QVariant(qstr(it.value.text)) : QVariant(it.value.number);
        if (auto* r = ring(c)) {
            r->addItem(QString());
            set_item(c, count(c) - 1, it.label, v);
        } else {
            listbox(c)->addItem(new ListItem(it.label, v, rc.check_mode));
        }
    }
    if (auto* l = listbox(c); l && l->count() > 0)
        l->setCurrentRow(0);
}

// The matching index is always valid, so no further range check is needed; no match gives
// UI_ERR_BAD_VALUE and the selection stays.
int list_set_value(ControlRec& c, double v, const std::string* text)
{
    const int i = index_of_value(c, v, text);
    if (i < 0)
        return UI_ERR_BAD_VALUE;
    select_item(c, i);
    return UI_OK;
}

// Nothing current gives UI_ERR_BAD_INDEX and leaves the outputs untouched.
int list_get_value(ControlRec& c, double& v, std::string& text, bool& is_text)
{
    int i = current(c);
    if (i < 0)
        return UI_ERR_BAD_INDEX;
    value_of(c, i, v, text, is_text);
    return UI_OK;
}

// Without a value the item reads as its index; the next two overloads store a number or text.
int insert_list_item(int panel, int control, int index, const std::string& label)
{
    return insert_item(panel, control, index, label, QVariant());
}

int insert_list_item(int panel, int control, int index, const std::string& label, double value)
{
    return insert_item(panel, control, index, label, QVariant(value));
}

int insert_list_item(int panel, int control, int index, const std::string& label,
                     const std::string& value)
{
    return insert_item(panel, control, index, label, QVariant(qstr(value)));
}

int insert_list_items(int panel, int control, int index, const std::vector<std::string>& labels,
                      const std::vector<double>& values)
{
    return insert_items(panel, control, index, labels, values);
}

int replace_list_item(int panel, int control, int index, const std::string& label, double value)
{
    return replace_item(panel, control, index, label, QVariant(value));
}

int replace_list_item(int panel, int control, int index, const std::string& label,
                      const std::string& value)
{
    return replace_item(panel, control, index, label, QVariant(qstr(value)));
}

int delete_list_item(int panel, int control, int index, int n)
{
    return with_list(panel, control, [&](ControlRec& c) -> int {
        // A negative n or one reaching past the end removes everything from index on: 5 items,
        // index 3, n 10 remove 2. n 0 removes none. Each pass removes at the same index because
        // later items shift down; takeItem hands the item over, hence the delete.
        int total = count(c);
        if (index < 0 || index >= total)
            return UI_ERR_BAD_INDEX;
        if (n < 0 || index + n > total)
            n = total - index;
        Quiet q(c.widget);
        for (int k = 0; k < n; ++k) {
            if (auto* r = ring(c))
                r->removeItem(index);
            else
                delete listbox(c)->takeItem(index);
        }
        return UI_OK;
    });
}

int clear_list(int panel, int control)
{
    return with_list(panel, control, [&](ControlRec& c) -> int {
        // Clearing is quiet, so no selection change is announced.
        Quiet q(c.widget);
        if (auto* r = ring(c))
            r->clear();
        else
            listbox(c)->clear();
        return UI_OK;
    });
}

int get_num_list_items(int panel, int control, int& n)
{
    return with_list(panel, control, [&](ControlRec& c) -> int {
        n = count(c);
        return UI_OK;
    });
}

int get_list_label(int panel, int control, int index, std::string& label)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        // Returns the raw label, not the display text of a list box line.
        label = sstr(item_data(c, index, ROLE_RAW_LABEL).toString());
        return UI_OK;
    });
}

int set_list_label(int panel, int control, int index, const std::string& label)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        Quiet q(c.widget);
        // The current value is read back and passed on so that only the label changes.
        set_item(c, index, label, item_data(c, index, ROLE_VALUE));
        return UI_OK;
    });
}

// Text values give UI_ERR_WRONG_KIND; an item without a value gives its index.
int get_list_value(int panel, int control, int index, double& value)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        std::string text;
        bool is_text = false;
        double v = 0;
        value_of(c, index, v, text, is_text);
        if (is_text)
            return UI_ERR_WRONG_KIND;
        value = v;
        return UI_OK;
    });
}

int get_list_value(int panel, int control, int index, int& value)
{
    double d = 0;
    int rc = get_list_value(panel, control, index, d);
    // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (rc == UI_OK)
        value = static_cast<int>(std::lround(d));
    return rc;
}

// Only text values succeed; numbers and items without a value give UI_ERR_WRONG_KIND.
int get_list_value(int panel, int control, int index, std::string& value)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        std::string text;
        bool is_text = false;
        double v = 0;
        value_of(c, index, v, text, is_text);
        if (!is_text)
            return UI_ERR_WRONG_KIND;
        value = text;
        return UI_OK;
    });
}

int get_index_from_value(int panel, int control, double value, int& index)
{
    return with_list(panel, control, [&](ControlRec& c) -> int {
        // Number matching only; items without a value match their own index.
        const int i = index_of_value(c, value, nullptr);
        if (i < 0)
            return UI_ERR_BAD_VALUE;
        index = i;
        return UI_OK;
    });
}

int get_ctrl_index(int panel, int control, int& index)
{
    return with_list(panel, control, [&](ControlRec& c) -> int {
        // Succeeds with -1 when nothing is current.
        index = current(c);
        return UI_OK;
    });
}

int set_ctrl_index(int panel, int control, int index)
{
    // Selects quietly, after the range check in with_list_item.
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        select_item(c, index);
        return UI_OK;
    });
}

int check_list_item(int panel, int control, int index, int checked)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        // A ring has no list box and a list box outside check mode cannot tick, both
        // UI_ERR_WRONG_KIND; any nonzero `checked` ticks.
        auto* l = listbox(c);
        if (!l || !l->property("tavix_check_mode").toBool())
            return UI_ERR_WRONG_KIND;
        Quiet q(c.widget);
        l->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return UI_OK;
    });
}

int is_list_item_checked(int panel, int control, int index, int& checked)
{
    return with_list_item(panel, control, index, [&](ControlRec& c) -> int {
        // Check mode is not required here; a partly checked item reads as 0.
        auto* l = listbox(c);
        if (!l)
            return UI_ERR_WRONG_KIND;
        checked = l->item(index)->checkState() == Qt::Checked ? 1 : 0;
        return UI_OK;
    });
}

int get_num_checked_items(int panel, int control, int& n)
{
    return with_widget<QListWidget>(panel, control, [&](QListWidget& l) -> int {
        n = 0;
        // Only Qt::Checked items are counted.
        for (int i = 0; i < l.count(); ++i)
            if (l.item(i)->checkState() == Qt::Checked)
                ++n;
        return UI_OK;
    });
}

int get_list_index_at(int panel, int control, int top, int left, int& index)
{
    return with_widget<QListWidget>(panel, control, [&](QListWidget& l) -> int {
        // (top, left) are in the list widget's coordinates and become a QPoint as (x, y); itemAt
        // expects viewport coordinates, hence the mapping. No item there gives -1 with UI_OK.
        QPoint at = l.viewport()->mapFrom(&l, QPoint(left, top));
        QListWidgetItem* it = l.itemAt(at);
        index = it ? l.row(it) : -1;
        return UI_OK;
    });
}

// Calls on the line drawer of a list box.
template <typename Work>
static int with_line_delegate(int panel, int control, Work&& work)
{
    return with_widget<QListWidget>(panel, control, [&](QListWidget& l) -> int {
        // A list box drawn by any other delegate has no line height to set or read.
        auto* d = qobject_cast<ColumnDelegate*>(l.itemDelegate());
        if (!d)
            return UI_ERR_WRONG_KIND;
        return work(l, *d);
    });
}

int set_list_line_height(int panel, int control, int pixels)
{
    return with_line_delegate(panel, control, [&](QListWidget& l, ColumnDelegate& d) -> int {
        // Negative heights are rejected; 0 stays allowed.
        if (pixels < 0)
            return UI_ERR_BAD_VALUE;
        d.line_height = pixels;
        // Uniform item sizes keep the line measured first until the items are laid out again.
        l.doItemsLayout();
        return UI_OK;
    });
}

int get_list_line_height(int panel, int control, int& pixels)
{
    return with_line_delegate(panel, control, [&](QListWidget&, const ColumnDelegate& d) -> int {
        pixels = d.line_height;
        return UI_OK;
    });
}
