#pragma once

#include <QSizeF>

namespace quil {

// The size of the live picture in the mini strip, from the window's size and
// the picture's aspect (width over height): beside the controls it is as high
// as the strip allows, leaving them 103 points; above or below them it is as
// wide as the strip, leaving them 78 points of height. Pure; any thread.
class MiniPictureSize {
public:
    MiniPictureSize() = delete;

    static QSizeF forWindow(QSizeF window, qreal aspect, bool stacked);
};

} // namespace quil
