#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace quil {

// One of our own white symbols ("Symbols/<name>.svg" among the resources)
// drawn at `size` pixels square and `opacity`; an empty image when missing.
// Main thread.
QImage kioskSymbol(const QString &name, int size, double opacity = 1.0);

// The same symbol in `colour`, for the staff window's bars, whose palette may
// be light or dark; an empty image when missing. Main thread.
QImage tintedSymbol(const QString &name, int size, const QColor &colour);

} // namespace quil
