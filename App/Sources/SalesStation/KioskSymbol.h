#pragma once

#include <QImage>
#include <QString>

namespace quil {

// One of our own white symbols ("Symbols/<name>.svg" among the resources)
// drawn at `size` pixels square and `opacity`; an empty image when missing.
// Main thread.
QImage kioskSymbol(const QString &name, int size, double opacity = 1.0);

} // namespace quil
