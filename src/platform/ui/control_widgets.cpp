/*
 * Qt widgets, a list item, a delegate, a table model and an event filter that back the program's
 * panel controls. DoubleBox and KnobWidget keep a double value at full precision and round only
 * the text they show. The table model stores cells by column, creating the storage lazily, with
 * sparse per-cell styles kept sorted by row. List items hold a raw label; ColumnDelegate draws it
 * as columns when it contains an escape character, and otherwise it shows as plain text. Table
 * edits, and the mouse, key and focus events caught by ControlEvents, reach the program through
 * dispatch_ctrl_event with the control's panel and control numbers, row first.
 */
#include "platform/ui/control_widgets.h"
#include "platform/ui/list_columns.h"
#include "platform/ui/ui_state.h"

#include <QApplication>
#include <QColorDialog>
#include <QDial>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace {

// Qt rounds every bound and value by printing it with `decimals` decimals and reading it back; at
// 323 decimals a bound of 1e300 costs a long multi-precision conversion (a tenth of a millisecond
// or more each), an infinite one nothing. The default bounds of an unbounded box stand for no
// bound, so the spin box gets open ends there and the box checks typed values itself.
double open_low(double lo) { return lo <= -1e300 ? -std::numeric_limits<double>::infinity() : lo; }
// A bound at or beyond plus or minus 1e300 becomes infinite: for example, a high bound of 1e308 is
// given to the spin box as +inf, while lo_ and hi_ keep the real values for validate.
double open_high(double hi) { return hi >= 1e300 ? std::numeric_limits<double>::infinity() : hi; }

}  // namespace

// lo_ and hi_ hold the real bounds for validate; the spin box itself only ever gets the opened
// range.
DoubleBox::DoubleBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // The open range first, while the decimals are few: raising them rounds the range again.
    setRange(open_low(lo_), open_high(hi_));
    // The box rounds values to `decimals`; keep them whole and round only what is shown.
    setDecimals(323);
    // The C locale makes '.' the decimal point in the spin box's own parsing, as in valueFromText
    // and validate.
    setLocale(QLocale::c());
    // With keyboard tracking off, Qt reports a new value only when typing is committed, not at
    // each keystroke.
    setKeyboardTracking(false);
}

// validate checks typed text against these exact values, since the spin box's own range may be
// open.
void DoubleBox::set_bounds(double lo, double hi)
{
    lo_ = lo;
    hi_ = hi;
    setRange(open_low(lo), open_high(hi));
}

void DoubleBox::set_precision(int p)
{
    // Precision affects only the text shown; the stored value keeps every digit.
    precision_ = std::clamp(p, 0, 15);
    // Repaint the text with the new decimals.
    QSignalBlocker b(this);
    double v = value();
    // Signals are blocked, so setting the same value again reports nothing; the text is then
    // written directly from textFromValue so that the new decimals show.
    setValue(v);
    lineEdit()->setText(textFromValue(v));
}

// Needed because a read-only box picks its text from the width available, which changes without
// any change of value.
void DoubleBox::refresh_text()
{
    QSignalBlocker b(this);
    lineEdit()->setText(textFromValue(value()));
}

void DoubleBox::resizeEvent(QResizeEvent* event)
{
    QDoubleSpinBox::resizeEvent(event);
    refresh_text();
}

// Returns true before layout, so a box not yet sized always gets fixed notation until refresh_text
// runs after the resize.
bool DoubleBox::fits(const QString& text) const
{
    const QLineEdit* edit = lineEdit();
    // Not laid out yet: the text is shown again when it is.
    if (edit->width() <= 0)
        return true;
    // The line edit keeps a couple of pixels of margin on each side of its text.
    return edit->fontMetrics().horizontalAdvance(text) <= edit->contentsRect().width() - 4;
}

