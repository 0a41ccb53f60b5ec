#include "platform/ui/table_header.h"

#include <QAbstractItemModel>
#include <QFontMetrics>

#include <algorithm>

namespace {
constexpr int kTextMargin = 8;  // inside the section, both sides together
}

WrappingHeaderView::WrappingHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // The style passes the alignment on as text flags: the word-wrap flag rides along.
    setDefaultAlignment(Qt::Alignment(QFlag(Qt::AlignCenter | Qt::TextWordWrap)));
    setTextElideMode(Qt::ElideNone);
    setSectionsClickable(true);
    setHighlightSections(true);
    // The header's height follows the widths: a narrower column may need another line.
    connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
}

QSize WrappingHeaderView::sectionSizeFromContents(int logical_index) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logical_index);
    if (!model())
        return size;
    const QString text = model()->headerData(logical_index, orientation()).toString();
    const int width = std::max(1, sectionSize(logical_index) - kTextMargin);
    const QFontMetrics fm(font());
    const QRect need =
        fm.boundingRect(QRect(0, 0, width, 10000), Qt::AlignCenter | Qt::TextWordWrap, text);
    size.setHeight(std::max(size.height(), need.height() + kTextMargin));
    return size;
}
