#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quil {

// The chevron of collapsible rows: points right at 0 degrees and down at 90.
struct DisclosureChevron {
    static void paint(QPainter &painter, const QRectF &box, double degrees, const QColor &color, double lineWidth);
};

} // namespace quil
