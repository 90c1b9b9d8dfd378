/*
 * Decides whether a typed name, email or mobile number is acceptable and which customer ID goes
 * with it. validate() trims the text and branches on the entry type: a name becomes the ID itself,
 * while an email or mobile number gets an ID made from `now` and is returned beside it. The answer
 * is an Outcome, built by accepted() or invalid().
 */
#include "QuilVideoCore/EntryValidation.h"

#include "IcuDateFormat.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QRegularExpression>

namespace quil {

EntryValidation::Outcome EntryValidation::Outcome::accepted(QString customerID, std::optional<QString> email,
                                                            std::optional<QString> mobile)
{
    return Outcome{Kind::CustomerID, std::move(customerID), std::move(email), std::move(mobile), QString()};
}

EntryValidation::Outcome EntryValidation::Outcome::invalid(QString message)
{
    return Outcome{Kind::Invalid, QString(), std::nullopt, std::nullopt, std::move(message)};
}

EntryValidation::Outcome EntryValidation::validate(const QString &entry, EntryType type, const QDateTime &now)
{
    const QString trimmed = entry.trimmed();
    switch (type) {
    case EntryType::Name:
        if (trimmed.isEmpty() || !QuilVideoNaming::isSafeCustomerID(trimmed))
            return Outcome::invalid(invalidNameMessage);
        return Outcome::accepted(trimmed, std::nullopt, std::nullopt);
    case EntryType::Email:
        if (!isValidEmail(trimmed))
            return Outcome::invalid(invalidEmailMessage);
        return Outcome::accepted(timestampID(now), trimmed, std::nullopt);
    case EntryType::Mobile: {
        const QString digits = digitsOnly(trimmed);
        // Counts code points, since a digit outside the basic plane takes two QChars. "(555)
        // 123-4567" leaves ten digits and passes; with "+1" in front it leaves eleven and is
        // refused.
        if (digits.toUcs4().size() != 10)
            return Outcome::invalid(invalidMobileMessage);
        return Outcome::accepted(timestampID(now), std::nullopt, digits);
    }
    }
    return Outcome::invalid(invalidNameMessage);
}

bool EntryValidation::isValidEmail(const QString &text)
{
    // Anchored on the whole text: "$" alone would also accept a trailing line feed.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\z"));
    return pattern.match(text).hasMatch();
}

QString EntryValidation::timestampID(const QDateTime &date)
{
    // 5 March 2024, 14:07:09 in the host's time zone becomes "20240305140709".
    return IcuDateFormat::format(date, QStringLiteral("yyyyMMddHHmmss"));
}

QString EntryValidation::digitsOnly(const QString &text)
{
    QString digits;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c))
            digits += QString::fromUcs4(&c, 1);
    }
    return digits;
}

} // namespace quil
