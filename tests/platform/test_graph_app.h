// A QApplication for the graph tests (offscreen under CTest), created once per test program.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>

inline void ensure_graph_test_app()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Colour distance small enough to call two pixels the same colour despite antialiasing.
inline bool near_color(QColor a, QColor b, int tol = 60)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tol;
}