// Values of 1e15 and more in magnitude use 15 significant digits instead of fixed decimals.
// Editable boxes always show this text; read-only ones that are too narrow try 'E' with 8 down to
// 2 digits, then 1. For example, 1e12 at 3 decimals tries "1000000000000.000", then
// "1.00000000E+12".
QString DoubleBox::textFromValue(double v) const
{
    QString fixed =
        std::fabs(v) >= 1e15 ? QString::number(v, 'g', 15) : QString::number(v, 'f', precision_);
    // An indicator too narrow for its number (a score of 1e12, say) shows it with an exponent,
    // with as many digits as fit, rather than cut off.
    if (!isReadOnly() || fits(fixed))
        return fixed;
    for (int digits = 8; digits > 1; --digits) {
        QString e = QString::number(v, 'E', digits);
        if (fits(e))
            return e;
    }
    return QString::number(v, 'E', 1);
}

// This keeps an untouched, rounded display from overwriting the value: 0.123456 shown as "0.123"
// and committed unchanged stays 0.123456. Text that cannot be read also keeps the current value.
double DoubleBox::valueFromText(const QString& text) const
{
    // The text of the value itself, rounded for display, stands for the whole value.
    if (text == textFromValue(value()))
        return value();
    bool ok = false;
    double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : value();
}

// Partial input such as "-", "." or "1e-" is Intermediate so typing can go on. An out-of-bounds
// number is Intermediate rather than Invalid: with bounds 10..100, typing "5" on the way to "50"
// is allowed.
QValidator::State DoubleBox::validate(QString& text, int&) const
{
    QString t = text.trimmed();
    if (t.isEmpty() || t == "-" || t == "+" || t == "." || t == "-." || t.endsWith('e') ||
        t.endsWith('E') || t.endsWith("e-") || t.endsWith("E-"))
        return QValidator::Intermediate;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return QValidator::Invalid;
    return (v >= lo_ && v <= hi_) ? QValidator::Acceptable : QValidator::Intermediate;
}

// The dial runs 0..1000 and is mapped linearly onto lo_..hi_, so the knob has 1001 positions
// whatever the range.
KnobWidget::KnobWidget(QWidget* parent) : QWidget(parent)
{
    dial_ = new QDial(this);
    dial_->setRange(0, 1000);
    dial_->setNotchesVisible(true);
    readout_ = new QLabel(this);
    readout_->setAlignment(Qt::AlignCenter);
    connect(dial_, &QDial::actionTriggered, this, [this](int) {
        // actionTriggered comes before the move: read the position the action leads to.
        int pos = dial_->sliderPosition();
        // For example, with lo 0, hi 2 and position 250, the value is 0.5.
        value_ = lo_ + (hi_ - lo_) * pos / 1000.0;
        show_value();
        emit moved();
    });
    show_value();
}

// The readout takes its hinted height at the bottom, and the dial gets the rest, never a negative
// height.
void KnobWidget::resizeEvent(QResizeEvent*)
{
    int text_h = readout_->sizeHint().height();
    dial_->setGeometry(0, 0, width(), std::max(0, height() - text_h));
    readout_->setGeometry(0, height() - text_h, width(), text_h);
}

// A high bound below the low one collapses the range to lo. The current value is then clamped and
// the dial repositioned.
void KnobWidget::set_range(double lo, double hi)
{
    lo_ = lo;
    hi_ = hi > lo ? hi : lo;
    set_value(std::clamp(value_, lo_, hi_));
}

void KnobWidget::set_value(double v)
{
    value_ = std::clamp(v, lo_, hi_);
    QSignalBlocker b(dial_);
    double span = hi_ - lo_;
    // The dial is blocked, so setting it emits no moved(). With lo 0, hi 3 and value 1, the
    // position is lround(333.3) = 333; an empty span puts the dial at 0.
    dial_->setValue(span > 0 ? static_cast<int>(std::lround((value_ - lo_) / span * 1000)) : 0);
    show_value();
}

void KnobWidget::set_precision(int p)
{
    precision_ = std::clamp(p, 0, 15);
    show_value();
}

void KnobWidget::show_value() { readout_->setText(QString::number(value_, 'f', precision_)); }

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) { set_colour(0); }

