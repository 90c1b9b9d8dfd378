/*
 * Fits a picture of a given aspect into the room the controls leave in a window.
 */
#include "CameraStation/Compact/MiniPictureSize.h"

#include <algorithm>
#include <cmath>

namespace quil {

QSizeF MiniPictureSize::forWindow(QSizeF window, qreal aspect, bool stacked)
{
    // Keeps the divisions below away from zero and negative aspects.
    const qreal a = std::max(0.1, aspect);
    const qreal width = window.width();
    const qreal height = window.height();
    if (stacked) {
        // A 212 by 300 window at aspect 4:3 gives min(150, 222) = 150 high and 200 wide.
        const qreal widthBudget = std::max(10.0, width - 12) / a;
        const qreal pictureHeight = height - 78 > 10 ? std::round(std::min(widthBudget, height - 78))
                                                     : std::round(std::min(10.0, widthBudget));
        return QSizeF(std::round(pictureHeight * a), pictureHeight);
    }
    // A 400 by 102 window at aspect 1.5 gives min(297, 135) = 135 wide and 90 high.
    const qreal pictureWidth = std::round(std::max(10.0, std::min(width - 103, std::max(10.0, height - 12) * a)));
    return QSizeF(pictureWidth, std::round(pictureWidth / a));
}

} // namespace quil
