#pragma once

#include <QColor>

namespace quil {

// The frame background of a text box or stamp. A plain value.
struct QuilBackgroundAttrs {
    bool enabled = false;
    QColor color;

    friend bool operator==(const QuilBackgroundAttrs &, const QuilBackgroundAttrs &) = default;
};

} // namespace quil
