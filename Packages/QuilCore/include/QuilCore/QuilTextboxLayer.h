#pragma once

#include "QuilCore/QuilBackgroundAttrs.h"
#include "QuilCore/QuilBorderAttrs.h"
#include "QuilCore/QuilShadowAttrs.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

namespace quil {

// Fixed text on a template page. A plain value.
struct QuilTextboxLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString string;
    QString fontName;
    double fontSize = 0;
    QColor color;
    QString textAlignment; // the word as stored, e.g. "left"
    double textOpacity = 1; // 1 = opaque
    double rotation = 0;    // as stored in the file
    bool autorotate = false;
    bool excludeFromPrintToFile = false;
    bool excludeFromPrintToPrinter = false;
    bool hasMovableFrame = false;
    bool hasReplaceableContent = false;
    std::optional<QuilShadowAttrs> shadow;
    std::optional<QuilBorderAttrs> border;
    std::optional<QuilBackgroundAttrs> background;

    friend bool operator==(const QuilTextboxLayer &, const QuilTextboxLayer &) = default;
};

} // namespace quil
