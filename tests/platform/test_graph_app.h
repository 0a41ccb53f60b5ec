// The offscreen UI for the graph tests, and a colour comparison for pixel probes.
#pragma once

#include "platform/ui/test_support.h"

#include <QApplication>
#include <QColor>
#include <QImage>

inline void ensure_graph_test_app() { ui_test_start(); }

// Colour distance small enough to call two pixels the same colour despite antialiasing.
inline bool near_color(QColor a, QColor b, int tol = 60)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           tol;
}
