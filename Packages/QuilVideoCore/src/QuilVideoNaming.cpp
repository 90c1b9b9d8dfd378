/*
 * Builds the names of day folders, movies and thumbnails, and reads them back. A movie's stem is
 * the customer ID, "_m" and a take number of at least three digits; takeIndex reads that stem from
 * its end, customerIDView from its start. A change to the form must therefore reach both the
 * builders and the readers. Day folder names go through IcuDateFormat in both directions.
 */
#include "QuilVideoCore/QuilVideoNaming.h"

#include "IcuDateFormat.h"
#include "NamingRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>

namespace quil::QuilVideoNaming {

namespace {

// The name without its last extension; a leading "." starts no extension.
QStringView deletingExtension(QStringView fileName)
{
    // "a.b.mov" gives "a.b"; in ".mov" the dot is at 0, so the name stays whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.first(dot) : fileName;
}

} // namespace

QString dayFolderName(const QDateTime &date, const QString &format, int hourOffset)
{
    // A positive offset starts the day later: with 4, a take at 02:00 on 5 May belongs to 4 May.
    return IcuDateFormat::format(date.addSecs(-qint64(hourOffset) * 3600), format);
}

std::optional<QDate> dayFolderDate(const QString &name, const QString &format)
{
    const IcuDateFormat formatter(format);
    const auto parsed = formatter.parse(name);
    // The parser reads from the start and may leave text over, so the date is formatted again:
    // with yyyy-MM-dd, "2024-05-01 old" comes back shorter and is refused.
    if (!parsed || formatter.format(*parsed) != name)
        return std::nullopt;
    return parsed->date();
}

QString movieFileName(const QString &customerID, qint64 take, const QString &extension)
{
    QString name = movieFileNamePrefix(customerID);
    appendTakeNumber(name, take);
    return name + QLatin1Char('.') + extension;
}

void appendTakeNumber(QString &name, qint64 take)
{
    // Formatted by hand: the next take's name is looked for through every
    // take a customer has, and this runs once for each.
    char digits[24];
    // The longest qint64 has 20 characters with its sign, so 24 always suffice and no error is
    // checked.
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(take)).ptr;
    const qsizetype length = end - digits;
    // Pads to three digits: 7 becomes 007, 42 becomes 042, and 1234 stays as it is.
    name.append(QLatin1StringView("00", std::max<qsizetype>(0, 3 - length)));
    name.append(QLatin1StringView(digits, length));
}

QString movieFileNamePrefix(const QString &customerID)
{
    return customerID + QStringLiteral("_m");
}

std::optional<qint64> takeIndex(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("_m(\\d{3,})$"));
    const auto match = pattern.match(deletingExtension(fileName));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    // A run of digits too long for 64 bits gives no index rather than a wrong one.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> customerID(const QString &fileName)
{
    const auto id = customerIDView(fileName);
    // Copied here, so the result no longer depends on the life of fileName.
    return id ? std::optional<QString>(id->toString()) : std::nullopt;
}

std::optional<QStringView> customerIDView(QStringView fileName)
{
    const QStringView stem = deletingExtension(fileName);
    if (stem.isEmpty() || stem.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // The first piece between underscores that is not empty; the whole stem
    // when every piece is (a name of underscores only). Views, not a split:
    // listings run this on every entry of a day folder.
    QStringView first = stem;
    qsizetype start = 0;
    while (start < stem.size() && stem.at(start) == QLatin1Char('_'))
        ++start;
    // In "_C12_m003.mov" the search starts at 1 and ends at 4, which gives "C12".
    if (start < stem.size()) {
        qsizetype end = stem.indexOf(QLatin1Char('_'), start);
        if (end < 0)
            end = stem.size();
        first = stem.sliced(start, end - start);
    }
    const QStringView id = first.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QString thumbnailName(const QString &movieFileName)
{
    return movieFileName + QStringLiteral(".jpg");
}

QString fallbackMovieName(const QDateTime &date, const QString &extension)
{
    return QStringLiteral("myRecordedMovie_") + IcuDateFormat::format(date, QStringLiteral("yyyyMMdd_HHmmss"))
        + QLatin1Char('.') + extension;
}

QString substituteID(const QString &templateText, const QString &customerID)
{
    QString out = templateText;
    return out.replace(idPlaceholder, customerID);
}

bool isSafeCustomerID(const QString &id)
{
    // A leading dot would hide the files: listings skip such entries, and customerIDView finds no
    // ID in them.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.startsWith(QLatin1Char('.')))
        return false;
    // Counted in UTF-8 bytes, not characters: "é" takes two.
    if (id.toUtf8().size() > maximumCustomerIDBytes)
        return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace quil::QuilVideoNaming
