/*
 * Reduces typed or scanned text to a code in fixed order: drop key and control scalars, trim, then
 * take the last path piece if a "/" remains. Filtering comes first so that invisible characters
 * can neither shield outer spaces from the trim nor end up in the code. Text without a "/" keeps
 * its punctuation and inner spaces.
 */
#include "Common/NormalizedScannedCode.h"

#include <QuilLog/Log.h>

#include <QByteArray>
#include <QStringList>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace quil {

namespace {

constexpr auto kLogCategory = "scan";

// The range is tested by number because its scalars are private-use characters, which the category
// test below would keep.
bool isDropped(char32_t scalar)
{
    if (scalar >= 0xF700 && scalar <= 0xF8FF)
        return true;
    const auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Spelled out because QChar's own letter test would also accept accented and non-Latin letters.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The piece with its percent escapes decoded, or nothing when an escape is
// malformed or the bytes it gives are not UTF-8.
std::optional<QString> percentDecoded(const QString &piece)
{
    const QByteArray bytes = piece.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%')
            continue;
        // Checked here because fromPercentEncoding() does not report malformed escapes. "%4"
        // fails: at i = 0, i + 2 equals the size of 2.
        if (i + 2 >= bytes.size() || !isHexDigit(bytes.at(i + 1)) || !isHexDigit(bytes.at(i + 2)))
            return std::nullopt;
        // Skips the two digits, so an escaped percent sign is not read as a new escape: "%2541"
        // decodes once, to "%41".
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of bytes held back for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArray::fromPercentEncoding(bytes));
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QString droppingKeyAndControlScalars(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // Walks whole code points, so a surrogate pair is judged and kept as one character.
    for (const char32_t scalar : text.toUcs4()) {
        if (!isDropped(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept;
}

// For example "shop/a/AB-12%33?x=1" loses its query, gives the last piece "AB-12%33", decodes to
// "AB-123" and returns "AB123".
QString extractingCodeFromURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString rest = trimmed;
    const qsizetype query = rest.indexOf(u'?');
    const qsizetype fragment = rest.indexOf(u'#');
    // The earlier of the two marks, or the only one present; -1 when there is neither. Cutting
    // first keeps a "://" inside a query from being taken for the scheme.
    const qsizetype cut = query < 0 ? fragment : (fragment < 0 ? query : std::min(query, fragment));
    if (cut >= 0)
        rest.truncate(cut);
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    // Empty parts are skipped, so a trailing "/" still yields the piece before it. A URL with
    // nothing but a host yields an empty code.
    QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
    if (scheme >= 0 && !pieces.isEmpty())
        pieces.removeFirst(); // the host
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    const QString decoded = percentDecoded(last).value_or(last);
    QString code;
    for (const QChar c : decoded) {
        if (isAsciiLetterOrDigit(c))
            code.append(c);
    }
    if (code != trimmed) {
        Log::shared().debug(kLogCategory, [&] {
            return QStringLiteral("extractingCodeFromURL: '%1' → '%2'").arg(trimmed, code);
        });
    }
    return code;
}

QString normalizedScannedCode(const QString &text)
{
    const QString filtered = droppingKeyAndControlScalars(text);
    if (filtered != text) {
        const qsizetype dropped = text.toUcs4().size() - filtered.toUcs4().size();
        Log::shared().info(kLogCategory,
                           QStringLiteral("normalizedScannedCode: dropped %1 key/control character(s)").arg(dropped));
    }
    const QString trimmed = filtered.trimmed();
    return trimmed.contains(u'/') ? extractingCodeFromURL(trimmed) : trimmed;
}

} // namespace quil
