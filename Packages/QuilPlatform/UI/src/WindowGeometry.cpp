#include "QuilPlatform/WindowGeometry.h"

#include <algorithm>

namespace quil {

bool WindowGeometry::isUsable(QSize content, QSize minimum)
{
    return content.width() >= minimum.width() && content.height() >= minimum.height();
}

QRect WindowGeometry::grownFrame(const QRect &content, const QMargins &decorations, QSize grownTo, const QRect &visible)
{
    const QRect grownContent(content.topLeft(), content.size().expandedTo(grownTo));
    return clampedFrame(grownContent.marginsAdded(decorations), visible);
}

QMargins WindowGeometry::decorations(const QRect &frame, const QRect &content)
{
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

QRect WindowGeometry::clampedFrame(const QRect &frame, const QRect &visible)
{
    const int width = std::min(visible.width(), frame.width());
    const int height = std::min(visible.height(), frame.height());
    // std::clamp would assert when a screen is smaller than nothing; min/max in this order cannot.
    const int x = std::min(std::max(frame.x(), visible.x()), visible.x() + visible.width() - width);
    const int y = std::min(std::max(frame.y(), visible.y()), visible.y() + visible.height() - height);
    return QRect(x, y, width, height);
}

QRect WindowGeometry::centredOn(QPoint centre, QSize size)
{
    return QRect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

bool WindowGeometry::isInDragStrip(QPoint point, const QRect &titleRow, const QList<QRect> &controls, int margin)
{
    if (!titleRow.contains(point))
        return false;
    const QMargins grow(margin, margin, margin, margin);
    return std::none_of(controls.begin(), controls.end(),
                        [&](const QRect &control) { return control.marginsAdded(grow).contains(point); });
}

} // namespace quil
