// The graph control: x/y plots, cursors, text plots and mouse events, drawn with Qt.
#pragma once

#include <QWidget>

class GraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit GraphWidget(QWidget* parent = nullptr);
};
