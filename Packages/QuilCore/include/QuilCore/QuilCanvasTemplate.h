#pragma once

#include <QString>
#include <QUuid>

namespace quil {

// One print template a canvas uses. A plain value.
struct QuilCanvasTemplate {
    QUuid id;         // fresh for every template read
    QString role;     // the template's id attribute, or "(unnamed)"
    QString filepath; // may be empty

    friend bool operator==(const QuilCanvasTemplate &, const QuilCanvasTemplate &) = default;
};

} // namespace quil
