// Inside platform_ui only: the Qt widgets behind the control kinds that need more than a stock
// widget, and the event filter that turns mouse, key and focus events into control events.
#pragma once

#include <QAbstractTableModel>
#include <QDoubleSpinBox>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStyledItemDelegate>

class QDial;
class QLabel;

#include <string>
#include <variant>
#include <vector>

// A double numeric that keeps the exact value it was given and shows it with `precision`
// decimals (numbers always with '.').
class DoubleBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DoubleBox(QWidget* parent);
    void set_precision(int p);
    // The range a value may take: typed values outside it are not accepted.
    void set_bounds(double lo, double hi);
    int precision() const { return precision_; }
    // Shows the value again (after a change of size or of mode).
    void refresh_text();

protected:
    QString textFromValue(double v) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fits(const QString& text) const;
    int precision_ = 2;
    double lo_ = -1e300, hi_ = 1e300;
};

// A knob: a dial over [min, max] in 1000 steps that keeps the exact value it was given and shows
// it with `precision` decimals under the dial.
class KnobWidget : public QWidget {
    Q_OBJECT
public:
    explicit KnobWidget(QWidget* parent);
    void set_range(double lo, double hi);
    void set_value(double v);  // no signal
    double value() const { return value_; }
    void set_precision(int p);
    QDial* dial() const { return dial_; }

signals:
    void moved();  // the user turned the dial

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void show_value();
    QDial* dial_;
    QLabel* readout_;
    double lo_ = 0, hi_ = 100, value_ = 0;
    int precision_ = 2;
};

// A colour numeric: a swatch that opens a colour dialog.
class ColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColourButton(QWidget* parent);
    void set_colour(int rgb);
    int colour() const { return rgb_; }

private:
    int rgb_ = 0;
};

// Draws list-box labels with their column escapes as columns.
class ColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Every line this many pixels high; 0 keeps the style's height.
    int line_height = 0;
};

// Roles of list-box and ring items.
constexpr int ROLE_RAW_LABEL = Qt::UserRole + 1;  // the label with its escapes
constexpr int ROLE_VALUE = Qt::UserRole + 2;      // double or QString; invalid: the index

// An item of a list box. It keeps its label as given, escapes and all, and its value, and makes
// the plain text only when it is asked for it: a list of many thousand lines is filled without
// a text conversion per line, in a fraction of the memory.
class ListItem : public QListWidgetItem {
public:
    ListItem(std::string label, QVariant value, bool checkable);
    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    QListWidgetItem* clone() const override;
    // Label and value at once, with one change notice.
    void set(std::string label, QVariant value);

private:
    void changed(const QList<int>& roles);
    std::string label_;
    QVariant value_;  // invalid: the item has none
    int check_ = -1;  // Qt::CheckState, -1: no check box
};

// Table cells live in columns of plain values, so bulk writes of thousands of rows stay cheap.
using Cell = std::variant<std::monostate, double, std::string>;

struct TableColumn {
    std::string label;
    int type = 0;  // 0 double, 1 int, 2 string
    int precision = 2;
    int width = 80;
    bool indicator = false;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(int panel, int control, QObject* parent);

    int rowCount(const QModelIndex& = {}) const override { return rows_; }
    int columnCount(const QModelIndex& = {}) const override
    {
        return static_cast<int>(cols_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void add_column(const TableColumn& c);
    TableColumn& column(int c) { return cols_[static_cast<size_t>(c)].info; }
    void insert_rows(int before, int count);  // 0-based
    void delete_rows(int first, int count);
    Cell get(int col, int row) const;
    void set(int col, int row, Cell v);
    void set_column(int col, int first_row, const std::vector<double>& values);
    void set_column(int col, int first_row, const std::vector<std::string>& texts);
    void sort_rows(int key, int first, int count, bool ascending);
    void column_changed(int col);
    // Cell colours, 0xRRGGBB; -1: the table's own. A dimmed cell is greyed and not editable.
    struct CellStyle {
        int text = -1;
        int background = -1;
        bool bold = false;
        bool dimmed = false;
        bool plain() const { return text < 0 && background < 0 && !bold && !dimmed; }
    };
    CellStyle style(int col, int row) const;
    void set_style(int col, int row, CellStyle s);
    // One attribute (ATTR_TEXT_COLOR, ATTR_TEXT_BGCOLOR, ATTR_TEXT_BOLD) over a block of cells,
    // with one change notice.
    void set_style_range(int col, int row, int cols, int rows, int attr, int value);

private:
    // A column holds its cells only once one was written: a long table's untouched columns cost
    // nothing. Numbers are kept bare (a cell never written holds kUnset), texts as cells. Only
    // the cells with looks of their own keep a style, by row.
    struct Col {
        TableColumn info;
        std::vector<double> numbers;                    // number columns: empty or one per row
        std::vector<Cell> texts;                        // text columns: empty or one per row
        std::vector<std::pair<int, CellStyle>> styles;  // ascending rows
    };
    static double unset();
    static bool is_unset(double v);
    void materialize(Col& c);
    QString text(int col, int row) const;
    int panel_, control_;
    int rows_ = 0;
    std::vector<Col> cols_;
};

// Mouse, key and focus events of a control's widgets go to the control callback; a result of 1
// swallows them (a swallowed left click does not press a button).
class ControlEvents : public QObject {
    Q_OBJECT
public:
    ControlEvents(int panel, int control, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int panel_, control_;
};

// Lists of column labels shown by ColumnDelegate need the same plain text for size hints.
QString list_display_text(const std::string& raw_label);
