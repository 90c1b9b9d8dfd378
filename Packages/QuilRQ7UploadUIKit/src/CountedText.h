#pragma once

#include <QLocale>
#include <QString>

namespace quil {

// "1 photo", "1,234 photos": the locale's grouped number and the word, with
// an "s" unless the number is 1.
inline QString countedText(qint64 count, const QString &word)
{
    return QLocale().toString(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace quil
