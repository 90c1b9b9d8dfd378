#pragma once

#include <QRectF>
#include <QString>

namespace quil {

// A node of a template page. A plain value.
struct QuilNodeLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString filepath;
    QString key;

    friend bool operator==(const QuilNodeLayer &, const QuilNodeLayer &) = default;
};

} // namespace quil
