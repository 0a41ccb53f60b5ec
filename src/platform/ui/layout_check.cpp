/*
 * Checks a loaded panel against its controls' current geometry, measuring each visible text with
 * the widget's own font and style metrics and producing one readable message per problem.
 * check_panel gathers each control's rectangle, and its caption's rectangle, into a list of boxes
 * and then compares every pair of boxes. Pairs that belong to the same control are skipped. It
 * then recurses into the panels named by each control's pages. panel_layout_problems is the entry
 * point and returns an empty list when ui_guard reports non-zero.
 */
#include "platform/ui/layout_check.h"

#include "platform/ui/ui_state.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

namespace {

// What a control shows on screen: its widget and, for most kinds, the caption above it.
struct Box {
    QRect rect;
    std::string name;
    // The control number, so that a control and its own caption are never reported as overlapping
    // each other.
    int control = 0;
};

// The text as drawn: mnemonic marks are not drawn.
QString drawn_text(QString t)
{
    // A placeholder carries an escaped "&&" through the removal of single marks, so "Save &&
    // E&xit" comes out as "Save & Exit".
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

// Lines are split on '\n' and the widest one counts; an empty text gives 0.
int widest_line(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

std::string control_name(const PanelRec& p, int number)
{
    return p.file + " panel " + std::to_string(p.number) + " control " + std::to_string(number);
}

// The width the control's text needs inside its box, 0 for controls without text.
int needed_width(const ControlRec& c, QWidget* w)
{
    // The casts below rely on c.kind matching the widget's actual class.
    const QFontMetrics fm(w->font());
    switch (c.kind) {
    case CtrlKind::TextMsg: return widest_line(fm, static_cast<QLabel*>(w)->text());
    case CtrlKind::Button:
    case CtrlKind::Toggle: {
        const QString t = drawn_text(static_cast<QPushButton*>(w)->text());
        if (t.isEmpty())
            return 0;
        // The button's frame and the style's margins on both sides.
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        return widest_line(fm, t) + margin + 4;
    }
    case CtrlKind::CheckBox: {
        const QString t = drawn_text(static_cast<QCheckBox*>(w)->text());
        const int box = w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                        w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        // A check box without text needs nothing, even though its indicator has a width.
        return t.isEmpty() ? 0 : box + widest_line(fm, t) + 2;
    }
    default: return 0;
    }
}

// Table headings are set in as many lines as they need, broken between words: each word must
// fit its column.
void check_table_headings(const std::string& name, QWidget* w, std::vector<std::string>& out)
{
    auto* view = qobject_cast<QTableView*>(w);
    if (!view || !view->model())
        return;
    const QHeaderView* header = view->horizontalHeader();
    const QFontMetrics fm(header->font());
    for (int col = 0; col < view->model()->columnCount(); ++col) {
        const int width = header->sectionSize(col);
        // Hidden columns, which have zero width, are not checked.
        if (width <= 0)
            continue;
        const QString text = view->model()->headerData(col, Qt::Horizontal).toString();
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Only single words must fit, with 8 pixels of padding; "Peak frequency" in a 70-pixel
            // column is reported only if one of its words is wider than 62 pixels.
            const int need = fm.horizontalAdvance(word) + 8;
            if (need > width)
                out.push_back(name + " column " + std::to_string(col + 1) + ": \"" +
                              word.toStdString() + "\" needs " + std::to_string(need) +
                              " pixels, the column is " + std::to_string(width));
        }
    }
}

void check_panel(const PanelRec& p, std::vector<std::string>& out)
{
    // A panel without a canvas is skipped along with its tab pages, because the recursion below is
    // never reached.
    if (!p.canvas)
        return;
    const QRect area(QPoint(0, 0), p.canvas->size());
    std::vector<Box> boxes;
    for (const auto& [number, c] : p.controls) {
        QWidget* w = c.widget;
        // Timers are skipped because they have no box on screen.
        if (!w || !c.visible || c.kind == CtrlKind::Timer)
            continue;
        const std::string name = control_name(p, number);
        if (c.kind == CtrlKind::TextMsg && static_cast<QLabel*>(w)->text().isEmpty())
            continue;
        const QRect r = w->geometry();
        // Wholly outside the panel is not shown at all: a panel that grows shows it (the
        // peak-search panel's notch table).
        if (!area.intersects(r))
            continue;
        // A partial overlap with the panel's edge is reported, unlike the wholly-outside case
        // above.
        if (!area.contains(r))
            out.push_back(name + " reaches past the panel's edge");
        const int need = needed_width(c, w);
        if (need > r.width())
            out.push_back(name + ": its text needs " + std::to_string(need) +
                          " pixels, its box is " + std::to_string(r.width()));
        if (c.kind == CtrlKind::Table)
            check_table_headings(name, w, out);
        if (c.kind == CtrlKind::TextMsg) {
            const QFontMetrics fm(w->font());
            const int lines = static_cast<int>(static_cast<QLabel*>(w)->text().count('\n')) + 1;
            // One pixel of slack is allowed: two lines of a 15-pixel-high font fit a box 29 pixels
            // tall, since 30 is not greater than 30.
            if (lines * fm.height() > r.height() + 1)
                out.push_back(name + ": its " + std::to_string(lines) +
                              " line(s) of text are taller than its box");
        }
        // A decoration frames other controls: it may lie under them.
        if (c.kind != CtrlKind::Decoration)
            boxes.push_back({r, name, number});
        if (c.label && !c.label->text().isEmpty()) {
            const QRect cap = c.label->geometry();
            if (!area.contains(cap))
                out.push_back(name + ": its caption reaches past the panel's edge");
            // Captions are collected even for decorations, so a decoration's caption can still be
            // reported as overlapping other controls.
            boxes.push_back({cap, name + " (caption)", number});
        }
    }
    // Each pair is compared once, so every overlap is reported a single time, named in box order.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            if (boxes[i].control == boxes[j].control)
                continue;
            if (boxes[i].rect.intersects(boxes[j].rect))
                out.push_back(boxes[i].name + " overlaps " + boxes[j].name);
        }
    // Page problems are appended after this panel's own problems.
    for (const auto& [number, c] : p.controls)
        for (int page : c.pages)
            if (const PanelRec* pg = find_panel(page))
                check_panel(*pg, out);
}

}  // namespace

std::vector<std::string> panel_layout_problems(int panel)
{
    std::vector<std::string> out;
    // A non-zero guard also gives an empty list, which looks the same as a panel with no problems.
    if (ui_guard() != 0)
        return out;
    if (const PanelRec* p = find_panel(panel))
        check_panel(*p, out);
    return out;
}
