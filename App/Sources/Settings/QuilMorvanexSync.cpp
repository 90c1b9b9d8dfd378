/*
 * Turns the companion's stored preferences into a root folder, a date pattern and a minute count.
 * Control enters at readSettings, which looks at the preferences, the folder, the name tokens and
 * the midnight time in that order, so the first obstacle decides which Failure is thrown. The
 * token bytes pass through pieces and piece, which sort each element into fixed text, date field
 * or inexpressible, and dailyFormat joins the result into one pattern or gives the reason it
 * cannot.
 */
#include "Settings/QuilMorvanexSync.h"

#include <QuilPlatform/KeyedArchiveDecoder.h>

namespace quil::QuilMorvanexSync {

namespace {

const QString kTokenClass = QStringLiteral("QUIL_Token");

Piece other(const char *name)
{
    return {Piece::Kind::other, QString::fromLatin1(name)};
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A missing key gives an invalid variant, which is no string either and so yields the fallback.
QString textOr(const QVariant &value, const QString &fallback)
{
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// Letters are fields in a date pattern, so text holding any must be quoted, while digits and
// punctuation such as "-" or "2" stand for themselves. The test runs on UCS-4 because a letter
// outside the basic plane is two surrogates in a QString, neither of which counts as a letter.
bool needsQuoting(const QString &text)
{
    if (text.contains(u'\''))
        return true;
    const auto scalars = text.toUcs4();
    return std::any_of(scalars.cbegin(), scalars.cend(), [](char32_t c) { return QChar::isLetter(c); });
}

QString failureText(Failure::Kind kind, const QString &reason)
{
    switch (kind) {
    case Failure::Kind::unsupportedSittingName:
        return QStringLiteral("unsupportedSittingName(\"%1\")").arg(reason);
    case Failure::Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case Failure::Kind::noMainImagesFolder:
        break;
    }
    return QStringLiteral("noMainImagesFolder");
}

} // namespace

// The text is built from the members, not the parameters, since reason has been moved from by
// then. This relies on m_kind and m_reason being declared before m_text.
Failure::Failure(Kind kind, QString reason)
    : m_kind(kind)
    , m_reason(std::move(reason))
    , m_text(failureText(m_kind, m_reason).toStdString())
{
}

QString Failure::description() const
{
    switch (m_kind) {
    case Kind::unsupportedSittingName:
        return QStringLiteral("QUIL-Morvanex's Sitting Folder Name can't be used as a day folder: ") + m_reason;
    case Kind::notInstalled:
        return QStringLiteral("QUIL-Morvanex's settings weren't found on this computer.");
    case Kind::noMainImagesFolder:
        break;
    }
    return QStringLiteral("QUIL-Morvanex has no Main Images Folder set.");
}

// A plain string is fixed text; anything else must be a decoded token object of the expected
// class. What cannot become part of a date pattern is returned as Kind::other with a name that
// dailyFormat puts into its failure reason.
Piece piece(const QVariant &element)
{
    if (element.typeId() == QMetaType::QString)
        return {Piece::Kind::literal, element.toString()};
    if (element.metaType() != QMetaType::fromType<KeyedArchiveDecoder::Object>())
        return other("unknown");
    const auto token = element.value<KeyedArchiveDecoder::Object>();
    if (token.className != kTokenClass)
        return other("unknown");
    const QVariant archived = token.fields.value(QStringLiteral("self.valuesDict"));
    // A dictionary that fails the check is replaced by an empty map, so the token ends below as
    // "empty date" instead of being half read.
    const QVariantMap values = archived.typeId() == QMetaType::QVariantMap
                                       && QuilPrintToFileSets::holdsOnlyPropertyValues(archived)
                                   ? archived.toMap()
                                   : QVariantMap();
    const QVariant kind = values.value(QStringLiteral("kind"));
    const QString format = textOr(values.value(QStringLiteral("format")), {});
    // A kind that is missing, not a number or 0 falls through to the date case. Kind 2 is fixed
    // text taken from stringValue, or from format when there is no such string.
    if (isNumber(kind) && kind.toDouble() != 0) {
        if (kind.toDouble() == 1)
            return other("random number");
        if (kind.toDouble() == 2)
            return {Piece::Kind::literal, textOr(values.value(QStringLiteral("stringValue")), format)};
        return other("file name");
    }
    if (format.isEmpty())
        return other("empty date");
    return {Piece::Kind::date, format};
}

std::optional<QList<Piece>> pieces(const QByteArray &tokenData)
{
    const auto root = KeyedArchiveDecoder::decode(tokenData, {kTokenClass}).root;
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<Piece> result;
    for (const QVariant &element : root->toList())
        result.append(piece(element));
    return result;
}

// Absent data gives the default pattern, but data that is present and unreadable, or an empty
// array, is a failure. For example the pieces date "y", literal "-", date "MM", literal " Day"
// give "yyyy-MM' Day'".
DailyFormat dailyFormat(const std::optional<QByteArray> &tokenData)
{
    if (!tokenData)
        return {QStringLiteral("yyyy-MM-dd"), {}};
    const auto decoded = pieces(*tokenData);
    if (!decoded || decoded->isEmpty())
        return {std::nullopt, QStringLiteral("its saved tokens couldn't be read")};
    QString pattern;
    bool sawDate = false;
    for (const Piece &piece : *decoded) {
        switch (piece.kind) {
        case Piece::Kind::other:
            return {std::nullopt, QStringLiteral("it contains a %1 token").arg(piece.text)};
        case Piece::Kind::date:
            // Only a piece that is exactly "y" is widened; "yy" or "y-MM" is kept as it stands.
            pattern += piece.text == u"y" ? QStringLiteral("yyyy") : piece.text;
            sawDate = true;
            break;
        case Piece::Kind::literal:
            if (needsQuoting(piece.text))
                pattern += u'\'' + QString(piece.text).replace(u'\'', QStringLiteral("''")) + u'\'';
            else
                pattern += piece.text;
            break;
        }
    }
    // Without a date field every day would get the same folder name.
    if (!sawDate)
        return {std::nullopt, QStringLiteral("it has no date in it")};
    return {pattern, {}};
}

// Only the time of day counts and the calendar date is dropped, so 04:30 in the zone gives 4 × 60
// + 30 = 270. The result lies between 0 and 1439.
int cutoffMinutes(const std::optional<QDateTime> &date, const QTimeZone &zone)
{
    if (!date || !date->isValid())
        return 180;
    const QTime time = date->toTimeZone(zone).time();
    return time.hour() * 60 + time.minute();
}

Settings readSettings(const QuilPrintToFileSets::CompanionDomains &domains)
{
    const auto preferences = QuilPrintToFileSets::companionPreferences(domains.photoStation);
    if (!preferences || preferences->isEmpty())
        throw Failure(Failure::Kind::notInstalled);
    const auto folder = QuilPrintToFileSets::companionFolderPath(QStringLiteral("prefSavedFolderMainImages"), domains);
    if (!folder)
        throw Failure(Failure::Kind::noMainImagesFolder);
    const QVariant tokens = preferences->value(QStringLiteral("savedTokensSittingFolder"));
    // A value that is no byte array counts as absent and so gives the default pattern, not a
    // failure.
    const auto format = dailyFormat(tokens.typeId() == QMetaType::QByteArray ? std::optional(tokens.toByteArray()) : std::nullopt);
    if (!format.pattern)
        throw Failure(Failure::Kind::unsupportedSittingName, format.failureReason);
    const QVariant midnight = preferences->value(QStringLiteral("prefDateWorkingMidnight"));
    const auto cutoff = cutoffMinutes(
        midnight.typeId() == QMetaType::QDateTime ? std::optional(midnight.toDateTime()) : std::nullopt,
        QTimeZone::systemTimeZone());
    QString root = folder->path;
    // The size check keeps the file system root "/" from becoming an empty path.
    if (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return {root, *format.pattern, cutoff};
}

} // namespace quil::QuilMorvanexSync