// Only the low 24 bits, 0xRRGGBB, are kept: 0xff8000 shows as #ff8000.
void ColourButton::set_colour(int rgb)
{
    rgb_ = rgb & 0xffffff;
    QColor c((rgb_ >> 16) & 0xff, (rgb_ >> 8) & 0xff, rgb_ & 0xff);
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(c.name()));
}

QString list_display_text(const std::string& raw_label)
{
    return qstr(list_label_plain(raw_label));
}

// A positive line_height replaces the style's height, so every row has the same height whatever
// its content.
QSize ColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (line_height > 0)
        s.setHeight(line_height);
    return s;
}

void ColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    std::string raw = sstr(index.data(ROLE_RAW_LABEL).toString());
    // Labels without an escape character are drawn as ordinary items.
    if (raw.find('\033') == std::string::npos) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background, selection and check box as usual, with the text drawn per column.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The item is drawn with its text emptied, so background, selection and check box appear, and
    // the text is then drawn column by column.
    opt.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    int origin = text_rect.left();
    painter->save();
    // Selected rows use the highlighted-text colour so the text stays readable on the selection.
    painter->setPen(opt.state & QStyle::State_Selected
                        ? opt.palette.color(QPalette::HighlightedText)
                        : opt.palette.color(QPalette::Text));
    QFontMetrics fm(opt.font);
    const std::vector<ListColumn> cols = split_list_columns(raw);
    std::vector<int> widths;
    widths.reserve(cols.size());
    for (const auto& c : cols)
        widths.push_back(fm.horizontalAdvance(qstr(c.text)));
    // Cell bounds are relative to the text rectangle's left edge, hence origin is added when
    // drawing.
    const std::vector<ListCell> cells = list_column_cells(cols, widths, text_rect.width());
    for (size_t k = 0; k < cols.size(); ++k) {
        // A text wider than its cell is shortened rather than drawn over its neighbour.
        const int room = std::max(0, cells[k].right - cells[k].left);
        QString t = qstr(cols[k].text);
        if (fm.horizontalAdvance(t) > room)
            t = fm.elidedText(t, Qt::ElideRight, room);
        const int tw = fm.horizontalAdvance(t);
        // The clamp keeps the column's chosen position from pushing the text out of its cell.
        const int left =
            std::clamp(list_column_left(cols[k], tw), cells[k].left, cells[k].right - tw);
        painter->drawText(QRect(origin + left, text_rect.top(), tw + 2, text_rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, t);
    }
    painter->restore();
}

// check_ below zero means no check box, because data() then returns an empty check state; only
// checkable items start at Unchecked.
ListItem::ListItem(std::string label, QVariant value, bool checkable)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType), label_(std::move(label)),
      value_(std::move(value))
{
    if (checkable) {
        setFlags(flags() | Qt::ItemIsUserCheckable);
        check_ = Qt::Unchecked;
    }
}

QVariant ListItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    // The view is given the plain form of the raw label, and ROLE_RAW_LABEL gives the label with
    // its column markup.
    case Qt::EditRole: return list_display_text(label_);
    case ROLE_RAW_LABEL: return qstr(label_);
    case ROLE_VALUE: return value_;
    case Qt::CheckStateRole: return check_ < 0 ? QVariant() : QVariant(check_);
    default: return QListWidgetItem::data(role);
    }
}

void ListItem::setData(int role, const QVariant& value)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    // Setting the display or edit text replaces the raw label as a whole.
    case ROLE_RAW_LABEL: label_ = sstr(value.toString()); break;
    case ROLE_VALUE: value_ = value; break;
    case Qt::CheckStateRole: {
        const int check = value.isValid() ? value.toInt() : -1;
        // An unchanged check state returns without notice, so a view echoing it back raises no
        // itemChanged.
        if (check == check_)
            return;
        check_ = check;
        break;
    }
    // Roles kept by the base class are stored there and notified by it, hence the early return.
    default: QListWidgetItem::setData(role, value); return;
    }
    changed({role});
}

