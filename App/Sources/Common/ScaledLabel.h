#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quil {

// A centred, wrapping label whose font is the default scaled by `scale`.
QLabel *makeScaledLabel(const QString &text, QWidget *parent, qreal scale, bool bold);

// Fills `view` with a station's name and a line under it, centred; answers its layout.
QVBoxLayout *addStationHeading(QWidget *view, const QString &title, const QString &note);

} // namespace quil
