#pragma once

#include <QColor>
#include <QSizeF>

namespace quil {

// The text shadow of a text box or stamp. A plain value.
struct QuilShadowAttrs {
    bool enabled = false;
    double blur = 0;
    QColor color;
    QSizeF offset{0, 0}; // a default QSizeF is -1 × -1, which a writer would put into the file

    friend bool operator==(const QuilShadowAttrs &, const QuilShadowAttrs &) = default;
};

} // namespace quil