QListWidgetItem* ListItem::clone() const
{
    // Made non-checkable first, then the original's flags and check state are copied, so the clone
    // matches it exactly.
    auto* copy = new ListItem(label_, value_, false);
    copy->setFlags(flags());
    copy->check_ = check_;
    return copy;
}

void ListItem::set(std::string label, QVariant value)
{
    label_ = std::move(label);
    value_ = std::move(value);
    changed({Qt::DisplayRole, ROLE_RAW_LABEL, ROLE_VALUE});
}

// Items not in a list, or not found in it, notify nobody.
void ListItem::changed(const QList<int>& roles)
{
    // What QListWidgetItem does for the roles it keeps itself: the views and itemChanged hear.
    QListWidget* l = listWidget();
    if (!l)
        return;
    const int row = l->row(this);
    if (row < 0)
        return;
    const QModelIndex i = l->model()->index(row, 0);
    emit l->model()->dataChanged(i, i, roles);
}

TableModel::TableModel(int panel, int control, QObject* parent)
    : QAbstractTableModel(parent), panel_(panel), control_(control)
{}

// is_unset compares bit for bit, since a NaN compares unequal even to itself; a NaN with any other
// bits counts as a value.
double TableModel::unset()
{
    // A NaN no arithmetic makes: written NaNs stay values.
    return std::bit_cast<double>(std::uint64_t{0x7ff4'7461'7669'7800});
}

bool TableModel::is_unset(double v)
{
    return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(unset());
}

void TableModel::materialize(Col& c)
{
    // Type 2 columns keep text cells, the other types numbers. Storage is created with rows_ empty
    // cells only on the first write, so unwritten columns cost nothing.
    if (c.info.type == 2) {
        if (c.texts.empty())
            c.texts.assign(static_cast<size_t>(rows_), Cell{});
    } else if (c.numbers.empty()) {
        c.numbers.assign(static_cast<size_t>(rows_), unset());
    }
}

// A column never written, or a number cell holding the unset marker, reads as an empty Cell.
Cell TableModel::get(int col, int row) const
{
    const Col& c = cols_[static_cast<size_t>(col)];
    if (c.info.type == 2)
        return c.texts.empty() ? Cell{} : c.texts[static_cast<size_t>(row)];
    if (c.numbers.empty())
        return Cell{};
    const double v = c.numbers[static_cast<size_t>(row)];
    return is_unset(v) ? Cell{} : Cell{v};
}

QString TableModel::text(int col, int row) const
{
    const Col& c = cols_[static_cast<size_t>(col)];
    const Cell v = get(col, row);
    if (std::holds_alternative<std::monostate>(v))
        return {};
    if (auto* s = std::get_if<std::string>(&v))
        return qstr(*s);
    double d = std::get<double>(v);
    // Type 1 columns show whole numbers: 2.5 is shown as 3.
    if (c.info.type == 1)
        return QString::number(static_cast<long long>(std::llround(d)));
    return QString::number(d, 'f', c.info.precision);
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.column(), index.row());
    // Number columns align right; text columns keep the default alignment.
    if (role == Qt::TextAlignmentRole && cols_[static_cast<size_t>(index.column())].info.type != 2)
        return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    if (role == Qt::FontRole) {
        if (!style(index.column(), index.row()).bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
        CellStyle st = style(index.column(), index.row());
        // Dimmed cells take the palette's disabled text colour before any colour of their own. A
        // negative colour gives no value, so the view's default is used.
        if (role == Qt::ForegroundRole && st.dimmed)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        int rgb = role == Qt::ForegroundRole ? st.text : st.background;
        if (rgb >= 0)
            return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    }
    return {};
}

// Only EditRole writes. Text columns take the string untrimmed. Number columns parse the trimmed
// text in the C locale, and text that fails is rejected with no event. Type 1 rounds, so "2.6"
// stores 3.
bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    int col = index.column(), row = index.row();
    const TableColumn& info = cols_[static_cast<size_t>(col)].info;
    QString t = value.toString().trimmed();
    if (info.type == 2) {
        set(col, row, sstr(value.toString()));
    } else {
        bool ok = false;
        double d = QLocale::c().toDouble(t, &ok);
        if (!ok)
            return false;
        if (info.type == 1)
            d = std::round(d);
        set(col, row, d);
    }
    // A user's edit: the callback hears of it with the 1-based cell.
    dispatch_ctrl_event(panel_, control_, EVENT_VAL_CHANGED, row + 1, col + 1);
    // The cell is written before the callback hears of it, so the callback already reads the new
    // value.
    dispatch_ctrl_event(panel_, control_, EVENT_COMMIT, row + 1, col + 1);
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 in the vertical header.
    if (o == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    return qstr(cols_[static_cast<size_t>(section)].info.label);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Cells of indicator columns and dimmed cells never become editable.
    if (index.isValid() && !cols_[static_cast<size_t>(index.column())].info.indicator &&
        !style(index.column(), index.row()).dimmed)
        f |= Qt::ItemIsEditable;
    return f;
}

void TableModel::add_column(const TableColumn& c)
{
    // The new column gets no cell storage until it is first written.
    beginInsertColumns({}, columnCount(), columnCount());
    cols_.push_back(Col{c, {}, {}, {}});
    endInsertColumns();
}

void TableModel::insert_rows(int before, int count)
{
    if (count <= 0)
        return;
    beginInsertRows({}, before, before + count - 1);
    // Only storage that exists is grown. Styles at or after `before` move down: with 2 rows
    // inserted before row 3, a style on row 5 moves to row 7.
    for (auto& c : cols_) {
        if (!c.numbers.empty())
            c.numbers.insert(c.numbers.begin() + before, static_cast<size_t>(count), unset());
        if (!c.texts.empty())
            c.texts.insert(c.texts.begin() + before, static_cast<size_t>(count), Cell{});
        for (auto& [row, st] : c.styles)
            if (row >= before)
                row += count;
    }
    rows_ += count;
    endInsertRows();
}

void TableModel::delete_rows(int first, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows({}, first, first + count - 1);
    for (auto& c : cols_) {
        if (!c.numbers.empty())
            c.numbers.erase(c.numbers.begin() + first, c.numbers.begin() + first + count);
        if (!c.texts.empty())
            c.texts.erase(c.texts.begin() + first, c.texts.begin() + first + count);
        // Styles of deleted rows are dropped and later ones move up: deleting 3 rows from row 2
        // moves a style on row 6 to row 3.
        std::erase_if(c.styles,
                      [&](const auto& s) { return s.first >= first && s.first < first + count; });
        for (auto& [row, st] : c.styles)
            if (row >= first + count)
                row -= count;
    }
    rows_ -= count;
    endRemoveRows();
}

void TableModel::set(int col, int row, Cell v)
{
    Col& c = cols_[static_cast<size_t>(col)];
    materialize(c);
    if (c.info.type == 2)
        c.texts[static_cast<size_t>(row)] = std::move(v);
    else
        c.numbers[static_cast<size_t>(row)] =
            std::holds_alternative<double>(v) ? std::get<double>(v) : unset();
    QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

void TableModel::set_column(int col, int first_row, const std::vector<double>& values)
{
    // Rows are added when the data runs past the end, even when there are no values to write. With
    // 3 rows, first_row 5 and 2 values, 4 rows are appended.
    int need = first_row + static_cast<int>(values.size());
    if (need > rows_)
        insert_rows(rows_, need - rows_);
    if (values.empty())
        return;
    Col& c = cols_[static_cast<size_t>(col)];
    materialize(c);
    std::copy(values.begin(), values.end(), c.numbers.begin() + first_row);
    emit dataChanged(index(first_row, col), index(need - 1, col));
}

void TableModel::set_column(int col, int first_row, const std::vector<std::string>& texts)
{
    // Same growth rule as the number version above.
    int need = first_row + static_cast<int>(texts.size());
    if (need > rows_)
        insert_rows(rows_, need - rows_);
    if (texts.empty())
        return;
    Col& c = cols_[static_cast<size_t>(col)];
    materialize(c);
    for (size_t i = 0; i < texts.size(); ++i)
        c.texts[static_cast<size_t>(first_row) + i] = texts[i];
    emit dataChanged(index(first_row, col), index(need - 1, col));
}

void TableModel::sort_rows(int key, int first, int count, bool ascending)
{
    if (count <= 1)
        return;
    std::vector<size_t> order(static_cast<size_t>(count));
    // order holds absolute row numbers, while keys is indexed from the start of the block.
    std::iota(order.begin(), order.end(), static_cast<size_t>(first));
    std::vector<Cell> keys(static_cast<size_t>(count));
    for (size_t r : order)
        keys[r - static_cast<size_t>(first)] = get(key, static_cast<int>(r));
    // Empty cells sort after every value; text after numbers.
    auto rank = [](const Cell& c) {
        return std::holds_alternative<double>(c)        ? 0
               : std::holds_alternative<std::string>(c) ? 1
                                                        : 2;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Cell &x = keys[a - static_cast<size_t>(first)],
                   &y = keys[b - static_cast<size_t>(first)];
        int rx = rank(x), ry = rank(y);
        if (rx != ry)
            return rx < ry;
        // Two empty cells compare equal. Because the sort is stable, equal keys keep their old
        // order in both directions.
        if (rx == 2)
            return false;
        bool less = rx == 0 ? std::get<double>(x) < std::get<double>(y)
                            : std::get<std::string>(x) < std::get<std::string>(y);
        bool greater = rx == 0 ? std::get<double>(y) < std::get<double>(x)
                               : std::get<std::string>(y) < std::get<std::string>(x);
        return ascending ? less : greater;
    });
    // The new row of each old row in the block, for the styles.
    std::vector<int> moved_to(static_cast<size_t>(count));
    // Example: rows 2..4 with keys 5, 1, 3, sorted ascending, give order 3, 4, 2, so row 2 moves
    // to 4, row 3 to 2 and row 4 to 3.
    for (size_t i = 0; i < order.size(); ++i)
        moved_to[order[i] - static_cast<size_t>(first)] = first + static_cast<int>(i);
    // The cells are moved out in the new order, then moved back into the block, so rows outside it
    // are untouched.
    auto permute = [&](auto& cells) {
        using Vec = std::remove_reference_t<decltype(cells)>;
        if (cells.empty())
            return;
        Vec moved;
        moved.reserve(order.size());
        for (size_t r : order)
            moved.push_back(std::move(cells[r]));
        std::move(moved.begin(), moved.end(), cells.begin() + first);
    };
    for (auto& c : cols_) {
        permute(c.numbers);
        permute(c.texts);
        bool touched = false;
        for (auto& [row, st] : c.styles)
            if (row >= first && row < first + count) {
                row = moved_to[static_cast<size_t>(row - first)];
                touched = true;
            }
        // Styles are sorted by row again, since style() and set_style rely on binary search.
        if (touched)
            std::sort(c.styles.begin(), c.styles.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // Every column is reported as changed, because whole rows moved.
    emit dataChanged(index(first, 0), index(first + count - 1, columnCount() - 1));
}

TableModel::CellStyle TableModel::style(int col, int row) const
{
    // Styles are a vector sorted by row, searched by binary search; a row without an entry has the
    // default style.
    const auto& styles = cols_[static_cast<size_t>(col)].styles;
    auto it = std::lower_bound(styles.begin(), styles.end(), row,
                               [](const auto& s, int r) { return s.first < r; });
    return it != styles.end() && it->first == row ? it->second : CellStyle{};
}

void TableModel::set_style(int col, int row, CellStyle st)
{
    auto& styles = cols_[static_cast<size_t>(col)].styles;
    auto it = std::lower_bound(styles.begin(), styles.end(), row,
                               [](const auto& s, int r) { return s.first < r; });
    const bool found = it != styles.end() && it->first == row;
    // A plain style is stored by removing the entry, which keeps the list sparse.
    if (st.plain()) {
        if (found)
            styles.erase(it);
    } else if (found) {
        it->second = st;
    } else {
        styles.insert(it, {row, st});
    }
    QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

void TableModel::set_style_range(int col, int row, int cols, int rows, int attr, int value)
{
    if (cols <= 0 || rows <= 0)
        return;
    // Any attribute other than the two colours sets bold. Colours are cut to 24 bits.
    auto apply = [attr, value](CellStyle& st) {
        if (attr == ATTR_TEXT_COLOR)
            st.text = value & 0xffffff;
        else if (attr == ATTR_TEXT_BGCOLOR)
            st.background = value & 0xffffff;
        else
            st.bold = value != 0;
    };
    for (int c = col; c < col + cols; ++c) {
        auto& styles = cols_[static_cast<size_t>(c)].styles;
        // The styles before the block, the block's rows merged with their old looks, the rest.
        auto lo = std::lower_bound(styles.begin(), styles.end(), row,
                                   [](const auto& s, int r) { return s.first < r; });
        auto hi = std::lower_bound(lo, styles.end(), row + rows,
                                   [](const auto& s, int r) { return s.first < r; });
        // Each column's list is rebuilt in row order: the entries before the block, then the
        // block's rows, each with its old style changed by apply and dropped if plain, then the
        // rest.
        std::vector<std::pair<int, CellStyle>> merged(styles.begin(), lo);
        merged.reserve(styles.size() + static_cast<size_t>(rows));
        auto old = lo;
        for (int r = row; r < row + rows; ++r) {
            CellStyle st;
            if (old != hi && old->first == r)
                st = (old++)->second;
            apply(st);
            if (!st.plain())
                merged.emplace_back(r, st);
        }
        merged.insert(merged.end(), hi, styles.end());
        styles = std::move(merged);
    }
    emit dataChanged(index(row, col), index(row + rows - 1, col + cols - 1));
}

// Called after a column's settings change, so the view re-reads its header and every cell.
void TableModel::column_changed(int col)
{
    emit headerDataChanged(Qt::Horizontal, col, col);
    if (rows_ > 0)
        emit dataChanged(index(0, col), index(rows_ - 1, col));
}

ControlEvents::ControlEvents(int panel, int control, QObject* parent)
    : QObject(parent), panel_(panel), control_(control)
{}

bool ControlEvents::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = m->position().toPoint();
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            // Positions are relative to the control's own widget, not to an inner part of it.
            ControlRec* c = find_control(panel_, control_);
            QWidget* cw = c ? c->widget.data() : nullptr;
            if (cw && cw != w && cw->isAncestorOf(w))
                p = w->mapTo(cw, p);
        }
        // Only left and right presses are dispatched; other buttons go on to the widget.
        int ev = m->button() == Qt::RightButton  ? EVENT_RIGHT_CLICK
                 : m->button() == Qt::LeftButton ? EVENT_LEFT_CLICK
                                                 : 0;
        // Positions go as row then column (y, x). A callback returning 1 consumes the event, so
        // the widget never sees it.
        if (ev && dispatch_ctrl_event(panel_, control_, ev, p.y(), p.x()) == 1)
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = m->position().toPoint();
        // Any double click other than a right one is reported as a left one, with the position not
        // mapped.
        int ev =
            m->button() == Qt::RightButton ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_LEFT_DOUBLE_CLICK;
        if (dispatch_ctrl_event(panel_, control_, ev, p.y(), p.x()) == 1)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // The key code and the modifier flags go as the two event values.
        if (dispatch_ctrl_event(panel_, control_, EVENT_KEYPRESS, k->key(),
                                static_cast<int>(k->modifiers())) == 1)
            return true;
        break;
    }
    // Focus changes are reported but never consumed.
    case QEvent::FocusIn: dispatch_ctrl_event(panel_, control_, EVENT_GOT_FOCUS, 0, 0); break;
    case QEvent::FocusOut: dispatch_ctrl_event(panel_, control_, EVENT_LOST_FOCUS, 0, 0); break;
    default: break;
    }
    return false;
}
