#pragma once

#include <QColor>

namespace quil {

// The frame border of a text box or stamp. A plain value.
struct QuilBorderAttrs {
    bool enabled = false;
    bool clipsContent = false; // content is clipped to the frame
    QColor color;
    double width = 0;

    friend bool operator==(const QuilBorderAttrs &, const QuilBorderAttrs &) = default;
};

} // namespace quil
