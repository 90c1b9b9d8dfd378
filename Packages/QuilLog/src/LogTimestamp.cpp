/*
 * Turns instants into log timestamps and whole UTF-8 log lines, and reads timestamps back, using
 * ICU formatters held per thread. Both writing paths go through secondsOf(), which formats the
 * date and time once per second and returns the milliseconds separately, to be added as three
 * digits by hand. Parsing first checks the exact shape and only then calls ICU. The state is
 * thread-local, so no locks are needed, but the reference secondsOf() returns belongs to the
 * calling thread and changes with its next call.
 */
#include "LogTimestamp.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <QStringEncoder>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace quil::detail {

namespace {

QString toQString(const icu::UnicodeString &text)
{
    // Copies the units, so the result outlives the ICU string; both sides hold UTF-16, so nothing
    // is converted.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char16_t *pattern, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Strict parsing refuses out-of-range fields: month 13 fails instead of rolling over into the
    // next year.
    format->setLenient(false);
    return format;
}

// ICU formatters are not for sharing between threads, so each thread keeps
// its own; the seconds part changes once a second and is reused between.
struct ThreadFormats {
    std::unique_ptr<icu::SimpleDateFormat> seconds = makeFormat(u"yyyy-MM-dd HH:mm:ss", icu::Locale("en_US_POSIX"));
    std::unique_ptr<icu::SimpleDateFormat> full = makeFormat(u"yyyy-MM-dd HH:mm:ss.SSS", icu::Locale("en_US_POSIX"));
    std::unique_ptr<icu::SimpleDateFormat> userLocale;
    // No millisecond count divided by 1000 gets this low, so a thread's first call always misses
    // the cache.
    std::int64_t cachedSecond = std::numeric_limits<std::int64_t>::min();
    QString cachedPrefix;
    QByteArray cachedPrefixUtf8;
};

ThreadFormats &threadFormats()
{
    thread_local ThreadFormats formats;
    return formats;
}

// Rounds down where C++ division rounds towards zero. For -1 by 1000 the quotient is 0 with a
// remainder and differing signs, so the result is -1.
std::int64_t floorDiv(std::int64_t value, std::int64_t by)
{
    std::int64_t quotient = value / by;
    if ((value % by != 0) && ((value < 0) != (by < 0)))
        --quotient;
    return quotient;
}

// The formatted seconds of `msecs` since the epoch (cached until the second
// changes) and its milliseconds.
ThreadFormats &secondsOf(std::int64_t msecs, int &millis)
{
    ThreadFormats &formats = threadFormats();
    const std::int64_t second = floorDiv(msecs, 1000);
    // Within 0 to 999 even before 1970, because the second is rounded down: -1 ms gives second -1
    // and -1 + 1000 = 999.
    millis = int(msecs - second * 1000);
    if (second != formats.cachedSecond && formats.seconds) {
        icu::UnicodeString text;
        // UDate counts milliseconds, so the whole second is scaled back up.
        formats.seconds->format(UDate(second * 1000), text);
        formats.cachedPrefix = toQString(text);
        formats.cachedPrefixUtf8 = formats.cachedPrefix.toUtf8();
        formats.cachedSecond = second;
    }
    return formats;
}

} // namespace

void appendLogLineUtf8(QByteArray &line, std::int64_t msecsSinceEpoch, QChar letter, QStringView category,
                       QStringView message)
{
    int millis = 0;
    const ThreadFormats &formats = secondsOf(msecsSinceEpoch, millis);
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype start = line.size();
    // Grows the line once to the worst case: the prefix, 4 bytes of fraction, then 2, 3, 2 and 1
    // for the separators and line feed, plus the encoder's upper bound for each text. The raw
    // writes below do no bounds checks and rely on this sum, so a change to the line's layout must
    // change it too.
    line.resize(start + formats.cachedPrefixUtf8.size() + 4 + 2 + 3 + 2 + 1 + encoder.requiredSpace(1)
                + encoder.requiredSpace(category.size()) + encoder.requiredSpace(message.size()));
    char *out = line.data() + start;
    const auto put = [&out](const char *text, qsizetype size) {
        std::memcpy(out, text, size_t(size));
        out += size;
    };
    put(formats.cachedPrefixUtf8.constData(), formats.cachedPrefixUtf8.size());
    // For 47 ms the digits are 0, 4 and 7, giving ".047".
    const char fraction[4] = {'.', char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10)};
    put(fraction, 4);
    put(" [", 2);
    out = encoder.appendToBuffer(out, QStringView(&letter, 1));
    put("] [", 3);
    out = encoder.appendToBuffer(out, category);
    put("] ", 2);
    out = encoder.appendToBuffer(out, message);
    put("\n", 1);
    // Cuts off the room the encoder did not need; what the line held before the call stays in
    // front.
    line.truncate(out - line.constData());
}

void appendLogTimestamp(QString &to, const QDateTime &time)
{
    int millis = 0;
    const ThreadFormats &formats = secondsOf(time.toMSecsSinceEpoch(), millis);
    to += formats.cachedPrefix;
    const char16_t digits[4] = {u'.', char16_t(u'0' + millis / 100), char16_t(u'0' + millis / 10 % 10),
                                char16_t(u'0' + millis % 10)};
    to += QStringView(digits, 4);
}

QString formatLogTimestamp(const QDateTime &time)
{
    QString text;
    text.reserve(23);
    appendLogTimestamp(text, time);
    return text;
}

bool hasLogTimestampShape(QStringView text)
{
    // "yyyy-MM-dd HH:mm:ss.SSS": ASCII digits and these separators only. ICU
    // alone is no guard: it reads any number of fraction digits, rounding a
    // long fraction into another millisecond and dying of a division by zero
    // past 34 digits.
    static constexpr char16_t kShape[] = u"dddd-dd-dd dd:dd:dd.ddd";
    // Less the terminating null, which leaves 23.
    constexpr qsizetype kLength = qsizetype(std::size(kShape)) - 1;
    if (text.size() != kLength)
        return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        const char16_t c = text[i].unicode();
        // A 'd' in the shape takes any ASCII digit; every other character must match exactly.
        if (kShape[i] == u'd' ? (c < u'0' || c > u'9') : c != kShape[i])
            return false;
    }
    return true;
}

std::optional<QDateTime> parseLogTimestamp(const QString &text)
{
    if (!hasLogTimestampShape(text))
        return std::nullopt;
    ThreadFormats &formats = threadFormats();
    if (!formats.full)
        return std::nullopt;
    const icu::UnicodeString source = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate date = formats.full->parse(source, position);
    // The error index stays -1 on success, and the parse must also have consumed the whole text.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}

QString formatUserLocaleTime(const QDateTime &time)
{
    ThreadFormats &formats = threadFormats();
    // Made on the thread's first call and then kept, so a later change of the default locale does
    // not reach this thread. If making it fails, Qt formats the time instead and the next call
    // tries again.
    if (!formats.userLocale)
        formats.userLocale = makeFormat(u"yyyy-MM-dd HH:mm:ss", icu::Locale::getDefault());
    if (!formats.userLocale)
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    icu::UnicodeString text;
    formats.userLocale->format(UDate(time.toMSecsSinceEpoch()), text);
    return toQString(text);
}

} // namespace quil::detail
