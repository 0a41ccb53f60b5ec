#include "platform/ui/graph_widget.h"

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent) {}
