/*
 * Builds the status and log texts for a customer ID; a refused ID goes through `shown` first,
 * which keeps it printable and short.
 */
#include "CameraStation/CustomerIDText.h"

namespace quil {

namespace {

// A refused ID is shown only this far.
constexpr qsizetype kShownIDLength = 40;

} // namespace

QString CustomerIDText::status(const QString &code)
{
    return QStringLiteral("CustomerID=[") + code + QLatin1Char(']');
}

QString CustomerIDText::shown(const QString &id)
{
    QString shown;
    for (const QChar c : id.left(kShownIDLength))
        shown += c.isPrint() ? c : QChar(QChar::ReplacementCharacter);
    // The number is the length of the whole ID: 100 characters show as the first 40, then "… (100
    // characters)".
    if (id.size() > kShownIDLength)
        shown += QStringLiteral("… (") + QString::number(id.size()) + QStringLiteral(" characters)");
    return shown;
}

QString CustomerIDText::refused(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("Refused a blank customer ID");
    return QStringLiteral("Refused customer ID [") + shown(id) + QStringLiteral("]: it cannot name a movie");
}

} // namespace quil
