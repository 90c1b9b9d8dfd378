#pragma once

#include "QuilCore/QuilGravity.h"

#include <QRectF>
#include <QString>

namespace quil {

// A piece of artwork on a template page. A plain value.
struct QuilGraphicLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString filepath;
    QuilGravity gravity = QuilGravity::Fill;
    bool hasMovableFrame = false;
    bool hasReplaceableContent = false;

    friend bool operator==(const QuilGraphicLayer &, const QuilGraphicLayer &) = default;
};

} // namespace quil
