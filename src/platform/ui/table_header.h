// The column header of table controls: a heading wider than its column is set in as many lines
// as it needs, broken between words, instead of being cut at both ends.
#pragma once

#include <QHeaderView>

class WrappingHeaderView : public QHeaderView {
public:
    explicit WrappingHeaderView(QWidget* parent);

protected:
    QSize sectionSizeFromContents(int logical_index) const override;
};
