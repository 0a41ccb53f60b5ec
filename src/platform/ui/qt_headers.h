// Qt's widget and object headers, read first in every source of platform_ui when GCC builds it
// (see src/platform/CMakeLists.txt). GCC's flow analysis finds a null path in every read of a
// guarded pointer (QPointer may find its object gone) and reports the dereference inside these
// headers, wherever our code reads a widget through one; the dereferences our code itself writes
// are still checked.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>
#pragma GCC diagnostic pop
