#pragma once

#include "QuilCore/QuilCanvasDestination.h"
#include "QuilCore/QuilCanvasTemplate.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace quil {

// One printable product of the photo system: its templates, what it prints
// and where the print goes. A plain value.
struct QuilCanvas {
    QUrl id; // the file it was read from (a package's file for its canvases)
    QString name;
    std::optional<QString> canvasURL; // the first output element's url attribute, as text
    QList<QuilCanvasTemplate> templates;
    QString whatToPrint;
    QString photoEffect;
    QList<QuilCanvasDestination> destinations;
    QList<std::pair<QString, QString>> extras;

    friend bool operator==(const QuilCanvas &, const QuilCanvas &) = default;
};

} // namespace quil
