/*
 * Works out the text that a stamp layer prints. The layer's key, lowered first, chooses the
 * source: a value from the context, or a date or time formatted through ICU. A file name can lose
 * its extension and its trailing image number on the way. When the source has no value the result
 * is nullopt, so a prefix is not printed alone.
 */
#include "QuilCore/QuilStampLayer.h"

#include "QuilCore/QuilStampContext.h"

#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace quil {

namespace {

// What follows the last "." of the last path component; the name without it.
struct NameParts {
    QString withoutExtension;
    QString extension;
};

NameParts splitExtension(const QString &filename)
{
    const qsizetype slash = filename.lastIndexOf(u'/');
    const qsizetype dot = filename.lastIndexOf(u'.');
    // The dot must lie beyond the first character of the last component, so ".profile" has no
    // extension. In "a.b/c" the dot is at 1 and the slash at 3, so the folder's dot is ignored.
    if (dot > slash + 1 && dot + 1 < filename.size() + 1)
        return {filename.left(dot), filename.mid(dot + 1)};
    return {filename, {}};
}

// Stamps print in the system's own locale and time zone, as the shop expects.
QString formatDate(const QDateTime &when, const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    // QString and ICU both hold UTF-16, so text passes by pointer and length without conversion.
    const icu::UnicodeString icuPattern(reinterpret_cast<const char16_t *>(pattern.utf16()), int32_t(pattern.size()));
    icu::SimpleDateFormat format(icuPattern, icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return {};
    // The format takes ownership of the detected zone, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString out;
    format.format(UDate(when.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

std::optional<QString> fileNameValue(const QuilStampLayer &layer, const QString &filename)
{
    const NameParts parts = splitExtension(filename);
    if (layer.hideImageNumber) {
        // Only a last group of digits goes: "IMG_2024_0012" becomes "IMG_2024", while "IMG0012"
        // stays whole.
        static const QRegularExpression imageNumber(QStringLiteral("_[0-9]+$"));
        const QRegularExpressionMatch match = imageNumber.match(parts.withoutExtension);
        if (match.hasMatch()) {
            const QString stripped = parts.withoutExtension.left(match.capturedStart());
            if (layer.hideExtension || parts.extension.isEmpty())
                return stripped;
            return stripped + u'.' + parts.extension;
        }
    }
    return layer.hideExtension ? parts.withoutExtension : filename;
}

} // namespace

const QuilStampContext &QuilStampContext::empty()
{
    // Built on the first call, so its date stays at that moment for the rest of the run.
    static const QuilStampContext context{std::nullopt, QDateTime::currentDateTime(), std::nullopt, std::nullopt,
                                          std::nullopt};
    return context;
}

std::optional<QString> QuilStampLayer::datePattern(const QString &style)
{
    if (style == u"shortDate")
        return QStringLiteral("MM-dd-yyyy");
    if (style == u"abrevDate")
        return QStringLiteral("EEE, MMM d, yyyy");
    if (style == u"longDate")
        return QStringLiteral("EEEE, MMMM d, yyyy");
    return std::nullopt;
}

std::optional<QString> QuilStampLayer::resolvedText(const QuilStampContext &context) const
{
    const QString token = key.toLower();
    std::optional<QString> value;
    if (token == u"filename") {
        if (context.filename)
            value = fileNameValue(*this, *context.filename);
    } else if (token == u"date") {
        const std::optional<QString> pattern = datePattern(stringFormat);
        // A style that datePattern() does not know is printed literally as the stamp's text.
        value = pattern ? formatDate(context.now, *pattern) : stringFormat;
    } else if (token == u"time") {
        value = formatDate(context.now, QStringLiteral("h:mm:ss aa"));
    } else if (token == u"groupcode") {
        value = context.groupCode;
    } else if (token == u"packagename" || token.startsWith(u"package")) {
        value = context.packageName;
    } else if (token.startsWith(u"template")) {
        value = context.templateName;
    } else if (token.startsWith(u"customfilenamepart")) {
        if (context.filename) {
            // With "wed_anna_12.jpg" the parts are "wed", "anna" and "12", so
            // "customfilenamepart_b" has index 1 and gives "anna". Letter "d" has index 3, past
            // the end, and gives no value.
            const QStringList parts = splitExtension(*context.filename).withoutExtension.split(u'_');
            QString word = token;
            word.remove(QStringLiteral("customfilenamepart_"));
            static const QStringList words{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                           QStringLiteral("d"), QStringLiteral("e")};
            const qsizetype index = words.indexOf(word);
            if (index >= 0 && index < parts.size())
                value = parts[index];
        }
    }
    if (!value)
        return std::nullopt;
    return prefixString + *value;
}

} // namespace quil
