#pragma once

#include <QRectF>
#include <QString>

namespace quil {

// A photo slot on a template page. A plain value.
struct QuilImageLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString key;
    QString filepath;

    friend bool operator==(const QuilImageLayer &, const QuilImageLayer &) = default;
};

} // namespace quil
