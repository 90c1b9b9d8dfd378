#pragma once

#include "QuilCore/QuilBackgroundAttrs.h"
#include "QuilCore/QuilBorderAttrs.h"
#include "QuilCore/QuilShadowAttrs.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

namespace quil {

struct QuilStampContext;

// Text made when a product is printed, from a token (`key`) and the values of
// a QuilStampContext. A plain value; any thread.
struct QuilStampLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString key;          // the token: which value is printed
    QString stringFormat; // date stamps: the name of a date style
    QString prefixString; // printed before the value
    bool hideExtension = false;
    bool hideImageNumber = false;
    QString fontName;
    double fontSize = 0;
    QColor color;
    QString textAlignment;
    double textOpacity = 1;
    double rotation = 0;
    bool autorotate = false;
    bool excludeFromPrintToFile = false;
    bool excludeFromPrintToPrinter = false;
    std::optional<QuilShadowAttrs> shadow;
    std::optional<QuilBorderAttrs> border;
    std::optional<QuilBackgroundAttrs> background;

    // The Unicode date pattern of a named date style ("shortDate", "abrevDate",
    // "longDate", case counts), or none.
    static std::optional<QString> datePattern(const QString &style);

    // The prefix and the token's value, or none when the token has no value
    // (then the prefix is not printed either). Dates use the system's locale
    // and time zone.
    std::optional<QString> resolvedText(const QuilStampContext &context) const;

    friend bool operator==(const QuilStampLayer &, const QuilStampLayer &) = default;
};

} // namespace quil
